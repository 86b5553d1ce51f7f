# Checks of the manual page ftest.1.
#   MODE=render: groff formats the page without a warning (and so does mandoc, when present).
#   MODE=examples: the usage text and the message for a rejected line shown under MESSAGES are
#     what FTEST prints, and running the command shown under EXAMPLE on the input shown there
#     writes the output shown there; the input is examples/road.graph.
# Run by CTest: cmake -D MODE=... -D PAGE=ftest.1 -D FTEST=... -D ROAD=... -D WORK_DIR=...
#   -P man_page.cmake
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "render")
  find_program(GROFF groff)
  if(NOT GROFF)
    message("groff not found: the manual page is not checked")
    return()
  endif()
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE} RESULT_VARIABLE status
                  ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE} (${status}):\n${warnings}")
  endif()
  find_program(MANDOC mandoc)
  if(MANDOC)
    execute_process(COMMAND ${MANDOC} -Tlint -Wwarning ${PAGE} RESULT_VARIABLE status
                    OUTPUT_VARIABLE warnings ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "mandoc on ${PAGE} (${status}):\n${warnings}")
    endif()
  endif()
  return()
endif()

if(NOT MODE STREQUAL "examples")
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/displays.cmake)

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what} differs from ${PAGE}:\n${actual}\nexpected from ${PAGE}:\n"
                        "${expected}")
  endif()
endfunction()

execute_process(COMMAND ${FTEST} OUTPUT_VARIABLE usage)
string(REPLACE "Usage: ${FTEST} " "Usage: ftest " usage "${usage}")
expect("the usage text" "${usage}" "${example_MESSAGES_0}")

# The message for a rejected line ends with the line; a file that holds it gives the message.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REGEX MATCH "[^\n]*\n$" rejected "${example_MESSAGES_1}")
file(WRITE ${WORK_DIR}/rejected.graph "${rejected}")
execute_process(COMMAND ${FTEST} rejected.graph 0 1 out.graph WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
expect("the message for a rejected line" "${output}" "${example_MESSAGES_1}")
expect("the fatal error after it" "${errors}" "Fatal error: exception Failure(\"from_file\")\n")
expect("the exit status after a rejected line" "${status}" "2")
if(EXISTS ${WORK_DIR}/out.graph)
  message(FATAL_ERROR "a rejected line left an output file")
endif()

file(READ ${ROAD} road)
expect("${ROAD}" "${road}" "${example_EXAMPLE_0}")

file(WRITE ${WORK_DIR}/road.graph "${example_EXAMPLE_0}")
string(STRIP "${example_EXAMPLE_1}" command)
separate_arguments(command UNIX_COMMAND "${command}")
list(POP_FRONT command program)
if(NOT program STREQUAL "ftest")
  message(FATAL_ERROR "the example command runs ${program}, not ftest")
endif()
execute_process(COMMAND ${FTEST} ${command} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect("the exit status of the example" "${status}" "0")
expect("what the example prints" "${output}" "")
file(READ ${WORK_DIR}/out.graph written)
expect("the output of the example" "${written}" "${example_EXAMPLE_2}")
