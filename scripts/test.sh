#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh product package test

# Every C++ file of ours as .clang-format describes it (Debian's clang-format); first, as it is quick.
scripts/format.sh --check

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

cmake --preset release
cmake --build --preset release

# The fuzzers need their own clang build; the suite below runs each for a bounded number of inputs.
cmake --preset fuzz
cmake --build --preset fuzz

# The tests where threads meet, under ThreadSanitizer: a clang build of their own (about six
# minutes cold on two cores).
cmake --preset tsan
cmake --build --preset tsan

ctest --preset release -j2
ctest --preset tsan -j2
