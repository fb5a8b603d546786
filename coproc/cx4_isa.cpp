// The HG51B169 instruction set: decoding of one 16-bit word, the internal
// registers, 24-bit arithmetic with its flags, RAM/ROM access and control
// flow with the eight-entry call stack.
#include "coproc/cx4_internal.h"

namespace {

// Runs cached program words until the owed cycles run out or another state takes over.
// `cx4_run_program` takes a word from the active cache page, moves PC on, pays the fetch cycle and
// hands the word to `execute`, whose top six bits pick the operation. Operands go through
// `read_reg` and `write_reg`, where two register numbers start a delayed bus access instead of
// holding a value. That access finishes inside `cx4_spend` as later cycles pass, so the order of
// advancing, spending and executing decides which instruction first sees its data.
constexpr uint32_t M24 = 0xFFFFFF;
constexpr uint8_t k_shift[4] = {0, 1, 8, 16};

constexpr uint32_t k_constants[16] = {0x000000, 0xFFFFFF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                                      0x800000, 0x7FFFFF, 0x008000, 0x007FFF, 0xFF7FFF, 0xFFFF7F,
                                      0x010000, 0xFEFFFF, 0x000100, 0x00FEFF};

// Bit 23 moves up to bit 31 so that the arithmetic shift back copies it: 0xFFFFFF becomes -1.
inline int64_t sext24(uint32_t v) { return int64_t(int32_t(v << 8) >> 8); }

// The address is latched from MAR here, but a write takes its byte from MDR only when the wait
// ends, so MDR may still change in between. The wait follows the register number used, not the
// address. Arming again replaces an access still pending.
void arm_bus(Cx4* c, bool ram_timing, bool write) {
    Cx4Control& k = c->k;
    k.bus_enable = 1;
    k.bus_reading = write ? 0 : 1;
    k.bus_writing = write ? 1 : 0;
    k.bus_pending = uint8_t((ram_timing ? k.ram_wait : k.rom_wait) + 1);
    k.bus_address = c->g.mar & M24;
}

// Not a pure read: $2E and $2F start a bus read and return 0, with the byte arriving later in the
// low 8 bits of MDR. Callers therefore read an operand once per instruction. $20 gives the PC
// already moved past the current word.
uint32_t read_reg(Cx4* c, uint32_t n) {
    Cx4Regs& g = c->g;
    if (n >= 0x60) return g.r[n & 15];
    if (n >= 0x50) return k_constants[n & 15];
    switch (n) {
    case 0x01: return uint32_t(g.mul >> 24) & M24;
    case 0x02: return uint32_t(g.mul) & M24;
    case 0x03: return g.mdr;
    case 0x08: return g.rom_data;
    case 0x0C: return g.ram_data;
    case 0x13: return g.mar;
    case 0x1C: return g.dpr;
    case 0x20: return g.pc;
    case 0x28: return g.p;
    case 0x2E: arm_bus(c, false, false); return 0;
    case 0x2F: arm_bus(c, true, false); return 0;
    default: return 0;
    }
}

// Constants ($50-$5F) and unlisted numbers ignore the write. Writing $20 moves PC within the
// current page only and costs no extra cycles, unlike `jump`.
void write_reg(Cx4* c, uint32_t n, uint32_t v) {
    Cx4Regs& g = c->g;
    v &= M24;
    if (n >= 0x60) {
        g.r[n & 15] = v;
        return;
    }
    switch (n) {
    case 0x01: g.mul = (g.mul & 0xFFFFFF) | uint64_t(v) << 24; break;
    case 0x02: g.mul = (g.mul & 0xFFFFFF000000ull) | v; break;
    case 0x03: g.mdr = v; break;
    case 0x08: g.rom_data = v; break;
    case 0x0C: g.ram_data = v; break;
    case 0x13: g.mar = v; break;
    case 0x1C: g.dpr = v; break;
    case 0x20: g.pc = uint8_t(v); break;
    case 0x28: g.p = uint16_t(v & 0x7FFF); break;
    case 0x2E: arm_bus(c, false, true); break;
    case 0x2F: arm_bus(c, true, true); break;
    default: break;
    }
}

inline void flags_nz(Cx4Regs& g, uint32_t r) {
    g.n = uint8_t((r >> 23) & 1);
    g.z = uint8_t((r & M24) == 0);
}

// Both inputs must already be 24 bits wide, so that the carry shows up as bit 24 of the sum.
// 0xFFFFFF + 1 returns 0 with Z and C set; 0x7FFFFF + 1 returns 0x800000 with N and V set.
uint32_t add_flags(Cx4Regs& g, uint32_t x, uint32_t y) {
    const uint32_t z = x + y;
    g.n = uint8_t((z >> 23) & 1);
    g.z = uint8_t((z & M24) == 0);
    g.c = uint8_t(z > M24);
    g.v = uint8_t((((x ^ z) & ~(x ^ y)) >> 23) & 1);
    return z & M24;
}

// The overflow expression is the addition's, kept as the chip's model has
// it for subtraction too.
uint32_t sub_flags(Cx4Regs& g, uint32_t x, uint32_t y) {
    const int32_t z = int32_t(x) - int32_t(y);
    g.n = uint8_t((uint32_t(z) >> 23) & 1);
    g.z = uint8_t((uint32_t(z) & M24) == 0);
    // Carry means no borrow: 5 - 5 sets it, 3 - 5 clears it and returns 0xFFFFFE.
    g.c = uint8_t(z >= 0);
    g.v = uint8_t((((x ^ uint32_t(z)) & ~(x ^ y)) >> 23) & 1);
    return uint32_t(z) & M24;
}

// Twelve address bits cover 4 KiB but only 3 KiB exist, so 0xC00-0xFFF repeat 0x800-0xBFF: 3072
// gives 2048 and 4095 gives 3071.
inline uint32_t ram_index(uint32_t a) {
    a &= 0xFFF;
    return a > 3071 ? a - 1024 : a;
}

// Bit 9 makes the jump far by taking the page from P. Only the register changes here; the run loop
// notices the new page address before the next fetch and loads it. The two cycles come on top of
// the fetch.
void jump(Cx4* c, uint16_t w) {
    if (w & 0x200) c->g.page = c->g.p & 0x7FFF;
    c->g.pc = uint8_t(w);
    cx4_spend(c, 2);
}

// PC is already past the call word, so the saved pair is the return address; it must be stored
// before `jump` overwrites page and PC. With eight calls outstanding, a ninth drops the oldest
// entry.
void call(Cx4* c, uint16_t w) {
    for (int i = 7; i > 0; --i) c->stack[i] = c->stack[i - 1];
    c->stack[0] = (uint32_t(c->g.page) << 8) | c->g.pc;
    jump(c, w);
}

// The numbering Z, C, N, V matches the order of the conditional jump groups 3-6 and call groups
// 11-14.
bool flag_of(const Cx4Regs& g, uint32_t which) {
    switch (which) {
    case 0: return g.z;
    case 1: return g.c;
    case 2: return g.n;
    default: return g.v;
    }
}

uint32_t shift_count(uint32_t op) { return op & 31; }

[[gnu::always_inline]] inline void execute(Cx4* c, uint16_t w) {
    Cx4Regs& g = c->g;
    const uint32_t grp = w >> 10;
    const uint32_t v = w >> 8;
    const uint32_t imm = w & 0xFF;
    const uint32_t reg = w & 0x7F;
    // X, the accumulator shifted by {0, 1, 8, 16}, for the groups that
    // take it.
    const auto x = [&g, w] { return (g.a << k_shift[(w >> 8) & 3]) & M24; };
    switch (grp) {
    case 2: jump(c, w); break;
    case 3: case 4: case 5: case 6:
        if (flag_of(g, grp - 3)) jump(c, w);
        break;
    // Waits out the delayed access by paying its remaining cycles at once, which completes it. The
    // owed count may go negative; later time pays that back.
    case 7:
        if (c->k.bus_enable) {
            const uint32_t n = c->k.bus_pending;
            c->owed -= int64_t(n);
            cx4_bus_advance(c, n);
        }
        break;
    case 9: {
        static constexpr uint8_t k_skip_flag[4] = {3, 1, 0, 2};  // $24 V, $25 C, $26 Z, $27 N
        // Bit 0 is the flag value that causes the skip: $2601 skips when Z is set. Skipping uses
        // `cx4_advance`, so it can cross into the next cache page or halt there.
        if (flag_of(g, k_skip_flag[v & 3]) == bool(w & 1)) {
            cx4_advance(c);
            cx4_spend(c, 1);
        }
        break;
    }
    case 10: call(c, w); break;
    case 11: case 12: case 13: case 14:
        if (flag_of(g, grp - 11)) call(c, w);
        break;
    case 15:
        // Zeros shift in from the bottom, so a return with nothing on the stack goes to page 0, PC
        // 0.
        g.pc = uint8_t(c->stack[0]);
        g.page = uint16_t((c->stack[0] >> 8) & 0x7FFF);
        for (int i = 0; i < 7; ++i) c->stack[i] = c->stack[i + 1];
        c->stack[7] = 0;
        cx4_spend(c, 2);
        break;
    case 16: g.mar = (g.mar + 1) & M24; break;
    // Groups 18-21 compare: the difference is dropped and just the flags remain. The first two
    // subtract the shifted accumulator from the operand, the last two the reverse.
    case 18: sub_flags(g, read_reg(c, reg), x()); break;
    case 19: sub_flags(g, imm, x()); break;
    case 20: sub_flags(g, x(), read_reg(c, reg)); break;
    case 21: sub_flags(g, x(), imm); break;
    case 22:
        if (v == 0x59) {
            g.a = uint32_t(int32_t(int8_t(uint8_t(g.a)))) & M24;
            g.n = uint8_t((g.a >> 7) & 1);
            g.z = g.a == 0;
        } else if (v == 0x5A) {
            g.a = uint32_t(int32_t(int16_t(uint16_t(g.a)))) & M24;
            g.n = uint8_t((g.a >> 15) & 1);
            g.z = g.a == 0;
        }
        break;
    case 24:
        switch (v) {
        case 0x60: g.a = read_reg(c, reg) & M24; break;
        case 0x61: g.mdr = read_reg(c, reg) & M24; break;
        case 0x62: g.mar = read_reg(c, reg) & M24; break;
        default: g.p = uint16_t(g.r[w & 15] & 0x7FFF); break;
        }
        break;
    case 25:
        switch (v) {
        case 0x64: g.a = imm; break;
        case 0x65: g.mdr = imm; break;
        case 0x66: g.mar = imm; break;
        default: g.p = uint16_t(imm); break;
        }
        break;
    case 26:
    case 27: {
        // The lane picks which byte of the 24-bit RAM data register is replaced; the other two
        // stay. $6D05 with DPR 0x100 loads data RAM 0x105 into bits 8-15.
        const uint32_t lane = v & 3;
        if (lane == 3) break;
        const uint32_t a = ram_index(grp == 26 ? g.a : imm + g.dpr);
        g.ram_data = (g.ram_data & ~(0xFFu << (8 * lane))) | uint32_t(c->dram[a]) << (8 * lane);
        break;
    }
    case 28: cx4_rdrom(c, g.a & 0x3FF); break;
    case 29: cx4_rdrom(c, w & 0x3FF); break;
    case 31:
        // Two words build a 15-bit page for a far jump: $7C34 then $7D12 leave P at 0x1234.
        if (v == 0x7C) g.p = uint16_t((g.p & 0x7F00) | imm);
        else if (v == 0x7D) g.p = uint16_t((g.p & 0x00FF) | (imm & 0x7F) << 8);
        break;
    case 32: g.a = add_flags(g, read_reg(c, reg) & M24, x()); break;
    case 33: g.a = add_flags(g, imm, x()); break;
    case 34: g.a = sub_flags(g, read_reg(c, reg) & M24, x()); break;
    case 35: g.a = sub_flags(g, imm, x()); break;
    case 36: g.a = sub_flags(g, x(), read_reg(c, reg) & M24); break;
    case 37: g.a = sub_flags(g, x(), imm); break;
    case 38: g.mul = uint64_t(sext24(g.a) * sext24(read_reg(c, reg) & M24)) & 0xFFFFFFFFFFFFull; break;
    // The immediate is unsigned while the accumulator is signed, so 0xFF multiplies by 255, not by
    // -1.
    case 39: g.mul = uint64_t(int64_t(imm) * sext24(g.a)) & 0xFFFFFFFFFFFFull; break;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: {
        // Even groups take a register and odd ones the immediate, here and in the shifts below.
        const uint32_t op = (grp & 1) ? imm : read_reg(c, reg) & M24;
        uint32_t r;
        switch ((grp - 40) >> 1) {
        case 0: r = ~(x() ^ op) & M24; break;
        case 1: r = x() ^ op; break;
        case 2: r = x() & op; break;
        default: r = x() | op; break;
        }
        g.a = r;
        flags_nz(g, r);
        break;
    }
    case 48: case 49: case 50: case 51: case 52: case 53: case 54: case 55: {
        // Counts run from 0 to 31. In all four shifts a count above 24 leaves the value as it was,
        // and 24 itself shifts everything out, except in the rotate, where it is a full turn.
        uint32_t k = shift_count((grp & 1) ? imm : read_reg(c, reg));
        uint32_t a = g.a & M24;
        switch ((grp - 48) >> 1) {
        case 0:
            if (k > 24) k = 0;
            a = a >> k;
            break;
        case 1:
            if (k == 24) a = (a & 0x800000) ? M24 : 0;
            else if (k < 24) a = uint32_t(sext24(a) >> k) & M24;
            break;
        case 2:
            if (k != 0 && k < 24) a = ((a >> k) | (a << (24 - k))) & M24;
            break;
        default:
            if (k > 24) k = 0;
            a = (a << k) & M24;
            break;
        }
        g.a = a;
        flags_nz(g, a);
        break;
    }
    case 56:
        if (v == 0xE0) write_reg(c, reg, g.a);
        else if (v == 0xE1) write_reg(c, reg, g.mdr);
        break;
    case 58:
    case 59: {
        const uint32_t lane = v & 3;
        if (lane == 3) break;
        const uint32_t a = ram_index(grp == 58 ? g.a : imm + g.dpr);
        c->dram[a] = uint8_t(g.ram_data >> (8 * lane));
        break;
    }
    case 60: {
        // The exchange leaves the flags alone.
        const uint32_t t = g.a;
        g.a = g.r[w & 15] & M24;
        g.r[w & 15] = t;
        break;
    }
    case 62:
        g.a = 0;
        g.p = 0;
        g.ram_data = 0;
        g.dpr = 0;
        break;
    case 63: cx4_halt(c); break;
    default: break;
    }
}

}  // namespace

