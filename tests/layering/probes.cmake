# Include probes: a file planted in a module, built exactly as that module's own sources are
# (its include root, and the targets it links), that includes one header. Each is a target
# outside the default build; the test "layering.back_includes" builds them all.
set(FWX_PROBES)
function(fwx_include_probe module header verdict)
  string(MAKE_C_IDENTIFIER "${module}_${header}" id)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/probes/${id}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  add_library(probe_${id} OBJECT EXCLUDE_FROM_ALL ${source})
  get_target_property(public ${module} FWX_PUBLIC)
  get_target_property(private ${module} FWX_PRIVATE)
  target_include_directories(probe_${id} PRIVATE ${FWX_INCLUDE_ROOT}/${module})
  target_link_libraries(probe_${id} PRIVATE ${public} ${private})
  set(FWX_PROBES ${FWX_PROBES} "probe_${id}|${header}|${verdict}" PARENT_SCOPE)
endfunction()

# A lower program module never sees an upper one, and the program never sees a machine.
fwx_include_probe(fwx_seriallink runcontrol/rundriver.h refused)
fwx_include_probe(fwx_seriallink download/download.h refused)
fwx_include_probe(fwx_seriallink machines/pc/machine.h refused)
fwx_include_probe(fwx_seriallink runrecords/records.h allowed)
fwx_include_probe(fwx_runrecords seriallink/link.h refused)
fwx_include_probe(fwx_runrecords runcontrol/screens.h refused)
fwx_include_probe(fwx_download runcontrol/options.h refused)
fwx_include_probe(fwx_download seriallink/link.h allowed)
fwx_include_probe(fwx_images download/download.h refused)
# The screen's codes the program writes are the platform's; the BIOS's own are the firmware's.
fwx_include_probe(fwx_runcontrol platform/text_codes.h allowed)
fwx_include_probe(fwx_runcontrol machines/firmware/text_attribute.h refused)
# The modem speaks the protocol's words and knows nothing of the program's download module.
fwx_include_probe(fwx_modem download/download.h refused)
fwx_include_probe(fwx_modem runrecords/records.h refused)
fwx_include_probe(fwx_modem protocol/protocol.h allowed)
# The machines implement the platform interface and never include the program.
fwx_include_probe(fwx_pc seriallink/link.h refused)
fwx_include_probe(fwx_pc modem/core.h refused)
fwx_include_probe(fwx_host runcontrol/rundriver.h refused)
# The portable host layer never sees its POSIX part; the POSIX part implements its interfaces.
fwx_include_probe(fwx_host machines/host/posix/tty_device.h refused)
fwx_include_probe(fwx_host machines/host/host_system.h allowed)
fwx_include_probe(fwx_host_posix machines/host/host_system.h allowed)
fwx_include_probe(fwx_qemu machines/host/posix/tty_device.h allowed)
# The station runs fwx: it sees neither the program, nor the PC model, nor fwx's host layer.
fwx_include_probe(fwx_station runcontrol/rundriver.h refused)
fwx_include_probe(fwx_station machines/pc/machine.h refused)
fwx_include_probe(fwx_station machines/host/host_options.h refused)
fwx_include_probe(fwx_station station/posix/device_checks.h refused)
fwx_include_probe(fwx_station common/setting_lines.h allowed)
fwx_include_probe(fwx_station_posix machines/pc/machine.h refused)
fwx_include_probe(fwx_station_posix common/posix/lock_holder.h allowed)
fwx_include_probe(fwx_barepc_headers seriallink/link.h refused)
fwx_include_probe(fwx_barepc_headers platform/pc_hardware.h allowed)
fwx_include_probe(fwx_dospc_headers seriallink/link.h refused)
fwx_include_probe(fwx_dospc_headers machines/barepc/machine.h allowed)

add_test(NAME layering.back_includes
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} "-DPROBES=${FWX_PROBES}"
          -P ${CMAKE_CURRENT_LIST_DIR}/back_includes.cmake)
add_test(NAME layering.portable_host
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/portable_host.cmake)
set_tests_properties(layering.portable_host PROPERTIES LABELS layering)
# It runs the build tool in the build folder, so it runs alone.
set_tests_properties(layering.back_includes PROPERTIES LABELS layering RUN_SERIAL TRUE)
