#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build first, then the
# same suite under AddressSanitizer + UndefinedBehaviorSanitizer.
#   ZEP_TEST_SANITIZE=0   skip the sanitizer pass
#   ZEP_TEST_ARGS="..."   extra ctest arguments (e.g. "-L core")
#   ZEP_TEST_TSAN=0       skip the ThreadSanitizer run of the launcher jobs
# Between the two builds it checks that the folder libraries call each
# other in one direction only (scripts/libgraph.py). In a git checkout it
# fails, naming the files, when the run wrote into the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

# Every path git reports (changed, new, not ignored) with a hash of its
# content, so that a file already edited before the run and written again
# by it shows up too.
tree_state() {
    git -C "$root" status --porcelain=v1 --untracked-files=all | while IFS= read -r line; do
        path=${line:3}
        path=${path##* -> }
        if [ -f "$root/$path" ]; then
            echo "$line $(git -C "$root" hash-object -- "$path" 2>/dev/null || echo unreadable)"
        else
            echo "$line"
        fi
    done | LC_ALL=C sort
}
tree_before=""
in_git=0
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    in_git=1
    tree_before=$(tree_state)
fi

prefix=$(scripts/setup.sh | sed -n 's/^deps_prefix=//p')

# shellcheck source=scripts/test-env.sh
. "$root/scripts/test-env.sh"
cleanup() {
    local rc=$?
    test_env_stop
    if [ "$in_git" = 1 ]; then
        local after
        after=$(tree_state)
        if [ "$after" != "$tree_before" ]; then
            echo "test: the run wrote into the source tree; new or changed:" >&2
            LC_ALL=C comm -13 <(printf '%s\n' "$tree_before") <(printf '%s\n' "$after") | sed '/^$/d; s/^/    /' >&2
            LC_ALL=C comm -23 <(printf '%s\n' "$tree_before") <(printf '%s\n' "$after") |
                sed '/^$/d; s/^/    gone: /' >&2
            rc=1
        fi
    fi
    exit "$rc"
}
trap cleanup EXIT
test_env_start

run_suite() {  # build-dir extra-cmake-args...
    local dir=$1; shift
    # The suite's trees are always built for the demo cart, whatever a
    # hand configuration may have left in their caches.
    cmake -S "$root" -B "$dir" -G Ninja -DZEP_DEPS_PREFIX="$prefix" -DZEP_SUPPORTED_IMAGE= "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    local junit="$dir/Testing/suite-junit.xml"
    # shellcheck disable=SC2086
    if env "${suite_env[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 \
        --output-junit "$junit" ${ZEP_TEST_ARGS:-}; then
        return 0
    fi
    # Debian 12's Xvfb drops a client still in its connection set-up when
    # another one disconnects (scripts/x_dropped.py): tests that failed only
    # for want of the display run once more. Any other failure stands.
    python3 "$root/scripts/x_dropped.py" "$junit" || return 1
    echo "test: the failures above could not open the display; running them once more" >&2
    env "${suite_env[@]}" ctest --test-dir "$dir" --output-on-failure --timeout 600 --rerun-failed
}

start=$(date +%s)
suite_env=()
run_suite "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
# A call that runs up the layers, from a library to one above it, makes a
# loop between folder libraries.
python3 "$root/scripts/libgraph.py" --quiet "$root/build"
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
