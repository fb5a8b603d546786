// The restricted engine behind the decompression fast paths. Every access
// goes through the bridge's bus callbacks inside the bridge's instruction
// timing, so the guest clock, the APU and the console see what the
// interpreter would have made them see; the registers stay in locals for
// the whole run.
#include "cpu/native_decomp.h"

#include <initializer_list>

#include "cpu/fast_path_diag.h"
#include "core/snes.h"
#include "cpu/bridge_internal.h"
#include "cpu/core65816/cpu_core.h"
#include "cpu/idle_detect.h"
#include "cpu/pre_opcode_hooks.h"

namespace {

// After the name, a row holds the hook addresses, two inclusive address ranges in which the run
// may continue, and an exit address. A zero in the second hook, the end of a range or the exit
// turns that part off. The first row's exit, $C1CD83, lies inside its first range, so the range
// test alone would not stop there. Its second range is the four bytes of work-RAM code that
// work_ram_code() checks.
const NativeRoutine k_rows[NATIVE_ROUTINE_COUNT] = {
    {"C1CCFE", 0xC1CD75, 0, 0xC1CD43, 0xC1CE7E, 0x7E2006, 0x7E2009, 0xC1CD83},
    {"C07189a", 0xC07199, 0xC071C0, 0xC07199, 0xC071D8, 0, 0, 0},
    {"C07189b", 0xC07209, 0, 0xC07209, 0xC072AA, 0, 0, 0},
    {"C084A0", 0xC084A0, 0, 0xC084A0, 0xC084C2, 0, 0, 0},
};

// The published native-mode base counts of the opcodes the engine runs.
struct CycleTable {
    uint8_t base[256];
    // An opcode without a row keeps 0, and the engine takes 0 as the sign to hand the instruction
    // back. A new case in execute() therefore needs a row here, and a row without a case would
    // fetch an opcode and then do nothing. The counts assume 8-bit operands and conditional
    // branches not taken; execute() and its helpers add the rest.
    constexpr CycleTable() : base() {
        const uint8_t rows[][2] = {
            {0x0A, 2}, {0x10, 2}, {0x18, 2}, {0x1A, 2}, {0x22, 8}, {0x29, 2}, {0x38, 2}, {0x3A, 2}, {0x48, 3},
            {0x49, 2}, {0x4A, 2}, {0x4C, 3}, {0x54, 7}, {0x5A, 3}, {0x65, 3}, {0x68, 4}, {0x69, 2}, {0x6B, 6},
            {0x80, 3}, {0x84, 3}, {0x85, 3}, {0x86, 3}, {0x8A, 2}, {0x8D, 4}, {0x8F, 5}, {0x90, 2}, {0x98, 2},
            {0x99, 5}, {0x9D, 5}, {0x9E, 5}, {0x9F, 5}, {0xA0, 2}, {0xA2, 2}, {0xA4, 3}, {0xA5, 3}, {0xA6, 3},
            {0xA7, 6}, {0xA8, 2}, {0xA9, 2}, {0xAA, 2}, {0xB0, 2}, {0xB7, 6}, {0xB9, 4}, {0xBB, 2}, {0xBF, 5},
            {0xC0, 2}, {0xC2, 3}, {0xC6, 5}, {0xC8, 2}, {0xC9, 2}, {0xCA, 2}, {0xD0, 2}, {0xE0, 2}, {0xE2, 3},
            {0xE6, 5}, {0xE8, 2}, {0xE9, 2}, {0xEB, 3}, {0xF0, 2},
        };
        for (const auto& row : rows) base[row[0]] = row[1];
    }
};
constexpr CycleTable k_cycles;

// Totals over the whole process, raised by native_decomp_run() alone; direct calls of
// native_decomp_engine() are not counted.
struct Counters {
    uint64_t instructions;
    uint64_t runs;
};
Counters s_count;

struct Switches {
    int native = -1;  // ZEP_NATIVE_DECOMP: -1 unread
};

// Both ends belong to the range. An end of 0 marks an unused range, which would otherwise match
// address 0.
bool in_range(uint32_t pc, uint32_t start, uint32_t end) { return end != 0 && pc >= start && pc <= end; }

#define NATIVE_INLINE inline __attribute__((always_inline))

// One run's registers and flags, in locals.
struct Engine {
    // Flags are held as separate 0 or 1 values, which p() relies on when it shifts them together
    // without masking. The cycles field covers one instruction: the loop sets it to the base count
    // and the helpers add to it.
    CpuRegs* r;
    uint16_t a, x, y, s, d, pc;
    uint8_t db, pb;
    uint8_t n, v, m, xf, dflag, i, z, c;
    uint32_t cycles;

