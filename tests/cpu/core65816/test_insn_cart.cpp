// Runs the instruction-test cartridge on the core alone: the LoROM image is
// mapped into a flat bus (banks $00-$7D and their $80 mirrors at
// $8000-$FFFF), the core is reset and stepped until the cartridge writes its
// done marker; the cartridge's own tally must show no failed case.
#include "tests/cpu/core65816/cpu_test_util.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr uint32_t RES_PASS = 0x7E2000, RES_FAIL = 0x7E2002, RES_FIRST = 0x7E2004, RES_COUNT = 0x7E2006,
                   RES_DONE = 0x7E2008;
constexpr uint16_t DONE_MARK = 0xD0DE;

std::vector<uint8_t> load_image(const char* name) {
    std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/" + name;
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void map_lorom(FlatBus& bus, const std::vector<uint8_t>& rom) {
    for (size_t off = 0; off < rom.size(); off++) {
        uint32_t bank = uint32_t(off / 0x8000), addr = 0x8000 + uint32_t(off % 0x8000);
        if (bank >= 0x7E) break;
        bus.mem[bank << 16 | addr] = rom[off];
        bus.mem[(bank | 0x80) << 16 | addr] = rom[off];
    }
}

}  // namespace

TEST(InsnCart, RunsToCompletionWithoutFailures) {
    std::vector<uint8_t> rom = load_image("insn_test.sfc");
    ASSERT_EQ(rom.size(), 32768u) << "build the cart_insn_test target";
    CoreOnBus t;
    map_lorom(t.bus, rom);
    cpu_set_brk_log(t.c, 0);  // the cartridge takes one BRK on purpose
    cpu_reset(t.c);

    long steps = 0;
    while (t.bus.peek16(RES_DONE) != DONE_MARK && steps < 2000000) {
        runOpcode(t.c);
        steps++;
    }
    ASSERT_EQ(t.bus.peek16(RES_DONE), DONE_MARK) << "no done marker after " << steps << " steps, PC "
                                                   << std::hex << int(t.c->pb) << ":" << t.c->pc;
    uint16_t pass = t.bus.peek16(RES_PASS), fail = t.bus.peek16(RES_FAIL), count = t.bus.peek16(RES_COUNT);
    EXPECT_EQ(fail, 0) << "first failing case " << t.bus.peek16(RES_FIRST);
    EXPECT_EQ(t.bus.peek16(RES_FIRST), 0);
    EXPECT_GT(count, 0);
    EXPECT_EQ(pass, count);
    EXPECT_FALSE(t.c->stopped);
}
