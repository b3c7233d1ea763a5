# Fails when a parameterised test of one of the test binaries keeps gtest's numeric case names
# ("/0", "/1", ...): every table names its cases (tests/support/CaseName.h), so ctest lists
# and a failure name each case.
#   cmake -DBINARIES="<exe>;<exe>..." -P CheckCaseNames.cmake
set(unnamed "")
foreach(binary ${BINARIES})
  execute_process(COMMAND ${binary} --gtest_list_tests OUTPUT_VARIABLE listing
                  RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${binary} --gtest_list_tests failed (${code})")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line ${lines})
    if(NOT line MATCHES "^ ")
      string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    elseif(line MATCHES "^  [^ ]*/[0-9]+  # GetParam")
      string(REGEX REPLACE "^  ([^ ]*)/[0-9]+ .*" "\\1" test "${line}")
      list(APPEND unnamed "${suite}.${test}")
    endif()
  endforeach()
endforeach()
if(unnamed)
  list(REMOVE_DUPLICATES unnamed)
  string(REPLACE ";" "\n  " unnamed "${unnamed}")
  message(FATAL_ERROR "Parameterised cases without names (give INSTANTIATE_TEST_SUITE_P a "
                      "name generator):\n  ${unnamed}")
endif()
