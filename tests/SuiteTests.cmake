# Run after a test program is built (cmake -P): writes OUTPUT, the ctest file that runs each of the
# program's test suites as one test, one process running the suite's cases in turn. gtest names each
# case and its verdict in that process's output, which ctest shows for a failing suite.
#   PROGRAM      the test program
#   OUTPUT       the ctest file to write
#   CASE_TIMEOUT seconds a case may take; a suite may take that once and a tenth of it per case
#   ENVIRONMENT  the tests' environment (a list)
#   CASE_SUITES  suites whose cases each keep a process of their own (separated by commas)
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed ERROR_VARIABLE complaint)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${listed}): ${complaint}")
endif()

# The listing names a suite on a line of its own ("Suite." and perhaps "  # TypeParam = ..."), then
# its cases, each on a line indented by two spaces.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(cases_of_${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    list(APPEND cases_of_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

string(REPLACE "," ";" CASE_SUITES "${CASE_SUITES}")
set(script "")
macro(add_filtered_test name filter timeout)
  string(APPEND script
         "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${timeout} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
endmacro()
foreach(suite IN LISTS suites)
  if(suite IN_LIST CASE_SUITES)
    foreach(case IN LISTS cases_of_${suite})
      add_filtered_test(${suite}.${case} ${suite}.${case} ${CASE_TIMEOUT})
    endforeach()
  else()
    list(LENGTH cases_of_${suite} cases)
    math(EXPR suite_timeout "${CASE_TIMEOUT} + ${CASE_TIMEOUT} * ${cases} / 10")
    add_filtered_test(${suite} ${suite}.* ${suite_timeout})
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
