// The GSU instruction set: results and flags of every family worked out by
// hand (ALT forms included), register selection, the pipeline's delay slot
// and the ROM and RAM accesses of the load and store forms.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gsu_fixture.h"

namespace {

using gsu_asm::Asm;

constexpr uint16_t Z = GSU_SFR_Z, CY = GSU_SFR_CY, S = GSU_SFR_S, OV = GSU_SFR_OV;
// The mask for instructions that define all four flags; cases for the others use a narrower one,
// so flags they do not define are not compared.
constexpr uint16_t ALL = Z | CY | S | OV;

// One instruction under test with its starting registers and the expected result. Only the flags
// inside mask are compared, and a mask of 0 leaves them out entirely.
struct AluCase {
    const char* name;
    std::vector<std::pair<int, uint16_t>> in;
    bool carry_in;
    std::vector<uint8_t> code;  // ends in STOP
    int out;
    uint16_t want;
    uint16_t flags;  // expected, under `mask`
    uint16_t mask;
    int out2 = -1;   // a second register to check, when >= 0
    uint16_t want2 = 0;
};

// WITH Rn, then the op: Rn is source and destination.
std::vector<uint8_t> with(int n, const char* op, int a = -1) {
    // For example, with(1, "add", 2) computes R1 = R1 + R2. An a of -1 marks an instruction
    // without an operand. The NOP fills the slot after STOP.
    return Asm().op("with", n).op(op, a).op("stop").op("nop").finish();
}
// Nothing is selected here, so an instruction without a prefix of its own works on R0; cases that
// need other registers list TO, FROM or WITH themselves.
std::vector<uint8_t> prog(std::initializer_list<std::pair<const char*, int>> ops) {
    Asm a;
    for (const auto& o : ops) a.op(o.first, o.second);
    return a.op("stop").op("nop").finish();
}

// Some results worth tracing: MULT #15 of $80 is -128 * 15 = -1920 = $F880, while UMULT #15 of $FF
// is 255 * 15 = $0EF1. MERGE joins the high bytes of R7 and R8, and its Z reports set bits rather
// than a zero result, so $1205 has Z set. FMULT and LMULT take the carry from bit 15 of the
// product: -1 * 3 = $FFFFFFFD sets it. LINK at $8000 adds 4 to the following address, $8001,
// giving $8005.
const AluCase k_alu[] = {
    {"ADD overflows into the sign", {{1, 0x7FFF}, {2, 1}}, false, with(1, "add", 2), 1, 0x8000, S | OV, ALL},
    {"ADD carries out", {{1, 0xFFFF}, {2, 1}}, false, with(1, "add", 2), 1, 0x0000, Z | CY, ALL},
    {"ADC adds the carry", {{1, 1}, {2, 1}}, true, with(1, "adc", 2), 1, 3, 0, ALL},
    {"ADD #n", {{3, 5}}, false, with(3, "addi", 15), 3, 20, 0, ALL},
    {"ADC #n wraps to zero", {{3, 0xFFF0}}, true, with(3, "adci", 15), 3, 0, Z | CY, ALL},
    {"SUB overflows out of the sign", {{1, 0x8000}, {2, 1}}, false, with(1, "sub", 2), 1, 0x7FFF, CY | OV, ALL},
    {"SUB borrows", {{1, 0}, {2, 1}}, false, with(1, "sub", 2), 1, 0xFFFF, S, ALL},
    {"SBC takes one more without carry", {{1, 5}, {2, 2}}, false, with(1, "sbc", 2), 1, 2, CY, ALL},
    {"SUB #n to zero", {{1, 3}}, false, with(1, "subi", 3), 1, 0, Z | CY, ALL},
    {"CMP writes nothing", {{1, 3}, {2, 4}}, false, with(1, "cmp", 2), 1, 3, S, ALL},
    {"MERGE of $8000 and 0", {{7, 0x8000}, {8, 0}}, false, prog({{"to", 1}, {"merge", -1}}), 1, 0x8000,
     S | OV | CY | Z, ALL},
    {"MERGE takes the high bytes", {{7, 0x1234}, {8, 0x0501}}, false, prog({{"to", 1}, {"merge", -1}}), 1, 0x1205,
     Z, ALL},
    {"AND", {{1, 0xF0F0}, {2, 0x3C3C}}, false, with(1, "and", 2), 1, 0x3030, 0, Z | S},
    {"BIC", {{1, 0xFFFF}, {2, 0x8001}}, false, with(1, "bic", 2), 1, 0x7FFE, 0, Z | S},
    {"AND #n", {{1, 0x00FF}}, false, with(1, "andi", 10), 1, 0x000A, 0, Z | S},
    {"BIC #n to zero", {{1, 0x000F}}, false, with(1, "bici", 15), 1, 0, Z, Z | S},
    {"MULT is signed", {{1, 0x00FE}, {2, 0x0003}}, false, with(1, "mult", 2), 1, 0xFFFA, S, Z | S},
    {"UMULT is unsigned", {{1, 0x00FE}, {2, 0x0003}}, false, with(1, "umult", 2), 1, 0x02FA, 0, Z | S},
    {"MULT #n", {{1, 0x0080}}, false, with(1, "multi", 15), 1, 0xF880, S, Z | S},
    {"UMULT #n", {{1, 0x12FF}}, false, with(1, "umulti", 15), 1, 0x0EF1, 0, Z | S},
    {"OR", {{1, 0x0F00}, {2, 0x00F0}}, false, with(1, "or", 2), 1, 0x0FF0, 0, Z | S},
    {"XOR", {{1, 0xFFFF}, {2, 0x00FF}}, false, with(1, "xor", 2), 1, 0xFF00, S, Z | S},
    {"OR #n", {{1, 0x8000}}, false, with(1, "ori", 1), 1, 0x8001, S, Z | S},
    {"XOR #n to zero", {{1, 5}}, false, with(1, "xori", 5), 1, 0, Z, Z | S},
    {"LSR", {{1, 0x8001}}, false, with(1, "lsr"), 1, 0x4000, CY, Z | S | CY},
    {"ROL takes the carry in", {{1, 0x8000}}, true, with(1, "rol"), 1, 0x0001, CY, Z | S | CY},
    {"ROR takes the carry in", {{1, 0x0001}}, true, with(1, "ror"), 1, 0x8000, S | CY, Z | S | CY},
    {"ASR of $FFFF", {{1, 0xFFFF}}, false, with(1, "asr"), 1, 0xFFFF, S | CY, Z | S | CY},
    {"DIV2 of $FFFF", {{1, 0xFFFF}}, false, with(1, "div2"), 1, 0, Z | CY, Z | S | CY},
    {"DIV2 of $8002", {{1, 0x8002}}, false, with(1, "div2"), 1, 0xC001, S, Z | S | CY},
    {"SEX", {{1, 0x0080}}, false, with(1, "sex"), 1, 0xFF80, S, Z | S},
    {"LOB", {{1, 0x12F4}}, false, with(1, "lob"), 1, 0x00F4, S, Z | S},
    {"HIB", {{1, 0x8012}}, false, with(1, "hib"), 1, 0x0080, S, Z | S},
    {"SWAP takes S from bit 7", {{1, 0x12F4}}, false, with(1, "swap"), 1, 0xF412, S, Z | S},
    {"NOT", {{1, 0x00FF}}, false, with(1, "not"), 1, 0xFF00, S, Z | S},
    {"INC wraps", {{3, 0xFFFF}}, false, prog({{"inc", 3}}), 3, 0, Z, Z | S},
    {"DEC wraps", {{3, 0}}, false, prog({{"dec", 3}}), 3, 0xFFFF, S, Z | S},
    {"FMULT keeps the high word", {{1, 0x4000}, {6, 0x4000}}, false, with(1, "fmult"), 1, 0x1000, 0, ALL & ~OV},
    {"LMULT of -1 by 3", {{1, 0xFFFF}, {6, 0x0003}}, false, with(1, "lmult"), 1, 0xFFFF, S | CY, ALL & ~OV},
    // With R4 as the destination both words go to R4 and the high word stays.
    {"LMULT into R4 keeps the high word: -1 x $0800 = $FFFFF800", {}, false,
     Asm().op("iwt", 4, 0xFFFF).op("iwt", 6, 0x0800).op("with", 4).op("lmult").op("stop").op("nop").finish(), 4,
     0xFFFF, S | CY, ALL & ~OV},
    {"LMULT into R4 of 3 x 5 = $0000000F leaves the high word 0", {}, false,
     Asm().op("iwt", 4, 3).op("iwt", 6, 5).op("with", 4).op("lmult").op("stop").op("nop").finish(), 4, 0x0000, Z,
     ALL & ~OV},
    {"LMULT into R1: $1234 x $5678 = $06260060, high word in R1, low in R4", {{1, 0x1234}, {6, 0x5678}}, false,
     with(1, "lmult"), 1, 0x0626, 0, ALL & ~OV, 4, 0x0060},
    {"MOVE: WITH then TO", {{3, 0xBEEF}}, false, prog({{"with", 3}, {"to", 4}}), 4, 0xBEEF, 0, 0},
    {"MOVES: WITH then FROM sets OV from bit 7", {{2, 0x0080}}, false, prog({{"with", 1}, {"from", 2}}), 1, 0x0080,
     OV, ALL & ~CY},
    {"TO and FROM select", {{1, 2}, {2, 3}}, false, prog({{"to", 5}, {"from", 1}, {"add", 2}}), 5, 5, 0, ALL},
    {"ALT1 then ALT2 give CMP", {{0, 7}, {1, 7}}, false, prog({{"alt1", -1}, {"alt2", -1}, {"sub", 1}}), 0, 7, Z | CY,
     ALL},
    {"IBT sign-extends", {}, false, Asm().op("ibt", 1, -2).op("stop").op("nop").finish(), 1, 0xFFFE, 0, 0},
    {"IWT", {}, false, Asm().op("iwt", 9, 0x1234).op("stop").op("nop").finish(), 9, 0x1234, 0, 0},
    {"LINK: R11 past the next bytes", {}, false, prog({{"link", 4}}), 11, 0x8005, 0, 0},
};

TEST(GsuIsa, AluTable) {
    for (const AluCase& c : k_alu) {
        // A new rig for each case keeps registers, flags and RAM of one case from leaking into the
        // next.
        GsuRig rig;
        ASSERT_NE(rig.g, nullptr);
        for (auto [n, v] : c.in) rig.reg(uint32_t(n), v);
        rig.load(c.code);
        rig.start();
        // The carry is written straight into SFR between start and run, so the first instruction
        // already sees it.
        if (c.carry_in) rig.g->st.sfr |= CY;
        ASSERT_GE(rig.run(), 0) << c.name;
        EXPECT_EQ(rig.reg(uint32_t(c.out)), c.want) << c.name;
        if (c.out2 >= 0) {
            EXPECT_EQ(rig.reg(uint32_t(c.out2)), c.want2) << c.name;
        }
        EXPECT_EQ(rig.flags() & c.mask, c.flags) << c.name;
        // A prefix holds only for the instruction it applies to. Once the program has stopped,
        // source and destination must be R0 again and the ALT and B flags clear, or the next job
        // would begin with a stale selection.
        EXPECT_EQ(rig.g->st.src, 0) << c.name << ": register selection reset";
        EXPECT_EQ(rig.g->st.dst, 0) << c.name;
        EXPECT_EQ(rig.g->st.sfr & (GSU_SFR_ALT1 | GSU_SFR_ALT2 | GSU_SFR_B), 0) << c.name;
    }
}

TEST(GsuIsa, LmultAlsoWritesR4) {
    GsuRig rig;
    rig.reg(1, 0xFFFF);
    rig.reg(6, 3);
    // The table checks the high word of this product in R1; here the low word of $FFFFFFFD must
    // land in R4, although R1 is the selected destination.
    rig.exec(with(1, "lmult"));
    EXPECT_EQ(rig.reg(4), 0xFFFD) << "-3, low word";
}

TEST(GsuIsa, ColourRuleAndCmode) {
    struct Case {
        uint8_t por, colr, value, want;
    };
    // With COLR $12 and the value $AB, the old high nibble 1 survives in the last three cases. The
    // new low nibble is A when the high nibble is moved down and B when it is only frozen.
    const Case cases[] = {
        {0x00, 0x12, 0xAB, 0xAB},  // the whole byte
        {0x04, 0x12, 0xAB, 0x1A},  // high nibble into the low one
        {0x08, 0x12, 0xAB, 0x1B},  // high nibble frozen
        {0x0C, 0x12, 0xAB, 0x1A},  // high nibble wins over freeze
    };
    for (const Case& c : cases) {
        GsuRig rig;
        rig.g->st.por = c.por;
        rig.g->st.colr = c.colr;
        rig.reg(1, c.value);
        rig.exec(prog({{"from", 1}, {"color", -1}}));
        EXPECT_EQ(rig.g->st.colr, c.want) << int(c.por);
    }
    GsuRig rig;
    rig.reg(1, 0x3F);
    rig.exec(prog({{"from", 1}, {"cmode", -1}}));
    // CMODE keeps only the low five bits: $3F is stored as $1F.
    EXPECT_EQ(rig.g->st.por, 0x1F);
}

// The instruction after a branch, LOOP, JMP or any write of R15 runs before
// the target's first instruction.
TEST(GsuIsa, DelaySlot) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t r1, r2;
    };
    // R1 counts how many INCs ran. A taken jump leaves 1, from the slot, and skips the rest; the
    // branch not taken runs all three. In the LOOP case R2 counts the slot, which also runs on the
    // last pass when LOOP falls through, so both registers reach 3.
    const Case cases[] = {
        {"taken branch", Asm().branch("bra", "L").op("inc", 1).op("inc", 1).op("inc", 1)
                              .label("L").op("stop").op("nop").finish(), 1, 0},
        {"branch not taken", Asm().branch("beq", "L").op("inc", 1).op("inc", 1).op("inc", 1)
                                  .label("L").op("stop").op("nop").finish(), 3, 0},
        {"JMP", Asm(0x8000).iwt_label(8, "T").op("jmp", 8).op("inc", 1).op("inc", 1)
                    .label("T").op("stop").op("nop").finish(), 1, 0},
        {"IWT into R15", Asm(0x8000).iwt_label(15, "T").op("inc", 1).op("inc", 1)
                             .label("T").op("stop").op("nop").finish(), 1, 0},
        {"LOOP three times", Asm(0x8000).op("ibt", 12, 3).iwt_label(13, "L").label("L")
                                 .op("inc", 1).op("loop").op("inc", 2).op("stop").op("nop").finish(), 3, 3},
    };
    for (const Case& c : cases) {
        GsuRig rig;
        // BEQ must not be taken in the second case, so Z has to be clear when the program begins.
        rig.g->st.sfr &= uint16_t(~Z);
        rig.exec(c.code);
        EXPECT_EQ(rig.reg(1), c.r1) << c.name;
        EXPECT_EQ(rig.reg(2), c.r2) << c.name;
    }
}

