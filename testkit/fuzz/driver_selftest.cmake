# The fuzz driver's own test: run with -DTARGET=<driver_selftest_target> -DDIR=<scratch folder>.
# A failing input must be kept in a file, the printed seed must make it again, and the file must replay.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
execute_process(COMMAND ${TARGET} --seconds 10 --artifact-dir ${DIR} RESULT_VARIABLE rc ERROR_VARIABLE err
                OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the failing target ran clean")
endif()
if(NOT err MATCHES "replay it with: [^ ]+ --seed ([0-9]+) --runs 1")
  message(FATAL_ERROR "no replay seed printed:\n${err}")
endif()
set(seed ${CMAKE_MATCH_1})
set(kept ${DIR}/driver_selftest_target-failure-${seed}.bin)
if(NOT EXISTS ${kept})
  message(FATAL_ERROR "the failing input was not kept as ${kept}:\n${err}")
endif()
file(READ ${kept} first HEX)

file(MAKE_DIRECTORY ${DIR}/again)
execute_process(COMMAND ${TARGET} --seed ${seed} --runs 1 --artifact-dir ${DIR}/again RESULT_VARIABLE rc
                ERROR_QUIET OUTPUT_QUIET)
file(READ ${DIR}/again/driver_selftest_target-failure-${seed}.bin second HEX)
if(rc EQUAL 0 OR NOT first STREQUAL second)
  message(FATAL_ERROR "seed ${seed} did not make the same failing input again")
endif()

execute_process(COMMAND ${TARGET} --input ${kept} --artifact-dir ${DIR}/again RESULT_VARIABLE rc ERROR_QUIET
                OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the kept input did not fail again")
endif()

# The options: --help lists them and ends; an unknown word or a bad value ends the run at once with status 2
# (an unknown word once took the next option's value, and `--bogus --runs 3` fuzzed for the default time).
execute_process(COMMAND ${TARGET} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: .*--runs N")
  message(FATAL_ERROR "--help did not list the options (status ${rc}):\n${out}")
endif()
foreach(args "--bogus;--runs;3" "--runs;three" "--seconds;-1" "--seed")
  execute_process(COMMAND ${TARGET} ${args} --artifact-dir ${DIR}/options RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_QUIET TIMEOUT 20)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "--help lists the options")
    message(FATAL_ERROR "\"${args}\" was not refused at once (status ${rc}):\n${err}")
  endif()
endforeach()
