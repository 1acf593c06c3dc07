# One folder, one target. A folder's CMakeLists.txt says only what it links against:
#
#   fw_module(platform_archive)
#   target_link_libraries(fw_platform_archive PUBLIC fw_platform_object)
#
# Sources are globbed, so adding a file edits no list. When tests/<same folder> exists, its
# sources become the module's one test program, fw_<name>_tests, run by CTest.

# The precompiled standard headers are built once and shared by every target compiled with the
# common flags (one copy is some tens of megabytes; a copy per target filled disks). A module
# built with flags of its own says OWN_PCH and compiles its own copy (as every fuzzed module does).
function(fw_shared_pch)
  if(TARGET fw_std_pch)
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/fw_pch_empty.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(fw_std_pch OBJECT ${source})
  target_link_libraries(fw_std_pch PUBLIC Threads::Threads)
  target_precompile_headers(fw_std_pch PRIVATE ${FW_STD_PCH})
  # Executables compile as position-independent executables, not libraries, and the compiler
  # refuses a header precompiled the other way; so they have their own two copies.
  set(main ${PROJECT_BINARY_DIR}/fw_pch_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(fw_exe_pch ${main})
  target_link_libraries(fw_exe_pch PRIVATE Threads::Threads)
  target_precompile_headers(fw_exe_pch PRIVATE ${FW_STD_PCH})
  add_executable(fw_test_pch ${main})
  target_link_libraries(fw_test_pch PRIVATE Threads::Threads GTest::gtest GTest::gmock)
  # Most tests make their homes and fixtures with <filesystem>: precompiled for them, it costs the
  # other tests less than it saves.
  target_precompile_headers(fw_test_pch PRIVATE ${FW_STD_PCH} <filesystem> <gtest/gtest.h>)
  set_target_properties(fw_exe_pch fw_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/pch)
endfunction()

function(fw_module name)
  cmake_parse_arguments(ARG "RECURSE;OWN_PCH" "" "EXCLUDE" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${excluded}")
  endforeach()
  set(target fw_${name})
  if(NOT sources)
    # A folder whose code has not arrived yet still makes a target that others may name.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${sources})
      file(WRITE ${sources} "")
    endif()
  endif()
  add_library(${target} STATIC ${sources})
  fw_time_limits_here()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  if(ARG_OWN_PCH OR FW_FUZZ)
    target_precompile_headers(${target} PRIVATE ${FW_STD_PCH})
  else()
    fw_shared_pch()
    target_precompile_headers(${target} REUSE_FROM fw_std_pch)
  endif()
  target_link_libraries(${target} PUBLIC Threads::Threads)
  # Code may include the generated headers of named resource ids.
  if(TARGET fw_resources)
    add_dependencies(${target} fw_resources)
  endif()

  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(test_dir ${PROJECT_SOURCE_DIR}/tests/${rel})
  if(EXISTS ${test_dir})
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp)
    # A subfolder that is a module of its own has its own test program.
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(child IN LISTS children)
      if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
        get_filename_component(child_name ${child} NAME)
        list(FILTER test_sources EXCLUDE REGEX "^${test_dir}/${child_name}/")
      endif()
    endforeach()
    if(test_sources)
      fw_test_program(${target}_tests ${test_sources})
      target_link_libraries(${target}_tests PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
      # The support library's twins may bring the module too, plainly: its own test program takes it whole.
      set_target_properties(${target}_tests PROPERTIES LINK_LIBRARY_OVERRIDE_${target} WHOLE_ARCHIVE)
    endif()
  endif()
endfunction()

# Every test has a time limit, so that a hang fails within minutes and names its test. The longest
# single tests take under a minute on a busy machine; the sanitizers' builds run several times slower.
set(FW_TEST_TIME_LIMIT 300)
if(FW_SANITIZE OR FW_TSAN)
  math(EXPR FW_TEST_TIME_LIMIT "${FW_TEST_TIME_LIMIT} * 3")
endif()

# Gives the tests added so far in the current folder that have no time limit of their own the
# common one; called once a folder's tests are all added (see fw_time_limits_here).
function(fw_time_limits_of_folder)
  get_directory_property(tests TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${FW_TEST_TIME_LIMIT})
    endif()
  endforeach()
endfunction()

# At the end of the current folder's list file, every test added there without a time limit gets
# the common one.
function(fw_time_limits_here)
  get_directory_property(deferred FW_TIME_LIMITS_DEFERRED)
  if(NOT deferred)
    set_directory_properties(PROPERTIES FW_TIME_LIMITS_DEFERRED TRUE)
    cmake_language(DEFER CALL fw_time_limits_of_folder)
  endif()
endfunction()

# A test source may reach the display tool only through the support library's display helpers,
# which give the test the display label (a test that typed into the display without it would run
# beside other tests, and at a desktop on the user's screen).
function(fw_check_display_use)
  foreach(source IN LISTS ARGN)
    file(STRINGS ${source} uses REGEX "xdotool [a-z-]|XTestFake")
    if(uses)
      message(FATAL_ERROR "${source} runs the display tool itself; declare its test with FW_DISPLAY_TEST "
                          "(support/display_test.h) and type or point through fw::test::DisplayTool")
    endif()
  endforeach()
endfunction()

# A test script that types or points with the display tool starts a display server of its own
# (tests/journeys/display.sh), so that it never reaches the user's screen.
function(fw_check_display_scripts)
  file(GLOB_RECURSE scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*.sh)
  list(REMOVE_ITEM scripts ${PROJECT_SOURCE_DIR}/tests/journeys/display.sh)
  foreach(script IN LISTS scripts)
    file(STRINGS ${script} uses REGEX "xdotool [a-z-]")
    file(STRINGS ${script} own REGEX "^[ \t]*display_start ")
    if(uses AND NOT own)
      message(FATAL_ERROR "${script} runs the display tool without a display server of its own; "
                          "start one with display_start (tests/journeys/display.sh)")
    endif()
  endforeach()
endfunction()
fw_check_display_scripts()

# A test program: GoogleTest with the support library's main, which gives every test process
# a home of its own. Each test case runs as its own process under CTest. The tests declared with
# FW_DISPLAY_TEST carry the "display" label and run one at a time.
function(fw_test_program name)
  fw_check_display_use(${ARGN})
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE fw_test_support_main fw_test_support GTest::gtest GTest::gmock)
  fw_shared_pch()
  target_precompile_headers(${name} REUSE_FROM fw_test_pch)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${FW_TEST_TIME_LIMIT} ENVIRONMENT "FW_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  # Read by CTest after the discovery above has added the program's tests.
  set(labels ${CMAKE_CURRENT_BINARY_DIR}/${name}_display_labels.cmake)
  file(GENERATE OUTPUT ${labels} CONTENT
    "set(fw_test_program \"$<TARGET_FILE:${name}>\")\ninclude(\"${PROJECT_SOURCE_DIR}/cmake/DisplayLabels.cmake\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
  fw_time_limits_here()
endfunction()

# An executable of the program or its drivers; fw libraries named here are linked whole, so
# that the class records they register at static initialisation are all present.
function(fw_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  fw_time_limits_here()
  foreach(lib IN LISTS ARG_LIBS)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  fw_shared_pch()
  target_precompile_headers(${name} REUSE_FROM fw_exe_pch)
endfunction()
