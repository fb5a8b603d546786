// Control flow and machine state: stack instructions (native and the
// emulation-mode page-1 rule), branches, jumps and calls, BRK/COP/RTI,
// interrupt lines, WAI/STP, block moves, decimal arithmetic and reset.
#include "tests/cpu/core65816/cpu_test_util.h"

#include "cpu/core65816/cpu_core_internal.h"

namespace {

// Builds starting registers from a packed status and up to three register values. The rest keep
// the Regs defaults, so R(0) is native mode with 16-bit registers, PC = $8000 and SP = $01FF. The
// helpers below take and return a copy, so they nest, as in at(sp(R(0), 0x1FD), 0x05, 0x8000).
Regs R(uint8_t p, uint16_t a = 0, uint16_t x = 0, uint16_t y = 0) {
    Regs r;
    r.p = p;
    r.a = a;
    r.x = x;
    r.y = y;
    return r;
}
Regs sp(Regs r, uint16_t s) {
    r.sp = s;
    return r;
}
// Switches a start state to emulation mode. core_load copies flags as given and enforces nothing,
// so M and X, which this mode holds at 1, have to be set here. A row that names no .p also
// compares the final status with this value.
Regs emu(Regs r, uint16_t s) {
    r.e = 1;
    r.p |= PM | PX;
    r.sp = s;
    return r;
}
Regs at(Regs r, uint8_t pb, uint16_t pc) {
    r.pb = pb;
    r.pc = pc;
    return r;
}

// A row names the registers that change; the runner requires the others to keep their start value.
// Writes are listed by rising address while pushes go down: PHA of $1234 from SP = $01FF puts $12
// at $01FF and $34 at $01FE, hence {0x34, 0x12} at 0x1FE. The runner gathers writes by address, so
// a row checks where bytes end up, not their order in time. PER adds its operand to the address
// after the instruction: $8003 + $FFFC = $7FFF.
const std::vector<StepCase> k_stack = {
    {"PHA 8", {0x48}, R(PM | PX, 0x1234), {}, {.sp = 0x1FE, .pc = 0x8001}, {{0x1FF, {0x34}}}, 3},
    {"PHA 16 high byte first", {0x48}, R(PX, 0x1234), {}, {.sp = 0x1FD, .pc = 0x8001}, {{0x1FE, {0x34, 0x12}}}, 4},
    {"PHX 16", {0xDA}, R(PM, 0, 0xABCD), {}, {.sp = 0x1FD, .pc = 0x8001}, {{0x1FE, {0xCD, 0xAB}}}, 4},
    {"PHY 8", {0x5A}, R(PM | PX, 0, 0, 0x55), {}, {.sp = 0x1FE, .pc = 0x8001}, {{0x1FF, {0x55}}}, 3},
    {"PLA 8 keeps B", {0x68}, sp(R(PM | PX, 0x1200), 0x1FE), {{0x1FF, {0x80}}},
     {.a = 0x1280, .sp = 0x1FF, .pc = 0x8001, .p = PM | PX | PN}, {}, 4},
    {"PLA 16", {0x68}, sp(R(PX, 0xFFFF), 0x1FD), {{0x1FE, {0x00, 0x00}}},
     {.a = 0, .sp = 0x1FF, .pc = 0x8001, .p = PX | PZ}, {}, 5},
    {"PLX 16", {0xFA}, sp(R(PM), 0x1FD), {{0x1FE, {0x34, 0x12}}}, {.x = 0x1234, .sp = 0x1FF, .pc = 0x8001}, {}, 5},
    {"PLY 8", {0x7A}, sp(R(PM | PX, 0, 0, 0x12), 0x1FE), {{0x1FF, {0x00}}},
     {.y = 0, .sp = 0x1FF, .pc = 0x8001, .p = PM | PX | PZ}, {}, 4},
    {"PHP", {0x08}, R(0xC3), {}, {.sp = 0x1FE, .pc = 0x8001}, {{0x1FF, {0xC3}}}, 3},
    {"PLP setting X clears the index high bytes", {0x28}, sp(R(0, 0, 0x1234, 0x5678), 0x1FE), {{0x1FF, {0x31}}},
     {.x = 0x34, .y = 0x78, .sp = 0x1FF, .pc = 0x8001, .p = 0x31}, {}, 4},
    {"PLP in emulation keeps M and X set", {0x28}, emu(R(0), 0x1FE), {{0x1FF, {0x00}}},
     {.sp = 0x1FF, .pc = 0x8001, .p = PM | PX}, {}, 4},
    {"PHB", {0x8B}, [] { Regs r = R(0); r.db = 0x7E; return r; }(), {}, {.sp = 0x1FE, .pc = 0x8001}, {{0x1FF, {0x7E}}}, 3},
    {"PLB", {0xAB}, sp(R(0), 0x1FE), {{0x1FF, {0x80}}}, {.sp = 0x1FF, .db = 0x80, .pc = 0x8001, .p = PN}, {}, 4},
    {"PHK", {0x4B}, at(R(0), 0x12, 0x8000), {}, {.sp = 0x1FE, .pc = 0x8001}, {{0x1FF, {0x12}}}, 3},
    {"PHD", {0x0B}, [] { Regs r = R(PM | PX); r.dp = 0x1234; return r; }(), {}, {.sp = 0x1FD, .pc = 0x8001},
     {{0x1FE, {0x34, 0x12}}}, 4},
    {"PLD", {0x2B}, [] { Regs r = sp(R(PM | PX), 0x1FD); r.dp = 0xFFFF; return r; }(), {{0x1FE, {0x00, 0x00}}},
     {.sp = 0x1FF, .dp = 0, .pc = 0x8001, .p = PM | PX | PZ}, {}, 5},
    {"PEA", {0xF4, 0x34, 0x12}, R(0, 0, 0, 0x4444), {}, {.sp = 0x1FD, .pc = 0x8003}, {{0x1FE, {0x34, 0x12}}}, 5},
    // The one deliberate PEA quirk: operand $C2AE clears Y (flags untouched).
    {"PEA $C2AE clears Y", {0xF4, 0xAE, 0xC2}, R(0, 0, 0, 0x1234), {}, {.y = 0, .sp = 0x1FD, .pc = 0x8003},
     {{0x1FE, {0xAE, 0xC2}}}, 5},
    {"PEA $C2AF leaves Y", {0xF4, 0xAF, 0xC2}, R(0, 0, 0, 0x1234), {}, {.sp = 0x1FD, .pc = 0x8003},
     {{0x1FE, {0xAF, 0xC2}}}, 5},
    {"PER forward", {0x62, 0x10, 0x00}, R(0), {}, {.sp = 0x1FD, .pc = 0x8003}, {{0x1FE, {0x13, 0x80}}}, 6},
    {"PER backward", {0x62, 0xFC, 0xFF}, R(0), {}, {.sp = 0x1FD, .pc = 0x8003}, {{0x1FE, {0xFF, 0x7F}}}, 6},
    {"PEI", {0xD4, 0x20}, R(0), {{0x20, {0x78, 0x56}}}, {.sp = 0x1FD, .pc = 0x8002}, {{0x1FE, {0x78, 0x56}}}, 6},
    // Emulation mode: every push and pull stays in page 1, the 16-bit ones too.
    {"PHA in emulation wraps to $01FF", {0x48}, emu(R(0, 0x0042), 0x100), {}, {.sp = 0x1FF, .pc = 0x8001},
     {{0x100, {0x42}}}, 3},
    {"PLA in emulation wraps to $0100", {0x68}, emu(R(0), 0x1FF), {{0x100, {0x99}}},
     {.a = 0x99, .sp = 0x100, .pc = 0x8001, .p = PM | PX | PN}, {}, 4},
    {"PHD in emulation stays in page 1", {0x0B}, [] { Regs r = emu(R(0), 0x100); r.dp = 0xABCD; return r; }(), {},
     {.sp = 0x1FE, .pc = 0x8001}, {{0x100, {0xAB}}, {0x1FF, {0xCD}}}, 4},
    {"PLD in emulation stays in page 1", {0x2B}, emu(R(0), 0x1FF), {{0x100, {0x34, 0x12}}},
     {.sp = 0x101, .dp = 0x1234, .pc = 0x8001}, {}, 5},
    {"PEA in emulation stays in page 1", {0xF4, 0x34, 0x12}, emu(R(0), 0x100), {}, {.sp = 0x1FE, .pc = 0x8003},
     {{0x100, {0x12}}, {0x1FF, {0x34}}}, 5},
    {"JSL in emulation stays in page 1", {0x22, 0x00, 0x90, 0x01}, emu(R(0), 0x100), {},
     {.sp = 0x1FD, .pb = 0x01, .pc = 0x9000}, {{0x100, {0x00}}, {0x1FE, {0x03, 0x80}}}, 8},
    {"RTL in emulation stays in page 1", {0x6B}, emu(R(0), 0x1FE), {{0x1FF, {0x02}}, {0x100, {0x90, 0x05}}},
     {.sp = 0x101, .pb = 0x05, .pc = 0x9003}, {}, 6},
    // TCS and TXS take the full value in emulation mode too.
    {"TXS in emulation keeps the high byte", {0x9A}, emu(R(0, 0, 0xFF), 0x1FF), {}, {.sp = 0x00FF, .pc = 0x8001}, {}, 2},
    {"TCS in emulation keeps the high byte", {0x1B}, emu(R(0, 0x1234), 0x1FF), {}, {.sp = 0x1234, .pc = 0x8001}, {}, 2},
    {"REP in emulation cannot clear M and X", {0xC2, 0x30}, emu(R(0), 0x1FF), {}, {.pc = 0x8002}, {}, 3},
};

// Branch offsets are signed and count from the next instruction: BCC at $8000 with $80 gives $8002
// - 128 = $7F82. JSR pushes the address of its own last byte, $8002, and RTS adds 1 to what it
// pulls; RTI adds nothing. BRK and COP push the address two past the opcode. Block moves encode
// the destination bank first, so 54 7E 12 copies from bank $12 to bank $7E, and PC stays on the
// opcode until A goes from 0 to $FFFF.
const std::vector<StepCase> k_flow = {
    // Branches: +1 when taken, never for crossing a page.
    {"BPL taken", {0x10, 0x05}, R(0), {}, {.pc = 0x8007}, {}, 3},
    {"BPL not taken", {0x10, 0x05}, R(PN), {}, {.pc = 0x8002}, {}, 2},
    {"BMI taken backward", {0x30, 0xFE}, R(PN), {}, {.pc = 0x8000}, {}, 3},
    {"BVC not taken", {0x50, 0x10}, R(PV), {}, {.pc = 0x8002}, {}, 2},
    {"BVS taken", {0x70, 0x10}, R(PV), {}, {.pc = 0x8012}, {}, 3},
    {"BCC taken", {0x90, 0x80}, R(0), {}, {.pc = 0x7F82}, {}, 3},
    {"BCS not taken", {0xB0, 0x10}, R(0), {}, {.pc = 0x8002}, {}, 2},
    {"BNE taken", {0xD0, 0x7F}, R(0), {}, {.pc = 0x8081}, {}, 3},
    {"BEQ not taken", {0xF0, 0x10}, R(0), {}, {.pc = 0x8002}, {}, 2},
    {"BEQ across a page in emulation", {0xF0, 0x20}, at(emu(R(PZ), 0x1FF), 0, 0x80F0), {}, {.pc = 0x8112}, {}, 3},
    {"BRA wraps within the bank", {0x80, 0x20}, at(R(0), 0x05, 0xFFF0), {}, {.pb = 0x05, .pc = 0x0012}, {}, 3},
    {"BRL", {0x82, 0x00, 0x10}, R(0), {}, {.pc = 0x9003}, {}, 4},
    {"BRL backward wraps within the bank", {0x82, 0x00, 0x80}, at(R(0), 0x05, 0x1000), {}, {.pc = 0x9003}, {}, 4},
    // Jumps and calls.
    {"JMP abs keeps PB", {0x4C, 0x34, 0x12}, at(R(0), 0x05, 0x8000), {}, {.pc = 0x1234}, {}, 3},
    {"JML long", {0x5C, 0x56, 0x34, 0x12}, R(0), {}, {.pb = 0x12, .pc = 0x3456}, {}, 4},
    {"JMP (abs)", {0x6C, 0x00, 0x30}, R(0), {{0x3000, {0x78, 0x56}}}, {.pc = 0x5678}, {}, 5},
    {"JMP (abs,X) in PB", {0x7C, 0x00, 0x30}, at(R(PX, 0, 2), 0x04, 0x8000), {{0x043002, {0x11, 0x22}}},
     {.pc = 0x2211}, {}, 6},
    {"JSR abs pushes the last byte's address", {0x20, 0x34, 0x12}, R(0), {}, {.sp = 0x1FD, .pc = 0x1234},
     {{0x1FE, {0x02, 0x80}}}, 6},
    {"JSR (abs,X)", {0xFC, 0x00, 0x30}, at(R(PX, 0, 4), 0x04, 0x8000), {{0x043004, {0x00, 0xA0}}},
     {.sp = 0x1FD, .pc = 0xA000}, {{0x1FE, {0x02, 0x80}}}, 8},
    {"JSL", {0x22, 0x56, 0x34, 0x12}, at(R(0), 0x03, 0x8000), {}, {.sp = 0x1FC, .pb = 0x12, .pc = 0x3456},
     {{0x1FD, {0x03, 0x80, 0x03}}}, 8},
    {"RTS", {0x60}, sp(R(0), 0x1FD), {{0x1FE, {0x02, 0x90}}}, {.sp = 0x1FF, .pc = 0x9003}, {}, 6},
    {"RTS wraps within the bank", {0x60}, at(sp(R(0), 0x1FD), 0x05, 0x8000), {{0x1FE, {0xFF, 0xFF}}},
     {.sp = 0x1FF, .pc = 0x0000}, {}, 6},
    {"RTL", {0x6B}, sp(R(0), 0x1FC), {{0x1FD, {0x03, 0x80, 0x12}}}, {.sp = 0x1FF, .pb = 0x12, .pc = 0x8004}, {}, 6},
    // BRK: native pushes PB, PC, P and vectors through $FFE6 in 8 cycles;
    // emulation pushes PC and P | $10 and vectors through $FFFE in 7.
    {"BRK native", {0x00, 0xEE}, at(R(PM | PX | PD), 0x12, 0x8000), {{0xFFE6, {0x00, 0x90}}},
     {.sp = 0x1FB, .pb = 0, .pc = 0x9000, .p = PM | PX | PI}, {{0x1FC, {0x38, 0x02, 0x80, 0x12}}}, 8},
    {"BRK emulation", {0x00, 0xEE}, emu(R(PD), 0x1FF), {{0xFFFE, {0x00, 0xA0}}, {0xFFE6, {0x00, 0x90}}},
     {.sp = 0x1FC, .pc = 0xA000, .p = PM | PX | PI}, {{0x1FD, {0x38, 0x02, 0x80}}}, 7},
    {"BRK emulation leaves bank 5 for bank 0", {0x00, 0xEE}, at(emu(R(0), 0x1FF), 0x05, 0x8000),
     {{0xFFFE, {0x00, 0xA0}}}, {.sp = 0x1FC, .pb = 0, .pc = 0xA000, .p = PM | PX | PI},
     {{0x1FD, {0x30, 0x02, 0x80}}}, 7},
    // COP uses the native entry in either mode.
    {"COP native", {0x02, 0x00}, at(R(0), 0x12, 0x8000), {{0xFFE4, {0x00, 0xB0}}},
     {.sp = 0x1FB, .pb = 0, .pc = 0xB000, .p = PI}, {{0x1FC, {0x00, 0x02, 0x80, 0x12}}}, 8},
    {"COP emulation still pushes PB", {0x02, 0x00}, at(emu(R(0), 0x1FF), 0x12, 0x8000),
     {{0xFFE4, {0x00, 0xB0}}, {0xFFF4, {0x00, 0xC0}}}, {.sp = 0x1FB, .pb = 0, .pc = 0xB000, .p = PM | PX | PI},
     {{0x1FC, {0x30, 0x02, 0x80, 0x12}}}, 8},
    // RTI pulls P, PC and PB in either mode and costs 7.
    {"RTI native", {0x40}, sp(R(PI), 0x1FB), {{0x1FC, {0xC3, 0x34, 0x12, 0x05}}},
     {.sp = 0x1FF, .pb = 0x05, .pc = 0x1234, .p = 0xC3}, {}, 7},
    {"RTI native pulling X = 1 clears the index high bytes", {0x40}, sp(R(0, 0, 0x1234, 0x5678), 0x1FB),
     {{0x1FC, {0x10, 0x00, 0x90, 0x00}}}, {.x = 0x34, .y = 0x78, .sp = 0x1FF, .pc = 0x9000, .p = PX}, {}, 7},
    {"RTI emulation pulls PB too", {0x40}, emu(R(PI), 0x1FB), {{0x1FC, {0x03, 0x34, 0x12, 0x05}}},
     {.sp = 0x1FF, .pb = 0x05, .pc = 0x1234, .p = PM | PX | PZ | PC_}, {}, 7},
    {"RTI emulation wraps in page 1", {0x40}, emu(R(PI), 0x1FE), {{0x1FF, {0x00}}, {0x100, {0x00, 0x90, 0x00}}},
     {.sp = 0x102, .pc = 0x9000, .p = PM | PX}, {}, 7},
    // WAI and STP only set their byte.
    {"WAI", {0xCB}, R(0), {}, {.pc = 0x8001}, {}, 3},
    {"STP", {0xDB}, R(0), {}, {.pc = 0x8001}, {}, 3},
    // Block moves: one byte per step, DB becomes the destination bank.
    {"MVN one byte, repeats", {0x54, 0x7E, 0x12}, R(PM, 2, 0x1000, 0x2000), {{0x121000, {0xAA}}},
     {.a = 1, .x = 0x1001, .y = 0x2001, .db = 0x7E, .pc = 0x8000}, {{0x7E2000, {0xAA}}}, 7},
    {"MVN last byte falls through", {0x54, 0x7E, 0x12}, R(PM, 0, 0x1000, 0x2000), {{0x121000, {0xBB}}},
     {.a = 0xFFFF, .x = 0x1001, .y = 0x2001, .db = 0x7E, .pc = 0x8003}, {{0x7E2000, {0xBB}}}, 7},
    {"MVN 8-bit index wraps at $FF", {0x54, 0x7E, 0x12}, R(PX, 0, 0xFF, 0xFF), {{0x1200FF, {0xCC}}},
     {.a = 0xFFFF, .x = 0, .y = 0, .db = 0x7E, .pc = 0x8003}, {{0x7E00FF, {0xCC}}}, 7},
    {"MVP steps down", {0x44, 0x7E, 0x12}, R(0, 5, 0x1000, 0x2000), {{0x121000, {0xDD}}},
     {.a = 4, .x = 0x0FFF, .y = 0x1FFF, .db = 0x7E, .pc = 0x8000}, {{0x7E2000, {0xDD}}}, 7},
    {"MVP 8-bit index wraps below 0", {0x44, 0x7E, 0x12}, R(PX, 0, 0x00, 0x01), {{0x120000, {0xEE}}},
     {.a = 0xFFFF, .x = 0xFF, .y = 0x00, .db = 0x7E, .pc = 0x8003}, {{0x7E0001, {0xEE}}}, 7},
};

// Marks the opcodes of both tables for the coverage check during static initialisation, so the
// marks do not depend on which tests run or in what order. It has to stay below k_stack and
// k_flow: objects at this level are initialised from top to bottom, and an earlier position would
// read vectors that are not built yet.
const bool k_registered = [] {
    note_covered(k_stack);
    note_covered(k_flow);
    return true;
}();

}  // namespace

