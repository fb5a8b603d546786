// SPC700 instruction families: results, flags and cycles, one table each.
#include <gtest/gtest.h>

#include <array>

#include "apu_test_util.h"

namespace {

// Status bits in the layout spc_psw returns, so a case writes its flags as an OR: N | V | H is
// $C8. The OR has type int, and the braced tables accept it for a uint8_t field only because it is
// a constant that fits.
enum : uint8_t { N = 0x80, V = 0x40, P = 0x20, B = 0x10, H = 0x08, I = 0x04, Z = 0x02, C = 0x01 };

// One instruction at $0200 with the direct page at $0000 holding a word at
// `addr` ($0010 unless stated); X defaults so that (X) points at it.
struct OpCase {
    const char* why;
    // Opcode first, then operands. Bytes a case leaves out are zero and still get written after
    // the instruction; they don't run, because a case takes a single step.
    std::array<uint8_t, 4> code;
    uint8_t a, x, y, psw;
    uint16_t addr;
    // For a byte instruction the low half is the operand and the high half is its neighbour at
    // addr + 1, which the dp,dp and (X),(Y) cases use as their second operand.
    uint16_t mem;   // little-endian word at addr
    // Expected registers and status. They are all compared, so a case must repeat the values its
    // instruction leaves alone, such as X = $10 after ADC A,(X).
    uint8_t ea, ex, ey, epsw;
    // The whole word is compared even for byte instructions, which catches a carry or store
    // spilling into the neighbour: INC dp on $FF must give $0000, not $0100.
    uint16_t emem;
    int cycles;
};

// Runs each case on a new TestApu, so no flags, registers or memory carry over from one row to the
// next. The checks are EXPECTs, so one run reports every mismatch of a row, with its text from the
// trace.
void run_cases(const OpCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const OpCase& c = cases[i];
        SCOPED_TRACE(c.why);
        TestApu t;
        t.poke(c.addr, {static_cast<uint8_t>(c.mem), static_cast<uint8_t>(c.mem >> 8)});
        t.program(0x0200, {c.code[0], c.code[1], c.code[2], c.code[3]});
        Spc700* s = t.spc();
        s->A = c.a;
        s->X = c.x;
        s->Y = c.y;
        s->SP = 0xEF;
        // Status goes through the packing functions because the core also keeps flags as separate
        // members, such as s->B and s->I. The matching spc_psw below packs them again for the
        // comparison.
        spc_set_psw(s, c.psw);
        // This is the step that executes the instruction, so it must come after all the setup and
        // before the register and memory checks.
        EXPECT_EQ(spc_step(s), c.cycles);
        EXPECT_EQ(s->A, c.ea);
        EXPECT_EQ(s->X, c.ex);
        EXPECT_EQ(s->Y, c.ey);
        EXPECT_EQ(spc_psw(s), c.epsw);
        // Shift binds tighter than OR, so this is low | (high << 8). The cast wraps the second
        // address at 64 KiB, so addr $FFFF would take its high byte from $0000.
        EXPECT_EQ(t.apu->aram[c.addr] | t.apu->aram[static_cast<uint16_t>(c.addr + 1)] << 8, c.emem);
    }
}

}  // namespace

