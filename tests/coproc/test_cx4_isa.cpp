// The HG51B169 instruction groups on hand-encoded programs: each case runs a
// few words and halts, and the registers and flags are checked.
#include <gtest/gtest.h>

#include "cx4_fixture.h"

namespace {

using namespace cx4t;

struct Flags {
    int n = -1, z = -1, c = -1, v = -1;  // -1: not checked
};

struct Case {
    const char* what;
    std::vector<uint16_t> prog;  // HALT is appended
    uint32_t a;
    Flags f;
};

void run_case(const Case& k, Board& b) {
    std::vector<uint16_t> p = k.prog;
    p.push_back(HALT);
    b.start(p);
    b.run_until_halt();
    ASSERT_TRUE(b.c->k.halted) << k.what;
    EXPECT_EQ(b.c->g.a, k.a) << k.what;
    const int got[4] = {b.c->g.n, b.c->g.z, b.c->g.c, b.c->g.v};
    const int want[4] = {k.f.n, k.f.z, k.f.c, k.f.v};
    const char* names[4] = {"N", "Z", "C", "V"};
    for (int i = 0; i < 4; ++i)
        if (want[i] >= 0) {
            EXPECT_EQ(got[i], want[i]) << k.what << " flag " << names[i];
        }
}

// Register $56 is the constant $800000, $51 $FFFFFF, $52 $00FF00,
// $54 $00FFFF, $58 $008000.
TEST(Cx4Isa, ArithmeticAndFlags) {
    const Case k[] = {
        {"ADD $800000 + $800000", {ld_a_reg(0x56), alu_reg(32, 0x56)}, 0, {0, 1, 1, 1}},
        {"ADD imm", {ld_a_imm(0x10), alu_imm(32, 0x05)}, 0x15, {0, 0, 0, 0}},
        {"ADD with X = A << 8", {ld_a_imm(0x01), alu_imm(32, 0x01, 2)}, 0x101, {0, 0, 0, 0}},
        {"ADD with X = A << 16", {ld_a_imm(0x01), alu_imm(32, 0x00, 3)}, 0x10000, {0, 0, 0, 0}},
        // x = 1, y = 2, z = -1: (x ^ z) & ~(x ^ y) has bit 23 set: V as the
        // addition's expression gives it, although no signed overflow happened.
        {"SUB keeps the addition's V expression", {ld_a_imm(0x01), alu_imm(36, 0x02)}, 0xFFFFFF, {1, 0, 0, 1}},
        {"SUBR imm - X", {ld_a_imm(0x02), alu_imm(34, 0x05)}, 3, {0, 0, 1, 0}},
        {"CMP X, imm equal", {ld_a_imm(0x42), alu_imm(20, 0x42)}, 0x42, {0, 1, 1, -1}},
        {"CMPR imm - X", {ld_a_imm(0x43), alu_imm(18, 0x42)}, 0x43, {1, 0, 0, -1}},
        {"XNOR", {ld_a_imm(0x0F), alu_imm(40, 0xF0)}, 0xFFFF00, {1, 0, -1, -1}},
        {"XOR", {ld_a_imm(0x0F), alu_imm(42, 0xFF)}, 0xF0, {0, 0, -1, -1}},
        {"AND imm", {ld_a_reg(0x51), alu_imm(44, 0x81)}, 0x81, {0, 0, -1, -1}},
        {"OR reg", {ld_a_imm(0x01), alu_reg(46, 0x56)}, 0x800001, {1, 0, -1, -1}},
        {"SHR by 4", {ld_a_reg(0x56), alu_imm(48, 4)}, 0x080000, {0, 0, -1, -1}},
        {"SHR by 25 leaves A", {ld_a_reg(0x56), alu_imm(48, 25)}, 0x800000, {1, 0, -1, -1}},
        {"ASR by 4", {ld_a_reg(0x56), alu_imm(50, 4)}, 0xF80000, {1, 0, -1, -1}},
        {"ASR by 24", {ld_a_reg(0x56), alu_imm(50, 24)}, 0xFFFFFF, {1, 0, -1, -1}},
        {"ASR by 30 leaves A", {ld_a_imm(0x10), alu_imm(50, 30)}, 0x10, {0, 0, -1, -1}},
        {"ROR by 4", {ld_a_imm(0x21), alu_imm(52, 4)}, 0x100002, {0, 0, -1, -1}},
        {"ROR by 24 leaves A", {ld_a_imm(0x21), alu_imm(52, 24)}, 0x21, {0, 0, -1, -1}},
        {"SHL by 20", {ld_a_imm(0x09), alu_imm(54, 20)}, 0x900000, {1, 0, -1, -1}},
        {"SHL by 26 counts as 0", {ld_a_imm(0x09), alu_imm(54, 26)}, 0x09, {0, 0, -1, -1}},
        {"SXT 8", {ld_a_imm(0x80), w(22, 0x100)}, 0xFFFF80, {1, 0, -1, -1}},
        {"SXT 16", {ld_a_reg(0x58), w(22, 0x200)}, 0xFF8000, {1, 0, -1, -1}},
        {"SXT 8 of zero", {ld_a_reg(0x52), w(22, 0x100)}, 0, {0, 1, -1, -1}},
        {"SWAP with r3", {ld_a_imm(0x77), st_a(0x63), ld_a_imm(0x11), w(60, 3)}, 0x77, {}},
        {"CLEAR", {ld_a_imm(0x77), CLEAR}, 0, {}},
    };
    for (const Case& c : k) {
        Board b;
        run_case(c, b);
    }
}

TEST(Cx4Isa, Multiply) {
    {
        Board b;
        b.start({ld_a_reg(0x51), w(39, 2), HALT});  // A = $FFFFFF, MUL A, #2
        b.run_until_halt();
        EXPECT_EQ(b.c->g.mul, 0xFFFFFFFFFFFEull) << "the immediate is unsigned";
    }
    {
        Board b;
        // r0 = $FFFFFE (-2), A = $000003: MUL = -6 in 48 bits; the halves
        // read back through $01 and $02.
        b.start({ld_a_reg(0x51), alu_imm(36, 1), st_a(R0), ld_a_imm(3), w(38, R0), ld_a_reg(0x01), st_a(0x61),
                 ld_a_reg(0x02), HALT});
        b.run_until_halt();
        EXPECT_EQ(b.c->g.mul, 0xFFFFFFFFFFFAull);
        EXPECT_EQ(b.c->g.r[1], 0xFFFFFFu);
        EXPECT_EQ(b.c->g.a, 0xFFFFFAu);
    }
}

TEST(Cx4Isa, JumpsSkipsAndCalls) {
    Board b;
    b.start({
        ld_a_imm(0),          // 0
        alu_imm(20, 0),       // 1: CMP A, 0 -> Z
        w(3, 5),              // 2: JMP Z -> 5
        ld_a_imm(0xEE),       // 3
        HALT,                 // 4
        w(9, 0x201),          // 5: SKIP when Z = 1 ($26, bit 0 set)
        ld_a_imm(0xBB),       // 6: skipped
        call(10),             // 7
        HALT,                 // 8
        0,                    // 9
        ld_a_imm(0x5C),       // 10
        RET,                  // 11
    });
    b.run_until_halt();
    EXPECT_EQ(b.c->g.a, 0x5Cu);
    EXPECT_EQ(b.c->g.pc, 9) << "halted after the word at 8";
    EXPECT_EQ(b.c->stack[0], 0u) << "RET moved the stack up";
}

TEST(Cx4Isa, NineNestedCallsLoseTheOldest) {
    // Word 2k calls 2k + 2 and pushes 2k + 1: nine pushes 1, 3, ..., 17.
    Board s;
    std::vector<uint16_t> q(40, 0);
    for (int k = 0; k < 9; ++k) q[2 * k] = call(uint8_t(2 * k + 2));
    q[18] = HALT;
    s.start(q);
    s.run_until_halt();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.c->stack[i], uint32_t(17 - 2 * i)) << i;
    // RET from an empty stack goes to page 0, PC 0, where a HALT waits.
    Board e;
    e.start({HALT, 0, 0, 0, RET}, 4);
    e.run_until_halt();
    EXPECT_EQ(e.c->g.pc, 1);
    EXPECT_EQ(e.c->g.page, 0);
}

