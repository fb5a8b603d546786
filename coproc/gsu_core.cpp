// SuperFX core: the memory map, the ROM and RAM buffers, the instruction
// cache, one step with its pipeline, and the instruction set.
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "coproc/gsu_internal.h"

// ---------------------------------------------------------------------------
// Memory and buffers

uint8_t gsu_bus_read(const Gsu* g, uint32_t address) {
    // The top byte of the address is dropped, so callers may pass any 32-bit value; only the
    // 24-bit part selects memory.
    const uint32_t bank = (address >> 16) & 0xFF;
    // Banks 00-3F hold 32 KB each and ignore address bit 15, so both halves of a bank show the
    // same bytes: 01:0000 and 01:8000 both give ROM offset 0x8000.
    if (bank <= 0x3F) return g->rom[((bank << 15) | (address & 0x7FFF)) & g->rom_mask];
    // Banks 40-5F are linear, and the mask folds the bank bits back into the size of the ROM.
    if (bank <= 0x5F) return g->rom[address & 0xFFFFFF & g->rom_mask];
    // Bit 16 tells bank 71 from bank 70, so 71:0000 is offset 0x10000 when the mask keeps that
    // bit.
    if (bank == 0x70 || bank == 0x71) return g->ram[address & g->ram_mask];
    return 0;
}

// Moves time forward by n clocks. Both buffers run down in parallel, and their effects happen
// here, when a countdown reaches zero, not where the access was started.
void gsu_charge_buffers(Gsu* g, uint32_t n) {
    GsuState& s = g->st;
    g->last_charge = n;
    if (s.rom_countdown) {
        // The subtraction is clamped because the countdown must stop at zero: with 3 left, a
        // charge of 5 takes 3 and finishes the read.
        s.rom_countdown -= n < s.rom_countdown ? n : s.rom_countdown;
        if (!s.rom_countdown) {
            s.sfr &= uint16_t(~GSU_SFR_R);
            // The address is formed from ROMBR and R14 as they stand now, at the end of the
            // countdown. That is why ROMB has to wait before it changes the bank.
            s.rom_byte = gsu_bus_read(g, uint32_t(s.rombr) << 16 | s.r[14].value);
        }
    }
    if (s.ram_countdown) {
        s.ram_countdown -= n < s.ram_countdown ? n : s.ram_countdown;
        // The byte reaches RAM only at this point. The bank is also taken now, so RAMBR must not
        // change while a write is under way.
        if (!s.ram_countdown && s.rambr <= 1) g->ram[(uint32_t(s.rambr) << 16 | s.ram_address) & g->ram_mask] = s.ram_byte;
    }
    // The whole charge comes off the debt, even where a countdown needed only part of it. The debt
    // is signed and may go below zero.
    s.debt -= int64_t(n);
}

// Calling this during a read restarts the countdown, so only the last address set in R14 is
// fetched. The R flag stays up until gsu_charge_buffers delivers the byte.
void gsu_start_rom_buffer(Gsu* g) {
    g->st.sfr |= GSU_SFR_R;
    g->st.rom_countdown = gsu_access_cost(g);
}

// Only the valid marks are cleared. The old bytes remain in the cache but are not used until their
// line is filled again.
void gsu_invalidate_cache(Gsu* g) { std::memset(g->st.cache_valid, 0, sizeof g->st.cache_valid); }

uint8_t gsu_fetch_slow(Gsu* g, uint16_t address) {
    GsuState& s = g->st;
    // The distance from the cache base wraps at 16 bits: with CBR at FFF0, address 0005 is offset
    // 0x15 and lies inside the window.
    const uint32_t off = uint16_t(address - s.cbr);
    if (off < 512) {
        const uint32_t line = off >> 4;
        const uint32_t base = uint16_t((s.cbr + line * 16) & 0xFFF0);
        const uint32_t m = gsu_access_cost(g);
        for (uint32_t i = 0; i < 16; ++i) {
            // Every byte of the line is paid for, so a miss costs sixteen accesses and the later
            // hits in that line are cheap.
            gsu_charge(g, m);
            s.cache[line * 16 + i] = gsu_bus_read(g, uint32_t(s.pbr) << 16 | uint16_t(base + i));
        }
        // The line is marked only after all sixteen bytes are in, since the step reads marked
        // lines without any further check.
        s.cache_valid[line] = 1;
        return s.cache[off];
    }
    // Outside the window the byte comes straight from memory. The fetch shares the bus with the
    // ROM or the RAM buffer, depending on the bank, so it waits for that buffer first.
    if (s.pbr <= 0x5F) gsu_wait_rom(g);
    else gsu_wait_ram(g);
    gsu_charge(g, gsu_access_cost(g));
    return gsu_bus_read(g, uint32_t(s.pbr) << 16 | address);
}

