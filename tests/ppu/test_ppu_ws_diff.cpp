// Both renderers with extra columns: on seeded scenes where neither has a
// rule of its own (no layer masks, bands, fills or strips, no window
// touching the native border, no mosaic, BG3 widened from line 1) they
// must agree over the whole wide row. And a seeded random run of the
// widescreen setters with arbitrary values, each followed by a random
// scene drawn by both renderers into buffers sized exactly as bound, so
// that a sanitizer build sees any write past the output rows, the planes
// or the scratch lines.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ppu_random_scene.h"
#include "ppu_scene.h"

namespace {

// The line renderer's mosaic blocks left of column 0 and right of 255 are
// placed by its own rule, and a window edge at 0 or 255 stretches over the
// extra columns in the line renderer only: both are taken out. So is forced
// blank: the line renderer clears the whole row, the per-pixel one the
// columns it draws.
void keep_to_shared_rules(Ppu* p) {
    ppu_write_register(p, 0x06, 0);
    ppu_write_register(p, 0x00, uint8_t(p->regs.inidisp & 0x7F));
    static const uint8_t k_wh[4] = {0x26, 0x27, 0x28, 0x29};
    for (int i = 0; i < 4; i++) {
        uint8_t v = p->regs.wh[i];
        if (v == 0) v = 1;
        if (v == 255) v = 254;
        ppu_write_register(p, k_wh[i], v);
    }
}

TEST(WsDiff, RenderersAgreeOverTheWideRow) {
    for (int mode : {0, 1, 7}) {
        int busy = 0;
        for (uint32_t seed = 1; seed <= 16; seed++) {
            Rng r(seed * 104729u + uint32_t(mode));
            Ppu* a = random_scene_ppu(mode, r);
            Ppu* b = ppu_create();
            keep_to_shared_rules(a);
            const int e = 1 + int(r.u(272));
            ppu_ws_configure(a, e);
            ppu_ws_set_sides(a, e / 2 + int(r.u(uint32_t(e) / 2 + 1)), int(r.u(uint32_t(e) + 1)));
            ppu_ws_set_bg3_wide_line(a, 1);
            std::memcpy(static_cast<void*>(b), a, sizeof(Ppu));
            const size_t w = size_t(256 + 2 * e);
            std::vector<uint32_t> fa(w * 224, 0x01010101u), fb(w * 224, 0x01010101u);
            render_random_frame(a, fa.data(), uint32_t(w * 4), 1);
            render_random_frame(b, fb.data(), uint32_t(w * 4), 0);
            for (size_t row = 0; row < 224; row++) {
                const uint32_t* la = &fa[row * w];
                const uint32_t* lb = &fb[row * w];
                if (std::memcmp(la, lb, w * 4) == 0) continue;
                size_t x = 0;
                while (la[x] == lb[x]) x++;
                ADD_FAILURE() << "mode " << mode << " seed " << seed << " extra " << e << " sides " << a->ws_left
                              << "/" << a->ws_right << " row " << row << " column " << int(x) - e << std::hex
                              << " line=" << la[x] << " pixel=" << lb[x];
                break;
            }
            // The sides must carry picture, not just the backdrop.
            std::vector<uint32_t> seen;
            for (size_t row = 0; row < 224; row += 8)
                for (int x = -int(a->ws_left); x < 0; x++) seen.push_back(fa[row * w + size_t(x + e)]);
            std::sort(seen.begin(), seen.end());
            busy += std::unique(seen.begin(), seen.end()) - seen.begin() > 4;
            ppu_free(a);
            ppu_free(b);
        }
        EXPECT_GT(busy, 16 / 3) << "mode " << mode << ": scenes whose left side shows picture";
    }
}

// --- the random run ------------------------------------------------------------

// Arbitrary argument values: the bounds the setters know, then any int.
int any_value(Rng& r) {
    static const int k_edges[] = {0, 1, -1, 2, 7, 8, 127, 128, 129, 200, 224, 240, 255, 256, 257, 271, 272, 273,
                                  300, 528, 1023, 3200, 3203, 3204, 32767, -32768, 65535, 65536, INT_MAX, INT_MIN};
    switch (r.u(3)) {
    case 0: return k_edges[r.u(sizeof k_edges / sizeof k_edges[0])];
    case 1: return int(r.u(600)) - 300;
    default: return int(r.g());
    }
}

void hook_scribble(Ppu* p, int, int screen, void*) {
    // A hook may write its screen's line buffer over the cleared range.
    uint16_t* line = screen ? p->sub_line : p->main_line;
    const int e = p->ws_extra > PPU_WS_MAX ? PPU_WS_MAX : p->ws_extra;
    line[PPU_LINE_ORIGIN - e] = 0x7F01;
    line[PPU_LINE_ORIGIN + 255 + e] = 0x7F01;
}

struct Planes {
    std::vector<uint32_t> px[5];
};

void random_setter(Ppu* p, Rng& r, Planes& planes) {
    auto v = [&r] { return any_value(r); };
    auto u8 = [&r] { return uint8_t(any_value(r)); };
    auto u16 = [&r] { return uint16_t(any_value(r)); };
    auto layer = [&r] { return r.chance(90) ? int(r.u(4)) : any_value(r); };
    switch (r.u(34)) {
    case 0: ppu_ws_configure(p, v()); break;
    case 1: ppu_ws_configure_max(p, v()); break;
    case 2: ppu_ws_set_sides(p, v(), v()); break;
    case 3: ppu_ws_set_hud_anchor(p, v(), v(), v()); break;
    case 4: ppu_ws_set_hud_anchor_full(p, v()); break;
    case 5: ppu_ws_set_hud_anchor_raw(p, v(), v(), v()); break;
    case 6: ppu_ws_set_obj_range_a_count(p, v()); break;
    case 7: ppu_ws_set_obj_range_a(p, v(), v()); break;
    case 8: ppu_ws_set_obj_range_b(p, v(), v()); break;
    case 9: ppu_ws_set_bg3_wide_line(p, u8()); break;
    case 10: {
        uint8_t set[16];
        for (uint8_t& b : set) b = r.byte();
        if (r.chance(50)) ppu_ws_set_obj_set_a(p, r.chance(80) ? set : nullptr);
        else ppu_ws_set_obj_set_b(p, r.chance(80) ? set : nullptr);
        break;
    }
    case 11: ppu_ws_set_bg_mask(p, u8()); break;
    case 12: ppu_set_pixel_plane_mode(p, v()); break;
    case 13: ppu_ws_set_bg_native_mask(p, u8()); break;
    case 14: ppu_ws_set_bg_mirror_mask(p, u8()); break;
    case 15: ppu_ws_set_bg_wrap_mask(p, u8()); break;
    case 16: ppu_ws_set_window_stretch(p, u8(), u8()); break;
    case 17: ppu_ws_set_rows_native(p, layer(), u16(), u16()); break;
    case 18: ppu_ws_set_rows_wrap(p, layer(), u16(), u16()); break;
    case 19: ppu_ws_set_rows_stretch(p, layer(), u16(), u16()); break;
    case 20: ppu_ws_set_edge_shift(p, layer(), u8(), u8()); break;
    case 21: ppu_ws_set_hook_clip(p, layer(), u8(), u8()); break;
    case 22: ppu_ws_set_strip_in(p, int(r.u(3)), layer(), u16(), u16(), u8(), u8()); break;
    case 23: ppu_ws_set_mirror_in(p, int(r.u(3)), layer(), u16(), u16(), u16(), u16()); break;
    case 24: {
        // Half the lists are ordered so that some are accepted.
        PpuStretchRect rects[9];
        int at = any_value(r) % 300;
        for (auto& q : rects) {
            const bool ordered = r.chance(50);
            q[0] = int16_t(ordered ? r.u(200) : uint32_t(v()));
            q[1] = int16_t(ordered ? q[0] + 1 + int(r.u(56)) : v());
            q[2] = int16_t(ordered ? at : v());
            q[3] = int16_t(ordered ? at + 1 + int(r.u(120)) : v());
            at = q[3];
        }
        ppu_ws_set_layer_stretch(p, int(r.u(7)), layer(), u16(), u16(), rects, int(r.u(10)));
        break;
    }
    case 25: ppu_ws_set_layer_edges(p, int(r.u(7)), layer(), u16(), u16(), v(), v(), v(), v()); break;
    case 26: ppu_ws_set_layer_edges(p, int(r.u(6)), int(r.u(4)), 0, 225, int(r.u(60)), 40 + int(r.u(60)),
                                    120 + int(r.u(60)), 200 + int(r.u(57))); break;
    case 27: ppu_clear_plane_rects(p); break;
    case 28: ppu_clear_planes(p); break;
    case 29: {
        const int k = int(r.u(6));
        uint32_t stride = r.chance(70) ? 1024 + 4 * r.u(545) : uint32_t(v());
        if (k < 5 && stride >= 1024 && stride <= 3200) planes.px[k].assign(size_t(stride / 4) * 224, 0);
        ppu_bind_plane(p, k, k < 5 && !planes.px[k].empty() && r.chance(90) ? planes.px[k].data() : nullptr,
                       stride);
        break;
    }
    case 30: ppu_set_plane_rect(p, int(r.u(6)), v(), v(), v(), v(), v()); break;
    case 31: ppu_set_plane_rect(p, int(r.u(5)), int(r.u(800)) - 272, int(r.u(240)), 1 + int(r.u(400)),
                                1 + int(r.u(240)), v()); break;
    case 32: ppu_set_plane_obj_range(p, v(), v()); break;
    default: ppu_set_wide_line_hook(p, r.chance(70) ? hook_scribble : nullptr, nullptr); break;
    }
}

int rounds() {
    const char* v = std::getenv("ZEP_WS_RANDOM_ROUNDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 48;
}

TEST(WsRandom, SettersThenScenesStayInTheirBuffers) {
    const int n = rounds();
    for (int round = 0; round < n; round++) {
        Rng r(uint32_t(round) * 2654435761u + 17u);
        Ppu* p = random_scene_ppu(int(r.u(8)), r);
        Planes planes;
        const int calls = 1 + int(r.u(40));
        for (int i = 0; i < calls; i++) random_setter(p, r, planes);
        const int e = p->ws_extra > PPU_WS_MAX ? PPU_WS_MAX : p->ws_extra;
        ASSERT_LE(p->ws_extra, PPU_WS_MAX) << "round " << round;
        ASSERT_LE(p->ws_left, p->ws_extra) << "round " << round;
        ASSERT_LE(p->ws_right, p->ws_extra) << "round " << round;
        // Mostly rows that hold the picture; now and then narrower ones.
        const uint32_t pitch = r.chance(80) ? uint32_t(256 + 2 * e) * 4 : 4 * r.u(uint32_t(256 + 2 * e));
        for (uint32_t flags : {1u, 0u}) {
            std::vector<uint32_t> fb(size_t(pitch / 4) * 224 + (pitch ? 0 : 1));
            render_random_frame(p, fb.data(), pitch, flags);
        }
        ppu_free(p);
    }
}

} // namespace
