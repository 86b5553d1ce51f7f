# Checks of the manual page fflow.1: what it shows fflow printing and writing is what fflow
# prints and writes. The example under MESSAGES (a DIMACS file and the fatal error it gives) is
# run, and so are the commands under EXAMPLE, on the file shown there (which must be
# examples/flow.max) and on examples/flow.graph, the JSON one and the pipe.
# Run by CTest: cmake -D PAGE=fflow.1 -D FFLOW=... -D EXAMPLES=... -D WORK_DIR=...
#   -P fflow_page.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/displays.cmake)

# Runs the command of a display in WORK_DIR; sets status, output and errors in the caller.
function(run_display display)
  string(STRIP "${display}" command)
  separate_arguments(command UNIX_COMMAND "${command}")
  list(POP_FRONT command program)
  if(NOT program STREQUAL "fflow")
    message(FATAL_ERROR "the example command runs ${program}, not fflow")
  endif()
  execute_process(COMMAND ${FFLOW} ${command} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE s OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(status "${s}" PARENT_SCOPE)
  set(output "${o}" PARENT_SCOPE)
  set(errors "${e}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# MESSAGES: the rejected DIMACS file and its fatal error.
file(WRITE ${WORK_DIR}/bad.max "${example_MESSAGES_1}")
execute_process(COMMAND ${FFLOW} bad.max 1 2 out WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
expect("the exit status for the rejected file" "${status}" "2")
expect("the fatal error for the rejected file" "${errors}" "${example_MESSAGES_2}")
expect("what the rejected file prints" "${output}" "")
if(EXISTS ${WORK_DIR}/out)
  message(FATAL_ERROR "a rejected file left an output file")
endif()

# EXAMPLE: the DIMACS file, its run and its solution file.
file(READ ${EXAMPLES}/flow.max shipped)
expect("${EXAMPLES}/flow.max" "${shipped}" "${example_EXAMPLE_0}")
file(WRITE ${WORK_DIR}/flow.max "${example_EXAMPLE_0}")
run_display("${example_EXAMPLE_1}")
expect("the exit status of the DIMACS example" "${status}" "0")
expect("what the DIMACS example prints" "${output}" "${example_EXAMPLE_2}")
expect("what the DIMACS example prints on standard error" "${errors}" "")
file(READ ${WORK_DIR}/flow.sol written)
expect("the solution of the DIMACS example" "${written}" "${example_EXAMPLE_3}")

# EXAMPLE: the graph text network of examples/.
file(COPY ${EXAMPLES}/flow.graph DESTINATION ${WORK_DIR})
run_display("${example_EXAMPLE_4}")
expect("the exit status of the graph text example" "${status}" "0")
expect("what the graph text example prints" "${output}" "${example_EXAMPLE_5}")
file(READ ${WORK_DIR}/flow.out written)
foreach(label 12/16 7/7)
  string(FIND "${written}" " ${label}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the flow of the graph text example has no arc labelled ${label}:\n"
                        "${written}")
  endif()
endforeach()

# EXAMPLE: the JSON object of a run without an output file.
run_display("${example_EXAMPLE_6}")
expect("the exit status of the JSON example" "${status}" "0")
expect("what the JSON example prints" "${output}" "${example_EXAMPLE_7}")
expect("what the JSON example prints on standard error" "${errors}" "")

# EXAMPLE: the DIMACS file through a pipe, the solution on standard output, the value on standard
# error.
expect("the pipe example's command" "${example_EXAMPLE_8}"
       "cat flow.max | fflow - - - - > piped.sol\n")
execute_process(COMMAND cat flow.max COMMAND ${FFLOW} - - - - WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_FILE ${WORK_DIR}/piped.sol RESULT_VARIABLE status ERROR_VARIABLE errors)
expect("the exit status of the pipe example" "${status}" "0")
expect("what the pipe example prints on standard error" "${errors}" "${example_EXAMPLE_9}")
file(READ ${WORK_DIR}/piped.sol written)
expect("the solution of the pipe example" "${written}" "${example_EXAMPLE_3}")

# OPTIONS: every counter that --stats prints, with every algorithm the usage lists, is named under
# --stats.
file(READ ${PAGE} page)
string(REGEX MATCH "\n\\.TP\n\\.B \\\\-\\\\-stats\n([^\n]*\n)*\\.TP\n" stats_entry "${page}")
if(stats_entry STREQUAL "")
  message(FATAL_ERROR "${PAGE} has no entry for --stats")
endif()
execute_process(COMMAND ${FFLOW} --help OUTPUT_VARIABLE help)
string(REGEX MATCH "--algorithm=NAME +([^\n]*)" algorithms "${help}")
string(REPLACE ", " ";" algorithms "${CMAKE_MATCH_1}")
foreach(algorithm IN LISTS algorithms)
  execute_process(COMMAND ${FFLOW} --stats --algorithm=${algorithm} flow.max - - stats.sol
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status ERROR_VARIABLE errors
                  OUTPUT_QUIET)
  expect("the exit status with --stats --algorithm=${algorithm}" "${status}" "0")
  string(REGEX MATCHALL "[a-z_]+ [0-9]+\n" counters "${errors}")
  foreach(counter IN LISTS counters)
    string(REGEX REPLACE " .*" "" name "${counter}")
    if(NOT stats_entry MATCHES "\n\\.BR? ${name}[ \n]")
      message(FATAL_ERROR "the entry for --stats in ${PAGE} does not name the counter ${name} of "
                          "${algorithm}:\n${stats_entry}")
    endif()
  endforeach()
endforeach()
