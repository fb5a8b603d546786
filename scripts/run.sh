#!/usr/bin/env bash
# Builds zep_sdl (installing what it needs) and runs it.
#   scripts/run.sh                     the demo cart
#   scripts/run.sh IMAGE [OPTIONS...]  builds for your own image and plays it
# Options after the image go to zep_sdl unchanged (see zep_sdl --help).
#
# Every image gets a build tree of its own: the demo in build-play/demo, an
# image in build-play/<first 16 hex digits of its SHA-256>. The trees the
# test command uses (build/, build-asan/) are never touched.
#
# ZEP_EXPECTED_CRC32 (eight hex digits) names the CRC-32 of the copy you
# expect; an image with another one is warned about and built as asked.
# ZEP_RUN_CHECK_ONLY=1 checks the image and stops (exit 0) before anything
# is installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
IMAGE_SIZE=3145728
COPIER_HEADER=512

fail() { echo "run: $*" >&2; exit 2; }
warn() { echo "run: warning: $*" >&2; }

# Reads the little-endian 16-bit word at byte offset $2 of file $1.
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

check_image() {  # path
    local path=$1 size base map complement checksum crc
    [ -e "$path" ] || fail "no such file: $path"
    [ -f "$path" ] || fail "$path is not a file; give the path of your .sfc or .smc image"
    [ -r "$path" ] || fail "$path cannot be read (check its permissions)"
    size=$(stat -L -c %s "$path")
    if [ "$size" != "$IMAGE_SIZE" ] && [ "$size" != "$((IMAGE_SIZE + COPIER_HEADER))" ]; then
        fail "$path is $size bytes; The Amber Crown (USA) is $IMAGE_SIZE bytes" \
             "($((IMAGE_SIZE + COPIER_HEADER)) with a copier header)"
    fi
    base=$(( size == IMAGE_SIZE ? 0 : COPIER_HEADER ))
    # The game is a HiROM cartridge: its header sits at $FFC0 of the image,
    # with the map mode at $FFD5 and checksum + complement adding to $FFFF.
    map=$(od -An -tu1 -j $((base + 0xFFD5)) -N1 "$path" | tr -d ' ')
    complement=$(le16 "$path" $((base + 0xFFDC)))
    checksum=$(le16 "$path" $((base + 0xFFDE)))
    if [ $((map & 0xEF)) != $((0x21)) ] || [ $((complement + checksum)) != 65535 ]; then
        warn "$path has no valid HiROM header at \$FFC0 (map mode \$$(printf %02X "$map")," \
             "checksum \$$(printf %04X "$checksum"), complement \$$(printf %04X "$complement"));" \
             "it does not look like The Amber Crown (USA). Building for it as asked."
    fi
    if [ -n "${ZEP_EXPECTED_CRC32:-}" ]; then
        # gzip's trailer carries the CRC-32 of its input: no other tool needed.
        crc=$(gzip -c "$path" | tail -c 8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F)
        if [ "$crc" != "$(echo "$ZEP_EXPECTED_CRC32" | tr a-f A-F)" ]; then
            warn "$path has CRC32 $crc, not $ZEP_EXPECTED_CRC32 (ZEP_EXPECTED_CRC32). Building for it as asked."
        fi
    fi
}

image=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    check_image "$1"
    image=$(realpath "$1"); shift
fi

[ "${ZEP_RUN_CHECK_ONLY:-0}" = 1 ] && exit 0

prefix=$(scripts/setup.sh | sed -n 's/^deps_prefix=//p')

if [ -n "$image" ]; then
    tree="$root/build-play/$(sha256sum "$image" | cut -c1-16)"
else
    tree="$root/build-play/demo"
fi
echo "run: building zep_sdl for ${image:-the demo cart} in ${tree#"$root"/}" >&2
mkdir -p "$tree"
log="$tree/build.log"
if ! { cmake -S "$root" -B "$tree" -G Ninja -DZEP_DEPS_PREFIX="$prefix" \
           -DZEP_SUPPORTED_IMAGE="$image" -DZEP_BUILD_TESTS=OFF -DZEP_BUILD_BENCH=OFF &&
       cmake --build "$tree" -j "$(nproc)" --target zep_sdl; } >"$log" 2>&1; then
    echo "run: the build failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
fi

# Some desktops and CI shells have no runtime directory; SDL and the GL
# driver complain on every start without one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/zep-runtime-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

[ -n "$image" ] || image="$tree/carts/demo.sfc"
exec "$tree/zep_sdl" --rom "$image" "$@"
