# The Rys quadrature tables: tools/rysgen computes them in extended precision at build time and
# writes one source file into the build tree.
add_executable(rysgen ${CMAKE_SOURCE_DIR}/tools/rysgen/RysTableGenerator.cpp)
set_target_properties(rysgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(TARNU_RYS_TABLES ${CMAKE_CURRENT_BINARY_DIR}/RysPolynomial_Tables.cpp)
add_custom_command(OUTPUT ${TARNU_RYS_TABLES}
  COMMAND rysgen ${TARNU_RYS_TABLES}
  DEPENDS rysgen
  COMMENT "Computing the Rys quadrature tables")
list(APPEND TARNU_BASIS_GENERATED_SOURCES ${TARNU_RYS_TABLES})