// For subtraction and compare, C means no borrow, and SBC treats H the same way for the low digit:
// $10 - $01 = $0F keeps C but clears H, while $05 - $01 sets both. Compares change N, Z and C
// only, hence the cases that start with V and H set.
TEST(SpcOps, ArithmeticAndFlags) {
    // Forms with two memory or immediate operands encode the source first: {0x98, 0x02, 0x10} adds
    // 2 to the byte at $10, 1 + 2 = 3. In the [dp]+Y case the pointer at $10 is $0011, plus Y
    // gives $0012, and the expected A of 1 needs that byte to be zero.
    static const OpCase k[] = {
        {"ADC signed overflow and half carry", {0x88, 0x01}, 0x7F, 0, 0, 0, 0x10, 0, 0x80, 0, 0, N | V | H, 0, 2},
        {"ADC carry in wraps to zero", {0x88, 0x00}, 0xFF, 0, 0, C, 0x10, 0, 0x00, 0, 0, H | Z | C, 0, 2},
        {"SBC with borrow out", {0xA8, 0x01}, 0x00, 0, 0, C, 0x10, 0, 0xFF, 0, 0, N, 0, 2},
        {"SBC signed overflow, no borrow", {0xA8, 0x01}, 0x80, 0, 0, C, 0x10, 0, 0x7F, 0, 0, V | C, 0, 2},
        {"SBC half borrow clears H", {0xA8, 0x01}, 0x10, 0, 0, C, 0x10, 0, 0x0F, 0, 0, C, 0, 2},
        {"CMP below keeps V and H", {0x68, 0x20}, 0x10, 0, 0, V | H, 0x10, 0, 0x10, 0, 0, N | V | H, 0, 2},
        {"CMP equal sets Z and C only", {0x68, 0x42}, 0x42, 0, 0, 0, 0x10, 0, 0x42, 0, 0, Z | C, 0, 2},
        {"CMP A,dp reads memory", {0x64, 0x10}, 0x05, 0, 0, 0, 0x10, 0x06, 0x05, 0, 0, N, 0x06, 3},
        {"CMP X,#imm", {0xC8, 0x05}, 0, 0x05, 0, 0, 0x10, 0, 0, 0x05, 0, Z | C, 0, 2},
        {"CMP Y,dp", {0x7E, 0x10}, 0, 0, 0x01, 0, 0x10, 0x02, 0, 0, 0x01, N, 0x02, 3},
        {"OR A,#imm", {0x08, 0x80}, 0x01, 0, 0, 0, 0x10, 0, 0x81, 0, 0, N, 0, 2},
        {"AND A,dp to zero", {0x24, 0x10}, 0xF0, 0, 0, 0, 0x10, 0x0F, 0x00, 0, 0, Z, 0x0F, 3},
        {"EOR A,abs", {0x45, 0x10, 0x00}, 0xFF, 0, 0, 0, 0x10, 0x0F, 0xF0, 0, 0, N, 0x0F, 4},
        {"ADC dp,#imm writes memory", {0x98, 0x02, 0x10}, 0, 0, 0, 0, 0x10, 0x01, 0, 0, 0, 0, 0x03, 5},
        {"CMP dp,#imm leaves memory", {0x78, 0x01, 0x10}, 0, 0, 0, 0, 0x10, 0x01, 0, 0, 0, Z | C, 0x01, 5},
        {"ADC (X),(Y)", {0x99}, 0, 0x10, 0x11, 0, 0x10, 0x0305, 0, 0x10, 0x11, 0, 0x0308, 5},
        {"SBC dp,dp (source first byte)", {0xA9, 0x11, 0x10}, 0, 0, 0, C, 0x10, 0x0105, 0, 0, 0, H | C, 0x0104, 6},
        {"ADC A,(X)", {0x86}, 0x01, 0x10, 0, 0, 0x10, 0x02, 0x03, 0x10, 0, 0, 0x02, 3},
        {"ADC A,[dp]+Y", {0x97, 0x10}, 0x01, 0, 0x01, 0, 0x10, 0x0011, 0x01, 0, 0x01, 0, 0x0011, 6},
        {"MOV A,#0 sets Z", {0xE8, 0x00}, 0x55, 0, 0, 0, 0x10, 0, 0x00, 0, 0, Z, 0, 2},
        {"MOV X,dp", {0xF8, 0x10}, 0, 0, 0, 0, 0x10, 0x80, 0, 0x80, 0, N, 0x80, 3},
        {"XCN A", {0x9F}, 0x12, 0, 0, 0, 0x10, 0, 0x21, 0, 0, 0, 0, 5},
        {"MOV dp,#imm", {0x8F, 0x77, 0x10}, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x77, 5},
        {"MOV dp,dp", {0xFA, 0x11, 0x10}, 0, 0, 0, 0, 0x10, 0x4400, 0, 0, 0, 0, 0x4444, 5},
        {"MOV (X)+,A post-increments X", {0xAF}, 0x99, 0x10, 0, 0, 0x10, 0, 0x99, 0x11, 0, 0, 0x99, 4},
        {"NOTC", {0xED}, 0, 0, 0, C, 0x10, 0, 0, 0, 0, 0, 0, 3},
        {"CLRV clears V and H", {0xE0}, 0, 0, 0, V | H | C, 0x10, 0, 0, 0, 0, C, 0, 2},
    };
    run_cases(k, std::size(k));
}

