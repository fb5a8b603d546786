// A small table-driven GSU assembler for the tests: mnemonic, ALT prefix,
// operand fields and branch labels to bytes. The ca65 macros of the
// SuperFX cart (tests/carts/common/gsu.inc) emit the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace gsu_asm {

// Turns mnemonics, operands and labels into GSU machine code, one chained call at a time. A row of
// the opcode table gives the bytes and the kind of operand, and the assembler appends to one
// growing buffer whose length also gives the current address. References to labels leave
// placeholder bytes and a fixup, so code can refer to a label that is defined later. finish()
// patches those placeholders and must come last, once the labels exist. A bad mnemonic, operand or
// label aborts the test process rather than returning an error.
enum class Field { None, Reg, Imm4, Link, Ibt, Iwt, Lms, Lm, Branch };

// Rows may share a base byte as long as prefix or operand range keeps them apart. At $90 with no
// prefix, sbk takes the bare byte, link 1-4 gives $91-$94 and jmp with R8-R13 gives $98-$9D.
struct Op {
    const char* name;
    uint8_t prefix;  // 0, or $3D / $3E / $3F emitted before the opcode
    // The opcode for operand 0, even where the range excludes 0: "and" with R1 gives $70 + 1 =
    // $71, as $70 itself is merge.
    uint8_t base;
    Field field;
    // Read for Reg, Imm4 and Link only; op() has fixed limits for the other kinds, and Branch rows
    // carry zeros here.
    uint8_t low, high;  // register or immediate range of the low nibble
};

