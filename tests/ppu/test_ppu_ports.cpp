// Register ports, memories and save blocks of the PPU.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ppu_scene.h"

namespace {

struct PpuHolder {
    Ppu* p = ppu_create();
    PpuHolder() { ppu_reset(p); }
    ~PpuHolder() { ppu_free(p); }
    void w(uint8_t r, uint8_t v) { ppu_write_register(p, r, v); }
    uint8_t r(uint8_t reg) { return ppu_read_register(p, reg); }
};

TEST(PpuPorts, CreateAndResetDefaults) {
    Ppu* p = ppu_create();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->obj_track_line, -1);
    EXPECT_EQ(p->vram_step, 0); // until the first reset
    uint32_t fb[4];
    ppu_set_output(p, fb, 1024, 1);
    p->vram[5] = 0x1234;
    p->regs.tm = 0x1F;
    ppu_reset(p);
    EXPECT_EQ(p->vram_step, 1);
    EXPECT_EQ(p->vram[5], 0);
    EXPECT_EQ(p->regs.tm, 0);
    // The output binding survives a reset.
    EXPECT_EQ(p->out_pixels, fb);
    EXPECT_EQ(p->out_pitch, 1024u);
    EXPECT_EQ(p->output_flags, 1u);
    ppu_free(p);
}

struct VramCase {
    uint8_t vmain;
    int low_step;   // address change after the $2118 write
    int high_step;  // further change after the $2119 write
};
static const VramCase k_vram[] = {
    {0x80, 0, 1},   // increment after the high byte: $2118 leaves the address
    {0x00, 1, 0},   // increment after the low byte
    {0x81, 0, 32},
    {0x82, 0, 128},
    {0x83, 0, 128}, // step 3 is 128 like step 2
};

TEST(PpuPorts, VramIncrementModes) {
    for (const VramCase& c : k_vram) {
        PpuHolder h;
        h.w(0x15, c.vmain);
        h.w(0x16, 0x00);
        h.w(0x17, 0x10);
        h.w(0x18, 0xAA);
        EXPECT_EQ(h.p->vram_addr, 0x1000 + c.low_step) << int(c.vmain);
        h.w(0x19, 0xBB);
        EXPECT_EQ(h.p->vram_addr, 0x1000 + c.low_step + c.high_step) << int(c.vmain);
        EXPECT_EQ(h.p->vram[0x1000] & 0xFF, 0xAA);
        if (c.low_step == 0) {
            EXPECT_EQ(h.p->vram[0x1000], 0xBBAA);
        }
        EXPECT_EQ(h.p->vram_changes, 2u);
    }
}

TEST(PpuPorts, VramRemapAndReadPrefetch) {
    PpuHolder h;
    // Remap 1 (VMAIN bits 2-3 = 1): aaaaaaaaBBBccccc -> aaaaaaaacccccBBB.
    h.w(0x15, 0x84);
    h.w(0x16, 0x21); // a = $0021: c = 1, B = 1 -> $0009
    h.w(0x17, 0x00);
    h.w(0x18, 0x34);
    h.w(0x19, 0x12);
    EXPECT_EQ(h.p->vram[0x0009], 0x1234);

    // Reads return the prefetched word and then reload it.
    PpuHolder r;
    r.p->vram[0x200] = 0x1111;
    r.p->vram[0x201] = 0x2222;
    r.w(0x15, 0x80);
    r.w(0x16, 0x00);
    r.w(0x17, 0x02); // prefetch = word $200
    EXPECT_EQ(r.r(0x39), 0x11);
    EXPECT_EQ(r.p->vram_addr, 0x200); // low read does not step with VMAIN bit 7
    EXPECT_EQ(r.r(0x3A), 0x11);
    EXPECT_EQ(r.p->vram_addr, 0x201);
    EXPECT_EQ(r.r(0x39), 0x11);       // the old prefetch (word $200, loaded before stepping)
    EXPECT_EQ(r.r(0x3A), 0x11);
    EXPECT_EQ(r.r(0x39), 0x22);       // now word $201
}