    // The bridge's bus callbacks, with their work-RAM and ROM paths
    // inline: the same timing and counting, without a call per access.
    NATIVE_INLINE uint8_t rd(uint32_t addr) {
        const uint8_t bank = uint8_t(addr >> 16);
        const uint16_t off = uint16_t(addr);
        // Work RAM, banks $7E and $7F, costs a flat 8 master cycles per byte. The counters are
        // raised here because bus_read8() is called directly, past the callback. A board with sdd1
        // set does not take this shortcut.
        if ((bank & 0xFE) == 0x7E && !g_bridge_board.sdd1) [[likely]] {
            g_bridge_bus.bus_timing_transfers++;
            g_bridge_bus.bus_timing_master += 8;
            return bus_read8(r, bank, off);
        }
        if (const uint8_t* page = bus_rom_page(bank, off)) [[likely]] {
            g_bridge_bus.bus_timing_transfers++;
            // The bank's top bit picks the ROM speed: a read in $C1 is charged the board's current
            // fast_rom value, one in $41 is charged 8.
            g_bridge_bus.bus_timing_master += (bank & 0x80) ? g_bridge_board.fast_rom : 8;
            return bus_read8_rom_page(r, page, bank, off);
        }
        return interp_bus_read8(r, addr & 0xFFFFFF);
    }
    NATIVE_INLINE void wr(uint32_t addr, uint8_t value) {
        const uint8_t bank = uint8_t(addr >> 16);
        const uint16_t off = uint16_t(addr);
        // Besides banks $7E and $7F this takes the first 8 KB of banks $00-$3F and $80-$BF, where
        // the stack and direct page live.
        if ((bank & 0xFE) == 0x7E || (!(bank & 0x40) && off < 0x2000)) [[likely]] {
            g_bridge_bus.bus_timing_transfers++;
            g_bridge_bus.bus_timing_master += 8;
            // The engine loop compares this count before and after an instruction to learn whether
            // it wrote, so a shortcut that skipped it would hide the write from the APU flush.
            g_bridge_bus.bus_write_count++;
            bus_write8(r, bank, off, value);
            return;
        }
        interp_bus_write8(r, addr & 0xFFFFFF, value);
    }
    // Word accesses the bridge takes as one I/O access (bank 0 style, $2000-$5FFF,
    // adjacent bytes) go through it; every other pair is two byte accesses.
    static bool io_pair(uint32_t lo, uint32_t hi) {
        const uint16_t off = uint16_t(lo);
        // A pair such as $002118/$002119 qualifies. The limit is $5FFE because the high byte must
        // still lie at or below $5FFF, and the hi == lo + 1 test rejects pairs that wrapped round
        // the end of a bank.
        return hi == lo + 1 && !(lo & 0x400000) && off >= 0x2000 && off <= 0x5FFE;
    }
    NATIVE_INLINE uint16_t rd16(uint32_t lo, uint32_t hi) {
        lo &= 0xFFFFFF;
        hi &= 0xFFFFFF;
        if (io_pair(lo, hi)) return bridge_bus_read16(r, lo, hi);
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated, and the bus must see low before high. fetch16()
        // and pull16() do the same.
        const uint16_t low = rd(lo);
        return uint16_t(low | rd(hi) << 8);
    }
    NATIVE_INLINE void wr16(uint32_t lo, uint32_t hi, uint16_t value, int high_first) {
        lo &= 0xFFFFFF;
        hi &= 0xFFFFFF;
        // Read-modify-write instructions and their like store the high byte first, so the order
        // must be kept and the pair is never merged into one I/O access.
        if (high_first) {
            wr(hi, uint8_t(value >> 8));
            wr(lo, uint8_t(value));
            return;
        }
        if (io_pair(lo, hi)) {
            bridge_bus_write16(r, lo, hi, value, 0);
            return;
        }
        wr(lo, uint8_t(value));
        wr(hi, uint8_t(value >> 8));
    }

