// Hand-written in the shape of a translator's output: each variant runs
// its prologue, then per instruction its bus accesses, insn_bus_cost, the
// charge and the deadline test, and leaves through the return protocol.
// Its bus accesses and other neighbours go through VARN_CALL as the
// contract's helpers do: by name where it is compiled as a program's
// routines are (the bridge tests, the prologue bench), through the routine
// link where a test compiles it with ZEP_ROUTINE_SEAM (the contract tests,
// whose fakes then see them beside the contract's own).
#include "tests/cpu/fixture_family.h"

namespace {

// Offsets are joined to the program bank held at the moment of the call: PB = 0xC0 and 0x8009 give
// 0xC08009. No offset can carry into the bank byte.
inline uint32_t at(const CpuRegs* r, uint16_t offset) { return uint32_t(r->PB) << 16 | offset; }

// N and Z live twice, as the fields n and z and as bits of P, so both forms are written together.
// The mask 0x7D clears bits 7 and 1 and keeps the rest: v = 0x80 sets n and bit 7, v = 0 sets z
// and bit 1.
inline void set_nz8(CpuRegs* r, uint8_t v) {
    r->n = v >> 7;
    r->z = v == 0;
    r->P = uint8_t((r->P & 0x7D) | (v & 0x80) | (v == 0 ? 0x02 : 0));
}

// The sign is bit 15 here and is shifted down to bit 7 of P, so 0x8000 yields 0x80. Zero is tested
// over the whole word: 0x0100 is not zero although its low byte is.
inline void set_nz16(CpuRegs* r, uint16_t v) {
    r->n = v >> 15;
    r->z = v == 0;
    r->P = uint8_t((r->P & 0x7D) | ((v >> 8) & 0x80) | (v == 0 ? 0x02 : 0));
}

// The cost is looked up for the full address in data bank DB. Callers cut addr + 1 to 16 bits
// first, so the second byte of a word stays in the same bank.
inline uint32_t data_cycles(const CpuRegs* r, uint16_t addr) {
    return access_cycles(uint32_t(r->DB) << 16 | addr);
}

// With no bank byte added the address lies in bank 0, where the stack is. The indirect jumps use
// this for their pointer bytes too, which also sit in bank 0.
inline uint32_t stack_cycles(uint16_t addr) { return access_cycles(addr); }

// LDA #imm in an M1 variant.
inline void lda_imm8(CpuRegs* r, uint8_t v) {
    // Only the low byte of A changes with m set: A = 0xAB00 and v = 0x12 leave 0xAB12.
    r->A = uint16_t((r->A & 0xFF00) | v);
    set_nz8(r, v);
}

// STA abs: 8-bit when m is set.
inline uint32_t sta_abs(CpuRegs* r, uint16_t addr, uint32_t pf) {
    // The width follows r->m at run time, not the caller's variant suffix, so the same helper
    // serves M1X1 and M0X0 routines.
    if (r->m) {
        // pf is the cost of fetching one instruction byte, here three. The sum is stored before
        // the bus access and read again after it for the charge, so keep this order in every
        // instruction.
        insn_bus_cost = 3 * pf + data_cycles(r, addr);
        VARN_CALL(bus_write8)(r, r->DB, addr, uint8_t(r->A));
        return tick4(r, insn_bus_cost);
    }
    // Each byte of the word is priced on its own, and 0xFFFF wraps to 0x0000 for the second. That
    // adds one access to the 8-bit form, hence tick5 instead of tick4.
    insn_bus_cost = 3 * pf + data_cycles(r, addr) + data_cycles(r, uint16_t(addr + 1));
    VARN_CALL(bus_write16)(r, r->DB, addr, r->A);
    return tick5(r, insn_bus_cost);
}

// INC abs with m set: read, internal cycle, write.
inline uint32_t inc_abs8(CpuRegs* r, uint16_t addr, uint32_t pf) {
    // The read and the write hit the same address, so one lookup is counted twice.
    const uint32_t d = data_cycles(r, addr);
    insn_bus_cost = 3 * pf + 2 * d;
    // The cast wraps 0xFF to 0x00, which set_nz8 then reports as zero.
    const uint8_t v = uint8_t(VARN_CALL(bus_read8)(r, r->DB, addr) + 1);
    VARN_CALL(bus_write8)(r, r->DB, addr, v);
    set_nz8(r, v);
    // An internal cycle costs 6 in this family. Three fetches, a read, a write and that cycle make
    // the six of tick6.
    return tick6(r, insn_bus_cost + 6);
}

// PLA with m set.
inline uint32_t pla8(CpuRegs* r, uint32_t pf) {
    // S points at the next free byte, so the value to pull is at S + 1. The sum wraps at 16 bits,
    // and S itself moves only after the read.
    const uint16_t s = uint16_t(r->S + 1);
    insn_bus_cost = pf + stack_cycles(s);
    const uint8_t v = VARN_CALL(bus_read8)(r, 0, s);
    r->S = s;
    r->A = uint16_t((r->A & 0xFF00) | v);
    set_nz8(r, v);
    // The 12 is two internal cycles; with the fetch and the pull they make four.
    return tick4(r, insn_bus_cost + 12);
}

// PHA with m set.
inline uint32_t pha8(CpuRegs* r, uint32_t pf) {
    // A push writes at S and then lowers it: with S = 0x01FF the byte lands at 0x01FF and S
    // becomes 0x01FE.
    insn_bus_cost = pf + stack_cycles(r->S);
    VARN_CALL(bus_write8)(r, 0, r->S, uint8_t(r->A));
    r->S = uint16_t(r->S - 1);
    return tick3(r, insn_bus_cost + 6);
}

// PEA: one word written at S - 1.
inline uint32_t pea(CpuRegs* r, uint16_t value, uint32_t pf) {
    // With S = 0x01FF the low byte goes to 0x01FE, the high byte to 0x01FF, and S ends at 0x01FD.
    // This is the layout an RTS pulls, which lets PEA plant a return address.
    const uint16_t lo = uint16_t(r->S - 1);
    insn_bus_cost = 3 * pf + stack_cycles(lo) + stack_cycles(r->S);
    VARN_CALL(bus_write16)(r, 0, lo, value);
    r->S = uint16_t(r->S - 2);
    return tick5(r, insn_bus_cost);
}

// JSR abs charge: opcode and operand, an internal cycle, two pushes.
inline void charge_jsr(CpuRegs* r, uint32_t pf) {
    // The push addresses are taken from the current S, so the charge must come before the call
    // moves it. Nothing is returned: unlike the tick helpers, tick_transfer gives no stop result
    // to test here.
    insn_bus_cost = 3 * pf + stack_cycles(r->S) + stack_cycles(uint16_t(r->S - 1));
    tick_transfer(r, 6, insn_bus_cost + 6);
}

// JSL long charge: four fetches, three pushes, an internal cycle.
inline void charge_jsl(CpuRegs* r, uint32_t pf) {
    // Four fetches, three pushes and one internal cycle add up to the 8.
    insn_bus_cost = 4 * pf + stack_cycles(r->S) + stack_cycles(uint16_t(r->S - 1)) +
                    stack_cycles(uint16_t(r->S - 2));
    tick_transfer(r, 8, insn_bus_cost + 6);
}

// RTS charge: opcode, two pulls, three internal cycles.
inline void charge_rts(CpuRegs* r, uint32_t pf) {
    // The pulls are priced at S + 1 and S + 2, which is right only while S still points below the
    // return address. Charge first, then return.
    insn_bus_cost = pf + stack_cycles(uint16_t(r->S + 1)) + stack_cycles(uint16_t(r->S + 2));
    tick_transfer(r, 6, insn_bus_cost + 18);
}

// RTL charge: opcode, three pulls, two internal cycles.
inline void charge_rtl(CpuRegs* r, uint32_t pf) {
    // Same order as for RTS, with a third pull for the bank byte.
    insn_bus_cost = pf + stack_cycles(uint16_t(r->S + 1)) + stack_cycles(uint16_t(r->S + 2)) +
                    stack_cycles(uint16_t(r->S + 3));
    tick_transfer(r, 6, insn_bus_cost + 12);
}

// The 2 is the size of the return address in bytes, where the RTL path passes 3. `site` is the
// address of the RTS itself, not of what follows.
inline uint32_t rts(CpuRegs* r, const VarnFrame* f, uint16_t site, uint32_t pf) {
    charge_rts(r, pf);
    return varn_return(r, f, 2, at(r, site));
}

// JSR abs to a routine of the same bank, with the result protocol of a
// direct call. `next` is the offset after the call.
inline uint32_t jsr(CpuRegs* r, const RoutineFn v[4], uint16_t target, uint16_t site,
                    uint32_t pf, bool* leave) {
    // The charge reads S, so it precedes varn_call.
    charge_jsr(r, pf);
    uint32_t res = varn_call(r, v, at(r, target), at(r, site), 2);
    *leave = true;
    // Zero means the callee came back to this call and the routine goes on. Any other value ends
    // this routine too, which hands its own caller one less. A result of 1 becomes 0, which looks
    // like a normal return, so `leave` has to carry the decision separately.
    if (res != 0) {
        varn_stack_pop();
        return res - 1;
    }
    // JSR is three bytes long, so a call at 0x8020 continues at 0x8023. A nonzero answer here
    // leaves with `leave` still true.
    if (uint32_t y = varn_after_call(r, at(r, uint16_t(site + 3)))) return y;
    *leave = false;
    return 0;
}

// One table per call target. Slot 0 holds the M0X0 form and slot 3 the M1X1 form; a null slot
// means the family has no routine for that state.
const RoutineFn k_C08007[4] = {nullptr, nullptr, nullptr, FN_C08007_M1X1};
const RoutineFn k_C08080[4] = {FN_C08080_M0X0, nullptr, nullptr, nullptr};
const RoutineFn k_C080A0[4] = {nullptr, nullptr, nullptr, FN_C080A0_M1X1};
const RoutineFn k_C08100[4] = {nullptr, nullptr, nullptr, FN_C08100_M1X1};
const RoutineFn k_C08120[4] = {nullptr, nullptr, nullptr, FN_C08120_M1X1};
const RoutineFn k_C08160[4] = {nullptr, nullptr, nullptr, FN_C08160_M1X1};
const RoutineFn k_C18000[4] = {nullptr, nullptr, nullptr, bank_C1_8000_M1X1};
const RoutineFn k_009E08[4] = {nullptr, nullptr, nullptr, I_NMI_M1X1};

}  // namespace

