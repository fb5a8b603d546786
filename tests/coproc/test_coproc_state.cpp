// The DSP-1 and CX4 state blocks: capture, restore, identical capture;
// mid-command and mid-program saves replay the same; blocks that no running
// chip could hold are refused and change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "coproc/cx4_internal.h"
#include "coproc/dsp1_internal.h"
#include "core/util/state_stream.h"
#include "cx4_fixture.h"
#include "dsp1_encoder.h"

namespace {

// Checks that the DSP-1 and CX4 state blocks capture a chip completely and that bad blocks are
// rejected. save() and load() hand the same chip state function a memory stream opened for writing
// or for reading, so one function covers both directions. The replay tests capture a chip at work,
// run it on, restore the block, put the clock back and expect the same outcome. The refusal tests
// spoil one field of a good block at a time and check that a register set beforehand survives.
template <class Chip, class Fn>
std::vector<uint8_t> save(Chip* c, Fn fn) {
    // Larger than either chip's block; the surplus is cut off below.
    std::vector<uint8_t> buf(8192);
    StateStream s;
    state_stream_memory(&s, buf.data(), buf.size(), true);
    fn(c, &s);
    EXPECT_TRUE(state_ok(&s));
    // The stream position is the number of bytes written, so comparing two captures also compares
    // their lengths.
    buf.resize(size_t(s.position));
    return buf;
}

// The result is the stream's own status after the state function has run: false when it refused a
// value or the data ran out.
template <class Chip, class Fn>
bool load(Chip* c, Fn fn, std::vector<uint8_t> buf) {
    StateStream s;
    state_stream_memory(&s, buf.data(), buf.size(), false);
    fn(c, &s);
    return state_ok(&s);
}

// A firmware-free DSP-1 (the mode is set the way the search sets it).
Dsp1* hle_dsp1() {
    Dsp1* d = dsp1_create();
    // Set before the reset, so that the chip starts up in this mode.
    d->hle_mode = 1;
    dsp1_reset(d, 0);
    return d;
}

// Advances the clock one unit at a time until bit 7 of the status asks for a byte. `t` is a
// reference, so the caller's clock stays in step with the chip. The loop is bounded so that a
// stuck chip fails the test instead of hanging it.
void send(Dsp1* d, uint64_t& t, uint8_t v) {
    for (int i = 0; i < 100000 && !(dsp1_read(d, 1) & 0x80); ++i) dsp1_run(d, ++t);
    dsp1_write(d, 0, v);
}

TEST(CoprocState, Dsp1BlockRoundTripsAndReplays) {
    Dsp1* d = hle_dsp1();
    uint64_t t = 0;
    send(d, t, 0x02);
    for (uint16_t v : {0x0EE0, 0, 256, 256, 512, 0x00C0, 0}) {
        send(d, t, uint8_t(v));
        // The high byte follows at once; only the first byte of each word waits for the request
        // bit.
        dsp1_write(d, 0, uint8_t(v >> 8));
    }
    ASSERT_EQ(dsp1_hle_busy(d), 517u);
    // 100 of the 517 units pass, so the capture falls while the command is still busy.
    dsp1_run(d, t += 100);  // mid-way through the busy time
    const std::vector<uint8_t> a = save(d, dsp1_state);
    ASSERT_EQ(a.size(), DSP1_STATE_SIZE);
    // Run on to the results and read them.
    auto finish = [](Dsp1* x, uint64_t tt) {
        std::vector<uint8_t> out;
        for (int i = 0; i < 8; ++i) {
            for (int k = 0; k < 100000 && !(dsp1_read(x, 1) & 0x80); ++k) dsp1_run(x, ++tt);
            out.push_back(dsp1_read(x, 0));
        }
        return out;
    };
    // finish() takes the time by value, so `t` still marks the moment of the capture and the
    // replay can start from it.
    const std::vector<uint8_t> first = finish(d, t);
    ASSERT_TRUE(load(d, dsp1_state, a));
    // finish() ran the chip beyond `t`, so the clock has to go back before the same stretch is run
    // again.
    dsp1_set_time(d, t);
    EXPECT_EQ(save(d, dsp1_state), a) << "capture, restore, capture";
    EXPECT_EQ(finish(d, t), first);
    dsp1_free(d);
}

TEST(CoprocState, Dsp1RefusesImpossibleBlocks) {
    Dsp1* d = hle_dsp1();
    const std::vector<uint8_t> good = save(d, dsp1_state);
    struct Bad {
        const char* what;
        size_t off;
        std::vector<uint8_t> bytes;
    };
    // The register block starts after 512 bytes, and the firmware-free part after a further 76 +
    // 12 + 8 + 4, at offset 612.
    const size_t regs = 512, hle = 512 + 76 + 12 + 8 + 4;
    // Bytes are in block order, low byte first. Several values are the first one past their limit:
    // $0800 needs a twelfth bit for the PC, and 16 a fifth for the SP.
    const Bad k[] = {
        {"PC past 11 bits", regs + 32, {0x00, 0x08}},
        {"RP past 10 bits", regs + 34, {0x00, 0x04}},
        {"DP past 8 bits", regs + 36, {0x00, 0x01}},
        {"SP past 4 bits", regs + 38, {16}},
        {"stack entry", regs + 0, {0xFF, 0xFF}},
        {"status byte", regs + 62, {2}},
        {"flag byte", regs + 76, {7}},
        {"remainder", regs + 76 + 12 + 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"phase", hle + 60, {4}},
        {"parameter index", hle + 64, {15}},
        {"result index", hle + 65, {9}},
        {"result count", hle + 63, {5}},
    };
    for (const Bad& b : k) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + b.off, b.bytes.data(), b.bytes.size());
        // Set after the good capture, so a block applied in part before it is refused can show up
        // as a changed register.
        d->r.a = 0x1234;
        EXPECT_FALSE(load(d, dsp1_state, bad)) << b.what;
        EXPECT_EQ(d->r.a, 0x1234) << b.what << ": the chip stays as it was";
    }
    // One byte short: the stream runs out before the block is complete, which must also count as a
    // refusal.
    std::vector<uint8_t> shrt(good.begin(), good.end() - 1);
    EXPECT_FALSE(load(d, dsp1_state, shrt));
    dsp1_free(d);
}

