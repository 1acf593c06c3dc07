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

# A test program: GoogleTest with the support library's main, which gives every test process
# a home of its own. Each test case runs as its own process under CTest.
function(fw_test_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE fw_test_support_main fw_test_support GTest::gtest GTest::gmock)
  fw_shared_pch()
  target_precompile_headers(${name} REUSE_FROM fw_test_pch)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "FW_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# An executable of the program or its drivers; fw libraries named here are linked whole, so
# that the class records they register at static initialisation are all present.
function(fw_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  foreach(lib IN LISTS ARG_LIBS)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  fw_shared_pch()
  target_precompile_headers(${name} REUSE_FROM fw_exe_pch)
endfunction()
