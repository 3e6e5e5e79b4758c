#!/usr/bin/env bash
# Installs what is missing, builds ZELQA and runs every test.
# The exit code is the tests'.
#
#   ./test.sh                    the format check, the normal Debug build in build/ (or
#                                $ZELQA_BUILD_DIR), then a short fuzzing run and the package checks
#   ./test.sh --sanitize         every test under AddressSanitizer and UBSan, in build-asan/
#   ./test.sh --sanitize=thread  the engine, serial-port, gateway and queue tests (the code on several
#                                threads) under ThreadSanitizer, in build-tsan/
#
# With CI=true every build treats warnings as errors (ZELQA_WERROR), and the
# normal run also builds everything with clang in build-clang/ (or
# $ZELQA_CLANG_BUILD_DIR) and runs the suite there. ZELQA_CLANG_BUILD=1 or 0
# asks for that build or leaves it out, CI or not.
set -euo pipefail
cd "$(dirname "$0")"

sanitize=
case "${1:-}" in
"") ;;
--sanitize | --sanitize=address) sanitize=address ;;
--sanitize=thread) sanitize=thread ;;
*)
    echo "usage: $0 [--sanitize | --sanitize=thread]" >&2
    exit 2
    ;;
esac

./scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
supp="$PWD/tests/sanitizers"

# Warnings fail the build under CI; a local build shows them and goes on
# (or does as its build directory was configured).
werror=()
clang_build=${ZELQA_CLANG_BUILD:-0}
if [ "${CI:-}" = true ]; then
    werror=(-DZELQA_WERROR=ON)
    clang_build=${ZELQA_CLANG_BUILD:-1}
fi

case "$sanitize" in
"")
    scripts/check-format.sh
    build_dir=${ZELQA_BUILD_DIR:-build}
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-Debug} "${werror[@]}"
    cmake --build "$build_dir"
    ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
    # The same tree built and tested with clang: its warnings are not all
    # GCC's, nor is its reading of the standard. No benchmarks: they are
    # timed in Release.
    if [ "$clang_build" = 1 ]; then
        clang_dir=${ZELQA_CLANG_BUILD_DIR:-build-clang}
        cmake -S . -B "$clang_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
            "${werror[@]}" -DZELQA_BUILD_BENCH=OFF
        cmake --build "$clang_dir"
        ctest --test-dir "$clang_dir" --output-on-failure -j"$(nproc)"
    fi
    # A short fuzzing run over the committed seed corpus (needs clang with
    # libFuzzer; skipped with a message without it), and the Debian package
    # built and checked (skipped with a message without the tools).
    if [ -x scripts/fuzz-smoke.sh ]; then
        scripts/fuzz-smoke.sh
    fi
    if [ -x scripts/check-package.sh ]; then
        scripts/check-package.sh
    fi
    ;;
address)
    build_dir=${ZELQA_BUILD_DIR:-build-asan}
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DZELQA_SANITIZE=address,undefined -DZELQA_BUILD_BENCH=OFF "${werror[@]}"
    cmake --build "$build_dir"
    # fast_unwind_on_malloc=0: Qt is built without frame pointers, so the fast
    # unwinder loses the stack at its first frame; the slow one gives whole
    # stacks, which the suppressions need to tell Qt's leaks from ours.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:fast_unwind_on_malloc=0
    export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
    ;;
thread)
    # The serial port's watch thread, the engine, the gateway's server
    # (login checks and group expansion on worker threads) and its senders
    # (one thread per modem, tried by tst_snppddevices through the built
    # gateway) are the code that runs on more than one thread; the windows
    # stay on the main thread.
    build_dir=${ZELQA_BUILD_DIR:-build-tsan}
    tsan_tests=(tst_comm tst_engine tst_modemsim tst_snppserver tst_snppddevices tst_snppd tst_snppdserverqueue
        tst_queuebackends)
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DZELQA_SANITIZE=thread -DZELQA_BUILD_BENCH=OFF "${werror[@]}"
    cmake --build "$build_dir" --target "${tsan_tests[@]}" zelqa-modem-sim zelqa-snppd
    # die_after_fork=0: QProcess starts the virtual modem with vfork from a
    # process that already has threads; the child only calls exec, which TSan
    # cannot tell apart from a child that goes on running threads.
    export TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0
    ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" \
        -R "^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
    ;;
esac
