// The 65816 instruction set and the step around it: addressing modes,
// operations, the opcode bodies, the step table, the base cycle table and
// the profile. Every memory access goes through the core's callbacks (code
// fetches through the owner's direct pages where it has them).
//
// Speed: a step keeps PC, PB << 16 and the cycle count in locals (a `Step`),
// so they stay in registers across the callbacks instead of being stored
// and reloaded around every call, and writes them back once at the end. The
// step key is the opcode plus the accumulator and index widths, and each
// key has a step function of its own (k_step), so every width test is
// settled when the code is compiled and each step saves only the registers
// its own instruction needs: the bodies that depend on the widths
// (cpu_core_cases-inl.h) are compiled once per (M, X) pair, the others
// once for all four.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "cpu/core65816/cpu_core.h"
#include "cpu/core65816/cpu_core_internal.h"

// There are many opcode bodies, so the compiler would otherwise keep these
// small helpers out of line, and a call costs as much as the work.
#define HOT inline __attribute__((always_inline))

namespace {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;

// The live part of one step. Owners never look at PC or the cycle count
// while an instruction runs, only between steps.
struct Step {
    CpuCore* c;
    u32 bank;    // PB << 16
    u16 pc;
    const CpuFetchMap* fetch;  // c->fetch, read once per step
    u32 cyc;     // CPU cycles so far; the core's byte gets it at the end
};

// Register widths fixed at compile time for one group of bodies; `key` is
// the part of the step key they select.
template <bool M, bool X>
struct Widths {
    static constexpr bool m8 = M;  // 8-bit accumulator
    static constexpr bool x8 = X;  // 8-bit index registers
    static constexpr u32 key = (M ? 0x200u : 0u) | (X ? 0x100u : 0u);
};

// Both byte addresses of an operand. Direct-page and bank-0 pointer words
// wrap at 16 bits, data-bank and long addresses carry into the bank.
struct Ea {
    u32 lo, hi;
};

HOT Ea ea_bank0(u16 off) { return {off, u16(off + 1)}; }
HOT Ea ea_linear(u32 a) {
    a &= 0xFFFFFF;
    return {a, (a + 1) & 0xFFFFFF};
}

// ---- bus ------------------------------------------------------------------

HOT u8 rd8(Step& s, u32 a) { return s.c->read(s.c->user, a); }
HOT void wr8(Step& s, u32 a, u8 v) { s.c->write(s.c->user, a, v); }

HOT u16 rd16(Step& s, u32 lo, u32 hi) {
    CpuCore* c = s.c;
    if (c->read16) {
        u16 v;
        if (c->read16(c->user, lo, hi, &v)) return v;
    }
    u16 l = rd8(s, lo);
    return u16(l | rd8(s, hi) << 8);
}
HOT u16 rd16(Step& s, Ea e) { return rd16(s, e.lo, e.hi); }

HOT void wr16(Step& s, Ea e, u16 v) {
    CpuCore* c = s.c;
    if (c->write16 && c->write16(c->user, e.lo, e.hi, v, 0)) return;
    wr8(s, e.lo, u8(v));
    wr8(s, e.hi, u8(v >> 8));
}

// Read-modify-write results go back high byte first, as the CPU does.
HOT void wr16_rmw(Step& s, Ea e, u16 v) {
    CpuCore* c = s.c;
    if (c->write16 && c->write16(c->user, e.lo, e.hi, v, 1)) return;
    wr8(s, e.hi, u8(v >> 8));
    wr8(s, e.lo, u8(v));
}

// A code byte: from the owner's direct page when it has one (bench/
// bench_interp BM_InterpMixDirectFetch), else through the callback.
HOT u8 rd_direct(const CpuFetchMap* m, const u8* page, u32 a) {
    const u8 v = page[a & 0xFFF];
    *m->last_byte = v;
    **m->last_address = a;
    *m->cost_sum += m->cost[a >> 23];
    ++*m->count;
    return v;
}
HOT u8 rd_code(CpuCore* c, const CpuFetchMap* m, u32 a) {
    if (m) [[likely]] {
        if (const u8* p = m->page[a >> 12]) [[likely]] return rd_direct(m, p, a);
    }
    return c->read(c->user, a);
}

HOT u8 fetch8(Step& s) {
    u8 v = rd_code(s.c, s.fetch, s.bank | s.pc);
    s.pc = u16(s.pc + 1);
    return v;
}
HOT u16 fetch16(Step& s) {
    u16 l = fetch8(s);
    return u16(l | fetch8(s) << 8);
}
HOT u32 fetch24(Step& s) {
    u32 w = fetch16(s);
    return w | u32(fetch8(s)) << 16;
}

HOT void set_pb(Step& s, u8 pb) {
    s.c->pb = pb;
    s.bank = u32(pb) << 16;
}

// ---- stack ----------------------------------------------------------------
// In emulation mode the stack stays in page 1 for every instruction. SP is
// moved before the bus call so it need not be reloaded after it.

HOT u16 sp_down(const CpuCore* c, u16 sp) {
    u16 n = u16(sp - 1);
    return c->flag_e ? u16(0x0100 | (n & 0xFF)) : n;
}
HOT u16 sp_up(const CpuCore* c, u16 sp) {
    u16 n = u16(sp + 1);
    return c->flag_e ? u16(0x0100 | (n & 0xFF)) : n;
}

HOT void push8(Step& s, u8 v) {
    CpuCore* c = s.c;
    const u16 at = c->sp;
    c->sp = sp_down(c, at);
    wr8(s, at, v);
}
// High byte at SP, low byte below it.
HOT void push16(Step& s, u16 v) {
    CpuCore* c = s.c;
    const u16 hi_at = c->sp, lo_at = sp_down(c, hi_at);
    c->sp = sp_down(c, lo_at);
    wr8(s, hi_at, u8(v >> 8));
    wr8(s, lo_at, u8(v));
}
HOT u8 pull8(Step& s) {
    CpuCore* c = s.c;
    const u16 at = sp_up(c, c->sp);
    c->sp = at;
    return rd8(s, at);
}
HOT u16 pull16(Step& s) {
    CpuCore* c = s.c;
    const u16 lo_at = sp_up(c, c->sp), hi_at = sp_up(c, lo_at);
    c->sp = hi_at;
    u16 l = rd8(s, lo_at);
    return u16(l | rd8(s, hi_at) << 8);
}

// ---- addressing modes -----------------------------------------------------

HOT u16 dp_off(Step& s) {
    u8 op = fetch8(s);
    const u16 dp = s.c->dp;
    s.cyc += (dp & 0xFF) != 0;
    return u16(dp + op);
}

HOT Ea am_dp(Step& s) { return ea_bank0(dp_off(s)); }
HOT Ea am_dpx(Step& s) { return ea_bank0(u16(dp_off(s) + s.c->x)); }
HOT Ea am_dpy(Step& s) { return ea_bank0(u16(dp_off(s) + s.c->y)); }
HOT Ea am_sr(Step& s) {
    u8 op = fetch8(s);
    return ea_bank0(u16(s.c->sp + op));
}
HOT Ea am_abs(Step& s) {
    u16 op = fetch16(s);
    return ea_linear(u32(s.c->db) << 16 | op);
}
HOT Ea am_long(Step& s) { return ea_linear(fetch24(s)); }
HOT Ea am_longx(Step& s) {
    u32 op = fetch24(s);
    return ea_linear(op + s.c->x);
}

// Reads pay one cycle when the index carries out of the low byte or the
// index registers are 16-bit; stores and RMW have it in their base count.
template <class W>
HOT void index_penalty(Step& s, u16 base, u16 idx) {
    if constexpr (W::x8) s.cyc += u32((base & 0xFF) + (idx & 0xFF)) >> 8;
    else s.cyc++;
}

template <class W, bool READ>
HOT Ea am_absidx(Step& s, u16 idx) {
    u16 op = fetch16(s);
    if constexpr (READ) index_penalty<W>(s, op, idx);
    return ea_linear((u32(s.c->db) << 16) + op + idx);
}
template <class W, bool READ>
HOT Ea am_absx(Step& s) {
    u16 op = fetch16(s);
    const u16 idx = s.c->x;
    if constexpr (READ) index_penalty<W>(s, op, idx);
    return ea_linear((u32(s.c->db) << 16) + op + idx);
}
template <class W, bool READ>
HOT Ea am_absy(Step& s) {
    u16 op = fetch16(s);
    const u16 idx = s.c->y;
    if constexpr (READ) index_penalty<W>(s, op, idx);
    return ea_linear((u32(s.c->db) << 16) + op + idx);
}

HOT u16 ptr_bank0(Step& s, u16 a) { return rd16(s, a, u16(a + 1)); }

HOT Ea am_ind(Step& s) {
    u16 p = ptr_bank0(s, dp_off(s));
    return ea_linear(u32(s.c->db) << 16 | p);
}
HOT Ea am_indx(Step& s) {
    u16 p = ptr_bank0(s, u16(dp_off(s) + s.c->x));
    return ea_linear(u32(s.c->db) << 16 | p);
}
template <class W, bool READ>
HOT Ea am_indy(Step& s) {
    u16 p = ptr_bank0(s, dp_off(s));
    const u16 y = s.c->y;
    if constexpr (READ) index_penalty<W>(s, p, y);
    return ea_linear((u32(s.c->db) << 16) + p + y);
}
HOT u32 long_ptr(Step& s) {
    u16 a = dp_off(s);
    u16 w = ptr_bank0(s, a);
    return u32(rd8(s, u16(a + 2))) << 16 | w;
}
HOT Ea am_indl(Step& s) { return ea_linear(long_ptr(s)); }
HOT Ea am_indly(Step& s) {
    u32 p = long_ptr(s);
    return ea_linear(p + s.c->y);
}
HOT Ea am_sry(Step& s) {
    u8 op = fetch8(s);
    u16 p = ptr_bank0(s, u16(s.c->sp + op));
    return ea_linear((u32(s.c->db) << 16) + p + s.c->y);
}

// Immediate operand, one byte when `EIGHT`: PB:PC, the high byte wrapping
// in the bank.
template <bool EIGHT>
HOT Ea am_imm(Step& s) {
    Ea e{s.bank | s.pc, s.bank | u16(s.pc + 1)};
    s.pc = u16(s.pc + (EIGHT ? 1 : 2));
    return e;
}

// ---- flag helpers ---------------------------------------------------------

HOT void nz8(CpuCore* c, u8 v) {
    c->flag_z = v == 0;
    c->flag_n = v >> 7;
}
HOT void nz16(CpuCore* c, u16 v) {
    c->flag_z = v == 0;
    c->flag_n = v >> 15;
}
template <bool EIGHT>
HOT void nzw(CpuCore* c, u16 v) {
    if constexpr (EIGHT) nz8(c, u8(v));
    else nz16(c, v);
}

HOT void set_a8(CpuCore* c, u8 v) { c->a = u16((c->a & 0xFF00) | v); }

// ---- operand reads and stores by register width ---------------------------

template <bool EIGHT>
HOT u16 read_w(Step& s, Ea e) {
    if constexpr (EIGHT) {
        return rd8(s, e.lo);
    } else {
        s.cyc++;
        return rd16(s, e);
    }
}
template <bool EIGHT>
HOT void store_w(Step& s, Ea e, u16 v) {
    if constexpr (EIGHT) {
        wr8(s, e.lo, u8(v));
    } else {
        s.cyc++;
        wr16(s, e, v);
    }
}
template <class W>
HOT u16 read_m(Step& s, Ea e) { return read_w<W::m8>(s, e); }
template <class W>
HOT u16 read_x(Step& s, Ea e) { return read_w<W::x8>(s, e); }
template <class W>
HOT void store_m(Step& s, Ea e, u16 v) { store_w<W::m8>(s, e, v); }
template <class W>
HOT void store_x(Step& s, Ea e, u16 v) { store_w<W::x8>(s, e, v); }

// ---- accumulator operations (operand already read at M width) -------------

template <class W>
HOT void op_lda(Step& s, u16 v) {
    CpuCore* c = s.c;
    if constexpr (W::m8) {
        set_a8(c, u8(v));
        nz8(c, u8(v));
    } else {
        c->a = v;
        nz16(c, v);
    }
}
template <class W>
HOT void op_ora(Step& s, u16 v) { op_lda<W>(s, s.c->a | v); }
template <class W>
HOT void op_and(Step& s, u16 v) { op_lda<W>(s, s.c->a & v); }
template <class W>
HOT void op_eor(Step& s, u16 v) { op_lda<W>(s, s.c->a ^ v); }

template <class W>
HOT void op_adc(Step& s, u16 v) {
    CpuCore* c = s.c;
    const int carry = c->flag_c;
    if constexpr (W::m8) {
        const int a = c->a & 0xFF, o = v & 0xFF;
        int r;
        if (!c->flag_d) {
            r = a + o + carry;
            c->flag_v = (~(a ^ o) & (a ^ r) & 0x80) != 0;
        } else {
            r = (a & 0x0F) + (o & 0x0F) + carry;
            if (r >= 0x0A) r = ((r + 0x06) & 0x0F) + 0x10;
            r = (a & 0xF0) + (o & 0xF0) + r;
            c->flag_v = (~(a ^ o) & (o ^ r) & 0x80) != 0;
            if (r >= 0xA0) r += 0x60;
        }
        c->flag_c = r > 0xFF;
        set_a8(c, u8(r));
        nz8(c, u8(r));
    } else {
        const int a = c->a, o = v;
        int r;
        if (!c->flag_d) {
            r = a + o + carry;
            c->flag_v = (~(a ^ o) & (a ^ r) & 0x8000) != 0;
        } else {
            r = (a & 0x000F) + (o & 0x000F) + carry;
            if (r >= 0x000A) r = ((r + 0x0006) & 0x000F) + 0x0010;
            r = (a & 0x00F0) + (o & 0x00F0) + r;
            if (r >= 0x00A0) r = ((r + 0x0060) & 0x00FF) + 0x0100;
            r = (a & 0x0F00) + (o & 0x0F00) + r;
            if (r >= 0x0A00) r = ((r + 0x0600) & 0x0FFF) + 0x1000;
            r = (a & 0xF000) + (o & 0xF000) + r;
            c->flag_v = (~(a ^ o) & (o ^ r) & 0x8000) != 0;
            if (r >= 0xA000) r += 0x6000;
        }
        c->flag_c = r > 0xFFFF;
        c->a = u16(r);
        nz16(c, u16(r));
    }
}

template <class W>
HOT void op_sbc(Step& s, u16 v) {
    CpuCore* c = s.c;
    if (!c->flag_d) {
        op_adc<W>(s, u16(~v));  // A + ~O + C is the binary subtraction
        return;
    }
    const int carry = c->flag_c;
    if constexpr (W::m8) {
        const int a = c->a & 0xFF, w = (v & 0xFF) ^ 0xFF;
        int r = (a & 0x0F) + (w & 0x0F) + carry;
        if (r <= 0x0F) r = (r - 0x06) & (r < 0x06 ? 0x0F : 0x1F);
        r = (a & 0xF0) + (w & 0xF0) + r;
        c->flag_v = (~(a ^ w) & (w ^ r) & 0x80) != 0;
        if (r < 0x100) r -= 0x60;
        c->flag_c = r > 0xFF;
        set_a8(c, u8(r));
        nz8(c, u8(r));
    } else {
        const int a = c->a, w = v ^ 0xFFFF;
        int r = (a & 0x000F) + (w & 0x000F) + carry;
        if (r <= 0x000F) r = (r - 0x0006) & (r < 0x0006 ? 0x000F : 0x001F);
        r = (a & 0x00F0) + (w & 0x00F0) + r;
        if (r <= 0x00FF) r = (r - 0x0060) & (r < 0x0060 ? 0x00FF : 0x01FF);
        r = (a & 0x0F00) + (w & 0x0F00) + r;
        if (r <= 0x0FFF) r = (r - 0x0600) & (r < 0x0600 ? 0x0FFF : 0x1FFF);
        r = (a & 0xF000) + (w & 0xF000) + r;
        c->flag_v = (~(a ^ w) & (w ^ r) & 0x8000) != 0;
        if (r < 0x10000) r -= 0x6000;
        c->flag_c = r > 0xFFFF;
        c->a = u16(r);
        nz16(c, u16(r));
    }
}

template <bool EIGHT>
HOT void op_cmp(CpuCore* c, u16 reg, u16 v) {
    if constexpr (EIGHT) {
        c->flag_c = u8(reg) >= u8(v);
        nz8(c, u8(reg - v));
    } else {
        c->flag_c = reg >= v;
        nz16(c, u16(reg - v));
    }
}
template <class W>
HOT void op_cmp_a(Step& s, u16 v) { op_cmp<W::m8>(s.c, s.c->a, v); }

template <class W>
HOT void op_bit(Step& s, u16 v) {
    CpuCore* c = s.c;
    if constexpr (W::m8) {
        c->flag_z = (c->a & v & 0xFF) == 0;
        c->flag_n = (v >> 7) & 1;
        c->flag_v = (v >> 6) & 1;
    } else {
        c->flag_z = (c->a & v) == 0;
        c->flag_n = (v >> 15) & 1;
        c->flag_v = (v >> 14) & 1;
    }
}

// BIT immediate reads its bytes directly and sets only Z.
template <class W>
HOT void op_bit_imm(Step& s) {
    u16 v = fetch8(s);
    CpuCore* c = s.c;
    if constexpr (W::m8) {
        c->flag_z = (c->a & v & 0xFF) == 0;
    } else {
        s.cyc++;
        v = u16(v | fetch8(s) << 8);
        c->flag_z = (c->a & v) == 0;
    }
}

template <class W>
HOT void op_ldx(CpuCore* c, u16* reg, u16 v) {
    *reg = v;
    nzw<W::x8>(c, v);
}

// ---- read-modify-write operations: value in, result out, flags set --------

HOT u16 msb_of(bool wide) { return wide ? 0x8000 : 0x80; }
HOT u16 mask_of(bool wide) { return wide ? 0xFFFF : 0xFF; }

HOT void nz_by(CpuCore* c, u16 v, bool wide) {
    if (wide) nz16(c, v);
    else nz8(c, u8(v));
}

HOT u16 f_asl(CpuCore* c, u16 v, bool wide) {
    c->flag_c = (v & msb_of(wide)) != 0;
    v = u16((v << 1) & mask_of(wide));
    nz_by(c, v, wide);
    return v;
}
HOT u16 f_lsr(CpuCore* c, u16 v, bool wide) {
    c->flag_c = v & 1;
    v = u16(v >> 1);
    nz_by(c, v, wide);
    return v;
}
HOT u16 f_rol(CpuCore* c, u16 v, bool wide) {
    u16 r = u16(((v << 1) | c->flag_c) & mask_of(wide));
    c->flag_c = (v & msb_of(wide)) != 0;
    nz_by(c, r, wide);
    return r;
}
HOT u16 f_ror(CpuCore* c, u16 v, bool wide) {
    u16 r = u16((v >> 1) | (c->flag_c ? msb_of(wide) : 0));
    c->flag_c = v & 1;
    nz_by(c, r, wide);
    return r;
}
HOT u16 f_inc(CpuCore* c, u16 v, bool wide) {
    v = u16((v + 1) & mask_of(wide));
    nz_by(c, v, wide);
    return v;
}
HOT u16 f_dec(CpuCore* c, u16 v, bool wide) {
    v = u16((v - 1) & mask_of(wide));
    nz_by(c, v, wide);
    return v;
}
HOT u16 f_tsb(CpuCore* c, u16 v, bool wide) {
    c->flag_z = (c->a & v & mask_of(wide)) == 0;
    return u16((v | c->a) & mask_of(wide));
}
HOT u16 f_trb(CpuCore* c, u16 v, bool wide) {
    c->flag_z = (c->a & v & mask_of(wide)) == 0;
    return u16(v & ~c->a & mask_of(wide));
}

using RmwFn = u16 (*)(CpuCore*, u16, bool);

template <class W, RmwFn F>
HOT void rmw_mem(Step& s, Ea e) {
    if constexpr (W::m8) {
        u8 v = rd8(s, e.lo);
        wr8(s, e.lo, u8(F(s.c, v, false)));
    } else {
        s.cyc += 2;
        u16 v = rd16(s, e);
        wr16_rmw(s, e, F(s.c, v, true));
    }
}

template <class W, RmwFn F>
HOT void rmw_acc(Step& s) {
    CpuCore* c = s.c;
    if constexpr (W::m8) set_a8(c, u8(F(c, c->a & 0xFF, false)));
    else c->a = F(c, c->a, true);
}

// ---- index register steps and transfers ------------------------------------

template <class W>
HOT void step_index(CpuCore* c, u16* reg, int delta) {
    if constexpr (W::x8) {
        *reg = u8(*reg + delta);
        nz8(c, u8(*reg));
    } else {
        *reg = u16(*reg + delta);
        nz16(c, *reg);
    }
}

// Into X or Y: 8-bit index keeps only the low byte.
template <class W>
HOT void to_index(CpuCore* c, u16* reg, u16 v) {
    *reg = W::x8 ? u16(v & 0xFF) : v;
    nzw<W::x8>(c, *reg);
}

// ---- pushes and pulls of registers ----------------------------------------

template <bool EIGHT>
HOT void push_w(Step& s, u16 v) {
    if constexpr (EIGHT) {
        push8(s, u8(v));
    } else {
        s.cyc++;
        push16(s, v);
    }
}
template <bool EIGHT>
HOT u16 pull_w(Step& s) {
    if constexpr (EIGHT) {
        return pull8(s);
    } else {
        s.cyc++;
        return pull16(s);
    }
}
template <class W>
HOT void pull_x(Step& s, u16* reg) {
    const u16 v = pull_w<W::x8>(s);
    *reg = v;
    nzw<W::x8>(s.c, v);
}

HOT void branch(Step& s, bool taken) {
    const u16 off = u16(int8_t(fetch8(s)));
    s.pc = u16(s.pc + (taken ? off : 0));
    s.cyc += taken;
}

template <class W>
HOT void block_move(Step& s, int dir) {
    CpuCore* c = s.c;
    u8 dst = fetch8(s);
    u8 src = fetch8(s);
    c->db = dst;
    u8 v = rd8(s, u32(src) << 16 | c->x);
    wr8(s, u32(dst) << 16 | c->y, v);
    u16 before = c->a;
    c->a = u16(c->a - 1);
    c->x = u16(c->x + dir);
    c->y = u16(c->y + dir);
    if constexpr (W::x8) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
    // Not done: step back over the 3-byte instruction to repeat it.
    if (before != 0) s.pc = u16(s.pc - 3);
}

HOT void enter_interrupt(Step& s, u16 vector) {
    CpuCore* c = s.c;
    push8(s, c->pb);
    push16(s, s.pc);
    push8(s, cpu_p_of(c));
    set_pb(s, 0);
    c->flag_i = 1;
    c->flag_d = 0;
    s.cyc++;
    s.pc = rd16(s, vector, u16(vector + 1));
}

HOT Step step_of(CpuCore* c) { return Step{c, u32(c->pb) << 16, c->pc, c->fetch, c->cycles}; }
HOT void step_store(const Step& s) {
    s.c->pc = s.pc;
    s.c->cycles = u8(s.cyc);
}

// Step key bits of the current widths (see Widths::key). The flags are
// 0 or 1, so one 16-bit load of the adjacent flag_x and flag_m bytes gives
// w = X | M << 8, and w * 0x102 puts X in bit 8 and M in bit 9 with nothing
// else in those two bits.
static_assert(offsetof(CpuCore, flag_m) == offsetof(CpuCore, flag_x) + 1, "flag_x, flag_m adjacent");
HOT u32 width_key(const CpuCore* c) {
    u16 w;
    std::memcpy(&w, &c->flag_x, sizeof w);
    return (u32(w) * 0x102u) & 0x300u;
}

}  // namespace

