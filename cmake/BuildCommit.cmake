# Writes the commit the sources are at into OUT, at every build, touching the file only when the
# commit changed (so the banner's commit and compiling date follow the sources without
# recompiling anything otherwise). Arguments: -DGIT=<git or empty> -DSOURCE_DIR=<dir> -DOUT=<file>
set(commit "unknown")
if(GIT)
  execute_process(COMMAND ${GIT} rev-parse --short=12 HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT commit)
    set(commit "unknown")
  endif()
endif()
set(text "// Generated at build time by cmake/BuildCommit.cmake; do not edit.\n#pragma once\n#define TARNU_BUILD_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
