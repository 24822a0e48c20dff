# The web build in build/web beside this one (as cmake --preset web makes it in build-web), so
# that one command builds the site and one ctest runs its tests under node with the others.
# It runs this build's embed step, as the Windows build does.
include(ExternalProject)
ExternalProject_Add(fwx_web_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/web
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/emscripten.cmake
             -DCMAKE_BUILD_TYPE=Release -DFWX_BUILD_BENCH=OFF
             -DFWX_BUILD_TESTS=${FWX_BUILD_TESTS}
             -DFWX_LINUX_BUILD_DIR=${CMAKE_BINARY_DIR}
             -DFWX_LOADER_HEX=${FWX_LOADER_HEX}
             -DFWX_MODEM_CODE_HEX=${FWX_MODEM_CODE_HEX}
             -DFWX_PAYLOAD_LABEL=${FWX_PAYLOAD_LABEL}
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON
  INSTALL_COMMAND ""
  DEPENDS hexembed)
set(FWX_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(FWX_WEB_SITE ${FWX_WEB_DIR}/site)
if(FWX_BUILD_TESTS)
  set(FWX_WEB_TESTS ${CMAKE_BINARY_DIR}/web_tests.cmake)
  file(WRITE ${FWX_WEB_TESTS}
    "if(EXISTS \"${FWX_WEB_DIR}/CTestTestfile.cmake\")\n"
    "  subdirs(\"${FWX_WEB_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${FWX_WEB_TESTS})
endif()