// Shifts take the bit that falls out into C, and the rotates also feed the old C in: ROL of $80
// with C set gives $01 with C set again. TSET1 and TCLR1 take N and Z from A minus the old memory
// byte, not from what they store: $0F - $F0 = $1F leaves both clear.
TEST(SpcOps, ReadModifyWrite) {
    // SET1 and CLR1 carry the bit number in the top three opcode bits: $62 >> 5 = 3. The m.b forms
    // carry it in the top three bits of a 16-bit operand whose other 13 are the address: bytes
    // $10, $20 make $2010, which is bit 1 of $0010, so NOT1 turns $00 into $02.
    static const OpCase k[] = {
        {"ASL dp carries bit 7 out", {0x0B, 0x10}, 0, 0, 0, 0, 0x10, 0x81, 0, 0, 0, C, 0x02, 4},
        {"ROL dp takes carry in", {0x2B, 0x10}, 0, 0, 0, C, 0x10, 0x80, 0, 0, 0, C, 0x01, 4},
        {"LSR dp to zero", {0x4B, 0x10}, 0, 0, 0, 0, 0x10, 0x01, 0, 0, 0, Z | C, 0x00, 4},
        {"ROR dp puts carry in bit 7", {0x6B, 0x10}, 0, 0, 0, C, 0x10, 0x02, 0, 0, 0, N, 0x81, 4},
        {"INC dp wraps", {0xAB, 0x10}, 0, 0, 0, 0, 0x10, 0xFF, 0, 0, 0, Z, 0x00, 4},
        {"DEC dp+X", {0x9B, 0x0F}, 0, 0x01, 0, 0, 0x10, 0x00, 0, 0x01, 0, N, 0xFF, 5},
        {"INC abs", {0xAC, 0x10, 0x00}, 0, 0, 0, 0, 0x10, 0x7F, 0, 0, 0, N, 0x80, 5},
        {"ASL A", {0x1C}, 0x40, 0, 0, 0, 0x10, 0, 0x80, 0, 0, N, 0, 2},
        {"SET1 dp.3", {0x62, 0x10}, 0, 0, 0, 0, 0x10, 0x00, 0, 0, 0, 0, 0x08, 4},
        {"CLR1 dp.7", {0xF2, 0x10}, 0, 0, 0, 0, 0x10, 0xFF, 0, 0, 0, 0, 0x7F, 4},
        {"TSET1 sets A's bits, flags from A - m", {0x0E, 0x10, 0x00}, 0x0F, 0, 0, 0, 0x10, 0xF0, 0x0F, 0, 0, 0, 0xFF, 6},
        {"TCLR1 clears A's bits", {0x4E, 0x10, 0x00}, 0x0F, 0, 0, 0, 0x10, 0x0F, 0x0F, 0, 0, Z, 0x00, 6},
        {"NOT1 m.b", {0xEA, 0x10, 0x20}, 0, 0, 0, 0, 0x10, 0x00, 0, 0, 0, 0, 0x02, 5},
        {"MOV1 m.b,C", {0xCA, 0x10, 0xE0}, 0, 0, 0, C, 0x10, 0x00, 0, 0, 0, C, 0x80, 6},
        {"OR1 C,/m.b", {0x2A, 0x10, 0x00}, 0, 0, 0, 0, 0x10, 0x00, 0, 0, 0, C, 0x00, 5},
        {"AND1 C,m.b", {0x4A, 0x10, 0x00}, 0, 0, 0, C, 0x10, 0x00, 0, 0, 0, 0, 0x00, 4},
        {"EOR1 C,m.b", {0x8A, 0x10, 0x00}, 0, 0, 0, C, 0x10, 0x01, 0, 0, 0, 0, 0x01, 5},
        {"MOV1 C,m.b", {0xAA, 0x10, 0x40}, 0, 0, 0, 0, 0x10, 0x04, 0, 0, 0, C, 0x04, 4},
    };
    run_cases(k, std::size(k));
}