void cpu_enter_interrupt(CpuCore* c, uint16_t vector) {
    Step s = step_of(c);
    enter_interrupt(s, vector);
    step_store(s);
}

namespace {

// Every opcode body is a function of its own, specialised for one step
// key (opcode | width_key()), so that each key gets its own small step
// function below. A single switch over all keys keeps every case's
// registers alive across the whole function: its prologue and epilogue
// save and restore six of them on every step, even for a NOP.
//
// exec<KEY> runs the instruction whose opcode was just fetched; operands
// are fetched inside and `cycles` grows by its extras. Width-dependent
// opcodes specialise exec for their four keys (cpu_core_cases-inl.h, once
// per width pair); the others specialise any_op once for all four.
template <u32 OP>
HOT void any_op(Step& s, CpuCore* c) = delete;
template <u32 KEY>
HOT void exec(Step& s, CpuCore* c) {
    any_op<KEY & 0xFF>(s, c);
}

#define OP_W(OPC) template <> HOT void exec<W::key | (OPC)>([[maybe_unused]] Step & s, [[maybe_unused]] CpuCore* const c)
#define OP_ANY(OPC) template <> HOT void any_op<(OPC)>([[maybe_unused]] Step & s, [[maybe_unused]] CpuCore* const c)

// The ALU group (ORA AND EOR ADC STA LDA CMP SBC) shares one layout across
// the eight columns of addressing modes, so each op is one macro row. Used
// inside cpu_core_cases-inl.h, where W names the widths of the bodies.
#define ALU_READ_MODES(BASE, OP)                                                 \
    OP_W(BASE + 0x01) { OP<W>(s, read_m<W>(s, am_indx(s))); }                    \
    OP_W(BASE + 0x03) { OP<W>(s, read_m<W>(s, am_sr(s))); }                      \
    OP_W(BASE + 0x05) { OP<W>(s, read_m<W>(s, am_dp(s))); }                      \
    OP_W(BASE + 0x07) { OP<W>(s, read_m<W>(s, am_indl(s))); }                    \
    OP_W(BASE + 0x09) { OP<W>(s, read_m<W>(s, am_imm<W::m8>(s))); }              \
    OP_W(BASE + 0x0D) { OP<W>(s, read_m<W>(s, am_abs(s))); }                     \
    OP_W(BASE + 0x0F) { OP<W>(s, read_m<W>(s, am_long(s))); }                    \
    OP_W(BASE + 0x11) { OP<W>(s, read_m<W>(s, am_indy<W, true>(s))); }           \
    OP_W(BASE + 0x12) { OP<W>(s, read_m<W>(s, am_ind(s))); }                     \
    OP_W(BASE + 0x13) { OP<W>(s, read_m<W>(s, am_sry(s))); }                     \
    OP_W(BASE + 0x15) { OP<W>(s, read_m<W>(s, am_dpx(s))); }                     \
    OP_W(BASE + 0x17) { OP<W>(s, read_m<W>(s, am_indly(s))); }                   \
    OP_W(BASE + 0x19) { OP<W>(s, read_m<W>(s, am_absy<W, true>(s))); }           \
    OP_W(BASE + 0x1D) { OP<W>(s, read_m<W>(s, am_absx<W, true>(s))); }           \
    OP_W(BASE + 0x1F) { OP<W>(s, read_m<W>(s, am_longx(s))); }

#define RMW_MODES(BASE, F)                                                       \
    OP_W(BASE + 0x06) { rmw_mem<W, F>(s, am_dp(s)); }                            \
    OP_W(BASE + 0x0A) { rmw_acc<W, F>(s); }                                      \
    OP_W(BASE + 0x0E) { rmw_mem<W, F>(s, am_abs(s)); }                           \
    OP_W(BASE + 0x16) { rmw_mem<W, F>(s, am_dpx(s)); }                           \
    OP_W(BASE + 0x1E) { rmw_mem<W, F>(s, am_absx<W, false>(s)); }

#define W Widths<false, false>
#include "cpu/core65816/cpu_core_cases-inl.h"
#undef W
#define W Widths<false, true>
#include "cpu/core65816/cpu_core_cases-inl.h"
#undef W
#define W Widths<true, false>
#include "cpu/core65816/cpu_core_cases-inl.h"
#undef W
#define W Widths<true, true>
#include "cpu/core65816/cpu_core_cases-inl.h"
#undef W

// Transfers that ignore the widths.
OP_ANY(0x9A) { c->sp = c->x; }  // TXS
OP_ANY(0x1B) { c->sp = c->a; }  // TCS
OP_ANY(0x3B) { c->a = c->sp; nz16(c, c->a); }  // TSC
OP_ANY(0x5B) { c->dp = c->a; nz16(c, c->dp); }  // TCD
OP_ANY(0x7B) { c->a = c->dp; nz16(c, c->a); }  // TDC
OP_ANY(0xEB) {  // XBA
    c->a = u16(c->a >> 8 | c->a << 8);
    nz8(c, u8(c->a));
}

// Flags and modes.
OP_ANY(0x18) { c->flag_c = 0; }
OP_ANY(0x38) { c->flag_c = 1; }
OP_ANY(0x58) { c->flag_i = 0; }
OP_ANY(0x78) { c->flag_i = 1; }
OP_ANY(0xD8) { c->flag_d = 0; }
OP_ANY(0xF8) { c->flag_d = 1; }
OP_ANY(0xB8) { c->flag_v = 0; }
OP_ANY(0xC2) {
    u8 m = fetch8(s);
    cpu_load_p(c, u8(cpu_p_of(c) & ~m), true);
}
OP_ANY(0xE2) {
    u8 m = fetch8(s);
    cpu_load_p(c, u8(cpu_p_of(c) | m), true);
}
OP_ANY(0xFB) {
    u8 t = c->flag_c;
    c->flag_c = c->flag_e;
    c->flag_e = t;
    if (c->flag_e) cpu_load_p(c, cpu_p_of(c), true);
}

// Stack.
OP_ANY(0x08) { push8(s, cpu_p_of(c)); }  // PHP
OP_ANY(0x28) { cpu_load_p(c, pull8(s), true); }  // PLP
OP_ANY(0x8B) { push8(s, c->db); }  // PHB
OP_ANY(0xAB) {  // PLB
    u8 v = pull8(s);
    c->db = v;
    nz8(c, v);
}
OP_ANY(0x4B) { push8(s, c->pb); }  // PHK
OP_ANY(0x0B) { push16(s, c->dp); }  // PHD
OP_ANY(0x2B) {  // PLD
    u16 v = pull16(s);
    c->dp = v;
    nz16(c, v);
}
OP_ANY(0xF4) {  // PEA
    u16 v = fetch16(s);
    if (v == 0xC2AE) c->y = 0;  // deliberate: this one operand also clears Y
    push16(s, v);
}
OP_ANY(0xD4) {  // PEI
    u16 a = dp_off(s);
    push16(s, ptr_bank0(s, a));
}
OP_ANY(0x62) {  // PER
    u16 rel = fetch16(s);
    push16(s, u16(s.pc + rel));
}

// Branches.
OP_ANY(0x10) { branch(s, !c->flag_n); }
OP_ANY(0x30) { branch(s, c->flag_n); }
OP_ANY(0x50) { branch(s, !c->flag_v); }
OP_ANY(0x70) { branch(s, c->flag_v); }
OP_ANY(0x90) { branch(s, !c->flag_c); }
OP_ANY(0xB0) { branch(s, c->flag_c); }
OP_ANY(0xD0) { branch(s, !c->flag_z); }
OP_ANY(0xF0) { branch(s, c->flag_z); }
OP_ANY(0x80) {  // BRA: its base count already includes the taken cycle
    int8_t off = int8_t(fetch8(s));
    s.pc = u16(s.pc + off);
}
OP_ANY(0x82) {  // BRL
    u16 rel = fetch16(s);
    s.pc = u16(s.pc + rel);
}

// Jumps, calls and returns.
OP_ANY(0x4C) { s.pc = fetch16(s); }
OP_ANY(0x5C) {
    u32 t = fetch24(s);
    s.pc = u16(t);
    set_pb(s, u8(t >> 16));
}
OP_ANY(0x6C) {
    u16 p = fetch16(s);
    s.pc = ptr_bank0(s, p);
}
OP_ANY(0x7C) {
    u16 p = u16(fetch16(s) + c->x);
    s.pc = rd16(s, s.bank | p, s.bank | u16(p + 1));
}
OP_ANY(0xDC) {
    u16 p = fetch16(s);
    u16 t = ptr_bank0(s, p);
    set_pb(s, rd8(s, u16(p + 2)));
    s.pc = t;
}
OP_ANY(0x20) {
    u16 t = fetch16(s);
    push16(s, u16(s.pc - 1));
    s.pc = t;
}
OP_ANY(0xFC) {
    u16 p = u16(fetch16(s) + c->x);
    push16(s, u16(s.pc - 1));
    s.pc = rd16(s, s.bank | p, s.bank | u16(p + 1));
}
OP_ANY(0x22) {
    u32 t = fetch24(s);
    push8(s, c->pb);
    push16(s, u16(s.pc - 1));
    s.pc = u16(t);
    set_pb(s, u8(t >> 16));
}
OP_ANY(0x60) { s.pc = u16(pull16(s) + 1); }
OP_ANY(0x6B) {
    s.pc = u16(pull16(s) + 1);
    set_pb(s, pull8(s));
}

// Interrupts and their return.
OP_ANY(0x00) {
    if (c->brk_log) cpu_diag_brk(c, u16(s.pc - 1));
    fetch8(s);  // signature byte
    if (!c->flag_e) {
        enter_interrupt(s, 0xFFE6);
    } else {
        push16(s, s.pc);
        push8(s, u8(cpu_p_of(c) | 0x10));
        set_pb(s, 0);
        c->flag_i = 1;
        c->flag_d = 0;
        s.pc = rd16(s, 0x00FFFE, 0x00FFFF);
    }
}
OP_ANY(0x02) {
    fetch8(s);
    enter_interrupt(s, 0xFFE4);
}
OP_ANY(0x40) {
    cpu_load_p(c, pull8(s), false);
    s.pc = pull16(s);
    set_pb(s, pull8(s));
    s.cyc++;
}

// Wait, stop and the do-nothings.
OP_ANY(0xCB) { c->waiting = 1; }
OP_ANY(0xDB) { c->stopped = 1; }
OP_ANY(0x42) { fetch8(s); }
OP_ANY(0xEA) {}


#undef ALU_READ_MODES
#undef RMW_MODES
#undef OP_W
#undef OP_ANY

}  // namespace

