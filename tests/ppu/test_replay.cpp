// The register-write log and the replay pass, driven the way the frame
// runner drives them: writes stamped with the scan line at which the guest
// made them, the swap at line 225, then begin / to_line / end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ppu/ppu.h"
#include "ppu/ppu_internal.h"  // the PPU's own tests see its record

namespace {

// Logs register writes, closes frames, then steps a replay and checks the registers or the JSON
// dump at chosen lines. The recorder reads the scan line through the system link, which points at
// the fixture's vline, so write_at sets that before it writes. Closing a frame turns the recording
// into the completed log, and ppu_replay_begin goes back to the registers that log started from.
// The replay log, link and write source live outside the Ppu, so they are set up again for every
// test.
struct Replay : ::testing::Test {
    Ppu* p = nullptr;
    uint16_t vline = 0;
    uint16_t hpos = 0;

    void SetUp() override {
        p = ppu_create();
        ASSERT_NE(p, nullptr);
        ppu_reset(p);
        PpuSystemLink link{};
        link.ppu = p;
        link.vline = &vline;
        link.hpos = &hpos;
        ppu_set_system_link(&link);
        ppu_replay_reset();
        reg_write_source = REG_SRC_CPU;
    }
    void TearDown() override {
        ppu_replay_reset();
        // The link holds pointers to the Ppu and to this fixture's counters, so it is removed
        // before either goes away.
        ppu_set_system_link(nullptr);
        ppu_free(p);
    }
    void write_at(uint16_t line, uint8_t reg, uint8_t value) {
        vline = line;
        ppu_write_register(p, reg, value);
    }
    // Runs a frame boundary: the guest's frame closed at line 225.
    void close_frame() {
        vline = 225;
        ppu_replay_finish_frame();
    }
    std::string dump() {
        // Static because a megabyte is too much for the stack; the returned string is a copy, so a
        // later dump can't change it.
        static char buf[1 << 20];
        int n = ppu_replay_dump_json(buf, sizeof buf);
        return std::string(buf, size_t(n));
    }
};

}  // namespace

TEST_F(Replay, WritesAreDrawnFromTheLineAfterTheOneTheyWereMadeOn) {
    ppu_replay_arm(p);
    close_frame();              // the log of the next frame starts at line 225
    write_at(240, 0x2C, 0x13);  // TM in V-blank, before the picture
    write_at(100, 0x05, 0x01);  // BGMODE during line 100
    close_frame();
    // The guest's writes have already left TM at 0x13 and BGMODE at 1, so the zeros below show
    // begin going back to the base.
    ppu_replay_begin(p);
    EXPECT_EQ(p->regs.tm, 0) << "registers start from the frame's base";
    EXPECT_EQ(p->regs.bgmode, 0);
    struct Step { int line; uint8_t tm, bgmode; const char* why; };
    const Step k_steps[] = {
        {1, 0x13, 0, "V-blank writes are in force for line 1"},
        {100, 0x13, 0, "line 100 is drawn before line 100's write"},
        {101, 0x13, 1, "line 101 shows it"},
        {224, 0x13, 1, "and it stays"},
    };
    for (const Step& st : k_steps) {
        // ppu_replay_to_line applies writes stamped up to and including its line: 99 leaves BGMODE
        // at 0, 100 brings in the write.
        ppu_replay_to_line(p, st.line - 1);  // what the pass does before drawing a line
        EXPECT_EQ(p->regs.tm, st.tm) << st.why;
        EXPECT_EQ(p->regs.bgmode, st.bgmode) << st.why;
    }
    ppu_replay_end(p);
}

TEST_F(Replay, OnlyRegistersAreLoggedNotTheMemoryPorts) {
    ppu_replay_arm(p);
    const uint8_t k_ports[] = {0x04, 0x15, 0x16, 0x17, 0x18, 0x19, 0x21, 0x22};
    for (uint8_t r : k_ports) write_at(20, r, 0x01);
    write_at(20, 0x34, 0x01);  // read-only range
    write_at(20, 0x02, 0x10);  // OAMADDL is logged: the sprite rotation follows it
    ppu_replay_record(0x420C, 20, 0x01);
    ppu_replay_record(0x4200, 20, 0x01);
    close_frame();
    const std::string j = dump();
    // The two entries are OAMADDL and $420C; the eight ports, $2134 and $4200 add nothing.
    EXPECT_NE(j.find("\"completed\":{\"count\":2,"), std::string::npos) << j.substr(0, 200);
}

