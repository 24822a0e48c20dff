# nlohmann-json (Debian: nlohmann-json3-dev), header only, as the target fwx_json. Its folder
# alone is put on the include path, so that a cross build for Windows does not see the host's
# other headers beside it.
find_path(FWX_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(NOT FWX_JSON_INCLUDE)
  message(FATAL_ERROR "fwx needs nlohmann-json: apt-get install nlohmann-json3-dev "
                      "(or tools/install-deps)")
endif()
if(NOT TARGET fwx_json)
  set(FWX_JSON_ROOT ${CMAKE_BINARY_DIR}/include/fwx_json)
  file(MAKE_DIRECTORY ${FWX_JSON_ROOT})
  file(CREATE_LINK ${FWX_JSON_INCLUDE}/nlohmann ${FWX_JSON_ROOT}/nlohmann SYMBOLIC)
  add_library(fwx_json INTERFACE)
  target_include_directories(fwx_json SYSTEM INTERFACE ${FWX_JSON_ROOT})
endif()
