# The Windows packages: a zip of fwx.exe with its manual (HTML, from man/fwx.1 by mandoc) and
# the README, and an installer built by NSIS's makensis that installs per user or for all
# users, can put fwx on PATH, and uninstalls cleanly (packaging/windows/fwx.nsi).
find_program(FWX_MANDOC mandoc REQUIRED)
find_program(FWX_ZIP zip REQUIRED)
find_program(FWX_MAKENSIS makensis REQUIRED)

# x64 or x86, as Windows names its two; the installer's stub is of the same kind.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(FWX_WINDOWS_ARCH x86)
  set(FWX_NSIS_TARGET x86-unicode)
else()
  set(FWX_WINDOWS_ARCH x64)
  set(FWX_NSIS_TARGET amd64-unicode)
endif()
set(FWX_WINDOWS_PACKAGE fwx-${PROJECT_VERSION}-windows-${FWX_WINDOWS_ARCH})
set(FWX_WINDOWS_STAGE ${CMAKE_BINARY_DIR}/package/${FWX_WINDOWS_PACKAGE})
set(FWX_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/${FWX_WINDOWS_PACKAGE}.zip)
set(FWX_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/${FWX_WINDOWS_PACKAGE}-setup.exe)

# The folder both packages are made of; the zip holds it as one folder, with fixed times so
# that the same files give the same zip.
add_custom_command(OUTPUT ${FWX_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FWX_WINDOWS_STAGE} ${FWX_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FWX_WINDOWS_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fwx> ${FWX_WINDOWS_STAGE}/fwx.exe
  # Without the debugger's information, which the build keeps.
  COMMAND ${CMAKE_STRIP} --strip-debug ${FWX_WINDOWS_STAGE}/fwx.exe
  COMMAND ${FWX_MANDOC} -T html -O style=none ${CMAKE_SOURCE_DIR}/man/fwx.1 > ${FWX_WINDOWS_STAGE}/fwx.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${FWX_WINDOWS_STAGE}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${FWX_WINDOWS_STAGE}/LICENSE.txt
  COMMAND touch -d 2000-01-01T00:00:00Z ${FWX_WINDOWS_STAGE} ${FWX_WINDOWS_STAGE}/fwx.exe
    ${FWX_WINDOWS_STAGE}/fwx.html ${FWX_WINDOWS_STAGE}/README.md ${FWX_WINDOWS_STAGE}/LICENSE.txt
  COMMAND cd ${CMAKE_BINARY_DIR}/package && ${FWX_ZIP} -q -X -r ${FWX_WINDOWS_ZIP} ${FWX_WINDOWS_PACKAGE}
  DEPENDS fwx ${CMAKE_SOURCE_DIR}/man/fwx.1 ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
  COMMENT "Packing ${FWX_WINDOWS_PACKAGE}.zip"
  VERBATIM)

add_custom_command(OUTPUT ${FWX_WINDOWS_INSTALLER}
  COMMAND ${FWX_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${FWX_WINDOWS_STAGE}
    -DTARGET=${FWX_NSIS_TARGET}
    -DOUTFILE=${FWX_WINDOWS_INSTALLER} ${CMAKE_SOURCE_DIR}/packaging/windows/fwx.nsi
  DEPENDS ${FWX_WINDOWS_ZIP} ${CMAKE_SOURCE_DIR}/packaging/windows/fwx.nsi
  COMMENT "Building the installer ${FWX_WINDOWS_PACKAGE}-setup.exe"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${FWX_WINDOWS_ZIP} ${FWX_WINDOWS_INSTALLER})
