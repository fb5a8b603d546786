#include "ppu_random_scene.h"

#include "ppu/ppu_internal.h"  // the PPU's own tests see its record

void random_scene(Ppu* p, int mode, Rng& r) {
    for (uint16_t& w : p->vram) w = uint16_t(r.g());
    for (uint16_t& w : p->cgram) w = uint16_t(r.g()) & 0x7FFF;
    for (uint16_t& w : p->oam_low) w = uint16_t(r.g());
    for (uint8_t& b : p->oam_high) b = r.byte();
    // Keep most sprites small enough to leave room for the BG layers.
    for (int i = 0; i < 128; i++)
        if (r.chance(60)) p->oam_low[2 * i] = uint16_t((p->oam_low[2 * i] & 0xFF) | (240 << 8));

    auto w = [p](uint8_t reg, uint8_t v) { ppu_write_register(p, reg, v); };
    w(0x00, r.chance(5) ? 0x80 : uint8_t(1 + r.u(15)));
    w(0x01, r.byte());
    w(0x02, r.byte());
    w(0x03, uint8_t(r.byte() & 0x81));
    uint8_t bgmode = uint8_t(mode | (r.byte() & 0xF0));
    if (mode == 1 && r.chance(50)) bgmode |= 8;
    w(0x05, bgmode);
    const bool mosaic_ok = mode == 0 || mode == 1 || mode == 7;
    const uint8_t mosaic = mosaic_ok && r.chance(40) ? r.byte() : 0;
    w(0x06, mosaic);
    for (uint8_t reg = 0x07; reg <= 0x0C; reg++) w(reg, r.byte());
    for (uint8_t reg = 0x0D; reg <= 0x14; reg++) {
        w(reg, r.byte());
        w(reg, r.byte());
    }
    w(0x1A, uint8_t(r.byte() & 0xC3));
    for (uint8_t reg = 0x1B; reg <= 0x20; reg++) {
        w(reg, r.byte());
        // Mostly scales of one to three texels per column, so a line shows
        // many tiles; now and then any value.
        static const uint8_t k_scale[4] = {0x01, 0x02, 0xFF, 0xFE};
        const bool diag = reg == 0x1B || reg == 0x1E;
        uint8_t hi = r.byte();
        if (reg <= 0x1E && r.chance(80)) hi = diag ? k_scale[r.u(4)] : uint8_t(r.u(3) - 1);
        w(reg, hi);
    }
    for (uint8_t reg = 0x23; reg <= 0x2B; reg++) w(reg, r.byte());
    w(0x2C, uint8_t(r.byte() | 0x01)); // BG1 always on the main screen
    w(0x2D, r.byte());
    uint8_t tmw = r.byte(), tsw = r.byte();
    if (mosaic & 0xF0) {
        tmw &= uint8_t(~(mosaic & 15));
        tsw &= uint8_t(~(mosaic & 15));
    }
    w(0x2E, tmw);
    w(0x2F, tsw);
    w(0x30, uint8_t(r.byte() & 0xFE));
    w(0x31, r.byte());
    w(0x32, r.byte());
    w(0x32, r.byte());
    w(0x33, uint8_t(r.byte() & 0x02)); // OBJ interlace only
}

void render_random_frame(Ppu* p, uint32_t* fb, uint32_t pitch, uint32_t flags) {
    ppu_set_output(p, fb, pitch, flags);
    ppu_render_line(p, 0);
    ppu_write_register(p, 0x06, p->regs.mosaic);
    for (int l = 1; l <= 224; l++) ppu_render_line(p, l);
}

Ppu* random_scene_ppu(int mode, Rng& r) {
    Ppu* p = ppu_create();
    ppu_reset(p);
    random_scene(p, mode, r);
    return p;
}
