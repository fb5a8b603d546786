// The launcher's text-side costs: a font rebuild with 0, 100 and 1,024
// cached flag glyphs placed into the atlas, and emoji_text_to_glyphs over
// 200 lines a frame for 60 frames, with the heap allocations it makes after
// a warm-up frame (goal: none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_alloc_count.h"
#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_theme.h"
#include "launcher/netplay/emoji_glyphs.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// The UTF-8 of the two regional indicators spelling `cc`.
std::string flag(char a, char b) {
    std::string s;
    for (char ch : {a, b}) {
        const unsigned cp = 0x1F1E6u + unsigned(ch - 'A');
        s += char(0xF0);
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}

// Fills the cache with `n` ready 24 x 18 glyphs at the size the fonts were
// last built for, so the next build places them without re-rendering.
void fill_cache(int n) {
    EmojiGlyphCache& c = emoji_glyph_cache();
    const int size = c.rendered_size;
    c = EmojiGlyphCache{};
    c.rendered_size = size;
    for (int i = 0; i < n; ++i) {
        EmojiGlyphEntry e;
        // Past the 676 two-letter flags the keys only need to be distinct.
        e.key = flag(char('A' + i / 26 % 26), char('A' + i % 26));
        if (i >= 676) e.key += std::to_string(i / 676);
        e.code_point = EMOJI_GLYPH_FIRST + i;
        e.width = 24;
        e.height = 18;
        e.pixels.assign(size_t(24 * 18 * 4), uint8_t(i));
        e.ready = true;
        c.index_of[e.key] = i;
        c.pixel_bytes += e.pixels.size();
        c.entries.push_back(std::move(e));
    }
    c.new_glyphs = true;
}

const std::string LATIN = std::string(ZEP_SOURCE_DIR) + "/assets/fonts/LatoLatin-Regular.ttf";

void BM_fonts_build(benchmark::State& state) {
    const int flags = int(state.range(0));
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    const LauncherTheme theme = launcher_theme_for_family("snes");
    launcher_fonts_build(theme, LATIN.c_str(), "", "", "", 1.0f);  // sets the cache's rendered size
    fill_cache(flags);
    double total_ms = 0;
    int builds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        launcher_fonts_build(theme, LATIN.c_str(), "", "", "", 1.0f);
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++builds;
    }
    int placed = 0;
    for (const EmojiGlyphEntry& e : emoji_glyph_cache().entries) placed += e.atlas_glyph_id >= 0;
    std::printf("fonts_build flags=%d placed=%d builds=%d mean_ms=%.3f\n", flags, placed, builds,
                builds ? total_ms / builds : 0.0);
    fill_cache(0);
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_fonts_build)->Arg(0)->Arg(100)->Arg(1024)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_emoji_text_to_glyphs(benchmark::State& state) {
    fill_cache(676);  // every line's flag has a glyph
    if (emoji_glyph_cache().rendered_size <= 0) emoji_glyph_cache().rendered_size = 16;  // as after a font build
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        std::string line = "Player " + std::to_string(i) + " ";
        line += flag(char('A' + i % 26), char('A' + (i / 26) % 26));
        line += " says hello \xF0\x9F\x98\x80 to the lobby";
        lines.push_back(line);
    }
    char out[256];
    int replaced = 0;
    for (const std::string& l : lines) {  // warm-up frame
        emoji_text_to_glyphs(l.c_str(), out, sizeof out);
        replaced += std::string(out) != l;
    }
    uint64_t allocs = 0;
    double total_us = 0;
    int frames = 0;
    for (auto _ : state) {
        const uint64_t a0 = g_allocs.load();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < 60; ++f)
            for (const std::string& l : lines) emoji_text_to_glyphs(l.c_str(), out, sizeof out);
        total_us += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        allocs += g_allocs.load() - a0;
        frames += 60;
        benchmark::DoNotOptimize(out);
    }
    std::printf("emoji_text_to_glyphs lines=200 replaced=%d frames=%d us_per_frame=%.2f allocs_after_warmup=%llu goal_allocs=0\n",
                replaced, frames, frames ? total_us / frames : 0.0, static_cast<unsigned long long>(allocs));
    fill_cache(0);
}
BENCHMARK(BM_emoji_text_to_glyphs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
