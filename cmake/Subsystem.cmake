# One static library per subsystem directory.
#
#   tarnu_subsystem(<name> [DEPENDS <subsystem>...] [LIBRARIES <library>...] [SOURCES <file>...])
#
# compiles every *.cpp of src/<name> (and SOURCES, for generated files of the build tree) into
# the library <name>. Headers are included as "<subsystem>/<Class>.h" from src/.
# DEPENDS names the subsystems whose headers the library includes; they come before it in
# TARNU_SUBSYSTEMS. The one cycle (the SCF driver takes the model object of src/job, which
# builds and calls the SCF) is resolved by CMake between static libraries.
set(TARNU_LINKED_SUBSYSTEMS "" CACHE INTERNAL "")

function(tarnu_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBRARIES;SOURCES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY TARNU_LINKED_LIBRARIES ${ARG_LIBRARIES})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources AND NOT ARG_SOURCES)
    # A subsystem of headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_LIBRARIES}
      OpenMP::OpenMP_CXX Eigen3::Eigen Boost::boost)
    set(TARNU_LINKED_SUBSYSTEMS ${TARNU_LINKED_SUBSYSTEMS} ${name} CACHE INTERNAL "")
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBRARIES}
    OpenMP::OpenMP_CXX Eigen3::Eigen Boost::boost ${BLAS_LIBRARIES})
  # Relative source paths in __FILE__, so fatal messages name "src/<subsystem>/<Class>".
  target_compile_options(${name} PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  set(TARNU_LINKED_SUBSYSTEMS ${TARNU_LINKED_SUBSYSTEMS} ${name} CACHE INTERNAL "")
endfunction()

#   tarnu_subsystem_tests(<name> [LIBRARIES <library>...])
#
# builds src/<name>/tests/*.cpp into one GoogleTest binary <name>-test and registers its tests.
function(tarnu_subsystem_tests name)
  if(NOT TARNU_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}-test ${sources})
  target_link_libraries(${name}-test PRIVATE ${name} ${ARG_LIBRARIES} GTest::gtest_main GTest::gmock)
  # Helpers shared by the test binaries: "support/<Helper>.h".
  target_include_directories(${name}-test PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name}-test PRIVATE
    TARNU_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TARNU_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_compile_options(${name}-test PRIVATE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
  # ctest runs many tests at once: two threads each keeps OpenMP from oversubscribing the
  # machine (tests that depend on the thread count set it themselves). Parameterised cases are
  # listed under the names their tables give them, not under a dump of their parameter bytes.
  gtest_discover_tests(${name}-test DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES LABELS unit ENVIRONMENT "OMP_NUM_THREADS=2")
endfunction()

#   tarnu_runtime_library(<variable> <development library>)
#
# sets <variable> to the run-time file a program opens for the development library (a link such
# as libfoo.so): the file named by the library's soname in the same directory, which the
# library's package keeps across updates, or the link's target where there is no soname.
function(tarnu_runtime_library variable library)
  get_filename_component(real ${library} REALPATH)
  get_filename_component(dir ${real} DIRECTORY)
  set(result ${real})
  if(CMAKE_READELF)
    execute_process(COMMAND ${CMAKE_READELF} -d ${real} OUTPUT_VARIABLE dynamic ERROR_QUIET)
    string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
    if(found AND EXISTS ${dir}/${CMAKE_MATCH_1})
      set(result ${dir}/${CMAKE_MATCH_1})
    endif()
  endif()
  set(${variable} ${result} PARENT_SCOPE)
endfunction()