// The plain case whose steps the other routines repeat: a nonzero varn_enter leaves before any
// instruction has run. Each instruction then finishes completely before its deadline test, so
// varn_stop is given the address of the next one. A zero from varn_stop means carry on in place.
// Leaves 0x12 at $0010.
uint32_t FN_C08007_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08007_M1X1", 0x8007, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8007 LDA #$12
    insn_bus_cost = 2 * pf;
    lda_imm8(r, 0x12);
    if (tick2(r, insn_bus_cost))
        if (uint32_t y = varn_stop(r, at(r, 0x8009))) return y;
    // $8009 STA $0010
    if (sta_abs(r, 0x0010, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x800C))) return y;
    // $800C RTS
    return rts(r, &f, 0x800C, pf);
}

// Makes both kinds of call, a JSR within the bank and a JSL into bank $C1, with an INC between
// them to show that the first one came back.
uint32_t FN_C08020_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08020_M1X1", 0x8020, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    bool leave = false;
    // $8020 JSR $8007
    uint32_t res = jsr(r, k_C08007, 0x8007, 0x8020, pf, &leave);
    if (leave) return res;
    // $8023 INC $0011
    if (inc_abs8(r, 0x0011, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8026))) return y;
    // $8026 JSL $C18000
    charge_jsl(r, pf);
    // Written out because the jsr helper is fixed to a target in the current bank and a two-byte
    // return address. The target here is a full 24-bit address, three bytes are pushed, and the
    // four-byte JSL at 0x8026 continues at 0x802A.
    res = varn_call(r, k_C18000, 0xC18000, at(r, 0x8026), 3);
    if (res != 0) {
        varn_stack_pop();
        return res - 1;
    }
    if (uint32_t y = varn_after_call(r, at(r, 0x802A))) return y;
    // $802A RTS
    return rts(r, &f, 0x802A, pf);
}

