// The uPD77C25 interpreter on generated firmwares, the firmware loader and
// the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "coproc/dsp1_internal.h"
#include "dsp1_encoder.h"

namespace {

using namespace upd;

// Runs small assembled programs on the uPD77C25 core and compares registers, flags, port bytes and
// cycle counts, then checks how the loader finds a firmware and settles its byte order. Chip
// copies a program and data ROM straight into a new Dsp1, marks the firmware as loaded and resets
// it, so no file is involved. Tests drive it one instruction at a time with steps, or by time with
// dsp1_run, which converts master clocks into DSP cycles. The S-CPU's side goes through dsp1_read
// and dsp1_write, with address 0 for data and 1 for status. The loader tests start from a bare
// Dsp1 instead.
struct Chip {
    Dsp1* d = dsp1_create();
    explicit Chip(const std::vector<uint32_t>& prog, const std::vector<uint16_t>& drom = {}) {
        for (size_t i = 0; i < prog.size(); ++i) d->prog[i] = prog[i];
        for (size_t i = 0; i < drom.size(); ++i) d->drom[i] = int16_t(drom[i]);
        d->firmware_loaded = 1;
        dsp1_reset(d, 0);
    }
    ~Chip() { dsp1_free(d); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) dsp1_core_step(d);
    }
    Dsp1Regs& r() { return d->r; }
};

TEST(Dsp1Core, JumpCallReturn) {
    Chip c({
        jp(CALL, 5),           // 0
        ld(0x1234, D_A),       // 1
        jp(JMP, 2),            // 2: stay
        0, 0,
        ld(0x0042, D_B),       // 5
        rt(S_TRB, D_NON),      // 6
    });
    c.steps(1);
    EXPECT_EQ(c.r().pc, 5);
    EXPECT_EQ(c.r().sp, 1);
    EXPECT_EQ(c.r().stack[0], 1) << "CALL pushes the address after it";
    c.steps(2);
    EXPECT_EQ(c.r().pc, 1);
    EXPECT_EQ(c.r().sp, 0);
    // One step loads A and the other two run the jump to itself, which holds PC at 2.
    c.steps(3);
    EXPECT_EQ(c.r().a, 0x1234);
    EXPECT_EQ(c.r().b, 0x42);
    EXPECT_EQ(c.r().pc, 2);
    // RT masks the popped address to 11 bits.
    Chip m({rt(S_TRB, D_NON)});
    m.r().stack[0] = 0x0805;
    // With sp at 1, slot 0 is the entry RT pops, as after a CALL. 0x0805 has bit 11 set, which the
    // mask drops to leave 0x005.
    m.r().sp = 1;
    m.d->r.stack[0] = 0x0805 & 0xFFFF;
    m.steps(1);
    EXPECT_EQ(m.r().pc, 0x005);
    // JMPSO takes the serial output register.
    Chip s({ld(0x0123, D_SOL), jp(0x000, 0)});
    s.steps(2);
    EXPECT_EQ(s.r().pc, 0x123);
}

TEST(Dsp1Core, ConditionalJumpsAndDpAdjust) {
    Chip c({
        ld(0x0000, D_A),                     // 0
        op(S_TRB, D_NON, OR, P_IDB),         // 1: A |= 0 -> Z
        jp(JZA, 10),                         // 2: taken
    });
    c.steps(3);
    EXPECT_EQ(c.r().pc, 10);
    // A is 1, so the OR leaves Z clear, JZA falls through and JNZA is taken.
    Chip n({ld(0x0001, D_A), op(S_TRB, D_NON, OR, P_IDB), jp(JZA, 10), jp(JNZA, 20)});
    n.steps(4);
    EXPECT_EQ(n.r().pc, 20);
    // DP: low nibble counts within itself, then DPHM flips the high bits.
    Chip dp({ld(0x000F, D_DP), op(S_TRB, D_NON, NOP, P_RAM, 0, 1, 1), op(S_TRB, D_NON, NOP, P_RAM, 0, 2, 0),
             op(S_TRB, D_NON, NOP, P_RAM, 0, 3, 0), op(S_TRB, D_NON, NOP, P_RAM, 0, 0, 0, 1)});
    // 0x0F counts up to 0x00 with no carry into the high bits, then the flip of bit 4 gives 0x10.
    dp.steps(2);
    EXPECT_EQ(dp.r().dp, 0x10);
    // Counting down turns the low nibble 0 into F without borrowing from the 1 above it.
    dp.steps(1);
    EXPECT_EQ(dp.r().dp, 0x1F);
    // Mode 3 clears the low nibble and leaves the high bits alone.
    dp.steps(1);
    EXPECT_EQ(dp.r().dp, 0x10);
    dp.steps(1);
    EXPECT_EQ(dp.r().rp, 1023) << "RP counts down modulo 1024";
}