TEST(CpuCoreControl, StackInstructions) {
    for (const StepCase& k : k_stack) run_step_case(k);
}

TEST(CpuCoreControl, BranchesJumpsCallsInterruptsBlockMoves) {
    for (const StepCase& k : k_flow) run_step_case(k);
}

// ---- decimal mode ----------------------------------------------------------

namespace {

// One addition or subtraction of packed decimal numbers. For SBC a carry of 1 means no borrow,
// both going in and coming out, so $10 - $01 needs carry_in = 1 to give $09. The 8-bit rows fill
// only the low byte of a, operand and result.
struct DecimalCase {
    bool sbc, wide;
    uint16_t a, operand;
    int carry_in;
    uint16_t result;
    int carry, overflow;
};

// The overflow column follows the sum as it stands before the top digit is corrected. For 58 + 46
// + 1 the low digit gives 5 and carries, and the top digit gives 5 + 4 + 1 = $A. $A5 looks
// negative although both operands look positive, so V = 1 while the final result is $05 with
// carry.
const DecimalCase k_decimal[] = {
    {false, false, 0x09, 0x01, 0, 0x10, 0, 0},    // low digit carries into the high
    {false, false, 0x99, 0x01, 0, 0x00, 1, 0},    // 99 + 1 wraps to 00 with carry
    {false, false, 0x58, 0x46, 1, 0x05, 1, 1},    // 58 + 46 + 1 = 105
    {false, false, 0x00, 0x00, 1, 0x01, 0, 0},    // carry in alone
    {false, false, 0x99, 0x99, 1, 0x99, 1, 1},    // largest sum, 199
    {true, false, 0x10, 0x01, 1, 0x09, 1, 0},     // borrow from the high digit
    {true, false, 0x00, 0x01, 1, 0x99, 0, 0},     // 0 - 1 wraps to 99, borrow out
    {true, false, 0x50, 0x25, 1, 0x25, 1, 0},
    {true, false, 0x00, 0x00, 0, 0x99, 0, 0},     // borrow in alone
    {true, false, 0x20, 0x01, 1, 0x19, 1, 0},
    {false, true, 0x1234, 0x4321, 0, 0x5555, 0, 0},
    {false, true, 0x9999, 0x0001, 0, 0x0000, 1, 0},  // carries ripple through all four digits
    {false, true, 0x0999, 0x0001, 0, 0x1000, 0, 0},
    {false, true, 0x5000, 0x5000, 0, 0x0000, 1, 1},
    {true, true, 0x1000, 0x0001, 1, 0x0999, 1, 0},   // borrows ripple down
    {true, true, 0x0000, 0x0001, 1, 0x9999, 0, 0},
    {true, true, 0x5000, 0x2500, 1, 0x2500, 1, 0},
};

}  // namespace

