#!/usr/bin/env bash
# lintian on the package made from the build: no error, and no warning but those listed below
# with their reasons (docs/development.md explains them too). Information tags are shown, not failed on.
# usage: lintian.sh BUILD_DIR
source "$(dirname "$0")/package-common.sh"
need lintian
need dpkg-shlibdeps

# Warnings we accept, as "tag" or "tag [path]"; none today.
known=()

deb=$(make_package "$(realpath "$1")")
lintian --display-info --pedantic --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 || true
grep -v "running with root privileges" "$scratch/lintian.txt" >&2 || true

if grep -q '^E: ' "$scratch/lintian.txt"; then fail "lintian found errors"; fi
unexpected=0
while IFS= read -r warning; do
    tag=${warning#W: tarven-holm: }
    matched=no
    for pattern in "${known[@]}"; do [[ "$tag" == "$pattern"* ]] && matched=yes; done
    [[ $matched == yes ]] || { echo "new lintian warning: $warning" >&2; unexpected=1; }
done < <(grep '^W: ' "$scratch/lintian.txt")
[[ $unexpected == 0 ]] || fail "lintian found warnings beyond the known ones"
echo "lintian: no errors, $(grep -c '^W: ' "$scratch/lintian.txt" || true) warnings (all known), $(grep -c '^I: ' "$scratch/lintian.txt" || true) information tags"