TEST(PpuPorts, OamLowTableWrapsIntoHighTable) {
    PpuHolder h;
    h.w(0x02, 0);
    h.w(0x03, 0);
    for (int i = 0; i < 256; i++) {
        h.w(0x04, uint8_t(i));
        h.w(0x04, uint8_t(i ^ 0xFF));
    }
    EXPECT_EQ(h.p->oam_low[0], 0xFF00);
    EXPECT_EQ(h.p->oam_low[255], 0x00FF);
    EXPECT_EQ(h.p->oam_high_table, 1);
    h.w(0x04, 0x5A); // the next byte goes to the high table
    EXPECT_EQ(h.p->oam_high[0], 0x5A);
    // 256 word writes in the high table (16-word mirrors) return to the low table.
    h.w(0x04, 0x00);
    for (int i = 1; i < 256; i++) {
        h.w(0x04, uint8_t(i));
        h.w(0x04, uint8_t(i));
    }
    EXPECT_EQ(h.p->oam_high_table, 0);
    EXPECT_EQ(h.p->oam_high[31], 255); // word 255 -> bytes 30, 31
    // Reading follows the same addressing.
    h.w(0x02, 1);
    h.w(0x03, 0);
    EXPECT_EQ(h.r(0x38), 0x01);
    EXPECT_EQ(h.r(0x38), 0xFE);
    EXPECT_EQ(h.p->oam_addr, 2);
}

TEST(PpuPorts, CgramWriteAndMaskedRead) {
    PpuHolder h;
    h.w(0x21, 7);
    h.w(0x22, 0x34);
    EXPECT_EQ(h.p->cgram[7], 0); // held until the high byte
    h.w(0x22, 0xFF);
    EXPECT_EQ(h.p->cgram[7], 0xFF34); // all 16 bits stored
    EXPECT_EQ(h.p->cgram_addr, 8);
    h.w(0x21, 7);
    EXPECT_EQ(h.r(0x3B), 0x34);
    EXPECT_EQ(h.r(0x3B), 0x7F); // high byte masked
    EXPECT_EQ(h.p->cgram_addr, 8);
    h.w(0x21, 255);
    h.w(0x22, 1);
    h.w(0x22, 2);
    EXPECT_EQ(h.p->cgram_addr, 0); // wraps at 256
}

TEST(PpuPorts, ScrollAndMode7Latches) {
    PpuHolder h;
    h.w(0x0D, 0x34);
    h.w(0x0D, 0x12);
    EXPECT_EQ(h.p->regs.m7hofs, 0x1234);
    // BG1HOFS: (value << 8 | (bgofs_latch & $F8) | (hofs_latch & 7)) & $3FF
    // with both latches $34 from the first write: ($1200 | $30 | 4) & $3FF.
    EXPECT_EQ(h.p->regs.bg_hofs[0], (0x1200 | 0x30 | 0x04) & 0x3FF);
    // Vertical: (value << 8 | bgofs_latch) & $3FF.
    h.w(0x10, 0x78);
    h.w(0x10, 0x01);
    EXPECT_EQ(h.p->regs.bg_vofs[1], 0x178);
    // Matrix values are signed 16-bit; the multiplier reads m7a x (m7b >> 8).
    h.w(0x1B, 0x00);
    h.w(0x1B, 0xFF); // m7a = -256
    h.w(0x1C, 0x00);
    h.w(0x1C, 0x03); // high byte of m7b = 3
    EXPECT_EQ(h.p->regs.m7a, -256);
    const int32_t prod = -768;
    EXPECT_EQ(h.r(0x34), uint8_t(prod));
    EXPECT_EQ(h.r(0x35), uint8_t(prod >> 8));
    EXPECT_EQ(h.r(0x36), uint8_t(prod >> 16));
    h.w(0x1F, 0xFF);
    h.w(0x1F, 0xFF);
    EXPECT_EQ(h.p->regs.m7x, 0x1FFF); // 13 bits kept
}

