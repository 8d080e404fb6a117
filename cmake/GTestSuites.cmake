# Registers a GoogleTest executable's tests with CTest one test suite at a time.
#
# Each CTest test runs one suite ("--gtest_filter=Suite.*") in one process:
# a sanitized test program spends about a second starting and ending, which,
# paid once per test, was most of what a run of the whole suite cost. A suite
# of more than QZ_SUITE_CHUNK tests runs in chunks of that many, so that one
# slow suite does not hold the run up alone. The tests of a suite named
# under ALONE run each in a process of its own, named "Suite.Test": each of
# them starts the whole program under X, and together they could pass the
# time limit of one CTest test on a busy machine. The tests are listed after
# each build of the executable, as gtest_discover_tests does.
#
# qz_add_test_suites(target
#     WORKING_DIRECTORY dir
#     [ENVIRONMENT var=value...]
#     [LABELS label...]
#     [ALONE suite...])

set(QZ_SUITE_CHUNK 40 CACHE STRING "Most tests one CTest test of a suite runs")
set(QZ_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/GTestSuitesList.cmake")

function(qz_add_test_suites target)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "ENVIRONMENT;LABELS;ALONE" ${ARGN})
    set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    # Lists separated by "|" so that they survive the command line.
    string(REPLACE ";" "|" environment "${ARG_ENVIRONMENT}")
    string(REPLACE ";" "|" labels "${ARG_LABELS}")
    string(REPLACE ";" "|" alone "${ARG_ALONE}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${CMAKE_COMMAND}"
            "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            "-DTEST_TARGET=${target}"
            "-DTEST_WORKING_DIR=${ARG_WORKING_DIRECTORY}"
            "-DTEST_ENVIRONMENT=${environment}"
            "-DTEST_LABELS=${labels}"
            "-DTEST_CHUNK=${QZ_SUITE_CHUNK}"
            "-DTEST_ALONE=${alone}"
            "-DCTEST_FILE=${ctest_file}"
            -P "${QZ_GTEST_SUITES_SCRIPT}"
        BYPRODUCTS "${ctest_file}"
        VERBATIM)
    # Until the first build has listed the tests, CTest finds an empty file.
    if(NOT EXISTS "${ctest_file}")
        file(WRITE "${ctest_file}" "")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_file}")
endfunction()
