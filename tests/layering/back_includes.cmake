# Builds each include probe and checks its verdict. Run as
#   cmake -DBUILD_DIR=<build folder> -DPROBES=<target|header|verdict;...> -P back_includes.cmake
# A probe is a file planted in a module that includes one header: "refused" means the build
# must fail because that header is not found from the module, "allowed" that it must build
# (which shows that a refused probe fails for its include and nothing else).
set(failures 0)
foreach(probe ${PROBES})
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 verdict)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX MATCH "${header}['\"]?:? (No such file or directory|file not found)" missing "${output}")
  if(verdict STREQUAL "refused" AND (result EQUAL 0 OR NOT missing))
    message(SEND_ERROR "${target}: the include of ${header} was not refused:\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(verdict STREQUAL "allowed" AND NOT result EQUAL 0)
    message(SEND_ERROR "${target}: the include of ${header} did not build:\n${output}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${target}: ${header} ${verdict}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include probe(s) gave the wrong verdict")
endif()