TEST(PpuPorts, FixedColourComponents) {
    PpuHolder h;
    h.w(0x32, 0x80 | 0x11); // blue
    h.w(0x32, 0x60 | 0x05); // green and red in one write
    EXPECT_EQ(h.p->regs.coldata, bgr(5, 5, 0x11));
    h.w(0x32, 0x20 | 0x1F);
    EXPECT_EQ(h.p->regs.coldata, bgr(31, 5, 0x11));
}

TEST(PpuPorts, CounterLatchAndStatus) {
    PpuHolder h;
    uint16_t vline = 0x105, hpos = 1000;
    int32_t frame = 0;
    {
        const PpuSystemLink link_{nullptr, &vline, &hpos, &frame};
        ppu_set_system_link(&link_);
    }
    EXPECT_EQ(h.r(0x37), 0);
    EXPECT_EQ(h.r(0x3C), 250 & 0xFF);
    EXPECT_EQ(h.r(0x3C), 0); // bit 8 of 250
    EXPECT_EQ(h.r(0x3D), 0x05);
    EXPECT_EQ(h.r(0x3D), 0x01);
    EXPECT_EQ(h.r(0x3F) & 0x40, 0x40);
    EXPECT_EQ(h.r(0x3F) & 0x40, 0x00); // the read clears the latched flag
    EXPECT_EQ(h.r(0x3F) & 0x0F, 0x03);
    h.p->time_over = 1;
    EXPECT_EQ(h.r(0x3E), 0x81);
    EXPECT_EQ(h.r(0x00), 0); // write-only registers read 0 here
    ppu_set_system_link(nullptr);
}

TEST(PpuPorts, VblankReloadKeepsOamAddressUnderForcedBlank) {
    PpuHolder h;
    h.w(0x02, 0x40);
    h.w(0x03, 0x01);
    h.w(0x04, 0);
    h.w(0x04, 0);
    h.p->oam_addr = 9;
    h.w(0x00, 0x80);
    ppu_vblank_reload(h.p);
    EXPECT_EQ(h.p->oam_addr, 9);
    h.w(0x00, 0x0F);
    ppu_vblank_reload(h.p);
    EXPECT_EQ(h.p->oam_addr, 0x40);
    EXPECT_EQ(h.p->oam_high_table, 1);
    EXPECT_EQ(h.p->oam_phase, 0);
}

struct HdCase {
    uint32_t width, height, factor;
    uint64_t pitch, size;
    bool ok;
};
static const HdCase k_hd[] = {
    {256, 224, 2, 2048, 2048ull * 448, true},
    {801, 224, 1, 4096, 4096ull * 224, false},   // too wide
    {257, 224, 1, 2048, 2048ull * 224, false},   // odd width
    {256, 0, 1, 1024, 1024, false},              // no lines
    {256, 224, 5, 8192, 8192ull * 1120, false},  // factor above 4
    {256, 224, 1, 1026, 1026ull * 224, false},   // pitch not a multiple of 4
    {256, 224, 2, 2048, 2048ull * 448 - 1, false}, // one byte short
    {256, 224, 2, 2044, 2044ull * 448, false},   // pitch below width x factor x 4
};