TEST(CoprocState, Dsp1FirmwareMidProgram) {
    using namespace upd;
    Dsp1* d = dsp1_create();
    const auto prog = multiply_firmware();
    // The program is copied straight into the chip and marked as loaded, without a firmware file;
    // the reset comes after it.
    for (size_t i = 0; i < prog.size(); ++i) d->prog[i] = prog[i];
    d->firmware_loaded = 1;
    dsp1_reset(d, 0);
    dsp1_run(d, 50);
    dsp1_write(d, 0, 0x00);
    // Run times are absolute, so this is 13 units after the write at 50, and the replay below
    // starts again from 63.
    dsp1_run(d, 63);
    const std::vector<uint8_t> a = save(d, dsp1_state);
    dsp1_run(d, 5000);
    const std::vector<uint8_t> b = save(d, dsp1_state);
    ASSERT_TRUE(load(d, dsp1_state, a));
    dsp1_set_time(d, 63);
    dsp1_run(d, 5000);
    EXPECT_EQ(save(d, dsp1_state), b);
    dsp1_free(d);
}

TEST(CoprocState, Cx4BlockRoundTripsAndReplays) {
    using namespace cx4t;
    Board b;
    b.start({ld_a_imm(0), alu_imm(32, 3), w(29, 0x2C0), ld_a_reg(0x08), st_a(0x61), jmp(1)});
    b.run_cycles(2048 + 777);
    const std::vector<uint8_t> a = save(b.c, cx4_state);
    ASSERT_EQ(a.size(), CX4_STATE_SIZE);
    // The moment of the capture. b.t moves on with the run below, and the replay covers the
    // stretch between the two.
    const uint64_t t0 = b.t;
    b.run_cycles(5000);
    const std::vector<uint8_t> later = save(b.c, cx4_state);
    ASSERT_TRUE(load(b.c, cx4_state, a));
    EXPECT_EQ(save(b.c, cx4_state), a) << "capture, restore, capture";
    cx4_set_time(b.c, t0);
    cx4_run(b.c, b.t);
    EXPECT_EQ(save(b.c, cx4_state), later) << "the same run from the saved moment";
    EXPECT_EQ(b.c->g.r[1], 2796202u);
    // The clock travels on its own.
    std::vector<uint8_t> clk = save(b.c, cx4_state_clock);
    ASSERT_EQ(clk.size(), 8u);
    // Spoils the clock, so the check below passes only if the 8-byte block really brings it back.
    cx4_set_time(b.c, 0);
    ASSERT_TRUE(load(b.c, cx4_state_clock, clk));
    EXPECT_EQ(b.c->last_time, b.t);
}

TEST(CoprocState, Cx4RefusesImpossibleBlocks) {
    using namespace cx4t;
    Board b;
    const std::vector<uint8_t> good = save(b.c, cx4_state);
    // Registers follow 4096 bytes, control fields come 112 bytes later, and the call stack 84
    // bytes after that, at offset 4292.
    const size_t regs = 4096, ctl = 4096 + 112, stack = ctl + 84;
    struct Bad {
        const char* what;
        size_t off;
        std::vector<uint8_t> bytes;
    };
    // Offsets can point inside a field: +3 reaches the top byte of a 32-bit value stored low byte
    // first, so a 1 there sets bit 24, just past a 24-bit register.
    const Bad k[] = {
        {"page past 15 bits", regs + 0, {0x00, 0x80}},
        {"flag byte", regs + 3, {2}},
        {"A past 24 bits", regs + 8 + 3, {1}},
        {"cache page above 1", ctl + 41, {2}},
        {"wait states", ctl + 36, {8}},
        {"delayed access count", ctl + 73, {9}},
        {"bus address", ctl + 79, {1}},
        {"control tail", ctl + 80, {1}},
        {"call stack entry", stack + 3, {1}},
        {"IRQ line", stack + 32, {2}},
    };
    for (const Bad& x : k) {
        std::vector<uint8_t> bad = good;
        std::memcpy(bad.data() + x.off, x.bytes.data(), x.bytes.size());
        b.c->g.r[5] = 0x42;
        EXPECT_FALSE(load(b.c, cx4_state, bad)) << x.what;
        EXPECT_EQ(b.c->g.r[5], 0x42u) << x.what;
    }
}

}  // namespace
