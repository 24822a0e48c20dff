# Installing fwx and fwx-modem with their manual pages, and Debian packages of them: fwx, and
# with the bare PC fwx-pc (its kernel, its boot image and fwx-qemu).
#
# The manual pages are mdoc, written by hand (man/*.1) and gzipped here as Debian ships them.
# `cmake --install build --prefix P` installs into P; the `deb` target builds
# build/fwx_<version>_<arch>.deb (and build/fwx-pc_<version>_<arch>.deb) with their library
# dependencies from dpkg-shlibdeps.
include(GNUInstallDirs)

install(TARGETS fwx fwx-modem fwx-pack fwx-station RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT fwx)

find_program(FWX_GZIP gzip REQUIRED)
set(FWX_MANUAL_PAGES fwx.1 fwx-modem.1 fwx-pack.1 fwx-station.1 fwx-qemu.1)
set(FWX_MANUALS_GZ)
foreach(page ${FWX_MANUAL_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/man/${page})
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  # -n leaves the name and time out of the header, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${FWX_GZIP} -9 -n -c ${source} > ${gz}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND FWX_MANUALS_GZ ${gz})
endforeach()
add_custom_target(fwx_manuals ALL DEPENDS ${FWX_MANUALS_GZ})
install(FILES ${CMAKE_BINARY_DIR}/man/fwx.1.gz ${CMAKE_BINARY_DIR}/man/fwx-modem.1.gz
  ${CMAKE_BINARY_DIR}/man/fwx-pack.1.gz ${CMAKE_BINARY_DIR}/man/fwx-station.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT fwx)
# Completion of the host options, the devices and the switches in bash, and of fwx-station's
# (whose file loads fwx's beside it). bash-completion loads a command's file by the command's
# name when it is first completed.
set(FWX_COMPLETIONS ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/fwx
  ${CMAKE_SOURCE_DIR}/packaging/completion/fwx-station DESTINATION ${FWX_COMPLETIONS}
  COMPONENT fwx)

# The package's maintainer, named in the package and its changelog.
set(FWX_PACKAGE_MAINTAINER "fwx developers <maintainers@fwx.invalid>" CACHE STRING
  "The maintainer the Debian package names")
# The licence and the changelog, where Debian keeps them: /usr/share/doc/fwx/.
set(FWX_VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
  ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(FWX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${FWX_CHANGELOG_GZ}
  COMMAND ${FWX_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${FWX_CHANGELOG_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(fwx_package_docs ALL DEPENDS ${FWX_CHANGELOG_GZ})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${FWX_CHANGELOG_GZ}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fwx COMPONENT fwx)
set(FWX_PACKAGE_COMPONENTS fwx)
# FWX.EXE, the same downloader for DOS, for a DOS or FreeDOS boot disk.
if(FWX_DOS_ENABLED)
  install(FILES ${CMAKE_BINARY_DIR}/FWX.EXE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fwx/dos
    COMPONENT fwx)
endif()

# The bare PC: the kernel where fwx-qemu finds it when installed (../lib/fwx beside its bin),
# the boot image, fwx-qemu and its manual page.
if(FWX_BARE_PC_ENABLED)
  # Without its symbols, as Debian ships binaries (cpack strips only what CMake builds as the
  # host's programs).
  set(stripped ${CMAKE_BINARY_DIR}/packaging/fwx-pc)
  add_custom_command(OUTPUT ${stripped}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stripped} $<TARGET_FILE:fwx-pc>
    DEPENDS fwx-pc
    COMMENT "Stripping the bare PC kernel for the package")
  add_custom_target(fwx_pc_stripped ALL DEPENDS ${stripped})
  install(FILES ${stripped} ${FWX_UEFI_GRUB} DESTINATION lib/fwx COMPONENT barepc)
  install(FILES ${CMAKE_BINARY_DIR}/fwx-pc.iso DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fwx
    COMPONENT barepc)
  install(TARGETS fwx-qemu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT barepc)
  # fwx's completion file completes fwx-qemu too: a link of fwx-qemu's name loads it.
  file(CREATE_LINK fwx ${CMAKE_BINARY_DIR}/packaging/fwx-qemu SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/fwx-qemu DESTINATION ${FWX_COMPLETIONS}
    COMPONENT barepc)
  install(FILES ${CMAKE_BINARY_DIR}/man/fwx-qemu.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT barepc)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${FWX_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fwx-pc COMPONENT barepc)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/fwx-pc.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME fwx-pc COMPONENT barepc)
  list(APPEND FWX_PACKAGE_COMPONENTS barepc)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fwx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FWX_PACKAGE_MAINTAINER}")
# Each package's description opens with its synopsis (CPACK_PACKAGE_DESCRIPTION_SUMMARY stays
# unset: cpack would put it before every package's description).
set(FWX_PACKAGE_SYNOPSIS "firmware downloader for modems that keep their code in flash")
set(CPACK_PACKAGE_DESCRIPTION
  "fwx validates the modem code it carries with a CRC-16, takes its serial
settings from DOS-style switches and has them confirmed, wakes the modem
into download mode, streams a loader and then the modem code with XON/XOFF
flow control and a progress bar, plays an optional configuration script and
exits with a status that batch files test.

fwx-station flashes many modems at once, one fwx for each unit, with a live
view, plain logs and JSON Lines or CSV records, in batch or as units are
plugged in.

fwx-modem is a simulated modem in download mode that serves a pty or a
serial port, for rehearsing downloads.")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${FWX_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FWX_PACKAGE_NAME fwx)
set(CPACK_DEBIAN_BAREPC_PACKAGE_NAME fwx-pc)
set(CPACK_DEBIAN_BAREPC_PACKAGE_DEPENDS "fwx (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_BAREPC_PACKAGE_RECOMMENDS "qemu-system-x86")
# fwx-qemu's runs through UEFI firmware.
set(CPACK_DEBIAN_BAREPC_PACKAGE_SUGGESTS "ovmf")
set(CPACK_DEBIAN_FWX_DESCRIPTION "${FWX_PACKAGE_SYNOPSIS}
${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_BAREPC_DESCRIPTION "fwx for a PC booted without an operating system
fwx-pc is the downloader built as a multiboot kernel for a PC with a 386 or
later CPU, which drives the PC's own UART or a PCI serial card, timer, keyboard
controller and screen, with a boot image for a CD or USB stick that starts it
through GRUB on PCs with a BIOS and on PCs that boot UEFI only.

fwx-qemu boots that kernel in QEMU and runs it as if it were fwx, with the same
switches, ports and exit statuses, to rehearse a download or to reach a real
modem through a host serial port.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)

add_custom_target(deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Building the Debian package")
add_dependencies(deb fwx fwx-modem fwx-station fwx_manuals fwx_package_docs)
if(FWX_DOS_ENABLED)
  add_dependencies(deb fwx-dos-image-exe)
endif()
if(FWX_BARE_PC_ENABLED)
  add_dependencies(deb fwx-pc fwx-pc-iso fwx-pc-boot-efi fwx-qemu fwx_pc_stripped)
endif()
