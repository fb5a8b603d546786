// Package transfer and the analysis every edit runs: the install of a
// 256 MiB archive (peak resident memory of the installing process against
// twice the archive plus 64 MiB), packing and the first digest of a
// 100 MiB package, a repeat digest from the cache, and the conflict
// analysis over 100 packages of 10 features.
//
// Figures: ms per install, pack and first digest; peak_rss_mib and
// rss_limit_mib for the install; us per cached digest and per analysis.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "mods/mods_catalog.h"
#include "mods/mods_install.h"

namespace {

// Builds packages from generated files in temporary folders and measures the mods functions on
// them. The install case writes one archive, then installs it in a forked child per iteration,
// which sends its peak memory back through a pipe. The pack and digest cases share a package that
// is built on first use. The analysis case overwrites the global runtime that the digest cases
// rely on, and the shared fixture sets that up only once, so the analysis has to stay registered
// last.
const std::string k_sha(64, 'a');

struct Scratch {
    std::string path;
    Scratch() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zep_bench_mods_XXXXXX";
        const char* made = mkdtemp(tmpl);
        path = made ? made : "/tmp";
    }
    ~Scratch() {
        // The error_code overload reports a failed removal here instead of throwing, which would
        // end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The id goes into the TOML text unescaped, so it must hold no quotes or backslashes.
std::string manifest(const std::string& id) {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"1\"\nname = \"N\"\n[[target]]\ngame_id = \"g\"\n"
           "rom_sha256 = \"" + k_sha + "\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
}

// A file of `size` bytes written in 1 MiB chunks.
bool write_pattern(const std::string& path, size_t size, uint8_t seed) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> chunk(1u << 20);
    // i * 31 repeats every 256 bytes; i >> 9 shifts the pattern by one every 512. With seed 0,
    // byte 0 is 0 and byte 512 is 15872 + 1, which wraps to 1. Different seeds keep files of equal
    // size from being identical.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = uint8_t(i * 31 + (i >> 9) + seed);
    for (size_t done = 0; done < size; done += chunk.size())
        std::fwrite(chunk.data(), 1, std::min(chunk.size(), size - done), f);
    return std::fclose(f) == 0;
}

// The archive of a package holding a manifest and one big file, made by
// the pack writer; the buffer is gone again before the install is timed.
bool write_big_archive(const std::string& scratch, const std::string& path, size_t big) {
    const std::string dir = scratch + "/src";
    std::filesystem::create_directories(dir);
    const std::string m = manifest("big");
    FILE* f = std::fopen((dir + "/manifest.toml").c_str(), "wb");
    if (!f || std::fwrite(m.data(), 1, m.size(), f) != m.size() || std::fclose(f) != 0) return false;
    if (!write_pattern(dir + "/big.bin", big, 0)) return false;
    std::vector<uint8_t> zip;
    if (!mods_pack_package(dir, &zip, nullptr)) return false;
    // The source goes before the archive is written, so the disk never holds both big files at
    // once.
    std::filesystem::remove_all(dir);
    FILE* out = std::fopen(path.c_str(), "wb");
    return out && std::fwrite(zip.data(), 1, zip.size(), out) == zip.size() && std::fclose(out) == 0;
}

// ru_maxrss is a high-water mark that never falls within a process. Packing has already raised it
// here, so every install is measured in a child of its own.
void BM_Install256MiB(benchmark::State& state) {
    Scratch s;
    const std::string archive = s.path + "/big.snesmod";
    const size_t big = (256u << 20) - 4096;
    if (!write_big_archive(s.path, archive, big)) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    // The limit follows the size the packer really produced, not the nominal 256 MiB.
    const double archive_mib = double(std::filesystem::file_size(archive)) / (1 << 20);
    double peak = 0;
    for (auto _ : state) {
        // Removes what the previous iteration installed, so each install starts without a mods
        // folder.
        std::filesystem::remove_all(s.path + "/mods");
        int fds[2];
        if (pipe(fds) != 0) break;
        const pid_t child = fork();
        if (child == 0) {
            ModRuntime rt;
            rt.root = s.path + "/mods";
            std::string id, version, error;
            const bool ok = mods_install_archive(rt, archive, &id, &version, &error, false);
            struct rusage ru;
            getrusage(RUSAGE_SELF, &ru);
            // -1 tells the parent that the install failed; a real peak is in KiB and positive.
            const long kib = ok ? ru.ru_maxrss : -1;
            if (write(fds[1], &kib, sizeof kib) != ssize_t(sizeof kib)) _exit(2);
            // _exit skips static destructors and the stdio buffers copied from the parent, so the
            // child neither prints pending output a second time nor removes a folder the parent
            // still uses.
            _exit(ok ? 0 : 1);
        }
        // The parent has to drop its own write end first; otherwise the read below would wait
        // forever if the child died without writing.
        close(fds[1]);
        long kib = -1;
        if (read(fds[0], &kib, sizeof kib) != ssize_t(sizeof kib)) kib = -1;
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (kib < 0) state.SkipWithError("install failed");
        // Keeps the largest peak of the iterations, in MiB. A failed run's -1 is below the
        // starting 0 and so leaves it unchanged.
        peak = std::max(peak, double(kib) / 1024.0);
    }
    state.counters["peak_rss_mib"] = peak;
    // Only reported beside the peak, not enforced: an archive of exactly 256 MiB would give 2 *
    // 256 + 64 = 576.
    state.counters["rss_limit_mib"] = 2 * archive_mib + 64;
}
BENCHMARK(BM_Install256MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

struct PackFixture {
    Scratch s;
    // Initialised from s.path, so s must stay declared above it.
    std::string root = s.path + "/mods";
    PackFixture() {
        const std::string dir = root + "/packages/pkg/1";
        std::filesystem::create_directories(dir);
        FILE* f = std::fopen((dir + "/manifest.toml").c_str(), "wb");
        const std::string m = manifest("pkg");
        std::fwrite(m.data(), 1, m.size(), f);
        std::fclose(f);
        // Ten parts of 10 MiB make the 100 MiB, each with its own seed.
        for (int i = 0; i < 10; ++i) write_pattern(dir + "/part" + std::to_string(i) + ".bin", 10u << 20, uint8_t(i));
        mods_init(root.c_str(), "g", k_sha.c_str());
    }
};

// The static is built by whichever benchmark calls this first, ahead of its timed loop, and its
// folder lasts until the program exits.
PackFixture& pack_fixture() {
    static PackFixture fx;
    return fx;
}

void BM_Pack100MiB(benchmark::State& state) {
    PackFixture& fx = pack_fixture();
    const std::string dir = fx.root + "/packages/pkg/1";
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!mods_pack_package(dir, &out, nullptr)) state.SkipWithError("pack failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (100 << 20));
}
BENCHMARK(BM_Pack100MiB)->Unit(benchmark::kMillisecond);

void BM_DigestFirst100MiB(benchmark::State& state) {
    pack_fixture();
    ModRuntime& rt = mods_runtime();
    std::string digest;
    for (auto _ : state) {
        // Emptied in every iteration so that no digest from an earlier one can be reused.
        rt.package_digest_cache.clear();
        if (!mods_compute_package_digest(rt, "pkg", "1", &digest)) state.SkipWithError("digest failed");
    }
}
BENCHMARK(BM_DigestFirst100MiB)->Unit(benchmark::kMillisecond);

void BM_DigestCached(benchmark::State& state) {
    pack_fixture();
    char digest[65];
    // This untimed call has the digest computed before the loop, even when this benchmark is run
    // alone.
    if (mods_package_digest("pkg", "1", digest, sizeof digest) != 1) state.SkipWithError("digest failed");
    for (auto _ : state) benchmark::DoNotOptimize(mods_package_digest("pkg", "1", digest, sizeof digest));
}
BENCHMARK(BM_DigestCached)->Unit(benchmark::kMicrosecond);

// 100 packages of 10 features, every other feature enabled, each enabled
// one with an optional resource left unchosen.
void BM_RefreshAnalysis100x10(benchmark::State& state) {
    ModRuntime& rt = mods_runtime();
    rt = ModRuntime{};
    rt.initialised = true;
    rt.target_game_id = "g";
    rt.target_rom_sha256 = k_sha;
    for (int p = 0; p < 100; ++p) {
        PackageManifest m;
        m.id = "pkg" + std::to_string(p);
        m.version = "1";
        m.targets.push_back({"g", k_sha});
        for (int f = 0; f < 10; ++f) {
            ModFeature feat;
            feat.id = "f" + std::to_string(f);
            // f0, f2, f4, f6 and f8 are on: 5 per package, 500 in the whole catalog.
            feat.default_enabled = f % 2 == 0;
            m.features.push_back(feat);
            ModResource r;
            r.feature = feat.id;
            // Every resource has the same id; the feature field is what tells those of one package
            // apart.
            r.id = "r";
            r.required = false;
            m.resources.push_back(r);
        }
        rt.catalog[m.id]["1"] = m;
    }
    for (auto _ : state) {
        mods_refresh_analysis();
        benchmark::DoNotOptimize(rt.conflicts.data());
    }
    if (!rt.analysis_ok) state.SkipWithError("unexpected conflicts");
    // Frees the catalog and leaves an empty runtime, not the one that was there before.
    rt = ModRuntime{};
}
BENCHMARK(BM_RefreshAnalysis100x10)->Unit(benchmark::kMicrosecond);

}  // namespace
