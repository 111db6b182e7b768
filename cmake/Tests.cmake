# GoogleTest suites, run by CTest.

find_package (GTest REQUIRED)
include (GoogleTest)

function (tarven_add_test_executable name)
    add_executable (${name} ${ARGN})
    target_link_libraries (${name} PRIVATE tarven::plugin GTest::gtest)
    target_include_directories (${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    gtest_discover_tests (${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                          PROPERTIES ENVIRONMENT "TARVEN_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

tarven_add_test_executable (tarven_tests
    tests/TestMain.cpp
    tests/plugin/ParameterTests.cpp
    tests/plugin/FrameTests.cpp
    tests/plugin/StateTests.cpp
    tests/engine/ShaperTests.cpp
    tests/engine/OversamplerTests.cpp
    tests/engine/EngineTests.cpp)
target_compile_definitions (tarven_tests PRIVATE TARVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Counts every allocation and lock of the audio path: its own binary, because it replaces the
# global allocation functions.
tarven_add_test_executable (realtime_tests
    tests/TestMain.cpp
    tests/realtime/RealtimeTests.cpp)
target_link_libraries (realtime_tests PRIVATE ${CMAKE_DL_LIBS})

tarven_add_test_executable (editor_tests
    tests/TestMain.cpp
    tests/editor/EditorTests.cpp)
target_compile_definitions (editor_tests PRIVATE TARVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

include (cmake/LookTests.cmake OPTIONAL)
include (cmake/UpdateCheckTests.cmake OPTIONAL)

if (TARVEN_HOST_TESTS)
    include (cmake/HostTests.cmake)
    include (cmake/ExternalHostTests.cmake OPTIONAL)   # Ardour, jalv, LV2 validation
    include (cmake/ScreenshotTests.cmake OPTIONAL)     # the Standalone's window under Xvfb
endif()

include (cmake/FuzzRun.cmake)