TEST(GsuIsa, PrefixSurvivesABranch) {
    // ALT1, then a branch whose delay slot holds ASR: it runs as DIV2.
    GsuRig rig;
    // This value tells the two instructions apart: a plain ASR of $FFFF leaves $FFFF, while DIV2
    // rounds -1 to 0.
    rig.reg(0, 0xFFFF);
    rig.exec(Asm().op("alt1").branch("bra", "L").op("asr").op("inc", 3).label("L").op("stop").op("nop").finish());
    EXPECT_EQ(rig.reg(0), 0) << "DIV2 of $FFFF";
    EXPECT_EQ(rig.reg(3), 0) << "skipped";
    // A register selection survives too: TO R5, a branch, then ADD in the slot.
    GsuRig b;
    // The sum 4 + 3 has to arrive in R5. If the branch dropped the selection, ADD would write it
    // to R0, which must still be 4.
    b.reg(0, 4);
    b.reg(2, 3);
    b.exec(Asm().op("to", 5).branch("bra", "L").op("add", 2).op("nop").label("L").op("stop").op("nop").finish());
    EXPECT_EQ(b.reg(5), 7);
    EXPECT_EQ(b.reg(0), 4);
}

TEST(GsuIsa, StoresLoadsAndTheLatch) {
    GsuRig rig;
    // SBK stores at the address of the last RAM access. LDW has just read $0100 and the
    // instructions in between leave RAM alone, so SBK replaces $BEEF there with $1234. R4 keeps
    // the older value, which shows that the load came first.
    Asm a(0x8000);
    a.op("iwt", 1, 0x0100).op("iwt", 2, 0xBEEF).op("from", 2).op("stw", 1)  // word at $0100
        .op("iwt", 3, 0x0103).op("from", 2).op("stb", 3)                     // $EF at $0103
        .op("to", 4).op("ldw", 1)                                             // R4 = $BEEF, latch $0100
        .op("iwt", 5, 0x1234).op("from", 5).op("sbk")                        // $1234 back at the latch
        .op("to", 6).op("ldb", 3)                                             // R6 = $00EF
        .op("iwt", 7, 0xCAFE).op("sms", 7, 0x40)                             // $CAFE at $0040
        .op("lms", 8, 0x40)                                                   // R8 = $CAFE
        .op("sm", 7, 0x2001).op("lm", 9, 0x2001)                              // odd address: high byte at $2000
        .op("stop").op("nop");
    ASSERT_GE(rig.exec(a.finish()), 0);
    gsu_charge(rig.g, 10);  // the last pending byte lands
    // $1234 from SBK, low byte first, and no longer the $BEEF stored at the beginning.
    EXPECT_EQ(rig.ram[0x100], 0x34);
    EXPECT_EQ(rig.ram[0x101], 0x12);
    EXPECT_EQ(rig.ram[0x103], 0xEF);
    EXPECT_EQ(rig.reg(4), 0xBEEF);
    // LDB clears the high byte, so the stored $EF comes back as $00EF.
    EXPECT_EQ(rig.reg(6), 0x00EF);
    EXPECT_EQ(rig.ram[0x40], 0xFE);
    EXPECT_EQ(rig.ram[0x41], 0xCA);
    EXPECT_EQ(rig.reg(8), 0xCAFE);
    EXPECT_EQ(rig.ram[0x2001], 0xFE) << "low byte at the address";
    EXPECT_EQ(rig.ram[0x2000], 0xCA) << "high byte at the address XOR 1";
    EXPECT_EQ(rig.reg(9), 0xCAFE);
    // LM is the last RAM access, and it leaves its own address in the latch, not the neighbouring
    // byte's.
    EXPECT_EQ(rig.g->st.ram_latch, 0x2001);
}