    NATIVE_INLINE uint8_t fetch() {
        const uint8_t b = rd(uint32_t(pb) << 16 | pc);
        // The program counter wraps within its bank: after $FFFF comes $0000 with pb unchanged.
        pc = uint16_t(pc + 1);
        return b;
    }
    NATIVE_INLINE uint16_t fetch16() {
        const uint16_t lo = fetch();
        return uint16_t(lo | fetch() << 8);
    }
    NATIVE_INLINE uint32_t fetch24() {
        const uint32_t w = fetch16();
        return w | uint32_t(fetch()) << 16;
    }

    void nz8(uint8_t value) {
        z = value == 0;
        n = value >> 7;
    }
    void nz16(uint16_t value) {
        z = value == 0;
        n = uint8_t(value >> 15);
    }
    void nz_m(uint16_t value) { m ? nz8(uint8_t(value)) : nz16(value); }
    void nz_x(uint16_t value) { xf ? nz8(uint8_t(value)) : nz16(value); }
    NATIVE_INLINE void set_a(uint16_t value) {
        if (m) {
            // With 8-bit A the high byte survives: A = $1234 loaded with $56 becomes $1256. XBA
            // and 16-bit code can still reach it later.
            a = uint16_t((a & 0xFF00) | (value & 0xFF));
            nz8(uint8_t(value));
        } else {
            a = value;
            nz16(value);
        }
    }
    void set_index(uint16_t* reg, uint16_t value) {
        *reg = xf ? uint16_t(value & 0xFF) : value;
        nz_x(*reg);
    }

    // A direct-page operand: its address in bank 0, a cycle when DL ≠ 0.
    NATIVE_INLINE uint16_t dp_addr() {
        const uint8_t off = fetch();
        cycles += (d & 0xFF) != 0;
        // The 16-bit sum wraps inside bank 0. Callers form the address of the second byte with the
        // same wrap, so a word at $FFFF takes its high byte from $0000.
        return uint16_t(d + off);
    }

    // The caller supplies both addresses because the wrap differs: direct-page operands stay in
    // bank 0, while data-bank and long ones carry into the next bank. With 8-bit A the second
    // address is ignored.
    NATIVE_INLINE uint16_t read_m(uint32_t lo, uint32_t hi) {
        if (m) return rd(lo);
        cycles++;
        return rd16(lo, hi);
    }
    uint16_t read_x(uint32_t lo, uint32_t hi) {
        if (xf) return rd(lo);
        cycles++;
        return rd16(lo, hi);
    }
    NATIVE_INLINE void store_m(uint32_t lo, uint32_t hi, uint16_t value) {
        if (m) {
            wr(lo, uint8_t(value));
            return;
        }
        cycles++;
        wr16(lo, hi, value, 0);
    }
    void store_x(uint32_t lo, uint32_t hi, uint16_t value) {
        if (xf) {
            wr(lo, uint8_t(value));
            return;
        }
        cycles++;
        wr16(lo, hi, value, 0);
    }
    // Immediates: the high byte wraps inside the program bank.
    uint16_t imm_m() {
        const uint32_t lo = uint32_t(pb) << 16 | pc;
        const uint32_t hi = uint32_t(pb) << 16 | uint16_t(pc + 1);
        // The counter moves past the operand by its width, one byte or two. Both addresses were
        // taken beforehand, so the read below is unaffected.
        pc = uint16_t(pc + (m ? 1 : 2));
        return read_m(lo, hi);
    }
    uint16_t imm_x() {
        const uint32_t lo = uint32_t(pb) << 16 | pc;
        const uint32_t hi = uint32_t(pb) << 16 | uint16_t(pc + 1);
        pc = uint16_t(pc + (xf ? 1 : 2));
        return read_x(lo, hi);
    }
    // Data-bank and long addresses carry into the bank.
    static uint32_t linear(uint32_t addr) { return addr & 0xFFFFFF; }

