#!/usr/bin/env bash
# Installs what is missing, builds ZELQA and starts it.
#
# The program works in a data directory of its own: ./run (or $ZELQA_RUN_DIR),
# seeded from data/ the first time so the shipped files are never changed.
# Arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${ZELQA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" >/dev/null
cmake --build "$build_dir" --target zelqa

run_dir=${ZELQA_RUN_DIR:-$PWD/run}
if [ ! -d "$run_dir" ]; then
    mkdir -p "$run_dir"
    for f in data/*.ZDF data/*.TCF; do
        if [ -e "$f" ]; then cp "$f" "$run_dir"/; fi
    done
    echo "run.sh: new data directory $run_dir, seeded from data/" >&2
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display found; start it from a desktop session, or under a virtual one:" >&2
    echo "    xvfb-run -a -s '-screen 0 1280x1024x24' ./run.sh" >&2
    exit 1
fi

exec "$build_dir/src/shell/zelqa" --dir "$run_dir" "$@"