TEST(CpuCoreControl, DecimalAdcSbcBothWidths) {
    for (const DecimalCase& k : k_decimal) {
        char what[64];
        std::snprintf(what, sizeof what, "%s%d %04X %04X c=%d", k.sbc ? "SBC" : "ADC", k.wide ? 16 : 8, k.a,
                      k.operand, k.carry_in);
        SCOPED_TRACE(what);
        CoreOnBus t;
        // M selects the width and D turns on decimal arithmetic. An 8-bit row starts with $AB in
        // the upper half of A, which the step must leave alone: 58 + 46 + 1 starts from $AB58 and
        // must end at $AB05.
        Regs r = R(uint8_t(PD | PX | (k.wide ? 0 : PM) | (k.carry_in ? PC_ : 0)), uint16_t(k.wide ? k.a : 0xAB00 | k.a));
        core_load(t.c, r);
        // Immediate SBC or ADC. With 8-bit A the instruction is two bytes long, and the third byte
        // written here is not reached because only one step runs.
        t.bus.poke(0x8000, {uint8_t(k.sbc ? 0xE9 : 0x69), uint8_t(k.operand), uint8_t(k.operand >> 8)});
        EXPECT_EQ(runOpcode(t.c), k.wide ? 3 : 2);
        EXPECT_EQ(t.c->a, k.wide ? k.result : uint16_t(0xAB00 | k.result));
        EXPECT_EQ(t.c->flag_c, k.carry);
        EXPECT_EQ(t.c->flag_v, k.overflow);
        EXPECT_EQ(t.c->flag_z, k.result == 0);
        EXPECT_EQ(t.c->flag_n, k.wide ? k.result >> 15 : k.result >> 7);
        EXPECT_EQ(t.c->flag_d, 1);
    }
}

