// SPC700 instruction bodies (all 256 opcodes) and the batched instruction
// loop that runs them. Every memory access goes
// through apu_read/apu_write so that the I/O registers see it.
#include <array>
#include <cstdint>
#include <utility>

#include "apu/apu.h"
#include "apu/apu_internal.h"
#include "apu/dsp.h"
#include "apu/spc700.h"

namespace {

// The helpers below make up every opcode body; the compiler would otherwise
// leave some of the addressing modes out of line in the one big switch.
#define HOT inline __attribute__((always_inline))

HOT uint8_t rd(Spc700* s, uint16_t a) { return apu_read_fast(s->apu, a); }
HOT void wr(Spc700* s, uint16_t a, uint8_t v) { apu_write_fast(s->apu, a, v); }

// An instruction reads its memory operand on a fixed clock of its own, and
// this core executes it on its last base clock: for the instructions that
// read one operand, the clocks from that read to the last base clock (0 for
// those that read it last). Reads of two operands or of a word, stack pulls
// and vector reads stay on the last clock. Only the timer counters look at
// the difference.
constexpr uint8_t operand_read_early(uint8_t op) {
    const uint8_t row = op >> 4, col = op & 15;
    if (col == 2) return 1;                                  // SET1/CLR1 dp.b: read, write
    if (col == 3) return 2;                                  // BBS/BBC dp.b,rel: read, rel, idle
    if (col == 8 && row <= 0xB && (row & 1)) return 1;       // ALU dp,#imm: read, write or idle
    if (col == 0xB && row <= 0xD) return 1;                  // shifts, INC/DEC, MOV dp(+X),Y: read, write
    if (col == 0xC && row <= 0xC && !(row & 1)) return 1;    // the same on abs, MOV abs,Y
    switch (op) {
    case 0xC4: case 0xD4: case 0xC5: case 0xD5: case 0xC6: case 0xD6: case 0xC7: case 0xD7:
    case 0xD8: case 0xC9: case 0xD9: case 0x8F:             // stores: dummy read, write
    case 0xBF:                                              // MOV A,(X)+: read, idle
    case 0x0A: case 0x2A: case 0x8A:                        // OR1, EOR1: read, idle
    case 0xEA:                                              // NOT1: read, write
        return 1;
    case 0x2E: case 0xDE:                                   // CBNE: read, rel, idle
    case 0x6E:                                              // DBNZ dp: read, write, rel
    case 0xCA:                                              // MOV1 m.b,C: read, idle, write
    case 0xDA:                                              // MOVW dp,YA: dummy read, two writes
    case 0xFA:                                              // MOV dp,dp: read, dp, write
        return 2;
    default:
        return 0;
    }
}

// The operand read of opcode OP; only the I/O block and the IPL window go
// the slow way, as in rd.
template <uint8_t OP>
HOT uint8_t rdo(Spc700* s, uint16_t a) {
    constexpr uint8_t early = operand_read_early(OP);
    if constexpr (early == 0) {
        return rd(s, a);
    } else {
        if ((a & 0xFFF0) == 0x00F0 || a >= 0xFFC0) return apu_read_at(s->apu, a, early);
        return s->apu->aram[a];
    }
}

HOT uint8_t fetch(Spc700* s) {
    const uint8_t v = rd(s, s->PC);
    s->PC = static_cast<uint16_t>(s->PC + 1);
    return v;
}
HOT uint16_t fetch16(Spc700* s) {
    const uint8_t lo = fetch(s);
    return static_cast<uint16_t>(lo | fetch(s) << 8);
}

HOT uint16_t dp_page(const Spc700* s) { return s->P ? 0x100 : 0x000; }
HOT uint16_t dp(const Spc700* s, uint8_t off) { return static_cast<uint16_t>(dp_page(s) | off); }
// Addressing modes: each fetches its operand bytes and yields an address.
HOT uint16_t a_dp(Spc700* s) { return dp(s, fetch(s)); }
HOT uint16_t a_dpx(Spc700* s) { return dp(s, static_cast<uint8_t>(fetch(s) + s->X)); }
HOT uint16_t a_dpy(Spc700* s) { return dp(s, static_cast<uint8_t>(fetch(s) + s->Y)); }
HOT uint16_t a_abs(Spc700* s) { return fetch16(s); }
HOT uint16_t a_absx(Spc700* s) { return static_cast<uint16_t>(fetch16(s) + s->X); }
HOT uint16_t a_absy(Spc700* s) { return static_cast<uint16_t>(fetch16(s) + s->Y); }
HOT uint16_t a_ix(const Spc700* s) { return dp(s, s->X); }
HOT uint16_t a_iy(const Spc700* s) { return dp(s, s->Y); }
HOT uint16_t read_dp_word_ptr(Spc700* s, uint8_t off) {
    const uint8_t lo = rd(s, dp(s, off));
    return static_cast<uint16_t>(lo | rd(s, dp(s, static_cast<uint8_t>(off + 1))) << 8);
}
HOT uint16_t a_idx(Spc700* s) { return read_dp_word_ptr(s, static_cast<uint8_t>(fetch(s) + s->X)); }
HOT uint16_t a_idy(Spc700* s) { return static_cast<uint16_t>(read_dp_word_ptr(s, fetch(s)) + s->Y); }

HOT void nz(Spc700* s, uint8_t v) {
    s->N = v >> 7;
    s->Z = v == 0;
}
HOT void nz16(Spc700* s, uint16_t v) {
    s->N = v >> 15;
    s->Z = v == 0;
}

HOT uint8_t op_or(Spc700* s, uint8_t a, uint8_t b) {
    const uint8_t r = a | b;
    nz(s, r);
    return r;
}
HOT uint8_t op_and(Spc700* s, uint8_t a, uint8_t b) {
    const uint8_t r = a & b;
    nz(s, r);
    return r;
}
HOT uint8_t op_eor(Spc700* s, uint8_t a, uint8_t b) {
    const uint8_t r = a ^ b;
    nz(s, r);
    return r;
}
HOT uint8_t op_adc(Spc700* s, uint8_t a, uint8_t b) {
    const int r = a + b + s->C;
    s->V = ((~(a ^ b) & (a ^ r)) >> 7) & 1;
    s->H = ((a & 15) + (b & 15) + s->C) > 15;
    s->C = r > 0xFF;
    nz(s, static_cast<uint8_t>(r));
    return static_cast<uint8_t>(r);
}
HOT uint8_t op_sbc(Spc700* s, uint8_t a, uint8_t b) { return op_adc(s, a, static_cast<uint8_t>(~b)); }
// Compare changes N, Z and C only.
HOT uint8_t op_cmp(Spc700* s, uint8_t a, uint8_t b) {
    const int r = a - b;
    s->C = r >= 0;
    nz(s, static_cast<uint8_t>(r));
    return a;
}
HOT uint8_t op_asl(Spc700* s, uint8_t v) {
    s->C = v >> 7;
    v = static_cast<uint8_t>(v << 1);
    nz(s, v);
    return v;
}
HOT uint8_t op_lsr(Spc700* s, uint8_t v) {
    s->C = v & 1;
    v = v >> 1;
    nz(s, v);
    return v;
}
HOT uint8_t op_rol(Spc700* s, uint8_t v) {
    const uint8_t c = s->C;
    s->C = v >> 7;
    v = static_cast<uint8_t>(v << 1 | c);
    nz(s, v);
    return v;
}
HOT uint8_t op_ror(Spc700* s, uint8_t v) {
    const uint8_t c = s->C;
    s->C = v & 1;
    v = static_cast<uint8_t>(v >> 1 | c << 7);
    nz(s, v);
    return v;
}
HOT uint8_t op_inc(Spc700* s, uint8_t v) {
    v++;
    nz(s, v);
    return v;
}
HOT uint8_t op_dec(Spc700* s, uint8_t v) {
    v--;
    nz(s, v);
    return v;
}

HOT void push(Spc700* s, uint8_t v) {
    wr(s, static_cast<uint16_t>(0x100 | s->SP), v);
    s->SP--;
}
HOT uint8_t pop(Spc700* s) {
    s->SP++;
    return rd(s, static_cast<uint16_t>(0x100 | s->SP));
}
HOT void push_pc(Spc700* s) {
    push(s, static_cast<uint8_t>(s->PC >> 8));
    push(s, static_cast<uint8_t>(s->PC));
}
HOT void pop_pc(Spc700* s) {
    const uint8_t lo = pop(s);
    s->PC = static_cast<uint16_t>(lo | pop(s) << 8);
}

HOT void branch(Spc700* s, bool cond) {
    const int8_t rel = static_cast<int8_t>(fetch(s));
    if (cond) {
        s->PC = static_cast<uint16_t>(s->PC + rel);
        s->last_cycles += 2;
    }
}

// Word in the direct page: the high byte wraps within the page.
HOT uint16_t read_word_dp(Spc700* s, uint8_t off) { return read_dp_word_ptr(s, off); }
HOT void write_word_dp(Spc700* s, uint8_t off, uint16_t v) {
    wr(s, dp(s, off), static_cast<uint8_t>(v));
    wr(s, dp(s, static_cast<uint8_t>(off + 1)), static_cast<uint8_t>(v >> 8));
}

HOT uint16_t ya(const Spc700* s) { return static_cast<uint16_t>(s->Y << 8 | s->A); }
HOT void set_ya(Spc700* s, uint16_t v) {
    s->A = static_cast<uint8_t>(v);
    s->Y = static_cast<uint8_t>(v >> 8);
}

// Carry out of bit 15, half carry out of bit 11, signed overflow.
HOT uint16_t addw(Spc700* s, uint16_t a, uint16_t b, uint32_t carry) {
    const uint32_t r = uint32_t(a) + b + carry;
    s->C = r > 0xFFFF;
    s->H = ((a & 0xFFF) + (b & 0xFFF) + carry) > 0xFFF;
    s->V = ((~(a ^ b) & (a ^ r)) >> 15) & 1;
    nz16(s, static_cast<uint16_t>(r));
    return static_cast<uint16_t>(r);
}

// Absolute bit operand: address in bits 0-12, bit number in bits 13-15.
struct MemBit {
    uint16_t addr;
    uint8_t bit;
};
HOT MemBit membit(Spc700* s) {
    const uint16_t v = fetch16(s);
    return {static_cast<uint16_t>(v & 0x1FFF), static_cast<uint8_t>(v >> 13)};
}
template <uint8_t OP>
HOT uint8_t read_bit(Spc700* s, MemBit m) { return (rdo<OP>(s, m.addr) >> m.bit) & 1; }

// The eight ALU groups of columns 4-9 share their addressing modes.
enum Alu : uint8_t { ALU_OR, ALU_AND, ALU_EOR, ALU_CMP, ALU_ADC, ALU_SBC };
HOT uint8_t alu(Spc700* s, Alu k, uint8_t a, uint8_t b) {
    switch (k) {
    case ALU_OR: return op_or(s, a, b);
    case ALU_AND: return op_and(s, a, b);
    case ALU_EOR: return op_eor(s, a, b);
    case ALU_CMP: return op_cmp(s, a, b);
    case ALU_ADC: return op_adc(s, a, b);
    default: return op_sbc(s, a, b);
    }
}

// Columns 4-9 for rows 0-B (OR, AND, EOR, CMP, ADC, SBC); the opcode is a
// constant, so each instance keeps only its own addressing mode.
template <uint8_t OP>
HOT void exec_alu(Spc700* s) {
    constexpr Alu k = static_cast<Alu>(OP >> 5);
    constexpr bool odd = (OP >> 4) & 1;
    uint16_t addr;
    switch (OP & 15) {
    case 4: addr = odd ? a_dpx(s) : a_dp(s); break;
    case 5: addr = odd ? a_absx(s) : a_abs(s); break;
    case 6: addr = odd ? a_absy(s) : a_ix(s); break;
    case 7: addr = odd ? a_idy(s) : a_idx(s); break;
    case 8:
        if (!odd) {
            s->A = alu(s, k, s->A, fetch(s));
            return;
        } else {  // dp,#imm
            const uint8_t imm = fetch(s);
            const uint16_t d = a_dp(s);
            const uint8_t r = alu(s, k, rdo<OP>(s, d), imm);
            if (k != ALU_CMP) wr(s, d, r);
            return;
        }
    default: {  // 9: dp,dp (source first) or (X),(Y)
        uint16_t src, dst;
        if (!odd) {
            src = a_dp(s);
            dst = a_dp(s);
        } else {
            src = a_iy(s);
            dst = a_ix(s);
        }
        const uint8_t b = rd(s, src);
        const uint8_t r = alu(s, k, rd(s, dst), b);
        if (k != ALU_CMP) wr(s, dst, r);
        return;
    }
    }
    s->A = alu(s, k, s->A, rdo<OP>(s, addr));
}

// Read-modify-write shifts and steps of columns B and C.
template <uint8_t OP, uint8_t (*F)(Spc700*, uint8_t)>
HOT void rmw(Spc700* s, uint16_t addr) {
    wr(s, addr, F(s, rdo<OP>(s, addr)));
}

// A store the processor performs as read-then-write: the destination is read
// first (this clears a timer output or shows in the port trace).
template <uint8_t OP>
HOT void store(Spc700* s, uint16_t addr, uint8_t v) {
    (void)rdo<OP>(s, addr);
    wr(s, addr, v);
}

template <uint8_t ROW>
HOT void exec_tcall(Spc700* s) {
    push_pc(s);
    constexpr uint16_t v = static_cast<uint16_t>(0xFFDE - 2 * ROW);
    const uint8_t lo = rd(s, v);
    s->PC = static_cast<uint16_t>(lo | rd(s, static_cast<uint16_t>(v + 1)) << 8);
}

// SET1 (even rows) / CLR1 (odd rows) dp.b
template <uint8_t ROW>
HOT void exec_set1(Spc700* s) {
    const uint16_t a = a_dp(s);
    constexpr uint8_t m = static_cast<uint8_t>(1u << (ROW >> 1));
    const uint8_t v = rdo<(ROW << 4) | 2>(s, a);
    wr(s, a, (ROW & 1) ? static_cast<uint8_t>(v & ~m) : static_cast<uint8_t>(v | m));
}

// BBS (even rows) / BBC (odd rows) dp.b, rel
template <uint8_t ROW>
HOT void exec_bbs(Spc700* s) {
    const uint8_t v = rdo<(ROW << 4) | 3>(s, a_dp(s));
    const bool set = (v >> (ROW >> 1)) & 1;
    branch(s, (ROW & 1) ? !set : set);
}

}  // namespace