// Called by JSL, so it must leave through RTL and a three-byte return address. Stores 0x34 at
// $0012.
uint32_t bank_C1_8000_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "bank_C1_8000_M1X1", 0x8000, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8000 LDA #$34
    insn_bus_cost = 2 * pf;
    lda_imm8(r, 0x34);
    if (tick2(r, insn_bus_cost))
        if (uint32_t y = varn_stop(r, at(r, 0x8002))) return y;
    // $8002 STA $0012
    if (sta_abs(r, 0x0012, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8005))) return y;
    // $8005 RTL
    charge_rtl(r, pf);
    return varn_return(r, &f, 3, at(r, 0x8005));
}

// Ends in a jump, not a return, to test handing this routine's frame on to another one.
uint32_t FN_C08040_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08040_M1X1", 0x8040, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8040 STZ $0013
    insn_bus_cost = 3 * pf + data_cycles(r, 0x0013);
    // STZ leaves N and Z alone, so there is no set_nz8 here.
    VARN_CALL(bus_write8)(r, r->DB, 0x0013, 0);
    if (tick4(r, insn_bus_cost))
        if (uint32_t y = varn_stop(r, at(r, 0x8043))) return y;
    // $8043 JMP $8007
    insn_bus_cost = 3 * pf;
    tick_transfer(r, 3, insn_bus_cost);
    // The jump pushes nothing. The RTS of $8007 therefore pulls the return address this routine
    // was entered with, and the frame is passed along for that.
    return varn_tail_jump(r, &f, k_C08007, at(r, 0x8007), at(r, 0x8043));
}

