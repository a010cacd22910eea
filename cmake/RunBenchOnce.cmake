# CTest step of bench.<program>: the suite's brief run of one benchmark program (the test sets
# KOR_BENCH_SMOKE=1: one pass a case over less data, bench/BenchSupport.h) with a short
# minimum time for the cases that choose their own iteration count. It fails when the program
# exits non-zero, ran no case, or reported an error for a case (read from its JSON output, so
# that a program whose main does not fail then is caught too). Its figures are not judged.
#
#   cmake -DBENCH=<program> -DOUT=<json file> [-DARGS=<arguments;...>] -P RunBenchOnce.cmake
file(REMOVE ${OUT})
execute_process(COMMAND ${BENCH} --benchmark_min_time=0.01 --benchmark_out=${OUT}
                        --benchmark_out_format=json ${ARGS}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${BENCH} failed: ${rc}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "${BENCH} wrote no results to ${OUT}")
endif()
file(READ ${OUT} results)
string(JSON count ERROR_VARIABLE error LENGTH "${results}" benchmarks)
if(error)
  message(FATAL_ERROR "${OUT}: ${error}")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "${BENCH} ran no case")
endif()
set(failed 0)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON occurred ERROR_VARIABLE none GET "${results}" benchmarks ${i} error_occurred)
  if(occurred)
    string(JSON name GET "${results}" benchmarks ${i} name)
    string(JSON why ERROR_VARIABLE none GET "${results}" benchmarks ${i} error_message)
    message(SEND_ERROR "${name}: ${why}")
    math(EXPR failed "${failed} + 1")
  endif()
endforeach()
if(failed GREATER 0)
  message(FATAL_ERROR "${failed} of ${count} cases failed")
endif()
message(STATUS "${count} cases ran")