// Every mnemonic. Register fields add the register number to the base.
inline const Op k_ops[] = {
    {"stop", 0, 0x00, Field::None, 0, 0},     {"nop", 0, 0x01, Field::None, 0, 0},
    {"cache", 0, 0x02, Field::None, 0, 0},    {"lsr", 0, 0x03, Field::None, 0, 0},
    {"rol", 0, 0x04, Field::None, 0, 0},      {"bra", 0, 0x05, Field::Branch, 0, 0},
    {"bge", 0, 0x06, Field::Branch, 0, 0},    {"blt", 0, 0x07, Field::Branch, 0, 0},
    {"bne", 0, 0x08, Field::Branch, 0, 0},    {"beq", 0, 0x09, Field::Branch, 0, 0},
    {"bpl", 0, 0x0A, Field::Branch, 0, 0},    {"bmi", 0, 0x0B, Field::Branch, 0, 0},
    {"bcc", 0, 0x0C, Field::Branch, 0, 0},    {"bcs", 0, 0x0D, Field::Branch, 0, 0},
    {"bvc", 0, 0x0E, Field::Branch, 0, 0},    {"bvs", 0, 0x0F, Field::Branch, 0, 0},
    {"to", 0, 0x10, Field::Reg, 0, 15},       {"with", 0, 0x20, Field::Reg, 0, 15},
    {"stw", 0, 0x30, Field::Reg, 0, 11},      {"stb", 0x3D, 0x30, Field::Reg, 0, 11},
    {"loop", 0, 0x3C, Field::None, 0, 0},     {"alt1", 0, 0x3D, Field::None, 0, 0},
    {"alt2", 0, 0x3E, Field::None, 0, 0},     {"alt3", 0, 0x3F, Field::None, 0, 0},
    {"ldw", 0, 0x40, Field::Reg, 0, 11},      {"ldb", 0x3D, 0x40, Field::Reg, 0, 11},
    {"plot", 0, 0x4C, Field::None, 0, 0},     {"rpix", 0x3D, 0x4C, Field::None, 0, 0},
    {"swap", 0, 0x4D, Field::None, 0, 0},     {"color", 0, 0x4E, Field::None, 0, 0},
    {"cmode", 0x3D, 0x4E, Field::None, 0, 0}, {"not", 0, 0x4F, Field::None, 0, 0},
    {"add", 0, 0x50, Field::Reg, 0, 15},      {"adc", 0x3D, 0x50, Field::Reg, 0, 15},
    {"addi", 0x3E, 0x50, Field::Imm4, 0, 15}, {"adci", 0x3F, 0x50, Field::Imm4, 0, 15},
    {"sub", 0, 0x60, Field::Reg, 0, 15},      {"sbc", 0x3D, 0x60, Field::Reg, 0, 15},
    {"subi", 0x3E, 0x60, Field::Imm4, 0, 15}, {"cmp", 0x3F, 0x60, Field::Reg, 0, 15},
    {"merge", 0, 0x70, Field::None, 0, 0},    {"and", 0, 0x70, Field::Reg, 1, 15},
    {"bic", 0x3D, 0x70, Field::Reg, 1, 15},   {"andi", 0x3E, 0x70, Field::Imm4, 1, 15},
    {"bici", 0x3F, 0x70, Field::Imm4, 1, 15}, {"mult", 0, 0x80, Field::Reg, 0, 15},
    {"umult", 0x3D, 0x80, Field::Reg, 0, 15}, {"multi", 0x3E, 0x80, Field::Imm4, 0, 15},
    {"umulti", 0x3F, 0x80, Field::Imm4, 0, 15}, {"sbk", 0, 0x90, Field::None, 0, 0},
    {"link", 0, 0x90, Field::Link, 1, 4},     {"sex", 0, 0x95, Field::None, 0, 0},
    {"asr", 0, 0x96, Field::None, 0, 0},      {"div2", 0x3D, 0x96, Field::None, 0, 0},
    {"ror", 0, 0x97, Field::None, 0, 0},      {"jmp", 0, 0x90, Field::Reg, 8, 13},
    {"ljmp", 0x3D, 0x90, Field::Reg, 8, 13},  {"lob", 0, 0x9E, Field::None, 0, 0},
    {"fmult", 0, 0x9F, Field::None, 0, 0},    {"lmult", 0x3D, 0x9F, Field::None, 0, 0},
    {"ibt", 0, 0xA0, Field::Ibt, 0, 15},      {"lms", 0x3D, 0xA0, Field::Lms, 0, 15},
    {"sms", 0x3E, 0xA0, Field::Lms, 0, 15},   {"from", 0, 0xB0, Field::Reg, 0, 15},
    {"hib", 0, 0xC0, Field::None, 0, 0},      {"or", 0, 0xC0, Field::Reg, 1, 15},
    {"xor", 0x3D, 0xC0, Field::Reg, 1, 15},   {"ori", 0x3E, 0xC0, Field::Imm4, 1, 15},
    {"xori", 0x3F, 0xC0, Field::Imm4, 1, 15}, {"inc", 0, 0xD0, Field::Reg, 0, 14},
    {"getc", 0, 0xDF, Field::None, 0, 0},     {"ramb", 0x3E, 0xDF, Field::None, 0, 0},
    {"romb", 0x3F, 0xDF, Field::None, 0, 0},  {"dec", 0, 0xE0, Field::Reg, 0, 14},
    {"getb", 0, 0xEF, Field::None, 0, 0},     {"getbh", 0x3D, 0xEF, Field::None, 0, 0},
    {"getbl", 0x3E, 0xEF, Field::None, 0, 0}, {"getbs", 0x3F, 0xEF, Field::None, 0, 0},
    {"iwt", 0, 0xF0, Field::Iwt, 0, 15},      {"lm", 0x3D, 0xF0, Field::Lm, 0, 15},
    {"sm", 0x3E, 0xF0, Field::Lm, 0, 15},
};

// Linear, case-sensitive search. An unknown name aborts, so callers can use the result unchecked,
// and it stays valid because the table lives as long as the program.
inline const Op& find(const char* name) {
    for (const Op& o : k_ops)
        if (!std::strcmp(o.name, name)) return o;
    std::fprintf(stderr, "gsu_asm: unknown mnemonic %s\n", name);
    std::abort();
}

// Marked noreturn because callers carry on after their check as if the operand were good.
[[noreturn]] inline void fail(const char* what, const char* name) {
    std::fprintf(stderr, "gsu_asm: %s in %s\n", what, name);
    std::abort();
}

// Assembles at `origin` (the low 16 bits of the code's GSU address).
struct Asm {
    uint16_t origin = 0;
    std::vector<uint8_t> out;
    // Absolute 16-bit addresses, with the origin already added, not indexes into `out`.
    std::map<std::string, uint16_t> labels;
    struct Fixup {
        // Index in `out` of the first placeholder byte; the origin is added only when an offset is
        // worked out.
        size_t at;
        std::string label;
        bool word;  // a 16-bit address (iwt with a label), else a branch offset
    };
    std::vector<Fixup> fixups;

