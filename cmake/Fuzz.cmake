# The fuzzers (preset "fuzz"): arbitrary bytes into setStateInformation, then a save; arbitrary
# bytes as an update document; arbitrary bytes as a WAV or AIFF file for the tool.

add_executable (state_fuzzer tests/fuzz/StateFuzzer.cpp)
target_link_libraries (state_fuzzer PRIVATE tarven::plugin)
target_link_options (state_fuzzer PRIVATE -fsanitize=fuzzer)

add_executable (update_fuzzer tests/fuzz/UpdateDocumentFuzzer.cpp)
target_link_libraries (update_fuzzer PRIVATE tarven::plugin)
target_link_options (update_fuzzer PRIVATE -fsanitize=fuzzer)

add_executable (audio_file_fuzzer tests/fuzz/AudioFileFuzzer.cpp tools/AudioFileFormat.cpp)
target_include_directories (audio_file_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/tools")
target_link_libraries (audio_file_fuzzer PRIVATE tarven::plugin)
target_link_options (audio_file_fuzzer PRIVATE -fsanitize=fuzzer)
