#!/usr/bin/env bash
# Makes the Debian package tarven-holm_<version>_<arch>.deb with dpkg-deb: the plug-ins where every
# host looks, the Standalone with its menu entry, the tool with its manual page and bash completion,
# the licence and the changelog. Depends comes from dpkg-shlibdeps.
# usage: scripts/package.sh                       installs what building and packaging need, builds
#                                                 the product (build/release) and packages it; its
#                                                 last line is the `apt install` line
#        scripts/package.sh BUILD_DIR [OUT_DIR]   packages an existing release build (OUT_DIR
#                                                 defaults to BUILD_DIR/package); its last line is
#                                                 the package's path
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

if (($# == 0)); then
    "$source_dir/scripts/setup.sh" product package
    cd "$source_dir"
    export CCACHE_BASEDIR="$source_dir" CCACHE_NOHASHDIR=1
    cmake --preset product >/dev/null
    cmake --build --preset product
    deb=$("$source_dir/scripts/package.sh" "$source_dir/build/release" | tail -n1)
    echo "Made $deb. Install it with:"
    echo "  sudo apt install $deb"
    exit 0
fi

build=$(realpath "$1")
out=$(realpath -m "${2:-$build/package}")
packaging=$source_dir/packaging
written=$build/packaging   # the tool's manual page and completion, as the build writes them from packaging/
artefacts=$build/TarvenHolm_artefacts/Release

fail() { echo "package.sh: $*" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps strip gzip; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/packages/package.txt)"
done
for built in "$artefacts/LV2/TarvenHolm.lv2/manifest.ttl" "$build/presets/vst3/.written" "$artefacts/VST3/TarvenHolm.vst3/Contents/x86_64-linux/TarvenHolm.so" \
             "$artefacts/CLAP/TarvenHolm.clap" "$artefacts/Standalone/TarvenHolm" "$build/tarven-holm" "$written/tarven-holm.1" "$written/tarven-holm.bash-completion"; do
    [[ -e "$built" ]] || fail "no $built: build the release first (scripts/package.sh with no argument does)"
done

# The version is the project's; the build must be of it, and the changelog must describe it.
version=$(sed -nE 's/^project \(TarvenHolm VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$source_dir/CMakeLists.txt")
[[ -n "$version" ]] || fail "no version in CMakeLists.txt's project()"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarven-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
built_version=$(HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" "$build/tarven-holm" --version)
[[ "$built_version" == "tarven-holm $version" ]] || fail "the build is of \"$built_version\", the project of $version: rebuild"
changelog_version=$(sed -nE '1s/^tarven-holm \(([^)]+)\).*/\1/p' "$packaging/changelog")
[[ "$changelog_version" == "$version" ]] || fail "packaging/changelog's first entry is for \"$changelog_version\", not $version: add one"

# The maintainer and the date are those of the changelog's first entry, so that the same build
# gives the same package.
signoff=$(grep -m1 '^ -- ' "$packaging/changelog")
maintainer=$(sed -E 's/^ -- (.*>)  .*/\1/' <<<"$signoff")
SOURCE_DATE_EPOCH=$(date -d "${signoff##*>  }" +%s)
export SOURCE_DATE_EPOCH
date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
arch=$(dpkg --print-architecture)

root=$scratch/root
install -d "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/lv2" "$root/usr/lib/vst3" "$root/usr/lib/clap" \
           "$root/usr/share/applications" "$root/usr/share/icons/hicolor/scalable/apps" \
           "$root/usr/share/man/man1" "$root/usr/share/bash-completion/completions" "$root/usr/share/doc/tarven-holm"

cp -R "$artefacts/LV2/TarvenHolm.lv2" "$root/usr/lib/lv2/"
cp -R "$artefacts/VST3/TarvenHolm.vst3" "$root/usr/lib/vst3/"
cp "$artefacts/CLAP/TarvenHolm.clap" "$root/usr/lib/clap/"   # the folder CLAP hosts look in on Linux
# The factory presets' .vstpreset files, where VST3 hosts look for the system's presets.
vst3_presets="$root/usr/share/vst3/presets/Quellbrook Audio/Tarven Holm"
install -d "$vst3_presets"
install -m 644 "$build/presets/vst3/"*.vstpreset "$vst3_presets/"
install -m 755 "$artefacts/Standalone/TarvenHolm" "$root/usr/bin/tarven-holm-standalone"
install -m 755 "$build/tarven-holm" "$root/usr/bin/tarven-holm"

# Debian's way: no symbols or build notes in the package, plug-in modules not executable.
find "$root/usr/lib" \( -name '*.so' -o -name '*.clap' \) -exec chmod 644 {} +
find "$root/usr/lib" \( -name '*.so' -o -name '*.clap' \) -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/tarven-holm" "$root/usr/bin/tarven-holm-standalone"

install -m 644 "$packaging/tarven-holm-standalone.desktop" "$root/usr/share/applications/"
install -m 644 "$packaging/tarven-holm.svg" "$root/usr/share/icons/hicolor/scalable/apps/"
install -m 644 "$written/tarven-holm.bash-completion" "$root/usr/share/bash-completion/completions/tarven-holm"
for page in "$written/tarven-holm.1" "$packaging/tarven-holm-standalone.1"; do
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" "$page" | gzip -9n >"$root/usr/share/man/man1/$(basename "$page").gz"
done
install -m 644 "$packaging/copyright" "$root/usr/share/doc/tarven-holm/copyright"
gzip -9n <"$packaging/changelog" >"$root/usr/share/doc/tarven-holm/changelog.gz"

# Depends from the ELF files' needs: dpkg-shlibdeps wants a debian/control beside it.
mkdir -p "$scratch/src/debian"
printf 'Source: tarven-holm\n\nPackage: tarven-holm\nArchitecture: any\n' >"$scratch/src/debian/control"
elfs=("$root/usr/bin/tarven-holm" "$root/usr/bin/tarven-holm-standalone"
      "$root/usr/lib/lv2/TarvenHolm.lv2/libTarvenHolm.so" "$root/usr/lib/vst3/TarvenHolm.vst3/Contents/x86_64-linux/TarvenHolm.so"
      "$root/usr/lib/clap/TarvenHolm.clap")
depends=$(cd "$scratch/src" && dpkg-shlibdeps -O "${elfs[@]}" 2>"$scratch/shlibdeps.txt") \
    || { cat "$scratch/shlibdeps.txt" >&2; fail "dpkg-shlibdeps failed"; }
depends=${depends#shlibs:Depends=}
[[ -n "$depends" ]] || fail "dpkg-shlibdeps found no dependencies"

find "$root" -type d -exec chmod 755 {} +
find "$root/usr" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
installed_size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@MAINTAINER@/$maintainer/" \
    -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@DEPENDS@/$depends/" "$packaging/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/tarven-holm_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
