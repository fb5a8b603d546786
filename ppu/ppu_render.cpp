// The scan-line render driver: the frame start, the once-per-frame sprite
// tracking pass, the brightness and mosaic tables, the HUD regions and the
// choice between the line-buffer and the per-pixel renderer (which also
// draws every line in BG mode 4, 5 or 6, modes the line renderer lacks).
#include <cstring>

#include "ppu/ppu_internal.h"

void ppu_rebuild_brightness(Ppu* p) {
    const uint32_t b = p->regs.inidisp & 15;
    uint8_t* lut = p->brightness_lut;
    // Brightness 15 keeps the expanded colour and 0 makes every entry zero.
    for (uint32_t c = 0; c < 32; c++) lut[PPU_LUT_FULL + c] = uint8_t(ppu_expand5(c) * b / 15);
    // Indices run to 62 because two 5-bit channels can add up to 31 + 31; sums above 31 saturate
    // at full intensity.
    for (uint32_t c = 32; c < 63; c++) lut[PPU_LUT_FULL + c] = lut[PPU_LUT_FULL + 31];
    // The index is again a sum, halved here: 20 + 31 = 51 reads full entry 25.
    for (uint32_t j = 0; j < 64; j++) lut[PPU_LUT_HALF + j] = lut[PPU_LUT_FULL + (j >> 1)];
}

void ppu_rebuild_mosaic_table(Ppu* p) {
    const int s = ppu_mosaic_size(p);
    uint8_t* t = p->brightness_lut + PPU_LUT_MOSAIC;
    // Each column maps to the left edge of its block, so with size 4 column 6 gives 4. The size
    // must not be zero.
    for (int x = 0; x < 256; x++) t[x] = uint8_t(x - x % s);
}

static bool in_set(const uint8_t* set, int i) { return (set[i >> 3] >> (i & 7)) & 1; }

// Remembers where each sprite was in the previous frame, so the sprite
// stage can tell a sprite that slides sideways from one that appears.
static void track_sprites(Ppu* p) {
    for (int i = 0; i < 128; i++) {
        const uint16_t w0 = p->oam_low[2 * i];
        const uint16_t w1 = p->oam_low[2 * i + 1];
        // Four sprites share a byte, two bits each: sprite 5 uses byte 1, shifted by 2. Bit 0 is
        // bit 8 of x, bit 1 the size.
        const uint8_t hi = uint8_t(p->oam_high[i >> 2] >> (2 * (i & 3)));
        int x = (w0 & 0xFF) | ((hi & 1) << 8);
        // The 9-bit x wraps to the left of the screen once it passes the right margin: 496 becomes
        // -16. With set B on, a sprite outside that set wraps from 256 even if the margin would
        // reach it.
        if (x > p->ws_right + 255 || ((x & 0x100) && p->obj_set_b_on && !in_set(p->obj_set_b, i)))
            x -= 512;
        // Holds y, tile, attributes and size but not x, so only a purely horizontal move keeps the
        // key equal.
        const uint32_t key = uint32_t(w0 >> 8) | uint32_t(w1 & 0xFF) << 8 |
                             uint32_t(w1 >> 8) << 16 | uint32_t((hi >> 1) & 1) << 24;
        if (in_set(p->obj_track_seen, i) && key == p->obj_track_attr[i]) {
            const int d = x - p->obj_track_x[i];
            // A step of 1 to 31 pixels either way refreshes the count to 4; standing still or
            // jumping further uses it up one frame at a time.
            if ((d >= 1 && d <= 31) || (d <= -1 && d >= -31)) p->obj_track_stable[i] = 4;
            else if (p->obj_track_stable[i]) p->obj_track_stable[i]--;
        } else {
            p->obj_track_stable[i] = 0;
            p->obj_track_seen[i >> 3] |= uint8_t(1 << (i & 7));
        }
        p->obj_track_x[i] = int16_t(x);
        p->obj_track_attr[i] = key;
    }
}

