// The firmware-free DSP-1 as the S-CPU sees it: byte transcripts through
// the two ports with the busy times, Raster's continuation, the repeated
// access charge and the stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "coproc/dsp1.h"

namespace {

// A DSP-1 without firmware, searched from an empty folder.
struct Host {
    Dsp1* d = nullptr;
    // Master clock time, moved forward by hand. The reset below gets the same value, and the stop
    // test expects 1000 in its log.
    uint64_t t = 1000;
    Host() {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char dir[] = "/tmp/zep_dsp1h_XXXXXX";
        char old[4096];
        EXPECT_TRUE(getcwd(old, sizeof old) && mkdtemp(dir));
        EXPECT_EQ(chdir(dir), 0);
        unsetenv("ORVIK_DSP1_ROM");
        d = dsp1_create();
        testing::internal::CaptureStderr();
        EXPECT_EQ(dsp1_find_firmware(d, nullptr), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[dsp1] no firmware found; using firmware-free HLE."), std::string::npos);
        // Leave the temporary folder before removing it, so that later tests do not run from a
        // deleted one.
        EXPECT_EQ(chdir(old), 0);
        rmdir(dir);
        dsp1_reset(d, t);
    }
    ~Host() { dsp1_free(d); }
    // Brings the chip up to t before reading port 1, so the countdown is current. Another call at
    // the same t lets no time pass.
    uint8_t status() {
        dsp1_run(d, t);
        return dsp1_read(d, 1);
    }
    // Runs on master cycle by master cycle until RQM; the DSP cycles it took.
    uint32_t wait_ready() {
        const uint64_t start = t;
        while (!(status() & 0x80) && t - start < 100000) ++t;
        // Rounds down: 6 master cycles * 7600000 / 21477272 = 2 DSP cycles. The loop gives up
        // silently after 100000 master cycles; a chip stuck busy shows in the caller's next check.
        return uint32_t((t - start) * 7600000 / 21477272);
    }
    void write(uint8_t v) {
        dsp1_run(d, t);
        dsp1_write(d, 0, v);
    }
    uint8_t read() {
        dsp1_run(d, t);
        return dsp1_read(d, 0);
    }
    // One wait covers both bytes, low byte first, because RQM stays set between the halves (status
    // $90 in the transcript below).
    void word(int16_t v) {
        wait_ready();
        write(uint8_t(v));
        write(uint8_t(uint16_t(v) >> 8));
    }
    int16_t result() {
        wait_ready();
        const uint8_t lo = read();
        const uint8_t hi = read();
        // The cast restores the sign: bytes 01 and 80 make $8001, which is -32767.
        return int16_t(lo | hi << 8);
    }
};

TEST(Dsp1Protocol, MultiplyTranscript) {
    Host h;
    // $80 is RQM, $10 is DRS (half a word moved) and $04 is the 8-bit width, so $84 is RQM plus
    // 8-bit.
    EXPECT_EQ(h.status(), 0x84) << "ready for a command, 8-bit";
    h.write(0x00);
    EXPECT_EQ(h.status(), 0x00) << "collecting, 16-bit, busy";
    EXPECT_EQ(dsp1_hle_busy(h.d), 2u);
    h.wait_ready();
    h.write(0x00);
    EXPECT_EQ(h.status(), 0x90) << "low byte in: DRS";
    h.write(0x40);
    EXPECT_EQ(h.status(), 0x00);
    h.wait_ready();
    h.write(0x00);
    h.write(0x20);
    EXPECT_EQ(dsp1_hle_busy(h.d), 4u) << "multiply's busy time";
    EXPECT_EQ(h.status(), 0x00);
    h.wait_ready();
    EXPECT_EQ(h.status(), 0x80);
    EXPECT_EQ(h.read(), 0x00);
    EXPECT_EQ(h.status(), 0x90);
    EXPECT_EQ(h.read(), 0x10) << "$4000 * $2000 >> 15 = $1000";
    EXPECT_EQ(h.status(), 0x04) << "command over: 8-bit, busy 3";
    EXPECT_EQ(dsp1_hle_busy(h.d), 3u);
    h.wait_ready();
    EXPECT_EQ(h.status(), 0x84);
    // Two of the four parameter bytes were 00 as well. A count of 1 shows they were not taken as
    // commands.
    EXPECT_EQ(dsp1_command_count(h.d, 0x00), 1u);
}

TEST(Dsp1Protocol, BusyTimesCountDown) {
    const struct { uint8_t cmd; std::vector<int16_t> in; uint32_t busy; } k[] = {
        {0x10, {0x4000, 0}, 40},   {0x04, {0, 0x100}, 4},     {0x08, {1, 2, 3}, 6},
        {0x18, {1, 2, 3, 4}, 6},   {0x28, {0x4000, 0, 0}, 65}, {0x0C, {0, 1, 2}, 4},
    };
    for (const auto& c : k) {
        Host h;
        h.wait_ready();
        h.write(c.cmd);
        for (int16_t v : c.in) h.word(v);
        EXPECT_EQ(dsp1_hle_busy(h.d), c.busy) << int(c.cmd);
        const uint64_t before = h.t;
        h.wait_ready();
        // Ready once the countdown's DSP cycles have passed, not before.
        const uint64_t need = (uint64_t(c.busy) * 21477272 + 7599999) / 7600000;
        // The slack of 3 master cycles is just over one DSP cycle (about 2.83). For busy 40, need
        // is 113.04 rounded up to 114, so 111 to 117 cycles pass.
        EXPECT_GE(h.t - before + 3, need) << int(c.cmd);
        EXPECT_LE(h.t - before, need + 3) << int(c.cmd);
    }
}

TEST(Dsp1Protocol, NoOperationFinishesAtOnce) {
    Host h;
    h.write(0x80);
    EXPECT_EQ(h.status(), 0x04) << "still 8-bit and idle, not ready";
    EXPECT_EQ(dsp1_hle_busy(h.d), 2u);
    EXPECT_LE(h.wait_ready(), 3u);
    EXPECT_EQ(h.status(), 0x84);
}

TEST(Dsp1Protocol, ParameterProjectAndRasterContinuation) {
    Host h;
    h.wait_ready();
    h.write(0x02);
    for (int16_t v : {0x0800, 0, 256, 256, 512, 0, 0}) h.word(int16_t(v));
    EXPECT_EQ(dsp1_hle_busy(h.d), 483u) << "Parameter with Fx = $0800";
    EXPECT_EQ(h.result(), 0);
    // The other three words go unchecked but must be read: a command ends with its last word, and
    // Project cannot be sent before that.
    h.result();
    h.result();
    h.result();

    h.wait_ready();
    h.write(0x06);
    for (int16_t v : {0, 256, 0}) h.word(v);
    EXPECT_EQ(dsp1_hle_busy(h.d), 336u) << "Project after Fx = $0800, Y < $0B10";
    for (int i = 0; i < 3; ++i) h.result();

    // Raster: lines follow for as long as the S-CPU only reads.
    Dsp1Projection p{};
    int16_t out[4];
    uint8_t n;
    const int16_t param[7] = {0x0800, 0, 256, 256, 512, 0, 0};
    // A second, portless model gets the same parameters and supplies the expected Raster words.
    // Raster is refused until Parameter has made the projection valid.
    ASSERT_TRUE(dsp1_hle_command(&p, 0x02, param, 7, out, 4, &n));
    h.wait_ready();
    h.write(0x0A);
    h.word(0);
    EXPECT_EQ(dsp1_hle_busy(h.d), 130u);
    for (int16_t line = 0; line < 3; ++line) {
        const int16_t vs[1] = {line};
        ASSERT_TRUE(dsp1_hle_command(&p, 0x0A, vs, 1, out, 4, &n));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(h.result(), out[i]) << "line " << line << " word " << i;
        if (line < 2) {
            EXPECT_EQ(dsp1_hle_busy(h.d), 121u) << "next line";
        }
    }
    // A write during output ends the run after the current line.
    h.wait_ready();
    h.write(0x00);
    h.write(0x00);
    EXPECT_NE(h.status() & 0x04, 0x04) << "still in output";
    h.result();
    h.result();
    h.result();
    EXPECT_EQ(h.status() & 0x04, 0x04) << "the last word ended the command";
    h.wait_ready();
    EXPECT_EQ(h.status(), 0x84);
}

TEST(Dsp1Protocol, RepeatedAccessCharge) {
    Host h;
    h.wait_ready();
    h.write(0x10);
    h.word(0x4000);
    h.word(0);
    ASSERT_EQ(dsp1_hle_busy(h.d), 40u);
    // Two more data reads without the clock moving: 6 cycles each.
    EXPECT_EQ(h.read(), 0) << "nothing to read while busy";
    EXPECT_EQ(dsp1_hle_busy(h.d), 34u);
    h.read();
    EXPECT_EQ(dsp1_hle_busy(h.d), 28u);
    // One master cycle is about 0.35 of a DSP cycle, too little here to take the countdown to 27.
    h.t += 1;
    h.read();
    EXPECT_EQ(dsp1_hle_busy(h.d), 28u) << "a later access is not charged";
}

TEST(Dsp1Protocol, UnsupportedCommandStopsWithHistory) {
    Host h;
    h.wait_ready();
    h.write(0x80);
    h.wait_ready();
    // W=80 was written before this capture began, so it can appear in err only because the stop
    // prints the stored history.
    testing::internal::CaptureStderr();
    h.write(0x01);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dsp1_hle_stopped(h.d));
    EXPECT_EQ(dsp1_hle_stopped_command(h.d), 0x01);
    char first[160];
    std::snprintf(first, sizeof first, "[dsp1-host] master=%llu W=80 sr=84 phase=0 command=00", 1000ull);
    EXPECT_NE(err.find(first), std::string::npos) << err;
    // No master time in this pattern, since wait_ready moved the clock by an amount the test does
    // not fix.
    EXPECT_NE(err.find(" W=01 sr=84 phase=0 command=00 input_byte=0 output_byte=0\n"), std::string::npos) << err;
    EXPECT_LT(err.find("W=80"), err.find("W=01")) << "oldest first";
    EXPECT_NE(err.find("[dsp1] HLE stopped on unsupported or invalid command 01; provide DSP-1 firmware to continue\n"),
              std::string::npos);
    // About 3538 DSP cycles, far beyond the busy times tested above, so a clear RQM now means
    // stopped and not busy.
    h.t += 10000;
    EXPECT_EQ(h.status() & 0x80, 0) << "RQM stays clear";
    h.write(0x00);
    EXPECT_TRUE(dsp1_hle_stopped(h.d));
    dsp1_reset(h.d, h.t);
    EXPECT_FALSE(dsp1_hle_stopped(h.d));
    EXPECT_EQ(h.status(), 0x84);
}

TEST(Dsp1Protocol, StatusPortIsReadOnlyAndNullIsSafe) {
    Host h;
    dsp1_write(h.d, 1, 0x00);
    // Taken as a command, the 00 would have left the status at $00, as in the multiply transcript.
    EXPECT_EQ(h.status(), 0x84);
    EXPECT_EQ(dsp1_write_count(h.d), 0u);
    EXPECT_EQ(dsp1_read(nullptr, 0), 0);
    dsp1_write(nullptr, 0, 1);
    dsp1_run(nullptr, 5);
    dsp1_reset(nullptr, 0);
    EXPECT_EQ(dsp1_state(nullptr, nullptr), 1);
}

}  // namespace
