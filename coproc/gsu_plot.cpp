// SuperFX plotter: character addresses, the two pixel caches, PLOT, the
// flush into the bit planes of cartridge RAM, and RPIX.
#include <cstring>

#include "coproc/gsu_internal.h"

// Turns SuperFX pixels into bit planes. gsu_plot gathers the pixels of one eight-pixel row in the
// primary cache; a full row, or a plot to another row, moves it to the secondary, whose old
// content is flushed first. The flush and gsu_rpix locate a row through the same gsu_plot_address.
// During a replay in extension mode 1, PLOT and RPIX bypass all this and use the side buffers.
uint32_t gsu_plane_count(uint8_t scmr) {
    static const uint8_t planes[4] = {2, 4, 4, 8};
    return planes[scmr & 3];
}

// Characters run down columns of 16, 20 or 24, or in 16 x 16 blocks when por bit 4 or height 3
// asks for it. With scbr 0, four planes and height 0, (9, 17) is character 2 + 1 * 16 = 18, row 1:
// 0x700000 + 18 * 32 + 2 = 0x700242.
uint32_t gsu_plot_address(uint8_t scbr, uint8_t scmr, uint8_t por, uint32_t x, uint32_t y) {
    x &= 255;
    const uint32_t height = ((scmr >> 5) & 1) * 2 + ((scmr >> 2) & 1);
    uint32_t ch;
    if ((por & 0x10) || height == 3) {
        ch = ((y >> 3) & 15) << 4 | ((x >> 3) & 15) | ((x >> 7) & 1) << 8 | ((y >> 7) & 1) << 9;
    } else {
        static const uint32_t column[3] = {16, 20, 24};
        ch = ((y >> 3) & 31) + (x >> 3) * column[height];
    }
    return 0x700000u + uint32_t(scbr) * 1024 + ch * gsu_plane_count(scmr) * 8 + (y & 7) * 2;
}

// scbr 255 alone adds 0x3FC00 and reaches bank 0x73, so a character can lie outside RAM.
static inline bool in_ram_banks(uint32_t address) {
    const uint32_t bank = address >> 16;
    return bank == 0x70 || bank == 0x71;
}

// The byte offset of plane i of a character row.
static inline uint32_t plane_offset(uint32_t i) { return (i >> 1) * 16 + (i & 1); }

// Bit k of the result is bit i of slot k: the eight bits sit 8 apart, and
// the multiply moves bit 8k to bit 56 + k with no two partial products
// meeting in one place.
static inline uint8_t plane_byte(uint64_t pixels, uint32_t i) {
    static_assert(sizeof(GsuPixelCache::pixel) == 8);
    const uint64_t bits = (pixels >> i) & 0x0101010101010101ull;
    return uint8_t((bits * 0x0102040810204080ull) >> 56);
}

void gsu_flush_pixel_cache(Gsu* g, GsuPixelCache* c) {
    const GsuState& s = g->st;
    const uint32_t x = (c->tag & 31u) * 8, y = c->tag >> 5;
    const uint32_t a = gsu_plot_address(s.scbr, s.scmr, s.por, x, y);
    const uint32_t planes = gsu_plane_count(s.scmr), m = gsu_access_cost(g);
    uint64_t pixels;
    // Needs a little-endian host: slot 0, the rightmost pixel, must land in the low byte.
    std::memcpy(&pixels, c->pixel, sizeof pixels);
    for (uint32_t i = 0; i < planes; ++i) {
        uint8_t byte = plane_byte(pixels, i);
        const uint32_t address = a + plane_offset(i);
        const bool ok = in_ram_banks(address);
        uint8_t* cell = ok ? &g->ram[address & g->ram_mask] : nullptr;
        // Slots without a mask bit can hold stale pixels, so the RAM byte supplies them. That read
        // costs a second access: four planes at 6 cycles take 48 instead of 24.
        if (c->mask != 0xFF) {
            gsu_charge(g, m);
            const uint8_t old = cell ? *cell : 0;
            byte = uint8_t((old & ~c->mask) | (byte & c->mask));
        }
        gsu_charge(g, m);
        if (cell) *cell = byte;
    }
    c->mask = 0;
}