    void push8(uint8_t value) {
        wr(s, value);
        s = uint16_t(s - 1);
    }
    void push16(uint16_t value) {
        // With S = $01FF the high byte goes to $01FF, the low byte to $01FE, and S ends at $01FD.
        // pull16() mirrors this, reading $01FE and then $01FF. The stack pointer wraps at 16 bits,
        // always in bank 0.
        const uint16_t hi_at = s, lo_at = uint16_t(s - 1);
        s = uint16_t(s - 2);
        wr(hi_at, uint8_t(value >> 8));
        wr(lo_at, uint8_t(value));
    }
    // A register push at its width; a 16-bit one costs a cycle more.
    void push_w(uint16_t value, uint8_t eight) {
        if (eight) {
            push8(uint8_t(value));
            return;
        }
        cycles++;
        push16(value);
    }
    uint8_t pull8() {
        s = uint16_t(s + 1);
        return rd(s);
    }
    uint16_t pull16() {
        const uint16_t lo_at = uint16_t(s + 1), hi_at = uint16_t(s + 2);
        s = hi_at;
        const uint16_t lo = rd(lo_at);
        return uint16_t(lo | rd(hi_at) << 8);
    }

    NATIVE_INLINE void branch(bool taken) {
        // The offset is fetched even when the branch is not taken, since the fetch is what moves
        // pc past it. It is sign-extended and counts from the next instruction: $FE becomes $FFFE,
        // or -2, and leads back to the branch itself. Native mode has no extra cycle for crossing
        // a page.
        const uint16_t off = uint16_t(int8_t(fetch()));
        if (taken) {
            pc = uint16_t(pc + off);
            cycles++;
        }
    }

    void adc(uint16_t o) {
        // Binary only: a run ends as soon as D is set.
        if (m) {
            const uint32_t av = a & 0xFF, ov = o & 0xFF, res = av + ov + c;
            // Overflow means that both inputs share a sign which the result lacks. In 8 bits, $7F
            // + $01 gives $80, so v is set while c stays clear.
            v = (~(av ^ ov) & (av ^ res) & 0x80) != 0;
            c = res > 0xFF;
            set_a(uint16_t(res & 0xFF));
        } else {
            const uint32_t av = a, ov = o, res = av + ov + c;
            v = (~(av ^ ov) & (av ^ res) & 0x8000) != 0;
            c = res > 0xFFFF;
            set_a(uint16_t(res));
        }
    }
    void compare(uint16_t reg, uint16_t value, bool eight) {
        if (eight) {
            // Carry means that no borrow was needed, so equal values set both c and z. Overflow is
            // left alone, unlike in a subtraction through adc().
            c = uint8_t(reg) >= uint8_t(value);
            nz8(uint8_t(reg - value));
        } else {
            c = reg >= value;
            nz16(uint16_t(reg - value));
        }
    }
    uint8_t p() const {
        return uint8_t(n << 7 | v << 6 | m << 5 | xf << 4 | dflag << 3 | i << 2 | z << 1 | c);
    }
    void load_p(uint8_t value) {
        n = (value >> 7) & 1;
        v = (value >> 6) & 1;
        m = (value >> 5) & 1;
        xf = (value >> 4) & 1;
        dflag = (value >> 3) & 1;
        i = (value >> 2) & 1;
        z = (value >> 1) & 1;
        c = value & 1;
        // Switching to 8-bit indexes drops the high bytes of X and Y at once, and a later return
        // to 16 bits does not bring them back. A keeps its high byte when m changes.
        if (xf) {
            x &= 0xFF;
            y &= 0xFF;
        }
    }
    NATIVE_INLINE void step_index(uint16_t* reg, int delta) {
        *reg = xf ? uint16_t(uint8_t(*reg + delta)) : uint16_t(*reg + delta);
        nz_x(*reg);
    }
    NATIVE_INLINE void rmw_dp(int delta) {
        const uint16_t at = dp_addr();
        if (m) {
            const uint8_t value = uint8_t(rd(at) + delta);
            nz8(value);
            wr(at, value);
            return;
        }
        // Two extra cycles, one for the second byte read and one for the second byte written.
        cycles += 2;
        const uint16_t value = uint16_t(rd16(at, uint16_t(at + 1)) + delta);
        nz16(value);
        wr16(at, uint16_t(at + 1), value, 1);
    }
    // Reads a three-byte pointer from the direct page, low word first and then the bank. Each
    // byte's address wraps in bank 0 on its own.
    uint32_t long_pointer() {
        const uint16_t at = dp_addr();
        const uint16_t word = rd16(at, uint16_t(at + 1));
        return uint32_t(rd(uint16_t(at + 2))) << 16 | word;
    }

