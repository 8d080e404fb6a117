# Run by the build after a GoogleTest executable was linked (see
# GTestSuites.cmake): lists its tests and writes CTEST_FILE, which adds one
# CTest test per suite, or per chunk of TEST_CHUNK tests of a larger suite.
#
# Input: TEST_EXECUTABLE, TEST_TARGET, TEST_WORKING_DIR, TEST_ENVIRONMENT,
# TEST_LABELS and TEST_ALONE (the suites whose tests run one a process)
# ("|"-separated), TEST_CHUNK, CTEST_FILE.

# A script has no project's policies; IN_LIST needs this one.
cmake_policy(SET CMP0057 NEW)

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${listing}\n${errors}")
endif()

# A parameter's text after "#" may hold any character; only the names matter.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)")
        if(suite STREQUAL "")
            continue()
        endif()
        list(APPEND "tests_${suite_index}" "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ ]+)\\.")
        set(suite "${CMAKE_MATCH_1}")
        list(LENGTH suites suite_index)
        list(APPEND suites "${suite}")
        set("tests_${suite_index}" "")
    endif()
endforeach()

string(REPLACE "|" ";" environment "${TEST_ENVIRONMENT}")
string(REPLACE "|" ";" labels "${TEST_LABELS}")
string(REPLACE "|" ";" alone "${TEST_ALONE}")
set(properties
    "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] ENVIRONMENT [==[${environment}]==] LABELS [==[${labels}]==]")

set(script "# Written by GTestSuitesList.cmake from ${TEST_TARGET}'s list of tests.\n")
set(index 0)
foreach(suite IN LISTS suites)
    set(tests "${tests_${index}}")
    math(EXPR index "${index} + 1")
    list(LENGTH tests count)
    if(count EQUAL 0)
        continue()
    endif()
    if(suite IN_LIST alone)
        foreach(test IN LISTS tests)
            set(name "${suite}.${test}")
            string(APPEND script
                "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${name}]==])\n"
                "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
        endforeach()
        continue()
    endif()
    if(count LESS_EQUAL TEST_CHUNK)
        set(name "${suite}")
        string(APPEND script
            "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
        continue()
    endif()
    # Chunks of at most TEST_CHUNK tests, named "Suite:1", "Suite:2" and so on.
    math(EXPR chunks "(${count} + ${TEST_CHUNK} - 1) / ${TEST_CHUNK}")
    foreach(chunk RANGE 1 ${chunks})
        math(EXPR first "(${chunk} - 1) * ${TEST_CHUNK}")
        set(filter "")
        foreach(offset RANGE 0 ${TEST_CHUNK})
            math(EXPR at "${first} + ${offset}")
            if(offset EQUAL TEST_CHUNK OR at GREATER_EQUAL count)
                break()
            endif()
            list(GET tests ${at} test)
            if(filter STREQUAL "")
                set(filter "${suite}.${test}")
            else()
                string(APPEND filter ":${suite}.${test}")
            endif()
        endforeach()
        set(name "${suite}:${chunk}")
        string(APPEND script
            "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
    endforeach()
endforeach()

file(WRITE "${CTEST_FILE}" "${script}")
