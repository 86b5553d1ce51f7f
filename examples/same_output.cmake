# Runs PROGRAM and checks that it exits with 0 and prints exactly the content of EXPECTED.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "" OR NOT output STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}\nstandard error:\n${errors}\n"
                      "standard output:\n${output}\nexpected on standard output:\n${expected}")
endif()