    // Executes the instruction whose opcode was fetched.
    NATIVE_INLINE void execute(uint8_t op) {
        switch (op) {
        case 0x0A: {  // ASL A
            const uint16_t msb = m ? 0x80 : 0x8000, mask = m ? 0xFF : 0xFFFF;
            const uint16_t value = uint16_t(a & mask);
            c = (value & msb) != 0;
            set_a(uint16_t((value << 1) & mask));
            break;
        }
        case 0x4A: {  // LSR A
            const uint16_t value = uint16_t(a & (m ? 0xFF : 0xFFFF));
            c = value & 1;
            set_a(uint16_t(value >> 1));
            break;
        }
        case 0x1A: set_a(uint16_t(a + 1)); break;
        case 0x3A: set_a(uint16_t(a - 1)); break;
        case 0x18: c = 0; break;
        case 0x38: c = 1; break;
        case 0x10: branch(!n); break;
        case 0x90: branch(!c); break;
        case 0xB0: branch(c); break;
        case 0xD0: branch(!z); break;
        case 0xF0: branch(z); break;
        // Not routed through branch(), which would add a taken cycle that the base count of 3
        // already holds.
        case 0x80: {
            const uint16_t off = uint16_t(int8_t(fetch()));
            pc = uint16_t(pc + off);
            break;
        }
        case 0x4C: pc = fetch16(); break;
        case 0x22: {
            const uint32_t target = fetch24();
            push8(pb);
            // The pushed address is that of the instruction's last byte, so the RTL case below
            // adds 1 after pulling it. Changing one side without the other would shift every
            // return.
            push16(uint16_t(pc - 1));
            pc = uint16_t(target);
            pb = uint8_t(target >> 16);
            break;
        }
        case 0x6B: {
            pc = uint16_t(pull16() + 1);
            pb = pull8();
            break;
        }
        case 0x29: set_a(uint16_t(a & imm_m())); break;
        case 0x49: set_a(uint16_t(a ^ imm_m())); break;
        case 0x69: adc(imm_m()); break;
        // Subtraction adds the complement: 5 - 3 with carry set is $05 + $FC + 1 = $102, giving 2
        // with carry set for no borrow. In 8-bit mode adc() masks off the upper half of the
        // complement.
        case 0xE9: adc(uint16_t(~imm_m())); break;
        case 0xC9: compare(a, imm_m(), m); break;
        case 0xA9: set_a(imm_m()); break;
        case 0x65: {
            const uint16_t at = dp_addr();
            adc(read_m(at, uint16_t(at + 1)));
            break;
        }
        case 0xA5: {
            const uint16_t at = dp_addr();
            set_a(read_m(at, uint16_t(at + 1)));
            break;
        }
        case 0x85: {
            const uint16_t at = dp_addr();
            store_m(at, uint16_t(at + 1), a);
            break;
        }
        case 0x84: {
            const uint16_t at = dp_addr();
            store_x(at, uint16_t(at + 1), y);
            break;
        }
        case 0x86: {
            const uint16_t at = dp_addr();
            store_x(at, uint16_t(at + 1), x);
            break;
        }
        case 0xA4: {
            const uint16_t at = dp_addr();
            set_index(&y, read_x(at, uint16_t(at + 1)));
            break;
        }
        case 0xA6: {
            const uint16_t at = dp_addr();
            set_index(&x, read_x(at, uint16_t(at + 1)));
            break;
        }
        case 0xA7: {
            const uint32_t at = linear(long_pointer());
            set_a(read_m(at, linear(at + 1)));
            break;
        }
        case 0xB7: {
            const uint32_t at = linear(long_pointer() + y);
            set_a(read_m(at, linear(at + 1)));
            break;
        }
        case 0x8D: {
            const uint32_t at = uint32_t(db) << 16 | fetch16();
            // The second byte of a word may fall into the next bank: $7EFFFF is followed by
            // $7F0000.
            store_m(at, linear(at + 1), a);
            break;
        }
        case 0x8F: {
            const uint32_t at = fetch24();
            store_m(at, linear(at + 1), a);
            break;
        }
        case 0x99: {
            const uint32_t at = linear((uint32_t(db) << 16) + fetch16() + y);
            store_m(at, linear(at + 1), a);
            break;
        }
        case 0x9D: {
            const uint32_t at = linear((uint32_t(db) << 16) + fetch16() + x);
            store_m(at, linear(at + 1), a);
            break;
        }
        case 0x9E: {
            const uint32_t at = linear((uint32_t(db) << 16) + fetch16() + x);
            store_m(at, linear(at + 1), 0);
            break;
        }
        case 0x9F: {
            const uint32_t at = linear(fetch24() + x);
            store_m(at, linear(at + 1), a);
            break;
        }
        case 0xB9: {
            const uint16_t base = fetch16();
            // This indexed read costs one cycle more with 16-bit indexes, or when an 8-bit index
            // crosses a page: $12F0 + $20 gives ($F0 + $20) >> 8 = 1. The indexed stores and the
            // long indexed load have fixed counts in the table.
            cycles += xf ? uint32_t((base & 0xFF) + (y & 0xFF)) >> 8 : 1;
            const uint32_t at = linear((uint32_t(db) << 16) + base + y);
            set_a(read_m(at, linear(at + 1)));
            break;
        }
        case 0xBF: {
            const uint32_t at = linear(fetch24() + x);
            set_a(read_m(at, linear(at + 1)));
            break;
        }
        case 0xA0: set_index(&y, imm_x()); break;
        case 0xA2: set_index(&x, imm_x()); break;
        case 0xC0: compare(y, imm_x(), xf); break;
        case 0xE0: compare(x, imm_x(), xf); break;
        case 0x8A: set_a(x); break;
        case 0x98: set_a(y); break;
        // The index width decides what is copied: with 8-bit A and 16-bit X and Y, the hidden high
        // byte of A goes along.
        case 0xA8: set_index(&y, a); break;
        case 0xAA: set_index(&x, a); break;
        case 0xBB: set_index(&x, y); break;
        case 0xC8: step_index(&y, 1); break;
        case 0xCA: step_index(&x, -1); break;
        case 0xE8: step_index(&x, 1); break;
        case 0xC6: rmw_dp(-1); break;
        case 0xE6: rmw_dp(1); break;
        case 0xC2: load_p(uint8_t(p() & ~fetch())); break;
        case 0xE2: load_p(uint8_t(p() | fetch())); break;
        case 0xEB:
            a = uint16_t(a >> 8 | a << 8);
            // The flags follow the new low byte whatever the width of A.
            nz8(uint8_t(a));
            break;
        case 0x48: push_w(a, m); break;   // PHA
        case 0x5A: push_w(y, xf); break;  // PHY
        case 0x68:                        // PLA
            if (m) {
                set_a(pull8());
            } else {
                cycles++;
                set_a(pull16());
            }
            break;
        case 0x54: {
            const uint8_t dst = fetch();
            const uint8_t src = fetch();
            // A block move leaves the data bank set to the destination bank, and that stays in
            // force after the move has ended.
            db = dst;
            const uint8_t value = rd(uint32_t(src) << 16 | x);
            wr(uint32_t(dst) << 16 | y, value);
            const uint16_t before = a;
            a = uint16_t(a - 1);
            x = uint16_t(x + 1);
            y = uint16_t(y + 1);
            if (xf) {
                x &= 0xFF;
                y &= 0xFF;
            }
            // One call moves one byte. Stepping pc back over the three-byte instruction makes the
            // loop run it again, so each byte is timed and counted as an instruction and the
            // deadline and IRQ tests come between bytes. A = 3 moves four bytes and ends at $FFFF.
            if (before != 0) pc = uint16_t(pc - 3);
            break;
        }
        default: break;  // refused before it was fetched
        }
    }
};

// Looks for the block move at $7E2006 and the RTL right behind its three bytes. The move's two
// bank operands are not compared; they are fetched as the instruction runs.
bool work_ram_code(const CpuRegs* r) { return r->ram[0x2006] == 0x54 && r->ram[0x2009] == 0x6B; }

const NativeRoutine* row_of(uint32_t pc) {
    // Bit 23 is dropped, so $C1CD75 and $41CD75 find the same row. The range and exit tests in the
    // engine compare all 24 bits.
    const uint32_t key = pc & 0x7FFFFF;
    for (const NativeRoutine& row : k_rows)
        if ((row.hook_pc & 0x7FFFFF) == key || (row.hook_pc2 && (row.hook_pc2 & 0x7FFFFF) == key)) return &row;
    return nullptr;
}

void hook(CpuRegs* regs, uint32_t pc) { (void)native_decomp_run(regs, pc); }

}  // namespace

