# Build information printed in the banner: commit, compiler, options, libraries, user, host.
# Captured at configure time into build/src/system/BuildInfo.h, except the commit, which is
# written at every build into build/src/system/BuildCommit.h (cmake/BuildCommit.cmake); the
# build date and time come from the compiler's own __DATE__ and __TIME__.
find_package(Git QUIET)
set(TARNU_BUILD_COMMIT_HEADER ${CMAKE_BINARY_DIR}/src/system/BuildCommit.h)
set(TARNU_BUILD_COMMIT_COMMAND ${CMAKE_COMMAND} -DGIT=${GIT_EXECUTABLE} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
  -DOUT=${TARNU_BUILD_COMMIT_HEADER} -P ${CMAKE_SOURCE_DIR}/cmake/BuildCommit.cmake)
execute_process(COMMAND ${TARNU_BUILD_COMMIT_COMMAND})
execute_process(COMMAND id -un OUTPUT_VARIABLE TARNU_BUILD_USER OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
cmake_host_system_information(RESULT TARNU_BUILD_HOST QUERY HOSTNAME)
set(TARNU_COMPILER "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
string(TOUPPER "${CMAKE_BUILD_TYPE}" _bt)
# The flags of the build type, then every option added for the whole tree (-march=native
# among them when native tuning is on).
get_directory_property(_tarnu_options COMPILE_OPTIONS)
string(REPLACE ";" " " _tarnu_options "${_tarnu_options}")
set(TARNU_COMPILER_OPTIONS
  "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_bt}} -std=c++17 -fopenmp ${_tarnu_options}")
string(STRIP "${TARNU_COMPILER_OPTIONS}" TARNU_COMPILER_OPTIONS)

# The libraries line lists what the program is linked with, so the header is written once
# every subsystem has named its libraries (tarnu_subsystem records them).
function(tarnu_write_build_info)
  set(link "-fopenmp")
  get_property(libraries GLOBAL PROPERTY TARNU_LINKED_LIBRARIES)
  foreach(library ${BLAS_LIBRARIES} ${libraries})
    if(library MATCHES "^-")
      set(word "${library}")
    elseif(TARGET ${library})
      set(word "${library}")
    else()
      get_filename_component(word ${library} NAME_WE)
      string(REGEX REPLACE "^lib" "" word "${word}")
      set(word "-l${word}")
    endif()
    if(NOT link MATCHES "(^| )${word}( |$)")
      string(APPEND link " ${word}")
    endif()
  endforeach()
  set(TARNU_LIBRARIES "${link} (headers: Eigen ${Eigen3_VERSION}, Boost ${Boost_VERSION})")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildInfo.h.in ${CMAKE_BINARY_DIR}/src/system/BuildInfo.h @ONLY)
  add_custom_target(tarnu-build-commit ALL
    COMMAND ${TARNU_BUILD_COMMIT_COMMAND}
    BYPRODUCTS ${TARNU_BUILD_COMMIT_HEADER}
    COMMENT "Recording the commit of the sources")
  if(TARGET system)
    add_dependencies(system tarnu-build-commit)
  endif()
endfunction()
