# The fuzzers (preset "fuzz"): arbitrary bytes into setStateInformation, then a save; arbitrary
# bytes as an update document.

add_executable (state_fuzzer tests/fuzz/StateFuzzer.cpp)
target_link_libraries (state_fuzzer PRIVATE tarven::plugin)
target_link_options (state_fuzzer PRIVATE -fsanitize=fuzzer)

add_executable (update_fuzzer tests/fuzz/UpdateDocumentFuzzer.cpp)
target_link_libraries (update_fuzzer PRIVATE tarven::plugin)
target_link_options (update_fuzzer PRIVATE -fsanitize=fuzzer)