TEST(Dsp1Core, AluResultsAndFlags) {
    // q goes into A and p into TR before the one ALU instruction under test. r is the result
    // expected in A, and the remaining fields are A's flags.
    struct Case {
        const char* what;
        Alu alu;
        uint16_t q, p;
        uint16_t r;
        uint8_t s0, z, c, ov0, ov1, s1;
    };
    // INC and DEC get 0x5555 as p to show that it stays out of the result. SHL4 moves the single
    // one of 0x1000 out at the top and fills with ones from below, leaving 0x000F.
    const Case k[] = {
        {"add overflow", ADD, 0x7FFF, 0x0001, 0x8000, 1, 0, 0, 1, 1, 1},
        {"add carry to zero", ADD, 0xFFFF, 0x0001, 0x0000, 0, 1, 1, 0, 0, 0},
        {"sub overflow", SUB, 0x8000, 0x0001, 0x7FFF, 0, 0, 0, 1, 1, 0},
        {"sub borrow", SUB, 0x0000, 0x0001, 0xFFFF, 1, 0, 1, 0, 0, 1},
        {"inc overflow", INC, 0x7FFF, 0x5555, 0x8000, 1, 0, 0, 1, 1, 1},
        {"dec to zero", DEC, 0x0001, 0x5555, 0x0000, 0, 1, 0, 0, 0, 0},
        {"or", OR, 0x0F00, 0x00F0, 0x0FF0, 0, 0, 0, 0, 0, 0},
        {"and to zero", AND, 0x0F00, 0x00F0, 0x0000, 0, 1, 0, 0, 0, 0},
        {"xor", XOR, 0xFFFF, 0x0F0F, 0xF0F0, 1, 0, 0, 0, 0, 1},
        {"cmp", CMP, 0x00FF, 0, 0xFF00, 1, 0, 0, 0, 0, 1},
        {"shr1 keeps the sign", SHR1, 0x8001, 0, 0xC000, 1, 0, 1, 0, 0, 1},
        {"shl1 carries bit 15", SHL1, 0x8000, 0, 0x0000, 0, 1, 1, 0, 0, 0},
        {"shl2 fills with ones, never zero", SHL2, 0x0000, 0, 0x0003, 0, 0, 0, 0, 0, 0},
        {"shl4", SHL4, 0x1000, 0, 0x000F, 0, 0, 0, 0, 0, 0},
        {"xchg", XCHG, 0x1234, 0, 0x3412, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& t : k) {
        // A new chip for each row keeps flags of the previous row out of the result.
        Chip c({ld(t.q, D_A), ld(t.p, D_TR), op(S_TR, D_NON, t.alu, P_IDB)});
        c.steps(3);
        EXPECT_EQ(uint16_t(c.r().a), t.r) << t.what;
        const Dsp1Flags& f = c.d->fa;
        EXPECT_EQ(f.s0, t.s0) << t.what;
        EXPECT_EQ(f.z, t.z) << t.what;
        EXPECT_EQ(f.c, t.c) << t.what;
        EXPECT_EQ(f.ov0, t.ov0) << t.what;
        EXPECT_EQ(f.ov1, t.ov1) << t.what;
        EXPECT_EQ(f.s1, t.s1) << t.what;
    }
    // ADC and SBB take the other accumulator's carry; accumulator B's flags
    // are its own.
    Chip c({ld(0xFFFF, D_B), ld(0x0001, D_TR), op(S_TR, D_NON, ADD, P_IDB, 1), ld(0x0010, D_A),
            op(S_TR, D_NON, ADC, P_IDB, 0)});
    // B wraps from 0xFFFF to 0 and sets its own carry. ADC on A then gives 0x10 + 1 + 1 = 0x12;
    // with A's clear carry it would have been 0x11.
    c.steps(5);
    EXPECT_EQ(c.d->fb.c, 1);
    EXPECT_EQ(c.r().a, 0x12);
    EXPECT_EQ(c.d->fa.c, 0);
    // The multiplier follows K and L after every instruction.
    Chip m({ld(0x4000, D_K), ld(0x2000, D_L), op(S_TRB, D_NON, OR, P_M)});
    // 0x4000 * 0x2000 is 0x08000000, doubled 0x10000000, so M holds the upper half 0x1000 and N
    // the lower half 0.
    m.steps(3);
    EXPECT_EQ(m.r().m, 0x1000);
    EXPECT_EQ(m.r().n, int16_t(0x0000)) << "(K * L) << 1 cut to 16 bits";
    EXPECT_EQ(m.r().a, 0x1000);
}

TEST(Dsp1Core, TransfersAndStatusWrites) {
    // DST 7: RQM keeps its value; DRS can be cleared, never set.
    Chip c({ld(0xFFFF, D_SR), ld(0x0000, D_SR), ld(0x1000, D_SR)});
    // One byte of a 16-bit transfer leaves it half done, which is what DRS reports.
    dsp1_write(c.d, 0, 0x34);  // 16-bit mode after reset: DRS
    EXPECT_EQ(c.r().drs, 1);
    c.steps(1);
    // All ones were written, yet bit 15 (RQM) stays 0, bit 12 (DRS) is cleared and bits 2 to 6
    // read 0.
    EXPECT_EQ(dsp1_status_word(c.d), 0x6F83);
    EXPECT_EQ(c.r().drs, 0) << "cleared while DRC is set";
    c.steps(2);
    EXPECT_EQ(c.r().drs, 0) << "never set by a write";
    EXPECT_EQ(c.r().rqm, 0);

    // 16-bit reads: low, then high; RQM clears after the second.
    Chip r({ld(0xBEEF, D_DR), ld(0x0400, D_SR), ld(0x00AB, D_DR)});
    r.steps(1);
    EXPECT_EQ(dsp1_read(r.d, 1), 0x80);
    EXPECT_EQ(dsp1_read(r.d, 0), 0xEF);
    EXPECT_EQ(r.r().rqm, 1);
    EXPECT_EQ(dsp1_read(r.d, 1), 0x90) << "DRS between the bytes";
    EXPECT_EQ(dsp1_read(r.d, 0), 0xBE);
    EXPECT_EQ(r.r().rqm, 0);
    // The write of 0x0400 sets DRC, seen as 0x04 in the status byte, so the value loaded next is
    // complete after one read.
    r.steps(2);
    EXPECT_EQ(dsp1_read(r.d, 1), 0x84);
    EXPECT_EQ(dsp1_read(r.d, 0), 0xAB) << "8-bit read";
    EXPECT_EQ(r.r().rqm, 0);

    // 16-bit writes land low byte first.
    Chip w({op(S_DR, D_A)});
    dsp1_write(w.d, 0, 0x34);
    dsp1_write(w.d, 0, 0x12);
    EXPECT_EQ(w.r().rqm, 0);
    w.steps(1);
    EXPECT_EQ(w.r().a, 0x1234);
    EXPECT_EQ(w.r().rqm, 1) << "SRC DR raises RQM";
}

TEST(Dsp1Core, DataRomAndTheMultiplierLoads) {
    std::vector<uint16_t> drom(8, 0);
    drom[3] = 0x0777;
    drom[5] = 0x1357;
    Chip c({ld(5, D_RP), op(S_RO, D_A), ld(3, D_RP), ld(0x1111, D_KLR), ld(0x0007, D_DP), ld(0x2222, D_KLM)}, drom);
    // The RAM is addressed in bytes here, so word 0x47 starts at byte 0x8E, low byte first. DP = 7
    // with bit 6 set selects that word.
    dsp1_ram_write8(c.d, 0x47 * 2, 0x99);
    dsp1_ram_write8(c.d, 0x47 * 2 + 1, 0x01);
    c.steps(2);
    EXPECT_EQ(c.r().a, 0x1357);
    c.steps(2);
    EXPECT_EQ(c.r().k, 0x1111) << "DST 11: K from the bus";
    EXPECT_EQ(c.r().l, 0x0777) << "L from the data ROM";
    c.steps(2);
    EXPECT_EQ(c.r().l, 0x2222) << "DST 12: L from the bus";
    EXPECT_EQ(c.r().k, 0x0199) << "K from data RAM[DP | $40]";
}

TEST(Dsp1Core, ManySmallRunsOweWhatOneRunDoes) {
    const std::vector<uint32_t> prog = {op(S_TRB, D_NON, INC, P_RAM), jp(JMP, 0)};
    Chip one(prog), many(prog);
    const uint64_t end = 1000003;
    dsp1_run(one.d, end);
    // Seven clocks are worth about 2.48 cycles, so a run that dropped its fraction would fall
    // behind by roughly one cycle every two calls.
    for (uint64_t t = 0; t <= end; t += 7) dsp1_run(many.d, t);
    // The loop's last time is 999999, so this call covers the final four clocks.
    dsp1_run(many.d, end);
    EXPECT_EQ(dsp1_cycle_count(one.d), end * 7600000 / 21477272);
    EXPECT_EQ(dsp1_cycle_count(many.d), dsp1_cycle_count(one.d));
    // The program only increments A and jumps back, so equal values show that both chips executed
    // alike.
    EXPECT_EQ(many.r().a, one.r().a);
    // The same time again runs nothing; an earlier one only moves the time.
    const uint64_t cycles = dsp1_cycle_count(one.d);
    dsp1_run(one.d, end);
    // Going back runs nothing, but the next run to end covers those 500 clocks a second time.
    dsp1_run(one.d, end - 500);
    EXPECT_EQ(dsp1_cycle_count(one.d), cycles);
    dsp1_run(one.d, end);
    // The fraction left over from the first run is still owed and adds to the roughly 176.9 cycles
    // that 500 clocks are worth.
    const uint64_t carried = end * 7600000 % 21477272;
    EXPECT_EQ(dsp1_cycle_count(one.d), cycles + (500ull * 7600000 + carried) / 21477272);
}

TEST(Dsp1Core, ResetOwesNothingForTheUptime) {
    Chip c({op(S_TRB, D_NON, INC, P_RAM), jp(JMP, 0)});
    const uint64_t uptime = 21477272ull * 3600 * 24 * 365;  // a year
    dsp1_reset(c.d, uptime);
    // A thousandth of a second is 21477 clocks, or 7599 whole cycles. The uptime times 7600000
    // would be about 5.1e21, beyond 64 bits, so time has to count from the reset.
    dsp1_run(c.d, uptime + 21477272 / 1000);
    EXPECT_EQ(dsp1_cycle_count(c.d), (21477272ull / 1000) * 7600000 / 21477272);
}

TEST(Dsp1Core, RunWithoutFirmwareSaysSoOnce) {
    // Chip would mark a firmware as loaded, so this test creates the Dsp1 directly.
    Dsp1* d = dsp1_create();
    testing::internal::CaptureStderr();
    dsp1_run(d, 1000);
    dsp1_run(d, 2000);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[dsp1] firmware missing; DSP-1 will not execute.";
    EXPECT_NE(err.find(line), std::string::npos);
    EXPECT_EQ(err.find(line), err.rfind(line));
    EXPECT_EQ(dsp1_cycle_count(d), 0u);
    dsp1_free(d);
}

TEST(Dsp1Loader, SizesAndByteOrders) {
    Dsp1* d = dsp1_create();
    // The size has to match exactly: one byte too many is refused just like one too few.
    for (size_t n : {size_t(8191), size_t(8193), size_t(0)}) {
        const std::string p = write_temp(std::vector<uint8_t>(n, 0), "short.rom");
        testing::internal::CaptureStderr();
        EXPECT_EQ(dsp1_load_firmware_file(d, p.c_str()), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "[dsp1] " + p + " is " + std::to_string(n) + " bytes, expected 8192 - ignoring\n");
    }
    EXPECT_EQ(dsp1_load_firmware_file(d, "/nonexistent/dsp1.rom"), 0);
    EXPECT_EQ(dsp1_load_firmware_file(d, "/tmp"), 0) << "a folder is not a firmware";
    EXPECT_FALSE(dsp1_firmware_loaded(d));

    // The first word is the marker that reveals the byte order. Both orders hold the same words,
    // so prog and drom must come out equal.
    const std::vector<uint32_t> prog = {0x97C000, ld(0x0ABC, D_A), op(S_RO, D_B)};
    const std::vector<uint16_t> drom = {0x2468};
    for (bool big : {false, true}) {
        const std::string p = write_temp(image(prog, drom, big), "dsp1.rom");
        testing::internal::CaptureStderr();
        EXPECT_EQ(dsp1_load_firmware_file(d, p.c_str()), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "[dsp1] loaded " + p + (big ? " (reversed" : " (native") + " firmware byte order)\n");
        EXPECT_EQ(d->prog[1], ld(0x0ABC, D_A));
        EXPECT_EQ(d->drom[0], 0x2468);
        EXPECT_TRUE(dsp1_firmware_loaded(d));
    }
    // Without the marker word, the top two bits of the first word decide.
    const struct { uint8_t b[3]; bool big; } k[] = {
        {{0x00, 0x00, 0xC1}, false}, {{0xC1, 0x00, 0x00}, true}, {{0x12, 0x34, 0x56}, false}};
    // In native order the third byte is the top one. 00 00 C1 then reads as 0xC10000 with both top
    // bits set, C1 00 00 does so when reversed, and 12 34 56 does so in neither order and counts
    // as native.
    for (const auto& c : k) {
        std::vector<uint8_t> img = image({}, {0x0102}, false);
        std::memcpy(img.data(), c.b, 3);
        const std::string p = write_temp(img, "dsp1.bin");
        testing::internal::CaptureStderr();
        ASSERT_EQ(dsp1_load_firmware_file(d, p.c_str()), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.big ? "reversed" : "native"), std::string::npos) << err;
    }
    dsp1_free(d);
}

