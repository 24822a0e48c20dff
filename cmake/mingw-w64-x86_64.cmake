# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix): the
# compiler of the POSIX thread model, whose C++ threads and mutexes GoogleTest uses. The
# executables are linked statically, so that they need no DLL beside the system's, and run
# here under wine (the tests' emulator, set up by the windows test preset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FWX_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${FWX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FWX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FWX_MINGW_TRIPLET}-windres)
set(CMAKE_ASM_COMPILER ${FWX_MINGW_TRIPLET}-gcc-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${FWX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
