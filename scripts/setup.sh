#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, if any are missing.
set -euo pipefail

packages=(
    cmake ninja-build ccache pkg-config g++ clang libclang-rt-14-dev
    juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-gnutls-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev libgtk-3-dev
    libgtest-dev libbenchmark-dev
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
