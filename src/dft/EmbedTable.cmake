# Turns one data table of the repository into a C++ source of the build tree that holds the
# table's text (comment lines removed) as one string constant.
#   cmake -DTABLE=<data file> -DSYMBOL=<C++ name> -DOUTPUT=<source file> -P EmbedTable.cmake
file(READ "${TABLE}" text)
string(REGEX REPLACE "#[^\n]*\n" "" text "${text}")
get_filename_component(name "${TABLE}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from the data table ${name}; do not edit.\n"
  "namespace vexalo {\n"
  "extern const char* const ${SYMBOL};\n"
  "const char* const ${SYMBOL} = R\"TABLE(${text})TABLE\";\n"
  "}  // namespace vexalo\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
