# Link-time optimisation of the programs people run (fwx, fwx-modem, fwx-qemu) and of the
# benchmarks that measure them: a character's way from the program through the platform
# interface, the PC model and its devices to the simulated modem crosses many libraries, and
# only the linker sees it whole.
#
# The libraries are compiled with both the compiler's intermediate code and machine code in
# each object, so that the tests, linked the usual way, take the machine code and link as fast
# as before, while the programs and the benchmarks, linked with -flto, are optimised as one.
# GCC on the host only: the sanitizer and Debug builds are for finding faults, the fuzz build is
# clang's, and the cross builds link their own way.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32 AND NOT FWX_SANITIZE AND NOT FWX_FUZZ
   AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(FWX_LINK_TIME_OPTIMIZATION ON)
else()
  set(FWX_LINK_TIME_OPTIMIZATION OFF)
endif()

# A library whose objects a program may optimise at link time.
function(fwx_lto_objects target)
  if(FWX_LINK_TIME_OPTIMIZATION)
    target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
  endif()
endfunction()

# A program optimised as one at link time.
function(fwx_lto_program target)
  if(FWX_LINK_TIME_OPTIMIZATION)
    target_compile_options(${target} PRIVATE -flto=auto)
    target_link_options(${target} PRIVATE -flto=auto)
  endif()
endfunction()
