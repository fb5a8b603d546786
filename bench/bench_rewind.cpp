// The rewind ring on the demo cart: snapshot and ring sizes, history per
// megabyte, the cost of a snapshot and a commit, the mean cost per frame at
// the default interval and at interval 1, heap growth and resident memory
// after one and ten laps of the ring, and one frame dumped with every file
// of the state dump and the frame dump into /dev/shm.
// The image is ZEP_BENCH_IMAGE or carts/demo.sfc of the build tree.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cart_image.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "frontend/frontend_wire.h"
#include "host/framedump.h"
#include "host/rewind.h"
#include "host/state_dump.h"
#include "ppu/ppu.h"

namespace {

PortDescriptor s_port = bench_port("bench_rewind", true);

alignas(16) uint32_t s_frame[256 * 224];

std::string image_path() { return bench_cart_image("ZEP_BENCH_IMAGE", "demo"); }

double now_ns() {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

size_t heap_in_use() { return mallinfo2().uordblks; }

long rss_kib() {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f && fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    if (f) fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void frame() {
    frame_entry(0);
    ppu_set_output(g_snes->ppu, s_frame, 1024, 1);
    port_render_frame();
}

// Frames with rewind on; the mean rewind cost per frame in ns.
double run_with_rewind(int frames) {
    double spent = 0;
    for (int f = 0; f < frames; ++f) {
        frame();
        const double t0 = now_ns();
        snes_rewind_offer_frame(s_frame, 256, 224);
        snes_rewind_capture();
        spent += now_ns() - t0;
    }
    return spent / frames;
}

}  // namespace

int main() {
    console_wire();
    static std::vector<uint8_t> image;
    FILE* f = fopen(image_path().c_str(), "rb");
    if (!f) {
        fprintf(stderr, "bench_rewind: no image at %s\n", image_path().c_str());
        return 1;
    }
    image.assign(8 << 20, 0);
    image.resize(fread(image.data(), 1, image.size(), f));
    fclose(f);
    set_port_descriptor(&s_port);
    if (!runtime_boot(image.data(), uint32_t(image.size()))) return 1;
    for (int i = 0; i < 60; ++i) frame();

    for (int interval : {REWIND_DEFAULT_INTERVAL, 1}) {
        snes_rewind_configure(1, REWIND_DEFAULT_DEPTH, interval);
        snes_rewind_init();
        RewindInfo info{};
        const int lap = REWIND_DEFAULT_DEPTH * interval;
        const double per_frame = run_with_rewind(lap);
        snes_rewind_info(&info);
        const size_t heap_one = heap_in_use();
        const long rss_one = rss_kib();
        run_with_rewind(lap * 9);
        const size_t heap_ten = heap_in_use();
        const long rss_ten = rss_kib();
        // Snapshots alone.
        const int n = 200;
        double t0 = now_ns();
        for (int i = 0; i < n * interval; ++i) snes_rewind_capture();
        const double snapshot_ns = (now_ns() - t0) / n;
        // Commits one snapshot back.
        double commit_ns = 0;
        for (int i = 0; i < 50; ++i) {
            for (int k = 0; k < interval * 2; ++k) snes_rewind_capture();
            snes_rewind_begin();
            snes_rewind_step(-1);
            t0 = now_ns();
            snes_rewind_commit();
            commit_ns += now_ns() - t0;
        }
        commit_ns /= 50;
        const double ring_bytes = double(info.snapshot_size) * info.depth;
        const double seconds = double(info.depth) * info.interval / 60.0;
        printf("interval=%d\nsnapshot_bytes=%llu\nring_bytes=%.0f\nmb_per_second_of_history=%.2f\n", interval,
               static_cast<unsigned long long>(info.snapshot_size), ring_bytes, ring_bytes / 1048576.0 / seconds);
        printf("snapshot_ns=%.0f\ncommit_ns=%.0f\nrewind_ns_per_frame=%.0f\n", snapshot_ns, commit_ns, per_frame);
        printf("heap_growth_after_first_lap=%lld\nrss_kib_one_lap=%ld\nrss_kib_ten_laps=%ld\n",
               static_cast<long long>(heap_ten) - static_cast<long long>(heap_one), rss_one, rss_ten);
        snes_rewind_shutdown();
    }

    // One frame dumped with every file.
    const std::string dir = "/dev/shm/bench_rewind_dump";
    setenv("ORVIK_FRAMEDUMP_PIXELS", "1", 1);
    setenv("ORVIK_FRAMEDUMP_VIDEO", "1", 1);
    framedump(dir.c_str());
    const double t0 = now_ns();
    const uint32_t fc = frame_counter;
    framedump_write_wram(fc, g_ram);
    framedump_write_bmp(fc, s_frame, 1024, 256, 224);
    framedump_write_video(fc, g_snes->ppu);
    state_dump(dir.c_str(), "state", s_frame, 1024, 0, 224, fc);
    printf("dump_all_files_ms=%.3f\n", (now_ns() - t0) / 1e6);
    const std::string cmd = "rm -rf " + dir;
    if (system(cmd.c_str()) != 0) return 1;
    return 0;
}