TEST(GsuIsa, RamBankAndRomBuffer) {
    GsuRig rig;
    rig.rom[0x0100] = 0x9C;  // $00:8100
    // The mask changes nothing, as $18100 lies inside 128 KiB. Without ROMB the second fetch would
    // find the $9C of bank 0 instead, so the two marker bytes tell the banks apart.
    rig.rom[0x18100 & 0x1FFFF] = 0x5A;  // $03:8100 = ROM (3 * 32 KiB + $0100)
    // Writing R14 starts the fetch into the ROM buffer, and the GETs then read that buffer, so a
    // single write serves GETB, GETBH, GETBL, GETBS and GETC. After ROMB the test writes R14 again
    // to fetch from the new bank. GETBH and GETBL replace one byte of their source, hence the WITH
    // in front: $0055 becomes $9C55 and $1200 becomes $129C.
    Asm a(0x8000);
    a.op("ibt", 1, 1).op("from", 1).op("ramb")                   // RAM bank 1
        .op("iwt", 2, 0x0010).op("iwt", 3, 0x7777).op("from", 3).op("stw", 2)
        .op("iwt", 14, 0x8100).op("to", 4).op("getb")            // waits the buffer: $9C
        .op("iwt", 5, 0x0055).op("with", 5).op("getbh")          // $9C55
        .op("iwt", 6, 0x1200).op("with", 6).op("getbl")          // $129C
        .op("to", 7).op("getbs")                                  // $FF9C
        .op("getc")                                               // COLR = $9C
        .op("ibt", 8, 3).op("from", 8).op("romb")                 // ROM bank 3
        .op("iwt", 14, 0x8100).op("to", 9).op("getb")            // $5A
        .op("stop").op("nop");
    ASSERT_GE(rig.exec(a.finish()), 0);
    gsu_charge(rig.g, 10);
    // The store went to $0010 with RAM bank 1 selected, which is offset $10000 + $10; the same
    // offset in bank 0 must stay untouched.
    EXPECT_EQ(rig.ram[0x10010], 0x77) << "bank 1";
    EXPECT_EQ(rig.ram[0x00010], 0x00);
    EXPECT_EQ(rig.reg(4), 0x009C);
    EXPECT_EQ(rig.reg(5), 0x9C55);
    EXPECT_EQ(rig.reg(6), 0x129C);
    EXPECT_EQ(rig.reg(7), 0xFF9C);
    EXPECT_EQ(rig.g->st.colr, 0x9C);
    EXPECT_EQ(rig.reg(9), 0x005A);
    EXPECT_EQ(rig.g->st.rambr, 1);
    EXPECT_EQ(rig.g->st.rombr, 3);
}

