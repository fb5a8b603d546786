// A DMA that writes MDMAEN from inside the transfer must not start itself
// again: the cart runs, the CPU gets past it and a later DMA still works.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/dma.h"

// Without the guard each byte nested one more transfer inside the last:
// 65,536 levels, past the main stack (and, with a larger count, the
// fiber's). Both ways of running the main loop are checked.
TEST(DmaReentry, ATransferAimedAtMdmaenRunsOut) {
  for (const char* fiber : {"1", "0"}) {
    SCOPED_TRACE(std::string("ZEP_FIBER=") + fiber);
    const std::string wram = std::string(::testing::TempDir()) + "dma_reentry_" + std::to_string(getpid()) + ".bin";
    const std::string cmd = std::string("env ZEP_FIBER=") + fiber + " " + ZEP_CART_RUN + " " + ZEP_TEST_CARTS_DIR + "/dma_reentry.sfc --frames 12 --wram-dump " +
                            wram + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(wram, std::ios::binary);
    std::vector<uint8_t> ram((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(wram.c_str());
    ASSERT_EQ(ram.size(), 131072u);
    for (size_t i : {0x10000u, 0x18000u, 0x1FFFFu}) EXPECT_EQ(ram[i], 0x01) << i;  // what WMDATA handed out
    EXPECT_EQ(ram[0x200], 0x5A) << "the CPU got past the transfer";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ram[0x300 + i], 0xA1 + i) << "a later DMA still runs";
  }
}

TEST(DmaReentry, UnreachableAddresses) {
    struct Case {
        uint8_t bank;
        uint16_t addr;
        bool unreachable;
    };
    const Case k_cases[] = {
        {0x00, 0x420B, true},  {0x80, 0x420C, true},  {0x3F, 0x2100, true}, {0x00, 0x21FF, true},
        {0x00, 0x4300, true},  {0x00, 0x437F, true},  {0x00, 0x4380, false}, {0x00, 0x420A, false},
        {0x00, 0x20FF, false}, {0x7E, 0x420B, false},  // work RAM, not a register
        {0xC0, 0x2118, false},                         // ROM in a HiROM bank
    };
    for (const Case& c : k_cases)
        EXPECT_EQ(dma_a_bus_unreachable(c.bank, c.addr), c.unreachable) << std::hex << int(c.bank) << ":" << c.addr;
}