void cx4_execute(Cx4* c, uint16_t w) { execute(c, w); }

void cx4_run_program(Cx4* c, int64_t* guard) {
    Cx4Control& k = c->k;
    // Tested before every word, since the last one may have halted the chip. One owed cycle is
    // enough to start an instruction, which then runs in full.
    while (c->owed >= 1 && !k.lock && !k.suspend && !k.cache_load_pending && !k.dma_pending && !k.halted) {
        if (--*guard < 0) return;
        // The page is normally cached already: check that here and leave
        // the choice of cache page to the full load.
        const uint32_t addr = (uint32_t(c->g.page) * 512 + k.program_base) & 0xFFFFFF;
        // The load fails when both cache pages are locked and neither holds this address.
        if (k.cached_address[k.cache_page & 1] != addr && !cx4_cache_load(c)) {
            cx4_halt(c);
            return;
        }
        // The word is copied out before PC advances, because passing word 255 can refill a cache
        // page. It still executes if that advance halts the chip.
        const uint16_t w = c->cache[k.cache_page & 1][c->g.pc];
        cx4_advance(c);
        // Paid before executing, so an access that ends on this cycle has its byte in MDR for this
        // instruction, and one armed by it starts counting with the next word.
        cx4_spend(c, 1);
        c->instructions++;
        execute(c, w);
    }
}
