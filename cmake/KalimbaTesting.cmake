include(GoogleTest)
find_package(GTest REQUIRED)

# The tests' temporary folder ($TMPDIR), one per build tree: each test makes its own folder in it
# (tests/support/temp_folder.h), and whatever a crashed test leaves stays inside its build tree.
set(KALIMBA_TEST_TMPDIR ${CMAKE_BINARY_DIR}/tmp)
file(MAKE_DIRECTORY ${KALIMBA_TEST_TMPDIR})

# Every thread-test binary, so the thread preset builds only those and what they link.
add_custom_target(all_thread_tests)

# Builds the tests of one folder of tests/ and its subfolders. Files are grouped by suffix:
#   *_test.cpp         one binary <name>_tests
#   *_thread_test.cpp  one binary <name>_thread_tests, labelled "threads" (run under tsan too)
#   *_alloc_test.cpp   a binary each: they replace the global allocator to count allocations
#   *_heavy_test.cpp   one binary <name>_heavy_tests, labelled "heavy", default preset only
# The files of one binary that share a folder compile as one unit (KalimbaBatches.cmake): helpers in
# their anonymous namespaces need names the folder's other files do not use.
function(kalimba_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(plain "")
  set(threads "")
  set(heavy "")
  set(allocs "")
  foreach(f ${all_tests})
    if(f MATCHES "_thread_test\\.cpp$")
      list(APPEND threads ${f})
    elseif(f MATCHES "_alloc_test\\.cpp$")
      list(APPEND allocs ${f})
    elseif(f MATCHES "_heavy_test\\.cpp$")
      list(APPEND heavy ${f})
    else()
      list(APPEND plain ${f})
    endif()
  endforeach()

  if(threads)
    _kalimba_test_binary(${name}_thread_tests "threads" "${threads}" "${ARG_LIBS}")
  endif()
  if(KALIMBA_THREAD_TESTS_ONLY)
    return()
  endif()
  if(plain)
    _kalimba_test_binary(${name}_tests "" "${plain}" "${ARG_LIBS}")
  endif()
  if(heavy AND KALIMBA_HEAVY_TESTS)
    _kalimba_test_binary(${name}_heavy_tests "heavy" "${heavy}" "${ARG_LIBS}")
  endif()
  foreach(f ${allocs})
    get_filename_component(stem ${f} NAME_WE)
    _kalimba_test_binary(${stem} "alloc" "${f};${CMAKE_SOURCE_DIR}/tests/support/alloc/counting_new.cpp"
                         "${ARG_LIBS}")
  endforeach()
endfunction()

function(_kalimba_test_binary target label sources libs)
  add_executable(${target} ${sources})
  kalimba_target_options(${target})
  target_link_libraries(${target} PRIVATE ${libs} kalimba_test_support GTest::gtest GTest::gmock
                                          GTest::gtest_main)
  set(props "")
  if(label)
    set(props LABELS ${label})
  endif()
  if(label STREQUAL "threads")
    add_dependencies(all_thread_tests ${target})
  endif()
  # Test programs sit in bin/ beside kalimba and find the content through the build tree's
  # layout, as kalimba does; a KALIMBA_CONTENT of the caller's must not hide a broken layout.
  # (One value per property: this CMake's test discovery splits lists into separate values.)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${props}
                       ENVIRONMENT "TMPDIR=${KALIMBA_TEST_TMPDIR}"
                       ENVIRONMENT_MODIFICATION "KALIMBA_CONTENT=unset:")
endfunction()
