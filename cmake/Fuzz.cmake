# The state fuzzer (preset "fuzz"): arbitrary bytes into setStateInformation, then a save.

add_executable (state_fuzzer tests/fuzz/StateFuzzer.cpp)
target_link_libraries (state_fuzzer PRIVATE tarven::plugin)
target_link_options (state_fuzzer PRIVATE -fsanitize=fuzzer)
