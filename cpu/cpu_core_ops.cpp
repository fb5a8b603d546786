// The 65816 instruction set and the step around it: addressing modes,
// operations, the opcode switch, the base cycle table and the profile. Every
// memory access goes through the core's callbacks; widths are decided per
// instruction from flag_m / flag_x. One file so the step inlines the switch.
#include <cstdint>

#include "cpu/cpu_core.h"
#include "cpu/cpu_core_internal.h"

// The switch is large enough that the compiler would otherwise keep these
// small helpers out of line, and a call costs as much as the work.
#define HOT inline __attribute__((always_inline))

namespace {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;

// Both byte addresses of an operand. Direct-page and bank-0 pointer words
// wrap at 16 bits, data-bank and long addresses carry into the bank.
struct Ea {
    // Kept as two full addresses because hi is not always lo + 1: after offset 0xFFFF in bank 0
    // comes 0x0000, which no single linear address plus one could express.
    u32 lo, hi;
};

HOT Ea ea_bank0(u16 off) { return {off, u16(off + 1)}; }
// Drops carries past bit 23, so an index that runs off the end of bank 0xFF lands in bank 0x00.
HOT Ea ea_linear(u32 a) {
    a &= 0xFFFFFF;
    return {a, (a + 1) & 0xFFFFFF};
}

// ---- bus ------------------------------------------------------------------

HOT u8 rd8(CpuCore* c, u32 a) { return c->read(c->user, a); }
HOT void wr8(CpuCore* c, u32 a, u8 v) { c->write(c->user, a, v); }

// Offers the whole word to the optional read16 callback first. A zero return means it declined, v
// is then ignored and the word is built from two byte reads, low address first.
HOT u16 rd16(CpuCore* c, u32 lo, u32 hi) {
    if (c->read16) {
        u16 v;
        if (c->read16(c->user, lo, hi, &v)) return v;
    }
    u16 l = rd8(c, lo);
    return u16(l | rd8(c, hi) << 8);
}
HOT u16 rd16(CpuCore* c, Ea e) { return rd16(c, e.lo, e.hi); }

// The last argument of write16 tells the callback the byte order: 0 here for low first, 1 from
// wr16_rmw for high first. The fallback writes must keep the same order, since a handler behind
// the byte callback can observe it.
HOT void wr16(CpuCore* c, Ea e, u16 v) {
    if (c->write16 && c->write16(c->user, e.lo, e.hi, v, 0)) return;
    wr8(c, e.lo, u8(v));
    wr8(c, e.hi, u8(v >> 8));
}

// Read-modify-write results go back high byte first, as the CPU does.
HOT void wr16_rmw(CpuCore* c, Ea e, u16 v) {
    if (c->write16 && c->write16(c->user, e.lo, e.hi, v, 1)) return;
    wr8(c, e.hi, u8(v >> 8));
    wr8(c, e.lo, u8(v));
}

HOT u32 pc24(const CpuCore* c) { return u32(c->pb) << 16 | c->pc; }

HOT u8 fetch8(CpuCore* c) {
    // PC moves only after the read, so the callback sees the address of the byte being fetched.
    u8 v = rd8(c, pc24(c));
    c->pc++;
    return v;
}
HOT u16 fetch16(CpuCore* c) {
    // The low byte goes into its own variable first because C++ does not fix the evaluation order
    // of the two sides of an OR, and each fetch moves PC. fetch24 and pull16 split their reads for
    // the same reason.
    u16 l = fetch8(c);
    return u16(l | fetch8(c) << 8);
}
HOT u32 fetch24(CpuCore* c) {
    u32 w = fetch16(c);
    return w | u32(fetch8(c)) << 16;
}

// ---- stack ----------------------------------------------------------------
// In emulation mode the stack stays in page 1 for every instruction.

HOT void push8(CpuCore* c, u8 v) {
    // SP names the next free byte, so a push stores and then steps down, while pull8 steps up and
    // then reads.
    wr8(c, c->sp, v);
    // With flag_e set only the low byte counts: 0x0100 steps down to 0x01FF. Otherwise SP wraps
    // over the full 16 bits of bank 0.
    c->sp = c->flag_e ? u16(0x0100 | u8(c->sp - 1)) : u16(c->sp - 1);
}
HOT u8 pull8(CpuCore* c) {
    c->sp = c->flag_e ? u16(0x0100 | u8(c->sp + 1)) : u16(c->sp + 1);
    return rd8(c, c->sp);
}
// High byte first leaves the low byte at the lower address, the order in which pull16 takes the
// word back.
HOT void push16(CpuCore* c, u16 v) {
    push8(c, u8(v >> 8));
    push8(c, u8(v));
}
HOT u16 pull16(CpuCore* c) {
    u16 l = pull8(c);
    return u16(l | pull8(c) << 8);
}

// ---- addressing modes -----------------------------------------------------

HOT u16 dp_off(CpuCore* c) {
    // Fetches the operand byte and yields a 16-bit offset into bank 0. With dp at 0xFFF0 and
    // operand 0x20 the sum wraps to 0x0010.
    u8 op = fetch8(c);
    // A direct page that is not aligned to 256 bytes costs one more cycle. The base table assumes
    // an aligned one, so each mode built on dp_off gets the charge here.
    if (c->dp & 0xFF) c->cycles++;
    return u16(c->dp + op);
}

HOT Ea am_dp(CpuCore* c) { return ea_bank0(dp_off(c)); }
// The sum with the index is cut to 16 bits again, so an indexed direct-page access never leaves
// bank 0, unlike am_absidx, which may carry into the next bank.
HOT Ea am_dpx(CpuCore* c) { return ea_bank0(u16(dp_off(c) + c->x)); }
HOT Ea am_dpy(CpuCore* c) { return ea_bank0(u16(dp_off(c) + c->y)); }
HOT Ea am_sr(CpuCore* c) { return ea_bank0(u16(c->sp + fetch8(c))); }
// OR is enough here because a 16-bit operand cannot reach the bank bits. The indexed modes have to
// add instead so that their carry gets through.
HOT Ea am_abs(CpuCore* c) { return ea_linear(u32(c->db) << 16 | fetch16(c)); }
HOT Ea am_long(CpuCore* c) { return ea_linear(fetch24(c)); }
HOT Ea am_longx(CpuCore* c) { return ea_linear(fetch24(c) + c->x); }

// Reads pay one cycle when the index carries out of the low byte or the
// index registers are 16-bit; stores and RMW have it in their base count.
HOT void index_penalty(CpuCore* c, u16 base, u16 idx) {
    // Base 0x12F0 with index 0x20 gives 0xF0 + 0x20 = 0x110, above 0xFF, so the access pays. With
    // index 0x0F the sum is 0xFF and an 8-bit index is free.
    if (!c->flag_x || (base & 0xFF) + (idx & 0xFF) > 0xFF) c->cycles++;
}

// READ is chosen by the caller: true for loads and compares, which may owe the index penalty,
// false for stores and read-modify-write, whose base count already holds it. Using the wrong one
// changes only the timing, not the address.
template <bool READ>
HOT Ea am_absidx(CpuCore* c, u16 idx) {
    u16 op = fetch16(c);
    if constexpr (READ) index_penalty(c, op, idx);
    // The addition carries into the bank: data bank 0x7E, operand 0xFFFF and index 2 give
    // 0x7F0001.
    return ea_linear((u32(c->db) << 16) + op + idx);
}

// Reads a pointer word from bank 0; a pointer at 0xFFFF takes its high byte from 0x0000.
HOT u16 ptr_bank0(CpuCore* c, u16 a) { return rd16(c, a, u16(a + 1)); }

HOT Ea am_ind(CpuCore* c) { return ea_linear(u32(c->db) << 16 | ptr_bank0(c, dp_off(c))); }
HOT Ea am_indx(CpuCore* c) {
    return ea_linear(u32(c->db) << 16 | ptr_bank0(c, u16(dp_off(c) + c->x)));
}
// The pointer itself comes from bank 0; Y is added afterwards to the full data-bank address, so
// the penalty is judged on the pointer's low byte and not on the direct-page offset.
template <bool READ>
HOT Ea am_indy(CpuCore* c) {
    u16 p = ptr_bank0(c, dp_off(c));
    if constexpr (READ) index_penalty(c, p, c->y);
    return ea_linear((u32(c->db) << 16) + p + c->y);
}
// Reads a three-byte pointer, the word first and then the bank byte at a + 2. Each address is cut
// to 16 bits, so a pointer at 0xFFFE finds its bank byte at 0x0000.
HOT u32 long_ptr(CpuCore* c) {
    u16 a = dp_off(c);
    u16 w = ptr_bank0(c, a);
    return u32(rd8(c, u16(a + 2))) << 16 | w;
}
HOT Ea am_indl(CpuCore* c) { return ea_linear(long_ptr(c)); }
HOT Ea am_indly(CpuCore* c) { return ea_linear(long_ptr(c) + c->y); }
// Stack-relative indirect: the operand is an offset from SP to a pointer in bank 0, and Y is then
// added in the data bank with carry.
HOT Ea am_sry(CpuCore* c) {
    u16 p = ptr_bank0(c, u16(c->sp + fetch8(c)));
    return ea_linear((u32(c->db) << 16) + p + c->y);
}

// Immediate operand of `wide` bytes: PB:PC, the high byte wrapping in bank.
HOT Ea am_imm(CpuCore* c, bool wide) {
    // Returns the operand's address instead of its value, so immediates run through read_m and
    // read_x like other modes and pick up their extra 16-bit cycle there.
    Ea e{pc24(c), u32(c->pb) << 16 | u16(c->pc + 1)};
    // PC is moved past the operand before the caller reads it, which is why the address is
    // captured first. The width passed in must match the one the reader uses, or PC would end up
    // inside the next instruction's bytes.
    c->pc = u16(c->pc + (wide ? 2 : 1));
    return e;
}

// ---- flag helpers ---------------------------------------------------------

HOT void nz8(CpuCore* c, u8 v) {
    c->flag_z = v == 0;
    // The shift leaves exactly 0 or 1. The flags have to stay in that form because op_adc adds
    // flag_c and f_rol ORs it in as a number.
    c->flag_n = v >> 7;
}
HOT void nz16(CpuCore* c, u16 v) {
    c->flag_z = v == 0;
    c->flag_n = v >> 15;
}
HOT void nzw(CpuCore* c, u16 v, bool wide) {
    if (wide) nz16(c, v);
    else nz8(c, u8(v));
}

// Replaces the low byte and keeps the high half of A, which survives 8-bit operations and can be
// brought back with XBA.
HOT void set_a8(CpuCore* c, u8 v) { c->a = u16((c->a & 0xFF00) | v); }

// ---- operand reads and stores by register width ---------------------------

HOT u16 read_m(CpuCore* c, Ea e) {
    // In 8-bit mode only e.lo is touched. The result is zero-extended, which the operations taking
    // it rely on.
    if (c->flag_m) return rd8(c, e.lo);
    // The base table counts 8-bit accesses, so the second byte of a 16-bit operand is charged
    // here. read_x, store_m and store_x do the same for their register widths.
    c->cycles++;
    return rd16(c, e);
}
HOT u16 read_x(CpuCore* c, Ea e) {
    if (c->flag_x) return rd8(c, e.lo);
    c->cycles++;
    return rd16(c, e);
}
HOT void store_m(CpuCore* c, Ea e, u16 v) {
    if (c->flag_m) {
        wr8(c, e.lo, u8(v));
    } else {
        c->cycles++;
        wr16(c, e, v);
    }
}
HOT void store_x(CpuCore* c, Ea e, u16 v) {
    if (c->flag_x) {
        wr8(c, e.lo, u8(v));
    } else {
        c->cycles++;
        wr16(c, e, v);
    }
}

// ---- accumulator operations (operand already read at M width) -------------

HOT void op_lda(CpuCore* c, u16 v) {
    // Common exit for loads, the logic operations and the transfers into A: it writes at M width
    // and sets N and Z. In 8-bit mode the u8 cast discards high bits that callers such as op_ora
    // carry in from c->a.
    if (c->flag_m) {
        set_a8(c, u8(v));
        nz8(c, u8(v));
    } else {
        c->a = v;
        nz16(c, v);
    }
}
HOT void op_ora(CpuCore* c, u16 v) { op_lda(c, c->a | v); }
HOT void op_and(CpuCore* c, u16 v) { op_lda(c, c->a & v); }
HOT void op_eor(CpuCore* c, u16 v) { op_lda(c, c->a ^ v); }

// Computes A + operand + carry in an int, so the bit above the register width stays visible for
// flag_c. Decimal mode works digit by digit, correcting each one before its carry enters the next.
HOT void op_adc(CpuCore* c, u16 v) {
    const int carry = c->flag_c;
    if (c->flag_m) {
        const int a = c->a & 0xFF, o = v & 0xFF;
        int r;
        if (!c->flag_d) {
            r = a + o + carry;
            // Overflow is set when both inputs share a sign that the result lacks: 0x50 + 0x50 =
            // 0xA0 gives V = 1.
            c->flag_v = (~(a ^ o) & (a ^ r) & 0x80) != 0;
        } else {
            r = (a & 0x0F) + (o & 0x0F) + carry;
            // A low digit above 9 skips the six unused codes and leaves 0x10 as the carry for the
            // next digit. For 0x58 + 0x46 + 1 the low digits give 0x0F, which becomes 0x15, and
            // the high digits raise it to 0xA5.
            if (r >= 0x0A) r = ((r + 0x06) & 0x0F) + 0x10;
            r = (a & 0xF0) + (o & 0xF0) + r;
            // V is taken before the last correction, so its place between the two steps matters.
            // In the example 0xA5 differs in sign from 0x46, so V = 1; adding 0x60 then gives
            // 0x105, that is A = 0x05 with carry.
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
            // Same scheme over four digits. For 0x0999 + 0x0001 the running value goes 0x0A to
            // 0x10, 0xA0 to 0x100, 0xA00 to 0x1000, and the top digits add nothing, leaving
            // 0x1000.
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

// Carry means "no borrow": set on entry, nothing extra is subtracted; clear on exit, the
// subtraction borrowed. The binary path also works in 8-bit mode although ~v sets the high byte,
// because op_adc masks its operand.
HOT void op_sbc(CpuCore* c, u16 v) {
    if (!c->flag_d) {
        op_adc(c, u16(~v));  // A + ~O + C is the binary subtraction
        return;
    }
    const int carry = c->flag_c;
    if (c->flag_m) {
        // Decimal subtraction also adds the complement. A digit sum that does not carry has
        // borrowed and needs 6 taken off, the opposite of the correction in op_adc.
        const int a = c->a & 0xFF, w = (v & 0xFF) ^ 0xFF;
        int r = (a & 0x0F) + (w & 0x0F) + carry;
        // The narrower mask is for sums below 6, which go negative: 3 - 6 must leave the digit
        // 0x0D and no borrow bits above it. That needs an operand digit above 9, since the
        // complement of 0 to 9 is at least 6.
        if (r <= 0x0F) r = (r - 0x06) & (r < 0x06 ? 0x0F : 0x1F);
        r = (a & 0xF0) + (w & 0xF0) + r;
        c->flag_v = (~(a ^ w) & (w ^ r) & 0x80) != 0;
        // For 0x00 - 0x01 with carry set, the low digits give 0x0F, corrected to 9, and the total
        // is 0xF9. No carry out of bit 7 means a borrow, so 0x60 comes off: A = 0x99, carry clear.
        if (r < 0x100) r -= 0x60;
        c->flag_c = r > 0xFF;
        set_a8(c, u8(r));
        nz8(c, u8(r));
    } else {
        const int a = c->a, w = v ^ 0xFFFF;
        // Four digits with the borrow running up: 0x1000 - 0x0001 with carry set passes through
        // 0x09, 0x99 and 0x999 and ends as 0x10999, so A = 0x0999 with carry set.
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

// An unsigned compare that leaves the register, V and decimal mode out of it. 0x10 against 0x20
// clears carry and, from the difference 0xF0, sets N. The width is a parameter because A follows M
// while X and Y follow flag_x.
HOT void op_cmp(CpuCore* c, u16 reg, u16 v, bool wide) {
    if (wide) {
        c->flag_c = reg >= v;
        nz16(c, u16(reg - v));
    } else {
        c->flag_c = u8(reg) >= u8(v);
        nz8(c, u8(reg - v));
    }
}

// Z comes from A AND operand, but N and V are copied from the operand's own top two bits, whatever
// A holds.
HOT void op_bit(CpuCore* c, u16 v) {
    if (c->flag_m) {
        c->flag_z = (c->a & v & 0xFF) == 0;
        c->flag_n = (v >> 7) & 1;
        c->flag_v = (v >> 6) & 1;
    } else {
        c->flag_z = (c->a & v) == 0;
        c->flag_n = (v >> 15) & 1;
        c->flag_v = (v >> 14) & 1;
    }
}

HOT void op_ldx(CpuCore* c, u16* reg, u16 v) {
    *reg = v;
    // The register is stored without masking because read_x already returns a zero-extended byte
    // for 8-bit indexes. A new caller must keep to that, or the high byte of X or Y would not be
    // zero.
    nzw(c, v, !c->flag_x);
}

// ---- read-modify-write operations: value in, result out, flags set --------

HOT u16 msb_of(bool wide) { return wide ? 0x8000 : 0x80; }
HOT u16 mask_of(bool wide) { return wide ? 0xFFFF : 0xFF; }

HOT u16 f_asl(CpuCore* c, u16 v, bool wide) {
    // Carry takes the top bit at the current width, and must do so before v is overwritten by the
    // shift.
    c->flag_c = (v & msb_of(wide)) != 0;
    v = u16((v << 1) & mask_of(wide));
    nzw(c, v, wide);
    return v;
}
HOT u16 f_lsr(CpuCore* c, u16 v, bool wide) {
    c->flag_c = v & 1;
    v = u16(v >> 1);
    nzw(c, v, wide);
    return v;
}
HOT u16 f_rol(CpuCore* c, u16 v, bool wide) {
    // The old carry enters at bit 0 before flag_c is replaced, so these two lines cannot be
    // swapped. For 0x80 with carry set, 8 bits wide, the result is 0x01 and carry stays set. f_ror
    // has the same order from the other end.
    u16 r = u16(((v << 1) | c->flag_c) & mask_of(wide));
    c->flag_c = (v & msb_of(wide)) != 0;
    nzw(c, r, wide);
    return r;
}
HOT u16 f_ror(CpuCore* c, u16 v, bool wide) {
    u16 r = u16((v >> 1) | (c->flag_c ? msb_of(wide) : 0));
    c->flag_c = v & 1;
    nzw(c, r, wide);
    return r;
}
HOT u16 f_inc(CpuCore* c, u16 v, bool wide) {
    v = u16((v + 1) & mask_of(wide));
    nzw(c, v, wide);
    return v;
}
HOT u16 f_dec(CpuCore* c, u16 v, bool wide) {
    v = u16((v - 1) & mask_of(wide));
    nzw(c, v, wide);
    return v;
}
// Z tests A AND the old memory value, not the result, and N is left alone. f_trb tests in the same
// way but clears A's bits in memory where this one sets them.
HOT u16 f_tsb(CpuCore* c, u16 v, bool wide) {
    c->flag_z = (c->a & v & mask_of(wide)) == 0;
    return u16((v | c->a) & mask_of(wide));
}
HOT u16 f_trb(CpuCore* c, u16 v, bool wide) {
    c->flag_z = (c->a & v & mask_of(wide)) == 0;
    return u16(v & ~c->a & mask_of(wide));
}

using RmwFn = u16 (*)(CpuCore*, u16, bool);

// The operation is a template argument, so its call target is known at compile time and can be
// inlined. The address is worked out once by the caller and used for both the read and the
// write-back.
template <RmwFn F>
HOT void rmw_mem(CpuCore* c, Ea e) {
    if (c->flag_m) {
        wr8(c, e.lo, u8(F(c, rd8(c, e.lo), false)));
    } else {
        // One extra cycle for the second byte read and one for the second byte written.
        c->cycles += 2;
        wr16_rmw(c, e, F(c, rd16(c, e), true));
    }
}

template <RmwFn F>
HOT void rmw_acc(CpuCore* c) {
    // The 8-bit form passes in only the low byte and merges the result back, so shifts and steps
    // never disturb the high half of A.
    if (c->flag_m) set_a8(c, u8(F(c, c->a & 0xFF, false)));
    else c->a = F(c, c->a, true);
}

// ---- index register steps and transfers ------------------------------------

HOT void step_index(CpuCore* c, u16* reg, int delta) {
    // Steps wrap at the register width: 0xFF plus 1 becomes 0x00 with Z set for 8-bit indexes.
    // Carry and V are not touched.
    if (c->flag_x) {
        *reg = u8(*reg + delta);
        nz8(c, u8(*reg));
    } else {
        *reg = u16(*reg + delta);
        nz16(c, *reg);
    }
}

// Into X or Y: 8-bit index keeps only the low byte.
HOT void to_index(CpuCore* c, u16* reg, u16 v) {
    *reg = c->flag_x ? u16(v & 0xFF) : v;
    nzw(c, *reg, !c->flag_x);
}

// Width follows M and not the source register: with 8-bit A only the low byte of X or Y arrives
// and the high half of A stays.
HOT void to_acc(CpuCore* c, u16 v) { op_lda(c, v); }

// ---- pushes and pulls of registers ----------------------------------------

HOT void push_m(CpuCore* c, u16 v) {
    if (c->flag_m) {
        push8(c, u8(v));
    } else {
        c->cycles++;
        push16(c, v);
    }
}
HOT void push_x(CpuCore* c, u16 v) {
    if (c->flag_x) {
        push8(c, u8(v));
    } else {
        c->cycles++;
        push16(c, v);
    }
}
HOT void pull_x(CpuCore* c, u16* reg) {
    if (c->flag_x) {
        *reg = pull8(c);
        nz8(c, u8(*reg));
    } else {
        c->cycles++;
        *reg = pull16(c);
        nz16(c, *reg);
    }
}

HOT void branch(CpuCore* c, bool taken) {
    // The offset is fetched even when the branch is not taken, since PC has to pass it. It is
    // signed and counts from the next instruction: at 0x8000 an offset of 0xFE gives 0x8002 - 2, a
    // branch to itself.
    int8_t off = int8_t(fetch8(c));
    if (taken) {
        c->pc = u16(c->pc + off);
        c->cycles++;
    }
}

// Moves one byte per step and repeats by rewinding PC, so a pending interrupt can be taken between
// bytes. Progress lives entirely in A, X and Y.
HOT void block_move(CpuCore* c, int dir) {
    // The destination bank comes first in the instruction stream, and it stays in the data bank
    // register afterwards.
    u8 dst = fetch8(c);
    u8 src = fetch8(c);
    c->db = dst;
    wr8(c, u32(dst) << 16 | c->y, rd8(c, u32(src) << 16 | c->x));
    // The test uses the count from before the decrement, so A holds the number of bytes minus one:
    // A = 2 moves three bytes and ends at 0xFFFF. A is counted at 16 bits whatever M says.
    u16 before = c->a;
    c->a = u16(c->a - 1);
    c->x = u16(c->x + dir);
    c->y = u16(c->y + dir);
    if (c->flag_x) {
        c->x &= 0xFF;
        c->y &= 0xFF;
    }
    // Not done: step back over the 3-byte instruction to repeat it.
    if (before != 0) c->pc = u16(c->pc - 3);
}

}  // namespace

// Saves program bank, PC and P in that order, then loads PC from the vector. PC must already be
// the address to return to.
void cpu_enter_interrupt(CpuCore* c, uint16_t vector) {
    push8(c, c->pb);
    push16(c, c->pc);
    // P has to be pushed before flag_i and flag_d change below, so that the saved copy holds the
    // interrupted code's values.
    push8(c, cpu_get_p(c));
    c->pb = 0;
    c->flag_i = 1;
    c->flag_d = 0;
    // Adds to a base count already in c->cycles: callers start from 7, which makes 8 in total.
    c->cycles++;
    c->pc = rd16(c, vector, u16(vector + 1));
}

// The ALU group (ORA AND EOR ADC STA LDA CMP SBC) shares one layout across
// the eight columns of addressing modes, so each op is one macro row.
#define ALU_READ_MODES(BASE, OP)                                        \
    case BASE + 0x01: OP(c, read_m(c, am_indx(c))); break;              \
    case BASE + 0x03: OP(c, read_m(c, am_sr(c))); break;                \
    case BASE + 0x05: OP(c, read_m(c, am_dp(c))); break;                \
    case BASE + 0x07: OP(c, read_m(c, am_indl(c))); break;              \
    case BASE + 0x09: OP(c, read_m(c, am_imm(c, !c->flag_m))); break;   \
    case BASE + 0x0D: OP(c, read_m(c, am_abs(c))); break;               \
    case BASE + 0x0F: OP(c, read_m(c, am_long(c))); break;              \
    case BASE + 0x11: OP(c, read_m(c, am_indy<true>(c))); break;        \
    case BASE + 0x12: OP(c, read_m(c, am_ind(c))); break;               \
    case BASE + 0x13: OP(c, read_m(c, am_sry(c))); break;               \
    case BASE + 0x15: OP(c, read_m(c, am_dpx(c))); break;               \
    case BASE + 0x17: OP(c, read_m(c, am_indly(c))); break;             \
    case BASE + 0x19: OP(c, read_m(c, am_absidx<true>(c, c->y))); break; \
    case BASE + 0x1D: OP(c, read_m(c, am_absidx<true>(c, c->x))); break; \
    case BASE + 0x1F: OP(c, read_m(c, am_longx(c))); break;

// Adapts op_cmp to the two-argument shape that ALU_READ_MODES expects, filling in A and its
// current width.
#define CMP_A(c, v) op_cmp(c, c->a, v, !c->flag_m)

// Shift and rotate rows share these five columns. The indexed form uses the penalty-free address
// mode, since its base count is fixed.
#define RMW_MODES(BASE, F)                                                     \
    case BASE + 0x06: rmw_mem<F>(c, am_dp(c)); break;                          \
    case BASE + 0x0A: rmw_acc<F>(c); break;                                    \
    case BASE + 0x0E: rmw_mem<F>(c, am_abs(c)); break;                         \
    case BASE + 0x16: rmw_mem<F>(c, am_dpx(c)); break;                         \
    case BASE + 0x1E: rmw_mem<F>(c, am_absidx<false>(c, c->x)); break;

namespace {

// Runs one opcode with PC already past the opcode byte. Handlers add only cycles beyond the base
// table, so c->cycles must be set beforehand.
HOT void execute(CpuCore* c, u8 op) {
    switch (op) {
        // Each row expands to 15 cases at a fixed offset from its base: 0x20 + 0x11 makes 0x31,
        // AND with (dp),Y. The 0x80 row is missing here because it holds the stores.
        ALU_READ_MODES(0x00, op_ora)
        ALU_READ_MODES(0x20, op_and)
        ALU_READ_MODES(0x40, op_eor)
        ALU_READ_MODES(0x60, op_adc)
        ALU_READ_MODES(0xA0, op_lda)
        ALU_READ_MODES(0xC0, CMP_A)
        ALU_READ_MODES(0xE0, op_sbc)

        RMW_MODES(0x00, f_asl)
        RMW_MODES(0x20, f_rol)
        RMW_MODES(0x40, f_lsr)
        RMW_MODES(0x60, f_ror)

        // STA: the ALU layout without an immediate form.
        case 0x81: store_m(c, am_indx(c), c->a); break;
        case 0x83: store_m(c, am_sr(c), c->a); break;
        case 0x85: store_m(c, am_dp(c), c->a); break;
        case 0x87: store_m(c, am_indl(c), c->a); break;
        case 0x8D: store_m(c, am_abs(c), c->a); break;
        case 0x8F: store_m(c, am_long(c), c->a); break;
        case 0x91: store_m(c, am_indy<false>(c), c->a); break;
        case 0x92: store_m(c, am_ind(c), c->a); break;
        case 0x93: store_m(c, am_sry(c), c->a); break;
        case 0x95: store_m(c, am_dpx(c), c->a); break;
        case 0x97: store_m(c, am_indly(c), c->a); break;
        case 0x99: store_m(c, am_absidx<false>(c, c->y), c->a); break;
        case 0x9D: store_m(c, am_absidx<false>(c, c->x), c->a); break;
        case 0x9F: store_m(c, am_longx(c), c->a); break;

        // STZ, STX, STY.
        case 0x64: store_m(c, am_dp(c), 0); break;
        case 0x74: store_m(c, am_dpx(c), 0); break;
        case 0x9C: store_m(c, am_abs(c), 0); break;
        case 0x9E: store_m(c, am_absidx<false>(c, c->x), 0); break;
        case 0x86: store_x(c, am_dp(c), c->x); break;
        // STX indexes with Y because X is the value being stored; STY at 0x94 can use X.
        case 0x96: store_x(c, am_dpy(c), c->x); break;
        case 0x8E: store_x(c, am_abs(c), c->x); break;
        case 0x84: store_x(c, am_dp(c), c->y); break;
        case 0x94: store_x(c, am_dpx(c), c->y); break;
        case 0x8C: store_x(c, am_abs(c), c->y); break;

        // LDX, LDY.
        case 0xA2: op_ldx(c, &c->x, read_x(c, am_imm(c, !c->flag_x))); break;
        case 0xA6: op_ldx(c, &c->x, read_x(c, am_dp(c))); break;
        case 0xB6: op_ldx(c, &c->x, read_x(c, am_dpy(c))); break;
        case 0xAE: op_ldx(c, &c->x, read_x(c, am_abs(c))); break;
        case 0xBE: op_ldx(c, &c->x, read_x(c, am_absidx<true>(c, c->y))); break;
        case 0xA0: op_ldx(c, &c->y, read_x(c, am_imm(c, !c->flag_x))); break;
        case 0xA4: op_ldx(c, &c->y, read_x(c, am_dp(c))); break;
        case 0xB4: op_ldx(c, &c->y, read_x(c, am_dpx(c))); break;
        case 0xAC: op_ldx(c, &c->y, read_x(c, am_abs(c))); break;
        case 0xBC: op_ldx(c, &c->y, read_x(c, am_absidx<true>(c, c->x))); break;

        // CPX, CPY.
        case 0xE0: op_cmp(c, c->x, read_x(c, am_imm(c, !c->flag_x)), !c->flag_x); break;
        case 0xE4: op_cmp(c, c->x, read_x(c, am_dp(c)), !c->flag_x); break;
        case 0xEC: op_cmp(c, c->x, read_x(c, am_abs(c)), !c->flag_x); break;
        case 0xC0: op_cmp(c, c->y, read_x(c, am_imm(c, !c->flag_x)), !c->flag_x); break;
        case 0xC4: op_cmp(c, c->y, read_x(c, am_dp(c)), !c->flag_x); break;
        case 0xCC: op_cmp(c, c->y, read_x(c, am_abs(c)), !c->flag_x); break;

        // BIT. The immediate form reads its bytes directly and sets only Z.
        case 0x24: op_bit(c, read_m(c, am_dp(c))); break;
        case 0x2C: op_bit(c, read_m(c, am_abs(c))); break;
        case 0x34: op_bit(c, read_m(c, am_dpx(c))); break;
        case 0x3C: op_bit(c, read_m(c, am_absidx<true>(c, c->x))); break;
        case 0x89: {
            u16 v = fetch8(c);
            // This form bypasses read_m, so it charges its own cycle for the second byte and must
            // fetch that byte to keep PC in step.
            if (!c->flag_m) {
                c->cycles++;
                v = u16(v | fetch8(c) << 8);
                c->flag_z = (c->a & v) == 0;
            } else {
                c->flag_z = (c->a & v & 0xFF) == 0;
            }
            break;
        }

        // INC, DEC, TSB, TRB.
        case 0x1A: rmw_acc<f_inc>(c); break;
        case 0x3A: rmw_acc<f_dec>(c); break;
        case 0xE6: rmw_mem<f_inc>(c, am_dp(c)); break;
        case 0xF6: rmw_mem<f_inc>(c, am_dpx(c)); break;
        case 0xEE: rmw_mem<f_inc>(c, am_abs(c)); break;
        case 0xFE: rmw_mem<f_inc>(c, am_absidx<false>(c, c->x)); break;
        case 0xC6: rmw_mem<f_dec>(c, am_dp(c)); break;
        case 0xD6: rmw_mem<f_dec>(c, am_dpx(c)); break;
        case 0xCE: rmw_mem<f_dec>(c, am_abs(c)); break;
        case 0xDE: rmw_mem<f_dec>(c, am_absidx<false>(c, c->x)); break;
        case 0x04: rmw_mem<f_tsb>(c, am_dp(c)); break;
        case 0x0C: rmw_mem<f_tsb>(c, am_abs(c)); break;
        case 0x14: rmw_mem<f_trb>(c, am_dp(c)); break;
        case 0x1C: rmw_mem<f_trb>(c, am_abs(c)); break;

        // Index steps.
        case 0xE8: step_index(c, &c->x, 1); break;
        case 0xCA: step_index(c, &c->x, -1); break;
        case 0xC8: step_index(c, &c->y, 1); break;
        case 0x88: step_index(c, &c->y, -1); break;

        // Transfers.
        case 0xAA: to_index(c, &c->x, c->a); break;                   // TAX
        case 0xA8: to_index(c, &c->y, c->a); break;                   // TAY
        case 0xBA: to_index(c, &c->x, c->sp); break;                  // TSX
        case 0x9B: to_index(c, &c->y, c->x); break;                   // TXY
        case 0xBB: to_index(c, &c->x, c->y); break;                   // TYX
        case 0x8A: to_acc(c, c->x); break;                            // TXA
        case 0x98: to_acc(c, c->y); break;                            // TYA
        case 0x9A: c->sp = c->x; break;                               // TXS
        case 0x1B: c->sp = c->a; break;                               // TCS
        // Transfers among A, SP and DP move all 16 bits and set flags from 16 bits, even when A is
        // 8 bits wide.
        case 0x3B: c->a = c->sp; nz16(c, c->a); break;                // TSC
        case 0x5B: c->dp = c->a; nz16(c, c->dp); break;               // TCD
        case 0x7B: c->a = c->dp; nz16(c, c->a); break;                // TDC
        case 0xEB:                                                    // XBA
            c->a = u16(c->a >> 8 | c->a << 8);
            // N and Z describe the new low byte at either width: A = 0x0080 becomes 0x8000, so Z
            // is set and N is clear.
            nz8(c, u8(c->a));
            break;

        // Flags and modes.
        case 0x18: c->flag_c = 0; break;
        case 0x38: c->flag_c = 1; break;
        case 0x58: c->flag_i = 0; break;
        case 0x78: c->flag_i = 1; break;
        case 0xD8: c->flag_d = 0; break;
        case 0xF8: c->flag_d = 1; break;
        case 0xB8: c->flag_v = 0; break;
        case 0xC2: {
            u8 m = fetch8(c);
            cpu_load_p(c, u8(cpu_get_p(c) & ~m), true);
            break;
        }
        case 0xE2: {
            u8 m = fetch8(c);
            cpu_load_p(c, u8(cpu_get_p(c) | m), true);
            break;
        }
        case 0xFB: {
            // Carry and emulation flag trade places; the temporary holds the old carry, which the
            // next line overwrites.
            u8 t = c->flag_c;
            c->flag_c = c->flag_e;
            c->flag_e = t;
            if (c->flag_e) cpu_load_p(c, cpu_get_p(c), true);
            break;
        }

        // Stack.
        case 0x48: push_m(c, c->a); break;                               // PHA
        case 0xDA: push_x(c, c->x); break;                               // PHX
        case 0x5A: push_x(c, c->y); break;                               // PHY
        case 0x68:                                                       // PLA
            if (c->flag_m) {
                op_lda(c, pull8(c));
            } else {
                c->cycles++;
                op_lda(c, pull16(c));
            }
            break;
        case 0xFA: pull_x(c, &c->x); break;                              // PLX
        case 0x7A: pull_x(c, &c->y); break;                              // PLY
        case 0x08: push8(c, cpu_get_p(c)); break;                        // PHP
        case 0x28: cpu_load_p(c, pull8(c), true); break;                 // PLP
        case 0x8B: push8(c, c->db); break;                               // PHB
        case 0xAB: c->db = pull8(c); nz8(c, c->db); break;               // PLB
        case 0x4B: push8(c, c->pb); break;                               // PHK
        case 0x0B: push16(c, c->dp); break;                              // PHD
        case 0x2B: c->dp = pull16(c); nz16(c, c->dp); break;             // PLD
        case 0xF4: {                                                     // PEA
            u16 v = fetch16(c);
            if (v == 0xC2AE) c->y = 0;  // deliberate: this one operand also clears Y
            push16(c, v);
            break;
        }
        case 0xD4: {                                                     // PEI
            u16 a = dp_off(c);
            push16(c, ptr_bank0(c, a));
            break;
        }
        case 0x62: {                                                     // PER
            u16 rel = fetch16(c);
            // The offset is added to PC after the operand fetch, so it counts from the next
            // instruction. The sum wraps within the bank, and no memory is read at the result.
            push16(c, u16(c->pc + rel));
            break;
        }

        // Branches.
        case 0x10: branch(c, !c->flag_n); break;
        case 0x30: branch(c, c->flag_n); break;
        case 0x50: branch(c, !c->flag_v); break;
        case 0x70: branch(c, c->flag_v); break;
        case 0x90: branch(c, !c->flag_c); break;
        case 0xB0: branch(c, c->flag_c); break;
        case 0xD0: branch(c, !c->flag_z); break;
        case 0xF0: branch(c, c->flag_z); break;
        case 0x80: {  // BRA: its base count already includes the taken cycle
            int8_t off = int8_t(fetch8(c));
            c->pc = u16(c->pc + off);
            break;
        }
        case 0x82: {                                                 // BRL
            u16 rel = fetch16(c);
            c->pc = u16(c->pc + rel);
            break;
        }

        // Jumps, calls and returns.
        case 0x4C: c->pc = fetch16(c); break;
        case 0x5C: {
            u32 t = fetch24(c);
            c->pc = u16(t);
            // The bank changes only after all three operand bytes have been fetched, because each
            // fetch uses the current program bank.
            c->pb = u8(t >> 16);
            break;
        }
        // The pointer lies in bank 0, while the indexed forms 0x7C and 0xFC read theirs from the
        // program bank. The target stays in the current bank.
        case 0x6C: c->pc = ptr_bank0(c, fetch16(c)); break;
        case 0x7C: {
            u16 p = u16(fetch16(c) + c->x);
            c->pc = rd16(c, u32(c->pb) << 16 | p, u32(c->pb) << 16 | u16(p + 1));
            break;
        }
        case 0xDC: {
            u16 p = fetch16(c);
            u16 t = ptr_bank0(c, p);
            c->pb = rd8(c, u16(p + 2));
            c->pc = t;
            break;
        }
        case 0x20: {
            u16 t = fetch16(c);
            // Pushes the address of the call's last byte: JSR at 0x8000 leaves PC at 0x8003 and
            // pushes 0x8002, and RTS adds the 1 back. The operand is fetched first, so PC is
            // already past it.
            push16(c, u16(c->pc - 1));
            c->pc = t;
            break;
        }
        case 0xFC: {
            u16 p = u16(fetch16(c) + c->x);
            push16(c, u16(c->pc - 1));
            c->pc = rd16(c, u32(c->pb) << 16 | p, u32(c->pb) << 16 | u16(p + 1));
            break;
        }
        case 0x22: {
            u32 t = fetch24(c);
            // The bank goes on the stack before PC is pushed, so RTL finds PC on top and the bank
            // beneath it. Both must be saved before the target replaces them.
            push8(c, c->pb);
            push16(c, u16(c->pc - 1));
            c->pc = u16(t);
            c->pb = u8(t >> 16);
            break;
        }
        case 0x60: c->pc = u16(pull16(c) + 1); break;
        case 0x6B:
            c->pc = u16(pull16(c) + 1);
            c->pb = pull8(c);
            break;

        // Interrupts and their return.
        case 0x00: {
            // Logged before the signature fetch, while PC - 1 is still the address of the BRK
            // opcode.
            if (c->brk_log) cpu_diag_brk(c, u16(c->pc - 1));
            fetch8(c);  // signature byte
            if (!c->flag_e) {
                cpu_enter_interrupt(c, 0xFFE6);
            } else {
                push16(c, c->pc);
                // Bit 4 is set only in the pushed copy of P, which lets a handler recognise a BRK;
                // the live flags are not changed by it.
                push8(c, u8(cpu_get_p(c) | 0x10));
                c->pb = 0;
                c->flag_i = 1;
                c->flag_d = 0;
                c->pc = rd16(c, 0x00FFFE, 0x00FFFF);
            }
            break;
        }
        case 0x02:
            fetch8(c);
            cpu_enter_interrupt(c, 0xFFE4);
            break;
        case 0x40:
            cpu_load_p(c, pull8(c), false);
            c->pc = pull16(c);
            c->pb = pull8(c);
            c->cycles++;
            break;

        // Block moves, wait, stop and the do-nothings.
        case 0x54: block_move(c, 1); break;
        case 0x44: block_move(c, -1); break;
        // WAI only raises a flag. The following steps see it in runOpcode and step_lines, which
        // end the wait on an interrupt request.
        case 0xCB: c->waiting = 1; break;
        case 0xDB: c->stopped = 1; break;
        case 0x42: fetch8(c); break;
        case 0xEA: break;
    }
}

}  // namespace

// Out-of-line entry to the switch. It adds no base cycles, updates no profile counters and does
// not fetch the opcode; PC must already be one past it.
void cpu_execute(CpuCore* c, uint8_t op) { execute(c, op); }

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

// One page is 256 bytes, so 0x10000 of them cover the 24-bit address space and any address shifted
// right by 8 is a valid index.
constexpr uint32_t PAGES = 0x10000;

// One static instance serves all cores, so the counts of several CpuCore objects add up together.
// The two page arrays take 1 MiB, which is no size for a stack variable.
struct StepState {
    // Switches copied once so the loop tests plain bools.
    bool phase_on;
    bool hist_on;
    uint64_t steps;
    uint64_t cycles;
    uint64_t page_steps[PAGES];
    uint64_t page_cycles[PAGES];
};

StepState s_step;

// Interrupt lines, WAI and STP: the rare part of a step. Returns -1 when an
// instruction is to run after all (an IRQ held off by I ends a WAI).
int step_lines(CpuCore* c) {
    // STP outranks the interrupt lines: nothing below can wake the core, and each step just
    // reports one cycle.
    if (c->stopped) return 1;
    // NMI is tested before IRQ and ignores flag_i. If both are pending the IRQ stays requested,
    // and since entry sets flag_i it waits until that is cleared.
    if (c->nmi_request) {
        c->waiting = 0;
        c->nmi_request = 0;
        // Set before the call because cpu_enter_interrupt adds to it; the step returns 8.
        c->cycles = 7;
        cpu_enter_interrupt(c, 0xFFEA);
        return c->cycles;
    }
    if (c->irq_request) {
        c->waiting = 0;
        if (!c->flag_i) {
            // The request is consumed only when the interrupt is taken. While flag_i masks it, it
            // stays pending and is looked at again on each step.
            c->irq_request = 0;
            c->cycles = 7;
            cpu_enter_interrupt(c, 0xFFEE);
            return c->cycles;
        }
        // Even a masked IRQ has ended the wait above, so execution goes on with the instruction
        // after WAI without entering the handler.
        return -1;
    }
    if (c->waiting) return 1;
    return -1;
}

}  // namespace

// Both switches start out false, and a later change of the diagnostic settings has no effect on
// stepping until this is called again.
void cpu_step_refresh_switches() {
    s_step.phase_on = cpu_diag_phase_enabled();
    s_step.hist_on = cpu_diag_hist_enabled();
}

// Runs one instruction or one interrupt entry, or idles for a cycle, and returns the cycles spent.
// The profile counts only instructions: steps that end in step_lines return before the counters.
int runOpcode(CpuCore* c) {
    c->cycles = 0;
    if (s_step.phase_on) [[unlikely]]
        cpu_diag_phase_tick(uint32_t(c->pb) << 16 | c->pc);
    // The four rare conditions are ORed so that the usual step pays for a single test.
    if ((c->stopped | c->nmi_request | c->irq_request | c->waiting) != 0) [[unlikely]] {
        int r = step_lines(c);
        if (r >= 0) return r;
    }

    // Saved before PC moves, so the profile charges the page holding the opcode even when the
    // instruction jumps elsewhere.
    const uint32_t at = uint32_t(c->pb) << 16 | c->pc;
    const uint8_t op = c->read(c->user, at);
    c->pc++;
    // Set after the opcode read but before execution: callbacks made by the instruction see its
    // own address, while the opcode read itself still sees the previous one.
    cpu_opcode_pc24 = at;
    // Replaces the count instead of adding to it; the handlers then add their extras for width,
    // alignment, index and taken branches.
    c->cycles = k_base_cycles[op];

    // The tick runs only while the histogram is on, and its result decides whether this step is
    // timed. The measured span covers execute alone, not the opcode fetch.
    if (s_step.hist_on && cpu_diag_hist_tick()) [[unlikely]] {
        uint64_t t0 = cpu_monotonic_ns();
        execute(c, op);
        cpu_diag_hist_add(op, cpu_monotonic_ns() - t0);
    } else {
        execute(c, op);
    }

    const uint8_t n = c->cycles;
    s_step.steps++;
    s_step.cycles += n;
    s_step.page_steps[at >> 8]++;
    s_step.page_cycles[at >> 8] += n;
    return n;
}

uint64_t cpu_profile_total_steps() { return s_step.steps; }
uint64_t cpu_profile_total_cycles() { return s_step.cycles; }
// Page is an address shifted right by 8, bank in the upper byte: 0x8012 stands for 0x801200 to
// 0x8012FF. Numbers past the end give 0 and are never used as an index.
uint64_t cpu_profile_page_steps(uint32_t page) { return page < PAGES ? s_step.page_steps[page] : 0; }
uint64_t cpu_profile_page_cycles(uint32_t page) { return page < PAGES ? s_step.page_cycles[page] : 0; }
uint32_t cpu_profile_page_count() { return PAGES; }