const NativeRoutine* native_decomp_routines() { return k_rows; }
uint8_t native_decomp_base_cycles(uint8_t opcode) { return k_cycles.base[opcode]; }
uint64_t native_decomp_instructions() { return s_count.instructions; }
uint64_t native_decomp_runs() { return s_count.runs; }

// Runs guest instructions until one of the stop conditions holds and returns how many were
// completed. On 0, neither the registers nor *next_pc have been written, so the caller can carry
// on as if it had not been called. Of pc only the low 16 bits count; the bank comes from regs->PB.
uint64_t native_decomp_engine(CpuRegs* regs, const NativeRoutine* row, uint32_t pc, uint64_t limit,
                              uint32_t* next_pc) {
    // Emulation mode and decimal mode are refused, as the cycle counts are for native mode and
    // adc() is binary.
    if (!regs || !row || regs->e || regs->d) return 0;
    const bool wram_code = work_ram_code(regs);
    Engine g{};
    g.r = regs;
    g.a = regs->A;
    g.x = regs->X;
    g.y = regs->Y;
    g.s = regs->S;
    g.d = regs->D;
    g.db = regs->DB;
    g.pb = regs->PB;
    g.pc = uint16_t(pc);
    g.n = regs->n & 1;
    g.v = regs->v & 1;
    g.m = regs->m & 1;
    g.xf = regs->x & 1;
    g.z = regs->z & 1;
    g.c = regs->c & 1;
    g.i = regs->i & 1;
    g.dflag = 0;
    // A run that begins at the exit must not start, because the test in the loop comes after an
    // instruction and would let the first one through.
    if (row->exit_pc && (uint32_t(g.pb) << 16 | g.pc) == row->exit_pc) return 0;
    const uint64_t deadline = yield_deadline();
    uint64_t writes = g_bridge_bus.bus_write_count;
    uint64_t changes = g_bridge_bus.watched_change_count;
    const bool from_scheduler = interp_hook_from_scheduler() != 0;
    uint64_t done = 0;
    while (done < limit) {
        const uint32_t at = uint32_t(g.pb) << 16 | g.pc;
        if (!in_range(at, row->range1_start, row->range1_end) && !in_range(at, row->range2_start, row->range2_end))
            break;
        // The work-RAM bytes were checked once, before the loop. If they did not match, the run
        // ends on reaching bank $7E.
        if (g.pb == 0x7E && !wram_code) break;
        // The first instruction skips these tests, so a call with an already passed deadline still
        // makes progress. A deadline of 0 means none. A pending IRQ ends the run only while the
        // guest has interrupts enabled.
        if (done > 0) {
            if (deadline && regs->master >= deadline) break;
            if (!g.i && g_snes && g_snes->irq_flag) break;
        }
        // The opcode is looked at without touching the timing counters, so an instruction the
        // engine cannot run is left with nothing charged for it. The real, timed fetch follows
        // after interp_bus_timing_begin().
        const uint8_t peek = bus_read8(regs, g.pb, g.pc);
        const uint8_t base = k_cycles.base[peek];
        if (!base) break;
        interp_bus_timing_begin(regs);
        const uint8_t op = g.fetch();
        g.cycles = k_cycles.base[op];
        cpu_opcode_pc24 = at;
        g.execute(op);
        // The end of the bridge's instruction timing, as the loop makes it:
        // the console's catch-up may wait for its next beam event, which
        // no IRQ can come before.
        g_bridge_bus.bus_timing_active = 0;
        bridge_charge(regs, int32_t(g.cycles));
        // When the hook was entered from the scheduler, pending APU work is flushed after an
        // instruction that wrote or changed a watched value. Taking the new counts here keeps the
        // next instruction from flushing for the same write.
        if (from_scheduler &&
            (writes != g_bridge_bus.bus_write_count || changes != g_bridge_bus.watched_change_count)) {
            writes = g_bridge_bus.bus_write_count;
            changes = g_bridge_bus.watched_change_count;
            lle_apu_flush_pending(regs);
        }
        done++;
        if (row->exit_pc && (uint32_t(g.pb) << 16 | g.pc) == row->exit_pc) break;
        // Decimal arithmetic is the interpreter's.
        if (g.dflag) break;
    }
    if (!done) return 0;
    // The catch-up that may have been held back during the loop is completed here, before control
    // returns to the caller.
    bridge_catch_up_settle(regs);
    regs->A = g.a;
    regs->X = g.x;
    regs->Y = g.y;
    regs->S = g.s;
    regs->D = g.d;
    regs->DB = g.db;
    regs->PB = g.pb;
    regs->n = g.n;
    regs->v = g.v;
    regs->m = g.m;
    regs->x = g.xf;
    regs->d = g.dflag;
    regs->i = g.i;
    regs->z = g.z;
    regs->c = g.c;
    regs->e = 0;
    // P is packed from the same locals as the separate flags above, so the two forms agree.
    regs->P = g.p();
    if (next_pc) *next_pc = uint32_t(g.pb) << 16 | g.pc;
    return done;
}