uint8_t gsu_ram_read(Gsu* g, uint16_t address) {
    // An earlier write may still be on its way to RAM; waiting first lets it land, so a load after
    // a store sees the new byte.
    gsu_wait_ram(g);
    return gsu_bus_read(g, (0x70u + g->st.rambr) << 16 | address);
}

uint16_t gsu_ram_read_word(Gsu* g, uint16_t address) {
    const uint8_t lo = gsu_ram_read(g, address);
    // The second byte is at address ^ 1, not address + 1. A word at 1001 takes its low byte from
    // 1001 and its high byte from 1000.
    return uint16_t(lo | gsu_ram_read(g, address ^ 1) << 8);
}

void gsu_ram_write(Gsu* g, uint16_t address, uint8_t value) {
    // The buffer holds one write. Without the wait, a second store would overwrite the address and
    // byte of the first before they reached RAM.
    gsu_wait_ram(g);
    g->st.ram_address = address;
    g->st.ram_byte = value;
    g->st.ram_countdown = gsu_access_cost(g);
}

void gsu_ram_write_word(Gsu* g, uint16_t address, uint16_t value) {
    // The low byte goes first. The second call waits for it to land and leaves only the high byte
    // pending on return, so a word store stalls the program for one byte, not two.
    gsu_ram_write(g, address, uint8_t(value));
    gsu_ram_write(g, address ^ 1, uint8_t(value >> 8));
}

// ---------------------------------------------------------------------------
// Instructions

