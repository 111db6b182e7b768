#!/usr/bin/env bash
# Runs the state fuzzer on the seed corpus. New inputs it finds go to a scratch folder, so the
# committed seeds stay as they are. Extra arguments go to libFuzzer (e.g. -runs=N, -max_total_time=S).
set -euo pipefail

fuzzer=${1:?usage: fuzz-state.sh FUZZER [libFuzzer options]}
shift
seeds="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/seeds"

if [[ ! -x "$fuzzer" ]]; then
    echo "state fuzzer not built: $fuzzer (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" "$@" -print_final_stats=1 "$scratch" "$seeds"
