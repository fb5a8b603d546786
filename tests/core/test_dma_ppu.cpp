// General DMA into the real PPU's memories.
#include "core/bus.h"
#include "core/run/test_savestate_util.h"

using DmaPpu = StateFixture;

namespace {

// Seven consecutive bus writes fill $43x0-$43x6. The bank is fixed at $7E, so src is an offset
// into the first 64 KB of g_ram.
void program(Snes* s, int k, uint8_t ctrl, uint8_t b, uint16_t src, uint16_t size) {
    const uint16_t base = uint16_t(0x4300 | k << 4);
    const uint8_t bytes[7] = {ctrl, b, uint8_t(src), uint8_t(src >> 8), 0x7E, uint8_t(size), uint8_t(size >> 8)};
    for (int i = 0; i < 7; ++i) snes_write(s, 0x000000u | uint16_t(base + i), bytes[i]);
}

}  // namespace

TEST_F(DmaPpu, WordsReachVramAndColoursReachCgram) {
    const uint8_t data[] = {0x11, 0x22, 0x33, 0x44, 0x1F, 0x00, 0xE0, 0x03};
    std::memcpy(&g_ram[0x0300], data, sizeof data);
    snes_write(s, 0x002115, 0x80);  // increment after the high byte
    snes_write(s, 0x002116, 0x00);
    snes_write(s, 0x002117, 0x10);
    // 0x11 goes to $2118 as the low byte and 0x22 to $2119 as the high byte, making the word
    // 0x2211; the address then steps, so four bytes fill two words.
    program(s, 0, 0x01, 0x18, 0x0300, 4);  // mode 1: $2118/$2119 pairs
    snes_write(s, 0x002121, 5);
    // CGDATA takes two writes per colour, low byte first: 0x1F, 0x00 gives 0x001F at index 5, and
    // 0xE0, 0x03 gives 0x03E0 at index 6.
    program(s, 1, 0x00, 0x22, 0x0304, 4);  // mode 0 into CGDATA
    snes_write(s, 0x00420B, 0x03);
    EXPECT_EQ(ppu_vram(s->ppu)[0x1000], 0x2211);
    EXPECT_EQ(ppu_vram(s->ppu)[0x1001], 0x4433);
    EXPECT_EQ(ppu_vram_address(s->ppu), 0x1002);
    EXPECT_EQ(ppu_cgram(s->ppu)[5], 0x001F) << "red";
    EXPECT_EQ(ppu_cgram(s->ppu)[6], 0x03E0) << "green";
}

TEST_F(DmaPpu, FixedSourceFillsVram) {
    // The words start as 0xFFFF so that the untouched high bytes stay visible: writing 0x00 to
    // $2118 alone must leave 0xFF00.
    for (int i = 0; i < 0x100; ++i) ppu_vram(s->ppu)[0x2000 + i] = 0xFFFF;
    g_ram[0x0400] = 0x00;
    snes_write(s, 0x002115, 0x00);  // increment after the low byte
    snes_write(s, 0x002116, 0x00);
    snes_write(s, 0x002117, 0x20);
    program(s, 2, 0x08, 0x18, 0x0400, 0x100);  // fixed, mode 0: low bytes only
    snes_write(s, 0x00420B, 0x04);
    for (int i = 0; i < 0x100; ++i) ASSERT_EQ(ppu_vram(s->ppu)[0x2000 + i], 0xFF00) << i;
    EXPECT_EQ(ppu_vram(s->ppu)[0x2100], 0) << "exactly 256 words";
}