namespace {

inline void set_reg(GsuState& s, uint32_t n, uint16_t v) {
    s.r[n].value = v;
    // The mark matters for two registers: after the instruction, step_running starts a ROM read if
    // R14 was written and leaves out the increment if R15 was.
    s.r[n].written = 1;
}

// Branch-free: the flags of a step are data, not control flow.
inline void set_flag(GsuState& s, uint16_t bit, bool on) {
    s.sfr = uint16_t((s.sfr & ~bit) | (on ? bit : 0));
}

inline void set_sz(GsuState& s, uint16_t v) {
    s.sfr = uint16_t((s.sfr & ~(GSU_SFR_S | GSU_SFR_Z)) | (v & 0x8000 ? GSU_SFR_S : 0) | (v == 0 ? GSU_SFR_Z : 0));
}

// Writes the destination with S and Z of the value.
inline void result(GsuState& s, uint16_t v) {
    set_reg(s, s.dst, v);
    set_sz(s, v);
}

// Ends an instruction: the prefixes are used up and R0 is source and destination again. Prefixes,
// register selects and branches return before this, so their state reaches the next opcode.
inline void done(GsuState& s) {
    s.sfr &= uint16_t(~(GSU_SFR_ALT1 | GSU_SFR_ALT2 | GSU_SFR_B));
    s.src = s.dst = 0;
}

// The byte after the opcode: R15 moves past it and the pipeline refills.
__attribute__((always_inline)) inline uint8_t immediate(Gsu* g) {
    GsuState& s = g->st;
    const uint8_t b = s.pipeline;
    // R15 is moved without its written mark, so the step still adds its own increment. For an
    // opcode at 8000, R15 is 8001 on entry, 8002 after the operand and 8003 once the step ends.
    ++s.r[15].value;
    g->current_address = uint32_t(s.pbr) << 16 | s.r[15].value;
    s.pipeline = gsu_fetch(g, s.r[15].value);
    return b;
}

// Bit f of entry op & 15 says whether branch op is taken with flag set f:
// Z | CY << 1 | S << 2 | OV << 3, which is (SFR >> 1) & 15.
constexpr uint16_t branch_mask(uint32_t op) {
    uint16_t m = 0;
    for (uint32_t f = 0; f < 16; ++f) {
        const bool z = f & 1, cy = f & 2, sn = f & 4, ov = f & 8;
        // OV is the starting value because op 0F has no case of its own.
        bool t = ov;
        switch (op) {
        case 0x05: t = true; break;
        case 0x06: t = sn == ov; break;
        case 0x07: t = sn != ov; break;
        case 0x08: t = !z; break;
        case 0x09: t = z; break;
        case 0x0A: t = !sn; break;
        case 0x0B: t = sn; break;
        case 0x0C: t = !cy; break;
        case 0x0D: t = cy; break;
        case 0x0E: t = !ov; break;
        default: break;
        }
        if (t) m = uint16_t(m | 1u << f);
    }
    return m;
}

// The first five entries are fillers; execute looks up only ops 05-0F.
constexpr uint16_t k_branch_taken[16] = {
    0, 0, 0, 0, 0, branch_mask(0x05), branch_mask(0x06), branch_mask(0x07), branch_mask(0x08), branch_mask(0x09),
    branch_mask(0x0A), branch_mask(0x0B), branch_mask(0x0C), branch_mask(0x0D), branch_mask(0x0E), branch_mask(0x0F)};

inline bool branch_taken(uint16_t sfr, uint8_t op) { return (k_branch_taken[op & 15] >> ((sfr >> 1) & 15)) & 1; }

void stop(Gsu* g) {
    GsuState& s = g->st;
    // The extensions are told first, while G and the registers still show the running job.
    gsu_ext_on_stop(g);
    // Bit 7 of CFGR masks the interrupt; with it set, neither the IRQ flag nor the line is raised.
    if (!(s.cfgr & 0x80)) {
        s.sfr |= GSU_SFR_IRQ;
        s.irq_line = 1;
    }
    s.sfr &= uint16_t(~(GSU_SFR_G | GSU_SFR_ALT1 | GSU_SFR_ALT2 | GSU_SFR_B));
    // Opcode 01 does nothing but end the instruction, so the first step after a restart just
    // refills the pipeline from R15.
    s.pipeline = 0x01;
    // The sentinel keeps hooks from matching before the restarted chip has fetched its first real
    // opcode.
    g->current_address = GSU_STOPPED;
    s.src = s.dst = 0;
}

// The colour rule of COLOR and GETC.
void set_colour(GsuState& s, uint8_t v) {
    // Bit 2 of POR wins over bit 3. With COLR 30 and v A5, bit 2 gives 3A, bit 3 gives 35, and
    // neither gives A5.
    if (s.por & 0x04) s.colr = uint8_t((s.colr & 0xF0) | (v >> 4));
    else if (s.por & 0x08) s.colr = uint8_t((s.colr & 0xF0) | (v & 0x0F));
    else s.colr = v;
}

__attribute__((always_inline)) inline void add(GsuState& s, uint16_t rs, uint16_t operand, uint32_t carry) {
    const uint32_t sum = uint32_t(rs) + operand + carry;
    set_flag(s, GSU_SFR_CY, sum >= 0x10000);
    // Overflow means both operands have the same sign and the sum has the other: 7FFF + 1 gives
    // 8000 with OV set and CY clear.
    set_flag(s, GSU_SFR_OV, ~(rs ^ operand) & (rs ^ sum) & 0x8000);
    result(s, uint16_t(sum));
}

// Returns the difference instead of storing it, so that CMP can share the flag logic and leave the
// destination alone.
__attribute__((always_inline)) inline uint16_t subtract(GsuState& s, uint16_t rs, uint16_t operand, uint32_t borrow) {
    const int32_t diff = int32_t(rs) - int32_t(operand) - int32_t(borrow);
    // CY means no borrow: 7 - 7 sets it, 5 - 7 clears it. A following subtract with borrow relies
    // on this sense.
    set_flag(s, GSU_SFR_CY, diff >= 0);
    set_flag(s, GSU_SFR_OV, (rs ^ operand) & (rs ^ uint32_t(diff)) & 0x8000);
    set_sz(s, uint16_t(diff));
    return uint16_t(diff);
}

void fmult(Gsu* g, uint16_t rs, bool long_form) {
    GsuState& s = g->st;
    // The product is complete before any register is written, so R4 or R6 may also be the
    // destination. Even 8000 times 8000 fits in 32 bits.
    const int32_t p = int32_t(int16_t(rs)) * int32_t(int16_t(s.r[6].value));
    // R4 first: with R4 as the destination the high word is what stays.
    if (long_form) set_reg(s, 4, uint16_t(p));
    set_reg(s, s.dst, uint16_t(uint32_t(p) >> 16));
    // CY is bit 15 of the product, the highest bit lost from the upper word, so adding it with
    // carry rounds the result.
    set_flag(s, GSU_SFR_CY, uint32_t(p) & 0x8000);
    set_flag(s, GSU_SFR_S, p < 0);
    // Z tests the upper word alone: a product of 1234 sets Z although its lower word is not zero.
    set_flag(s, GSU_SFR_Z, p >= 0 && p <= 0xFFFF);
    const bool fast = s.clsr & 1, quick = s.cfgr & 0x20;
    // This is the time of the multiplier on top of the opcode fetch.
    gsu_charge(g, fast ? (quick ? 3 : 7) : (quick ? 6 : 14));
}

}  // namespace