// ---- interrupt lines, WAI and STP -------------------------------------------

namespace {

// One step with the interrupt inputs and sleep flags preset. There is no expected value for
// stopped because the step must not change it. The pushed bytes are listed by rising address,
// which reads P, PC low, PC high, PB: the bank goes in first at $01FF and the status last at
// $01FC, leaving SP = $01FB.
struct LineCase {
    const char* what;
    Regs in;
    uint8_t nmi, irq, waiting, stopped;
    int cycles;          // returned by the step
    uint16_t pc;         // after the step
    uint16_t sp;
    uint8_t nmi_after, irq_after, waiting_after;
    std::vector<Bytes> pushed;
};

// Code at $12:8000 is NOP; vectors: NMI $FFEA -> $B000, IRQ $FFEE -> $C000,
// and in the emulation table $FFFA -> $D000, $FFFE -> $E000 (never used).
const LineCase k_lines[] = {
    {"NMI native", at(R(0), 0x12, 0x8000), 1, 0, 0, 0, 8, 0xB000, 0x1FB, 0, 0, 0,
     {{0x1FC, {0x00, 0x00, 0x80, 0x12}}}},
    {"NMI in emulation uses the native entry", at(emu(R(0), 0x1FF), 0x12, 0x8000), 1, 0, 0, 0, 8, 0xB000, 0x1FB, 0, 0,
     0, {{0x1FC, {0x30, 0x00, 0x80, 0x12}}}},
    {"IRQ with I clear", at(R(PC_), 0x12, 0x8000), 0, 1, 0, 0, 8, 0xC000, 0x1FB, 0, 0, 0,
     {{0x1FC, {0x01, 0x00, 0x80, 0x12}}}},
    {"IRQ with I set stays pending, NOP runs", at(R(PI), 0x12, 0x8000), 0, 1, 0, 0, 2, 0x8001, 0x1FF, 0, 1, 0, {}},
    {"IRQ with I set ends WAI and the NOP runs", at(R(PI), 0x12, 0x8000), 0, 1, 1, 0, 2, 0x8001, 0x1FF, 0, 1, 0, {}},
    {"IRQ with I clear ends WAI by the interrupt", at(R(0), 0x12, 0x8000), 0, 1, 1, 0, 8, 0xC000, 0x1FB, 0, 0, 0,
     {{0x1FC, {0x00, 0x00, 0x80, 0x12}}}},
    {"NMI before IRQ", at(R(0), 0x12, 0x8000), 1, 1, 0, 0, 8, 0xB000, 0x1FB, 0, 1, 0,
     {{0x1FC, {0x00, 0x00, 0x80, 0x12}}}},
    {"NMI taken although I is set", at(R(PI), 0x12, 0x8000), 1, 0, 1, 0, 8, 0xB000, 0x1FB, 0, 0, 0,
     {{0x1FC, {0x04, 0x00, 0x80, 0x12}}}},
    {"waiting without a line idles", at(R(0), 0x12, 0x8000), 0, 0, 1, 0, 1, 0x8000, 0x1FF, 0, 0, 1, {}},
    {"stopped idles even with NMI pending", at(R(0), 0x12, 0x8000), 1, 1, 0, 1, 1, 0x8000, 0x1FF, 1, 1, 0, {}},
};

}  // namespace

