#!/usr/bin/env bash
# jalv instantiates the LV2 on a dummy JACK server of its own and runs it for a second and a half.
# usage: jalv-run.sh BUNDLE
source "$(dirname "$0")/host-common.sh"
bundle=$1
need jackd
need jalv
need jack_lsp

export JACK_DEFAULT_SERVER="tarven-test-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
export LV2_PATH="$(dirname "$(realpath "$bundle")")"

start_dummy_jack 60

# jalv's console ends when its standard input closes: 1.5 s of it.
(sleep 1.5 | timeout -k 2 20 jalv -x -n tarven https://quellbrook.audio/plugins/tarven-holm >"$scratch/jalv.txt" 2>&1; echo $? >"$scratch/jalv.rc") &
jalv_pid=$!

sleep 0.8
jack_lsp >"$scratch/ports.txt" 2>&1 || true
wait "$jalv_pid"

[[ "$(cat "$scratch/jalv.rc")" == 0 ]] || { cat "$scratch/jalv.txt" >&2; fail "jalv exited with $(cat "$scratch/jalv.rc")"; }
expect "$scratch/jalv.txt" "Plugin:       https://quellbrook.audio/plugins/tarven-holm"
expect "$scratch/jalv.txt" "Exiting..."
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    expect "$scratch/ports.txt" "tarven:$port"
done
if grep -iE "error|fail|cannot|unable" "$scratch/jalv.txt" >&2; then fail "jalv reported an error"; fi
kill -0 "$jackd_pid" 2>/dev/null || fail "the JACK server died while the plug-in ran"
echo "jalv: instantiated and ran 1.5 s"
