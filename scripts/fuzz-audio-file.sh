#!/usr/bin/env bash
# Runs the audio file fuzzer on its seed corpus (WAV and AIFF files, good and damaged). New inputs
# it finds go to a scratch folder, so the committed seeds stay as they are. Extra arguments go to
# libFuzzer (e.g. -runs=N, -max_total_time=S).
set -euo pipefail

fuzzer=${1:?usage: fuzz-audio-file.sh FUZZER [libFuzzer options]}
shift
seeds="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz/audio-seeds"

if [[ ! -x "$fuzzer" ]]; then
    echo "audio file fuzzer not built: $fuzzer (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" "$@" -print_final_stats=1 "$scratch" "$seeds"
