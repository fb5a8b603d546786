#!/usr/bin/env bash
# Builds zep_sdl (installing what it needs) and runs it.
#   scripts/run.sh                     the demo cart
#   scripts/run.sh IMAGE [OPTIONS...]  builds for your own image and plays it
# Options after the image go to zep_sdl unchanged (see zep_sdl --help).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

prefix=$(scripts/setup.sh | sed -n 's/^deps_prefix=//p')

image=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    image=$(realpath "$1"); shift
    [ -f "$image" ] || { echo "run: no such image: $image" >&2; exit 2; }
fi

cmake -S "$root" -B "$root/build" -G Ninja -DZEP_DEPS_PREFIX="$prefix" \
    -DZEP_SUPPORTED_IMAGE="$image" >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target zep_sdl carts

[ -n "$image" ] || image="$root/build/carts/demo.sfc"
exec "$root/build/zep_sdl" --rom "$image" "$@"
