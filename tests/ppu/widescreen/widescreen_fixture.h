// Fixture for the game's widescreen renderer: an image with a level table,
// a level header and block definitions; work RAM with the camera words and
// the level map at $7F:0000; a PPU whose BG1 tilemap shows the level; and
// fakes, by name, of what the renderer calls in the layers between it and
// the picture unit (work RAM through g_cpu, the frame counter, the hook
// table, the PC hook and the line-callback slot).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/frame_marks.h"
#include "core/run/frame_runner.h"
#include "cpu/pre_opcode_hooks.h"
#include "cpu/routine.h"
#include "ppu/widescreen/widescreen_internal.h"

struct WsHookRow {
    uint32_t pc;
    PreOpcodeHookFn fn;
};

// What the fake layers saw; one per process. g_cpu.ram points at `wram`
// while a fixture lives; the frame counter is the fake `frame_counter` and
// the PC hook the fake `pc_hook`.
struct WsFakeUpper {
    std::vector<uint8_t> wram = std::vector<uint8_t>(WS_WRAM_BYTES);
    std::vector<WsHookRow> hooks;
    FrameLineCallback line_callback = nullptr;
};
WsFakeUpper& ws_fake();

struct WsLevelSpec {
    uint32_t level = 3;
    uint32_t header = 0x2000;     // image offset of the level header
    uint32_t tile_table = 0x4000; // image offset of the block definitions
    uint32_t stride = 64;         // bytes per map row (32 blocks: 512 pixels)
    uint32_t rows = 12;           // 192 pixels
    size_t image_size = 0x10000;
};

constexpr uint8_t WS_FIX_BG1SC = 0x11; // map at word $1000, two screens across
constexpr uint16_t WS_FIX_NBA = 0x0002; // BG1 characters at word $2000
constexpr uint32_t WS_FIX_MAP_WORD = 0x1000;

class WsFixture {
public:
    explicit WsFixture(const WsLevelSpec& spec = WsLevelSpec{});
    ~WsFixture();
    WsFixture(const WsFixture&) = delete;
    WsFixture& operator=(const WsFixture&) = delete;

    Ppu* ppu() { return ppu_; }
    std::vector<uint8_t>& image() { return image_; }
    uint8_t* wram() { return ws_fake().wram.data(); }
    const WsLevelSpec& spec() const { return spec_; }

    void wram16(uint32_t index, uint32_t v);
    uint16_t wram16(uint32_t index) const;
    void set_camera(int x, int y) { wram16(WS_CAMERA_X, uint32_t(x)), wram16(WS_CAMERA_Y, uint32_t(y)); }
    void set_limits(int lo, int hi) { wram16(WS_CAMERA_LO, uint32_t(lo)), wram16(WS_CAMERA_HI, uint32_t(hi)); }

    // The level's block-definition entry at level pixel (x, y), worked out
    // from the fixture's own tables; 0x03FF outside the level.
    uint16_t level_entry(int x, int y) const;
    // Tilemap word for tile column tx (0-63) and row ty (0-31).
    static uint32_t map_word(int tx, int ty) {
        return WS_FIX_MAP_WORD + uint32_t(ty & 31) * 32 + uint32_t(tx & 31) + ((tx & 32) ? 1024u : 0u);
    }
    // Tile (tx, ty) of the tilemap shows level tile (ox + tx, oy + ty).
    void fill_view(int ox = 0, int oy = 0);
    // The tilemap as the console would hold it with BG1 scrolled to
    // (hofs, vofs) = (camx, camy): the 64 x 32 tiles from the camera on.
    void fill_view_at(int camx, int camy);
    // 4bpp characters for the level's tiles at BG1's base, every pixel
    // opaque and no two mirror images alike.
    void level_chars();
    // Mode 1, BG1 on the main screen at the fixture's bases, display on.
    void ppu_level_mode();

    // Lines 1-224 drawn by the PPU into frame() and handed to the installed
    // line callback, `before` changing the PPU before each line; then the
    // capture. Returns its result.
    int run_frame(const std::function<void(Ppu*, int)>& before = nullptr);
    std::vector<uint32_t>& frame() { return frame_; }

private:
    WsLevelSpec spec_;
    std::vector<uint8_t> image_;
    std::vector<uint32_t> frame_;
    Ppu* ppu_;
};

// Probe result of the current geometry.
struct WsProbe {
    int matches, samples;
};
WsProbe ws_probe_now();

// Registers for the object hook: direct page at D, DB = $7E, 16-bit A, 8-bit X.
CpuRegs ws_regs_for(WsFixture& f, uint16_t d = 0x0100);

// One object's direct page at D = $0100, its frame record at $7E:3000 and
// the tile tables in bank $7E.
struct WsObjectSpec {
    int x = 100, y = 50, fx = 5, fy = 3, yadj = 2;
    int hflip = 0, vflip = 0;
    int slot = 4, g = 3;
    uint16_t attr = 0x3000, id = 0x0400;
    int anchored = 0;
    uint8_t frame_bank = 0x7E;
    uint16_t frame_ptr = 0x3000;
};
// Tile table words: 0x0011 for 8-pixel sprites, 0x0022 for 16-pixel ones.
void ws_place_object(WsFixture& f, const WsObjectSpec& o);
