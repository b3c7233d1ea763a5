# Regenerates every kernel family into a fresh directory and requires files identical to those
# the build compiled: generation is deterministic, so a difference means a stale or hand-edited
# generated file. Arguments: -DGENERATOR=<kernelgen> -DBUILT=<dir> -DSCRATCH=<dir>
# -DFAMILIES="name|prefix|shards;...".
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
foreach(entry ${FAMILIES})
  string(REPLACE "|" ";" parts ${entry})
  list(GET parts 0 family)
  list(GET parts 1 prefix)
  list(GET parts 2 shards)
  execute_process(COMMAND ${GENERATOR} --family ${family} --prefix ${prefix} --shards ${shards} --out ${SCRATCH}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kernelgen failed for ${family}")
  endif()
  file(GLOB produced RELATIVE ${SCRATCH} ${SCRATCH}/${prefix}.inc ${SCRATCH}/${prefix}_*.cpp)
  foreach(f ${produced})
    file(READ ${SCRATCH}/${f} fresh)
    file(READ ${BUILT}/${f} built)
    if(NOT fresh STREQUAL built)
      message(FATAL_ERROR "${f} differs from a fresh generation")
    endif()
  endforeach()
endforeach()
