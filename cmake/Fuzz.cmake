# Fuzzers: arbitrary bytes as a saved plug-in state (then a save), as an update document, and as
# a WAV, AIFF, FLAC or Ogg Vorbis file for the tool. The clang preset "fuzz" builds them; every
# other build registers a bounded run of each from its seed corpus in tests/fuzz, skipped when
# the fuzzer is not built.

if (TARVEN_FUZZ)
    foreach (fuzzer IN ITEMS "state_fuzzer|StateFuzzer.cpp" "update_fuzzer|UpdateDocumentFuzzer.cpp" "audio_file_fuzzer|AudioFileFuzzer.cpp")
        string (REPLACE "|" ";" parts "${fuzzer}")
        list (POP_FRONT parts name source)
        add_executable (${name} tests/fuzz/${source})
        target_link_libraries (${name} PRIVATE tarven::plugin)
        target_include_directories (${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
        target_link_options (${name} PRIVATE -fsanitize=fuzzer)
    endforeach()

    # Only the tool's file format code and its FLAC and Ogg Vorbis decoding, not the whole tool.
    target_sources (audio_file_fuzzer PRIVATE source/audiofile/AudioFileFormat.cpp source/audiofile/CompressedAudio.cpp)
    target_link_libraries (audio_file_fuzzer PRIVATE PkgConfig::TARVEN_CODECS)
    return()
endif()

set (TARVEN_FUZZ_DIR "${PROJECT_SOURCE_DIR}/build/fuzz" CACHE PATH "Where the fuzz preset builds the fuzzers")
set (TARVEN_FUZZ_RUNS 20000 CACHE STRING "Inputs each of the suite's fuzz runs executes")

foreach (run IN ITEMS "StateFuzz|state_fuzzer|seeds" "UpdateDocumentFuzz|update_fuzzer|update-seeds"
                      "AudioFileFuzz|audio_file_fuzzer|audio-seeds")
    string (REPLACE "|" ";" parts "${run}")
    list (POP_FRONT parts name fuzzer seeds)
    add_test (NAME ${name}.BoundedRun
              COMMAND "${PROJECT_SOURCE_DIR}/scripts/fuzz.sh" "${TARVEN_FUZZ_DIR}/${fuzzer}" ${seeds}
                      -runs=${TARVEN_FUZZ_RUNS} -timeout=10 -rss_limit_mb=512)
    set_tests_properties (${name}.BoundedRun PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
