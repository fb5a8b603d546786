// Choosing a 64 MiB cartridge (one read, CRC-32, SHA-256 and SHA-1 over
// it; goal: at most 1 s) and the launcher's SHA-1 alone (goal: at least
// 400 MB/s), on tmpfs when there is one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "launcher/launcher_media.h"
#include "launcher/launcher_model_init.h"

namespace {

constexpr size_t ROM_SIZE = 64u << 20;

// The static initialiser runs once, so the first call writes the file and later calls return the
// same path. The exit handler reads s_dir rather than path: path finishes construction after the
// handler is registered, so it is destroyed before the handler runs, while the plain char array
// stays readable.
const std::string& rom_path() {
    static char s_dir[64];
    static const std::string path = [] {
        std::snprintf(s_dir, sizeof s_dir, "%s",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm/zep_bench_XXXXXX" : "/tmp/zep_bench_XXXXXX");
        if (!mkdtemp(s_dir)) std::abort();
        std::atexit([] { std::system((std::string("rm -rf '") + s_dir + "'").c_str()); });
        const std::string p = std::string(s_dir) + "/big.sfc";
        std::vector<uint8_t> bytes(ROM_SIZE);
        uint32_t x = 12345;
        // A fixed seed gives the same bytes on every run. The multiply wraps modulo 2^32, and the
        // top byte is kept because the low bits of such a generator repeat after short periods.
        for (auto& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
        std::fclose(f);
        return p;
    }();
    return path;
}

void BM_rom_select_64mib(benchmark::State& state) {
    static const uint8_t sha256_list[1][32] = {};
    static const char* const sha1_list[1] = {"0000000000000000000000000000000000000000"};
    // Declared before the model, which is given its address, so it outlives the model.
    LauncherDescriptor d{};
    d.check_crc32 = 1;
    d.expected_sha256 = sha256_list;
    d.expected_sha256_count = 1;
    d.expected_sha1 = sha1_list;
    d.expected_sha1_count = 1;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &d, nullptr);
    // Fetched before the loop so that creating the 64 MiB file is not timed.
    const std::string& p = rom_path();
    for (auto _ : state) {
        rom_select(m.get(), p.c_str());
        benchmark::DoNotOptimize(m->source_sha1[0]);
    }
    // The file's size counts once per selection, however many digests run over it: 10 iterations
    // report 640 MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ROM_SIZE));
}
BENCHMARK(BM_rom_select_64mib)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_launcher_sha1(benchmark::State& state) {
    std::vector<uint8_t> data(16u << 20, 0x5A);
    uint8_t out[20];
    for (auto _ : state) {
        launcher_sha1(data.data(), data.size(), out);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_launcher_sha1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The core's SHA-256 over the same bytes, for scale on a busy machine.
void BM_launcher_sha256(benchmark::State& state) {
    // Same size and fill as the SHA-1 case, so the two rates compare directly.
    std::vector<uint8_t> data(16u << 20, 0x5A);
    uint8_t out[32];
    for (auto _ : state) {
        launcher_sha256(data.data(), data.size(), out);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_launcher_sha256)->Unit(benchmark::kMillisecond);

}  // namespace
