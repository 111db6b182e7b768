# Shared by the package tests: a scratch folder and a private HOME (nothing of the user's is read
# or written, nothing is installed into the system), a skip for tools that are not installed,
# and failing with one clear line.
set -Eeuo pipefail

# A command that fails outside fail() ends the script too (set -e): say where.
trap 'error_line=$LINENO' ERR
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarven-package-test.XXXXXX")
finish()
{
    local status=$?
    rm -rf "$scratch"
    [[ $status == 0 || $status == 77 || -n ${failed-} ]] || echo "FAIL: ${0##*/} stopped at line ${error_line-?} (exit $status)" >&2
}
trap finish EXIT

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
unset BASH_COMPLETION_USER_DIR
mkdir -p "$HOME"

fail() { failed=1; echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
need() { command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed (scripts/packages/package.txt, package-checks.txt)"; }

# Makes the package from BUILD_DIR into the scratch folder and prints its path.
make_package()
{
    local log=$scratch/package.txt
    "$(dirname "${BASH_SOURCE[0]}")/../../scripts/package.sh" "$1" "$scratch/deb" >"$log" 2>&1 \
        || { cat "$log" >&2; fail "scripts/package.sh failed"; }
    tail -n 1 "$log"
}
