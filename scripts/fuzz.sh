#!/usr/bin/env bash
# Runs one of the fuzzers on its seed corpus in tests/fuzz. New inputs it finds go to a scratch
# folder, so the committed seeds stay as they are. Extra arguments go to libFuzzer (e.g. -runs=N,
# -max_total_time=S).
set -euo pipefail

fuzzer=${1:?usage: fuzz.sh FUZZER SEED_FOLDER [libFuzzer options]}
seed_folder=${2:?usage: fuzz.sh FUZZER SEED_FOLDER [libFuzzer options]}
shift 2
seeds="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/$seed_folder"

# A fuzzer that is not there fails the run: the suite's bounded runs must not pass unrun.
if [[ ! -x "$fuzzer" ]]; then
    echo "fuzzer not built: $fuzzer (cmake --preset fuzz && cmake --build --preset fuzz;" \
         "a fuzz build elsewhere is named by the release build's TARVEN_FUZZ_DIR)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" "$@" -print_final_stats=1 "$scratch" "$seeds"
