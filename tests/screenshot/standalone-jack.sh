#!/usr/bin/env bash
# The Standalone on a JACK desktop: with a dummy JACK server running, it offers JACK and, set to
# it in its settings, plays through it (its ports appear on the server). libjack is opened at run
# time, so the binary does not need it to start.
# usage: standalone-jack.sh STANDALONE
source "$(dirname "$0")/standalone-common.sh"
standalone=$1
[[ -x "$standalone" ]] || fail "$standalone is not built"
need jackd
need jack_lsp
need readelf

if readelf -d "$standalone" | grep -q 'NEEDED.*libjack'; then
    fail "the Standalone links libjack: it would not start where JACK is not installed"
fi

export JACK_DEFAULT_SERVER="tarven-test-$$"
start_display 1280x800
start_dummy_jack 120

# The audio setup as the settings dialog stores it when JACK is chosen.
mkdir -p "$(dirname "$standalone_settings")"
cat >"$standalone_settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS

start_standalone "$standalone" "$scratch/app.txt"
ports=
for _ in $(seq 50); do
    ports=$(jack_lsp 2>/dev/null | grep '^Tarven Holm:' || true)
    [[ $(wc -w <<<"$ports") -ge 4 ]] && break
    sleep 0.2
done
jack_lsp >"$scratch/ports.txt" 2>&1 || true
for port in in_1 in_2 out_1 out_2; do
    expect "$scratch/ports.txt" "Tarven Holm:$port"
done
kill -0 "$app_pid" 2>/dev/null || fail "the Standalone quit on JACK"
kill -0 "$jackd_pid" 2>/dev/null || fail "the JACK server died while the Standalone ran"

# What it keeps on quitting: JACK, for the next start.
stop_standalone
expect "$standalone_settings" 'deviceType="JACK"'
echo "PASS: the Standalone plays through JACK: $(tr '\n' ' ' <<<"$ports")"
