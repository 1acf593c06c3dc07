# Read by CTest for one test program (fw_test_program): gives the tests that the program declares
# display tests the "display" label and has them run one at a time.
if(EXISTS "${fw_test_program}")
  # A program built before it knew the first flag takes the second and lists all its tests, unmarked.
  execute_process(COMMAND "${fw_test_program}" --fw_list_display_tests --gtest_list_tests
    OUTPUT_VARIABLE listed RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${fw_test_program} could not list its display tests: ${result}")
  endif()
  string(REGEX MATCHALL "display test [^\n]+" display_tests "${listed}")
  foreach(line IN LISTS display_tests)
    string(REPLACE "display test " "" test "${line}")
    set_tests_properties("${test}" PROPERTIES LABELS display RUN_SERIAL TRUE)
  endforeach()
endif()
