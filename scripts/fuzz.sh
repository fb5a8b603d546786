#!/usr/bin/env bash
# Long fuzz runs by hand: builds the fuzz targets with clang-15 and
# libFuzzer (AddressSanitizer + UndefinedBehaviorSanitizer) in build-fuzz/
# and runs one of them.
#   scripts/fuzz.sh NAME SECONDS [extra libFuzzer flags...]
#   scripts/fuzz.sh --list
# The corpus grows in build-fuzz/corpus/NAME, seeded from tests/fuzz/corpus/NAME.
# The targets' own standard error is closed (-close_fd_mask=2): some of them
# silence their messages by reopening it, and libFuzzer's statistics and the
# sanitizers' reports go to its own copy either way.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" = "" ]; then
    echo "usage: scripts/fuzz.sh NAME SECONDS [libFuzzer flags...] | --list" >&2
    exit 2
fi

sudo_if() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }
# clang-15 brings its compiler runtime (libFuzzer, the sanitizers) with it.
if ! command -v clang++-15 >/dev/null 2>&1; then
    echo "fuzz: installing clang-15" >&2
    sudo_if apt-get update -qq
    DEBIAN_FRONTEND=noninteractive sudo_if apt-get install -y -qq --no-install-recommends \
        clang-15 >/dev/null
fi

prefix=$(scripts/setup.sh | sed -n 's/^deps_prefix=//p')
dir="$root/build-fuzz"
cmake -S "$root" -B "$dir" -G Ninja -DZEP_DEPS_PREFIX="$prefix" \
    -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEP_SANITIZE=ON -DZEP_FUZZ=ON \
    -DZEP_BUILD_BENCH=OFF >/dev/null

if [ "$1" = "--list" ]; then
    ninja -C "$dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort -u | sed 's/^fuzz_//'
    exit 0
fi

name=$1
seconds=${2:?seconds}
shift 2
ninja -C "$dir" "fuzz_$name"
corpus="$dir/corpus/$name"
mkdir -p "$corpus"
if [ -d "tests/fuzz/corpus/$name" ]; then cp -n "tests/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true; fi
cd "$dir"
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=2 "$@" "$corpus"
