# The fuzz driver's hang check: run with -DTARGET=<driver_selftest_hang_target> -DDIR=<scratch folder>.
# An input that runs past the time limit must end the run, be kept in a file, and replay from its seed.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${TARGET} --seconds 60 --timeout 1 --artifact-dir ${DIR} RESULT_VARIABLE rc
                ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the hanging target ran clean")
endif()
if(NOT err MATCHES "ran longer than 1 s" OR NOT err MATCHES "replay it with: [^ ]+ --seed ([0-9]+) --runs 1")
  message(FATAL_ERROR "no hang report with a replay seed:\n${err}")
endif()
set(seed ${CMAKE_MATCH_1})
set(kept ${DIR}/driver_selftest_hang_target-hang-${seed}.bin)
if(NOT EXISTS ${kept})
  message(FATAL_ERROR "the hanging input was not kept as ${kept}:\n${err}")
endif()
execute_process(COMMAND ${TARGET} --input ${kept} --timeout 1 --artifact-dir ${DIR}/again RESULT_VARIABLE rc
                ERROR_QUIET OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the kept input did not hang again")
endif()
