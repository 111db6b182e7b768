# The state fuzzer is built by the separate clang preset "fuzz"; the suite runs it for a bounded
# number of inputs from the seed corpus.

set (TARVEN_STATE_FUZZER "${PROJECT_SOURCE_DIR}/build/fuzz/state_fuzzer" CACHE FILEPATH "The built state fuzzer")
set (TARVEN_FUZZ_RUNS 20000 CACHE STRING "Inputs the test suite's fuzz run executes")

add_test (NAME StateFuzz.BoundedRun
          COMMAND "${PROJECT_SOURCE_DIR}/scripts/fuzz-state.sh" "${TARVEN_STATE_FUZZER}" -runs=${TARVEN_FUZZ_RUNS} -timeout=10)

set (TARVEN_AUDIO_FILE_FUZZER "${PROJECT_SOURCE_DIR}/build/fuzz/audio_file_fuzzer" CACHE FILEPATH "The built audio file fuzzer")

add_test (NAME AudioFileFuzz.BoundedRun
          COMMAND "${PROJECT_SOURCE_DIR}/scripts/fuzz-audio-file.sh" "${TARVEN_AUDIO_FILE_FUZZER}" -runs=${TARVEN_FUZZ_RUNS} -timeout=10 -rss_limit_mb=512)
