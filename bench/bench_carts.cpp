// Whole runs of the CPU-bound test carts (and the SuperFX cart, its GSU
// busy every frame) the way zep_cart_run drives them:
// frame_entry, then the console's renderer into a frame buffer, PPU and APU
// on, everything of the guest on the interpreter. Each cart runs in a child
// process of its own (a fresh console, its own peak memory) for 1,200
// frames and prints, one line per cart:
//   cart=<name> frames_per_s=<f> allocs_per_frame=<a> rss_mib=<peak>
// Images come from <build>/carts; ZEP_BENCH_FRAMES overrides the count.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_cart_image.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "frontend/frontend_wire.h"
#include "ppu/ppu.h"

// Every heap call of the process is counted: the runs must not allocate per
// frame once the console is up.
#include "heap_calls.h"

namespace {

constexpr int k_width = 256;
constexpr int k_height = 224;
alignas(16) uint32_t s_frame[k_width * k_height];

PortDescriptor s_port = bench_port("bench_carts", true);

bool read_image(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + got);
    std::fclose(f);
    return !out->empty();
}

double peak_rss_mib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtod(line + 6, nullptr);
    std::fclose(f);
    return kib / 1024.0;
}

// The child's whole job: boot, a few frames to settle, then the timed run.
int run_cart(const char* name, long frames) {
    std::vector<uint8_t> image;
    const std::string path = bench_cart_image(nullptr, name);
    if (!read_image(path, &image)) {
        std::fprintf(stderr, "bench_carts: cannot read %s\n", path.c_str());
        return 2;
    }
    set_port_descriptor(&s_port);
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    if (!s) {
        std::fprintf(stderr, "bench_carts: %s refused\n", name);
        return 2;
    }
    auto frame = [s] {
        frame_entry(0);
        ppu_set_output(s->ppu, s_frame, k_width * 4, 1);
        port_render_frame();
    };
    for (int i = 0; i < 30; i++) frame();
    const uint64_t allocs_before = g_heap_calls;
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; i++) frame();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t allocs = g_heap_calls - allocs_before;
    std::printf("cart=%s frames_per_s=%.0f allocs_per_frame=%.3f rss_mib=%.1f\n", name, frames / secs,
                double(allocs) / double(frames), peak_rss_mib());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main() {
    console_wire();
    long frames = 1200;
    if (const char* v = std::getenv("ZEP_BENCH_FRAMES")) frames = std::max(1L, std::atol(v));
    static const char* const k_carts[] = {"counter",   "apu_square", "apu_poll",  "insn_test",
                                          "ppu_mode7", "busy_loop",  "superfx_plot"};
    int status_all = 0;
    for (const char* cart : k_carts) {
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) _exit(run_cart(cart, frames));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("cart=%s failed\n", cart);
            status_all = 1;
        }
    }
    return status_all;
}
