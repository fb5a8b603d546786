// 16-bit stores to $2118 through the bus into the real PPU: every VMAIN
// setting must leave VRAM and the address exactly as the two byte writes
// ($2118 then $2119) it stands for.
#include "core/bus.h"
#include "core/run/test_savestate_util.h"

using BusVram = StateFixture;

namespace {

TEST_F(BusVram, WordStoreFollowsVmain) {
    struct Case {
        uint8_t vmain;
        uint16_t addr;
        uint16_t at_lo, at_hi;  // words that receive the low and the high byte
        uint16_t addr_after;
        const char* why;
    };
    const Case k_cases[] = {
        {0x80, 0x8010, 0x0010, 0x0010, 0x8011, "step after high, address taken to 15 bits"},
        {0x81, 0x0010, 0x0010, 0x0010, 0x0030, "step 32 after high: still one word"},
        {0x83, 0x0010, 0x0010, 0x0010, 0x0090, "step 128 after high (mode 3 steps 128 too)"},
        {0x00, 0x0010, 0x0010, 0x0011, 0x0011, "step after low: the high byte goes to the next word"},
        {0x01, 0x0010, 0x0010, 0x0030, 0x0030, "step 32 after low"},
        {0x84, 0x0020, 0x0001, 0x0001, 0x0021, "remap 1 rotates the low 8 bits: $0020 is word $0001"},
        {0x08, 0x0040, 0x0001, 0x0009, 0x0041, "remap 2 after low: $0040 -> $0001, then $0041 -> $0009"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        for (int i = 0; i < 0x100; ++i) ppu_vram(s->ppu)[i] = 0x5A5A;
        bus_write8(&g_cpu, 0x00, 0x2115, c.vmain);
        bus_write8(&g_cpu, 0x00, 0x2116, uint8_t(c.addr));
        bus_write8(&g_cpu, 0x00, 0x2117, uint8_t(c.addr >> 8));
        bus_write16(&g_cpu, 0x00, 0x2118, 0xCAFE);
        const uint16_t lo_word = ppu_vram(s->ppu)[c.at_lo], hi_word = ppu_vram(s->ppu)[c.at_hi];
        EXPECT_EQ(lo_word & 0x00FF, 0x00FE);
        EXPECT_EQ(hi_word & 0xFF00, 0xCA00);
        if (c.at_lo != c.at_hi) {
            EXPECT_EQ(lo_word, 0x5AFE) << "the low byte's word keeps its old high byte";
            EXPECT_EQ(hi_word, 0xCA5A) << "the high byte's word keeps its old low byte";
        }
        EXPECT_EQ(ppu_vram_address(s->ppu), c.addr_after);
    }
}

}  // namespace