// ---- one step ------------------------------------------------------------

uint32_t cpu_opcode_pc24 = 0;

namespace {

// Base CPU cycles per opcode: 8-bit accumulator and index, direct page
// aligned, no index carry. BRK, COP and RTI carry their emulation-mode
// counts (the native extra is added when executed); MVN/MVP cost 7 per byte.
// Branches count as not taken; BRA already includes its taken cycle.
constexpr uint8_t k_base_cycles[256] = {
    // x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    7, 6, 7, 4, 5, 3, 5, 6, 3, 2, 2, 4, 6, 4, 6, 5,  // 0x
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 2, 2, 6, 4, 7, 5,  // 1x
    6, 6, 8, 4, 3, 3, 5, 6, 4, 2, 2, 5, 4, 4, 6, 5,  // 2x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 2, 2, 4, 4, 7, 5,  // 3x
    6, 6, 2, 4, 7, 3, 5, 6, 3, 2, 2, 3, 3, 4, 6, 5,  // 4x
    2, 5, 5, 7, 7, 4, 6, 6, 2, 4, 3, 2, 4, 4, 7, 5,  // 5x
    6, 6, 6, 4, 3, 3, 5, 6, 4, 2, 2, 6, 5, 4, 6, 5,  // 6x
    2, 5, 5, 7, 4, 4, 6, 6, 2, 4, 4, 2, 6, 4, 7, 5,  // 7x
    3, 6, 4, 4, 3, 3, 3, 6, 2, 2, 2, 3, 4, 4, 4, 5,  // 8x
    2, 6, 5, 7, 4, 4, 4, 6, 2, 5, 2, 2, 4, 5, 5, 5,  // 9x
    2, 6, 2, 4, 3, 3, 3, 6, 2, 2, 2, 4, 4, 4, 4, 5,  // Ax
    2, 5, 5, 7, 4, 4, 4, 6, 2, 4, 2, 2, 4, 4, 4, 5,  // Bx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
    2, 5, 5, 7, 6, 4, 6, 6, 2, 4, 3, 3, 6, 4, 7, 5,  // Dx
    2, 6, 3, 4, 3, 3, 5, 6, 2, 2, 2, 3, 4, 4, 6, 5,  // Ex
    2, 5, 5, 7, 5, 4, 6, 6, 2, 4, 4, 2, 8, 4, 7, 5,  // Fx
};

constexpr uint32_t PAGES = 0x10000;

struct StepState {
    // Switches copied once so the loop tests plain bytes; `diag` is their
    // union, tested together with the lines.
    uint8_t phase_on;
    uint8_t hist_on;
    uint8_t diag;
    // Four bits folded from the previous step's opcode; see
    // hint_previous_opcode.
    uint8_t hint;
    // The totals are the sums of the pages (every step lands in exactly
    // one page), so only the pages are counted per step.
    uint64_t page_steps[PAGES];
    uint64_t page_cycles[PAGES];
};

StepState s_step;

HOT void profile_add(u32 at, u8 n) {
    s_step.page_steps[at >> 8]++;
    s_step.page_cycles[at >> 8] += n;
}

// Every step dispatches through the one indirect jump into the step
// table, whose target predictor keys on the recent branch history. Left
// alone, that history looks the same at every step, so code that mixes
// instructions mispredicts most dispatches (a loop of 13 different
// register instructions ran at half the speed of a loop of one). Four
// conditional branches on bits of the previous opcode, just before the
// jump, put that opcode into the history, and the predictor learns which
// case follows which. They steer only the prediction: the empty asm
// statements keep the compiler from folding them away and do nothing.
HOT void hint_previous_opcode(u8 op) {
    const u8 h = s_step.hint;
    s_step.hint = u8(op ^ (op >> 4));
    if (h & 1) __asm__ volatile("");
    if (h & 2) __asm__ volatile("");
    if (h & 4) __asm__ volatile("");
    if (h & 8) __asm__ volatile("");
}

// One step of the instruction under step key KEY whose opcode was just
// fetched from `at`: its base cycles, its body, PC back into the core and
// the profile. One function per key, reached through k_step.
template <u32 KEY>
int step_key(CpuCore* c, u32 at, const CpuFetchMap* fetch) {
    Step s{c, at & 0xFF0000, u16(at + 1), fetch, k_base_cycles[KEY & 0xFF]};
    exec<KEY>(s, c);
    step_store(s);
    const u8 n = u8(s.cyc);
    profile_add(at, n);
    return n;
}

using StepFn = int (*)(CpuCore*, u32, const CpuFetchMap*);
constexpr size_t KEYS = 0x400;

template <size_t... K>
constexpr std::array<StepFn, KEYS> step_table(std::index_sequence<K...>) {
    return {{&step_key<u32(K)>...}};
}
constexpr std::array<StepFn, KEYS> k_step = step_table(std::make_index_sequence<KEYS>());

HOT int dispatch(CpuCore* c, u32 at, const CpuFetchMap* fetch, u8 op) {
    cpu_opcode_pc24 = at;
    hint_previous_opcode(op);
    return k_step[op | width_key(c)](c, at, fetch);
}

// The opcode through the owner's read callback. Out of line so that the
// direct fetch in runOpcode needs no stack frame: the step itself is a
// tail call.
__attribute__((noinline)) int step_read_opcode(CpuCore* c, u32 at, const CpuFetchMap* fetch) {
    return dispatch(c, at, fetch, c->read(c->user, at));
}

// The rare start of a step: the PC sampler, the interrupt lines, WAI and
// STP. Returns the step's result, or -1 when an instruction is to run after
// all (nothing pending, or an IRQ held off by I, which ends a WAI).
__attribute__((noinline)) int step_prelude(CpuCore* c) {
    c->cycles = 0;
    if (s_step.phase_on) cpu_diag_phase_tick(uint32_t(c->pb) << 16 | c->pc);
    if (c->stopped) return 1;
    if (c->nmi_request) {
        c->waiting = 0;
        c->nmi_request = 0;
        c->cycles = 7;
        cpu_enter_interrupt(c, 0xFFEA);
        return c->cycles;
    }
    if (c->irq_request) {
        c->waiting = 0;
        if (!c->flag_i) {
            c->irq_request = 0;
            c->cycles = 7;
            cpu_enter_interrupt(c, 0xFFEE);
            return c->cycles;
        }
        return -1;
    }
    if (c->waiting) return 1;
    return -1;
}

// An instruction with the histogram on: fetched here, executed out of line
// between two clock reads when this one is sampled.
__attribute__((noinline)) int step_hist(CpuCore* c) {
    const uint32_t at = uint32_t(c->pb) << 16 | c->pc;
    const uint8_t op = rd_code(c, c->fetch, at);
    c->pc++;
    cpu_opcode_pc24 = at;
    c->cycles = k_base_cycles[op];
    if (cpu_diag_hist_tick()) {
        uint64_t t0 = cpu_monotonic_ns();
        cpu_execute(c, op);
        cpu_diag_hist_add(op, cpu_monotonic_ns() - t0);
    } else {
        cpu_execute(c, op);
    }
    const uint8_t n = c->cycles;
    profile_add(at, n);
    return n;
}

}  // namespace

