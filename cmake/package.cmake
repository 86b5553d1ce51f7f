# How other projects use ftest: the ftest:: target names, and the install and export rules that
# make `find_package(ftest CONFIG REQUIRED)` work against an installed copy or a build tree.
#
#   ftest::graph  the graph store, header-only
#   ftest::gfile  the reader and writer of graph files
#   ftest::ftest  the command-line tool
#   ftest::fflow  the max-flow program (its alias is made beside it, in src/fflow)
#
# The same names exist when ftest is added with add_subdirectory().

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(FTEST_INSTALL "Generate the install rules and the CMake package" ${FTEST_TOP_LEVEL})

add_executable(ftest::ftest ALIAS ftest)
set_target_properties(gfile PROPERTIES VERSION ${PROJECT_VERSION}
                                       SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
if(BUILD_SHARED_LIBS)
  set_target_properties(ftest fflow PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

if(NOT FTEST_INSTALL)
  return()
endif()

set(FTEST_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ftest
    CACHE STRING "Where to install the CMake package of ftest, relative to the prefix")

install(TARGETS graph gfile flow ftest fflow
        EXPORT ftestTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Every header of the libraries, detail/ folders included, matched when installing so that new
# headers need no edit here. They go under include/ftest/, out of the way of other packages'
# graph/ and gfile/ folders; consumers still write #include "graph/graph.hpp".
foreach(library graph gfile flow)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${library}/
          DESTINATION ${FTEST_INSTALL_INCLUDEDIR}/${library}
          FILES_MATCHING PATTERN "*.hpp" PATTERN "*.h")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/ftest.1 ${PROJECT_SOURCE_DIR}/fflow.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package, installed ...
install(EXPORT ftestTargets NAMESPACE ftest:: DESTINATION ${FTEST_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ftestConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/ftestConfig.cmake
                              INSTALL_DESTINATION ${FTEST_INSTALL_CMAKEDIR})
# 0.x versions make no promise from one minor version to the next.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ftestConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ftestConfig.cmake ${PROJECT_BINARY_DIR}/ftestConfigVersion.cmake
        DESTINATION ${FTEST_INSTALL_CMAKEDIR})

# ... and in the build tree, for `-D ftest_DIR=<build directory>` without installing.
export(EXPORT ftestTargets NAMESPACE ftest:: FILE ${PROJECT_BINARY_DIR}/ftestTargets.cmake)