TEST(Cx4Isa, RamRomAndRegisters) {
    Board b;
    b.start({
        ld_a_imm(0x12), st_a(0x0C),   // RAM data = $12
        ld_a_imm(0x34), w(58, 0x000),  // WRRAM lane 0 -> [A = $34]
        ld_a_imm(0x01), st_a(0x1C),   // DPR = 1
        w(59, 0x0FF),                 // WRRAM lane 0 -> [$FF + DPR]
        w(29, 704 & 0x3FF),           // RDROM 704
        ld_a_reg(0x08), st_a(0x62),   // r2 = ROM data
        ld_a_imm(0x34), w(26, 0x100), // RDRAM lane 1 <- [$34]
        ld_a_reg(0x0C), st_a(0x63),
        w(31, 0x07F),                 // P low = $7F  (variant $7C)
        w(31, 0x1FF),                 // P high = $7F (variant $7D)
        HALT,
    });
    b.run_until_halt();
    EXPECT_EQ(b.c->dram[0x34], 0x12);
    EXPECT_EQ(b.c->g.r[2], 2796202u) << "entry 704 = 2^24 / 6";
    EXPECT_EQ(b.c->g.r[3], 0x1212u);
    EXPECT_EQ(b.c->dram[0x100], 0x12);
    EXPECT_EQ(b.c->g.p, 0x7F7F) << "the high byte keeps 7 bits";
    EXPECT_EQ(cx4_rdrom_count(b.c), 1u);
    EXPECT_EQ(cx4_rdrom_quarter_count(b.c, 2), 1u);
    uint32_t lo, hi;
    cx4_rdrom_range(b.c, &lo, &hi);
    EXPECT_EQ(lo, 704u);
    EXPECT_EQ(hi, 704u);
    EXPECT_EQ(cx4_rdrom_distinct(b.c), 1u);
    // The upper kilobyte of data-RAM addresses folds onto the one below:
    // A = $00FFFF gives $FFF, which lands on $BFF.
    Board g;
    g.start({ld_a_imm(0x5A), st_a(0x0C), ld_a_reg(0x54), w(58, 0), HALT});
    g.run_until_halt();
    EXPECT_EQ(g.c->dram[0xBFF], 0x5A);
}

}  // namespace