// An indirect jump with two expected targets and a fallback for every other pointer value.
uint32_t bank_C0_8060_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "bank_C0_8060_M1X1", 0x8060, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8060 JMP ($0020): pointer in bank 0, target in the program bank.
    insn_bus_cost = 3 * pf + stack_cycles(0x0020) + stack_cycles(0x0021);
    // The charge is taken before the pointer is read and has no deadline test of its own, so no
    // varn_stop follows.
    tick_untested(r, 5, insn_bus_cost);
    // A jump keeps the way this routine was entered, so the kind comes from its frame. The jump
    // taken as a call in FN_C08240_M1X1 sets HRV_JSR instead.
    r->hrv = f.kind;
    const uint16_t ptr = VARN_CALL(bus_read16)(r, 0, 0x0020);
    // Only the offset comes from memory: the pointer 0x8007 with PB = 0xC0 gives 0xC08007.
    const uint32_t target = at(r, ptr);
    const uint32_t site = at(r, 0x8060);
    if (ptr == 0x8007) return varn_predicted_jump(r, &f, k_C08007, target, site);
    if (ptr == 0x8080) return varn_predicted_jump(r, &f, k_C08080, target, site);
    return varn_unpredicted_jump(r, &f, target, site);
}

// The one jump target here that exists only as M0X0. With m clear its store covers $0014 and
// $0015, and it then gives up at the address of the instruction it cannot run.
uint32_t FN_C08080_M0X0(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08080_M0X0", 0x8080, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8080 STA $0014
    if (sta_abs(r, 0x0014, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8083))) return y;
    // $8083 WDM #$00: not covered by the translation.
    return varn_uncovered(r, &f, at(r, 0x8083));
}

// Called by JSR, the two PLAs remove its own return address, so the RTS returns one level further
// up. Coming from $80C0 the bytes are 0xC2 and then 0x80, which leaves 0x80 in the low byte of A.
uint32_t FN_C080A0_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C080A0_M1X1", 0x80A0, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $80A0 PLA
    if (pla8(r, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x80A1))) return y;
    // $80A1 PLA
    if (pla8(r, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x80A2))) return y;
    // $80A2 RTS
    return rts(r, &f, 0x80A2, pf);
}

// The callee discards the return address 0x80C2, so its RTS goes to this routine's caller. $0015
// must then stay as it was: the INC runs only when the JSR really comes back.
uint32_t FN_C080C0_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C080C0_M1X1", 0x80C0, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    bool leave = false;
    // $80C0 JSR $80A0
    uint32_t res = jsr(r, k_C080A0, 0x80A0, 0x80C0, pf, &leave);
    if (leave) return res;
    // $80C3 INC $0015
    if (inc_abs8(r, 0x0015, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x80C6))) return y;
    // $80C6 RTS
    return rts(r, &f, 0x80C6, pf);
}

