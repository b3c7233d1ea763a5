# Build information printed in the banner: commit, compiler, options, libraries, user, host.
# Captured at configure time into build/src/system/BuildInfo.h; the build date and time come
# from the compiler's own __DATE__ and __TIME__.
find_package(Git QUIET)
set(TARNU_COMMIT "unknown")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE TARNU_COMMIT
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT TARNU_COMMIT)
    set(TARNU_COMMIT "unknown")
  endif()
endif()
execute_process(COMMAND id -un OUTPUT_VARIABLE TARNU_BUILD_USER OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
cmake_host_system_information(RESULT TARNU_BUILD_HOST QUERY HOSTNAME)
set(TARNU_COMPILER "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
string(TOUPPER "${CMAKE_BUILD_TYPE}" _bt)
set(TARNU_COMPILER_OPTIONS "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_bt}} -std=c++17 -fopenmp")
if(TARNU_NATIVE)
  string(APPEND TARNU_COMPILER_OPTIONS " -march=native")
endif()
string(STRIP "${TARNU_COMPILER_OPTIONS}" TARNU_COMPILER_OPTIONS)
set(TARNU_LIBRARIES "OpenMP Eigen3 OpenBLAS Boost")
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in ${CMAKE_BINARY_DIR}/src/system/BuildInfo.h @ONLY)