void cpu_step_refresh_switches() {
    s_step.phase_on = cpu_diag_phase_enabled();
    s_step.hist_on = cpu_diag_hist_enabled();
    s_step.diag = s_step.phase_on | s_step.hist_on;
}

namespace {

// The opcode fetch and the jump into its step. Only the core, the opcode's
// address and the map live across the fetch; PC, the bank and the widths
// are rederived from them.
HOT int step_fetch(CpuCore* c) {
    const u32 at = u32(c->pb) << 16 | c->pc;
    const CpuFetchMap* const fetch = c->fetch;
    if (fetch) [[likely]] {
        if (const u8* p = fetch->page[at >> 12]) [[likely]] return dispatch(c, at, fetch, rd_direct(fetch, p, at));
    }
    return step_read_opcode(c, at, fetch);
}

// A step with a line, WAI, STP or a diagnostic to see to first. Out of
// line so that runOpcode itself needs no stack frame.
__attribute__((noinline)) int step_slow(CpuCore* c) {
    const int r = step_prelude(c);
    if (r >= 0) return r;
    if (s_step.hist_on) return step_hist(c);
    return step_fetch(c);
}

}  // namespace

int runOpcode(CpuCore* c) {
    uint32_t lines;
    std::memcpy(&lines, &c->irq_request, sizeof lines);
    if ((lines | s_step.diag) != 0) [[unlikely]] return step_slow(c);
    return step_fetch(c);
}

