# Run by CTest when it starts (see qel_add_test_binary in QelModules.cmake): lists a test binary's
# tests and writes the CTest cases for them into CTEST_FILE, then includes it. The tests of one suite
# run as one case, in one process (`--gtest_filter=Suite.*`), as GoogleTest runs them when the binary
# is started by hand: a process start costs as much as many short tests, and a suite is the unit its
# fixture is written for. The tests named in SEPARATE_FILE (the long ones and those that take a slot
# of the window resource; `Suite.*` names a whole suite) stay cases of their own, so that CTest can
# order and limit them one by one. A disabled test is listed as a disabled case, as before.
#
# Variables: TEST_EXECUTABLE, WORKING_DIR, TEST_LIST (the variable that gets the cases' names),
# CTEST_FILE, SEPARATE_FILE, DISCOVERY_TIMEOUT.

if(NOT EXISTS "${CTEST_FILE}" OR
   NOT "${CTEST_FILE}" IS_NEWER_THAN "${TEST_EXECUTABLE}" OR
   NOT "${CTEST_FILE}" IS_NEWER_THAN "${SEPARATE_FILE}" OR
   NOT "${CTEST_FILE}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                  WORKING_DIRECTORY "${WORKING_DIR}"
                  TIMEOUT ${DISCOVERY_TIMEOUT}
                  OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
  endif()

  set(separate)
  if(EXISTS "${SEPARATE_FILE}")
    file(STRINGS "${SEPARATE_FILE}" separate)
  endif()

  set(script "")
  set(names)
  set(suite "")
  set(members)
  # One suite's cases: the separate tests alone, the rest in one process.
  macro(qel_flush_suite)
    if(NOT suite STREQUAL "")
      set(grouped)
      set(excluded)
      list(FIND separate "${suite}.*" whole)
      foreach(test IN LISTS members)
        set(full "${suite}.${test}")
        list(FIND separate "${full}" alone)
        if(test MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
          string(APPEND script
            "add_test([==[${full}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${full}]==] --gtest_also_run_disabled_tests)\n"
            "set_tests_properties([==[${full}]==] PROPERTIES DISABLED TRUE WORKING_DIRECTORY [==[${WORKING_DIR}]==])\n")
          list(APPEND names "${full}")
        elseif(NOT whole EQUAL -1 OR NOT alone EQUAL -1)
          string(APPEND script
            "add_test([==[${full}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${full}]==])\n"
            "set_tests_properties([==[${full}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
            " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
          list(APPEND names "${full}")
          list(APPEND excluded "${full}")
        else()
          list(APPEND grouped "${test}")
        endif()
      endforeach()
      list(LENGTH grouped count)
      if(count EQUAL 1)
        set(full "${suite}.${grouped}")
        string(APPEND script
          "add_test([==[${full}]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${full}]==])\n"
          "set_tests_properties([==[${full}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
          " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
        list(APPEND names "${full}")
      elseif(count GREATER 1)
        set(filter "${suite}.*")
        math(EXPR cost "(${count} + 4) / 5")
        if(excluded)
          list(JOIN excluded ":" minus)
          string(APPEND filter "-${minus}")
        endif()
        # A suite whose tests all skip reports itself skipped; one that ran any test passes or fails.
        # Its cost in seconds (CTest starts costly cases first), until CTest has timed it: a fifth of
        # a second a test, about a short test's time on two cores, so the long tests' costs (their
        # measured times) still come first.
        string(APPEND script
          "add_test([==[${suite}.*]==] \"${TEST_EXECUTABLE}\" [==[--gtest_filter=${filter}]==])\n"
          "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
          " SKIP_REGULAR_EXPRESSION [==[\\[  PASSED  \\] 0 tests]==] COST ${cost})\n")
        list(APPEND names "${suite}.*")
      endif()
    endif()
  endmacro()

  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Comments after a name ("  # GetParam() = ...") are not part of it.
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^  ([^ ]+)$")
      list(APPEND members "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.$")
      set(next "${CMAKE_MATCH_1}")
      qel_flush_suite()
      set(suite "${next}")
      set(members)
    endif()
  endforeach()
  qel_flush_suite()

  string(APPEND script "set(${TEST_LIST} [==[${names}]==])\n")
  file(WRITE "${CTEST_FILE}" "${script}")
endif()
include("${CTEST_FILE}")
