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

timeout -k 2 60 jackd --no-realtime -d dummy -r 48000 -p 512 >"$scratch/jackd.txt" 2>&1 &
jackd_pid=$!
cleanup_hooks+=("kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null")

for _ in $(seq 50); do
    jack_lsp >/dev/null 2>&1 && break
    kill -0 "$jackd_pid" 2>/dev/null || { cat "$scratch/jackd.txt" >&2; skip "the dummy JACK server does not start here"; }
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || skip "the dummy JACK server does not answer"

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
