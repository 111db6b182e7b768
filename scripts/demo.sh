#!/usr/bin/env bash
# The demo: the tool's own drums-and-sines material through every character at 60 % drive, the
# plot of the six characters and a picture of the window, in build/demo. scripts/run.sh runs it
# after building; TARVEN_TOOL names the tool to use (default: the release build's).
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${TARVEN_TOOL:-build/release/tarven-holm}
demo=build/demo
mkdir -p "$demo"

"$tool" generate "$demo/demo-input.wav" --seconds 6
settings=$("$tool" settings)   # "tape-30ips --character tape --tapespeed 30", one line each
while read -r name flags; do
    # shellcheck disable=SC2086  # the flags are meant to split into words
    "$tool" render "$demo/demo-input.wav" "$demo/demo-$name.wav" --drive 0.6 $flags < /dev/null
done <<< "$settings"
"$tool" plot "$demo/plot.png" --drive 0.6
"$tool" snapshot "$demo/snapshot.png" --drive 0.55 --level 0.4

echo "Demo (drive 60 %):"
for file in "$demo"/*.wav "$demo"/plot.png "$demo"/snapshot.png; do
    echo "  $file"
done