TEST(Dsp1Loader, SearchTakesTheVariableFirstAndIgnoresAnEmptyOne) {
    const std::string p = write_temp(image(multiply_firmware(), {}, false), "named.rom");
    Dsp1* d = dsp1_create();
    setenv("ORVIK_DSP1_ROM", p.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp1_find_firmware(d, nullptr), 1);
    testing::internal::GetCapturedStderr();
    // Once a real firmware is loaded, the built-in model no longer answers.
    EXPECT_FALSE(dsp1_hle_active(d));
    setenv("ORVIK_DSP1_ROM", "", 1);
    // The image's folder is searched last.
    const std::string dir = p.substr(0, p.rfind('/') + 1);
    // This image is reversed while the first was native, so the message shows which of the two was
    // loaded.
    const std::string img = write_temp(image(multiply_firmware(), {}, true), "x");
    // The move puts the image beside the first file, under a name the folder search looks for.
    rename(img.c_str(), (dir + "dsp1.bin").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsp1_find_firmware(d, (dir + "game.sfc").c_str()), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(dir + "dsp1.bin (reversed"), std::string::npos) << err;
    unsetenv("ORVIK_DSP1_ROM");
    dsp1_free(d);
}

TEST(Dsp1Core, GeneratedFirmwareAnswersMultiplyLikeTheModel) {
    Chip c(multiply_firmware());
    uint64_t t = 0;
    auto wait = [&] {
        for (int i = 0; i < 10000; ++i) {
            // Three clocks are about one DSP cycle, so the status is polled nearly every cycle,
            // and 10000 polls bound the wait if RQM does not rise.
            t += 3;
            dsp1_run(c.d, t);
            if (dsp1_read(c.d, 1) & 0x80) return;
        }
        ADD_FAILURE() << "never ready";
    };
    // The pair of -32768 gives 2^30, and twice that no longer fits a signed 32-bit number, so
    // firmware and model must also agree on overflow.
    const int16_t pairs[][2] = {{0x4000, 0x2000}, {-0x4000, 0x1234}, {32767, 32767}, {-32768, -32768}, {5, -7}};
    for (const auto& ab : pairs) {
        wait();
        dsp1_write(c.d, 0, 0x00);
        // RQM stays up until the second byte of a word, so one wait covers both writes, low byte
        // first.
        for (int16_t v : ab) {
            wait();
            dsp1_write(c.d, 0, uint8_t(v));
            dsp1_write(c.d, 0, uint8_t(uint16_t(v) >> 8));
        }
        wait();
        // The two initializers run from left to right, so the low byte is read first.
        const uint8_t lo = dsp1_read(c.d, 0), hi = dsp1_read(c.d, 0);
        int16_t expect[4];
        uint8_t n;
        ASSERT_TRUE(dsp1_hle_evaluate(0x00, ab, 2, expect, 4, &n));
        EXPECT_EQ(int16_t(lo | hi << 8), expect[0]) << ab[0] << " * " << ab[1];
    }
    // Operand bytes can be 0x00 too, as in 0x4000, and must not be counted as commands, which
    // leaves one per pair.
    EXPECT_EQ(dsp1_command_count(c.d, 0x00), 5u);
}

}  // namespace