void spc_adc_mem(Spc700* s, uint16_t dst, uint16_t src) {
    const uint8_t b = rd(s, src);
    wr(s, dst, op_adc(s, rd(s, dst), b));
}

void spc_sbc_mem(Spc700* s, uint16_t dst, uint16_t src) {
    const uint8_t b = rd(s, src);
    wr(s, dst, op_sbc(s, rd(s, dst), b));
}

namespace {

// Every opcode body, selected by the constant OP: each instance keeps only its
// own case and becomes a small function of its own in SPC_OPS, so an
// instruction costs one table call and saves only the registers its body
// needs (one big switch would save them all on every instruction).
template <uint8_t OP>
HOT void exec_op(Spc700* s) {
    constexpr uint8_t op = OP;
    constexpr uint8_t row = OP >> 4;
    constexpr uint8_t col = OP & 15;
    if constexpr (row <= 0xB && col >= 4 && col <= 9) {  // OR, AND, EOR, CMP, ADC, SBC
        exec_alu<OP>(s);
        return;
    } else if constexpr (col == 1) {  // TCALL n
        exec_tcall<row>(s);
        return;
    } else if constexpr (col == 2) {  // SET1 / CLR1 dp.b
        exec_set1<row>(s);
        return;
    } else if constexpr (col == 3) {  // BBS / BBC dp.b, rel
        exec_bbs<row>(s);
        return;
    }
    switch (op) {
    // Column 0: flags and conditional branches.
    case 0x00: break;  // NOP
    case 0x10: branch(s, !s->N); break;
    case 0x30: branch(s, s->N); break;
    case 0x50: branch(s, !s->V); break;
    case 0x70: branch(s, s->V); break;
    case 0x90: branch(s, !s->C); break;
    case 0xB0: branch(s, s->C); break;
    case 0xD0: branch(s, !s->Z); break;
    case 0xF0: branch(s, s->Z); break;
    case 0x20: s->P = 0; break;
    case 0x40: s->P = 1; break;
    case 0x60: s->C = 0; break;
    case 0x80: s->C = 1; break;
    case 0xA0: s->I = 1; break;
    case 0xC0: s->I = 0; break;
    case 0xE0: s->V = 0; s->H = 0; break;

    // Columns 4-9 of rows C-F: moves and index compares.
    case 0xC4: store<OP>(s, a_dp(s), s->A); break;
    case 0xD4: store<OP>(s, a_dpx(s), s->A); break;
    case 0xC5: store<OP>(s, a_abs(s), s->A); break;
    case 0xD5: store<OP>(s, a_absx(s), s->A); break;
    case 0xC6: store<OP>(s, a_ix(s), s->A); break;
    case 0xD6: store<OP>(s, a_absy(s), s->A); break;
    case 0xC7: store<OP>(s, a_idx(s), s->A); break;
    case 0xD7: store<OP>(s, a_idy(s), s->A); break;
    case 0xC8: op_cmp(s, s->X, fetch(s)); break;
    case 0xD8: store<OP>(s, a_dp(s), s->X); break;
    case 0xC9: store<OP>(s, a_abs(s), s->X); break;
    case 0xD9: store<OP>(s, a_dpy(s), s->X); break;
    case 0xE4: s->A = rd(s, a_dp(s)); nz(s, s->A); break;
    case 0xF4: s->A = rd(s, a_dpx(s)); nz(s, s->A); break;
    case 0xE5: s->A = rd(s, a_abs(s)); nz(s, s->A); break;
    case 0xF5: s->A = rd(s, a_absx(s)); nz(s, s->A); break;
    case 0xE6: s->A = rd(s, a_ix(s)); nz(s, s->A); break;
    case 0xF6: s->A = rd(s, a_absy(s)); nz(s, s->A); break;
    case 0xE7: s->A = rd(s, a_idx(s)); nz(s, s->A); break;
    case 0xF7: s->A = rd(s, a_idy(s)); nz(s, s->A); break;
    case 0xE8: s->A = fetch(s); nz(s, s->A); break;
    case 0xF8: s->X = rd(s, a_dp(s)); nz(s, s->X); break;
    case 0xE9: s->X = rd(s, a_abs(s)); nz(s, s->X); break;
    case 0xF9: s->X = rd(s, a_dpy(s)); nz(s, s->X); break;

    // Column A: bit operations on absolute bits and 16-bit operations.
    case 0x0A: { const MemBit m = membit(s); s->C |= read_bit<OP>(s, m); break; }
    case 0x2A: { const MemBit m = membit(s); s->C |= read_bit<OP>(s, m) ^ 1; break; }
    case 0x4A: { const MemBit m = membit(s); s->C &= read_bit<OP>(s, m); break; }
    case 0x6A: { const MemBit m = membit(s); s->C &= read_bit<OP>(s, m) ^ 1; break; }
    case 0x8A: { const MemBit m = membit(s); s->C ^= read_bit<OP>(s, m); break; }
    case 0xAA: { const MemBit m = membit(s); s->C = read_bit<OP>(s, m); break; }
    case 0xCA: {
        const MemBit m = membit(s);
        const uint8_t v = rdo<OP>(s, m.addr);
        wr(s, m.addr, static_cast<uint8_t>((v & ~(1u << m.bit)) | (s->C << m.bit)));
        break;
    }
    case 0xEA: {
        const MemBit m = membit(s);
        const uint8_t v = rdo<OP>(s, m.addr);
        wr(s, m.addr, static_cast<uint8_t>(v ^ (1u << m.bit)));
        break;
    }
    case 0x1A: case 0x3A: {  // DECW / INCW dp
        const uint8_t off = fetch(s);
        uint16_t v = read_word_dp(s, off);
        v = static_cast<uint16_t>(op == 0x3A ? v + 1 : v - 1);
        write_word_dp(s, off, v);
        nz16(s, v);
        break;
    }
    case 0x5A: {  // CMPW YA, dp
        const uint16_t w = read_word_dp(s, fetch(s));
        const uint16_t r = static_cast<uint16_t>(ya(s) - w);
        s->C = ya(s) >= w;
        nz16(s, r);
        break;
    }
    case 0x7A: set_ya(s, addw(s, ya(s), read_word_dp(s, fetch(s)), 0)); break;
    case 0x9A: set_ya(s, addw(s, ya(s), static_cast<uint16_t>(~read_word_dp(s, fetch(s))), 1)); break;
    case 0xBA: {  // MOVW YA, dp
        set_ya(s, read_word_dp(s, fetch(s)));
        s->Z = ya(s) == 0;
        s->N = s->Y >> 7;
        break;
    }
    case 0xDA: {  // MOVW dp, YA: dummy read of the low byte only
        const uint8_t off = fetch(s);
        (void)rdo<OP>(s, dp(s, off));
        write_word_dp(s, off, ya(s));
        break;
    }
    case 0xFA: {  // MOV dp, dp (source first; no dummy read)
        const uint8_t v = rdo<OP>(s, a_dp(s));
        wr(s, a_dp(s), v);
        break;
    }

    // Column B: shifts and steps on the direct page, Y moves.
    case 0x0B: rmw<OP, op_asl>(s, a_dp(s)); break;
    case 0x1B: rmw<OP, op_asl>(s, a_dpx(s)); break;
    case 0x2B: rmw<OP, op_rol>(s, a_dp(s)); break;
    case 0x3B: rmw<OP, op_rol>(s, a_dpx(s)); break;
    case 0x4B: rmw<OP, op_lsr>(s, a_dp(s)); break;
    case 0x5B: rmw<OP, op_lsr>(s, a_dpx(s)); break;
    case 0x6B: rmw<OP, op_ror>(s, a_dp(s)); break;
    case 0x7B: rmw<OP, op_ror>(s, a_dpx(s)); break;
    case 0x8B: rmw<OP, op_dec>(s, a_dp(s)); break;
    case 0x9B: rmw<OP, op_dec>(s, a_dpx(s)); break;
    case 0xAB: rmw<OP, op_inc>(s, a_dp(s)); break;
    case 0xBB: rmw<OP, op_inc>(s, a_dpx(s)); break;
    case 0xCB: store<OP>(s, a_dp(s), s->Y); break;
    case 0xDB: store<OP>(s, a_dpx(s), s->Y); break;
    case 0xEB: s->Y = rd(s, a_dp(s)); nz(s, s->Y); break;
    case 0xFB: s->Y = rd(s, a_dpx(s)); nz(s, s->Y); break;

    // Column C: shifts on absolute and A, register steps.
    case 0x0C: rmw<OP, op_asl>(s, a_abs(s)); break;
    case 0x1C: s->A = op_asl(s, s->A); break;
    case 0x2C: rmw<OP, op_rol>(s, a_abs(s)); break;
    case 0x3C: s->A = op_rol(s, s->A); break;
    case 0x4C: rmw<OP, op_lsr>(s, a_abs(s)); break;
    case 0x5C: s->A = op_lsr(s, s->A); break;
    case 0x6C: rmw<OP, op_ror>(s, a_abs(s)); break;
    case 0x7C: s->A = op_ror(s, s->A); break;
    case 0x8C: rmw<OP, op_dec>(s, a_abs(s)); break;
    case 0x9C: s->A = op_dec(s, s->A); break;
    case 0xAC: rmw<OP, op_inc>(s, a_abs(s)); break;
    case 0xBC: s->A = op_inc(s, s->A); break;
    case 0xCC: store<OP>(s, a_abs(s), s->Y); break;
    case 0xDC: s->Y = op_dec(s, s->Y); break;
    case 0xEC: s->Y = rd(s, a_abs(s)); nz(s, s->Y); break;
    case 0xFC: s->Y = op_inc(s, s->Y); break;

    // Column D: stack and register transfers.
    case 0x0D: push(s, spc_psw(s)); break;
    case 0x1D: s->X = op_dec(s, s->X); break;
    case 0x2D: push(s, s->A); break;
    case 0x3D: s->X = op_inc(s, s->X); break;
    case 0x4D: push(s, s->X); break;
    case 0x5D: s->X = s->A; nz(s, s->X); break;
    case 0x6D: push(s, s->Y); break;
    case 0x7D: s->A = s->X; nz(s, s->A); break;
    case 0x8D: s->Y = fetch(s); nz(s, s->Y); break;
    case 0x9D: s->X = s->SP; nz(s, s->X); break;
    case 0xAD: op_cmp(s, s->Y, fetch(s)); break;
    case 0xBD: s->SP = s->X; break;
    case 0xCD: s->X = fetch(s); nz(s, s->X); break;
    case 0xDD: s->A = s->Y; nz(s, s->A); break;
    case 0xED: s->C ^= 1; break;
    case 0xFD: s->Y = s->A; nz(s, s->Y); break;

    // Column E.
    case 0x0E: case 0x4E: {  // TSET1 / TCLR1 abs
        const uint16_t a = a_abs(s);
        const uint8_t v = rd(s, a);
        nz(s, static_cast<uint8_t>(s->A - v));
        wr(s, a, op == 0x0E ? static_cast<uint8_t>(v | s->A) : static_cast<uint8_t>(v & ~s->A));
        break;
    }
    case 0x1E: op_cmp(s, s->X, rd(s, a_abs(s))); break;
    case 0x3E: op_cmp(s, s->X, rd(s, a_dp(s))); break;
    case 0x5E: op_cmp(s, s->Y, rd(s, a_abs(s))); break;
    case 0x7E: op_cmp(s, s->Y, rd(s, a_dp(s))); break;
    case 0x2E: { const uint8_t v = rdo<OP>(s, a_dp(s)); branch(s, s->A != v); break; }
    case 0xDE: { const uint8_t v = rdo<OP>(s, a_dpx(s)); branch(s, s->A != v); break; }
    case 0x6E: {  // DBNZ dp, rel
        const uint16_t a = a_dp(s);
        const uint8_t v = static_cast<uint8_t>(rdo<OP>(s, a) - 1);
        wr(s, a, v);
        branch(s, v != 0);
        break;
    }
    case 0xFE: s->Y--; branch(s, s->Y != 0); break;
    case 0x8E: spc_set_psw(s, pop(s)); break;
    case 0xAE: s->A = pop(s); break;
    case 0xCE: s->X = pop(s); break;
    case 0xEE: s->Y = pop(s); break;
    case 0x9E: {  // DIV YA, X
        // The divider shifts and subtracts nine times against X << 9, so it
        // gives a true quotient only while it fits in nine bits (Y < 2X);
        // beyond that what is left in its registers is the second form.
        // X = 0 falls there too (A = 255 - Y, Y = old A).
        const uint32_t yav = ya(s);
        const uint32_t x = s->X;
        const uint8_t old_y = s->Y;
        s->H = (old_y & 15) >= (x & 15);
        s->V = old_y >= x;
        if (old_y < 2 * x) {
            s->A = static_cast<uint8_t>(yav / x);
            s->Y = static_cast<uint8_t>(yav % x);
        } else {
            const uint32_t over = yav - 512 * x;
            s->A = static_cast<uint8_t>(255 - over / (256 - x));
            s->Y = static_cast<uint8_t>(x + over % (256 - x));
        }
        nz(s, s->A);
        break;
    }
    case 0xBE: {  // DAS
        if (s->A > 0x99 || !s->C) {
            s->C = 0;
            s->A = static_cast<uint8_t>(s->A - 0x60);
        }
        if ((s->A & 15) > 9 || !s->H) s->A = static_cast<uint8_t>(s->A - 6);
        nz(s, s->A);
        break;
    }

    // Column F: control flow and the rest.
    case 0x0F:  // BRK
        push_pc(s);
        push(s, spc_psw(s));
        s->B = 1;
        s->I = 0;
        s->PC = static_cast<uint16_t>(rd(s, 0xFFDE) | rd(s, 0xFFDF) << 8);
        break;
    case 0x1F: {  // JMP [abs+X]
        const uint16_t a = a_absx(s);
        const uint8_t lo = rd(s, a);
        s->PC = static_cast<uint16_t>(lo | rd(s, static_cast<uint16_t>(a + 1)) << 8);
        break;
    }
    case 0x2F: {  // BRA: unconditional, its base count includes the jump
        const int8_t rel = static_cast<int8_t>(fetch(s));
        s->PC = static_cast<uint16_t>(s->PC + rel);
        break;
    }
    case 0x3F: { const uint16_t a = a_abs(s); push_pc(s); s->PC = a; break; }
    case 0x4F: { const uint8_t u = fetch(s); push_pc(s); s->PC = static_cast<uint16_t>(0xFF00 | u); break; }
    case 0x5F: s->PC = a_abs(s); break;
    case 0x6F: pop_pc(s); break;
    case 0x7F: spc_set_psw(s, pop(s)); pop_pc(s); break;
    case 0x8F: {  // MOV dp, #imm
        const uint8_t imm = fetch(s);
        store<OP>(s, a_dp(s), imm);
        break;
    }
    case 0x9F: s->A = static_cast<uint8_t>(s->A >> 4 | s->A << 4); nz(s, s->A); break;
    case 0xAF: wr(s, a_ix(s), s->A); s->X++; break;  // MOV (X)+, A: no dummy read
    case 0xBF: s->A = rdo<OP>(s, a_ix(s)); s->X++; nz(s, s->A); break;
    case 0xCF: {  // MUL YA
        set_ya(s, static_cast<uint16_t>(s->Y * s->A));
        nz(s, s->Y);
        break;
    }
    case 0xDF: {  // DAA
        if (s->A > 0x99 || s->C) {
            s->C = 1;
            s->A = static_cast<uint8_t>(s->A + 0x60);
        }
        if ((s->A & 15) > 9 || s->H) s->A = static_cast<uint8_t>(s->A + 6);
        nz(s, s->A);
        break;
    }
    case 0xEF: case 0xFF: s->halted = 1; break;  // SLEEP, STOP
    default: break;
    }
}

template <size_t... I>
constexpr std::array<SpcOpFn, 256> op_table(std::index_sequence<I...>) {
    return {&exec_op<static_cast<uint8_t>(I)>...};
}

}  // namespace

