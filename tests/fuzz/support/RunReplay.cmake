# CTest step of fuzz_replay.<name>: writes the seeds (when the target has a generator) into
# a fresh folder, then replays the seeds and the kept regressions.
if(SEEDER)
  file(REMOVE_RECURSE ${SEEDS})
  file(MAKE_DIRECTORY ${SEEDS})
  execute_process(COMMAND ${SEEDER} ${SEEDS} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "seed generator failed: ${rc}")
  endif()
endif()
execute_process(COMMAND ${REPLAY} ${SEEDS} ${REGRESSIONS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "replay failed: ${rc}")
endif()
