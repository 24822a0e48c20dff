# fwx_discover_tests(<target> LABELS <label>... [TIMEOUT <seconds>] [REALTIME])
# Registers a GoogleTest executable's tests with CTest, each named by its name alone
# (NO_PRETTY_VALUES leaves out the bytes of a case's value) and carrying every label given.
# REALTIME adds the label realtime and runs the tests alone, so that the load of the other
# suites cannot stretch their timing.
#
# gtest_discover_tests passes its properties through a flattened list, which keeps only the
# first of several labels; the labels are therefore set by a script of the folder's own that
# CTest reads after the discovered tests.
function(fwx_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "REALTIME" "TIMEOUT" "LABELS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(labels ${arg_LABELS})
  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_REALTIME)
    list(APPEND labels realtime)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    TEST_LIST ${target}_TESTS PROPERTIES ${properties})
  list(JOIN labels "\;" joined)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${joined}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
