# The tarven-holm command-line tool: renders files through the plug-in's processor, plots the
# characters and writes the demo material. It links the plug-in's compiled library, like the tests.

add_library (tarven_tool STATIC
    tools/AudioFileFormat.cpp
    tools/AudioFiles.cpp
    tools/CharacterPlot.cpp
    tools/CommandLine.cpp
    tools/Commands.cpp
    tools/DemoSignal.cpp
    tools/GenerateCommand.cpp
    tools/OfflineRenderer.cpp
    tools/ParameterFlags.cpp
    tools/PlotCommand.cpp
    tools/RenderCommand.cpp
    tools/SnapshotCommand.cpp
    tools/StopSignals.cpp)
target_include_directories (tarven_tool PUBLIC "${PROJECT_SOURCE_DIR}/tools")
target_link_libraries (tarven_tool PUBLIC tarven::plugin)

add_executable (tarven-holm tools/Main.cpp)
target_link_libraries (tarven-holm PRIVATE tarven_tool)

# Its tests: the renderer in process, the command line as a user types it.
tarven_add_test_executable (tool_tests
    tests/TestMain.cpp
    tests/tools/RenderTests.cpp
    tests/tools/CommandLineTests.cpp
    tests/tools/WriteSafetyTests.cpp)
target_link_libraries (tool_tests PRIVATE tarven_tool)
add_dependencies (tool_tests tarven-holm)
target_compile_definitions (tool_tests PRIVATE TARVEN_TOOL="$<TARGET_FILE:tarven-holm>" TARVEN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Peak memory and real-time factor of the tool's render of long files (see README, Benchmark).
add_executable (tool_bench bench/RenderBench.cpp)
target_include_directories (tool_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests/tools")
target_link_libraries (tool_bench PRIVATE tarven_tool)
add_dependencies (tool_bench tarven-holm)
target_compile_definitions (tool_bench PRIVATE TARVEN_TOOL="$<TARGET_FILE:tarven-holm>")