const std::array<SpcOpFn, 256> SPC_OPS = op_table(std::make_index_sequence<256>{});

void spc_execute(Spc700* s, uint8_t op) { SPC_OPS[op](s); }

#define SPC_CASE(n) \
    case (n): exec_op<(n)>(s); break;
#define SPC_CASES4(n) SPC_CASE(n) SPC_CASE((n) + 1) SPC_CASE((n) + 2) SPC_CASE((n) + 3)
#define SPC_CASES16(n) SPC_CASES4(n) SPC_CASES4((n) + 4) SPC_CASES4((n) + 8) SPC_CASES4((n) + 12)

// Whole instructions back to back, from an instruction boundary (or from
// the executing clock of one whose earlier clocks have run), while each
// one ends before `horizon` (the end of the run or the next due port event,
// whichever is first): the opcode is looked at once for both the timing
// prediction and the execution, the S-DSP samples that fall inside are run
// where apu_clock would run them, and the clocks a taken branch adds are
// spent at once when they too end before the horizon. Stops at the first
// instruction that does not fit, leaving the rest to apu_run_until's clock
// by clock path, and never starts an instruction whose opcode sits in the
// I/O block (fetching it has a read effect). It sits with the opcode bodies
// so that each is inlined into its case: an instruction then costs one jump,
// with the loop's values kept in registers for the whole run.
void spc_run_batch(Apu* a, uint64_t horizon, bool at_last_clock) {
    Spc700* s = a->spc;
    // Only the timers can look at the clock while an instruction runs, so
    // spc_clock and clock_counter are written back once at the end and
    // timer_owed is kept current around each instruction. Few values live
    // across the opcode call, so the loop keeps them all in registers.
    uint64_t now = a->spc_clock;
    uint64_t next_sample = now + ((32 - (a->clock_counter & 31)) & 31);
    uint16_t pc;
    uint8_t op;
    uint32_t lead;
    uint64_t last;
    if (at_last_clock) {
        // The first instruction's clocks before its last have been run: it
        // executes at this clock. The caller has checked it may: not halted,
        // not fetched from the I/O block, and now before the horizon.
        pc = s->PC;
        op = apu_peek(a, pc);
        lead = 0;
        last = now;
        goto execute;
    }
    while (now < horizon) {
        if (s->halted) [[unlikely]] {
            // Every clock is a one-clock instruction that does nothing.
            for (; next_sample < horizon; next_sample += 32) dsp_sample(a->dsp);
            s->last_cycles = 0;
            a->timer_owed += horizon - now;
            now = horizon;
            break;
        }
        pc = s->PC;
        if ((pc & 0xFFF0) == 0x00F0) [[unlikely]]
            break;
        op = apu_peek(a, pc);
        lead = SPC_CYCLES[op] - 1u;
        last = now + lead;
        if (last >= horizon) break;
        if (next_sample < last) [[unlikely]] {
            // A sample before the executing clock may rewrite audio RAM
            // through the echo buffer, the opcode byte included.
            dsp_sample(a->dsp);
            next_sample += 32;
            op = apu_peek(a, pc);
        }
    execute:
        a->timer_owed += lead;
        a->exec_clock = last;
        s->PC = static_cast<uint16_t>(pc + 1);
        const int cycles = SPC_CYCLES[op];
        s->last_cycles = static_cast<uint8_t>(cycles);
        switch (op) {
            SPC_CASES16(0x00) SPC_CASES16(0x10) SPC_CASES16(0x20) SPC_CASES16(0x30)
            SPC_CASES16(0x40) SPC_CASES16(0x50) SPC_CASES16(0x60) SPC_CASES16(0x70)
            SPC_CASES16(0x80) SPC_CASES16(0x90) SPC_CASES16(0xA0) SPC_CASES16(0xB0)
            SPC_CASES16(0xC0) SPC_CASES16(0xD0) SPC_CASES16(0xE0) SPC_CASES16(0xF0)
        }
        const int extra = s->last_cycles - cycles;  // a taken branch's clocks
        if (next_sample == last) [[unlikely]] {
            dsp_sample(a->dsp);
            next_sample += 32;
        }
        now = last + 1;
        a->timer_owed++;
        if (extra > 0 && extra != 0x80) {
            if (uint64_t(extra) > horizon - now) {
                a->cycles_left = static_cast<uint8_t>(extra);
                break;
            }
            if (next_sample < now + uint64_t(extra)) {
                dsp_sample(a->dsp);
                next_sample += 32;
            }
            now += uint64_t(extra);
            a->timer_owed += uint64_t(extra);
        }
    }
    a->clock_counter += static_cast<uint32_t>(now - a->spc_clock);
    a->spc_clock = now;
}