void gsu_plot(Gsu* g) {
    GsuState& s = g->st;
    if (g->replaying && g->extension_mode == 1) {
        gsu_wide_plot(g);
        return;
    }
    const uint32_t x = s.r[1].value, y = s.r[2].value & 0xFF;
    const uint8_t colr = s.colr, por = s.por;
    const bool eight = (s.scmr & 3) == 3;
    bool skip = false;
    // Tested before dithering, so with fewer than eight planes colr 0x50 is skipped even where the
    // high nibble would be drawn.
    if (!(por & 1)) skip = eight ? ((por & 8) ? (colr & 0x0F) == 0 : colr == 0) : (colr & 0x0F) == 0;
    if (!skip) {
        uint8_t c = colr;
        if ((por & 2) && !eight) c = ((x ^ y) & 1) ? uint8_t(colr >> 4) : uint8_t(colr & 0x0F);
        const uint16_t tag = uint16_t(y << 5 | ((x >> 3) & 31));
        const uint32_t slot = 7 - (x & 7);
        GsuPixelCache& p = s.primary;
        if (tag == p.tag) {
            p.pixel[slot] = c;
            p.mask = uint8_t(p.mask | 1u << slot);
            if (p.mask == 0xFF) {
                if (s.secondary.mask) gsu_flush_pixel_cache(g, &s.secondary);
                s.secondary = p;
                p.mask = 0;
            }
        } else {
            // The secondary must reach RAM before it is overwritten, or its pixels are lost.
            if (s.secondary.mask) gsu_flush_pixel_cache(g, &s.secondary);
            s.secondary = p;
            p.tag = tag;
            p.mask = uint8_t(1u << slot);
            p.pixel[slot] = c;
        }
    }
    // R1 advances for a skipped pixel too.
    s.r[1].value = uint16_t(s.r[1].value + 1);
    s.r[1].written = 1;
}

uint16_t gsu_rpix(Gsu* g) {
    GsuState& s = g->st;
    if (g->replaying && g->extension_mode == 1) return gsu_wide_rpix(g);
    // Oldest first: both caches can hold the same row, and the primary's newer pixels must win.
    if (s.secondary.mask) gsu_flush_pixel_cache(g, &s.secondary);
    if (s.primary.mask) gsu_flush_pixel_cache(g, &s.primary);
    const uint32_t x = s.r[1].value, y = s.r[2].value & 0xFF;
    const uint32_t a = gsu_plot_address(s.scbr, s.scmr, s.por, x, y);
    const uint32_t planes = gsu_plane_count(s.scmr), m = gsu_access_cost(g);
    uint16_t v = 0;
    for (uint32_t i = 0; i < planes; ++i) {
        gsu_charge(g, m);
        const uint32_t address = a + plane_offset(i);
        const uint8_t b = in_ram_banks(address) ? g->ram[address & g->ram_mask] : 0;
        v = uint16_t(v | ((b >> (7 - (x & 7))) & 1) << i);
    }
    return v;
}

// Reads neither pixel cache, so recent plots show up only after a flush.
uint8_t gsu_decode_pixel(const Gsu* g, const uint8_t* ram, uint32_t ram_size, uint32_t x, uint32_t y) {
    const GsuState& s = g->st;
    const uint32_t a = gsu_plot_address(s.scbr, s.scmr, s.por, x, y) - 0x700000u;
    const uint32_t planes = gsu_plane_count(s.scmr);
    uint8_t v = 0;
    for (uint32_t i = 0; i < planes; ++i) {
        const uint32_t at = a + plane_offset(i);
        const uint8_t b = at < ram_size ? ram[at] : 0;  // past the RAM: nothing there
        v = uint8_t(v | ((b >> (7 - (x & 7))) & 1) << i);
    }
    return v;
}