// Four pulls drop two return addresses, so the RTS skips two callers at once.
uint32_t FN_C08100_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08100_M1X1", 0x8100, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8100-$8103 PLA x4
    for (uint16_t pc = 0x8101; pc <= 0x8104; ++pc) {
        // pc is already the address after the current PLA, running from 0x8101 to 0x8104, so a
        // stop resumes behind the byte just pulled.
        if (pla8(r, pf))
            if (uint32_t y = varn_stop(r, at(r, pc))) return y;
    }
    // $8104 RTS
    return rts(r, &f, 0x8104, pf);
}

// Middle level of the chain $8140, $8120, $8100. The innermost routine drops 0x8122 and then
// 0x8142, so neither this INC nor the one at $8143 is reached.
uint32_t FN_C08120_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08120_M1X1", 0x8120, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    bool leave = false;
    // $8120 JSR $8100
    uint32_t res = jsr(r, k_C08100, 0x8100, 0x8120, pf, &leave);
    if (leave) return res;
    // $8123 INC $0016
    if (inc_abs8(r, 0x0016, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8126))) return y;
    // $8126 RTS
    return rts(r, &f, 0x8126, pf);
}

// Outer level of the chain. Its own return address is the one the RTS at $8104 finally pulls.
uint32_t FN_C08140_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08140_M1X1", 0x8140, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    bool leave = false;
    // $8140 JSR $8120
    uint32_t res = jsr(r, k_C08120, 0x8120, 0x8140, pf, &leave);
    if (leave) return res;
    // $8143 INC $0017
    if (inc_abs8(r, 0x0017, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8146))) return y;
    // $8146 RTS
    return rts(r, &f, 0x8146, pf);
}

// Joins a tail jump to a dropped return: as the JMP pushes nothing, the two PLAs at $80A0 remove
// the address pushed by whoever called this routine.
uint32_t FN_C08160_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08160_M1X1", 0x8160, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8160 JMP $80A0
    insn_bus_cost = 3 * pf;
    tick_transfer(r, 3, insn_bus_cost);
    return varn_tail_jump(r, &f, k_C080A0, at(r, 0x80A0), at(r, 0x8160));
}

// Its return address 0x8182 is dropped by a routine it did not call directly, so $0018 stays
// untouched on that path.
uint32_t FN_C08180_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08180_M1X1", 0x8180, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    bool leave = false;
    // $8180 JSR $8160
    uint32_t res = jsr(r, k_C08160, 0x8160, 0x8180, pf, &leave);
    if (leave) return res;
    // $8183 INC $0018
    if (inc_abs8(r, 0x0018, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8186))) return y;
    // $8186 RTS
    return rts(r, &f, 0x8186, pf);
}

// RTS used as a jump. It adds one to the word it pulls, so 0x81BF leads to $81C0. The routine's
// real return address is still on the stack below that word for the next RTS.
uint32_t FN_C081A0_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C081A0_M1X1", 0x81A0, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $81A0 PEA $81BF
    if (pea(r, 0x81BF, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x81A3))) return y;
    // $81A3 RTS
    return rts(r, &f, 0x81A3, pf);
}

// Target of the pushed address above. Its RTS uses up the return address that FN_C081A0_M1X1 left
// behind.
uint32_t FN_C081C0_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C081C0_M1X1", 0x81C0, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $81C0 LDA #$77
    insn_bus_cost = 2 * pf;
    lda_imm8(r, 0x77);
    if (tick2(r, insn_bus_cost))
        if (uint32_t y = varn_stop(r, at(r, 0x81C2))) return y;
    // $81C2 STA $0019
    if (sta_abs(r, 0x0019, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x81C5))) return y;
    // $81C5 RTS
    return rts(r, &f, 0x81C5, pf);
}

