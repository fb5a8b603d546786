#!/usr/bin/env bash
# Installs what the build needs and prepares SDL3 and Dear ImGui in a cache
# outside the work tree. Safe to re-run: every step checks before it acts, so
# a machine that has everything passes through in well under a second.
#
# Prints the cache prefix as the last line "deps_prefix=<dir>" for callers.
set -euo pipefail

CACHE=${ZEP_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zep_sdl-deps}
SDL3_MIN=3.2.0
# Newest first; the archive may list versions whose files it no longer serves.
SDL3_CANDIDATES=(3.4.18+ds-1 3.2.10+ds-1)
IMGUI_CANDIDATES=(1.92.2b+ds-1)

PACKAGES=(
    build-essential g++ cmake ninja-build pkg-config dpkg-dev xz-utils
    libgtest-dev libgmock-dev libbenchmark-dev libstb-dev libpng-dev cc65 zlib1g-dev
    xvfb xauth libgl1-mesa-dri libgl-dev libegl-dev libgles-dev
    libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
    libxfixes-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
    libdecor-0-dev libdrm-dev libgbm-dev libasound2-dev libpulse-dev
    libudev-dev libdbus-1-dev libibus-1.0-dev
    fonts-dejavu-core zenity nlohmann-json3-dev
    # The launcher's fonts and pictures, made at build time: Noto Sans
    # Symbols 2, the CJK fonts its Japanese subset is cut from, Symbola for
    # emoji, fontTools to cut it and Pillow to draw the pictures.
    fonts-noto-core fonts-noto-cjk fonts-symbola python3-fonttools python3-pil
)

log() { echo "setup: $*" >&2; }
sudo_if() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    sudo_if apt-get update -qq
    DEBIAN_FRONTEND=noninteractive sudo_if apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$CACHE"

# Source packages come from newer Debian suites; one deb-src entry is enough.
need_src() {
    local list=/etc/apt/sources.list.d/zep-src.sources
    if [ ! -f "$list" ]; then
        log "adding deb-src entries for trixie and sid"
        sudo_if tee "$list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        sudo_if apt-get update -qq
    fi
}

# fetch_source PACKAGE DEST VERSION... : unpacks the first version that downloads.
fetch_source() {
    local pkg=$1 dest=$2; shift 2
    local work="$CACHE/src-$pkg"
    rm -rf "$work"; mkdir -p "$work"
    for v in "$@"; do
        # The archive may list versions whose files it no longer serves;
        # those are passed over quietly and the first that downloads is used.
        if (cd "$work" && apt-get source -qq "$pkg=$v" >/dev/null 2>&1); then
            local dir suite
            dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
            rm -rf "$dest"; mv "$dir" "$dest"
            echo "$v" > "$dest/.zep-version"
            rm -rf "$work"
            suite=$(apt-cache madison "$pkg" 2>/dev/null | awk -F'|' -v v=" $v " '$2 == v && /Sources/ {split($3, a, " "); split(a[2], b, "/"); print b[1]; exit}')
            log "using $pkg ${v%%+*} from ${suite:-Debian}"
            return 0
        fi
    done
    log "$pkg: none of $* could be downloaded"
    return 1
}

# SDL3: the system's when it is new enough, else Debian's source built here.
SDL3_PREFIX=""
if pkg-config --exists sdl3 && pkg-config --atleast-version="$SDL3_MIN" sdl3; then
    SDL3_PREFIX=system
else
    SDL3_PREFIX="$CACHE/sdl3"
    if [ ! -f "$SDL3_PREFIX/.built" ]; then
        need_src
        fetch_source libsdl3 "$CACHE/sdl3-src" "${SDL3_CANDIDATES[@]}" || { log "no SDL3 source could be fetched"; exit 1; }
        log "building SDL3 (one time)"
        cmake -S "$CACHE/sdl3-src" -B "$CACHE/sdl3-build" -G Ninja \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$SDL3_PREFIX" \
            -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
            -DSDL_INSTALL_TESTS=OFF >"$CACHE/sdl3-configure.log" 2>&1 \
            || { tail -n 30 "$CACHE/sdl3-configure.log"; exit 1; }
        cmake --build "$CACHE/sdl3-build" >"$CACHE/sdl3-build.log" 2>&1 \
            || { tail -n 30 "$CACHE/sdl3-build.log"; exit 1; }
        cmake --install "$CACHE/sdl3-build" >/dev/null
        rm -rf "$CACHE/sdl3-build"
        cp "$CACHE/sdl3-src/.zep-version" "$SDL3_PREFIX/.built"
    fi
fi

# Dear ImGui: sources only; our CMake compiles them with the SDL3 and
# OpenGL3 backends.
IMGUI_DIR="$CACHE/imgui"
if [ ! -f "$IMGUI_DIR/.zep-version" ] || [ ! -f "$IMGUI_DIR/backends/imgui_impl_sdl3.cpp" ]; then
    need_src
    fetch_source imgui "$IMGUI_DIR" "${IMGUI_CANDIDATES[@]}" || { log "no Dear ImGui source could be fetched"; exit 1; }
fi

echo "deps_prefix=$CACHE"
