# Run after a test program links (cad_add_gtest with CAD_TEST_PER_SUITE): lists the program's cases
# and writes a ctest file with one test per suite, <prefix><suite>, that runs the suite's cases in
# one process (--gtest_filter=<suite>.*). A suite is given COST when one of its cases matches
# LONG_TESTS, so that ctest starts it early.
# Arguments (-D): PROGRAM, OUTPUT, PREFIX, LABELS, TIMEOUT, WORKING_DIRECTORY, LONG_TESTS, LONG_COST.
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE listing_error TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}): ${listing_error}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  # Drop the "# GetParam() = ..." and "# TypeParam = ..." notes.
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ]+\\.$")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    list(APPEND suites "${suite}")
    set(long_${suite} OFF)
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    if(LONG_TESTS AND ".${suite}.${CMAKE_MATCH_1}" MATCHES "${LONG_TESTS}")
      set(long_${suite} ON)
    endif()
  endif()
endforeach()
set(text "# Generated after ${PROGRAM} linked: one ctest test per GoogleTest suite.\n")
foreach(suite IN LISTS suites)
  set(name "${PREFIX}${suite}")
  string(APPEND text "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
  string(APPEND text "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${LABELS}]==] "
    "TIMEOUT ${TIMEOUT} WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests\\.]==])\n")
  if(long_${suite})
    string(APPEND text "set_tests_properties([==[${name}]==] PROPERTIES COST ${LONG_COST})\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${text}")
