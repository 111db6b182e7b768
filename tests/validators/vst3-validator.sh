#!/usr/bin/env bash
# Steinberg's VST 3 validator with its extended tests (-e) on the built VST3, with a private HOME:
# every test must pass.
# usage: vst3-validator.sh VALIDATOR BUNDLE LOG
source "$(dirname "$0")/../external-hosts/host-common.sh"
validator=$1 bundle=$2 log=$3
[[ -x "$validator" ]] || skip "$validator is absent (Steinberg's validator, prebuilt; see README.md beside it)"
[[ -d "$bundle" ]] || fail "$bundle is not built"

mkdir -p "$(dirname "$log")"
status=0
timeout -k 5 600 "$validator" -e "$(realpath "$bundle")" >"$log" 2>&1 || status=$?

summary=$(grep -E "^Result: [0-9]+ tests passed, [0-9]+ tests failed" "$log" | tail -n 1)
if [[ $status -ne 0 || -z "$summary" || "$summary" != *", 0 tests failed"* ]]; then
    grep -B3 -iE "\[(Failed|Error)\]|ERROR" "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    fail "the VST 3 validator found faults (exit status $status; ${summary:-no summary}; the whole output is $log)"
fi
echo "$summary"
