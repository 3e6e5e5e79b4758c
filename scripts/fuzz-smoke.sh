#!/usr/bin/env bash
# A short fuzzing run: builds the fuzz targets (fuzz/) with clang, libFuzzer,
# AddressSanitizer and UBSan, runs each target over its committed seed corpus
# (fuzz/corpus/<target>/) and then fuzzes it for a few seconds. Exits non-zero
# when any target crashes, hangs, trips a sanitizer or fails one of its own
# checks; the input that did it is kept in BUILD_DIR/fuzz-findings/.
#
#   scripts/fuzz-smoke.sh [BUILD_DIR]     (default build-fuzz)
#
# ZELQA_FUZZ_SECONDS (default 10) is the fuzzing time per target and
# ZELQA_FUZZ_JOBS (default 4) how many targets run at once. Inputs the run
# finds go to BUILD_DIR/fuzz-smoke-corpus/ (emptied at each run), never into
# the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-fuzz}
seconds=${ZELQA_FUZZ_SECONDS:-10}
jobs=${ZELQA_FUZZ_JOBS:-4}

skip() {
    echo "clang with libFuzzer not found: fuzzing skipped"
    exit 0
}

# clang alone is not enough: libFuzzer's runtime comes in a package of its own.
command -v clang++ >/dev/null 2>&1 || skip
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe_dir/probe.cpp"
clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" \
    >/dev/null 2>&1 || skip

# -O1: the fuzzers run several times faster than at -O0 and the stacks stay
# readable; Debug keeps Qt's and the program's assertions on.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DZELQA_BUILD_FUZZ=ON -DZELQA_SANITIZE=address,undefined \
    -DZELQA_BUILD_TESTS=OFF -DZELQA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target zelqa_fuzz -j"$jobs"

build_dir=$(cd "$build_dir" && pwd)
findings="$build_dir/fuzz-findings"
logs="$build_dir/fuzz-logs"
mkdir -p "$findings" "$logs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

run_one() {
    local name=$1 seconds=$2 build_dir=$3
    # A fresh work directory each time: the run starts from the committed
    # seeds alone, so it is the same run on the same code.
    local work="$build_dir/fuzz-smoke-corpus/$name"
    local dict=()
    rm -rf "$work"
    mkdir -p "$work"
    [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    # -seed: the same mutations every run, so a run that passed passes
    # again on the same code; -timeout: an input that takes this long is a
    # hang; -rss_limit_mb: one that needs this much memory is a finding too.
    if "$build_dir/fuzz/fuzz_$name" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-findings/$name-" "${dict[@]}" \
        "$work" "fuzz/corpus/$name" >"$build_dir/fuzz-logs/$name.log" 2>&1; then
        echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build_dir/fuzz-logs/$name.log" |
            grep -o '[0-9]*$') runs, no finding"
    else
        echo "fuzz_$name: FINDING (log: $build_dir/fuzz-logs/$name.log)"
        grep -E 'ERROR|check failed|runtime error|SUMMARY|Test unit written' "$build_dir/fuzz-logs/$name.log" |
            head -8 | sed 's/^/    /'
        return 1
    fi
}
export -f run_one

targets=()
for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
done
echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
if printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build_dir"; then
    echo "Fuzzing: no finding"
else
    echo "Fuzzing: findings above; the inputs are in $findings" >&2
    exit 1
fi
