#!/usr/bin/env bash
# Checks that every C++ file of the tree is as clang-format (the committed
# .clang-format) writes it, changing nothing. Exits non-zero and names each
# file and line that differs; `clang-format -i FILE` puts it right.
#
#   scripts/check-format.sh            (clang-format from $CLANG_FORMAT or the path)
#
# Without clang-format it says so and passes, unless CI=true: there the
# check must run (scripts/install-deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
        echo "check-format: $clang_format is not installed (scripts/install-deps.sh installs it)" >&2
        exit 1
    fi
    echo "clang-format not found: format check skipped"
    exit 0
fi

# The tree's own sources; build directories sit beside these folders.
mapfile -d '' files < <(find src tests tools fuzz bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if "$clang_format" --dry-run --Werror "${files[@]}"; then
    echo "check-format: ${#files[@]} files as clang-format writes them"
else
    echo "check-format: the files above differ from what clang-format writes (run clang-format -i on them)" >&2
    exit 1
fi
