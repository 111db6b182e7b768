#!/usr/bin/env bash
# Formats our C++ sources as .clang-format describes them; with --check, changes nothing and
# fails, naming each place, if any file differs.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -d '' files < <(git ls-files -z -- 'source/*.cpp' 'source/*.h' 'tests/*.cpp' 'tests/*.h' \
                                          'bench/*.cpp' 'bench/*.h' 'packaging/*.cpp')

if [[ "${1:-}" == "--check" ]]; then
    clang-format --dry-run --Werror "${files[@]}"
    echo "Formatting: ${#files[@]} files as .clang-format describes them"
else
    clang-format -i "${files[@]}"
fi