// YA is a word with Y as the high byte. ADDW and SUBW take H from the carry or borrow at bit 12,
// and Z from the whole word. MUL takes N and Z from Y alone: $10 * $10 = $0100 leaves A zero, yet
// Z stays clear.
TEST(SpcOps, SixteenBit) {
    // Decimal adjust, traced: DAA of $9A adds $60 as it is above $99, then 6 as the low digit is
    // above 9, and wraps to $00 with C set. DAS of $99 with C clear subtracts $60 and gives $39; H
    // set means the low digit needs no correction.
    static const OpCase k[] = {
        {"ADDW $0FFF + $0000 leaves H clear", {0x7A, 0x10}, 0xFF, 0, 0x0F, 0, 0x10, 0x0000, 0xFF, 0, 0x0F, 0, 0x0000, 5},
        {"ADDW $0FFF + $0001 sets H", {0x7A, 0x10}, 0xFF, 0, 0x0F, 0, 0x10, 0x0001, 0x00, 0, 0x10, H, 0x0001, 5},
        {"ADDW signed overflow", {0x7A, 0x10}, 0xFF, 0, 0x7F, 0, 0x10, 0x0001, 0x00, 0, 0x80, N | V | H, 0x0001, 5},
        {"ADDW carry out to zero", {0x7A, 0x10}, 0xFF, 0, 0xFF, 0, 0x10, 0x0001, 0x00, 0, 0x00, H | Z | C, 0x0001, 5},
        {"SUBW borrow from bit 12", {0x9A, 0x10}, 0x00, 0, 0x10, 0, 0x10, 0x0001, 0xFF, 0, 0x0F, C, 0x0001, 5},
        {"SUBW below zero", {0x9A, 0x10}, 0x00, 0, 0x00, 0, 0x10, 0x0001, 0xFF, 0, 0xFF, N, 0x0001, 5},
        {"CMPW equal keeps V and H", {0x5A, 0x10}, 0x34, 0, 0x12, V | H, 0x10, 0x1234, 0x34, 0, 0x12, V | H | Z | C, 0x1234, 4},
        {"INCW carries into the high byte", {0x3A, 0x10}, 0, 0, 0, 0, 0x10, 0x00FF, 0, 0, 0, 0, 0x0100, 6},
        {"DECW from zero", {0x1A, 0x10}, 0, 0, 0, 0, 0x10, 0x0000, 0, 0, 0, N, 0xFFFF, 6},
        {"MOVW YA,dp: N from Y", {0xBA, 0x10}, 0, 0, 0, 0, 0x10, 0x8000, 0x00, 0, 0x80, N, 0x8000, 5},
        {"MOVW YA,dp: Z from the word", {0xBA, 0x10}, 1, 0, 1, 0, 0x10, 0x0000, 0x00, 0, 0x00, Z, 0x0000, 5},
        {"MOVW dp,YA", {0xDA, 0x10}, 0x34, 0, 0x12, 0, 0x10, 0, 0x34, 0, 0x12, 0, 0x1234, 5},
        {"MUL YA: Z and N from Y", {0xCF}, 0x10, 0, 0x10, 0, 0x10, 0, 0x00, 0, 0x01, 0, 0, 9},
        {"MUL YA: high product", {0xCF}, 0xFF, 0, 0xFF, 0, 0x10, 0, 0x01, 0, 0xFE, N, 0, 9},
        {"DIV quotient and remainder", {0x9E}, 0x23, 0x10, 0x01, 0, 0x10, 0, 0x12, 0x10, 0x03, H, 0, 12},
        {"DAA adjusts both digits", {0xDF}, 0x9A, 0, 0, 0, 0x10, 0, 0x00, 0, 0, Z | C, 0, 3},
        {"DAA low digit from H", {0xDF}, 0x15, 0, 0, H, 0x10, 0, 0x1B, 0, 0, H, 0, 3},
        {"DAS with borrow", {0xBE}, 0x99, 0, 0, H, 0x10, 0, 0x39, 0, 0, H, 0, 3},
        {"DAS low digit", {0xBE}, 0x0F, 0, 0, C | H, 0x10, 0, 0x09, 0, 0, H | C, 0, 3},
    };
    run_cases(k, std::size(k));
}