// Returns to a changed address in the same page: a pushed 0x8022 becomes 0x8040, so the RTS
// continues at 0x8041. The stack depth stays balanced.
uint32_t FN_C081E0_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C081E0_M1X1", 0x81E0, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $81E0 LDA #$40
    insn_bus_cost = 2 * pf;
    lda_imm8(r, 0x40);
    if (tick2(r, insn_bus_cost))
        if (uint32_t y = varn_stop(r, at(r, 0x81E2))) return y;
    // $81E2 STA $01,S: overwrites the low byte of the return address.
    {
        // S + 1 is the low byte of the return address as long as nothing has been pushed since
        // entry.
        const uint16_t ea = uint16_t(r->S + 1);
        insn_bus_cost = 2 * pf + stack_cycles(ea);
        VARN_CALL(bus_write8)(r, 0, ea, uint8_t(r->A));
        if (tick4(r, insn_bus_cost + 6))
            if (uint32_t y = varn_stop(r, at(r, 0x81E4))) return y;
    }
    // $81E4 RTS
    return rts(r, &f, 0x81E4, pf);
}

// Returns with one byte too many on the stack. RTS takes A as the low byte and the low byte of the
// real address as the high one: A = 0x55 over 0x8022 pulls 0x2255, and 0x80 is left behind.
uint32_t FN_C08200_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08200_M1X1", 0x8200, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8200 PHA
    if (pha8(r, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8201))) return y;
    // $8201 RTS
    return rts(r, &f, 0x8201, pf);
}

// Three extra bytes above the return address. RTS pulls A and 0x34, so A = 0x55 leads to 0x3456,
// with 0x12 and the real return address still stacked.
uint32_t FN_C08220_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08220_M1X1", 0x8220, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8220 PEA $1234
    if (pea(r, 0x1234, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8223))) return y;
    // $8223 PHA
    if (pha8(r, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8224))) return y;
    // $8224 RTS
    return rts(r, &f, 0x8224, pf);
}

// Builds a call from a push and an indirect jump. The pushed word is one less than the address to
// come back to, 0x8246, as with a real JSR.
uint32_t FN_C08240_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C08240_M1X1", 0x8240, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $8240 PEA $8245: the return address of the call below.
    if (pea(r, 0x8245, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8243))) return y;
    // $8243 JMP ($0022), taken as a call: charged untested.
    insn_bus_cost = 3 * pf + stack_cycles(0x0022) + stack_cycles(0x0023);
    tick_untested(r, 5, insn_bus_cost);
    r->hrv = HRV_JSR;
    const uint16_t ptr = VARN_CALL(bus_read16)(r, 0, 0x0022);
    const uint32_t site = at(r, 0x8243);
    // The return address is already on the stack, so the known target goes through
    // varn_call_pushed. Any other pointer is handed to varn_computed_call; both answer with the
    // same result protocol as varn_call.
    uint32_t res = ptr == 0x8007 ? varn_call_pushed(r, k_C08007, at(r, ptr), site)
                                 : varn_computed_call(r, ptr, site);
    if (res != 0) {
        varn_stack_pop();
        return res - 1;
    }
    if (uint32_t y = varn_after_call(r, at(r, 0x8246))) return y;
    // $8246 INC $001D
    if (inc_abs8(r, 0x001D, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x8249))) return y;
    // $8249 RTS
    return rts(r, &f, 0x8249, pf);
}

