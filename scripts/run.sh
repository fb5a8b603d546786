#!/usr/bin/env bash
# Builds zep_sdl (installing what it needs) and runs it.
#   scripts/run.sh                     the demo cart
#   scripts/run.sh IMAGE [OPTIONS...]  builds for your own image and plays it
#   scripts/run.sh --rom IMAGE [...]    the same
# Options after the image go to zep_sdl unchanged (see zep_sdl --help).
#
# One build tree, build-play/, serves the demo and every image: only the
# image's identity (one small generated source) differs between them, so
# switching to another image costs a relink, not a rebuild. The trees the
# test command uses (build/, build-asan/) are never touched.
#
# zep_sdl runs in the directory the script was started from, so relative
# paths (the image, --dump-png, --wav, --config, states, tapes) mean what
# they mean to the caller, and the settings file, the state slots and the
# recording land there as they would for zep_sdl itself (see the README).
#
# ZEP_EXPECTED_CRC32 (eight hex digits) names the CRC-32 of the copy you
# expect; an image with another one is warned about and built as asked.
# ZEP_RUN_CHECK_ONLY=1 checks the image and stops (exit 0) before anything
# is installed or built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
IMAGE_SIZE=3145728
COPIER_HEADER=512
GAME="The Amber Crown (USA)"

fail() { echo "run: $*" >&2; exit 2; }
warn() { echo "run: warning: $*" >&2; }

# A person is there to answer when both the keyboard and the screen are a
# terminal; a pipe, a CI job or a test gets the warning and the build.
interactive() { [ -t 0 ] && [ -t 2 ]; }

# Reads the little-endian 16-bit word at byte offset $2 of file $1.
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }

check_image() {  # path
    local path=$1 size base map complement checksum crc answer
    [ -e "$path" ] || fail "no such file: $path"
    [ -f "$path" ] || fail "$path is not a file; give the path of your .sfc or .smc image"
    [ -r "$path" ] || fail "$path cannot be read (check its permissions)"
    size=$(stat -L -c %s "$path")
    if [ "$size" != "$IMAGE_SIZE" ] && [ "$size" != "$((IMAGE_SIZE + COPIER_HEADER))" ]; then
        fail "$path is $size bytes; $GAME is $IMAGE_SIZE bytes" \
             "($((IMAGE_SIZE + COPIER_HEADER)) with a copier header)"
    fi
    base=$(( size == IMAGE_SIZE ? 0 : COPIER_HEADER ))
    # The game is a HiROM cartridge: its header sits at $FFC0 of the image,
    # with the map mode at $FFD5 and checksum + complement adding to $FFFF.
    map=$(od -An -tu1 -j $((base + 0xFFD5)) -N1 "$path" | tr -d ' ')
    complement=$(le16 "$path" $((base + 0xFFDC)))
    checksum=$(le16 "$path" $((base + 0xFFDE)))
    if [ $((map & 0xEF)) != $((0x21)) ] || [ $((complement + checksum)) != 65535 ]; then
        local header="no valid HiROM header at \$FFC0 (map mode \$$(printf %02X "$map"), checksum \$$(printf %04X "$checksum"), complement \$$(printf %04X "$complement"))"
        if interactive; then
            echo "run: $path does not look like $GAME: it has $header." >&2
            echo "run: a build for it will most likely show a black window." >&2
            printf 'run: build for it anyway? [y/N] ' >&2
            answer=""
            read -r answer || true
            case "$answer" in
                y|Y|yes|Yes|YES) ;;
                *) fail "not building for $path" ;;
            esac
        else
            warn "$path has $header; it does not look like $GAME. Building for it as asked."
        fi
    fi
    if [ -n "${ZEP_EXPECTED_CRC32:-}" ]; then
        # gzip's trailer carries the CRC-32 of its input: no other tool needed.
        crc=$(gzip -c "$path" | tail -c 8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F)
        if [ "$crc" != "$(echo "$ZEP_EXPECTED_CRC32" | tr a-f A-F)" ]; then
            warn "$path has CRC32 $crc, not $ZEP_EXPECTED_CRC32 (ZEP_EXPECTED_CRC32). Building for it as asked."
        fi
    fi
}

# Resolved here, against the caller's directory, before anything else runs.
# The image is the first argument, or the value of a --rom among the rest
# (zep_sdl's own way to name it); either way the build is made for it.
image=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    check_image "$1"
    image=$(realpath -- "$1"); shift
fi
rest=()
while [ $# -gt 0 ]; do
    if [ "$1" = --rom ] && [ $# -gt 1 ]; then
        [ -z "$image" ] || fail "the image is given twice ($image and --rom $2); give it once"
        check_image "$2"
        image=$(realpath -- "$2"); shift 2
        continue
    fi
    rest+=("$1"); shift
done
set -- ${rest[@]+"${rest[@]}"}

[ "${ZEP_RUN_CHECK_ONLY:-0}" = 1 ] && exit 0

prefix=$("$root/scripts/setup.sh" | sed -n 's/^deps_prefix=//p')

tree="$root/build-play"
echo "run: building zep_sdl for ${image:-the demo cart} in build-play/ (the log: build-play/build.log)" >&2
mkdir -p "$tree"
log="$tree/build.log"

# Ninja's "[done/total] what" lines become the progress: one line redrawn in
# place on a terminal, a line every tenth of the way elsewhere.
progress() {
    local tty=0
    [ -t 2 ] && tty=1
    awk -v tty="$tty" '
        /^\[[0-9]+\/[0-9]+\] / {
            split(substr($1, 2, length($1) - 2), a, "/")
            done = a[1] + 0; total = a[2] + 0
            if (total == 0) next
            if (tty) {
                what = substr($0, length($1) + 2, 60)
                printf "\r\033[Krun: %d/%d %s", done, total, what > "/dev/stderr"
                shown = 1
            } else {
                tenth = int(done * 10 / total)
                if (tenth != last) {
                    last = tenth
                    printf "run: built %d of %d steps\n", done, total > "/dev/stderr"
                }
            }
            fflush("/dev/stderr")
        }
        END { if (shown) printf "\r\033[K" > "/dev/stderr" }'
}

start=$SECONDS
# A later run for the same image only reconfigures when the image changes.
configure=1
if [ -f "$tree/build.ninja" ] && [ -f "$tree/CMakeCache.txt" ] &&
   grep -qxF "ZEP_SUPPORTED_IMAGE:FILEPATH=$image" "$tree/CMakeCache.txt"; then
    configure=0
fi
if ! { { [ "$configure" = 0 ] ||
         cmake -S "$root" -B "$tree" -G Ninja -DZEP_DEPS_PREFIX="$prefix" \
               -DZEP_SUPPORTED_IMAGE="$image" -DZEP_BUILD_TESTS=OFF -DZEP_BUILD_BENCH=OFF; } &&
       cmake --build "$tree" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zep_sdl; } 2>&1 | tee "$log" | progress; then
    echo "run: the build failed; the end of build-play/build.log:" >&2
    tail -n 30 "$log" >&2
    exit 1
fi
echo "run: zep_sdl is ready ($((SECONDS - start)) s)" >&2

# Some desktops and CI shells have no runtime directory; SDL and the GL
# driver complain on every start without one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/zep-runtime-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi

[ -n "$image" ] || image="$tree/carts/demo.sfc"
exec "$tree/zep_sdl" --rom "$image" "$@"