TEST(GsuIsa, StopRaisesTheIrqUnlessMasked) {
    // Bit 7 of the register at $3037 masks the interrupt. With it set, STOP must neither raise the
    // line nor leave the IRQ flag in SFR.
    for (uint8_t cfgr : {uint8_t(0x00), uint8_t(0x80)}) {
        GsuRig rig;
        gsu_write_register(rig.g, 0x3037, cfgr);
        rig.exec(prog({{"nop", -1}}));
        EXPECT_EQ(gsu_irq_line(rig.g), cfgr ? 0 : 1) << int(cfgr);
        EXPECT_EQ(bool(rig.g->st.sfr & GSU_SFR_IRQ), !cfgr);
        // $01 is the NOP opcode: a stopped GSU holds a NOP in its pipeline, so the next job does
        // not begin with a leftover instruction.
        EXPECT_EQ(rig.g->st.pipeline, 0x01);
        EXPECT_EQ(rig.g->current_address, 0xFFFFFFFFu);
    }
}

TEST(GsuIsa, CacheAndLjmp) {
    GsuRig rig;
    // CACHE at $8020 sets the base to the line of the next byte.
    Asm a(0x8000);
    // Loading R15 is a jump, and the NOP fills its delay slot. The code at $8020 is loaded
    // separately, at ROM offset $20.
    a.op("iwt", 15, 0x8020).op("nop");
    rig.load(a.finish());
    rig.load(Asm(0x8020).op("cache").op("stop").op("nop").finish(), 0x20);
    rig.start();
    rig.run();
    // The byte after CACHE is at $8021; clearing its low four bits gives $8020.
    EXPECT_EQ(rig.g->st.cbr, 0x8020);
    // LJMP: PBR from Rn, R15 and CBR from the source.
    GsuRig b;
    // LJMP takes the bank from its operand R8 and the address from the source R9, which is why
    // FROM precedes it. The NOP is the delay slot.
    b.load(Asm(0x8000).op("ibt", 8, 1).op("iwt", 9, 0x8010).op("from", 9).op("ljmp", 8).op("nop").finish());
    // Bank 1 begins at ROM offset $8000, so $01:8010 is offset $8010. The bank 0 code at $8010
    // does not load 42, so R1 shows that the bank changed too.
    b.load(Asm(0x8010).op("ibt", 1, 42).op("stop").op("nop").finish(), 0x8010);  // $01:8010
    b.start();
    b.run();
    EXPECT_EQ(b.g->st.pbr, 1);
    EXPECT_EQ(b.g->st.cbr, 0x8010);
    EXPECT_EQ(b.reg(1), 42);
}

}  // namespace
