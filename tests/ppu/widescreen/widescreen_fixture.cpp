/*
 * Builds one synthetic level from a single formula in two forms, as image tables with a work-RAM
 * map and as PPU tilemap words, so the renderer can compare them. The constructor resets the
 * shared fakes, writes the tables and hands the image over; fill_view or fill_view_at and
 * ppu_level_mode must follow before a frame can show the level. run_frame then draws the lines,
 * passes them to the callback the renderer installed, and ends with the capture. The object hooks
 * need only ws_regs_for and ws_place_object.
 */
#include "widescreen_fixture.h"

#include <cstring>

// --- the layers between the renderer and the picture unit, faked ------------
CpuRegs g_cpu;
uint32_t frame_counter = 0;
PcHookFn pc_hook = nullptr;
// Keeps duplicates, so a test can count how often a PC was registered.
int32_t interp_add_pre_opcode_hook(uint32_t pc, PreOpcodeHookFn fn) {
    ws_fake().hooks.push_back({pc, fn});
    return 1;
}
void frame_set_line_hook(FrameLineCallback fn) { ws_fake().line_callback = fn; }

namespace {

// Gives 1 to 40, never 0, and differs between direct neighbours: block (1, 2) is (7 + 6) % 40 + 1
// = 14.
int block_of(int bx, int by) { return (bx * 7 + by * 3) % 40 + 1; }

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

WsFakeUpper& ws_fake() {
    static WsFakeUpper s;
    return s;
}

WsFixture::WsFixture(const WsLevelSpec& spec) : spec_(spec), image_(spec.image_size), frame_(256 * 224) {
    WsFakeUpper& f = ws_fake();
    // Replaces the work-RAM vector too, so g_cpu.ram must be taken after this, and two fixtures
    // must not live at once.
    f = WsFakeUpper{};
    g_cpu = CpuRegs{};
    g_cpu.ram = f.wram.data();
    frame_counter = 0;
    pc_hook = nullptr;
    widescreen_set_enabled(false);
    widescreen_set_enemy_margin(0);
    widescreen_set_camera_shift(0);
    // WideTrack must stay trivially copyable for this memset to be valid.
    std::memset(&ws_track(), 0, sizeof(WideTrack));
    ppu_ = ppu_create();
    ppu_set_output(ppu_, frame_.data(), 1024, 1);

    // Level table entry L points at the header; the header names the tile
    // table (24-bit at +15), the stride (+18) and the rows (+20). Bank bits
    // above the 4 MiB space are set to check that they are masked.
    uint8_t* im = image_.data();
    const uint32_t t = 855 + 3 * spec.level;
    if (t + 3 <= image_.size()) {
        im[t] = uint8_t(spec.header);
        im[t + 1] = uint8_t(spec.header >> 8);
        im[t + 2] = uint8_t((spec.header >> 16) | 0xC0);
    }
    const uint32_t h = spec.header;
    if (h + 22 <= image_.size()) {
        im[h + 15] = uint8_t(spec.tile_table);
        im[h + 16] = uint8_t(spec.tile_table >> 8);
        im[h + 17] = uint8_t((spec.tile_table >> 16) | 0xC0);
        put16(im + h + 18, spec.stride);
        put16(im + h + 20, spec.rows);
    }
    for (int k = 1; k <= 40; ++k)
        for (int q = 0; q < 4; ++q) {
            // A block takes 8 bytes, four words in the order top left, top right, bottom left,
            // bottom right: k = 2, q = 3 lands at 0x4016 and holds 0x010B.
            const uint32_t o = spec.tile_table + uint32_t(k) * 8 + uint32_t(q) * 2;
            if (o + 2 <= image_.size()) put16(im + o, uint32_t(0x0100 + k * 4 + q));
        }
    widescreen_set_rom(image_.data(), image_.size());

    uint8_t* w = wram();
    wram16(WS_LEVEL_NUMBER, spec.level);
    // The map's low three bits are not part of the block offset.
    for (uint32_t by = 0; by < spec.rows; ++by)
        for (uint32_t bx = 0; bx < spec.stride / 2; ++bx)
            put16(w + WS_LEVEL_MAP + by * spec.stride + bx * 2, uint32_t(block_of(int(bx), int(by)) * 8) | (bx & 7));
    set_camera(0, 0);
    // Two map bytes cover 16 pixels, so the level is stride * 8 wide; less the 256-pixel view, a
    // stride of 64 gives 256.
    set_limits(0, int(spec.stride * 8) - 256);
}

WsFixture::~WsFixture() {
    // The renderer is switched off and loses the image pointer before image_ is destroyed with the
    // members.
    widescreen_set_enabled(false);
    widescreen_set_rom(nullptr, 0);
    ppu_free(ppu_);
    g_cpu.ram = nullptr;
}

void WsFixture::wram16(uint32_t index, uint32_t v) { put16(wram() + index, v); }
uint16_t WsFixture::wram16(uint32_t index) const {
    const uint8_t* w = ws_fake().wram.data();
    return uint16_t(w[index] | w[index + 1] << 8);
}

uint16_t WsFixture::level_entry(int x, int y) const {
    if (x < 0 || y < 0 || x >= int(spec_.stride * 8) || y >= int(spec_.rows * 16)) return 0x03FF;
    const int k = block_of(x / 16, y / 16);
    // Bit 3 of y picks the lower half, bit 3 of x the right one: (24, 40) is block 14 with q = 3,
    // so 0x013B.
    const int q = 2 * ((y >> 3) & 1) + ((x >> 3) & 1);
    return uint16_t(0x0100 + k * 4 + q);
}

void WsFixture::fill_view(int ox, int oy) {
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 64; ++tx) ppu_->vram[map_word(tx, ty)] = level_entry((ox + tx) * 8, (oy + ty) * 8);
    // The renderer copies VRAM again only when this counter moves, so direct writes need a bump.
    ppu_->vram_changes++;
}

