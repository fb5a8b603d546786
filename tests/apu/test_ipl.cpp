// The IPL boot ROM: start-up handshake and the upload protocol, with the
// test acting as the S-CPU.
#include <gtest/gtest.h>

#include "ipl_driver.h"

TEST(Ipl, BootClearsZeroPageAndShowsAABB) {
    TestApu t(false);
    for (int i = 0; i < 0x100; i++) t.apu->aram[i] = 0xFF;
    ASSERT_TRUE(ipl_wait_port(t, 1, 0xBB, 20000));
    EXPECT_EQ(t.apu->out_ports[0], 0xAA);
    EXPECT_EQ(t.spc()->SP, 0xEF);
    EXPECT_EQ(t.apu->aram[0x00], 0xFF);  // $0000 is left alone
    for (int i = 1; i <= 0xEF; i++) ASSERT_EQ(t.apu->aram[i], 0) << i;
}

TEST(Ipl, UploadedProgramRunsAndAnswersOnAPort) {
    TestApu t(false);
    // MOV A,#$5A ; MOV $F7,A ; INC $F6... : answer $5A on port 3, then spin.
    const std::vector<uint8_t> prog = {0xE8, 0x5A, 0xC4, 0xF7, 0x2F, 0xFE};
    ASSERT_TRUE(ipl_upload_and_run(t, 0x0300, prog, 0x0300));
    for (size_t i = 0; i < prog.size(); i++) EXPECT_EQ(t.apu->aram[0x0300 + i], prog[i]);
    // The ROM jumps with A = X = Y = 0, SP = $EF, PSW = $02.
    for (int i = 0; i < 1000 && t.spc()->PC != 0x0300; i++) apu_step(t.apu);
    ASSERT_EQ(t.spc()->PC, 0x0300);
    EXPECT_EQ(t.spc()->A, 0);
    EXPECT_EQ(t.spc()->X, 0);
    EXPECT_EQ(t.spc()->Y, 0);
    EXPECT_EQ(t.spc()->SP, 0xEF);
    EXPECT_EQ(spc_psw(t.spc()), 0x02);
    ASSERT_TRUE(ipl_wait_port(t, 3, 0x5A, 100));
}

// The boot's length from reset, by the ROM's cycle counts: the first opcode
// is fetched on clock 0; MOV X,#, MOV SP,X and MOV A,# (2 each), 239 rounds
// of MOV (X),A (4), DEC X (2), BNE (4 taken, 2 the last time): 2,388; then
// MOV $F4,#$AA (clocks 2,394-2,398) and MOV $F5,#$BB (2,399-2,403) execute
// on their last clocks, so a port shows its value after that clock has run.
TEST(Ipl, ShowsAAOnClock2398AndBBOnClock2403AfterReset) {
    struct Ready {
        int port;
        uint8_t value;
        int clock;
    };
    static const Ready k[] = {{0, 0xAA, 6 + 2388 + 4}, {1, 0xBB, 6 + 2388 + 5 + 4}};
    for (const Ready& r : k) {
        TestApu t(false);
        int steps = 0;
        while (t.apu->out_ports[r.port] != r.value && steps < 5000) {
            apu_step(t.apu);
            steps++;
        }
        EXPECT_EQ(steps - 1, r.clock) << "port " << r.port;
    }
}
