# Builds and runs the consumer project against ftest in one of three ways, then checks that it
# found what it was meant to find:
#   MODE=installed     `cmake --install` into a fresh prefix, then find_package from there;
#   MODE=build-tree    find_package from ftest's build tree, without installing;
#   MODE=subdirectory  add_subdirectory of ftest's source tree.
# Run by CTest: cmake -D MODE=... -D SOURCE_DIR=... -D BINARY_DIR=... -D WORK_DIR=... -D CONFIG=...
#   -D GENERATOR=... -D CXX_COMPILER=... -D CXX_FLAGS=... -D LINKER_FLAGS=... -D MULTI_CONFIG=...
#   -D VERSION=... -D LIBDIR=... -D BINDIR=... -D INCLUDEDIR=... -D MANDIR=... -P check.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)

set(configure -S ${CMAKE_CURRENT_LIST_DIR}/consumer -B ${build} -G ${GENERATOR}
    -D CMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -D CMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -D CMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
if(NOT MULTI_CONFIG)
  list(APPEND configure -D CMAKE_BUILD_TYPE=${CONFIG})
endif()

if(MODE STREQUAL "installed")
  run(${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${prefix} --config ${CONFIG})
  # The tools, their manual pages, the package and every header of the libraries, under
  # include/ftest/ and nowhere else.
  set(expected ${BINDIR}/ftest ${MANDIR}/man1/ftest.1 ${BINDIR}/fflow ${MANDIR}/man1/fflow.1
      ${LIBDIR}/cmake/ftest/ftestConfig.cmake
      ${LIBDIR}/cmake/ftest/ftestConfigVersion.cmake ${LIBDIR}/cmake/ftest/ftestTargets.cmake)
  foreach(library graph gfile flow)
    file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/${library}/*.hpp)
    foreach(header ${headers})
      list(APPEND expected ${INCLUDEDIR}/ftest/${header})
    endforeach()
    if(EXISTS ${prefix}/${INCLUDEDIR}/${library})
      message(FATAL_ERROR "headers installed outside include/ftest/: ${INCLUDEDIR}/${library}")
    endif()
  endforeach()
  foreach(file ${expected})
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "not installed: ${file}")
    endif()
  endforeach()
  # The installed fflow runs, and is the version installed.
  execute_process(COMMAND ${prefix}/${BINDIR}/fflow --version RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "fflow ${VERSION}\n")
    message(FATAL_ERROR "the installed fflow --version (${status}): ${output}")
  endif()
  list(APPEND configure -D CMAKE_PREFIX_PATH=${prefix} -D FTEST_VERSION=${VERSION})
  set(package_dir ${prefix}/${LIBDIR}/cmake/ftest)
elseif(MODE STREQUAL "build-tree")
  list(APPEND configure -D ftest_DIR=${BINARY_DIR} -D FTEST_VERSION=${VERSION})
  set(package_dir ${BINARY_DIR})
elseif(MODE STREQUAL "subdirectory")
  list(APPEND configure -D FTEST_SOURCE_DIR=${SOURCE_DIR})
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

run(${CMAKE_COMMAND} ${configure})
if(DEFINED package_dir)
  # The package found must be the one meant, not a copy installed elsewhere.
  load_cache(${build} READ_WITH_PREFIX consumer_ ftest_DIR)
  file(REAL_PATH ${consumer_ftest_DIR} found)
  file(REAL_PATH ${package_dir} meant)
  if(NOT found STREQUAL meant)
    message(FATAL_ERROR "found the package in ${found}, not in ${meant}")
  endif()
endif()
run(${CMAKE_COMMAND} --build ${build} --config ${CONFIG} --parallel 4)

if(MULTI_CONFIG)
  set(consumer ${build}/${CONFIG}/consumer)
else()
  set(consumer ${build}/consumer)
endif()
run(${consumer} ${build}/roads.canonical.graph ${WORK_DIR}/roads.graph)
# What the build step of the consumer got from fflow.
file(READ ${build}/pipes.sol solution)
if(NOT solution STREQUAL "s 5\nf 1 2 3\nf 2 3 3\nf 1 3 2\n")
  message(FATAL_ERROR "fflow in the consumer's build wrote:\n${solution}")
endif()
