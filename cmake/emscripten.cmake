# The web build (cmake --preset web): the program, the PC model and the simulated modem compiled
# to WebAssembly by Debian's emscripten, with the browser host (src/machines/host/web).
#
# Emscripten's own toolchain file does the work; it is found beside emcc.
find_program(FWX_EMCC emcc)
if(NOT FWX_EMCC)
  message(FATAL_ERROR "The web build needs emscripten: apt-get install emscripten")
endif()
file(REAL_PATH ${FWX_EMCC} FWX_EMCC_REAL)
get_filename_component(FWX_EMSCRIPTEN_ROOT ${FWX_EMCC_REAL} DIRECTORY)
include(${FWX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's optimiser runs under node and takes its parser from Debian's node-acorn, which a node
# that is not Debian's own does not look for: the link names where it lies.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
