# fwx_discover_tests(<target> LABELS <label>... [TIMEOUT <seconds>] [REALTIME]
#                    [ALONE <regex>] [LOCK <resource>])
# Registers a GoogleTest executable's tests with CTest, each named by its name alone
# (NO_PRETTY_VALUES leaves out the bytes of a case's value) and carrying every label given.
# REALTIME adds the label realtime. A real-time test checks only what holds under any load,
# so it runs beside the others; the tests whose names match ALONE (those that load every
# core themselves) run alone, and no two tests that take the same LOCK run at once.
#
# gtest_discover_tests passes its properties through a flattened list, which keeps only the
# first of several labels; the labels are therefore set by a script of the folder's own that
# CTest reads after the discovered tests.
function(fwx_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "REALTIME" "TIMEOUT;ALONE;LOCK" "LABELS")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set(labels ${arg_LABELS})
  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_LOCK})
  endif()
  if(arg_REALTIME)
    list(APPEND labels realtime)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    TEST_LIST ${target}_TESTS PROPERTIES ${properties})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  if(arg_ALONE)
    file(APPEND ${script}
      "foreach(test IN LISTS ${target}_TESTS)\n"
      "  if(test MATCHES \"${arg_ALONE}\")\n"
      "    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)\n"
      "  endif()\n"
      "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
