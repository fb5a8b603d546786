// Headless Controller page frames (the whole launcher frame on page 2)
// over real binding files in a temp folder: snes, whose generic table
// reloads every label from config.ini and keybinds.ini each frame, and
// psx with keybinds.ini and input.ini (keyboard and pad tables). Prints
// the 99th-percentile frame time (goal: at most 2 ms) and the file opens
// and read calls per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/util/file_io.h"
#include "bench_launcher_headless.h"
#include "imgui.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_ui.h"

namespace {

const ConsoleDescriptor* console_row(const char* id) {
    int count = 0;
    const ConsoleDescriptor* rows = launcher_consoles(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].id && !std::strcmp(rows[i].id, id)) return &rows[i];
    return nullptr;
}

long read_syscalls() {
    FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    char line[128];
    long v = -1;
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "syscr:", 6)) v = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return v;
}

int s_opens = 0;
int count_open(void*, const char*) {
    ++s_opens;
    return 0;
}

// case 0: snes keyboard, 1: psx keyboard, 2: psx pad
void BM_controller_page(benchmark::State& state) {
    const int which = int(state.range(0));
    const char* names[3] = {"snes", "psx_keys", "psx_pad"};
    char dir[] = "/tmp/zep_bench_ctrl_XXXXXX";
    if (!mkdtemp(dir)) return;
    char old[4096];
    if (!getcwd(old, sizeof old) || chdir(dir) != 0) return;
    // A real config.ini: a user's other sections around the bindings.
    {
        std::string ini = "[Display]\nScale = 3\nFullscreen = 0\n\n[Sound]\nVolume = 80\n\n";
        for (int i = 0; i < 60; ++i) ini += "; note line " + std::to_string(i) + "\n";
        ini += "[GamepadMap]\nA = a\nB = b\nX = x\nY = y\n";
        FILE* f = std::fopen("config.ini", "w");
        if (f) {
            std::fputs(ini.c_str(), f);
            std::fclose(f);
        }
    }
    HeadlessLauncher ui(which ? "ps" : "snes", 1280, 900);
    std::unique_ptr<LauncherModel> m(new LauncherModel());
    m->console = console_row(which ? "psx" : "snes");
    m->title = "Bench";
    m->platform_name = which ? "PLAYSTATION" : "SUPER NINTENDO";
    m->players = 2;
    m->chord_shortcut = -1;
    m->page = 2;
    m->settings.input_source[0] = which == 2 ? 2 : 1;
    if (which == 2) {
        std::snprintf(m->settings.pad_guid[0], 40, "%s", "030000005e040000e002000000000000");
        std::snprintf(m->pad_name[0], 64, "%s", "Bench Pad");
    }
    std::fflush(stdout);
    binds_load_all(m.get(), "config.ini", nullptr);
    if (which == 2) {
        binds_set_pad(m.get(), 1, 6, 1, 0, 0);  // writes input.ini with this pad's profile
        binds_psx_profile_save(m.get(), 1);
    }
    if (which == 1) binds_set_key_slot(m.get(), 1, 1, 1, 26);  // a duplicate for the warn rule
    FileIoSeam seam{};
    seam.read_errno = count_open;
    std::vector<double> times;
    long reads = 0;
    int frames = 0;
    auto one_frame = [&] { return ui.frame(m.get()); };
    for (int f = 0; f < 10; ++f) one_frame();  // warm-up: atlas, table sizes
    file_io_set_seam(&seam);
    s_opens = 0;
    for (auto _ : state) {
        const long r0 = read_syscalls();
        for (int f = 0; f < 600; ++f) {
            times.push_back(one_frame());
            ++frames;
        }
        reads += read_syscalls() - r0 - 1;  // less the read of /proc/self/io itself
    }
    file_io_set_seam(nullptr);
    const FrameFigures fig = frame_figures(times);
    std::printf("case=%s frames=%zu p50_ms=%.3f p99_ms=%.3f goal_ms=2 file_opens_per_frame=%.2f "
                "read_calls_per_frame=%.2f\n",
                names[which], times.size(), fig.p50, fig.p99, frames ? double(s_opens) / frames : 0.0,
                frames ? double(reads) / frames : 0.0);
    if (chdir(old) != 0) std::perror("chdir");
    std::system((std::string("rm -rf '") + dir + "'").c_str());
}
BENCHMARK(BM_controller_page)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