// Returns 0 whether or not anything ran. A successful run shows itself through
// interp_hook_set_pc(), which gives the address to go on from; without a matching row or a
// completed instruction no address is set.
int32_t native_decomp_run(CpuRegs* regs, uint32_t pc) {
    const NativeRoutine* row = row_of(pc);
    if (!row || !regs) return 0;
    uint32_t next = 0;
    const uint64_t done = native_decomp_engine(regs, row, pc, ~0ull, &next);
    if (!done) return 0;
    s_count.instructions += done;
    s_count.runs++;
    interp_hook_set_pc(next);
    return 0;
}

void native_decomp_install() {
    static Switches sw;
    // A new console: the idle detectors probe its bytes afresh.
    idle_detect_boot();
    // The setting is read once and kept for later consoles. A non-empty value is judged by its
    // first character, so "0" turns the fast paths off and "1" turns them on. Unset or empty, they
    // follow the bounce setting.
    if (sw.native < 0) {
        const char* v = fast_path_env_native_decomp();
        if (v && *v) {
            sw.native = v[0] != '0';
        } else {
            sw.native = fast_path_env_lle_bounce_now();
        }
    }
    if (!sw.native) return;
    // These addresses repeat the hook columns of k_rows and must be kept in step with them: a row
    // whose address is missing here is never entered, and an address without a row finds nothing
    // in row_of().
    for (uint32_t pc : {0xC1CD75u, 0xC07199u, 0xC071C0u, 0xC07209u, 0xC084A0u}) interp_add_pre_opcode_hook(pc, hook);
}
