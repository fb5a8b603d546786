#!/usr/bin/env bash
# A developer's tool, not part of the test command: shows whether the
# optimised suite fails at random on a loaded machine. Builds the optimised
# tree (build/), then runs the whole suite N times (default 3) with
# `ctest -j` at twice the core count in a random order, while one
# low-priority busy process per core keeps every core busy. Every failure
# is printed with its run; the status is 1 when any run failed.
#   scripts/test-stress.sh [N]
#   ZEP_STRESS_LOAD=0     no busy processes (the machine's own load only)
#   ZEP_TEST_ARGS="..."   extra ctest arguments (e.g. "-L launcher")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-3}
case $runs in '' | *[!0-9]* | 0) echo "usage: scripts/test-stress.sh [N >= 1]" >&2; exit 64 ;; esac
cores=$(nproc)
prefix=$(scripts/setup.sh | sed -n 's/^deps_prefix=//p')

# shellcheck source=scripts/test-env.sh
. "$root/scripts/test-env.sh"
load_pids=()
logs=$(mktemp -d "${TMPDIR:-/tmp}/zep-stress-XXXXXX")
cleanup() {
    local rc=$?
    for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    test_env_stop
    rm -rf "$logs"
    exit "$rc"
}
trap cleanup EXIT
test_env_start

cmake -S "$root" -B "$root/build" -G Ninja -DZEP_DEPS_PREFIX="$prefix" -DZEP_SUPPORTED_IMAGE= \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$cores"

if [ "${ZEP_STRESS_LOAD:-1}" != 0 ]; then
    for _ in $(seq "$cores"); do
        nice -n 19 bash -c 'while :; do :; done' &
        load_pids+=($!)
    done
fi

failed_runs=0
start=$(date +%s)
for run in $(seq "$runs"); do
    log="$logs/run$run.log"
    t0=$(date +%s)
    # shellcheck disable=SC2086
    if ctest --test-dir "$root/build" --output-on-failure -j $((2 * cores)) --schedule-random --timeout 600 \
        ${ZEP_TEST_ARGS:-} >"$log" 2>&1; then
        echo "stress: run $run/$runs passed in $(( $(date +%s) - t0 )) s ($(sed -n 's/^.*tests passed, \(.*\)$/\1/p' "$log"))"
    else
        failed_runs=$((failed_runs + 1))
        echo "stress: run $run/$runs FAILED in $(( $(date +%s) - t0 )) s:"
        # ctest's list of failed tests, then each failure's output.
        sed -n '/^The following tests FAILED:/,$p' "$log" | sed "s/^/  run $run: /"
        { grep -n -B2 -A30 '\*\*\*Failed\|\*\*\*Timeout\|\*\*\*Exception' "$log" || true; } | head -400 |
            sed "s/^/  run $run| /"
    fi
done
load="with $cores busy processes"
[ "${ZEP_STRESS_LOAD:-1}" != 0 ] || load="without added load"
echo "stress: $((runs - failed_runs))/$runs runs passed, $load, ctest -j $((2 * cores)) --schedule-random," \
    "in $(( $(date +%s) - start )) s"
[ "$failed_runs" = 0 ]