TEST_F(Replay, FullLogKeeps4096AndCountsTheRest) {
    ppu_replay_arm(p);
    for (int i = 0; i < 4100; ++i) write_at(uint16_t(i % 225), 0x32, uint8_t(i));
    close_frame();
    const std::string j = dump();
    EXPECT_NE(j.find("\"completed\":{\"count\":4096,\"dropped\":4,"), std::string::npos) << j.substr(0, 200);
}

TEST_F(Replay, HdmaenWritesAreHandedOverLatestFirst) {
    ppu_replay_arm(p);
    close_frame();
    ppu_replay_record(0x420C, 230, 0x01);
    ppu_replay_record(0x420C, 235, 0x06);  // replaces the first before line 1
    ppu_replay_record(0x420C, 120, 0x00);
    close_frame();
    ppu_replay_begin(p);
    // Both V-blank writes are passed in this one step, so 0x06 has replaced 0x01 by the time the
    // value is taken.
    ppu_replay_to_line(p, 0);
    uint8_t v = 0xEE;
    ASSERT_EQ(ppu_replay_take_hdmaen(&v), 1);
    EXPECT_EQ(v, 0x06);
    EXPECT_EQ(ppu_replay_take_hdmaen(&v), 0) << "taken once";
    ppu_replay_to_line(p, 119);
    EXPECT_EQ(ppu_replay_take_hdmaen(&v), 0);
    ppu_replay_to_line(p, 120);
    ASSERT_EQ(ppu_replay_take_hdmaen(&v), 1);
    EXPECT_EQ(v, 0x00);
    ppu_replay_end(p);
}

TEST_F(Replay, ThePassStartsTheHdmaUnitFromTheFramesEnableMask) {
    ppu_replay_arm(p);
    ppu_replay_record(0x420C, 50, 0x03);  // enabled mid-frame 1
    close_frame();
    ppu_replay_record(0x420C, 60, 0x00);  // and off mid-frame 2
    close_frame();
    ppu_replay_begin(p);
    uint8_t v = 0;
    // No line has been stepped yet: the 0x03 comes from the base saved when frame 1 closed, not
    // from a write in frame 2's log.
    ASSERT_EQ(ppu_replay_take_hdmaen(&v), 1) << "frame 2 starts with what frame 1 left";
    EXPECT_EQ(v, 0x03);
    ppu_replay_to_line(p, 223);
    ASSERT_EQ(ppu_replay_take_hdmaen(&v), 1);
    EXPECT_EQ(v, 0x00);
    ppu_replay_end(p);
}

TEST_F(Replay, ThePassLeavesTheLiveRegistersAsTheGuestsWritesLeftThem) {
    ppu_replay_arm(p);
    close_frame();
    write_at(100, 0x0D, 0x34);  // BG1HOFS low byte
    write_at(100, 0x0D, 0x01);  // high byte: $134
    // One write to a two-write register: 0x55 becomes the high part and the latched 0x01 the low,
    // giving 0x5501 & 0x3FF = 0x101.
    write_at(224, 0x0E, 0x55);  // a write during the last line
    write_at(224, 0x1B, 0x77);  // M7A low byte: leaves the Mode 7 latch at $77
    close_frame();
    const PpuRegs live = p->regs;
    const uint8_t latches[3] = {p->bgofs_latch, p->hofs_latch, p->m7_latch};
    // Changed after the frame closed, so no logged write could bring this value back;
    // ppu_replay_end has to restore it.
    p->oam_addr = 0x42;

    ppu_replay_begin(p);
    for (int line = 1; line <= 224; ++line) {
        ppu_replay_to_line(p, line - 1);
        if (line == 50) {  // an HDMA write during the pass is drawn, not kept
            // These two writes alter the scroll latches and the fixed colour in mid-pass, which
            // gives ppu_replay_end something to undo.
            reg_write_source = REG_SRC_HDMA;
            ppu_write_register(p, 0x0D, 0xFF);
            ppu_write_register(p, 0x32, 0xE0);
            reg_write_source = REG_SRC_CPU;
        }
        if (line == 101) {
            EXPECT_EQ(p->regs.bg_hofs[0], 0x134);
        }
    }
    EXPECT_NE(p->regs.bg_vofs[0], live.bg_vofs[0]) << "line 224's write is not drawn";
    ppu_replay_end(p);
    EXPECT_EQ(std::memcmp(&p->regs, &live, sizeof live), 0);
    EXPECT_EQ(p->regs.bg_vofs[0], 0x101) << "line 224's write ($55 paired with the latch) is live after the pass";
    EXPECT_EQ(p->bgofs_latch, latches[0]);
    EXPECT_EQ(p->hofs_latch, latches[1]);
    EXPECT_EQ(p->m7_latch, latches[2]);
    EXPECT_EQ(p->oam_addr, 0x42) << "the OAM address state is the live one";
}

