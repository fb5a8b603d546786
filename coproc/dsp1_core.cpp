// The uPD77C25 interpreter: one instruction per DSP cycle. Every field of an
// instruction word indexes a table of its own width, so any firmware word
// runs without reaching outside the chip's arrays.
#include <cstdio>

#include "coproc/dsp1_internal.h"

namespace {

// Executes firmware words against the registers, flags and data RAM of the object. step fetches a
// word, moves the program counter on, and uses the top two bits to choose a jump, an immediate
// load, or a combined operation that reads a source, runs the ALU and writes a destination.
// dsp1_core_run repeats this for the number of cycles that dsp1_run has worked out. The
// interpreter meets the S-CPU ports in DR, RQM, DRC and DRS: touching DR raises RQM, and a
// completed port transfer lowers it.
inline uint16_t sr_word(const Dsp1* d) { return dsp1_status_word(d); }

// Bits of SR that a DST 7 write changes; RQM keeps its value and DRS is
// only ever cleared (while DRC is set).
inline void sr_write(Dsp1* d, uint16_t v) {
    Dsp1Regs& r = d->r;
    r.p0 = v & 1;
    r.p1 = (v >> 1) & 1;
    r.ei = (v >> 7) & 1;
    r.sic = (v >> 8) & 1;
    r.soc = (v >> 9) & 1;
    r.drc = (v >> 10) & 1;
    r.dma = (v >> 11) & 1;
    r.usf0 = (v >> 13) & 1;
    r.usf1 = (v >> 14) & 1;
    r.drs = uint8_t(r.drc ? 0 : r.drs);
}

// Reads have no side effect except source 8, which takes DR and raises RQM to ask for the next
// transfer; source 9 reads the same register without that signal.
[[gnu::always_inline]] inline uint16_t read_src(Dsp1* d, uint32_t src) {
    Dsp1Regs& r = d->r;
    switch (src) {
    case 0: return uint16_t(r.trb);
    case 1: return uint16_t(r.a);
    case 2: return uint16_t(r.b);
    case 3: return uint16_t(r.tr);
    case 4: return r.dp;
    case 5: return r.rp;
    case 6: return uint16_t(d->drom[r.rp & 1023]);
    // The limit to clamp A to after an overflow. 0x7FFF + 1 gives 0x8000 and sets S1, so this
    // yields 0x7FFF, the positive limit.
    case 7: return d->fa.s1 ? 0x7FFF : 0x8000;
    case 8: r.rqm = 1; return r.dr;
    case 9: return r.dr;
    case 10: return sr_word(d);
    case 11:
    case 12: return uint16_t(r.si);
    case 13: return uint16_t(r.k);
    case 14: return uint16_t(r.l);
    default: return uint16_t(d->dram[r.dp & 255]);
    }
}

// The multiplier's outputs follow K and L; they change only when those do.
inline void multiply(Dsp1Regs& r) {
    const int32_t kl = int32_t(r.k) * int32_t(r.l);
    // M takes bits 30 to 15 of the product and N the low 15 bits shifted up by one: K = L = 0x4000
    // gives M = 0x2000 and N = 0. The shift is done unsigned because -32768 squared, doubled, does
    // not fit int32_t.
    r.m = int16_t(kl >> 15);
    r.n = int16_t(uint32_t(kl) << 1);
}

[[gnu::always_inline]] inline void write_dst(Dsp1* d, uint32_t dst, uint16_t v) {
    Dsp1Regs& r = d->r;
    switch (dst) {
    case 0: break;
    case 1: r.a = int16_t(v); break;
    case 2: r.b = int16_t(v); break;
    case 3: r.tr = int16_t(v); break;
    case 4: r.dp = v & 0xFF; break;
    case 5: r.rp = v & 0x3FF; break;
    case 6: r.dr = v; r.rqm = 1; break;
    case 7: sr_write(d, v); break;
    case 8:
    case 9: r.so = int16_t(v); break;
    case 10: r.k = int16_t(v); multiply(r); break;
    // Destinations 11 and 12 load both factors at once. Destination 12 takes K from RAM with bit 6
    // of the address forced on, so DP = 0x05 reads word 0x45.
    case 11: r.k = int16_t(v); r.l = d->drom[r.rp & 1023]; multiply(r); break;
    case 12: r.l = int16_t(v); r.k = d->dram[(r.dp | 0x40) & 255]; multiply(r); break;
    case 13: r.l = int16_t(v); multiply(r); break;
    case 14: r.trb = int16_t(v); break;
    default: d->dram[r.dp & 255] = int16_t(v); break;
    }
}

// Works on the chosen accumulator and its own flags, but takes the carry input from the other
// accumulator's flags, so a 32-bit sum can be split over A and B. Operation 0 must not get here,
// since the default case would swap bytes; step filters it out.
[[gnu::always_inline]] inline void alu(Dsp1* d, uint32_t op, uint32_t psel, uint32_t asl, uint16_t bus) {
    Dsp1Regs& r = d->r;
    int16_t* acc = asl ? &r.b : &r.a;
    Dsp1Flags& f = asl ? d->fb : d->fa;
    const Dsp1Flags& other = asl ? d->fa : d->fb;
    uint16_t p;
    switch (psel) {
    case 0: p = uint16_t(d->dram[r.dp & 255]); break;
    case 1: p = bus; break;
    case 2: p = uint16_t(r.m); break;
    default: p = uint16_t(r.n); break;
    }
    const uint16_t q = uint16_t(*acc);
    uint16_t res = 0;
    bool arith = false;
    switch (op) {
    case 1: res = q | p; break;
    case 2: res = q & p; break;
    case 3: res = q ^ p; break;
    case 4: res = uint16_t(q - p); arith = true; break;
    case 5: res = uint16_t(q + p); arith = true; break;
    case 6: res = uint16_t(q - p - other.c); arith = true; break;
    case 7: res = uint16_t(q + p + other.c); arith = true; break;
    // p is replaced by 1 so that the overflow and carry formulas below also hold for decrement and
    // increment.
    case 8: p = 1; res = uint16_t(q - 1); arith = true; break;
    case 9: p = 1; res = uint16_t(q + 1); arith = true; break;
    case 10: res = uint16_t(~q); break;
    case 11: res = uint16_t(int16_t(q) >> 1); break;
    case 12: res = uint16_t(q << 1 | other.c); break;
    case 13: res = uint16_t(q << 2 | 3); break;
    case 14: res = uint16_t(q << 4 | 15); break;
    default: res = uint16_t(q << 8 | q >> 8); break;
    }
    const uint8_t old_ov1 = f.ov1;
    f.s0 = uint8_t(res >> 15);
    f.z = uint8_t(op == 13 || op == 14 ? 0 : res == 0);
    // S1 freezes while OV1 is set, so it keeps the sign of the result that first overflowed.
    if (!old_ov1) f.s1 = f.s0;
    if (arith) {
        const bool sub = op == 4 || op == 6 || op == 8;
        const uint16_t v = sub ? uint16_t((q ^ p) & (q ^ res)) : uint16_t((q ^ res) & (p ^ res));
        f.ov0 = uint8_t(v >> 15);
        // Bit 15 of q ^ p ^ res is the carry into the top bit; combined with the overflow it gives
        // the carry or borrow out. 0xFFFF + 1 has no overflow but sets C.
        f.c = uint8_t(f.ov0 ^ ((q ^ p ^ res) >> 15));
        // A second overflow in the opposite direction cancels the first. After 0x7FFF + 1,
        // subtracting 1 from 0x8000 overflows back to 0x7FFF; S0 is 0 while S1 is still 1, so OV1
        // clears.
        if (f.ov0 && old_ov1) f.ov1 = uint8_t(f.s1 == f.s0);
        else f.ov1 = uint8_t(old_ov1 | f.ov0);
    } else {
        f.ov0 = f.ov1 = 0;
        if (op == 11) f.c = q & 1;
        else if (op == 12) f.c = uint8_t(q >> 15);
        else f.c = 0;
    }
    *acc = int16_t(res);
}

// Tests conditional jumps only. step handles the unconditional jumps, the calls and the jump
// through SO beforehand, and an unknown code does not jump.
[[gnu::always_inline]] inline bool branch_taken(const Dsp1* d, uint32_t brch) {
    const Dsp1Regs& r = d->r;
    const Dsp1Flags& a = d->fa;
    const Dsp1Flags& b = d->fb;
    switch (brch) {
    case 0x080: return !a.c;
    case 0x082: return a.c;
    case 0x084: return !b.c;
    case 0x086: return b.c;
    case 0x088: return !a.z;
    case 0x08A: return a.z;
    case 0x08C: return !b.z;
    case 0x08E: return b.z;
    case 0x090: return !a.ov0;
    case 0x092: return a.ov0;
    case 0x094: return !b.ov0;
    case 0x096: return b.ov0;
    case 0x098: return !a.ov1;
    case 0x09A: return a.ov1;
    case 0x09C: return !b.ov1;
    case 0x09E: return b.ov1;
    case 0x0A0: return !a.s0;
    case 0x0A2: return a.s0;
    case 0x0A4: return !b.s0;
    case 0x0A6: return b.s0;
    case 0x0A8: return !a.s1;
    case 0x0AA: return a.s1;
    case 0x0AC: return !b.s1;
    case 0x0AE: return b.s1;
    case 0x0B0: return (r.dp & 15) == 0;
    case 0x0B1: return (r.dp & 15) != 0;
    case 0x0B2: return (r.dp & 15) == 15;
    case 0x0B3: return (r.dp & 15) != 15;
    case 0x0B4: return !r.siack;
    case 0x0B6: return r.siack;
    case 0x0B8: return !r.soack;
    case 0x0BA: return r.soack;
    case 0x0BC: return !r.rqm;
    case 0x0BE: return r.rqm;
    default: return false;
    }
}

[[gnu::always_inline]] inline void step(Dsp1* d) {
    Dsp1Regs& r = d->r;
    const uint8_t rqm_before = r.rqm;
    const uint32_t w = d->prog[r.pc & 2047];
    r.pc = uint16_t((r.pc + 1) & 2047);
    bool rqm_jump = false;
    switch ((w >> 22) & 3) {
    case 2: {
        const uint32_t brch = (w >> 13) & 0x1FF;
        const uint16_t na = uint16_t((w >> 2) & 0x7FF);
        if (brch == 0x100 || brch == 0x101) {
            r.pc = na;
        } else if (brch == 0x140 || brch == 0x141) {
            // The program counter already points past the call, so that is the address pushed. The
            // stack pointer wraps at 16, and a 17th nested call overwrites the oldest entry.
            r.stack[r.sp & 15] = r.pc;
            r.sp = uint8_t((r.sp + 1) & 15);
            r.pc = na;
        } else if (brch == 0x000) {
            r.pc = uint16_t(r.so) & 2047;
        } else {
            rqm_jump = brch == 0x0BC || brch == 0x0BE;
            if (branch_taken(d, brch)) r.pc = na;
        }
        break;
    }
    case 3:
        write_dst(d, w & 15, uint16_t(w >> 6));
        break;
    default: {
        const uint32_t dst = w & 15;
        // The source is read before the ALU runs and the destination is written after it. A move
        // therefore carries the old accumulator, a move into the same accumulator replaces the ALU
        // result, and the ALU sees M and N from before a new K or L.
        const uint16_t bus = read_src(d, (w >> 4) & 15);
        const uint32_t op = (w >> 16) & 15;
        if (op) alu(d, op, (w >> 20) & 3, (w >> 15) & 1, bus);
        write_dst(d, dst, bus);
        // A DP value just loaded through destination 4 is not modified. Otherwise the low four
        // bits step and wrap on their own, and the high four are XORed: 0x2F with an increment and
        // mask 3 becomes 0x10.
        if (dst != 4) {
            uint16_t lo = r.dp & 15;
            switch ((w >> 13) & 3) {
            case 1: lo = (lo + 1) & 15; break;
            case 2: lo = (lo - 1) & 15; break;
            case 3: lo = 0; break;
            default: break;
            }
            r.dp = uint16_t(((r.dp & 0xF0) | lo) ^ (((w >> 9) & 15) << 4));
        }
        if (dst != 5 && ((w >> 8) & 1)) r.rp = uint16_t((r.rp - 1) & 1023);
        // Class 1 is the same operation followed by a return, which pops after all other effects.
        if ((w >> 22) & 1) {
            r.sp = uint8_t((r.sp - 1) & 15);
            r.pc = r.stack[r.sp] & 2047;
        }
        break;
    }
    }
    d->cycles++;
    if (!rqm_jump && !rqm_before && r.rqm && dsp1_timing_trace_on()) [[unlikely]]
        dsp1_trace_rqm_rise(d);
}

}  // namespace

void dsp1_core_step(Dsp1* d) { step(d); }

void dsp1_core_run(Dsp1* d, int64_t n) {
    for (int64_t i = 0; i < n; ++i) step(d);
}

void dsp1_trace_rqm_rise(Dsp1* d) {
    Dsp1Trace& t = d->trace;
    std::fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", t.command, unsigned(t.stage),
                 (unsigned long long)(d->cycles - t.stamp));
    uint8_t params = 0;
    // The command byte makes stage 1 and each parameter word adds one, so a command with two
    // parameters reaches stage 3 after its last word. The time from there to RQM is the
    // computation itself.
    if (dsp1_hle_command_shape(t.command, &params, nullptr) && t.stage == params + 1u) {
        std::fprintf(stderr, "[dsp1-compute] command=%02x input=", t.command);
        for (uint8_t i = 0; i < t.input_count && i < 7; ++i)
            std::fprintf(stderr, "%s%04x", i ? "," : "", unsigned(t.inputs[i]));
        std::fprintf(stderr, " dsp_cycles=%llu\n", (unsigned long long)(d->cycles - t.stamp));
    }
}
