// The screen colour filter: table build time per mode, and apply on a
// 256x224 game picture and a 1920x1080 one, in place and copying, in
// Mpixel/s (goal: at least 500).
#include <ctime>
#include <cstdio>
#include <vector>

#include "frontend/frontend_wire.h"
#include "host/screen_filter.h"

namespace {

// Processor time of this thread: on a shared machine the wall clock also
// counts the time the scheduler gave to others.
double now_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Mpixel/s over enough repetitions to run about a quarter of a second.
double apply_rate(int w, int h, bool in_place) {
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint32_t> src(n), dst(n);
    uint32_t x = 12345;
    for (uint32_t& p : src) p = x = x * 1664525u + 1013904223u;
    uint32_t* out = in_place ? src.data() : dst.data();
    screen_filter_apply(src.data(), out, n);  // warm the table and the pages
    long reps = 0;
    const double t0 = now_s();
    double t1 = t0;
    while (t1 - t0 < 0.25) {
        for (int i = 0; i < 8; ++i) screen_filter_apply(src.data(), out, n);
        reps += 8;
        t1 = now_s();
    }
    return double(n) * double(reps) / (t1 - t0) / 1e6;
}

}  // namespace

int main() {
    console_wire();
    for (int32_t mode = 1; mode <= 3; ++mode) {
        const double t0 = now_s();
        const int reps = 20;
        for (int i = 0; i < reps; ++i) screen_filter_build(mode);
        printf("table_build_ms_%s=%.3f\n", screen_filter_name(mode), (now_s() - t0) * 1e3 / reps);
    }
    if (screen_filter_set(SCREEN_FILTER_CRT) != 1) {
        fprintf(stderr, "bench_screen_filter: no table\n");
        return 1;
    }
    struct Size {
        int w, h;
    };
    for (Size s : {Size{256, 224}, Size{1920, 1080}}) {
        printf("apply_mpixel_s_%dx%d_in_place=%.0f\n", s.w, s.h, apply_rate(s.w, s.h, true));
        printf("apply_mpixel_s_%dx%d_copy=%.0f\n", s.w, s.h, apply_rate(s.w, s.h, false));
    }
    printf("goal_mpixel_s=500\n");
    return 0;
}
