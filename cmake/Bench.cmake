# Google Benchmark (Debian's libbenchmark-dev): real-time factors of the engine.

find_package (benchmark REQUIRED)

add_executable (tarven_bench bench/EngineBench.cpp)
target_link_libraries (tarven_bench PRIVATE tarven::plugin benchmark::benchmark)