// DIV YA,X. The divider is nine shift-and-subtract steps against X << 9:
// while Y < 2X the quotient fits in nine bits and A holds its low eight;
// otherwise A = 255 - (YA - 512X) / (256 - X) and Y = X + (YA - 512X) mod
// (256 - X), which is also what X = 0 gives. V = (Y >= X), H = (Y & 15) >=
// (X & 15) on the old Y, N and Z from the new A. 12 cycles always.
TEST(SpcOps, DivideFollowsTheShiftSubtractDivider) {
    // The row order is A, X, Y, so the dividend's low byte comes first and its high byte third:
    // 0x23, 0x10, 0x01 is $0123 / $10. The results follow the same order, with the quotient in A
    // and the remainder in Y.
    static const OpCase k[] = {
        // YA = $0123 / $10: 18 rem 3, the quotient fits; V clear as 1 < 16.
        {"DIV plain quotient and remainder", {0x9E}, 0x23, 0x10, 0x01, 0, 0x10, 0, 0x12, 0x10, 0x03, H, 0, 12},
        // X = 0: YA - 0 = $0123; A = 255 - $123 / 256 = $FE; Y = 0 + $123 mod 256 = $23 (the old A).
        {"DIV by zero: A = 255 - Y, Y = old A", {0x9E}, 0x23, 0x00, 0x01, 0, 0x10, 0, 0xFE, 0x00, 0x23, N | V | H, 0, 12},
        // X = 1, Y = $10 >= 2: YA - 512 = 3584; 3584 / 255 = 14 rem 14: A = 241, Y = 1 + 14.
        {"DIV by one with Y past 2X", {0x9E}, 0x00, 0x01, 0x10, 0, 0x10, 0, 0xF1, 0x01, 0x0F, N | V, 0, 12},
        // X = 1, Y = 1 < 2: $0100 / 1 = 256, nine bits: A = low byte 0, Y = 0.
        {"DIV by one, nine-bit quotient", {0x9E}, 0x00, 0x01, 0x01, 0, 0x10, 0, 0x00, 0x01, 0x00, V | H | Z, 0, 12},
        // Y = X = $40: $4041 / 64 = 257 rem 1: A = 1 (257 mod 256), V set as Y >= X.
        {"DIV with Y equal to X", {0x9E}, 0x41, 0x40, 0x40, 0, 0x10, 0, 0x01, 0x40, 0x01, V | H, 0, 12},
        // Y = 2X - 1 = $7F: still the true quotient, $7FFF / 64 = 511 rem 63.
        {"DIV with Y = 2X - 1", {0x9E}, 0xFF, 0x40, 0x7F, 0, 0x10, 0, 0xFF, 0x40, 0x3F, N | V | H, 0, 12},
        // Y = 2X = $80: YA - 512X = 0: A = 255, Y = X (not 512 mod 256 = 0, rem 0).
        {"DIV with Y = 2X", {0x9E}, 0x00, 0x40, 0x80, 0, 0x10, 0, 0xFF, 0x40, 0x40, N | V | H, 0, 12},
        // $FFFF / 1: 65535 - 512 = 65023 = 254 * 255 + 253: A = 1, Y = 1 + 253.
        {"DIV $FFFF by one", {0x9E}, 0xFF, 0x01, 0xFF, 0, 0x10, 0, 0x01, 0x01, 0xFE, V | H, 0, 12},
        // $FFFF / $10: 65535 - 8192 = 57343 = 238 * 240 + 223: A = 17, Y = 16 + 223.
        {"DIV $FFFF by a small X", {0x9E}, 0xFF, 0x10, 0xFF, 0, 0x10, 0, 0x11, 0x10, 0xEF, V | H, 0, 12},
        // $FFFF / $80: Y = 255 < 256, true quotient 511 rem 127.
        {"DIV $FFFF by $80", {0x9E}, 0xFF, 0x80, 0xFF, 0, 0x10, 0, 0xFF, 0x80, 0x7F, N | V | H, 0, 12},
        // $FFFF / $FF: 257 rem 0, A = 1; V as Y = X.
        {"DIV $FFFF by $FF", {0x9E}, 0xFF, 0xFF, 0xFF, 0, 0x10, 0, 0x01, 0xFF, 0x00, V | H, 0, 12},
    };
    run_cases(k, std::size(k));
}