// The key's step does all an execute does, plus the base count and the
// profile entry, which are taken back here; no callback runs in between.
// (A second table of execute-only functions doubled the code, and lying
// between the steps it doubled the code pages a run touches.)
void cpu_execute(CpuCore* c, uint8_t op) {
    const u8 before = c->cycles;
    const u32 at = u32(c->pb) << 16 | u16(c->pc - 1);
    const u8 n = u8(k_step[op | width_key(c)](c, at, c->fetch));
    s_step.page_steps[at >> 8]--;
    s_step.page_cycles[at >> 8] -= n;
    c->cycles = u8(before + n - k_base_cycles[op]);
}

uint64_t cpu_profile_total_steps() {
    uint64_t n = 0;
    for (uint64_t v : s_step.page_steps) n += v;
    return n;
}
uint64_t cpu_profile_total_cycles() {
    uint64_t n = 0;
    for (uint64_t v : s_step.page_cycles) n += v;
    return n;
}
uint64_t cpu_profile_page_steps(uint32_t page) { return page < PAGES ? s_step.page_steps[page] : 0; }
uint64_t cpu_profile_page_cycles(uint32_t page) { return page < PAGES ? s_step.page_cycles[page] : 0; }
uint32_t cpu_profile_page_count() { return PAGES; }
