// CRC-32 and SHA-256 throughput over a 3 MiB buffer, the size of the
// supported cartridge image that both digests run over at boot and in the
// image check. Prints bytes_per_second (MB/s) per digest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/util/checksum.h"

namespace {

constexpr size_t IMAGE_BYTES = 3u << 20;

const std::vector<uint8_t>& image() {
    static const std::vector<uint8_t> buf = [] {
        std::vector<uint8_t> b(IMAGE_BYTES);
        uint32_t x = 0x12345678u;
        for (auto& v : b) {
            x = x * 1664525u + 1013904223u;
            v = uint8_t(x >> 24);
        }
        return b;
    }();
    return buf;
}

void BM_Crc32(benchmark::State& state) {
    const auto& b = image();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(b.data(), b.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_Sha256(benchmark::State& state) {
    const auto& b = image();
    uint8_t out[32];
    for (auto _ : state) {
        sha256(b.data(), b.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

}  // namespace
