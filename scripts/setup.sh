#!/usr/bin/env bash
# Installs the Debian packages that a role needs, if any are missing.
# usage: scripts/setup.sh ROLE...   roles: product (build the plug-ins, the tool and the demo),
#        package (make the Debian package), test (build and run the whole suite)
# The lists are scripts/packages/*.txt, one package a line, # for comments; each list's first line
# says the role that needs it ("# role: product — …").
set -euo pipefail
lists=$(dirname "$0")/packages
(($# > 0)) || { echo "usage: $0 product|package|test..." >&2; exit 2; }

files=()
for role in "$@"; do
    case "$role" in product | package | test) ;; *) echo "setup.sh: no role \"$role\" (product, package, test)" >&2; exit 2 ;; esac
    for list in "$lists"/*.txt; do
        [[ $(head -n1 "$list") =~ ^#\ role:\ $role( |$) ]] && files+=("$list")
    done
done

mapfile -t packages < <(cat "${files[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