// Counts the value at $001A down to zero. A start of 3 makes three passes, while a start of 0
// wraps and makes 65536, or 256 with m set. The counter lives in bus memory, so a stop between
// passes loses nothing held in locals.
uint32_t bank_C0_84C3_M0X0(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "bank_C0_84C3_M0X0", 0x84C3, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    for (;;) {
        // $84C3 DEC $001A (16-bit while m is clear)
        if (r->m) {
            const uint32_t d = data_cycles(r, 0x001A);
            insn_bus_cost = 3 * pf + 2 * d;
            const uint8_t v = uint8_t(VARN_CALL(bus_read8)(r, r->DB, 0x001A) - 1);
            VARN_CALL(bus_write8)(r, r->DB, 0x001A, v);
            set_nz8(r, v);
            if (tick6(r, insn_bus_cost + 6))
                if (uint32_t y = varn_stop(r, at(r, 0x84C6))) return y;
        } else {
            // A word touches two bytes, each read and written. Three fetches, four accesses and an
            // internal cycle give the eight of tick8.
            const uint32_t d = data_cycles(r, 0x001A) + data_cycles(r, 0x001B);
            insn_bus_cost = 3 * pf + 2 * d;
            const uint16_t v = uint16_t(VARN_CALL(bus_read16)(r, r->DB, 0x001A) - 1);
            VARN_CALL(bus_write16)(r, r->DB, 0x001A, v);
            set_nz16(r, v);
            if (tick8(r, insn_bus_cost + 6))
                if (uint32_t y = varn_stop(r, at(r, 0x84C6))) return y;
        }
        // $84C6 BNE $84C3
        insn_bus_cost = 2 * pf;
        // z still comes from the DEC above. When it is set the branch falls through, which costs
        // no internal cycle.
        if (r->z) {
            if (tick2(r, insn_bus_cost))
                if (uint32_t y = varn_stop(r, at(r, 0x84C8))) return y;
            // Leaves the loop only after the deadline test, so a stop on the last pass names
            // 0x84C8.
            break;
        }
        // A taken branch costs one more cycle and resumes at the loop head, not at the instruction
        // after it.
        if (tick3(r, insn_bus_cost + 6))
            if (uint32_t y = varn_stop(r, at(r, 0x84C3))) return y;
    }
    // $84C8 RTS
    return rts(r, &f, 0x84C8, pf);
}

uint32_t FN_C0A727_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "FN_C0A727_M1X1", 0xA727, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $A727 LDA #$01 (hooked)
    insn_bus_cost = 2 * pf;
    lda_imm8(r, 0x01);
    // The hooked tick gets the address of the LDA itself, once as a constant and once from PB,
    // while the stop still names the next instruction.
    if (tickN_hooked<2, 0xC0A727>(r, insn_bus_cost, at(r, 0xA727)))
        if (uint32_t y = varn_stop(r, at(r, 0xA729))) return y;
    // $A729 STA $001B
    if (sta_abs(r, 0x001B, pf))
        if (uint32_t y = varn_stop(r, at(r, 0xA72C))) return y;
    // $A72C RTS
    return rts(r, &f, 0xA72C, pf);
}

// Counts its runs at $0030 and leaves by RTI, through varn_rti, which takes no frame, instead of
// varn_return.
uint32_t I_NMI_M1X1(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "I_NMI_M1X1", 0x9E08, &f)) return y;
    const uint32_t pf = prog_cycles(r);
    // $9E08 INC $0030
    if (inc_abs8(r, 0x0030, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x9E0B))) return y;
    // $9E0B RTI: opcode, two internal cycles, P and the return address.
    const uint16_t s = r->S;
    insn_bus_cost = pf;
    // Emulation mode pulls P and a two-byte address; native mode pulls the program bank as well.
    // With the fetch and two internal cycles that makes 6 or 7.
    for (uint16_t k = 1; k <= (r->e ? 3 : 4); ++k) insn_bus_cost += stack_cycles(uint16_t(s + k));
    tick_transfer(r, r->e ? 6 : 7, insn_bus_cost + 12);
    return varn_rti(r);
}

uint32_t bank_C5_3791_M0X0(CpuRegs* r) {
    VarnFrame f;
    if (uint32_t y = varn_enter(r, "bank_C5_3791_M0X0", 0x3791, &f)) return y;
    // A poll point: inside the scheduler run the fibers decide what runs.
    if (VARN_CALL(bridge_sched_active)()) {
        // Asked before any instruction has run, so entry_pc is the right place to resume. A result
        // of zero or more is this routine's own return value, passed on without the minus one of
        // the call protocol. A negative one means yield.
        const int32_t res = VARN_CALL(fiber_poll_point)(r, f.entry_pc);
        if (res >= 0) {
            varn_stack_pop();
            return uint32_t(res);
        }
        // A yield uses its own pop and then reports entry_pc, so the routine starts from the top
        // when it is resumed.
        varn_stack_pop_yield();
        return VARN_CALL(trap_yield)(r, f.entry_pc);
    }
    const uint32_t pf = prog_cycles(r);
    // $3791 LDA #$0001
    if (r->m) {
        insn_bus_cost = 3 * pf;
        lda_imm8(r, 0x01);
    } else {
        insn_bus_cost = 3 * pf;
        // With m clear the immediate replaces all of A, high byte included.
        r->A = 0x0001;
        set_nz16(r, r->A);
    }
    if (tick3(r, insn_bus_cost))
        if (uint32_t y = varn_stop(r, at(r, 0x3794))) return y;
    // $3794 STA $001C
    if (sta_abs(r, 0x001C, pf))
        if (uint32_t y = varn_stop(r, at(r, 0x3797))) return y;
    // $3797 RTS
    return rts(r, &f, 0x3797, pf);
}