TEST(CpuCoreControl, InterruptLinesWaitAndStop) {
    for (const LineCase& k : k_lines) {
        SCOPED_TRACE(k.what);
        CoreOnBus t;
        t.bus.poke(0x128000, {0xEA});
        // Each vector has its own target, so PC alone tells which one the step used.
        t.bus.poke(0xFFEA, {0x00, 0xB0});
        t.bus.poke(0xFFEE, {0x00, 0xC0});
        t.bus.poke(0xFFFA, {0x00, 0xD0});
        t.bus.poke(0xFFFE, {0x00, 0xE0});
        core_load(t.c, k.in);
        // core_load sets registers and flags only, so the request lines and sleep states are set
        // separately.
        t.c->nmi_request = k.nmi;
        t.c->irq_request = k.irq;
        t.c->waiting = k.waiting;
        t.c->stopped = k.stopped;
        // A marker that differs from the NOP's address, $128000. If it is still there after the
        // step, no opcode was fetched.
        uint32_t pc24_before = cpu_opcode_pc24 = 0xABCDEF;
        t.bus.record = true;
        int cycles = runOpcode(t.c);
        EXPECT_EQ(cycles, k.cycles);
        EXPECT_EQ(t.c->pc, k.pc);
        EXPECT_EQ(t.c->sp, k.sp);
        EXPECT_EQ(t.c->nmi_request, k.nmi_after);
        EXPECT_EQ(t.c->irq_request, k.irq_after);
        EXPECT_EQ(t.c->waiting, k.waiting_after);
        EXPECT_EQ(t.c->stopped, k.stopped);
        std::map<uint32_t, uint8_t> expect, got;
        for (const Bytes& w : k.pushed)
            for (size_t n = 0; n < w.b.size(); n++) expect[w.addr + n] = w.b[n];
        for (auto& [addr, v] : t.bus.writes) got[addr] = v;
        EXPECT_EQ(got, expect);
        // The cycle count tells the three outcomes apart: 8 for an interrupt entry, 1 for an idle
        // step and 2 for the NOP, the one opcode in these rows.
        if (k.cycles == 8) {
            // Taking an interrupt: PB = 0, I = 1, D = 0; no opcode fetched.
            EXPECT_EQ(t.c->pb, 0);
            EXPECT_EQ(t.c->flag_i, 1);
            EXPECT_EQ(t.c->flag_d, 0);
            EXPECT_EQ(cpu_opcode_pc24, pc24_before);
        } else if (k.cycles == 1) {
            // Idle: nothing fetched, cycles field left at 0.
            EXPECT_TRUE(t.bus.reads.empty());
            EXPECT_EQ(t.c->cycles, 0);
        } else {
            EXPECT_EQ(cpu_opcode_pc24, 0x128000u);
        }
    }
}

