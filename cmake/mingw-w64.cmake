# Cross build for Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix and its i686
# sibling): the compiler of the POSIX thread model, whose C++ threads and mutexes GoogleTest
# uses. The executables are linked statically, so that they need no DLL beside the system's,
# and run here under wine. The toolchain files of the two targets set FWX_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR and include this one.
set(CMAKE_SYSTEM_NAME Windows)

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
