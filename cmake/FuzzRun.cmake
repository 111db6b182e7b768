# The fuzzers are built by the separate clang preset "fuzz"; the suite runs each for a bounded
# number of inputs from its seed corpus.

set (TARVEN_FUZZ_DIR "${PROJECT_SOURCE_DIR}/build/fuzz" CACHE PATH "Where the fuzz preset builds the fuzzers")
set (TARVEN_FUZZ_RUNS 20000 CACHE STRING "Inputs the test suite's fuzz run executes")

add_test (NAME StateFuzz.BoundedRun
          COMMAND "${PROJECT_SOURCE_DIR}/scripts/fuzz.sh" "${TARVEN_FUZZ_DIR}/state_fuzzer" seeds -runs=${TARVEN_FUZZ_RUNS} -timeout=10)

add_test (NAME UpdateDocumentFuzz.BoundedRun
          COMMAND "${PROJECT_SOURCE_DIR}/scripts/fuzz.sh" "${TARVEN_FUZZ_DIR}/update_fuzzer" update-seeds -runs=${TARVEN_FUZZ_RUNS} -timeout=10)

add_test (NAME AudioFileFuzz.BoundedRun
          COMMAND "${PROJECT_SOURCE_DIR}/scripts/fuzz.sh" "${TARVEN_FUZZ_DIR}/audio_file_fuzzer" audio-seeds -runs=${TARVEN_FUZZ_RUNS} -timeout=10 -rss_limit_mb=512)