// The instruction body for one opcode and ALT state, both known when it is
// compiled: each of the 1024 forms keeps only its own case.
template <uint32_t OP, uint32_t ALT>
__attribute__((always_inline)) static inline void execute(Gsu* g) {
    GsuState& s = g->st;
    constexpr uint8_t op = uint8_t(OP);
    constexpr uint32_t alt = ALT;
    constexpr uint32_t n = op & 15;
    // The source is read before any case writes, so it stays valid when source and destination are
    // the same register.
    const uint16_t rs = s.r[s.src].value;
    // The operand of the register / immediate families.
    const uint16_t operand = alt & 2 ? uint16_t(n) : s.r[n].value;
    // A case that breaks reaches done() and consumes the prefixes; one that returns keeps them or
    // has handled them itself.
    switch (op) {
    case 0x00: stop(g); return;
    case 0x01: break;
    case 0x02:
        // The cache is dropped only if the base really moves, so a loop that passes this opcode
        // again keeps its filled lines.
        if ((s.r[15].value & 0xFFF0) != s.cbr) {
            s.cbr = s.r[15].value & 0xFFF0;
            gsu_invalidate_cache(g);
        }
        break;
    case 0x03:
        set_flag(s, GSU_SFR_CY, rs & 1);
        result(s, uint16_t(rs >> 1));
        break;
    case 0x04: {
        // The old carry enters at the bottom, so the value must be built before CY is replaced by
        // the top bit.
        const uint16_t v = uint16_t(rs << 1 | ((s.sfr & GSU_SFR_CY) ? 1 : 0));
        set_flag(s, GSU_SFR_CY, rs & 0x8000);
        result(s, v);
        break;
    }
    case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: {
        const int8_t e = int8_t(immediate(g));
        // The offset counts from the byte after the operand. That byte is already in the pipeline
        // and runs before the target, taken or not: a branch at 8000 with offset 4 runs 8002, then
        // 8006.
        if (branch_taken(s.sfr, op)) set_reg(s, 15, uint16_t(s.r[15].value + e));
        return;  // prefixes and register selection stay
    }
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        // The B flag, set by a 20-2F opcode just before, turns this register select into a move;
        // the move changes no flags.
        if (!(s.sfr & GSU_SFR_B)) {
            s.dst = uint8_t(n);
            return;
        }
        set_reg(s, n, rs);
        break;
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
        s.src = s.dst = uint8_t(n);
        s.sfr |= GSU_SFR_B;
        return;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
    case 0x36: case 0x37: case 0x38: case 0x39: case 0x3A: case 0x3B:
        // The address is kept for opcode 90, which stores a word back to the last RAM address
        // used.
        s.ram_latch = s.r[n].value;
        if (alt & 1) gsu_ram_write(g, s.r[n].value, uint8_t(rs));
        else gsu_ram_write_word(g, s.r[n].value, rs);
        break;
    case 0x3C: {
        const uint16_t v = uint16_t(s.r[12].value - 1);
        set_reg(s, 12, v);
        set_sz(s, v);
        // The loop ends when R12 reaches zero. Starting from 1 it falls through; starting from 0
        // it wraps to FFFF and jumps.
        if (v) set_reg(s, 15, s.r[13].value);
        break;
    }
    case 0x3D:
        // The bit is ORed in, so 3D followed by 3E acts like 3F. Clearing B ends a pending move,
        // but the selected registers stay.
        s.sfr = uint16_t((s.sfr | GSU_SFR_ALT1) & ~GSU_SFR_B);
        return;
    case 0x3E:
        s.sfr = uint16_t((s.sfr | GSU_SFR_ALT2) & ~GSU_SFR_B);
        return;
    case 0x3F:
        s.sfr = uint16_t((s.sfr | GSU_SFR_ALT1 | GSU_SFR_ALT2) & ~GSU_SFR_B);
        return;
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45:
    case 0x46: case 0x47: case 0x48: case 0x49: case 0x4A: case 0x4B: {
        const uint16_t a = s.r[n].value;
        s.ram_latch = a;
        set_reg(s, s.dst, alt & 1 ? gsu_ram_read(g, a) : gsu_ram_read_word(g, a));
        break;
    }
    case 0x4C:
        if (alt & 1) {
            const uint16_t v = gsu_rpix(g);
            set_reg(s, s.dst, v);
            set_flag(s, GSU_SFR_Z, v == 0);
            set_flag(s, GSU_SFR_S, false);
        } else {
            gsu_plot(g);
        }
        break;
    case 0x4D: {
        set_reg(s, s.dst, uint16_t(rs << 8 | rs >> 8));
        // S comes from bit 7 of the source, which is bit 15 after the swap: 1280 becomes 8012 with
        // S set.
        set_flag(s, GSU_SFR_S, rs & 0x80);
        set_flag(s, GSU_SFR_Z, rs == 0);
        break;
    }
    case 0x4E:
        if (alt & 1) s.por = uint8_t(rs & 0x1F);
        else set_colour(s, uint8_t(rs));
        break;
    case 0x4F: result(s, uint16_t(~rs)); break;
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F:
        add(s, rs, operand, (alt & 1) && (s.sfr & GSU_SFR_CY) ? 1 : 0);
        break;
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E: case 0x6F:
        // ALT 3 breaks the pattern of the family: it compares with register n, although bit 1 of
        // ALT makes operand the number n elsewhere.
        if (alt == 3) {
            subtract(s, rs, s.r[n].value, 0);  // CMP
        } else {
            const uint32_t borrow = alt == 1 && !(s.sfr & GSU_SFR_CY) ? 1 : 0;
            set_reg(s, s.dst, subtract(s, rs, operand, borrow));
        }
        break;
    case 0x70: {
        const uint16_t v = uint16_t((s.r[7].value & 0xFF00) | (s.r[8].value >> 8));
        set_reg(s, s.dst, v);
        // These flags report whether any bit under each mask is set, and Z follows that sense too.
        // R7 1234 and R8 5678 give 1256, which sets OV, CY and Z and clears S.
        set_flag(s, GSU_SFR_OV, v & 0xC0C0);
        set_flag(s, GSU_SFR_S, v & 0x8080);
        set_flag(s, GSU_SFR_CY, v & 0xE0E0);
        set_flag(s, GSU_SFR_Z, v & 0xF0F0);
        break;
    }
    case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
        result(s, uint16_t(alt & 1 ? rs & ~operand : rs & operand));
        break;
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F: {
        // Only the low bytes are multiplied: FF by FF is FE01 unsigned and 0001 signed.
        const uint16_t v = alt & 1 ? uint16_t((rs & 0xFF) * (operand & 0xFF))
                                   : uint16_t(int32_t(int8_t(rs)) * int32_t(int8_t(operand)));
        result(s, v);
        if (!(s.cfgr & 0x20)) gsu_charge(g, gsu_hit_cost(g));
        break;
    }
    case 0x90: gsu_ram_write_word(g, s.ram_latch, rs); break;
    // R15 already points past this opcode. With n = 4 at 8000, R11 becomes 8005, just after a
    // three-byte load of R15 at 8001 and the pipeline byte at 8004.
    case 0x91: case 0x92: case 0x93: case 0x94: set_reg(s, 11, uint16_t(s.r[15].value + n)); break;
    case 0x95: result(s, uint16_t(int16_t(int8_t(rs)))); break;
    case 0x96:
        set_flag(s, GSU_SFR_CY, rs & 1);
        // The shift rounds down, so -3 gives -2 and -1 would stay -1; the ALT 1 form turns that
        // last case into 0.
        result(s, (alt & 1) && rs == 0xFFFF ? 0 : uint16_t(int16_t(rs) >> 1));
        break;
    case 0x97: {
        const uint16_t v = uint16_t(((s.sfr & GSU_SFR_CY) ? 0x8000 : 0) | rs >> 1);
        set_flag(s, GSU_SFR_CY, rs & 1);
        result(s, v);
        break;
    }
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D:
        if (alt & 1) {
            s.pbr = uint8_t(s.r[n].value & 0x7F);
            set_reg(s, 15, rs);
            s.cbr = rs & 0xFFF0;
            // Cache lines are found by their offset from CBR, with no bank in the lookup, so lines
            // of the old bank would be taken for code of the new one.
            gsu_invalidate_cache(g);
        } else {
            set_reg(s, 15, s.r[n].value);
        }
        break;
    case 0x9E: {
        const uint16_t v = rs & 0xFF;
        set_reg(s, s.dst, v);
        // Sign is taken from bit 7 because the result is a byte; bit 15 is zero here.
        set_flag(s, GSU_SFR_S, v & 0x80);
        set_flag(s, GSU_SFR_Z, v == 0);
        break;
    }
    case 0x9F: fmult(g, rs, alt & 1); break;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xA7:
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: {
        const uint8_t b = immediate(g);
        if (alt == 0) {
            set_reg(s, n, uint16_t(int16_t(int8_t(b))));
        } else {
            // The byte is a word index, so it reaches the even addresses 0000-01FE: 80 means 0100.
            s.ram_latch = uint16_t(b << 1);
            if (alt == 2) gsu_ram_write_word(g, s.ram_latch, s.r[n].value);
            else set_reg(s, n, gsu_ram_read_word(g, s.ram_latch));
        }
        break;
    }
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF: {
        if (!(s.sfr & GSU_SFR_B)) {
            s.src = uint8_t(n);
            return;
        }
        const uint16_t v = s.r[n].value;
        // OV receives bit 7, the sign of the low byte, while S comes from bit 15.
        set_flag(s, GSU_SFR_OV, v & 0x80);
        result(s, v);
        break;
    }
    case 0xC0: {
        const uint16_t v = rs >> 8;
        set_reg(s, s.dst, v);
        set_flag(s, GSU_SFR_S, v & 0x80);
        set_flag(s, GSU_SFR_Z, v == 0);
        break;
    }
    case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC6: case 0xC7:
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF:
        result(s, uint16_t(alt & 1 ? rs ^ operand : rs | operand));
        break;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: {
        // Going through set_reg matters for R14: stepping it also starts the next ROM read.
        const uint16_t v = uint16_t(s.r[n].value + 1);
        set_reg(s, n, v);
        set_sz(s, v);
        break;
    }
    case 0xDF:
        if (alt == 2) {
            // A pending write takes its bank when it lands, so it must finish before RAMBR
            // changes; the ROM bank below has the same rule for a pending read.
            gsu_wait_ram(g);
            s.rambr = uint8_t(rs & 1);
        } else if (alt == 3) {
            gsu_wait_rom(g);
            s.rombr = uint8_t(rs & 0x7F);
        } else {
            gsu_wait_rom(g);
            set_colour(s, s.rom_byte);
        }
        break;
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE6: case 0xE7:
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: {
        const uint16_t v = uint16_t(s.r[n].value - 1);
        set_reg(s, n, v);
        set_sz(s, v);
        break;
    }
    case 0xEF: {
        gsu_wait_rom(g);
        const uint8_t b = s.rom_byte;
        uint16_t v = b;
        // With rs 1234 and byte AB, ALT 1 gives AB34, ALT 2 gives 12AB and ALT 3 gives FFAB; plain
        // gives 00AB. No flags change.
        if (alt == 1) v = uint16_t(b << 8 | (rs & 0xFF));
        else if (alt == 2) v = uint16_t((rs & 0xFF00) | b);
        else if (alt == 3) v = uint16_t(int16_t(int8_t(b)));
        set_reg(s, s.dst, v);
        break;
    }
    default: {  // F0-FF
        // Two statements fix the order, low byte first; both calls inside one expression could run
        // in either order.
        const uint8_t lo = immediate(g);
        const uint8_t hi = immediate(g);
        const uint16_t w = uint16_t(lo | hi << 8);
        if (alt == 0) {
            set_reg(s, n, w);
        } else {
            s.ram_latch = w;
            if (alt == 2) gsu_ram_write_word(g, w, s.r[n].value);
            else set_reg(s, n, gsu_ram_read_word(g, w));
        }
        break;
    }
    }
    done(s);
}

