#!/usr/bin/env bash
# Fails, naming the files, when clang-format would change any C++ file of the
# project; `make format` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/../.."
mapfile -t files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) | sort)
unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "clang-format would change these files (run 'make format'):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "${#files[@]} files formatted"
