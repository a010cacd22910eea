# Fuzz targets. A target is one LLVMFuzzerTestOneInput in its own folder under tests/fuzz/;
#
#   kor_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>
#                  [SEEDS <generator sources...>] [SEED_LIBS <targets...>])
#
# does two things, depending on the build:
# - every build with tests (g++ or clang): <name>_replay, the entry point linked with a plain
#   main() that runs it over every file kept in the folder's regressions/ (inputs that once
#   failed) and over the seeds, registered with CTest as fuzz_replay.<name>;
# - a fuzz build (KOR_FUZZ=ON, clang): <name>_fuzzer, linked with libFuzzer, added to
#   fuzz_all and listed in fuzzers.txt with its corpus, regressions and seed folders, which
#   `make fuzz-smoke` and `make fuzz` read.
# SEEDS names the sources of a small program that writes the seed inputs into the folder it
# is given (argv[1]); it is built in both kinds of build and run before the replay or fuzzing.
# Every program of a target sees tests/ on its include path ("fuzz/support/FuzzInput.h",
# "support/RecordFixtures.h"); kor_fuzz_support (tests/fuzz/CMakeLists.txt) holds the shared
# helpers.

option(KOR_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(KOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KOR_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzz_all)
  file(WRITE ${PROJECT_BINARY_DIR}/fuzzers.txt "")
endif()

function(kor_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;SEEDS;SEED_LIBS" ${ARGN})
  set(regressions ${CMAKE_CURRENT_SOURCE_DIR}/regressions)
  set(seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds)
  set(seed_target "")
  if(ARG_SEEDS)
    set(seed_target ${name}_seeds)
    add_executable(${seed_target} ${ARG_SEEDS})
    target_include_directories(${seed_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${seed_target} PRIVATE ${ARG_SEED_LIBS} kor_warnings)
  endif()

  if(KOR_FUZZ)
    add_executable(${name}_fuzzer ${ARG_SOURCES})
    target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS} kor_warnings)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_all ${name}_fuzzer)
    set(seed_command "")
    if(seed_target)
      add_dependencies(fuzz_all ${seed_target})
      set(seed_command $<TARGET_FILE:${seed_target}>)
    endif()
    # One line per target: name, fuzzer, seed generator (or -), seed folder, regressions.
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.fuzzer.txt CONTENT
      "${name} $<TARGET_FILE:${name}_fuzzer> $<IF:$<BOOL:${seed_target}>,${seed_command},-> ${seeds} ${regressions}\n")
    file(APPEND ${PROJECT_BINARY_DIR}/fuzzers.txt "${CMAKE_CURRENT_BINARY_DIR}/${name}.fuzzer.txt\n")
  elseif(KOR_BUILD_TESTS)
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/support/ReplayMain.cpp)
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} kor_warnings)
    if(seed_target)
      add_test(NAME fuzz_replay.${name}
               COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:${name}_replay>
                       -DSEEDER=$<TARGET_FILE:${seed_target}> -DSEEDS=${seeds}
                       -DREGRESSIONS=${regressions}
                       -P ${PROJECT_SOURCE_DIR}/tests/fuzz/support/RunReplay.cmake)
    else()
      add_test(NAME fuzz_replay.${name}
               COMMAND ${CMAKE_COMMAND} -DREPLAY=$<TARGET_FILE:${name}_replay>
                       -DREGRESSIONS=${regressions}
                       -P ${PROJECT_SOURCE_DIR}/tests/fuzz/support/RunReplay.cmake)
    endif()
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
  endif()
endfunction()
