// The whole program as a benchmark: zep_sdl runs the demo cart for 3600
// frames unpaced and without audio under SDL's dummy drivers, and reports
// the frame rate it printed in its own run summary (goal: 1,000 frames/s).
// The default window scale (3) includes the dummy renderer's software
// scaling of every presented frame; scale 1 shows the rest of the frame.
// zep_sdl and the demo cart are found beside this program's build
// directory, or named by ZEP_BENCH_PROGRAM and ZEP_BENCH_ROM.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
fs::path build_dir() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    return fs::path(self).parent_path().parent_path();  // <build>/bench/bench_program
}

std::string env_or(const char* name, const fs::path& fallback) {
    const char* v = getenv(name);
    return v && v[0] ? std::string(v) : fallback.string();
}

// Runs the program once; the fps= figure of its summary, or -1. `driver`
// names SDL's video driver, or is empty for the display in DISPLAY.
double run_once(const std::string& exe, const std::string& dir, int scale, const char* driver) {
    const std::string video = driver[0] ? std::string("SDL_VIDEO_DRIVER=") + driver + " " : std::string();
    std::string cmd = "cd '" + dir + "' && " + video + "SDL_AUDIO_DRIVER=dummy HOME='" + dir + "' '" + exe +
                      "' --rom demo.sfc --frames 3600 --no-pace --no-audio --scale " + std::to_string(scale) +
                      " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[512];
    double fps = -1;
    while (fgets(line, sizeof line, p)) {
        const char* at = strstr(line, " fps=");
        if (strncmp(line, "frames=", 7) == 0 && at) fps = strtod(at + 5, nullptr);
    }
    return pclose(p) == 0 ? fps : -1;
}

// Three runs at the scale of range(0), in a scratch folder of their own.
void run_program(benchmark::State& state, const char* driver, const char* tag) {
    const fs::path build = build_dir();
    const std::string exe = env_or("ZEP_BENCH_PROGRAM", build / "zep_sdl");
    const std::string rom = env_or("ZEP_BENCH_ROM", build / "carts" / "demo.sfc");
    const fs::path dir = fs::temp_directory_path() / (std::string(tag) + std::to_string(getpid()));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::exists(exe) || !fs::copy_file(rom, dir / "demo.sfc", fs::copy_options::overwrite_existing, ec)) {
        state.SkipWithError(("needs " + exe + " and " + rom).c_str());
        return;
    }
    const int scale = static_cast<int>(state.range(0));
    double sum = 0;
    int runs = 0;
    for (auto _ : state) {
        double fps = run_once(exe, dir.string(), scale, driver);
        if (fps < 0) {
            state.SkipWithError("zep_sdl did not finish the run");
            break;
        }
        sum += fps;
        ++runs;
    }
    fs::remove_all(dir, ec);
    if (runs) {
        state.counters["frames_per_s"] = sum / runs;
        state.counters["ms_per_frame"] = 1000.0 * runs / sum;
    }
}

void BM_Program3600Frames(benchmark::State& state) { run_program(state, "dummy", "zep_bench_program_"); }
BENCHMARK(BM_Program3600Frames)->Arg(3)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

// The same run on the X display named by DISPLAY (an Xvfb for instance)
// with the settings' defaults, so the OpenGL presenter draws every frame.
// Under a software GL the figure is mostly the rasteriser and the copy of
// each swapped frame to the server.
void BM_Program3600FramesOnDisplay(benchmark::State& state) {
    const char* display = getenv("DISPLAY");
    if (!display || !display[0]) {
        state.SkipWithError("needs DISPLAY (an X server such as Xvfb)");
        return;
    }
    run_program(state, "", "zep_bench_display_");
}
BENCHMARK(BM_Program3600FramesOnDisplay)->Arg(3)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);
}  // namespace