TEST(CpuCoreControl, WaiSleepsUntilNmiThenReturnsAfterIt) {
    CoreOnBus t;
    t.bus.poke(0x8000, {0xCB, 0xEA});  // WAI; NOP
    t.bus.poke(0xFFEA, {0x00, 0x90});
    t.bus.poke(0x9000, {0x40});        // RTI
    core_load(t.c, R(PI));
    EXPECT_EQ(runOpcode(t.c), 3);
    EXPECT_EQ(t.c->waiting, 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(runOpcode(t.c), 1);
    EXPECT_EQ(t.c->pc, 0x8001);
    t.c->nmi_request = 1;
    EXPECT_EQ(runOpcode(t.c), 8);
    EXPECT_EQ(t.c->waiting, 0);
    EXPECT_EQ(runOpcode(t.c), 7);  // RTI
    EXPECT_EQ(t.c->pc, 0x8001);    // resumes after the WAI
    EXPECT_EQ(t.c->flag_i, 1);
}

// A stopped core ignores its interrupt lines and stays at $8001, the byte after STP. Two ways out
// are tried: clearing the field directly, which lets the NOP run, and cpu_reset, which also
// reloads PC from $FFFC.
TEST(CpuCoreControl, StopHoldsUntilResetOrOwner) {
    CoreOnBus t;
    t.bus.poke(0xFFFC, {0x00, 0x80});
    t.bus.poke(0x8000, {0xDB, 0xEA});  // STP; NOP
    cpu_reset(t.c);
    EXPECT_EQ(runOpcode(t.c), 3);
    t.c->irq_request = 1;
    t.c->flag_i = 0;
    EXPECT_EQ(runOpcode(t.c), 1);
    EXPECT_EQ(t.c->pc, 0x8001);
    // The request has to go before the stop is lifted; otherwise the next step would enter the
    // interrupt in 8 cycles instead of running the 2-cycle NOP.
    t.c->irq_request = 0;
    t.c->stopped = 0;  // the owner may clear it
    EXPECT_EQ(runOpcode(t.c), 2);
    t.c->stopped = 1;
    cpu_reset(t.c);
    EXPECT_EQ(t.c->stopped, 0);
    EXPECT_EQ(t.c->pc, 0x8000);
}

// The core moves one byte per step and keeps PC on the MVN while bytes remain. A counts 2, 1, 0
// and then $FFFF, which ends the move, so three bytes are copied and X and Y each advance by 3.
TEST(CpuCoreControl, MvnRepeatsUntilCountRunsOut) {
    CoreOnBus t;
    t.bus.poke(0x8000, {0x54, 0x7E, 0x12, 0xEA});  // MVN $12 -> $7E; NOP
    t.bus.poke(0x121000, {1, 2, 3, 4});
    core_load(t.c, R(PM, 2, 0x1000, 0x2000));
    int steps = 0;
    // The limit of 10 ends the loop even if PC never leaves the instruction; the step count below
    // then fails the test instead of hanging it.
    while (t.c->pc == 0x8000 && steps < 10) {
        EXPECT_EQ(runOpcode(t.c), 7);
        steps++;
    }
    EXPECT_EQ(steps, 3);  // A + 1 bytes
    EXPECT_EQ(t.c->a, 0xFFFF);
    EXPECT_EQ(t.c->x, 0x1003);
    EXPECT_EQ(t.c->y, 0x2003);
    EXPECT_EQ(t.c->db, 0x7E);
    EXPECT_EQ(t.bus.mem[0x7E2000], 1);
    EXPECT_EQ(t.bus.mem[0x7E2002], 3);
    EXPECT_EQ(t.bus.mem[0x7E2003], 0);  // the fourth byte is not moved
}

// ---- reset, the BRK message and process-wide diagnostics ----------------------

TEST(CpuCoreControl, NewAndReset) {
    FlatBus bus;
    bus.poke(0x00FFFC, {0x34, 0x92});
    // PB is $12 when the reset happens, so a vector read from that bank would give PC = $0000
    // instead of $9234.
    bus.poke(0x12FFFC, {0x00, 0x00});
    CpuCore* c = cpu_new(&bus, FlatBus::read_cb, FlatBus::write_cb);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->brk_log, 1);
    EXPECT_EQ(c->read16, nullptr);
    EXPECT_EQ(c->write16, nullptr);
    EXPECT_EQ(c->sp, 0);
    EXPECT_EQ(c->flag_e, 0);

    // The registers get non-zero values first, so that one the reset skips shows up in the checks
    // below.
    core_load(c, [] { Regs r = R(0xFF, 1, 2, 3); r.dp = 4; r.db = 5; r.pb = 0x12; r.pc = 6; return r; }());
    c->irq_request = c->nmi_request = c->waiting = c->stopped = 1;
    c->cycles = 9;
    cpu_set_brk_log(c, 0x100);  // low byte only: off
    EXPECT_EQ(c->brk_log, 0);
    // With no core the call must simply return, and the switch of c, checked again after the
    // reset, must still be off.
    cpu_set_brk_log(nullptr, 1);
    cpu_reset(c);
    EXPECT_EQ(c->a, 0);
    EXPECT_EQ(c->x, 0);
    EXPECT_EQ(c->y, 0);
    EXPECT_EQ(c->sp, 0x0100);
    EXPECT_EQ(c->pc, 0x9234);  // from bank 0, not PB
    EXPECT_EQ(c->dp, 0);
    EXPECT_EQ(c->pb, 0);
    EXPECT_EQ(c->db, 0);
    EXPECT_EQ(cpu_get_p(c), PM | PX | PI);
    EXPECT_EQ(c->flag_e, 1);
    EXPECT_EQ(c->irq_request + c->nmi_request + c->waiting + c->stopped + c->cycles, 0);
    EXPECT_EQ(c->brk_log, 0);  // kept
    cpu_free(c);
}

