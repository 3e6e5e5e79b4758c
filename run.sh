#!/usr/bin/env bash
# Installs what is missing, builds ZELQA and starts it on the virtual modem.
#
# The program works in a data directory of its own: ./run (or $ZELQA_RUN_DIR),
# seeded from data/ the first time so the shipped files are never changed.
# COM1 is a zelqa-modem-sim started for this run, which prints every call ZELQA
# makes; it is stopped when ZELQA ends. With ZELQA_COM1 already set (a real
# modem, e.g. ZELQA_COM1=/dev/ttyUSB0 ./run.sh) no simulator is started.
# Arguments are passed on to the program. zelqa-page is built as well; the
# programs are in $ZELQA_BUILD_DIR (build/): src/shell/zelqa,
# tools/zelqa-page/zelqa-page, tools/zelqa-modem-sim/zelqa-modem-sim.
#
# Ending the script (Ctrl-C, SIGTERM, SIGHUP) passes the signal on to ZELQA,
# which hangs up a call in progress and ends; then the simulator is stopped
# and its link removed.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=${ZELQA_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" >/dev/null
cmake --build "$build_dir" --target zelqa zelqa-page zelqa-modem-sim

run_dir=${ZELQA_RUN_DIR:-$PWD/run}
# Seeded when missing or empty, through a copy beside it that is renamed into
# place: an interrupted first start never leaves a half-filled directory.
if [ ! -d "$run_dir" ] || [ -z "$(ls -A "$run_dir")" ]; then
    mkdir -p "$(dirname "$run_dir")"
    seed=$(mktemp -d "$run_dir.seed.XXXXXX")
    for f in data/*.ZDF data/*.TCF; do
        if [ -e "$f" ]; then cp "$f" "$seed"/; fi
    done
    rmdir "$run_dir" 2>/dev/null || true
    mv -T "$seed" "$run_dir"
    echo "run.sh: new data directory $run_dir, seeded from data/" >&2
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display found; start it from a desktop session, or under a virtual one:" >&2
    echo "    xvfb-run -a -s '-screen 0 1280x1024x24' ./run.sh" >&2
    exit 1
fi

sim_pid=
sim_dir=
zelqa_pid=
# Ends a child with the signal and waits for it; one that does not end within
# ten seconds (a box left open, say) is killed, so the script never hangs.
stop() { # pid signal
    kill -s "$2" "$1" 2>/dev/null || return 0
    for _ in $(seq 100); do
        if ! kill -0 "$1" 2>/dev/null; then break; fi
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    if [ -n "$zelqa_pid" ]; then stop "$zelqa_pid" TERM; fi
    if [ -n "$sim_pid" ]; then stop "$sim_pid" TERM; fi
    if [ -n "$sim_dir" ]; then rm -rf -- "$sim_dir"; fi
}
# The signal goes on to ZELQA first (a call in progress is hung up), then the
# EXIT trap stops the simulator.
on_signal() { # signal status
    trap '' INT TERM HUP # a second Ctrl-C does not cut the hang-up short
    if [ -n "$zelqa_pid" ]; then
        stop "$zelqa_pid" "$1"
        zelqa_pid=
    fi
    exit "$2"
}
trap cleanup EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP

if [ -n "${ZELQA_COM1:-}" ]; then
    echo "run.sh: COM1 is $ZELQA_COM1 (ZELQA_COM1); no virtual modem started" >&2
    if [ ! -e "$ZELQA_COM1" ]; then
        echo "run.sh: warning: $ZELQA_COM1 does not exist" >&2
    fi
else
    # A directory of our own in the runtime directory for the simulator's link:
    # no fixed name in a shared /tmp, and two runs do not take each other's modem.
    runtime=${XDG_RUNTIME_DIR:-}
    if [ -z "$runtime" ] || [ ! -d "$runtime" ] || [ ! -O "$runtime" ]; then runtime=${TMPDIR:-/tmp}; fi
    sim_dir=$(mktemp -d "$runtime/zelqa-run.XXXXXX")
    link="$sim_dir/modem"
    "$build_dir/tools/zelqa-modem-sim/zelqa-modem-sim" --link "$link" --dir "$run_dir" &
    sim_pid=$!
    for _ in $(seq 50); do
        if [ -L "$link" ] || ! kill -0 "$sim_pid" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if [ ! -L "$link" ]; then
        echo "run.sh: the virtual modem did not start" >&2
        exit 1
    fi
    export ZELQA_COM1="$link"
fi

# Not exec, and in the background: the script stays to stop the simulator
# once ZELQA has ended, and a signal reaches the script while it waits (a
# foreground child would delay the trap until it had ended by itself).
"$build_dir/src/shell/zelqa" --dir "$run_dir" "$@" &
zelqa_pid=$!
status=0
wait "$zelqa_pid" || status=$?
zelqa_pid=
exit "$status"
