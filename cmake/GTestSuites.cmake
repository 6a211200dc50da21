# Run by CTest (cmake -P style, from a test program's include file) before the tests start: lists
# the program's cases and writes one CTest test per test suite into CTEST_FILE, which the include
# file then reads. Every case run as a program of its own paid the program's start and its exit
# leak scan (about 0.3 CPU seconds under the sanitizers) some 1,700 times a run; a suite pays it
# once. The cases of a suite share the process: gtest still names each failing case in the
# output, and a case must leave nothing behind that the next one reads.
#
# Inputs: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, ALONE (cases "Suite.Case" that keep a
# test and a process of their own: the suite's test leaves them out), SAMPLE_BASE (the run's
# sample base folder, for a program that copies it: its tests need the "sample_base" fixture
# and find the folder in VELKOR_SAMPLE_BASE; empty for the others), COSTS ("test seconds"
# pairs, VELKOR_TEST_COSTS: CTest starts the dearest first).
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}" TIMEOUT 60
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A program that cannot list its cases fails as a test of its own, showing why.
  get_filename_component(program "${TEST_EXECUTABLE}" NAME)
  file(WRITE "${CTEST_FILE}"
    "add_test([==[${program}_NOT_LISTED]==] \"${TEST_EXECUTABLE}\" --gtest_list_tests)\n")
  return()
endif()

# The listing: a suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then its cases
# indented ("  Case" or "  Case/0  # GetParam() = ...").
# Brackets (in a parameter's printed value) would join list items: names hold none.
string(REPLACE "[" "(" output "${output}")
string(REPLACE "]" ")" output "${output}")
string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([^ ]+)")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Every test of a program that copies the sample base waits for the run's one write of it.
set(props "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] SKIP_RETURN_CODE 77")
if(NOT SAMPLE_BASE STREQUAL "")
  string(APPEND props " FIXTURES_REQUIRED sample_base ENVIRONMENT [==[VELKOR_SAMPLE_BASE=${SAMPLE_BASE}]==]")
endif()

# A test's COST property when COSTS names it.
macro(suite_cost test)
  set(cost "")
  list(FIND COSTS "${test}" at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET COSTS ${at} seconds)
    set(cost " COST ${seconds}")
  endif()
endmacro()

set(script "")
foreach(suite IN LISTS suites)
  set(filter "${suite}.*")
  set(left_out "")
  set(runs FALSE)
  foreach(case IN LISTS cases_${suite})
    set(name "${suite}.${case}")
    # (CTest reads this file under no policies: no IN_LIST.)
    list(FIND ALONE "${name}" alone)
    if(alone GREATER -1)
      list(APPEND left_out "${name}")
      suite_cost("${name}")
      string(APPEND script
        "add_test([==[${name}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${name}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES ${props}${cost})\n")
    elseif(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      set(runs TRUE)
    endif()
  endforeach()
  if(NOT runs)
    continue()
  endif()
  if(left_out)
    list(JOIN left_out ":" negative)
    string(APPEND filter "-${negative}")
  endif()
  # A run whose every case skipped (no display) exits 77 (tests/TestMain.cpp): CTest shows
  # the suite skipped; a suite that ran some of its cases passes.
  suite_cost("${suite}")
  string(APPEND script
    "add_test([==[${suite}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES ${props}${cost})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