namespace {

using GsuOpFn = void (*)(Gsu*);

template <uint32_t I>
void execute_form(Gsu* g) {
    execute<(I & 255), (I >> 8)>(g);
}

template <size_t... I>
constexpr std::array<GsuOpFn, sizeof...(I)> make_forms(std::index_sequence<I...>) {
    return {{&execute_form<uint32_t(I)>...}};
}

// Indexed by ALT << 8 | opcode.
constexpr std::array<GsuOpFn, 1024> k_forms = make_forms(std::make_index_sequence<1024>());

__attribute__((always_inline)) inline void dispatch(Gsu* g, uint8_t op) {
    // The two ALT bits of SFR become bits 8 and 9 of the index: opcode 5C with ALT2 set selects
    // form 25C, an add of the number 12.
    k_forms[((g->st.sfr >> 8) & 3) << 8 | op](g);
}

}  // namespace

// Runs the instruction body alone. The pipeline refill before it, the R15 increment and the start
// of a ROM read belong to step_running.
void gsu_execute(Gsu* g, uint8_t op) { dispatch(g, op); }

// ---------------------------------------------------------------------------
// Step

// A step of a running chip with no PC hook due. `hit` is the cost of a
// cache hit at the current clock and `steps` the caller's copy of the step
// count: a run keeps both in registers. The values the step needs are
// loaded once, and the trace row goes out in two word stores (byte stores
// would make the compiler reload the whole state after each).
__attribute__((always_inline)) static inline void step_running(Gsu* g, uint32_t hit, uint64_t& steps) {
    // The row is written as two packed words, so the field offsets must match the shifts below,
    // with the low byte first in memory.
    static_assert(sizeof(GsuTraceEntry) == 16 && offsetof(GsuTraceEntry, r15) == 8 &&
                  offsetof(GsuTraceEntry, sfr) == 10 && offsetof(GsuTraceEntry, pbr) == 12 &&
                  offsetof(GsuTraceEntry, opcode) == 13);
    GsuState& s = g->st;
    // R15 addresses the byte to fetch, not the opcode to run; that one is already in the pipeline
    // and must be read before the refill.
    const uint16_t pc = s.r[15].value;
    const uint16_t sfr = s.sfr;
    const uint8_t op = s.pipeline, pbr = s.pbr;
    ++steps;
    g->steps = steps;
    const uint64_t words[2] = {steps, uint64_t(pc) | uint64_t(sfr) << 16 | uint64_t(pbr) << 32 | uint64_t(op) << 40};
    // The trace is a ring of 256 rows, so step 256 overwrites row 0.
    std::memcpy(&g->trace[steps & 255], words, sizeof words);
    // The byte at pc is about to enter the pipeline, so this is the address of the next opcode,
    // the one hooks are matched against.
    g->current_address = uint32_t(pbr) << 16 | pc;
    const uint32_t off = uint16_t(pc - s.cbr);
    // The short path needs both buffers idle, because it takes the cost off the debt without
    // running any countdown.
    if (off < 512 && s.cache_valid[off >> 4] && !(s.rom_countdown | s.ram_countdown)) {
        g->last_charge = hit;
        s.debt -= int64_t(hit);
        s.pipeline = s.cache[off];
    } else {
        s.pipeline = gsu_fetch(g, pc);
    }
    // Clearing the mark before the body makes sure that only a write by this instruction counts as
    // a jump.
    s.r[15].written = 0;
    // The fetch leaves the ALT bits alone.
    k_forms[((sfr >> 8) & 3) << 8 | op](g);
    // Any write to R14 starts a read, even one that stores the same value.
    if (s.r[14].written) {
        s.r[14].written = 0;
        gsu_start_rom_buffer(g);
    }
    // A written R15 is already the next fetch address; adding one would skip the first byte of the
    // target.
    if (s.r[15].written) s.r[15].written = 0;
    else ++s.r[15].value;
}