    explicit Asm(uint16_t org = 0) : origin(org) {}
    // The address of the next byte to be emitted, wrapping at 16 bits: origin $8000 with three
    // bytes out gives $8003.
    uint16_t here() const { return uint16_t(origin + out.size()); }
    Asm& label(const std::string& l) {
        // A repeated name replaces the earlier address, and since fixups look names up in
        // finish(), references made before the second definition get the new address too.
        labels[l] = here();
        return *this;
    }
    // Operands: the register or immediate first, then the value of IBT,
    // IWT, LMS, SMS, LM and SM (for SMS and SM the register is `a` too).
    Asm& op(const char* name, int a = -1, int b = -1) {
        const Op& o = find(name);
        if (o.prefix) out.push_back(o.prefix);
        switch (o.field) {
        case Field::None: out.push_back(o.base); break;
        case Field::Reg:
        case Field::Imm4:
        case Field::Link:
            // The default of -1 lies below every row's low limit, so a forgotten operand is caught
            // here.
            if (a < o.low || a > o.high) fail("operand out of range", name);
            out.push_back(uint8_t(o.base + a));
            break;
        case Field::Ibt:
            // The range takes signed and unsigned spellings of a byte: -2 and 254 both emit $FE.
            if (a < 0 || a > 15 || b < -128 || b > 255) fail("operand out of range", name);
            out.push_back(uint8_t(o.base + a));
            out.push_back(uint8_t(b));
            break;
        case Field::Iwt:
        case Field::Lm:
            // Signed or unsigned 16-bit values, emitted low byte first: $1234 gives $34 $12.
            if (a < 0 || a > 15 || b < -32768 || b > 0xFFFF) fail("operand out of range", name);
            out.push_back(uint8_t(o.base + a));
            out.push_back(uint8_t(b));
            out.push_back(uint8_t(b >> 8));
            break;
        case Field::Lms:
            // The short form stores the address halved in one byte, so it must be even and at most
            // $1FE, which is stored as $FF.
            if (a < 0 || a > 15 || b < 0 || b > 0x1FE || (b & 1)) fail("operand out of range", name);
            out.push_back(uint8_t(o.base + a));
            out.push_back(uint8_t(b >> 1));
            break;
        case Field::Branch:
            out.push_back(o.base);
            // Here `a` is the finished displacement, counted from the byte after it; branch()
            // works it out from a label instead.
            out.push_back(uint8_t(a));
            break;
        }
        return *this;
    }
    // A branch to a label, resolved by finish().
    Asm& branch(const char* name, const std::string& l) {
        const Op& o = find(name);
        if (o.field != Field::Branch) fail("not a branch", name);
        out.push_back(o.base);
        // Recorded before the placeholder is pushed, so out.size() is the index of the offset byte
        // itself.
        fixups.push_back({out.size(), l, false});
        out.push_back(0);
        return *this;
    }
    // IWT Rn with a label's address.
    Asm& iwt_label(int reg, const std::string& l) {
        op("iwt", reg, 0);
        // op() has just emitted opcode, low byte and high byte, so the address starts two bytes
        // from the end.
        fixups.push_back({out.size() - 2, l, true});
        return *this;
    }
    // Raw bytes advance here() like instructions do, so labels placed after them stay right.
    Asm& bytes(std::initializer_list<uint8_t> b) {
        out.insert(out.end(), b);
        return *this;
    }
    std::vector<uint8_t> finish() {
        for (const Fixup& f : fixups) {
            auto it = labels.find(f.label);
            if (it == labels.end()) fail("unknown label", f.label.c_str());
            if (f.word) {
                out[f.at] = uint8_t(it->second);
                out[f.at + 1] = uint8_t(it->second >> 8);
                continue;
            }
            // The displacement counts from the byte after the offset. A branch at $8000 to itself
            // has its offset byte at $8001, so e = $8000 - $8002 = -2, stored as $FE.
            const int e = int(it->second) - int(uint16_t(origin + f.at + 1));
            if (e < -128 || e > 127) fail("branch out of range", f.label.c_str());
            out[f.at] = uint8_t(e);
        }
        // Patched bytes are final, so a second call returns the same code, and more can be
        // appended before it. The labels are kept for later references.
        fixups.clear();
        return out;
    }
};

}  // namespace gsu_asm
