// The host output's extra mixers: audio_render at 48 kHz in 800-frame
// blocks with an MSU-1 track and 8 clip voices playing, and each mixer on
// its own. Figures: x_realtime (seconds of audio per second of work) and
// allocs_per_block (heap calls per block after the first; must be 0).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apu/audio_output.h"
#include "apu/clip_mixer.h"
#include "apu/msu1.h"

#include "heap_calls.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 800;

// A pack with one long track (10 s of a ramp, looping) in a temp folder.
std::string make_pack() {
    static std::string base;
    if (!base.empty()) return base;
    char tmpl[] = "/tmp/zep_bench_msu1_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d) std::abort();
    base = std::string(d) + "/bench";
    FILE* f = std::fopen((base + "-1.pcm").c_str(), "wb");
    if (!f) std::abort();
    const uint8_t header[8] = {'M', 'S', 'U', '1', 0, 0, 0, 0};
    std::fwrite(header, 1, 8, f);
    for (int i = 0; i < 441000; ++i) {
        const int16_t s[2] = {static_cast<int16_t>((i * 37) & 0x3FFF), static_cast<int16_t>(-((i * 53) & 0x3FFF))};
        std::fwrite(s, sizeof s, 1, f);
    }
    std::fclose(f);
    return base;
}

void start_track() {
    setenv("ORVIK_MSU1", make_pack().c_str(), 1);
    msu1_init();
    msu1_write(0x2004, 1);
    msu1_write(0x2005, 0);
    msu1_write(0x2006, 200);
    msu1_write(0x2007, 3);  // play, repeat
}

void start_clips() {
    static uint32_t id = 0;
    if (!id) {
        std::vector<int16_t> s(2 * 22050);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i * 91) & 0x1FFF);
        id = clip_mixer_load(s.data(), 22050, 22050, 2);
    }
    clip_mixer_stop_all();
    for (int v = 0; v < 8; ++v) {
        const uint32_t h = clip_mixer_play_loop(id, 60 + v * 10, 0, 0);
        clip_mixer_set_pitch(h, 700 + v * 100);
    }
}

void report(benchmark::State& state, uint64_t heap_calls) {
    const double audio_seconds = static_cast<double>(state.iterations()) * BLOCK / RATE;
    state.counters["x_realtime"] =
        benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
    state.counters["allocs_per_block"] = static_cast<double>(heap_calls) / static_cast<double>(state.iterations());
}

void BM_AudioRenderTrackAndClips(benchmark::State& state) {
    audio_set_output_rate(RATE);
    start_track();
    start_clips();
    std::vector<int16_t> out(2 * BLOCK);
    audio_render(out.data(), BLOCK, 2);  // the first block may allocate
    const uint64_t before = g_heap_calls;
    for (auto _ : state) {
        audio_render(out.data(), BLOCK, 2);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, g_heap_calls - before);
}

void BM_Msu1Stream(benchmark::State& state) {
    audio_set_output_rate(RATE);
    start_track();
    std::vector<int16_t> out(2 * BLOCK);
    msu1_stream(out.data(), BLOCK);
    const uint64_t before = g_heap_calls;
    for (auto _ : state) {
        msu1_stream(out.data(), BLOCK);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, g_heap_calls - before);
}

void BM_ClipMixer8Voices(benchmark::State& state) {
    start_clips();
    std::vector<int16_t> out(2 * BLOCK);
    const uint64_t before = g_heap_calls;
    for (auto _ : state) {
        clip_mixer_mix(out.data(), BLOCK, RATE, 2);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, g_heap_calls - before);
}

}  // namespace

BENCHMARK(BM_AudioRenderTrackAndClips);
BENCHMARK(BM_Msu1Stream);
BENCHMARK(BM_ClipMixer8Voices);