// Branches: where PC lands and what the step cost, taken and not taken.
TEST(SpcOps, BranchesAndCycles) {
    struct BranchCase {
        const char* why;
        std::array<uint8_t, 3> code;
        // Only the inputs a branch can test are set: the flags, A, Y and the byte at $10. Values
        // written back by the DBNZ forms are not compared.
        uint8_t psw, a, y, mem;
        uint16_t pc;
        int cycles;
    };
    // The offset is signed and counts from the next instruction. BNE at $0200 with $10 lands on
    // $0202 + $10 = $0212, and BEQ with $FE, or -2, returns to $0200. The three-byte forms count
    // from $0203, so an offset of 4 gives $0207. A taken conditional branch costs two cycles more
    // than one that falls through.
    static const BranchCase k[] = {
        {"BNE taken costs 4", {0xD0, 0x10}, 0, 0, 0, 0, 0x0212, 4},
        {"BNE not taken costs 2", {0xD0, 0x10}, Z, 0, 0, 0, 0x0202, 2},
        {"BEQ backwards", {0xF0, 0xFE}, Z, 0, 0, 0, 0x0200, 4},
        {"BPL taken", {0x10, 0x04}, 0, 0, 0, 0, 0x0206, 4},
        {"BMI not taken", {0x30, 0x04}, 0, 0, 0, 0, 0x0202, 2},
        {"BVS taken", {0x70, 0x04}, V, 0, 0, 0, 0x0206, 4},
        {"BVC not taken", {0x50, 0x04}, V, 0, 0, 0, 0x0202, 2},
        {"BCS taken", {0xB0, 0x04}, C, 0, 0, 0, 0x0206, 4},
        {"BCC not taken", {0x90, 0x04}, C, 0, 0, 0, 0x0202, 2},
        {"BRA always 4", {0x2F, 0x04}, 0, 0, 0, 0, 0x0206, 4},
        {"BBS dp.0 taken", {0x03, 0x10, 0x04}, 0, 0, 0, 0x01, 0x0207, 7},
        {"BBS dp.0 not taken", {0x03, 0x10, 0x04}, 0, 0, 0, 0x00, 0x0203, 5},
        {"BBC dp.7 taken", {0xF3, 0x10, 0x04}, 0, 0, 0, 0x7F, 0x0207, 7},
        {"CBNE taken", {0x2E, 0x10, 0x04}, 0, 0x01, 0, 0x02, 0x0207, 7},
        {"CBNE not taken", {0x2E, 0x10, 0x04}, 0, 0x02, 0, 0x02, 0x0203, 5},
        {"DBNZ Y taken", {0xFE, 0x04}, 0, 0, 2, 0, 0x0206, 6},
        {"DBNZ Y reaching zero", {0xFE, 0x04}, 0, 0, 1, 0, 0x0202, 4},
        {"DBNZ dp taken", {0x6E, 0x10, 0x04}, 0, 0, 0, 0x05, 0x0207, 7},
    };
    for (const BranchCase& c : k) {
        SCOPED_TRACE(c.why);
        TestApu t;
        // $10 is the direct page operand of the BBS, BBC, CBNE and DBNZ dp rows; the other rows
        // ignore it.
        t.poke(0x10, {c.mem});
        t.program(0x0200, {c.code[0], c.code[1], c.code[2]});
        spc_set_psw(t.spc(), c.psw);
        t.spc()->A = c.a;
        t.spc()->Y = c.y;
        EXPECT_EQ(spc_step(t.spc()), c.cycles);
        EXPECT_EQ(t.spc()->PC, c.pc);
    }
}

