# How the web build links a program: one module for the page's worker (the site's fwx.js and
# fwx.wasm) and the same program for node, on the host's own files, for the dry runs and the
# benchmark (fwx-node.js).
set(FWX_WEB_HOST_DIR ${CMAKE_SOURCE_DIR}/src/machines/host/web)

# Link options every module of the web build takes: memory that grows as the program asks, the
# program's exit status as the run's end, the browser host's calls and the run's variables.
set(FWX_WEB_LINK_OPTIONS
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1
  --js-library=${FWX_WEB_HOST_DIR}/host_imports.js
  --pre-js=${FWX_WEB_HOST_DIR}/environment_pre.js)

# fwx_web_program(<target>): <target> links for the page's worker, and <target>-node, the same
# sources and libraries, for node.
function(fwx_web_program target)
  target_link_options(${target} PRIVATE ${FWX_WEB_LINK_OPTIONS}
    -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=createFwx -sINVOKE_RUN=0
    "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ccall','UTF8ToString']")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${FWX_WEB_HOST_DIR}/host_imports.js ${FWX_WEB_HOST_DIR}/environment_pre.js)
  get_target_property(sources ${target} SOURCES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  add_executable(${target}-node ${sources})
  target_link_libraries(${target}-node PRIVATE ${libraries})
  if(definitions)
    target_compile_definitions(${target}-node PRIVATE ${definitions})
  endif()
  target_link_options(${target}-node PRIVATE ${FWX_WEB_LINK_OPTIONS}
    -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0)
  set_property(TARGET ${target}-node APPEND PROPERTY LINK_DEPENDS
    ${FWX_WEB_HOST_DIR}/host_imports.js ${FWX_WEB_HOST_DIR}/environment_pre.js)
  set_target_properties(${target}-node PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
