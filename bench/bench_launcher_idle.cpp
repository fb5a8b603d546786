// An idle launcher visit under a display: the run loop waits up to 16 ms
// for an event each frame, so with nothing happening it should redraw at
// most about 60 times a second (goal: at most 62 frames/s) while using a
// small share of one core. Prints nothing but a skip line without DISPLAY.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_scratch.h"
#include "frontend/frontend_wire.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_settings.h"

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    console_wire();
    const char* dpy = std::getenv("DISPLAY");
    if (!dpy || !*dpy) {
        std::printf("idle_backend_run skipped=no_display\n");
        return 0;
    }
    setenv("HUX_TEST_HIDDEN", "1", 1);
    // The visit keeps its files (settings, bindings, saves) in the folder it
    // runs in: a scratch folder of this run's own, never the caller's.
    if (chdir(bench_scratch_dir().c_str()) != 0) return 1;
    // Two visits, short and long: their difference is the idle loop alone,
    // without the window's start-up and close.
    struct Visit {
        double wall = 0, cpu = 0;
        int result = 0;
    };
    auto visit = [](int frames) {
        setenv("HUX_SMOKE_FRAMES", std::to_string(frames).c_str(), 1);
        LauncherDescriptor d = {};
        d.title = "Idle";
        d.platform_name = "SUPER NINTENDO";
        d.family_tag = "snes";
        d.config_path = "config.ini";
        LauncherSettings settings = {};
        char out[512] = {0};
        Visit v;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpu_seconds();
        v.result = run_window("Idle", &settings, &d, nullptr, out, sizeof out);
        v.cpu = cpu_seconds() - c0;
        v.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::remove("config.ini");
        return v;
    };
    constexpr int SHORT = 30, LONG = 330;
    const Visit a = visit(SHORT);
    const Visit b = visit(LONG);
    const double wall = b.wall - a.wall, cpu = b.cpu - a.cpu;
    // cpu_share is process CPU time over wall time: above 1 means more than
    // one core (a software GL renderer draws on threads of its own).
    std::printf("idle_backend_run result=%d frames=%d wall_s=%.3f frames_per_s=%.1f goal_frames_per_s=62 "
                "cpu_share=%.3f\n",
                b.result, LONG - SHORT, wall, wall > 0 ? (LONG - SHORT) / wall : 0.0, wall > 0 ? cpu / wall : 0.0);
    return 0;
}
