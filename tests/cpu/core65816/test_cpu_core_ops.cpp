// Operations of the core: the accumulator group crossed with its addressing
// modes, read-modify-writes, index loads and stores, transfers and flags.
// Each expectation is worked out by hand from the 65816's published
// behaviour (and the cycle rules: +1 per 16-bit data access, +2 for 16-bit
// read-modify-write).
#include "tests/cpu/core65816/cpu_test_util.h"

// Holds one flag per opcode. The vector is local to the function, so it is constructed on the
// first call; an initialiser at namespace scope can use it whatever order the source files are
// initialised in. Callers get a reference to the one shared vector, and a flag set by one is seen
// by the rest.
std::vector<bool>& covered_opcodes() {
    static std::vector<bool> v(256, false);
    return v;
}

namespace {

// ---- the accumulator group crossed with its fifteen addressing modes -------

// Starting registers for every mode: X = 4, Y = 5, D = $0300, DB = $12,
// S = $01F0. Each mode puts its operand at `ea`; pointers sit in `setup`.
struct Mode {
    const char* name;
    uint8_t column;                // added to the op's row ($x1 .. $1F)
    std::vector<uint8_t> operand;  // operand bytes after the opcode (not for #)
    // Pointer bytes, low byte first, at the address the mode reads them from. For (dp,X) that is D
    // + operand + X = $0300 + $10 + 4 = $0314; the pointer found there is $9000, and DB supplies
    // bank $12.
    std::vector<Bytes> setup;
    // The full 24-bit address where the data must be found. For (dp),Y the pointer $D000 in bank
    // $12 plus Y = 5 gives $12D005. It stays 0 for the immediate mode, whose operand travels in
    // the code bytes instead.
    uint32_t ea;
    int read_cycles;   // 8-bit A and index, D low byte 0, no index carry
    int store_cycles;  // 0: no store form
};

// No indexed address here leaves the page of its base, so read_cycles holds without a carry
// penalty: abs,Y goes from $2000 to $2005. An indexed store pays the index cycle regardless, which
// is why abs,Y, abs,X and (dp),Y cost one more to store than to read. A new row must keep its
// index from carrying, or its read count has to include the extra cycle.
const std::vector<Mode> k_modes = {
    {"(dp,X)", 0x01, {0x10}, {{0x000314, {0x00, 0x90}}}, 0x129000, 6, 6},
    {"sr", 0x03, {0x05}, {}, 0x0001F5, 4, 4},
    {"dp", 0x05, {0x20}, {}, 0x000320, 3, 3},
    {"[dp]", 0x07, {0x30}, {{0x000330, {0x00, 0xA0, 0x13}}}, 0x13A000, 6, 6},
    {"#", 0x09, {}, {}, 0, 2, 0},
    {"abs", 0x0D, {0x00, 0xB0}, {}, 0x12B000, 4, 4},
    {"long", 0x0F, {0x00, 0xC0, 0x14}, {}, 0x14C000, 5, 5},
    {"(dp),Y", 0x11, {0x40}, {{0x000340, {0x00, 0xD0}}}, 0x12D005, 5, 6},
    {"(dp)", 0x12, {0x50}, {{0x000350, {0x00, 0xE0}}}, 0x12E000, 5, 5},
    {"(sr),Y", 0x13, {0x07}, {{0x0001F7, {0x00, 0xF0}}}, 0x12F005, 7, 7},
    {"dp,X", 0x15, {0x60}, {}, 0x000364, 4, 4},
    {"[dp],Y", 0x17, {0x70}, {{0x000370, {0x00, 0x10, 0x15}}}, 0x151005, 6, 6},
    {"abs,Y", 0x19, {0x00, 0x20}, {}, 0x122005, 4, 5},
    {"abs,X", 0x1D, {0x00, 0x30}, {}, 0x123004, 4, 5},
    {"long,X", 0x1F, {0x00, 0x40, 0x16}, {}, 0x164004, 5, 5},
};

// The addresses in k_modes, in rmw_cases and in k_index are worked out from these values, so
// changing a register here means recomputing them all. For example, sr with operand $05 reaches
// $01F0 + 5 = $01F5. A is left for the caller to set.
Regs mode_regs(uint8_t p) {
    Regs r;
    r.x = 4;
    r.y = 5;
    r.dp = 0x0300;
    r.db = 0x12;
    r.sp = 0x01F0;
    r.p = p;
    return r;
}

// One operation at one accumulator width, independent of addressing mode. The opcode is row plus
// the mode's column, so ADC abs is $60 + $0D = $6D. Both P values are whole status bytes, so flags
// the operation must leave alone are stated as well.
struct AluOp {
    const char* name;
    uint8_t row;
    // Sets the operand size and the extra cycle, while p_in sets the width the core really uses.
    // The two have to agree: M ($20) is set in p_in when this is false and clear when it is true.
    bool wide;
    uint16_t a, operand, a_out;
    uint8_t p_in, p_out;
};

// ADC rows start with C clear and SBC rows with C set, so neither brings in an extra one. ADC
// 8-bit gives $7F + $01 = $80, which sets N and V and turns P from $30 into $F0. D is clear
// throughout, so the arithmetic is binary. CMP rows repeat A as the result because a compare only
// changes flags.
const AluOp k_alu[] = {
    // 8-bit: B (the high byte) must survive every operation.
    {"ORA", 0x00, false, 0xAB0F, 0xF0, 0xABFF, 0x30, 0xB0},
    {"AND", 0x20, false, 0xAB0F, 0xF0, 0xAB00, 0x30, 0x32},
    {"EOR", 0x40, false, 0xAB0F, 0xFF, 0xABF0, 0x30, 0xB0},
    {"ADC", 0x60, false, 0xAB7F, 0x01, 0xAB80, 0x30, 0xF0},  // signed overflow
    {"LDA", 0xA0, false, 0xAB0F, 0x80, 0xAB80, 0x30, 0xB0},
    {"CMP", 0xC0, false, 0xAB40, 0x41, 0xAB40, 0x30, 0xB0},  // borrow: C = 0, N = 1
    {"SBC", 0xE0, false, 0xAB50, 0x10, 0xAB40, 0x31, 0x31},
    // 16-bit accumulator, 8-bit index.
    {"ORA", 0x00, true, 0x0F0F, 0xF0F0, 0xFFFF, 0x10, 0x90},
    {"AND", 0x20, true, 0x0F0F, 0xF0F0, 0x0000, 0x10, 0x12},
    {"EOR", 0x40, true, 0x1234, 0xFFFF, 0xEDCB, 0x10, 0x90},
    {"ADC", 0x60, true, 0x7FFF, 0x0001, 0x8000, 0x10, 0xD0},
    {"LDA", 0xA0, true, 0x0000, 0x8001, 0x8001, 0x10, 0x90},
    {"CMP", 0xC0, true, 0x1234, 0x1234, 0x1234, 0x10, 0x13},
    {"SBC", 0xE0, true, 0x0000, 0x0001, 0xFFFF, 0x11, 0x90},  // borrow out: C = 0
};

// Builds the cross product of k_alu and k_modes: 14 operations by 15 modes, 210 cases. Each mode
// supplies the addresses and base cycles, each operation the values and flags, so a new row in
// either table extends the coverage without further code.
std::vector<StepCase> alu_cases() {
    static std::vector<std::string> names;  // keeps the case names alive
    std::vector<StepCase> out;
    // The cases keep pointers into these strings, and a reallocation would move short strings and
    // leave those pointers dangling. The 210 names fit in 256; raise the number if the tables
    // outgrow it. A second call would append to the same static vector, so the function is meant
    // to run once.
    names.reserve(256);
    for (const AluOp& op : k_alu) {
        for (const Mode& m : k_modes) {
            names.push_back(std::string(op.name) + " " + m.name + (op.wide ? " 16" : " 8"));
            StepCase k;
            k.what = names.back().c_str();
            k.code = {uint8_t(op.row + m.column)};
            k.in = mode_regs(op.p_in);
            k.in.a = op.a;
            k.mem = m.setup;
            // Operand bytes in memory order, low byte first: $8001 becomes $01, $80. An 8-bit case
            // supplies the low byte alone.
            std::vector<uint8_t> bytes = {uint8_t(op.operand)};
            if (op.wide) bytes.push_back(uint8_t(op.operand >> 8));
            // Column $09 is the immediate mode. Its data follows the opcode, making the
            // instruction two bytes long at 8 bits and three at 16. The other modes append their
            // address bytes and place the data at ea, next to any pointer already copied from
            // setup.
            if (m.column == 0x09) {
                k.code.insert(k.code.end(), bytes.begin(), bytes.end());
            } else {
                k.code.insert(k.code.end(), m.operand.begin(), m.operand.end());
                k.mem.push_back({m.ea, bytes});
            }
            k.out.a = op.a_out;
            k.out.p = op.p_out;
            // Derived from the instruction length: a long-mode opcode with three operand bytes
            // ends at $8004, and a 16-bit immediate at $8003.
            k.out.pc = 0x8000 + int(k.code.size());
            // The second data byte costs one cycle, so sr goes from 4 to 5 and the immediate form
            // from 2 to 3. The index stays 8-bit in both kinds of row, so no index cycle is added.
            k.cycles = m.read_cycles + (op.wide ? 1 : 0);
            out.push_back(k);
        }
    }
    return out;
}

// Gives 28 cases, 14 modes at two widths, which fit the space reserved for their names. The same
// static-name rule applies as in alu_cases.
std::vector<StepCase> sta_cases() {
    static std::vector<std::string> names;
    std::vector<StepCase> out;
    names.reserve(64);
    for (bool wide : {false, true}) {
        for (const Mode& m : k_modes) {
            // There is no immediate store: $80 + $09 = $89 is BIT #, which k_index covers.
            if (!m.store_cycles) continue;
            names.push_back(std::string("STA ") + m.name + (wide ? " 16" : " 8"));
            StepCase k;
            k.what = names.back().c_str();
            k.code = {uint8_t(0x80 + m.column)};
            k.code.insert(k.code.end(), m.operand.begin(), m.operand.end());
            // P = $10 clears only M, so A is 16 bits wide while X and Y remain 8-bit.
            k.in = mode_regs(wide ? 0x10 : 0x30);
            k.in.a = 0x3456;
            k.mem = m.setup;
            k.out.pc = 0x8000 + int(k.code.size());
            // With A = $3456, a wide store puts $56 at ea and $34 at ea + 1. An 8-bit store writes
            // $56 alone, and B must not reach memory.
            if (wide) k.writes = {{m.ea, {0x56, 0x34}}};
            else k.writes = {{m.ea, {0x56}}};
            k.cycles = m.store_cycles + (wide ? 1 : 0);
            out.push_back(k);
        }
    }
    return out;
}

// ---- read-modify-write ----------------------------------------------------

struct RmwOp {
    const char* name;
    std::vector<uint8_t> opcodes;  // dp, abs, dp,X, abs,X, then A (if any)
    // Zero means the operation has no mask; rmw_cases then loads $AB00 instead. A TSB or TRB row
    // with A = 0 can't be expressed this way.
    uint16_t a;                    // mask for TSB/TRB
    // The value before and after the operation, in memory or, for the fifth opcode, in the low
    // byte of A.
    uint16_t in8, out8;
    uint8_t p8;                    // result P from P = $31 (8-bit, C set)
    uint16_t in16, out16;
    uint8_t p16;                   // result P from P = $11
};

// C is set on entry, so the rotates show that it is shifted in. ROL turns $81 into $02 plus the
// carry, $03, and the old bit 7 keeps C set. ROR turns $81 into $40 with the carry in bit 7, $C0,
// which also sets N: P goes from $31 to $B1. INC and DEC must leave C set, as $FF to $00 gives
// $33.
const RmwOp k_rmw[] = {
    {"ASL", {0x06, 0x0E, 0x16, 0x1E, 0x0A}, 0, 0x81, 0x02, 0x31, 0x8001, 0x0002, 0x11},
    {"ROL", {0x26, 0x2E, 0x36, 0x3E, 0x2A}, 0, 0x81, 0x03, 0x31, 0x8001, 0x0003, 0x11},
    {"LSR", {0x46, 0x4E, 0x56, 0x5E, 0x4A}, 0, 0x81, 0x40, 0x31, 0x8001, 0x4000, 0x11},
    {"ROR", {0x66, 0x6E, 0x76, 0x7E, 0x6A}, 0, 0x81, 0xC0, 0xB1, 0x8001, 0xC000, 0x91},
    {"INC", {0xE6, 0xEE, 0xF6, 0xFE, 0x1A}, 0, 0xFF, 0x00, 0x33, 0xFFFF, 0x0000, 0x13},
    {"DEC", {0xC6, 0xCE, 0xD6, 0xDE, 0x3A}, 0, 0x00, 0xFF, 0xB1, 0x0000, 0xFFFF, 0x91},
    // TSB/TRB: Z from A & memory before the change; N, V, C untouched.
    {"TSB", {0x04, 0x0C}, 0x0F0F, 0xF0, 0xFF, 0x33, 0xF0F0, 0xFFFF, 0x13},
    {"TRB", {0x14, 0x1C}, 0x0F0F, 0xFF, 0xF0, 0x31, 0xFFFF, 0xF0F0, 0x11},
};

// Expands each row over both widths and over the opcodes it lists. Six operations have five forms
// and TSB and TRB have two, which makes 68 cases; the 128 names reserved below are enough to keep
// the stored name pointers valid.
std::vector<StepCase> rmw_cases() {
    struct M {
        const char* name;
        std::vector<uint8_t> operand;
        uint32_t ea;
        int cycles;
    };
    // The order must match the first four entries of RmwOp::opcodes, because the loop below uses
    // one index for both. All four addresses follow from mode_regs, such as $0300 + $60 + 4 =
    // $0364 for dp,X.
    const M modes[] = {
        {"dp", {0x20}, 0x000320, 5},
        {"abs", {0x00, 0xB0}, 0x12B000, 6},
        {"dp,X", {0x60}, 0x000364, 6},
        {"abs,X", {0x00, 0x30}, 0x123004, 7},  // index cost is in the base
    };
    static std::vector<std::string> names;
    names.reserve(128);
    std::vector<StepCase> out;
    for (const RmwOp& op : k_rmw) {
        for (bool wide : {false, true}) {
            for (size_t i = 0; i < op.opcodes.size(); i++) {
                StepCase k;
                k.in = mode_regs(wide ? 0x11 : 0x31);
                k.code = {op.opcodes[i]};
                uint16_t vin = wide ? op.in16 : op.in8, vout = wide ? op.out16 : op.out8;
                k.out.p = wide ? op.p16 : op.p8;
                // Indices 0 to 3 are memory forms and index 4 is the accumulator form. TSB and TRB
                // list only two opcodes, so they end after dp and abs.
                if (i < 4) {
                    names.push_back(std::string(op.name) + " " + modes[i].name + (wide ? " 16" : " 8"));
                    k.code.insert(k.code.end(), modes[i].operand.begin(), modes[i].operand.end());
                    k.in.a = op.a ? op.a : 0xAB00;
                    if (wide) {
                        k.mem = {{modes[i].ea, {uint8_t(vin), uint8_t(vin >> 8)}}};
                        k.writes = {{modes[i].ea, {uint8_t(vout), uint8_t(vout >> 8)}}};
                    } else {
                        k.mem = {{modes[i].ea, {uint8_t(vin)}}};
                        k.writes = {{modes[i].ea, {uint8_t(vout)}}};
                    }
                    // A 16-bit operation reads one more byte and writes one more, so ASL dp rises
                    // from 5 to 7 cycles.
                    k.cycles = modes[i].cycles + (wide ? 2 : 0);
                } else {
                    names.push_back(std::string(op.name) + " A" + (wide ? " 16" : " 8"));
                    // At 8 bits, B is filled with $AB and expected back unchanged, so a carry
                    // leaking into it is caught: ASL A must turn $AB81 into $AB02, not $5702.
                    k.in.a = wide ? vin : uint16_t(0xAB00 | vin);
                    k.out.a = wide ? vout : uint16_t(0xAB00 | vout);
                    // Both widths cost the same here, since no data is read from or written to
                    // memory.
                    k.cycles = 2;
                }
                k.what = names.back().c_str();
                k.out.pc = 0x8000 + int(k.code.size());
                out.push_back(k);
            }
        }
    }
    return out;
}

// Objects at namespace scope in one source file are initialised from top to bottom. These three
// tables must therefore stay below k_modes, k_alu and k_rmw, which they read, and above
// k_registered, which reads them.
const std::vector<StepCase> k_alu_cases = alu_cases();
const std::vector<StepCase> k_sta_cases = sta_cases();
const std::vector<StepCase> k_rmw_cases = rmw_cases();

// ---- index registers, STZ and BIT ------------------------------------------

const Regs R8 = [] { Regs r = mode_regs(0x30); return r; }();
// M and X are both clear, unlike the wide cases above, which keep an 8-bit index. Indexed absolute
// reads from this state therefore pay the index cycle even without a page carry.
const Regs R16 = [] { Regs r = mode_regs(0x00); return r; }();

// Works on a copy, so R8 and R16 keep their values. It replaces all three registers, so an indexed
// case must pass its index again: STX dp,Y passes Y = 5 to reach $0325.
Regs with(Regs r, uint16_t a, uint16_t x, uint16_t y) {
    r.a = a;
    r.x = x;
    r.y = y;
    return r;
}

// LDY abs,X 8 crosses a page on purpose: $30FE + 4 = $3102, so it takes 5 cycles instead of 4. CPX
// dp 16 compares $0100 with $0101; the difference $FFFF sets N and the borrow leaves C clear,
// giving P = $80. The rows take their addresses from the registers in mode_regs, except where
// with() replaces an index.
const std::vector<StepCase> k_index = {
    // LDX/LDY: 8-bit loads leave the (zero) high byte alone.
    {"LDX # 8", {0xA2, 0x80}, R8, {}, {.x = 0x80, .pc = 0x8002, .p = 0xB0}, {}, 2},
    {"LDX # 16", {0xA2, 0x00, 0x00}, R16, {}, {.x = 0, .pc = 0x8003, .p = 0x02}, {}, 3},
    {"LDX dp 16", {0xA6, 0x20}, R16, {{0x000320, {0x34, 0x12}}}, {.x = 0x1234, .pc = 0x8002}, {}, 4},
    {"LDX dp,Y 8", {0xB6, 0x20}, R8, {{0x000325, {0x7F}}}, {.x = 0x7F, .pc = 0x8002}, {}, 4},
    {"LDX abs 8", {0xAE, 0x00, 0xB0}, R8, {{0x12B000, {0x00}}}, {.x = 0, .pc = 0x8003, .p = 0x32}, {}, 4},
    // abs,Y read with 16-bit index: +1 width, +1 index.
    {"LDX abs,Y 16", {0xBE, 0x00, 0x20}, R16, {{0x122005, {0x00, 0x80}}},
     {.x = 0x8000, .pc = 0x8003, .p = 0x80}, {}, 6},
    {"LDY # 8", {0xA0, 0x01}, R8, {}, {.y = 0x01, .pc = 0x8002}, {}, 2},
    {"LDY dp 8", {0xA4, 0x20}, R8, {{0x000320, {0xFF}}}, {.y = 0xFF, .pc = 0x8002, .p = 0xB0}, {}, 3},
    {"LDY dp,X 16", {0xB4, 0x20}, R16, {{0x000324, {0xCD, 0xAB}}},
     {.y = 0xABCD, .pc = 0x8002, .p = 0x80}, {}, 5},
    {"LDY abs 16", {0xAC, 0x00, 0xB0}, R16, {{0x12B000, {0x01, 0x00}}}, {.y = 1, .pc = 0x8003}, {}, 5},
    {"LDY abs,X 8", {0xBC, 0xFE, 0x30}, R8, {{0x123102, {0x42}}}, {.y = 0x42, .pc = 0x8003}, {}, 5},
    // Stores.
    {"STX dp 8", {0x86, 0x20}, with(R8, 0, 0x99, 0), {}, {.pc = 0x8002}, {{0x000320, {0x99}}}, 3},
    {"STX dp,Y 16", {0x96, 0x20}, with(R16, 0, 0x1234, 5), {}, {.pc = 0x8002},
     {{0x000325, {0x34, 0x12}}}, 5},
    {"STX abs 16", {0x8E, 0x00, 0xB0}, with(R16, 0, 0xBEEF, 0), {}, {.pc = 0x8003},
     {{0x12B000, {0xEF, 0xBE}}}, 5},
    {"STY dp 16", {0x84, 0x20}, with(R16, 0, 0, 0x5555), {}, {.pc = 0x8002}, {{0x000320, {0x55, 0x55}}}, 4},
    {"STY dp,X 8", {0x94, 0x20}, with(R8, 0, 4, 0x66), {}, {.pc = 0x8002}, {{0x000324, {0x66}}}, 4},
    {"STY abs 8", {0x8C, 0x00, 0xB0}, with(R8, 0, 4, 0x77), {}, {.pc = 0x8003}, {{0x12B000, {0x77}}}, 4},
    {"STZ dp 16", {0x64, 0x20}, R16, {{0x000320, {1, 2}}}, {.pc = 0x8002}, {{0x000320, {0, 0}}}, 4},
    {"STZ dp,X 8", {0x74, 0x20}, R8, {{0x000324, {9}}}, {.pc = 0x8002}, {{0x000324, {0}}}, 4},
    {"STZ abs 8", {0x9C, 0x00, 0xB0}, R8, {}, {.pc = 0x8003}, {{0x12B000, {0}}}, 4},
    {"STZ abs,X 16", {0x9E, 0x00, 0x30}, R16, {}, {.pc = 0x8003}, {{0x123004, {0, 0}}}, 6},
    // Compares: C = register >= operand, N/Z from the difference.
    {"CPX # 8 equal", {0xE0, 0x04}, R8, {}, {.pc = 0x8002, .p = 0x33}, {}, 2},
    {"CPX dp 16 less", {0xE4, 0x20}, with(R16, 0, 0x0100, 0), {{0x000320, {0x01, 0x01}}},
     {.pc = 0x8002, .p = 0x80}, {}, 4},
    {"CPX abs 8 greater", {0xEC, 0x00, 0xB0}, with(R8, 0, 0x90, 0), {{0x12B000, {0x10}}},
     {.pc = 0x8003, .p = 0xB1}, {}, 4},
    {"CPY # 16", {0xC0, 0x00, 0x80}, with(R16, 0, 0, 0x8000), {}, {.pc = 0x8003, .p = 0x03}, {}, 3},
    {"CPY dp 8", {0xC4, 0x20}, with(R8, 0, 0, 0x05), {{0x000320, {0x06}}}, {.pc = 0x8002, .p = 0xB0}, {}, 3},
    {"CPY abs 16", {0xCC, 0x00, 0xB0}, with(R16, 0, 0, 0x0002), {{0x12B000, {0x01, 0x00}}},
     {.pc = 0x8003, .p = 0x01}, {}, 5},
    // BIT: N and V from the operand, Z from A & operand.
    {"BIT dp 8", {0x24, 0x20}, with(R8, 0x0F, 4, 5), {{0x000320, {0xC0}}}, {.pc = 0x8002, .p = 0xF2}, {}, 3},
    {"BIT abs 16", {0x2C, 0x00, 0xB0}, with(R16, 0x0001, 4, 5), {{0x12B000, {0x01, 0x40}}},
     {.pc = 0x8003, .p = 0x40}, {}, 5},
    {"BIT dp,X 8", {0x34, 0x20}, with(R8, 0x01, 4, 5), {{0x000324, {0x81}}}, {.pc = 0x8002, .p = 0xB0}, {}, 4},
    {"BIT abs,X 16", {0x3C, 0x00, 0x30}, with(R16, 0x8000, 4, 5), {{0x123004, {0x00, 0x80}}},
     {.pc = 0x8003, .p = 0x80}, {}, 6},
    // BIT # changes only Z: N and V stay set although the operand is clear.
    {"BIT # 8", {0x89, 0x00}, [] { Regs r = with(R8, 0xFF, 4, 5); r.p = 0xF0; return r; }(), {},
     {.pc = 0x8002, .p = 0xF2}, {}, 2},
    {"BIT # 16", {0x89, 0x00, 0x01}, [] { Regs r = with(R16, 0x0100, 4, 5); r.p = 0x02; return r; }(), {},
     {.pc = 0x8003, .p = 0x00}, {}, 3},
};

// ---- transfers, index steps, flags ------------------------------------------

Regs P(uint8_t p, uint16_t a, uint16_t x, uint16_t y) {
    // Starts from the Regs defaults, not from mode_regs. S is not set here, and the TSX 16 and TSC
    // rows depend on its default of $01FF.
    Regs r;
    r.p = p;
    r.a = a;
    r.x = x;
    r.y = y;
    return r;
}

// XBA turns $8000 into $0080 and sets N from bit 7 of the low byte, although A is 16 bits wide.
// The CLC row starts from $FF without M and X, which is $CF, and ends at $CE, so it also shows
// that the other flags survive. In the XCE to emulation row, C was 1 and E was 0; after the
// exchange C is clear, leaving just M and X in P.
const std::vector<StepCase> k_misc = {
    // Transfers take the destination's width.
    {"TAX 8", {0xAA}, P(0x00 | PX, 0x1280, 0, 0), {}, {.x = 0x80, .pc = 0x8001, .p = 0x90}, {}, 2},
    {"TAX 16 from 8-bit A", {0xAA}, P(PM, 0x1234, 0, 0), {}, {.x = 0x1234, .pc = 0x8001}, {}, 2},
    {"TAY 16", {0xA8}, P(0, 0, 0, 5), {}, {.y = 0, .pc = 0x8001, .p = 0x02}, {}, 2},
    {"TXA 8 keeps B", {0x8A}, P(PM | PX, 0xAB00, 0x7F, 0), {}, {.a = 0xAB7F, .pc = 0x8001}, {}, 2},
    {"TXA 16 from 8-bit X", {0x8A}, P(PX, 0xFFFF, 0x80, 0), {}, {.a = 0x0080, .pc = 0x8001, .p = PX}, {}, 2},
    {"TYA 16", {0x98}, P(0, 0, 0, 0x9000), {}, {.a = 0x9000, .pc = 0x8001, .p = 0x80}, {}, 2},
    {"TXY 8", {0x9B}, P(PX, 0, 0x00, 0x33), {}, {.y = 0, .pc = 0x8001, .p = PX | PZ}, {}, 2},
    {"TYX 16", {0xBB}, P(0, 0, 0, 0x8001), {}, {.x = 0x8001, .pc = 0x8001, .p = 0x80}, {}, 2},
    {"TSX 8", {0xBA}, P(PX, 0, 0, 0), {}, {.x = 0xFF, .pc = 0x8001, .p = PX | PN}, {}, 2},
    {"TSX 16", {0xBA}, P(0, 0, 0, 0), {}, {.x = 0x01FF, .pc = 0x8001}, {}, 2},
    {"TXS", {0x9A}, P(0, 0, 0x1FFF, 0), {}, {.sp = 0x1FFF, .pc = 0x8001}, {}, 2},
    {"TCS ignores M", {0x1B}, P(PM, 0x0234, 0, 0), {}, {.sp = 0x0234, .pc = 0x8001}, {}, 2},
    {"TSC 16 always", {0x3B}, P(PM, 0xFFFF, 0, 0), {}, {.a = 0x01FF, .pc = 0x8001, .p = PM}, {}, 2},
    {"TCD", {0x5B}, P(PM, 0x8000, 0, 0), {}, {.dp = 0x8000, .pc = 0x8001, .p = PM | PN}, {}, 2},
    {"TDC", {0x7B}, [] { Regs r = P(PM, 0x1234, 0, 0); r.dp = 0; return r; }(), {},
     {.a = 0, .pc = 0x8001, .p = PM | PZ}, {}, 2},
    {"XBA flags from new low byte", {0xEB}, P(0, 0x8000, 0, 0), {}, {.a = 0x0080, .pc = 0x8001, .p = PN}, {}, 3},
    // Index steps wrap at the register width.
    {"INX 8 wraps", {0xE8}, P(PX, 0, 0xFF, 0), {}, {.x = 0, .pc = 0x8001, .p = PX | PZ}, {}, 2},
    {"INX 16", {0xE8}, P(0, 0, 0x00FF, 0), {}, {.x = 0x0100, .pc = 0x8001}, {}, 2},
    {"DEX 16 wraps", {0xCA}, P(0, 0, 0, 0), {}, {.x = 0xFFFF, .pc = 0x8001, .p = PN}, {}, 2},
    {"INY 8", {0xC8}, P(PX, 0, 0, 0x7F), {}, {.y = 0x80, .pc = 0x8001, .p = PX | PN}, {}, 2},
    {"DEY 8", {0x88}, P(PX, 0, 0, 0x01), {}, {.y = 0, .pc = 0x8001, .p = PX | PZ}, {}, 2},
    // Flag instructions.
    {"CLC", {0x18}, P(0xFF & ~PM & ~PX, 0, 0, 0), {}, {.pc = 0x8001, .p = 0xCE}, {}, 2},
    {"SEC", {0x38}, P(0, 0, 0, 0), {}, {.pc = 0x8001, .p = PC_}, {}, 2},
    {"CLI", {0x58}, P(PI, 0, 0, 0), {}, {.pc = 0x8001, .p = 0}, {}, 2},
    {"SEI", {0x78}, P(0, 0, 0, 0), {}, {.pc = 0x8001, .p = PI}, {}, 2},
    {"CLD", {0xD8}, P(PD, 0, 0, 0), {}, {.pc = 0x8001, .p = 0}, {}, 2},
    {"SED", {0xF8}, P(0, 0, 0, 0), {}, {.pc = 0x8001, .p = PD}, {}, 2},
    {"CLV", {0xB8}, P(PV, 0, 0, 0), {}, {.pc = 0x8001, .p = 0}, {}, 2},
    {"NOP", {0xEA}, P(0, 0, 0, 0), {}, {.pc = 0x8001}, {}, 2},
    {"WDM skips its byte", {0x42, 0xEA}, P(0, 0, 0, 0), {}, {.pc = 0x8002}, {}, 2},
    // REP/SEP: setting X clears the high bytes of X and Y.
    {"SEP #$30", {0xE2, 0x30}, P(0, 0x1234, 0x1234, 0x5678), {},
     {.x = 0x34, .y = 0x78, .pc = 0x8002, .p = 0x30}, {}, 3},
    {"REP #$FF", {0xC2, 0xFF}, P(0xFF, 0, 0, 0), {}, {.pc = 0x8002, .p = 0x00}, {}, 3},
    // C = 0 goes native; the old E lands in C. M and X stay as they were.
    {"XCE to native", {0xFB}, [] { Regs r = P(PM | PX, 0, 0, 0); r.e = 1; return r; }(), {},
     {.pc = 0x8001, .p = PM | PX | PC_, .e = 0}, {}, 2},
    // Entering emulation forces M = X = 1, SP into page 1 and X/Y high to 0.
    {"XCE to emulation", {0xFB}, [] { Regs r = P(PC_, 0x1234, 0x1234, 0x5678); r.sp = 0x1FF0; return r; }(), {},
     {.x = 0x34, .y = 0x78, .sp = 0x01F0, .pc = 0x8001, .p = PM | PX, .e = 1}, {}, 2},
};

// Runs during static initialisation, ahead of the tests, so the coverage check doesn't depend on
// which tests ran or in what order. It must stay below the five tables it lists. A new table has
// to be added to the list, or opcodes found only there count as missing.
const bool k_registered = [] {
    for (const auto* t : {&k_alu_cases, &k_sta_cases, &k_rmw_cases, &k_index, &k_misc}) note_covered(*t);
    return true;
}();

}  // namespace

