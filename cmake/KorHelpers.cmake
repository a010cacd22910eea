# Shared build helpers: one warnings target, and the functions every directory uses to add
# libraries, tests and benchmarks without touching the top-level files.

add_library(kor_warnings INTERFACE)
target_compile_options(kor_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
if(KOR_WERROR)
  target_compile_options(kor_warnings INTERFACE -Werror)
endif()

# Adds every subdirectory of the current source directory that has a CMakeLists.txt, in
# alphabetical order.
function(kor_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kor_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [XVFB])
# One GoogleTest program, its cases registered with CTest one by one. XVFB runs it under
# xvfb-run with software OpenGL (for tests that open real windows).
function(kor_add_gtest name)
  cmake_parse_arguments(ARG "XVFB" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kor_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main kor_warnings)
  # WORKING_DIRECTORY is an option of gtest_discover_tests itself, not a test property; and
  # the properties are handed on element by element, so a list value needs escaped ';'.
  set(labels ${ARG_LABELS})
  if(ARG_XVFB)
    list(APPEND labels xvfb)
    # Discovery and each test run under their own X server with software OpenGL.
    # gtest_discover_tests reads the emulator when it is called, so it is set first.
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      env LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
          LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp
      xvfb-run -a -s "-screen 0 1280x1024x24")
  endif()
  string(REPLACE ";" "\\;" labels "${labels}")
  # Leak reports of system libraries that no test can free (tests/lsan.supp), for every test
  # of a build with LeakSanitizer however CTest is started.
  set(props TIMEOUT 600 ENVIRONMENT LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp)
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props}
    TEST_PREFIX "${name}.")
endfunction()

# kor_add_bench(<name> SOURCES <files...> LIBS <targets...>)
# One Google Benchmark program; `make bench` runs it with the others. In a build with tests it
# is also the CTest test bench.<name>: the program run once, briefly (cmake/RunBenchOnce.cmake),
# so that a case that fails its own checks fails the suite. The test's verdict never depends
# on the figures or on how long the run took.
function(kor_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # bench/BenchSupport.h is included as "bench/BenchSupport.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark kor_warnings)
  set_property(GLOBAL APPEND PROPERTY KOR_BENCHMARKS ${name})
  if(KOR_BUILD_TESTS)
    add_test(NAME bench.${name}
             COMMAND ${CMAKE_COMMAND} -DBENCH=$<TARGET_FILE:${name}>
                     -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${name}.brief.json
                     -P ${PROJECT_SOURCE_DIR}/cmake/RunBenchOnce.cmake)
    # The timeout only against a hang.
    set_tests_properties(bench.${name} PROPERTIES TIMEOUT 900 LABELS bench
                         ENVIRONMENT KOR_BENCH_SMOKE=1)
  endif()
endfunction()
