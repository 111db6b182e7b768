#!/usr/bin/env bash
# The CLAP's editor in our CLAP host's windows (clap_editor_tests) on a private Xvfb server, a bare
# one without a window manager, as a host's display may be. Skipped (77) only where no X server can
# be started; the packages are scripts/packages/screenshot.txt.
# usage: clap-editor.sh CLAP_EDITOR_TESTS
source "$(dirname "$0")/../external-hosts/host-common.sh"
source "$(dirname "$0")/../support/xvfb.sh"
tests=$1
[[ -x "$tests" ]] || fail "$tests is not built"
need Xvfb

# A display of its own, numbered from 240 up (the Standalone's tests take 190 to 239); room for
# the editor at 300 %.
start_xvfb 240 289 3400x2200x24 300 "$scratch/xvfb.log"
[[ -n "$display" ]] || skip "no X server can be started: Xvfb did not come up"
cleanup_hooks+=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null")

TARVEN_CLAP_DISPLAY=":$display" timeout -k 5 240 "$tests"