// Setting X through cpu_set_p cuts the index registers to their low bytes, $1234 to $34 and $5678
// to $78. In emulation mode the same call also forces M and X to 1 and SP into page 1, so $1FF0
// becomes $01F0.
TEST(CpuCoreControl, SetPAppliesTheWidthRule) {
    CoreOnBus t;
    core_load(t.c, R(0, 0x1234, 0x1234, 0x5678));
    t.c->sp = 0x1FF0;
    cpu_set_p(t.c, 0x00);
    EXPECT_EQ(t.c->x, 0x1234);  // native, X = 0: nothing cut
    cpu_set_p(t.c, PX);
    EXPECT_EQ(t.c->x, 0x34);
    EXPECT_EQ(t.c->y, 0x78);
    EXPECT_EQ(t.c->sp, 0x1FF0);
    // Writing the field changes only the mode bit; the rules for M, X and SP take effect at the
    // cpu_set_p call that follows.
    t.c->flag_e = 1;
    cpu_set_p(t.c, 0x00);
    EXPECT_EQ(cpu_get_p(t.c), PM | PX);
    EXPECT_EQ(t.c->sp, 0x01F0);
    EXPECT_EQ(t.c->a, 0x1234);  // B is never touched
}

// Twelve BRKs run: the first with the message off, the other eleven with it on, of which eight may
// print. Standard error is captured so that the text can be compared.
TEST(CpuCoreControl, BrkMessageOncePerBrkUpToEight) {
    CoreOnBus t;
    for (int i = 0; i < 12; i++) t.bus.poke(0x058000 + 2 * i, {0x00, 0x00});
    t.bus.poke(0xFFE6, {0x00, 0x80});
    testing::internal::CaptureStderr();
    t.c->brk_log = 0;
    core_load(t.c, at(R(PX), 0x05, 0x8000));
    runOpcode(t.c);  // silent
    t.c->brk_log = 1;
    for (int i = 1; i < 12; i++) {
        // Each BRK leaves PB = 0 and PC at the vector's target, so the start state is loaded again
        // with the next address, two bytes on because BRK carries a signature byte.
        core_load(t.c, at(sp(R(PX), 0x1FF0), 0x05, uint16_t(0x8000 + 2 * i)));
        runOpcode(t.c);
        EXPECT_EQ(t.c->pb, 0);
    }
    std::string err = testing::internal::GetCapturedStderr();
    const std::string first =
        "[brk] architectural BRK at $05:8002 (m=0 x=1 e=0 sp=$1FF0) -- vectoring; a guest that reaches BRK is off the "
        "rails\n";
    // The text must begin with the BRK at $05:8002, which also shows that the silent one at
    // $05:8000 printed nothing.
    EXPECT_EQ(err.substr(0, first.size()), first);
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, 8u);
}