// Names without a state suffix pass their variant table and full address to varn_alias, so one
// entry point stands for all states.
uint32_t FN_C08007(CpuRegs* r) { return varn_alias(r, "FN_C08007", k_C08007, 0xC08007); }
uint32_t bank_C1_8000(CpuRegs* r) { return varn_alias(r, "bank_C1_8000", k_C18000, 0xC18000); }
// The handler sits in bank 0, so its address has no bank digits.
uint32_t I_NMI(CpuRegs* r) { return varn_alias(r, "I_NMI", k_009E08, 0x9E08); }

namespace {

// Rows stand in ascending address order and use the same slot layout as the call tables above. A
// new routine needs a row here as well as any call table that names it.
const DispatchRow k_rows[] = {
    {0x009E08, {nullptr, nullptr, nullptr, I_NMI_M1X1}, 0},
    {0xC08007, {nullptr, nullptr, nullptr, FN_C08007_M1X1}, 0},
    {0xC08020, {nullptr, nullptr, nullptr, FN_C08020_M1X1}, 0},
    {0xC08040, {nullptr, nullptr, nullptr, FN_C08040_M1X1}, 0},
    {0xC08060, {nullptr, nullptr, nullptr, bank_C0_8060_M1X1}, 0},
    {0xC08080, {FN_C08080_M0X0, nullptr, nullptr, nullptr}, 0},
    {0xC080A0, {nullptr, nullptr, nullptr, FN_C080A0_M1X1}, 0},
    {0xC080C0, {nullptr, nullptr, nullptr, FN_C080C0_M1X1}, 0},
    {0xC08100, {nullptr, nullptr, nullptr, FN_C08100_M1X1}, 0},
    {0xC08120, {nullptr, nullptr, nullptr, FN_C08120_M1X1}, 0},
    {0xC08140, {nullptr, nullptr, nullptr, FN_C08140_M1X1}, 0},
    {0xC08160, {nullptr, nullptr, nullptr, FN_C08160_M1X1}, 0},
    {0xC08180, {nullptr, nullptr, nullptr, FN_C08180_M1X1}, 0},
    {0xC081A0, {nullptr, nullptr, nullptr, FN_C081A0_M1X1}, 0},
    {0xC081C0, {nullptr, nullptr, nullptr, FN_C081C0_M1X1}, 0},
    {0xC081E0, {nullptr, nullptr, nullptr, FN_C081E0_M1X1}, 0},
    {0xC08200, {nullptr, nullptr, nullptr, FN_C08200_M1X1}, 0},
    {0xC08220, {nullptr, nullptr, nullptr, FN_C08220_M1X1}, 0},
    {0xC08240, {nullptr, nullptr, nullptr, FN_C08240_M1X1}, 0},
    {0xC084C3, {bank_C0_84C3_M0X0, nullptr, nullptr, nullptr}, 0},
    {0xC0A727, {nullptr, nullptr, nullptr, FN_C0A727_M1X1}, 0},
    {0xC18000, {nullptr, nullptr, nullptr, bank_C1_8000_M1X1}, 0},
    {0xC53791, {bank_C5_3791_M0X0, nullptr, nullptr, nullptr}, 0},
};

// C++ allows no empty array, so the table has one row, whose first field lies above every 24-bit
// address.
const RamGuardRow k_guard[] = {{0xFFFFFFFFu, 0, 0}};

}  // namespace

const DispatchRow* fixture_dispatch_rows(uint32_t* count) {
    *count = uint32_t(sizeof k_rows / sizeof k_rows[0]);
    // The rows are static data, valid for the whole run and not to be freed by the caller.
    return k_rows;
}

const RamGuardRow* fixture_guard_rows(uint32_t* count) {
    *count = 1;
    // The count above is a literal, so it has to change together with k_guard.
    return k_guard;
}