__attribute__((always_inline)) static inline uint32_t step(Gsu* g) {
    GsuState& s = g->st;
    if (!(s.sfr & GSU_SFR_G)) {
        // A stopped chip still lets time pass, so a buffer access begun before the stop can
        // finish.
        gsu_charge(g, 6);
        return 6;
    }
    // A redirect takes the place of this step's instruction, and its cost is that of fetching the
    // new opcode.
    if (g->hook_count && g->current_address != GSU_STOPPED && gsu_run_hooks(g)) return g->last_charge;
    uint64_t steps = g->steps;
    step_running(g, gsu_hit_cost(g), steps);
    return g->last_charge;
}

uint32_t gsu_step(Gsu* g) { return step(g); }

// Runs until at most 5 clocks are owed or limit steps are done, and returns the steps used. A
// nonzero limit gives at least one step even with no debt.
uint32_t gsu_run_owed(Gsu* g, uint32_t limit) {
    GsuState& s = g->st;
    uint32_t n = 0;
    while (n < limit) {
        if (g->hook_count || gsu_ext_pending(g)) {
            // The general step with the checks between steps.
            step(g);
            ++n;
            if (gsu_ext_pending(g)) gsu_ext_after_step(g);
            if (s.debt <= 5) break;
            continue;
        }
        if (!(s.sfr & GSU_SFR_G)) {
            // Stopped: each step charges 6. With the buffers idle the steps
            // left are counted rather than run.
            if (s.rom_countdown | s.ram_countdown) {
                // Real steps are needed here, since only a charge makes the pending byte arrive.
                step(g);
                ++n;
                if (s.debt <= 5) break;
                continue;
            }
            // ceil((debt - 5) / 6) steps leave at most 5 owed; a call always
            // runs at least one.
            const uint64_t want = s.debt > 5 ? uint64_t(s.debt) / 6 : 1;
            // A debt of 17 takes 2 steps and leaves 5; a debt of 18 takes 3 and leaves 0. The
            // caller's limit may cut this short and leave more owed.
            const uint32_t k = want < limit - n ? uint32_t(want) : limit - n;
            s.debt -= int64_t(k) * 6;
            g->last_charge = 6;
            n += k;
            break;
        }
        // Running without hooks or extensions: nothing between steps to look
        // at but the debt. Only a STOP (which clears G) can make an
        // extension pending, and only the S-CPU changes the clock, so the
        // cost of a cache hit holds for the whole run.
        const uint32_t hit = gsu_hit_cost(g);
        uint64_t steps = g->steps;
        do {
            step_running(g, hit, steps);
            ++n;
        } while (n < limit && s.debt > 5 && (s.sfr & GSU_SFR_G));
        // If the run ended in a STOP, the extension work is done now, between steps. Any debt left
        // is then paid by the stopped branch on the next pass.
        if (gsu_ext_pending(g)) gsu_ext_after_step(g);
        if (s.debt <= 5) break;
    }
    return n;
}