void WsFixture::fill_view_at(int camx, int camy) {
    const int bx = camx / 8, by = camy / 8;
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 64; ++tx) {
            // Finds the first level column or row from the camera on that wraps to this tile: with
            // bx = 10, tx = 10 gives 10 and tx = 9 gives 73.
            const int c = bx + ((tx - bx) & 63), r = by + ((ty - by) & 31);
            ppu_->vram[map_word(tx, ty)] = level_entry(c * 8, r * 8);
        }
    ppu_->vram_changes++;
}

void WsFixture::level_chars() {
    const uint32_t base = uint32_t(WS_FIX_NBA & 15) * 4096;
    for (uint32_t n = 0x100; n < 0x1B0; ++n)
        for (int y = 0; y < 8; ++y) {
            uint16_t lo = 0, hi = 0;
            for (int x = 0; x < 8; ++x) {
                // Stays within 1 to 15, because colour 0 would be transparent.
                const uint32_t c = 1 + (n * 7 + uint32_t(x) * 3 + uint32_t(y) * 5 + uint32_t(x * y)) % 15;
                const int b = 7 - x;
                // Planes 0 and 1 share this word as low and high byte; planes 2 and 3 share the
                // next.
                lo = uint16_t(lo | (c & 1) << b | ((c >> 1) & 1) << (b + 8));
                hi = uint16_t(hi | ((c >> 2) & 1) << b | ((c >> 3) & 1) << (b + 8));
            }
            ppu_->vram[(base + n * 16 + uint32_t(y)) & 0x7FFF] = lo;
            ppu_->vram[(base + n * 16 + uint32_t(y) + 8) & 0x7FFF] = hi;
        }
    ppu_->vram_changes++;
}

void WsFixture::ppu_level_mode() {
    PpuRegs& r = ppu_->regs;
    r.inidisp = 0x0F;
    r.bgmode = 1;
    r.bgsc[0] = WS_FIX_BG1SC;
    r.bg12nba = uint8_t(WS_FIX_NBA);
    r.bg34nba = uint8_t(WS_FIX_NBA >> 8);
    r.tm = 0x01;
}

int WsFixture::run_frame(const std::function<void(Ppu*, int)>& before) {
    // Read once, so the renderer must be enabled before the call.
    FrameLineCallback cb = ws_fake().line_callback;
    ppu_render_line(ppu_, 0);
    for (int line = 1; line <= 224; ++line) {
        if (before) before(ppu_, line);
        ppu_render_line(ppu_, line);
        if (cb) cb(ppu_, line, nullptr);
    }
    frame_counter++;
    return widescreen_capture_frame(frame_.data());
}

WsProbe ws_probe_now() {
    WsProbe p{};
    widescreen_probe_level_view(&p.matches, &p.samples);
    return p;
}

CpuRegs ws_regs_for(WsFixture& f, uint16_t d) {
    CpuRegs r{};
    r.ram = f.wram();
    r.D = d;
    r.DB = 0x7E;
    r.m = 0;
    r.x = 1;
    return r;
}

void ws_place_object(WsFixture& f, const WsObjectSpec& o) {
    uint8_t* w = f.wram();
    const uint32_t d = 0x0100;
    w[d + 155] = o.frame_bank;
    f.wram16(d + 153, o.frame_ptr);
    // The offsets go to $7E:3000 whatever frame_bank and frame_ptr say.
    f.wram16(0x3000, uint32_t(o.fx));
    f.wram16(0x3002, uint32_t(o.fy));
    w[d + 175] = uint8_t(o.hflip);
    w[d + 168] = uint8_t(o.slot);
    w[d + 140] = uint8_t(o.yadj);
    f.wram16(d + 180, uint32_t(o.x));
    f.wram16(d + 182, uint32_t(o.y));
    f.wram16(d + 147, uint32_t(o.g));
    // The vertical flip is bit 7 of the attribute word's high byte.
    f.wram16(d + 177, o.attr);
    // Must follow the word write, which covers this byte too: 0x3000 with vflip gives 0xB0.
    w[d + 178] = uint8_t((o.attr >> 8 & 0x7F) | (o.vflip ? 0x80 : 0));
    f.wram16(d + 124, o.id);
    // The two values are complements, so testing a bit other than 6 gives the opposite answer.
    w[o.id + 9] = o.anchored ? 0x40 : 0xBF;
    f.wram16(uint32_t(2 * o.g + 0xADFD) & 0xFFFF, 0x0011);
    // This index wraps at 8 bits, so g = 0x80 lands on the same word as g = 0.
    f.wram16(uint32_t((2 * o.g) & 0xFF) + 0xACFD, 0x0022);
}
