# What the libFuzzer projects of the fuzz tree share, included right after
# their project(): C++20 with clang, sources compiled in unity batches as in
# the main tree's test build, ccache when it is installed (a second run on the
# same machine takes the objects from the cache), the repository root as
# QZ_ROOT and the fuzzer's and sanitizers' flags as fuzz_flags.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_UNITY_BUILD ON)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz target needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()
find_program(QZ_CCACHE ccache)
if(QZ_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QZ_CCACHE}")
endif()
get_filename_component(QZ_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