TEST(CpuCoreOps, AccumulatorGroupInEveryMode) {
    for (const StepCase& k : k_alu_cases) run_step_case(k);
}

TEST(CpuCoreOps, StoreAccumulatorInEveryMode) {
    for (const StepCase& k : k_sta_cases) run_step_case(k);
}

TEST(CpuCoreOps, ReadModifyWrite) {
    for (const StepCase& k : k_rmw_cases) run_step_case(k);
}

TEST(CpuCoreOps, IndexLoadsStoresComparesAndBit) {
    for (const StepCase& k : k_index) run_step_case(k);
}

TEST(CpuCoreOps, TransfersStepsAndFlags) {
    for (const StepCase& k : k_misc) run_step_case(k);
}

// Every opcode appears as the first byte of some case in the tables of this
// program, so a missing or misdecoded opcode cannot hide.
TEST(CpuCoreOps, TablesCoverEveryOpcode) {
    // Collects every gap before checking, so a single failure names them all.
    std::string missing;
    char buf[8];
    for (int op = 0; op < 256; op++) {
        // The tables in this file are not enough by themselves: JML [abs], $DC, appears in
        // k_wraps, for example. The sources holding the other tables must be linked into the same
        // program for this check to pass.
        if (!covered_opcodes()[op]) {
            // A space, two hex digits and the terminator take four bytes, which fits the buffer
            // because op stays below 256.
            std::snprintf(buf, sizeof buf, " %02X", op);
            missing += buf;
        }
    }
    EXPECT_TRUE(missing.empty()) << "opcodes without a case:" << missing;
}
