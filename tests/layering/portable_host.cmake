# The portable part of the host layer (src/machines/host, not its posix/ folder) uses the C++
# standard library and the PC model only: no header of POSIX, Linux or terminfo, and no
# POSIX-only variable, so that another operating system's host can sit beside the POSIX one.
# The station's logic (src/station, not its posix/ and windows/ folders) is held to the same.
#   cmake -DSOURCE_DIR=<source folder> -P portable_host.cmake
file(GLOB files ${SOURCE_DIR}/src/machines/host/*.h ${SOURCE_DIR}/src/machines/host/*.cpp
  ${SOURCE_DIR}/src/station/*.h ${SOURCE_DIR}/src/station/*.cpp)
set(system_headers "unistd|fcntl|termios|poll|signal|pthread|dirent|langinfo|pwd|grp|pty|term|curses|ncurses|spawn|dlfcn|sys/[a-z_]+|linux/[a-z_]+|asm/[a-z_]+")
set(failures 0)
foreach(file ${files})
  file(STRINGS ${file} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^#include <(${system_headers})\\.h>" OR line MATCHES "^#include \"(machines/host|station)/(posix|windows)/"
       OR line MATCHES "extern char\\*\\* environ")
      message(SEND_ERROR "${file}:${number}: not portable: ${line}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}/src/machines/host")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} line(s) of the portable host layer name the system")
endif()
message(STATUS "${count} files of the portable host layer name no system header")
