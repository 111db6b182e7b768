# Compiler cache, and the sanitizer and fuzzer flags of the asan, tsan and fuzz presets.

find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

set (TARVEN_SANITIZERS "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")

if (TARVEN_SANITIZERS)
    add_compile_options (-fsanitize=${TARVEN_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options (-fsanitize=${TARVEN_SANITIZERS})
endif()

if (TARVEN_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "The fuzz build needs clang (libFuzzer)")
    endif()
    # Coverage instrumentation everywhere; the fuzzer's own main is linked into the fuzz target only.
    add_compile_options (-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options (-fsanitize=address,undefined)
endif()
