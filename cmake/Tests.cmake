# Every test executable and test of the suite, run by CTest.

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
    tests/engine/FastMathTests.cpp
    tests/engine/FilterTests.cpp
    tests/engine/characters/CharacterCurveTests.cpp
    tests/engine/characters/ShaperTests.cpp
    tests/engine/characters/ShaperGoldenTests.cpp
    tests/engine/OversamplerTests.cpp
    tests/engine/EngineTests.cpp)
target_compile_definitions (tarven_tests PRIVATE TARVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Counts every allocation and lock of the audio path: its own binary, because it replaces the
# global allocation functions.
tarven_add_test_executable (realtime_tests
    tests/TestMain.cpp
    tests/realtime/RealtimeTests.cpp)
target_link_libraries (realtime_tests PRIVATE ${CMAKE_DL_LIBS})

# Where the audio thread, the message thread and other host threads meet (the tsan preset's own).
tarven_add_test_executable (thread_tests
    tests/TestMain.cpp
    tests/plugin/ThreadTests.cpp)

tarven_add_test_executable (editor_tests
    tests/TestMain.cpp
    tests/editor/EditorTests.cpp)
target_link_libraries (editor_tests PRIVATE tarven_tool)   # its PNG writer
target_compile_definitions (editor_tests PRIVATE TARVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The look library, the look-and-feel and the controls, painted into images with the software
# renderer (no display needed); PNGs of every control land in <build>/renders/controls.
tarven_add_test_executable (look_tests
    tests/TestMain.cpp
    tests/tessel/look/LookTests.cpp
    tests/controls/LookAndFeelTests.cpp
    tests/controls/KnobTests.cpp
    tests/controls/SwitchTests.cpp)
target_link_libraries (look_tests PRIVATE tarven_tool)   # its PNG writer

# The update check, the version tag and the browser opener, against a real HTTP server on 127.0.0.1.
tarven_add_test_executable (update_check_tests
    tests/TestMain.cpp
    tests/tessel/update/UpdateCheckTests.cpp
    tests/tessel/update/VersionTagTests.cpp
    tests/tessel/update/WebPageTests.cpp)
target_link_libraries (update_check_tests PRIVATE tarven_tool)   # its PNG writer

# The tool: the renderer in process, the command line as a user types it, writes that fail.
tarven_add_test_executable (tool_tests
    tests/TestMain.cpp
    tests/cli/RenderTests.cpp
    tests/cli/CommandLineTests.cpp
    tests/cli/WriteSafetyTests.cpp)
pkg_check_modules (TARVEN_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)   # Ogg Vorbis input made by the tests
target_link_libraries (tool_tests PRIVATE tarven_tool PkgConfig::TARVEN_VORBISENC)
add_dependencies (tool_tests tarven-holm)
target_compile_definitions (tool_tests PRIVATE TARVEN_TOOL="$<TARGET_FILE:tarven-holm>" TARVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The embedded fonts are the Readex Pro 1.205 files they claim to be.
add_test (NAME Fonts.AreTheExpectedFiles
          COMMAND "${CMAKE_COMMAND}" -D "FONT_DIR=${TARVEN_FONT_DIR}" -D "FONTS=${TARVEN_FONTS}"
                  -P "${PROJECT_SOURCE_DIR}/cmake/FontChecksums.cmake")

if (TARVEN_HOST_TESTS)
    include (cmake/HostTests.cmake)           # JUCE's own hosting of the built VST3 and LV2
    include (cmake/ExternalHostTests.cmake)   # Ardour, jalv, LV2 validation
    include (cmake/ScreenshotTests.cmake)     # the Standalone's window under Xvfb
endif()
