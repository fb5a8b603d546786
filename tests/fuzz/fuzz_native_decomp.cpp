// The native decompression engine against the interpreter, seeded by the
// input: a random program of the engine's opcodes with random operands is
// written into a row's address range of a booted HiROM console, with
// random native-mode registers. The engine runs first; then, from the
// same saved console, the interpreter runs as many instructions. Both must
// end with identical registers (master time included) and work RAM. Any
// access outside the emulator's buffers is the sanitizers' to catch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apu/apu_host.h"
#include "core/deadline.h"
#include "core/run/runtime.h"
#include "core/run/savestate.h"
#include "core/snes.h"
#include "cpu/native_decomp.h"
#include "fuzz/fuzz_entry.h"
#include "tests/cpu/native_diff.h"
#include "tools/headless_runner.h"

namespace {

// The engine's 59 opcodes.
const uint8_t k_opcodes[] = {
    0x0A, 0x10, 0x18, 0x1A, 0x22, 0x29, 0x38, 0x3A, 0x48, 0x49, 0x4A, 0x4C, 0x54, 0x5A, 0x65, 0x68, 0x69, 0x6B, 0x80, 0x84,
    0x85, 0x86, 0x8A, 0x8D, 0x8F, 0x90, 0x98, 0x99, 0x9D, 0x9E, 0x9F, 0xA0, 0xA2, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA,
    0xB0, 0xB7, 0xB9, 0xBB, 0xBF, 0xC0, 0xC2, 0xC6, 0xC8, 0xC9, 0xCA, 0xD0, 0xE0, 0xE2, 0xE6, 0xE8, 0xE9, 0xEB, 0xF0,
};
static_assert(sizeof k_opcodes == 59);

// Operand bytes with 8-bit registers (one more for a 16-bit immediate).
uint32_t operand_bytes(uint8_t op) {
    switch (op) {
    case 0x22: case 0x8F: case 0x9F: case 0xBF: return 3;
    case 0x4C: case 0x54: case 0x8D: case 0x99: case 0x9D: case 0x9E: case 0xB9: return 2;
    case 0x0A: case 0x18: case 0x1A: case 0x38: case 0x3A: case 0x48: case 0x4A: case 0x5A: case 0x68: case 0x6B:
    case 0x8A: case 0x98: case 0xA8: case 0xAA: case 0xBB: case 0xC8: case 0xCA: case 0xE8: case 0xEB: return 0;
    default: return 1;
    }
}

// One-byte opcodes of the list that fill an instruction's slot.
const uint8_t k_fillers[] = {0x0A, 0x18, 0x1A, 0x38, 0x3A, 0x4A, 0x8A, 0x98, 0xA8, 0xAA, 0xBB, 0xC8, 0xCA, 0xE8, 0xEB};

constexpr uint32_t ROM_SIZE = 0x40000;
constexpr uint64_t MAX_STEPS = 256;

struct Console {
    Snes* snes = nullptr;
    std::vector<uint8_t> state;
};

Console& console() {
    static Console c = [] {
        Console out;
        std::freopen("/dev/null", "w", stdout);  // the loader's lines
        static std::vector<uint8_t> rom(ROM_SIZE, 0xFF);
        std::memcpy(rom.data() + 0xFFC0, "ZEP FUZZ NATIVE      ", 21);
        rom[0xFFD5] = 0x21;  // HiROM
        rom[0xFFD6] = 0x00;
        rom[0xFFD7] = 0x08;  // 256 KiB
        rom[0xFFDC] = 0xFF;
        rom[0xFFDD] = 0xFF;
        for (uint32_t v = 0xFFE0; v < 0x10000; v += 2) {
            rom[v] = 0x00;
            rom[v + 1] = 0x80;
        }
        rom[0x8000] = 0x80;  // BRA to itself at the reset vector
        rom[0x8001] = 0xFE;
        static PortDescriptor port = headless_port("fuzz_native");
        set_port_descriptor(&port);
        out.snes = runtime_boot(rom.data(), ROM_SIZE);
        if (out.snes) out.state.resize(size_t(savestate_size_bound()));
        // With nothing consuming its output the APU is credited the wall
        // time between touches, which depends on how busy the machine is:
        // the runs compared here could then see different port answers.
        // As while frames are re-run ahead, it takes no such credit and
        // follows the console's clock alone.
        apu_set_runahead_hook([] { return 1; });
        return out;
    }();
    return c;
}

// Reads the input as a little stream of bytes; zeros past its end.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() {
        const uint16_t lo = byte();
        return uint16_t(lo | byte() << 8);
    }
};

