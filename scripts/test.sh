#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build first, then the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer.
#   ZEP_TEST_SANITIZE=0   skip the sanitizer pass
#   ZEP_TEST_ARGS="..."   extra ctest arguments (e.g. "-L core")
#   ZEP_TEST_TSAN=0       skip the ThreadSanitizer run of the launcher jobs
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

prefix=$(scripts/setup.sh | sed -n 's/^deps_prefix=//p')

# Tests that open a window need a display; CI has none, so start a private
# Xvfb (Mesa's llvmpipe gives OpenGL 3.3 core) unless one is already set.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 130); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
        xvfb_pid=""
    done
    [ -n "${DISPLAY:-}" ] || { echo "test: could not start Xvfb" >&2; exit 1; }
fi
# SDL and the GL driver warn on every start without a runtime directory.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/zep-runtime-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
export ZEP_REQUIRE_DISPLAY=1
export SDL_AUDIO_DRIVER=dummy
export LIBGL_ALWAYS_SOFTWARE=1

run_suite() {  # build-dir extra-cmake-args...
    local dir=$1; shift
    # The suite's trees are always built for the demo cart, whatever a
    # hand configuration may have left in their caches.
    cmake -S "$root" -B "$dir" -G Ninja -DZEP_DEPS_PREFIX="$prefix" -DZEP_SUPPORTED_IMAGE= "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    # shellcheck disable=SC2086
    env "${suite_env[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 ${ZEP_TEST_ARGS:-}
}

start=$(date +%s)
suite_env=()
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${ZEP_TEST_SANITIZE:-1}" != 0 ]; then
    # Leak checking is on. The X11 and Mesa libraries that SDL and the GL
    # driver open with dlopen are unloaded before the leak check runs, which
    # turns their own long-lived allocations into leaks of an "unknown
    # module" that no suppression can name; preloading them keeps them
    # mapped, so only real leaks are reported. The one third-party leak left
    # is listed, with its owner, in tests/lsan.supp.
    preload=""
    for lib in libX11.so.6 libXext.so.6 libXcursor.so.1 libXi.so.6 libXrandr.so.2 libXss.so.1 \
               libXfixes.so.3 libxkbcommon.so.0 libGL.so.1 libGLX_mesa.so.0 libEGL.so.1 libEGL_mesa.so.0 \
               dri/swrast_dri.so; do
        path="/usr/lib/$(gcc -print-multiarch)/$lib"
        [ -e "$path" ] && preload="$preload $path"
    done
    # Only the tests run with these; the compilers do not.
    suite_env=(
        "LD_PRELOAD=${preload# }"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:verify_asan_link_order=0"
        "LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1"
    )
    run_suite "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZEP_SANITIZE=ON -DZEP_BUILD_BENCH=OFF
fi
if [ "${ZEP_TEST_TSAN:-1}" != 0 ]; then
    # The launcher's job worker under ThreadSanitizer (its own tree: TSan
    # and ASan do not mix). Only the job tests and the real mod commit on the
    # job worker are built there.
    tsan="$root/build-tsan"
    cmake -S "$root" -B "$tsan" -G Ninja -DZEP_DEPS_PREFIX="$prefix" -DZEP_SUPPORTED_IMAGE= \
        -DCMAKE_BUILD_TYPE=Debug -DZEP_TSAN=ON -DZEP_BUILD_BENCH=OFF >/dev/null
    cmake --build "$tsan" -j "$jobs" --target test_launcher_jobs test_launch_prepare test_mods_commit_thread
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan/tests/launcher/test_launcher_jobs"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan/tests/launcher/test_launch_prepare"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tsan/tests/launcher/test_mods_commit_thread"
fi
echo "test: all passed in $(( $(date +%s) - start )) s"