TEST_F(Replay, BeginBeforeAnyCompletedFrameReplaysTheRecordingFromItsBase) {
    // Set before arming, because arming takes the current registers as the base of the first log.
    p->regs.bgmode = 2;
    ppu_replay_arm(p);
    write_at(30, 0x05, 0x05);
    // No frame has been closed, so the pass runs on the log still being recorded.
    ppu_replay_begin(p);
    EXPECT_EQ(p->regs.bgmode, 2);
    ppu_replay_to_line(p, 30);
    EXPECT_EQ(p->regs.bgmode, 5);
    ppu_replay_end(p);
    EXPECT_EQ(p->regs.bgmode, 5);
}

TEST_F(Replay, CallsInTheWrongStateDoNothing) {
    p->regs.bgmode = 4;
    ppu_replay_begin(p);  // not armed
    ppu_replay_to_line(p, 10);
    ppu_replay_end(p);
    EXPECT_EQ(p->regs.bgmode, 4);
    ppu_replay_arm(p);
    write_at(10, 0x05, 0x01);
    // Changed behind the log's back: if the stray ppu_replay_end restored anything, this 6 would
    // be lost.
    p->regs.bgmode = 6;
    ppu_replay_end(p);  // not replaying
    EXPECT_EQ(p->regs.bgmode, 6);
    ppu_replay_begin(p);
    ppu_replay_to_line(p, -1);
    // The 4 is the base taken at arming; neither the logged 1 nor the direct 6 may show yet.
    EXPECT_EQ(p->regs.bgmode, 4) << "a negative line applies nothing";
    // While a pass runs nothing is logged.
    write_at(12, 0x05, 0x07);
    ppu_replay_end(p);
    close_frame();
    EXPECT_NE(dump().find("\"completed\":{\"count\":1,"), std::string::npos);
}

TEST_F(Replay, RebaseStartsBothLogsFromTheLoadedRegisters) {
    ppu_replay_arm(p);
    write_at(10, 0x05, 0x01);
    close_frame();
    write_at(12, 0x05, 0x02);
    p->regs.bgmode = 6;  // the loaded state's registers
    // The loaded registers must be in place before this call, which makes them the base of both
    // logs and empties the logs; 0x04 becomes the starting HDMA enable mask.
    ppu_replay_rebase(p, 0x04);
    ppu_replay_begin(p);
    EXPECT_EQ(p->regs.bgmode, 6);
    ppu_replay_to_line(p, 223);
    EXPECT_EQ(p->regs.bgmode, 6) << "no write from before the load is replayed";
    uint8_t v = 0;
    ASSERT_EQ(ppu_replay_take_hdmaen(&v), 1);
    EXPECT_EQ(v, 0x04);
    ppu_replay_end(p);
}

TEST_F(Replay, DumpShowsScanLinesAndTheBase) {
    p->regs.inidisp = 0x0F;
    ppu_replay_arm(p);
    write_at(230, 0x2C, 0x01);
    write_at(10, 0x2C, 0x02);
    close_frame();
    const std::string j = dump();
    EXPECT_EQ(j.rfind("{\"armed\":1,\"have_completed\":1,", 0), 0u) << j.substr(0, 80);
    EXPECT_NE(j.find("\"inidisp\":\"0x0F\""), std::string::npos);
    EXPECT_NE(j.find("{\"l\":230,\"r\":\"0x212C\",\"v\":\"0x01\"},{\"l\":10,\"r\":\"0x212C\",\"v\":\"0x02\"}"),
              std::string::npos)
        << j.substr(0, 400);
    EXPECT_NE(j.find(",\"recording\":{\"count\":0,"), std::string::npos);
    EXPECT_EQ(j.back(), '}');

    char small[100];
    // A short buffer gets whole leading fields and no cut-off one; the result is then a prefix and
    // not complete JSON, and the returned length covers just that prefix.
    int n = ppu_replay_dump_json(small, sizeof small);
    EXPECT_EQ(std::string(small, size_t(n)), "{\"armed\":1,\"have_completed\":1,") << "too little room for a buffer";
}