TEST(SpcOps, CallsPushReturnAddressHighFirst) {
    struct CallCase {
        const char* why;
        std::array<uint8_t, 3> code;
        uint16_t vector;  // where the target address is read, 0 for none
        uint16_t target;
        // Address of the instruction after the call, so it is $0200 plus the length: $0201 for
        // TCALL, $0202 for PCALL, $0203 for CALL.
        uint16_t ret;
        int cycles;
    };
    // TCALL n takes n from the high digit of the opcode and reads its target at $FFDE - 2n: $31
    // gives n = 3 and $FFD8, $F1 gives n = 15 and $FFC0.
    static const CallCase k[] = {
        {"TCALL 0 uses $FFDE", {0x01}, 0xFFDE, 0x1234, 0x0201, 8},
        {"TCALL 3 uses $FFD8", {0x31}, 0xFFD8, 0x2345, 0x0201, 8},
        {"TCALL 15 uses $FFC0", {0xF1}, 0xFFC0, 0x3456, 0x0201, 8},
        {"PCALL goes to $FF00 + u", {0x4F, 0x20}, 0, 0xFF20, 0x0202, 6},
        {"CALL abs", {0x3F, 0x78, 0x56}, 0, 0x5678, 0x0203, 8},
    };
    for (const CallCase& c : k) {
        SCOPED_TRACE(c.why);
        TestApu t;
        // Vectors are little-endian words. PCALL and CALL have their target in the operand, so a
        // vector of 0 skips the write rather than touching address 0.
        if (c.vector) t.poke(c.vector, {static_cast<uint8_t>(c.target), static_cast<uint8_t>(c.target >> 8)});
        t.program(0x0200, {c.code[0], c.code[1], c.code[2]});
        t.spc()->SP = 0xEF;
        EXPECT_EQ(spc_step(t.spc()), c.cycles);
        EXPECT_EQ(t.spc()->PC, c.target);
        // The stack lives in page 1 and SP points at the next free byte. Two pushes from $EF fill
        // $01EF, then $01EE, and leave SP at $ED.
        EXPECT_EQ(t.spc()->SP, 0xED);
        EXPECT_EQ(t.apu->aram[0x01EF], c.ret >> 8);
        EXPECT_EQ(t.apu->aram[0x01EE], c.ret & 0xFF);
    }
}

TEST(SpcOps, BrkPushesStatusAndRetiRestoresIt) {
    TestApu t;
    // BRK shares the vector of TCALL 0, so this sends it to $3000.
    t.poke(0xFFDE, {0x00, 0x30});
    t.program(0x0200, {0x0F});
    Spc700* s = t.spc();
    s->SP = 0xEF;
    spc_set_psw(s, N | I | C);
    EXPECT_EQ(spc_step(s), 8);
    EXPECT_EQ(s->PC, 0x3000);
    EXPECT_EQ(s->B, 1);
    EXPECT_EQ(s->I, 0);
    // The return address is $0201, since BRK is one byte long; its high byte is pushed first, then
    // the low byte, then the status.
    EXPECT_EQ(t.apu->aram[0x01EF], 0x02);
    EXPECT_EQ(t.apu->aram[0x01EE], 0x01);
    EXPECT_EQ(t.apu->aram[0x01ED], N | I | C);  // status as it was before BRK
    // RETI pops the status word first, then PC.
    t.poke(0x3000, {0x7F});
    EXPECT_EQ(spc_step(s), 6);
    EXPECT_EQ(s->PC, 0x0201);
    EXPECT_EQ(spc_psw(s), N | I | C);
    EXPECT_EQ(s->SP, 0xEF);
}

