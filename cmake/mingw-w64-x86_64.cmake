# 64-bit Windows (cmake --preset windows).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FWX_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
