#!/usr/bin/env bash
# Installs what building the product needs, builds a release of the product alone (plug-ins,
# Standalone, tool, presets; not the tests) and installs it for this user, then makes the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh product

export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

cmake --preset product
cmake --build --preset product

artefacts=build/release/TarvenHolm_artefacts/Release
vst3="$HOME/.vst3/TarvenHolm.vst3"
lv2="$HOME/.lv2/TarvenHolm.lv2"
clap="$HOME/.clap/TarvenHolm.clap"
app="$HOME/.local/bin/TarvenHolm"
tool="$HOME/.local/bin/tarven-holm"
completion="${BASH_COMPLETION_USER_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/bash-completion}/completions/tarven-holm"
manual="$HOME/.local/share/man/man1/tarven-holm.1"
vst3_presets="$HOME/.vst3/presets/Quellbrook Audio/Tarven Holm"   # where VST3 hosts look for a user's presets

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.clap" "$HOME/.local/bin" "$(dirname "$completion")" "$(dirname "$manual")" "$vst3_presets"
rm -rf "$vst3" "$lv2"
cp -R "$artefacts/VST3/TarvenHolm.vst3" "$vst3"
cp -R "$artefacts/LV2/TarvenHolm.lv2" "$lv2"
install -m 644 "$artefacts/CLAP/TarvenHolm.clap" "$clap"
install -m 755 "$artefacts/Standalone/TarvenHolm" "$app"
install -m 755 build/release/tarven-holm "$tool"
# The factory presets, replacing those of an earlier install; presets a user saved there stay.
install -m 644 build/release/presets/vst3/*.vstpreset "$vst3_presets/"
install -m 644 build/release/packaging/tarven-holm.bash-completion "$completion"
version=$("$tool" --version | cut -d' ' -f2)
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -u +%Y-%m-%d)/g" build/release/packaging/tarven-holm.1 >"$manual"

echo "Installed:"
echo "  VST3        $vst3"
echo "  Presets     $vst3_presets (VST3; the LV2 bundle has them inside)"
echo "  LV2         $lv2"
echo "  CLAP        $clap"
echo "  Standalone  $app"
echo "  Tool        $tool"
echo "  Completion  $completion (bash-completion loads it in new shells)"
echo "  Manual      $manual (man tarven-holm)"
case ":$PATH:" in *":$HOME/.local/bin:"*) ;; *) echo "  (add $HOME/.local/bin to PATH to call tarven-holm by name)" ;; esac

# The Debian package as well: hosts then find two copies of each plug-in, and LV2 hosts may take
# the sound from one and the window from the other.
if dpkg-query -W -f='${Status}' tarven-holm 2>/dev/null | grep -q 'install ok installed'; then
    package_version=$(dpkg-query -W -f='${Version}' tarven-holm 2>/dev/null)
    {
        echo
        echo "WARNING: the Debian package tarven-holm $package_version is installed too. Hosts now find two"
        echo "copies of each plug-in: this build's in ~/.vst3, ~/.lv2 and ~/.clap, the package's in /usr/lib/vst3,"
        echo "/usr/lib/lv2 and /usr/lib/clap (LV2 hosts warn \"Duplicate plugin\" and may take the sound from one"
        echo "copy and the window from the other). Keep one way in:"
        echo "  sudo apt remove tarven-holm        # keep this build"
        echo "  rm -rf \"$vst3\" \"$lv2\" \"$clap\" \"$vst3_presets\" \"$app\" \"$tool\" \"$completion\" \"$manual\"   # keep the package"
        echo
    } >&2
fi

# The demo, made with the tool just installed.
TARVEN_TOOL="$tool" scripts/demo.sh