TEST(PpuPorts, HdSurfaceGeometry) {
    std::vector<uint32_t> buf(8192 * 1120 / 4 + 16);
    for (const HdCase& c : k_hd) {
        PpuHolder h;
        EXPECT_EQ(ppu_bind_hd_surface(h.p, buf.data(), c.size, c.pitch, c.width, c.height, c.factor), c.ok)
            << c.width << " " << c.pitch << " " << c.size;
        EXPECT_EQ(h.p->hd_pixels != nullptr, c.ok);
    }
    PpuHolder h;
    EXPECT_FALSE(ppu_bind_hd_surface(nullptr, buf.data(), 1 << 20, 1024, 256, 224, 1));
    ASSERT_TRUE(ppu_bind_hd_surface(h.p, buf.data(), 1024 * 224, 1024, 256, 224, 1));
    EXPECT_FALSE(ppu_bind_hd_surface(h.p, buf.data() + 1, 1024 * 224, 1024, 256, 224, 5));
    EXPECT_EQ(h.p->hd_pixels, buf.data()); // a refusal keeps the old binding
    EXPECT_TRUE(ppu_bind_hd_surface(h.p, nullptr, 0, 0, 0, 0, 0));
    EXPECT_EQ(h.p->hd_pixels, nullptr);
    EXPECT_EQ(h.p->hd_factor, 0u);
}

// --- save blocks -------------------------------------------------------------

static std::vector<uint8_t> save(Ppu* p) {
    StateStream s;
    state_stream_memory(&s, nullptr, 0, true);
    ppu_state(p, &s);
    std::vector<uint8_t> buf(s.position);
    state_stream_memory(&s, buf.data(), buf.size(), true);
    EXPECT_EQ(ppu_state(p, &s), 1);
    return buf;
}

static int load(Ppu* p, std::vector<uint8_t>& buf) {
    StateStream s;
    state_stream_memory(&s, buf.data(), buf.size(), false);
    int ok = ppu_state(p, &s);
    EXPECT_EQ(s.position, buf.size());
    return ok;
}

TEST(PpuState, BlockLayoutIsFixed) {
    PpuHolder h;
    h.p->regs.inidisp = 0x8F;
    h.p->regs.cgwsel = 0x30;
    h.p->regs.bg_hofs[1] = 0x0123;
    h.p->cgram[1] = 0x7C1F;
    h.p->oam_low[2] = 0xABCD;
    h.p->oam_high[31] = 0x77;
    h.p->vram[0x7FFF] = 0x5AA5;
    std::vector<uint8_t> b = save(h.p);
    ASSERT_GE(b.size(), 66664u);
    EXPECT_EQ(std::memcmp(b.data(), "PPU0", 4), 0);
    EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 66656);
    EXPECT_EQ(b[8 + 0], 0x8F);
    EXPECT_EQ(b[8 + 63], 0x30);
    EXPECT_EQ(b[8 + 16] | b[8 + 17] << 8, 0x0123);
    EXPECT_EQ(b[72 + 2] | b[72 + 3] << 8, 0x7C1F);
    EXPECT_EQ(b[584 + 4] | b[584 + 5] << 8, 0xABCD);
    EXPECT_EQ(b[1096 + 31], 0x77);
    EXPECT_EQ(b[1128 + 65534] | b[1128 + 65535] << 8, 0x5AA5);
    // The port-state tail follows the fixed block.
    EXPECT_EQ(std::memcmp(b.data() + 66664, "PPUP", 4), 0);
}

TEST(PpuState, PortStateSurvivesALoad) {
    PpuHolder a;
    a.w(0x15, 0x81);
    a.w(0x16, 0x34);
    a.w(0x17, 0x12);
    a.w(0x21, 0x40);
    a.w(0x22, 0x11); // phase 1 with the latch held
    a.w(0x0F, 0x56); // BG scroll latches
    a.w(0x1B, 0x9A); // Mode 7 latch
    a.p->field = 1;
    std::vector<uint8_t> b = save(a.p);

    PpuHolder c;
    c.w(0x15, 0x00); // the running game had another VMAIN
    ASSERT_EQ(load(c.p, b), 1);
    EXPECT_EQ(c.p->vram_addr, 0x1234);
    EXPECT_EQ(c.p->vram_step, 32);
    EXPECT_EQ(c.p->vram_inc_on_high, 1);
    EXPECT_EQ(c.p->cgram_addr, 0x40);
    EXPECT_EQ(c.p->cgram_phase, 1);
    EXPECT_EQ(c.p->cgram_latch, 0x11);
    EXPECT_EQ(c.p->bgofs_latch, 0x56);
    EXPECT_EQ(c.p->hofs_latch, 0x56);
    EXPECT_EQ(c.p->m7_latch, 0x9A);
    EXPECT_EQ(c.p->field, 1);
    // The next upload lands where the saved game expected it.
    c.w(0x18, 0x01);
    c.w(0x19, 0x02);
    EXPECT_EQ(c.p->vram[0x1234], 0x0201);
    EXPECT_EQ(c.p->vram_addr, 0x1234 + 32);
}

