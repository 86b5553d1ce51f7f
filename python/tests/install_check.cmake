# Installs the build into a fresh prefix and imports the package from there alone, from a
# directory outside the build tree, with the interpreter it was built for.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(status)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file __init__.py __init__.pyi py.typed)
  if(NOT EXISTS ${PREFIX}/${PACKAGE_DIR}/ftest/${file})
    message(FATAL_ERROR "not installed: ${PACKAGE_DIR}/ftest/${file}")
  endif()
endforeach()
set(script [=[
import sys, ftest
assert ftest.__file__.startswith(sys.argv[1]), ftest.__file__
g = ftest.read(sys.argv[2])
print(len(g), g.arc_count(), ftest.max_flow(g, 0, 5).value)
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${PREFIX}/${PACKAGE_DIR}
                        ${PYTHON} -c "${script}" ${PREFIX}/${PACKAGE_DIR} ${EXAMPLE}
                WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "6 9 23\n")
  message(FATAL_ERROR "the installed package failed (${status}): ${out}${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
