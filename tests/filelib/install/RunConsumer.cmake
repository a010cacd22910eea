# cmake -P script: install, write the header probes from what was installed, configure the
# consumer against the prefix, build (the program and the probes), run.
file(REMOVE_RECURSE ${KOR_WORK_DIR})
set(prefix ${KOR_WORK_DIR}/prefix)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${KOR_BUILD_DIR} --prefix ${prefix})
# One completeness probe per installed header, written from what was installed.
run_step("probes" ${KOR_PYTHON} ${KOR_PROBE_GENERATOR} ${prefix}/include/KorFileIO3
         ${KOR_WORK_DIR}/probes)

set(flags "")
if(KOR_SANITIZE)
  string(REPLACE ";" "," sanitizers "${KOR_SANITIZE}")
  set(flags "-fsanitize=${sanitizers} -fno-sanitize-recover=all")
endif()
run_step("configure" ${CMAKE_COMMAND} -S ${KOR_CONSUMER_SOURCE} -B ${KOR_WORK_DIR}/build
         -G ${KOR_GENERATOR} -DCMAKE_CXX_COMPILER=${KOR_CXX_COMPILER}
         -DCMAKE_PREFIX_PATH=${prefix} -DKOR_TYPE_PROBES=${KOR_WORK_DIR}/probes
         -DCMAKE_CXX_FLAGS=${flags}
         -DCMAKE_EXE_LINKER_FLAGS=${flags})
# Two jobs: the probes are a dozen small sources, and other tests run beside this one.
run_step("build" ${CMAKE_COMMAND} --build ${KOR_WORK_DIR}/build --parallel 2)
run_step("run" ${KOR_WORK_DIR}/build/kor_consumer ${KOR_WORK_DIR})
message(STATUS "consumer built against ${prefix} and ran")
