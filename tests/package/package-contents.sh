#!/usr/bin/env bash
# The Debian package made from the build: its name, control fields and exact file list; then,
# unpacked into a temporary root (dpkg-deb -x, nothing installed), what it installs works from
# there: the LV2 bundle through lilv and lv2_validate, the plug-in modules' entry points, the tool
# (its render equal to the build's), the manual pages, the desktop entry and icon, bash-completion
# finding the completion where the package puts it, and the checksums.
# usage: package-contents.sh BUILD_DIR SOURCE_DIR LV2_HELPER
source "$(dirname "$0")/package-common.sh"
build=$(realpath "$1")
source_dir=$(realpath "$2")
helper=$(realpath "$3")
uri=https://quellbrook.audio/plugins/tarven-holm
for tool in dpkg-deb dpkg-shlibdeps lv2ls lv2info lv2_validate desktop-file-validate man nm; do need "$tool"; done
[[ -f /usr/share/bash-completion/bash_completion ]] || skip "bash-completion is not installed (scripts/packages/package-checks.txt)"

version=$(sed -nE 's/^project \(TarvenHolm VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$(make_package "$build")
[[ "$(basename "$deb")" == "tarven-holm_${version}_$arch.deb" ]] || fail "the package is named $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == tarven-holm ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version), the project's is $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
for library in libc6 libstdc++6 libasound2 libfreetype6 libflac; do   # C, C++, ALSA, fonts, the tool's FLAC
    [[ ", $depends" == *", $library"* ]] || fail "Depends lacks $library: $depends"
done
[[ "$(field Installed-Size)" =~ ^[0-9]+$ ]] || fail "Installed-Size: $(field Installed-Size)"

# Exactly these files, with these modes, owned by root.
dpkg-deb -c "$deb" >"$scratch/listing.txt"
if awk '$2 != "root/root"' "$scratch/listing.txt" | grep -q .; then fail "files not owned by root: $(awk '$2 != "root/root"' "$scratch/listing.txt")"; fi
# The name is the rest of the line from the sixth field: the presets' names have spaces.
awk '{ name = $0; for (i = 1; i <= 5; i++) sub (/^[^ ]+ +/, "", name) } name !~ /\/$/ { sub (/^\.\//, "", name); print $1, name }' \
    "$scratch/listing.txt" | sort >"$scratch/files.txt"
grep -v '^#' "$(dirname "$0")/expected-files.txt" | sort >"$scratch/expected.txt"
diff -u "$scratch/expected.txt" "$scratch/files.txt" >&2 || fail "the package's files differ from tests/package/expected-files.txt (- expected, + packaged)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
(cd "$root" && md5sum --quiet -c "$scratch/control/md5sums") >&2 || fail "md5sums do not match the files"

# The LV2 bundle where hosts look, through lilv, and its Turtle as the build's own test checks it.
lv2=$root/usr/lib/lv2
LV2_PATH=$lv2 lv2ls | grep -xF "$uri" >/dev/null || fail "lv2ls with LV2_PATH=$lv2 does not list $uri"
LV2_PATH=$lv2 lv2info "$uri" >"$scratch/lv2info.txt" 2>&1 || fail "lv2info cannot read the installed bundle"
sed -n '/Presets:/,/^$/p' "$scratch/lv2info.txt" | grep -qE '^[[:space:]]+Default$' || fail "lv2info lists no preset named Default"
bash "$source_dir/tests/external-hosts/lv2-turtle.sh" "$lv2/TarvenHolm.lv2" "$helper" "$root/usr/bin/tarven-holm" >&2 \
    || fail "the installed LV2 bundle fails lv2-turtle.sh"

# The VST3 presets are the build's.
for preset in "$build/presets/vst3/"*.vstpreset; do
    cmp -s "$preset" "$root/usr/share/vst3/presets/Quellbrook Audio/Tarven Holm/$(basename "$preset")" \
        || fail "the packaged $(basename "$preset") differs from the build's"
done

# Stripping keeps what hosts call. (grep reads nm's whole list: with -q it would stop at the match,
# and nm, still writing, would end on SIGPIPE, which pipefail reports as a failure.)
nm -D --defined-only "$lv2/TarvenHolm.lv2/libTarvenHolm.so" | grep -w lv2_descriptor >/dev/null || fail "the LV2 module lost lv2_descriptor"
nm -D --defined-only "$root/usr/lib/vst3/TarvenHolm.vst3/Contents/x86_64-linux/TarvenHolm.so" | grep -w GetPluginFactory >/dev/null \
    || fail "the VST3 module lost GetPluginFactory"
for elf in usr/bin/tarven-holm usr/bin/tarven-holm-standalone; do
    if ldd "$root/$elf" | grep "not found" >/dev/null; then fail "$elf needs libraries that are missing: $(ldd "$root/$elf" | grep "not found")"; fi
done

# The tool from the package renders as the build's does, to the byte.
tool=$root/usr/bin/tarven-holm
[[ "$("$tool" --version)" == "tarven-holm $version" ]] || fail "the packaged tool says $("$tool" --version)"
"$build/tarven-holm" generate "$scratch/in.wav" --seconds 0.5 || fail "the build's tool cannot generate"
"$tool" render "$scratch/in.wav" "$scratch/packaged.wav" --character tape --drive 0.6 || fail "the packaged tool cannot render"
"$build/tarven-holm" render "$scratch/in.wav" "$scratch/built.wav" --character tape --drive 0.6 || fail "the build's tool cannot render"
cmp -s "$scratch/packaged.wav" "$scratch/built.wav" || fail "the packaged tool's render differs from the build's"

# Manual pages: render without a warning, the version filled in.
for page in tarven-holm tarven-holm-standalone; do
    file=$root/usr/share/man/man1/$page.1.gz
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$file" >"$scratch/$page.txt" 2>"$scratch/$page-warnings.txt" || fail "man cannot show $page(1)"
    [[ ! -s "$scratch/$page-warnings.txt" ]] || fail "$page(1) has warnings: $(head -n 3 "$scratch/$page-warnings.txt")"
    tail -n 1 "$scratch/$page.txt" | grep -qF "tarven-holm $version" || fail "$page(1) does not carry version $version"
    if zgrep -q '@[A-Z]*@' "$file"; then fail "$page(1) has a placeholder left: $(zgrep -o '@[A-Z]*@' "$file" | head -n 1)"; fi
done

# The menu entry is valid and names what the package installs.
desktop=$root/usr/share/applications/tarven-holm-standalone.desktop
desktop-file-validate "$desktop" >&2 || fail "desktop-file-validate refuses $(basename "$desktop")"
exec_name=$(sed -n 's/^Exec=//p' "$desktop") icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ -x "$root/usr/bin/$exec_name" ]] || fail "the menu entry runs $exec_name, which the package does not install in /usr/bin"
[[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "the menu entry's icon $icon is not in hicolor/scalable/apps"

# bash-completion loads the completion on demand from where the package puts it.
loaded=$(XDG_DATA_DIRS="$root/usr/share" bash --norc --noprofile -i 2>/dev/null <<'EOF'
source /usr/share/bash-completion/bash_completion
__load_completion tarven-holm && complete -p tarven-holm
EOF
)
[[ "$loaded" == *"-F _tarven_holm tarven-holm"* ]] || fail "bash-completion does not find the packaged completion: $loaded"

# The licence and the changelog.
copyright=$root/usr/share/doc/tarven-holm/copyright
grep -q '^License: GPL-3+$' "$copyright" && grep -qF /usr/share/common-licenses/GPL-3 "$copyright" \
    || fail "the copyright file does not give GPL-3+ with the path of its text"
grep -q '^License: OFL-1.1$' "$copyright" || fail "the copyright file lacks the fonts' OFL"
zcat "$root/usr/share/doc/tarven-holm/changelog.gz" | head -n 1 | grep -qF "tarven-holm ($version)" || fail "the changelog's first entry is not $version"

echo "package $(basename "$deb"): $(du -k "$deb" | cut -f1) KB, $(wc -l <"$scratch/files.txt") files; Depends: $depends"
