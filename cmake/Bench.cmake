# Google Benchmark (Debian's libbenchmark-dev): real-time factors of the engine; and the tool's
# peak memory and real-time factor on long files.

find_package (benchmark REQUIRED)

add_executable (tarven_bench bench/EngineBench.cpp)
target_link_libraries (tarven_bench PRIVATE tarven::plugin benchmark::benchmark)

add_executable (tool_bench bench/RenderBench.cpp)
target_include_directories (tool_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries (tool_bench PRIVATE tarven_tool)
add_dependencies (tool_bench tarven-holm)
target_compile_definitions (tool_bench PRIVATE TARVEN_TOOL="$<TARGET_FILE:tarven-holm>")

# Aliasing of every character at 8x, 16x and 32x oversampling and the cost of each: the
# measurement that sets the tool's --quality high.
add_executable (aliasing_bench bench/AliasingBench.cpp)
target_link_libraries (aliasing_bench PRIVATE tarven::plugin)
target_include_directories (aliasing_bench PRIVATE "${PROJECT_SOURCE_DIR}/tests")

# How long restoring a state takes, for hostile shapes and the largest accepted state.
add_executable (state_bench bench/StateBench.cpp)
target_link_libraries (state_bench PRIVATE tarven::plugin benchmark::benchmark)