// The counters belong to the process and other tests may have raised them, so the test saves them
// first and checks differences. A page number is the 24-bit address without its low byte: $1234FE
// is in page $1234.
TEST(CpuCoreControl, ProfileCountsInstructionsPerPage) {
    CoreOnBus t;
    t.bus.poke(0x1234FE, {0xEA, 0xA5, 0x10});  // NOP; LDA dp (crosses into page $1235)
    uint64_t steps = cpu_profile_total_steps(), cycles = cpu_profile_total_cycles();
    uint64_t p34 = cpu_profile_page_steps(0x1234), c34 = cpu_profile_page_cycles(0x1234);
    uint64_t p35 = cpu_profile_page_steps(0x1234 + 1);
    core_load(t.c, at(R(PM | PX), 0x12, 0x34FE));
    // A direct page register whose low byte is not zero costs LDA dp one more cycle, 4 instead of
    // 3, which gives the total 2 + 4 = 6.
    t.c->dp = 1;
    runOpcode(t.c);  // NOP, 2 cycles, page $1234
    runOpcode(t.c);  // LDA dp at $1234FF, 4 cycles, page $1234
    t.c->waiting = 1;
    runOpcode(t.c);  // idle: not profiled
    t.c->nmi_request = 1;
    runOpcode(t.c);  // interrupt entry: not profiled
    EXPECT_EQ(cpu_profile_total_steps() - steps, 2u);
    EXPECT_EQ(cpu_profile_total_cycles() - cycles, 6u);
    EXPECT_EQ(cpu_profile_page_steps(0x1234) - p34, 2u);
    EXPECT_EQ(cpu_profile_page_cycles(0x1234) - c34, 6u);
    // The operand byte lies at $123500, but the step counts wholly for the page of its opcode at
    // $1234FF.
    EXPECT_EQ(cpu_profile_page_steps(0x1235), p35);
    // Pages run from 0 to 65535, so $10000 is the first number out of range and must read as 0.
    EXPECT_EQ(cpu_profile_page_steps(0x10000), 0u);
    EXPECT_EQ(cpu_profile_page_cycles(0xFFFFFFFF), 0u);
    EXPECT_EQ(cpu_profile_page_count(), 65536u);
}

// Only part of the calls are sampled. Of 800 calls the phase report expects 100, one in 8, with
// the 160 idle ones included. The histogram expects 10, which fits one in 64 of the 640 steps that
// ran an opcode. Changing either loop count can change these numbers.
TEST(CpuCoreControl, PhaseSamplerAndOpcodeHistogramReports) {
    cpu_diag_force_switches(1, 1);
    CoreOnBus t;
    // The offset $FE is -2, so each BRA returns to $7E:8000 and the samples fall on one address
    // and one opcode.
    t.bus.poke(0x7E8000, {0x80, 0xFE});  // BRA to itself
    core_load(t.c, at(R(0), 0x7E, 0x8000));
    for (int i = 0; i < 640; i++) runOpcode(t.c);
    t.c->stopped = 1;
    for (int i = 0; i < 160; i++) runOpcode(t.c);  // idle calls are sampled too

    // Each report is called twice: the first call must print the samples and clear them, so the
    // second has only a header with 0 to print.
    testing::internal::CaptureStderr();
    cpu_phase_report();
    cpu_phase_report();  // cleared by the first
    std::string phase = testing::internal::GetCapturedStderr();
    EXPECT_EQ(phase,
              "[phase] top interp PCs (sampled 100):\n"
              "  $7E8000  100 (100.0%)\n"
              "[phase] top interp PCs (sampled 0):\n");

    testing::internal::CaptureStderr();
    cpu_opcode_hist_report();
    cpu_opcode_hist_report();
    std::string hist = testing::internal::GetCapturedStderr();
    // Turns both samplers off again so that later tests do not run with them on.
    cpu_diag_force_switches(0, 0);
    // Host times differ from run to run, so the text is matched in pieces. Searching with rfind
    // from position 0 succeeds only when the report begins with this string.
    EXPECT_EQ(hist.rfind("[opcode_hist] samples=10 totalhost_ns=", 0), 0u) << hist;
    EXPECT_NE(hist.find("\n  op=80 cnt=10 tot_ns="), std::string::npos) << hist;
    EXPECT_NE(hist.find("[opcode_hist] samples=0 totalhost_ns=0\n"), std::string::npos) << hist;
    // Three lines are due: the first report's header and its one opcode, then the header of the
    // empty second report.
    size_t lines = 0;
    for (char ch : hist) lines += ch == '\n';
    EXPECT_EQ(lines, 3u) << hist;
}
