# Sourced by test.sh and test-stress.sh: the environment the suite runs in.
# test_env_start starts a private Xvfb unless DISPLAY is set (its pid in
# xvfb_pid, for test_env_stop) and exports what SDL and the GL driver need.

# Tests that open a window need a display; CI has none, so start a private
# Xvfb (Mesa's llvmpipe gives OpenGL 3.3 core) unless one is already set.
xvfb_pid=""
test_env_start() {
    if [ -z "${DISPLAY:-}" ]; then
        for n in $(seq 90 130); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
            xvfb_pid=$!
            for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
            if kill -0 "$xvfb_pid" 2>/dev/null; then export DISPLAY=":$n"; break; fi
            xvfb_pid=""
        done
        [ -n "${DISPLAY:-}" ] || { echo "test: could not start Xvfb" >&2; return 1; }
    fi
    # SDL and the GL driver warn on every start without a runtime directory.
    if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
        export XDG_RUNTIME_DIR="${TMPDIR:-/tmp}/zep-runtime-$(id -u)"
        mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    fi
    export ZEP_REQUIRE_DISPLAY=1
    export SDL_AUDIO_DRIVER=dummy
    export LIBGL_ALWAYS_SOFTWARE=1
}
test_env_stop() {
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    xvfb_pid=""
}