// Draws the regions crossing row y over the sprite line and returns 1 if any pixel was written.
// Buffer column 0 is screen x = origin. The caller must preset hud_key, since a pixel lands only
// where its key is lower than the stored one.
int ppu_hud_regions_line(const PpuHudRegion* regions, uint32_t count, int y, int origin, int width,
                         int first_sprite, uint16_t* obj_line, uint16_t* hud_line,
                         uint64_t* hud_key) {
    int drew = 0;
    for (uint32_t k = 0; k < count; k++) {
        const PpuHudRegion& r = regions[k];
        if (!r.pixels || r.id == 0 || r.priority > 3 || r.depth < 0 || r.stride < r.width) continue;
        const int row = y - r.y;
        if (row < 0 || row >= r.height) continue;
        int x0 = r.x - origin;
        int x1 = x0 + r.width;
        // Keeps the unclipped left edge, so a region starting at column -3 reads its source pixel
        // 3 for column 0.
        const int first = x0;
        if (x0 < 0) x0 = 0;
        if (x1 > width) x1 = width;
        // Depth counts from the first sprite, modulo 128, and a lower key is in front: with first
        // sprite 10, depth 10 gives 0 and depth 9 gives 127. At equal depth the lower id wins.
        const uint64_t key =
            ((uint64_t(uint32_t(r.depth - first_sprite)) << 32) & (uint64_t(0x7F) << 32)) | r.id;
        const uint16_t hi = uint16_t((0x24 | r.priority << 6) + (r.color_math ? 0 : 2));
        const uint16_t entry = uint16_t(hi << 8 | (r.color_math ? 0xC0 : 0x80));
        const uint16_t* src = r.pixels + size_t(row) * r.stride;
        for (int i = x0; i < x1; i++) {
            const uint16_t px = src[i - first];
            // Bit 15 marks an opaque pixel. On equal keys the earlier region stays.
            if (!(px & 0x8000) || key >= hud_key[i]) continue;
            obj_line[i] = entry;
            hud_line[i] = px;
            hud_key[i] = key;
            drew = 1;
        }
    }
    return drew;
}

static void clear_row(Ppu* p, int line) {
    if (uint32_t* row = ppu_output_row(p, line)) std::memset(row, 0, size_t(256 + 2 * ppu_ws_extra(p)) * 4);
}

void ppu_render_line(Ppu* p, int line) {
    if (!p || line < 0 || line > 224) return;
    reg_trace_set_render_position(uint32_t(ppu_link_frame()), int16_t(line + 1));

    if (p->obj_track_line < 0 || line < p->obj_track_line || (line == 0 && p->obj_track_line != 0))
        track_sprites(p);
    p->obj_track_line = int16_t(line);

    // The mosaic table follows the size as it changes during the frame (a
    // size written in the NMI shows on this frame, not the next).
    if (ppu_mosaic_size(p) != p->mosaic_size_cache) {
        p->mosaic_size_cache = uint8_t(ppu_mosaic_size(p));
        ppu_rebuild_mosaic_table(p);
    }
    if (line == 0) {
        p->field ^= 1;
        p->mosaic_start = 1;
        p->time_over = 0;
        p->range_over = 0;
        return;
    }
    if ((p->regs.inidisp & 15) != p->brightness_cache) {
        p->brightness_cache = p->regs.inidisp & 15;
        ppu_rebuild_brightness(p);
    }

    // Covers at least columns -ws_extra..255 + ws_extra, four entries at a time.
    ppu_clear_line(p, p->obj_line, PPU_BACKDROP_ENTRY);
    if (p->plane_pixels[4]) std::memset(p->plane_line[4], 0, sizeof p->plane_line[4]);

    const bool blank = p->regs.inidisp & 0x80;
    p->line_has_obj = 0;
    if (!blank) {
        const bool hud = p->hud_region_count != 0;
        if (hud) {
            std::memset(p->hud_line, 0, sizeof p->hud_line);
            // All ones is the farthest key, so any region pixel can claim an untouched column.
            std::memset(p->hud_key, 0xFF, sizeof p->hud_key);
        }
        const int tiles = ppu_obj_line(p, line);
        int hud_drew = 0;
        if (hud) {
            // With sprite priority rotation on, the OAM word address picks the frontmost sprite;
            // at two words per sprite, 0x40 means sprite 32.
            const int first = (p->regs.oamaddh & 0x80) ? p->regs.oamaddl >> 1 : 0;
            hud_drew = ppu_hud_regions_line(p->hud_regions, p->hud_region_count, line - 1,
                                            -PPU_LINE_ORIGIN, PPU_LINE_WIDTH, first, p->obj_line,
                                            p->hud_line, p->hud_key);
        }
        p->line_has_obj = (hud_drew || tiles > 0) ? 1 : 0;
    }

    if (p->output_flags & 1) {
        for (int k = 0; k < 5; k++) {
            // The whole stride is cleared, in bytes, before drawing, so nothing from the previous
            // frame stays in the planes, even on a blanked line.
            if (p->plane_pixels[k] && p->plane_stride[k] && line - 1 < 240)
                std::memset(reinterpret_cast<uint8_t*>(p->plane_pixels[k]) +
                                size_t(line - 1) * p->plane_stride[k],
                            0, p->plane_stride[k]);
        }
        if (blank) clear_row(p, line);
        else if (ppu_mode_per_pixel(p)) ppu_render_line_slow(p, line);
        else ppu_output_line(p, line);
    } else {
        ppu_render_line_slow(p, line);
    }
    // Runs after either renderer, and for blanked lines too.
    if (p->hd_pixels) ppu_render_hd_mode7(p, line);
}