TEST(PpuState, StreamWithoutTailKeepsLivePortState) {
    PpuHolder a;
    a.p->vram[3] = 0x1111;
    std::vector<uint8_t> b = save(a.p);
    b.resize(66664); // an older stream: the fixed block only
    PpuHolder c;
    c.w(0x15, 0x80);
    c.w(0x16, 0x99);
    ASSERT_EQ(load(c.p, b), 1);
    EXPECT_EQ(c.p->vram[3], 0x1111);
    EXPECT_EQ(c.p->vram_addr, 0x99);
    EXPECT_EQ(c.p->vram_inc_on_high, 1);
}

TEST(PpuState, BadTailValuesAreClamped) {
    PpuHolder a;
    std::vector<uint8_t> b = save(a.p);
    b[66664 + 8 + 4] = 77; // vram_step outside 1/32/128
    b[66664 + 8 + 3] = 9;  // remap outside 0-3
    PpuHolder c;
    ASSERT_EQ(load(c.p, b), 1);
    EXPECT_EQ(c.p->vram_step, 1);
    EXPECT_LE(c.p->vram_remap, 3);
}

TEST(PpuState, VramChangeCounter) {
    PpuHolder a;
    a.p->vram[100] = 0x4242;
    std::vector<uint8_t> b = save(a.p);
    PpuHolder c;
    c.p->vram[100] = 0x4242;
    const uint32_t before = c.p->vram_changes;
    load(c.p, b);
    EXPECT_EQ(c.p->vram_changes, before); // nothing changed
    c.p->vram[100] = 0;
    load(c.p, b);
    EXPECT_EQ(c.p->vram_changes, before + 1);
}

TEST(PpuState, ExtraStateRoundTripAndFlags) {
    PpuHolder a;
    a.p->oam_addr = 0x33;
    a.p->oam_high_table = 1;
    a.p->oam_phase = 1;
    a.p->oam_latch = 0x44;
    a.p->obj_track_line = 17;
    a.p->obj_track_x[127] = -5;
    a.p->obj_track_attr[3] = 0x01020304;
    a.p->obj_track_seen[15] = 0x80;
    a.p->obj_track_stable[127] = 4;
    PpuExtraState e;
    std::memset(&e, 0xEE, sizeof e);
    ppu_extra_state_get(a.p, &e);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&e);
    EXPECT_EQ(raw[0], 0x33);
    EXPECT_EQ(raw[4], 17);
    EXPECT_EQ(raw[262], 0);
    EXPECT_EQ(raw[263], 0);
    EXPECT_EQ(raw[264 + 12], 0x04);
    EXPECT_EQ(raw[791], 0x80);
    EXPECT_EQ(raw[919], 4);
    e.oam_high_table = 7; // any non-zero byte reads as 1
    e.oam_phase = 2;
    PpuHolder c;
    ppu_extra_state_set(c.p, &e);
    EXPECT_EQ(c.p->oam_high_table, 1);
    EXPECT_EQ(c.p->oam_phase, 1);
    EXPECT_EQ(c.p->obj_track_x[127], -5);
    ppu_extra_state_set(c.p, nullptr);
    ppu_reset_tracking(c.p);
    EXPECT_EQ(c.p->obj_track_line, -1);
    EXPECT_EQ(c.p->obj_track_stable[127], 0);
    ppu_reset_tracking(nullptr);
}

} // namespace