// Offset of a HiROM address of banks $C0-$FF in the image.
uint32_t rom_offset(uint32_t addr) { return addr & 0x3FFFFF; }

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    Console& c = console();
    if (!c.snes || size < 24) return 0;
    Input in{data, size};
    const NativeRoutine* row = &native_decomp_routines()[in.byte() % NATIVE_ROUTINE_COUNT];
    uint8_t* rom = c.snes->cart->rom;
    const uint32_t start = row->range1_start;
    const uint32_t length = row->range1_end - start + 1;

    // The program: opcodes from the list, each followed by three operand
    // bytes (the engine reads what the opcode needs). Jumps and branches
    // mostly stay in the range, so that runs get long.
    for (uint32_t k = 0; k + 4 <= length;) {
        const uint8_t op = k_opcodes[in.byte() % sizeof k_opcodes];
        uint8_t operand[3] = {in.byte(), in.byte(), in.byte()};
        const uint32_t inside = start + 4 * (operand[0] % (length / 4));
        if (op == 0x4C || (op == 0x22 && !(operand[2] & 1))) {
            operand[0] = uint8_t(inside);
            operand[1] = uint8_t(inside >> 8);
            operand[2] = uint8_t(inside >> 16);
        } else if (op == 0x22) {
            operand[0] = 0x06;  // the work-RAM mover
            operand[1] = 0x20;
            operand[2] = 0x7E;
        } else if (op == 0x10 || op == 0x80 || op == 0x90 || op == 0xB0 || op == 0xD0 || op == 0xF0) {
            operand[0] = uint8_t(int8_t(operand[0] % 24) - 12);
        }
        // Four bytes per slot: the instruction, then one-byte fillers, so
        // that the next slot starts on an opcode.
        rom[rom_offset(start + k++)] = op;
        const uint32_t used = operand_bytes(op);
        for (uint32_t b = 0; b < 3; ++b)
            rom[rom_offset(start + k++)] = b < used ? operand[b] : k_fillers[operand[b] % sizeof k_fillers];
    }
    // Sometimes the work-RAM mover is in place, sometimes not.
    const uint8_t mover = in.byte();
    g_ram[0x2006] = mover & 1 ? 0x54 : mover;
    g_ram[0x2007] = in.byte();
    g_ram[0x2008] = in.byte();
    g_ram[0x2009] = mover & 2 ? 0x6B : in.byte();
    // Some direct-page and stack bytes.
    for (int k = 0; k < 8; ++k) g_ram[in.byte()] = in.byte();

    CpuRegs& r = g_cpu;
    r.A = in.word();
    r.X = in.word();
    r.Y = in.word();
    r.S = in.word();
    r.D = in.word();
    r.DB = in.byte();
    const uint8_t p = in.byte();
    r.e = 0;
    r.d = 0;
    r.n = p >> 7 & 1;
    r.v = p >> 6 & 1;
    r.m = p >> 5 & 1;
    r.x = p >> 4 & 1;
    r.i = p >> 2 & 1;
    r.z = p >> 1 & 1;
    r.c = p & 1;
    if (r.x) {
        r.X &= 0xFF;
        r.Y &= 0xFF;
    }
    r.PB = uint8_t(start >> 16);
    pack_p(&r);
    const uint32_t pc = start + 4 * (in.byte() % (length / 4));

    // A settled console: the beam and the refresh at the CPU clock, so that
    // the state holds all that either side will see.
    lle_apu_flush_pending(&r);
    dram_refresh_catch_up();
    snes_catch_up(c.snes, r.master);
    const uint64_t saved = savestate_capture(c.state.data(), c.state.size());
    if (!saved) return 0;
    // Both sides start from the restored state: what a state keeps of the
    // console is all either of them sees.
    // The first run after a capture can end differently from a rerun of
    // the same state: with no audio consumer the APU is paced by the wall
    // clock (a touch after a quiet spell credits the time that passed), so
    // the APU's port answers can move. Both measured runs follow a run of
    // their own, which leaves the credit spent.
    if (!savestate_restore(c.state.data(), saved)) std::abort();
    uint32_t next = 0;
    (void)native_decomp_engine(&r, row, pc, MAX_STEPS, &next);
    if (!savestate_restore(c.state.data(), saved)) std::abort();
    const uint64_t n = native_decomp_engine(&r, row, pc, MAX_STEPS, &next);
    const CpuRegs native = r;
    std::vector<uint8_t> native_ram(g_ram, g_ram + sizeof g_ram);

    if (!savestate_restore(c.state.data(), saved)) std::abort();
    const uint32_t interp_next = interp_steps(&r, pc, n);
    char why[96];
    bool same = same_regs(native, r, why, sizeof why);
    if (same && n && next != interp_next) {
        std::snprintf(why, sizeof why, "pc: %06x vs %06x", next, interp_next);
        same = false;
    }
    if (same && std::memcmp(native_ram.data(), g_ram, sizeof g_ram) != 0) {
        std::snprintf(why, sizeof why, "work RAM");
        same = false;
    }
    if (!same) {
        std::fprintf(stderr, "[fuzz_native] row %s pc $%06X after %llu instructions: %s\n", row->name, pc,
                     (unsigned long long)n, why);
        // Narrow it down to the first instruction whose outcome differs.
        for (uint64_t k = 1; k <= n; ++k) {
            if (!savestate_restore(c.state.data(), saved)) break;
            uint32_t at = pc, engine_at = 0;
            if (k > 1) at = interp_steps(&r, pc, k - 1);
            const CpuRegs before = r;
            const uint8_t op = bus_peek8(&r, at);
            if (!savestate_restore(c.state.data(), saved)) break;
            native_decomp_engine(&r, row, pc, k, &engine_at);
            const CpuRegs engine = r;
            if (!savestate_restore(c.state.data(), saved)) break;
            interp_steps(&r, pc, k);
            if (!same_regs(engine, r, why, sizeof why)) {
                std::fprintf(stderr,
                             "[fuzz_native] instruction %llu at $%06X (opcode $%02X, A=%04X X=%04X Y=%04X S=%04X "
                             "D=%04X DB=%02X P=%02X): %s\n",
                             (unsigned long long)k, at, op, before.A, before.X, before.Y, before.S, before.D,
                             before.DB, before.P, why);
                break;
            }
        }
        std::abort();
    }
    if (!savestate_restore(c.state.data(), saved)) std::abort();
    return 0;
}
