# pip install --no-build-isolation of a copy of the source tree into a fresh virtual environment
# that sees the system's packages (the build tools, pybind11), as a machine without a package
# index does it; then the package imports from the environment and solves there.
# Run by CTest: cmake -D SOURCE_DIR=... -D WORK_DIR=... -D PYTHON=... -D EXAMPLE=... -P pip_check.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PYTHON} -c "import venv, ensurepip, setuptools, wheel"
                RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
if(missing)
  message("pip check skipped: ${PYTHON} lacks venv, ensurepip, setuptools or wheel "
          "(Debian: python3-venv, python3-pip, python3-setuptools, python3-wheel)")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/tree)
foreach(item CMakeLists.txt cmake src python README.md pyproject.toml setup.py)
  file(COPY ${SOURCE_DIR}/${item} DESTINATION ${WORK_DIR}/tree)
endforeach()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY ${WORK_DIR})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

run("python -m venv" ${PYTHON} -m venv --system-site-packages ${WORK_DIR}/venv)
run("pip install"
    ${CMAKE_COMMAND} -E env CMAKE_BUILD_PARALLEL_LEVEL=4
    ${WORK_DIR}/venv/bin/python -m pip install --no-build-isolation --no-index ${WORK_DIR}/tree)
set(script [=[
import sys, ftest
assert ftest.__file__.startswith(sys.prefix), ftest.__file__
g = ftest.read(sys.argv[1])
print(len(g), g.arc_count(), ftest.max_flow(g, 0, 5).value)
]=])
run("the installed package" ${WORK_DIR}/venv/bin/python -c "${script}" ${EXAMPLE})
if(NOT output STREQUAL "6 9 23\n")
  message(FATAL_ERROR "the installed package printed: ${output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
