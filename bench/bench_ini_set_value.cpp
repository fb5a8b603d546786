// One key set in a 1,000-line INI file on tmpfs, the way config.ini and the
// binding files are rewritten: a whole read and a whole crash-safe rewrite
// per key. Timed with the file and directory syncs (as a user's run does)
// and without them (the rewriter's own cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/bindings/binds.h"

namespace {

const std::string& ini_path() {
    // The exit handler outlives the string, so it reads a plain copy.
    static char s_dir[64];
    static const std::string path = [] {
        std::snprintf(s_dir, sizeof s_dir, "%s",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm/zep_bench_XXXXXX" : "/tmp/zep_bench_XXXXXX");
        if (!mkdtemp(s_dir)) std::abort();
        std::atexit([] { std::system((std::string("rm -rf '") + s_dir + "'").c_str()); });
        return std::string(s_dir) + "/config.ini";
    }();
    return path;
}

// 1,000 lines: 40 sections of a header, 22 keys, a comment and a blank.
void write_fixture() {
    FILE* f = std::fopen(ini_path().c_str(), "wb");
    if (!f) std::abort();
    for (int s = 0; s < 40; ++s) {
        std::fprintf(f, "[Section%d]\n", s);
        for (int k = 0; k < 22; ++k) std::fprintf(f, "Key%d = value %d of section %d\n", k, k, s);
        std::fprintf(f, "# a comment kept as it is\n\n");
    }
    std::fclose(f);
}

void run(benchmark::State& state, bool sync) {
    write_fixture();
    FileIoSeam seam{};
    seam.skip_sync = sync ? 0 : 1;
    file_io_set_seam(&seam);
    int n = 0;
    for (auto _ : state) {
        // A key in the middle of the file, alternating values so each
        // rewrite changes a line.
        ini_set_value(ini_path().c_str(), "Section20", "Key11", (n++ & 1) ? "on" : "off");
    }
    file_io_set_seam(nullptr);
    state.counters["lines"] = 1000;
}

void BM_IniSetValueNoSync(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_IniSetValueNoSync)->Unit(benchmark::kMicrosecond);

void BM_IniSetValueSync(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_IniSetValueSync)->Unit(benchmark::kMicrosecond);

}  // namespace
