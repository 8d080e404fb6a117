# Helpers shared by every module's CMakeLists.txt.

include(${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)

set(QZ_WARNINGS -Wall -Wextra -Wpedantic -Wformat=2)
# GCC 12 reports false overlaps in inlined std::string concatenation at -O3
# (-Wrestrict on char_traits' memcpy); the warning says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND QZ_WARNINGS -Wno-restrict)
endif()
if(QZ_WERROR)
    list(APPEND QZ_WARNINGS -Werror)
endif()

# A whole build compiles each target's sources in batches, one translation unit
# per batch: the headers a batch shares are parsed, and the templates it shares
# instantiated, once instead of once per source. Names in the anonymous
# namespace of one source must therefore differ from those of every other
# source of its target. GCC takes a type of an included source's anonymous
# namespace for one declared in a header, hence the warning switched off.
option(QZ_UNITY "Compile each target's sources in batches" OFF)
set(QZ_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
if(QZ_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QZ_UNITY_BATCH_SIZE})
    list(APPEND QZ_WARNINGS -Wno-subobject-linkage)
endif()

# The headers of Qt Widgets and Qt WebEngine are most of what every source of
# the shell, the skin host and their tests compiles; targets that pass QT_PCH
# compile them once, into a precompiled header of their own (GCC uses one only
# with the flags it was built with, so the targets do not share it).
option(QZ_PCH "Precompile the Qt headers of the Widgets and WebEngine targets" ON)
set(QZ_STD_PCH_HEADERS <functional> <map> <memory> <optional> <string> <string_view> <vector>)
set(QZ_QT_PCH_HEADERS
    <QAction> <QApplication> <QComboBox> <QDialog> <QJsonArray> <QJsonDocument> <QKeyEvent>
    <QLabel> <QMainWindow> <QMenu> <QString> <QTimer> <QToolBar> <QUrl> <QVariant>
    <QWebEnginePage> <QWebEngineProfile> <QWebEngineView> <QWidget>
    ${QZ_STD_PCH_HEADERS})
set(QZ_TEST_PCH_HEADERS <gtest/gtest.h> <filesystem> <fstream>)

set(QZ_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(QZ_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

# Applies the project's warnings and, unless NO_SANITIZE is given, the sanitizers.
# Targets that load a library which cannot run under a sanitizer pass NO_SANITIZE.
function(qz_target_defaults target)
    cmake_parse_arguments(ARG "NO_SANITIZE" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE ${QZ_WARNINGS})
    if(QZ_SANITIZE AND NOT ARG_NO_SANITIZE)
        target_compile_options(${target} PRIVATE ${QZ_SANITIZER_FLAGS})
        target_link_options(${target} PRIVATE ${QZ_SANITIZER_FLAGS})
    endif()
    if(QZ_TSAN AND NOT ARG_NO_SANITIZE)
        target_compile_options(${target} PRIVATE ${QZ_TSAN_FLAGS})
        target_link_options(${target} PRIVATE ${QZ_TSAN_FLAGS})
    endif()
endfunction()

# A NO_SANITIZE executable still links the instrumented static libraries of the
# other modules (qzshared, qzplatform, qzlibrary, the test support), which call
# into the sanitizer runtime: it is linked in, with the allocator checks that
# uninstrumented Qt WebEngine trips over switched off (cmake/SanitizerOptions.cpp).
# A QZ_TSAN build links ThreadSanitizer's runtime the same way, so that it links;
# WebEngine's uninstrumented threads make its race reports there meaningless.
function(qz_link_sanitizer_runtime target)
    if(QZ_SANITIZE)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp")
    elseif(QZ_TSAN)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    endif()
endfunction()

# qz_pch(target header...): the headers precompiled for the target when QZ_PCH
# is on.
function(qz_pch target)
    if(NOT QZ_PCH)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    # Lets ccache see which header was precompiled, so that it can cache the sources.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -fpch-preprocess)
    endif()
endfunction()

# qz_qt_pch(target [TEST]): the Qt headers above, and for a test GoogleTest's.
function(qz_qt_pch target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    if(ARG_TEST)
        qz_pch(${target} ${QZ_QT_PCH_HEADERS} ${QZ_TEST_PCH_HEADERS})
    else()
        qz_pch(${target} ${QZ_QT_PCH_HEADERS})
    endif()
endfunction()

# qz_test_pch(target): GoogleTest's headers and the standard ones every test
# uses, precompiled for a test without Qt Widgets; parsing them is a third of
# what each of its sources costs under the sanitizers.
function(qz_test_pch target)
    qz_pch(${target} ${QZ_TEST_PCH_HEADERS} ${QZ_STD_PCH_HEADERS})
endfunction()

# An executable built with AddressSanitizer gets the runtime options that keep its
# leak scan from crashing (cmake/TlsSanitizerOptions.cpp).
function(qz_sanitized_executable_options target)
    if(QZ_SANITIZE)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/TlsSanitizerOptions.cpp")
    endif()
endfunction()

# qz_library(name SOURCES ... LIBS ... [NO_SANITIZE] [QT_PCH])
# One static library per module; its folder's parent is on the include path,
# so code includes "shared/TextConvert.h", "library/document/QuazelDoc.h" and so on.
function(qz_library name)
    cmake_parse_arguments(ARG "NO_SANITIZE;QT_PCH" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(ARG_NO_SANITIZE)
        qz_target_defaults(${name} NO_SANITIZE)
    else()
        qz_target_defaults(${name})
    endif()
    if(ARG_QT_PCH)
        qz_qt_pch(${name})
    endif()
endfunction()

# qz_executable(name SOURCES ... LIBS ... [NO_SANITIZE])
# A deliverable: built into the program folder.
function(qz_executable name)
    cmake_parse_arguments(ARG "NO_SANITIZE" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_dependencies(program_folder ${name})
    if(ARG_NO_SANITIZE)
        qz_target_defaults(${name} NO_SANITIZE)
        qz_link_sanitizer_runtime(${name})
    else()
        qz_target_defaults(${name})
        qz_sanitized_executable_options(${name})
    endif()
endfunction()

# qz_test(module SOURCES ... LIBS ... [GUI] [NO_SANITIZE] [QT_PCH] [MAIN library])
# One GoogleTest executable per module folder under tests/; its tests carry the
# module's name as label, plus "gui" when they need a QGuiApplication. MAIN names
# a library whose main() replaces the default one.
function(qz_test module)
    cmake_parse_arguments(ARG "GUI;NO_SANITIZE;QT_PCH" "MAIN" "SOURCES;LIBS;ALONE" ${ARGN})
    set(target "test_${module}")
    add_executable(${target} ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    if(ARG_GUI)
        set(test_main qzguitestmain)
    else()
        set(test_main GTest::gtest_main)
    endif()
    if(ARG_MAIN)
        set(test_main ${ARG_MAIN})
    endif()
    target_link_libraries(${target} PRIVATE qztestsupport ${ARG_LIBS} GTest::gmock ${test_main})
    if(ARG_NO_SANITIZE)
        qz_target_defaults(${target} NO_SANITIZE)
        qz_link_sanitizer_runtime(${target})
    else()
        qz_target_defaults(${target})
        qz_sanitized_executable_options(${target})
    endif()
    if(ARG_QT_PCH)
        qz_qt_pch(${target} TEST)
    else()
        qz_test_pch(${target})
    endif()
    set(labels ${module})
    if(ARG_GUI)
        list(APPEND labels gui)
    endif()
    # Tests need the program folder's resources; the deliverables they run are
    # built by ALL. A broken deliverable thus never keeps other modules' tests
    # from building.
    add_dependencies(${target} program_resources)
    # No test talks to a session bus. Without an address, Qt's D-Bus thread
    # asks libdbus to start one, which forks the many-threaded test process;
    # a sanitizer's allocator lock held by another thread at that moment then
    # hangs the child, and the test with it. An address that names no bus
    # fails at once instead.
    set(no_bus "DBUS_SESSION_BUS_ADDRESS=unix:path=${CMAKE_BINARY_DIR}/no-session-bus")
    if(QZ_TSAN)
        # The ThreadSanitizer tree runs a few chosen tests by name.
        gtest_discover_tests(${target}
            WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
            DISCOVERY_TIMEOUT 60
            PROPERTIES ENVIRONMENT "${no_bus}")
    else()
        qz_add_test_suites(${target}
            WORKING_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
            ENVIRONMENT "${no_bus}"
            LABELS ${labels}
            ALONE ${ARG_ALONE})
    endif()
endfunction()
