#include "ppu_scene.h"

uint32_t scene_rgb(uint16_t c, int b) {
    // Repeating the top three bits widens 31 to 255 and 16 to 132; brightness then scales and
    // truncates, so 16 at brightness 7 gives 132 * 7 / 15 = 61.
    auto ex = [b](uint32_t v) { return ((v << 3) | (v >> 2)) * uint32_t(b) / 15; };
    return ex(c & 31) << 16 | ex((c >> 5) & 31) << 8 | ex((c >> 10) & 31);
}

Scene::Scene() : ppu_(ppu_create()), frame_(256 * 224, 0xDEADBEEF) {
    ppu_reset(ppu_);
    reg(0x00, 0x0F); // display on, full brightness
    hide_sprites();
}

Scene::~Scene() { ppu_free(ppu_); }

void Scene::regs(std::initializer_list<RegWrite> writes) {
    for (const RegWrite& w : writes) reg(w.reg, w.value);
}

void Scene::reg16(uint8_t r, uint16_t v) {
    reg(r, uint8_t(v));
    reg(r, uint8_t(v >> 8));
}

void Scene::tile(uint32_t base, uint32_t number, int bpp, const std::function<int(int, int)>& px) {
    const uint32_t words = uint32_t(bpp) * 4;
    for (int y = 0; y < 8; y++) {
        uint16_t w[4] = {};
        for (int x = 0; x < 8; x++) {
            const int c = px(x, y);
            // Each word holds two planes, the even one in the low byte, with x = 0 at the top bit:
            // colour 2 at x = 0 sets bit 15 of w[0].
            for (int plane = 0; plane < bpp; plane++)
                if ((c >> plane) & 1) w[plane / 2] |= uint16_t(1 << ((7 - x) + 8 * (plane & 1)));
        }
        // Plane pairs lie 8 words apart: row 3 of 4bpp tile 2 goes to base + 35 and base + 43.
        for (int k = 0; k < bpp / 2; k++) vram(base + number * words + uint32_t(y) + 8u * uint32_t(k), w[k]);
    }
}

void Scene::solid_tile(uint32_t base, uint32_t number, int bpp, int index) {
    tile(base, number, bpp, [index](int, int) { return index; });
}

void Scene::fill_map(uint32_t base, uint16_t entry) {
    for (uint32_t i = 0; i < 1024; i++) vram(base + i, entry);
}

void Scene::sprite(int i, int x, int y, int tile_number, uint8_t attr, bool large) {
    ppu_->oam_low[2 * i] = uint16_t((y & 0xFF) << 8 | (x & 0xFF));
    ppu_->oam_low[2 * i + 1] = uint16_t(((attr & 0xFE) | ((tile_number >> 8) & 1)) << 8 | (tile_number & 0xFF));
    uint8_t& hi = ppu_->oam_high[i >> 2];
    const int sh = 2 * (i & 3);
    // Four sprites share this byte, so only sprite i's two bits change; x = 480 stores 0xE0 in
    // oam_low and its ninth bit here.
    hi = uint8_t((hi & ~(3 << sh)) | (((x >> 8) & 1) << sh) | ((large ? 1 : 0) << (sh + 1)));
}

void Scene::hide_sprites() {
    for (int i = 0; i < 128; i++) sprite(i, 0, 240, 0, 0, false);
}

void Scene::render(uint32_t flags) { render_lines(1, 224, flags); }

void Scene::begin(uint32_t flags) {
    const int w = 256 + 2 * (ppu_->ws_extra > PPU_WS_MAX ? PPU_WS_MAX : ppu_->ws_extra);
    if (w != width_) {
        width_ = w;
        frame_.assign(size_t(w) * 224, 0xDEADBEEF);
    }
    ppu_set_output(ppu_, frame_.data(), uint32_t(w) * 4, flags);
}

void Scene::render_lines(int first, int last, uint32_t flags) {
    begin(flags);
    ppu_render_line(ppu_, 0);
    for (int l = first; l <= last; l++) ppu_render_line(ppu_, l);
}
