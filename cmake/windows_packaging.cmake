# The Windows packages: a zip of fwx.exe, fwx-pack.exe and fwx-station.exe with their manuals (HTML by mandoc:
# fwx's from its Windows page man/fwx-windows.1, fwx-pack's from man/fwx-pack.1), the README
# and, when the native build has it, FWX.EXE for DOS in dos/; and an installer built by NSIS's
# makensis that installs the same per user or for all users, can put fwx on PATH, and
# uninstalls cleanly (packaging/windows/fwx.nsi).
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

# FWX.EXE of the native build, when it has the DOS part.
set(FWX_DOS_EXE_DEFAULT "")
if(EXISTS ${FWX_LINUX_BUILD_DIR}/FWX.EXE)
  set(FWX_DOS_EXE_DEFAULT ${FWX_LINUX_BUILD_DIR}/FWX.EXE)
endif()
set(FWX_DOS_EXE "${FWX_DOS_EXE_DEFAULT}" CACHE FILEPATH
  "FWX.EXE for DOS that the packages carry in dos/ (none when empty)")
set(FWX_DOS_COPY)
set(FWX_DOS_NSIS)
if(FWX_DOS_EXE)
  set(FWX_DOS_COPY
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FWX_WINDOWS_STAGE}/dos
    COMMAND ${CMAKE_COMMAND} -E copy ${FWX_DOS_EXE} ${FWX_WINDOWS_STAGE}/dos/FWX.EXE
    COMMAND touch -d 2000-01-01T00:00:00Z ${FWX_WINDOWS_STAGE}/dos ${FWX_WINDOWS_STAGE}/dos/FWX.EXE)
  set(FWX_DOS_NSIS -DDOS)
endif()

# The folder both packages are made of; the zip holds it as one folder, with fixed times so
# that the same files give the same zip.
set(FWX_WINDOWS_FILES fwx.exe fwx-pack.exe fwx-station.exe fwx.html fwx-pack.html
  fwx-station.html README.md LICENSE.txt)
list(TRANSFORM FWX_WINDOWS_FILES PREPEND ${FWX_WINDOWS_STAGE}/ OUTPUT_VARIABLE staged)
add_custom_command(OUTPUT ${FWX_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FWX_WINDOWS_STAGE} ${FWX_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FWX_WINDOWS_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fwx> ${FWX_WINDOWS_STAGE}/fwx.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fwx-pack> ${FWX_WINDOWS_STAGE}/fwx-pack.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:fwx-station> ${FWX_WINDOWS_STAGE}/fwx-station.exe
  # Without the debugger's information, which the build keeps.
  COMMAND ${CMAKE_STRIP} --strip-debug ${FWX_WINDOWS_STAGE}/fwx.exe ${FWX_WINDOWS_STAGE}/fwx-pack.exe
    ${FWX_WINDOWS_STAGE}/fwx-station.exe
  COMMAND ${FWX_MANDOC} -T html -O style=none ${CMAKE_SOURCE_DIR}/man/fwx-windows.1 > ${FWX_WINDOWS_STAGE}/fwx.html
  COMMAND ${FWX_MANDOC} -T html -O style=none ${CMAKE_SOURCE_DIR}/man/fwx-pack.1 > ${FWX_WINDOWS_STAGE}/fwx-pack.html
  COMMAND ${FWX_MANDOC} -T html -O style=none ${CMAKE_SOURCE_DIR}/man/fwx-station.1 > ${FWX_WINDOWS_STAGE}/fwx-station.html
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${FWX_WINDOWS_STAGE}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${FWX_WINDOWS_STAGE}/LICENSE.txt
  ${FWX_DOS_COPY}
  COMMAND touch -d 2000-01-01T00:00:00Z ${FWX_WINDOWS_STAGE} ${staged}
  COMMAND cd ${CMAKE_BINARY_DIR}/package && ${FWX_ZIP} -q -X -r ${FWX_WINDOWS_ZIP} ${FWX_WINDOWS_PACKAGE}
  DEPENDS fwx fwx-pack fwx-station ${CMAKE_SOURCE_DIR}/man/fwx-windows.1
    ${CMAKE_SOURCE_DIR}/man/fwx-pack.1 ${CMAKE_SOURCE_DIR}/man/fwx-station.1
    ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${FWX_DOS_EXE}
  COMMENT "Packing ${FWX_WINDOWS_PACKAGE}.zip"
  VERBATIM)

add_custom_command(OUTPUT ${FWX_WINDOWS_INSTALLER}
  COMMAND ${FWX_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${FWX_WINDOWS_STAGE}
    -DTARGET=${FWX_NSIS_TARGET} ${FWX_DOS_NSIS}
    -DOUTFILE=${FWX_WINDOWS_INSTALLER} ${CMAKE_SOURCE_DIR}/packaging/windows/fwx.nsi
  DEPENDS ${FWX_WINDOWS_ZIP} ${CMAKE_SOURCE_DIR}/packaging/windows/fwx.nsi
  COMMENT "Building the installer ${FWX_WINDOWS_PACKAGE}-setup.exe"
  VERBATIM)
add_custom_target(windows_packages ALL DEPENDS ${FWX_WINDOWS_ZIP} ${FWX_WINDOWS_INSTALLER})
