# A bench program answers --help without running, and refuses an option or a word it does not take with status 2
# before it runs: each within a bound that only ends a hang (its figures are never waited for).
#   cmake -DPROGRAM=<bench program> -DNAME=bench_x -P bench_arguments_test.cmake
execute_process(COMMAND ${PROGRAM} --help RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} --help ended with ${status}, not 0:\n${out}${err}")
endif()
if(NOT out MATCHES "^usage: ${NAME}[^\n]*\n[^\n]+" OR NOT out MATCHES "\n  --help ")
  message(FATAL_ERROR "${NAME} --help printed no usage, what it measures and its options:\n${out}")
endif()
foreach(wrong --no-such-option no-such-word)
  execute_process(COMMAND ${PROGRAM} ${wrong} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "${NAME} ${wrong} ended with ${status}, not 2:\n${out}${err}")
  endif()
  if(NOT err MATCHES "^${NAME}: [^\n]*${wrong}")
    message(FATAL_ERROR "${NAME} ${wrong} did not say what was wrong:\n${err}")
  endif()
endforeach()
