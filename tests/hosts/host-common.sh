# Shared by the independent-host tests: a private HOME, a skip for hosts that are not installed,
# and failing with one clear line.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarven-host.XXXXXX")
cleanup_hooks=()
cleanup()
{
    for hook in "${cleanup_hooks[@]}"; do eval "$hook" || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Hosts write caches and settings: never into the user's real HOME.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY

fail()    { echo "FAIL: $*" >&2; exit 1; }
skip()    { echo "SKIP: $*" >&2; exit 77; }
need()    { command -v "$1" >/dev/null 2>&1 || [[ -x "$1" ]] || skip "$1 is not installed (scripts/packages/hosts.txt)"; }
expect()  { grep -qF -- "$2" "$1" || { echo "--- $1:" >&2; tail -n 40 "$1" >&2; fail "expected \"$2\" in $(basename "$1")"; }; }
