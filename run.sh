#!/usr/bin/env bash
# Installs what is missing, builds ZELQA and starts it.
#
# The program works in a data directory of its own: ./run (or $ZELQA_RUN_DIR),
# seeded from data/ the first time so the shipped files are never changed.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${ZELQA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Debug} >/dev/null
cmake --build "$build_dir" --target zelqa

run_dir=${ZELQA_RUN_DIR:-$PWD/run}
if [ ! -d "$run_dir" ]; then
    mkdir -p "$run_dir"
    cp -n data/*.ZDF "$run_dir"/ 2>/dev/null || true
fi

exec "$build_dir/src/shell/zelqa" --dir "$run_dir" "$@"