// Pops the two bytes into the opposite registers, so a wrong stack order cannot pass: the status
// lands in X and A's value in PSW. The four stack instructions take one byte each, which puts CALL
// at $0204 and its return address at $0207.
TEST(SpcOps, PushPopAndRet) {
    TestApu t;
    t.program(0x0200, {0x2D, 0x0D, 0xCE, 0x8E, 0x3F, 0x00, 0x03});
    t.poke(0x0300, {0x6F});
    Spc700* s = t.spc();
    s->SP = 0xEF;
    s->A = 0x5A;
    spc_set_psw(s, Z | C);
    spc_step(s);  // PUSH A
    spc_step(s);  // PUSH PSW
    // Clears the live flags so that the value X receives next can only be the pushed copy.
    spc_set_psw(s, 0);
    spc_step(s);  // POP X (the status word)
    EXPECT_EQ(s->X, Z | C);
    spc_step(s);  // POP PSW (A's value)
    // $5A is V | B | H | Z, so the pop must load flags that were clear a moment ago.
    EXPECT_EQ(spc_psw(s), 0x5A);
    spc_step(s);  // CALL $0300
    EXPECT_EQ(spc_step(s), 5);  // RET
    EXPECT_EQ(s->PC, 0x0207);
    EXPECT_EQ(s->SP, 0xEF);
}

TEST(SpcOps, SleepAndStopHaltUntilReset) {
    for (uint8_t op : {uint8_t(0xEF), uint8_t(0xFF)}) {
        TestApu t;
        t.program(0x0200, {op, 0xBC});
        spc_step(t.spc());
        EXPECT_EQ(t.spc()->halted, 1);
        // Taken after the halting step, so the check is that PC stays put, whatever address the
        // core stops at.
        const uint16_t pc = t.spc()->PC;
        t.steps(5000);
        EXPECT_EQ(t.spc()->PC, pc);
        // A halted core still reports one cycle per step, so callers that count cycles keep moving
        // forward; spc_next_cycles must predict the same cost.
        EXPECT_EQ(spc_step(t.spc()), 1);
        EXPECT_EQ(spc_next_cycles(t.spc()), 1);
        EXPECT_EQ(t.spc()->A, 0);  // INC A after it never ran
        apu_reset(t.apu);
        EXPECT_EQ(t.spc()->halted, 0);
        // Reset is the way out of the halt, and it restarts at the address held in the boot ROM's
        // reset vector.
        EXPECT_EQ(t.spc()->PC, 0xFFC0);
    }
}

// $FD is the output of timer 0, and reading it clears it. That makes a hidden read before a store
// visible: the output drops to 0 if the instruction read its destination, and stays at 5 if it
// only wrote.
TEST(SpcOps, DummyReadOfStoreDestinationClearsTimerOutput) {
    struct StoreCase {
        const char* why;
        std::array<uint8_t, 3> code;
        // Whether the instruction reads its destination before storing there.
        bool reads;
    };
    static const StoreCase k[] = {
        {"MOV dp,A reads first", {0xC4, 0xFD}, true},
        {"MOV abs,X reads first", {0xC9, 0xFD, 0x00}, true},
        {"MOV dp,#imm reads first", {0x8F, 0x00, 0xFD}, true},
        {"MOVW dp,YA reads the low byte", {0xDA, 0xFD}, true},
        {"MOV dp,dp does not read the destination", {0xFA, 0x20, 0xFD}, false},
        {"MOV (X)+,A does not read", {0xAF}, false},
    };
    for (const StoreCase& c : k) {
        SCOPED_TRACE(c.why);
        TestApu t;
        t.apu->timers[0].output = 5;
        t.program(0x0200, {c.code[0], c.code[1], c.code[2]});
        // Makes (X)+ point at $FD. For MOV abs,X it is merely the value stored, and the remaining
        // rows do not use it.
        t.spc()->X = 0xFD;
        spc_step(t.spc());
        EXPECT_EQ(t.apu->timers[0].output, c.reads ? 0 : 5);
    }
}
