// The native decompression engine against the interpreter on the flat fake
// bus: from one state and over the same instruction count both must leave
// identical registers (master time included), work RAM and memory; and the
// engine's refusals and stops leave the interpreter a consistent state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/native_decomp.h"
#include "cpu/pre_opcode_hooks.h"
#include "cpu/routine.h"
#include "tests/cpu/native_diff.h"
#include "tests/cpu/test_bridge_fakes.h"

namespace {

const NativeRoutine* row(const char* name) {
    for (uint32_t k = 0; k < NATIVE_ROUTINE_COUNT; ++k)
        if (std::string(native_decomp_routines()[k].name) == name) return &native_decomp_routines()[k];
    return nullptr;
}

struct Machine {
    CpuRegs regs;
    std::vector<uint8_t> wram, flat;
    BridgeBus bus;
    uint64_t owed;
};

Machine capture() {
    Machine m;
    m.regs = g_cpu;
    m.wram.assign(g_ram, g_ram + sizeof g_ram);
    m.flat = g_bf->flat;
    m.bus = *bridge_bus();
    m.owed = apu_owed_cycles;
    return m;
}

void restore(const Machine& m) {
    g_cpu = m.regs;
    std::memcpy(g_ram, m.wram.data(), m.wram.size());
    g_bf->flat = m.flat;
    *bridge_bus() = m.bus;
    apu_owed_cycles = m.owed;
}

// Native mode with 8-bit registers, PB from the entry PC.
void start_at(uint32_t pc) {
    g_cpu.PB = uint8_t(pc >> 16);
    g_cpu.e = 0;
    g_cpu.m = g_cpu.x = 1;
    g_cpu.d = 0;
    g_cpu.i = 1;
    g_cpu.S = 0x01F0;
    g_cpu.DB = 0x7E;
    g_cpu.D = 0;
    pack_p(&g_cpu);
}

// Runs the engine, then the interpreter from the same state for as many
// instructions, and compares. Returns the engine's count.
uint64_t expect_same_as_interpreter(const NativeRoutine* r, uint32_t pc, uint64_t limit, const char* what) {
    const Machine before = capture();
    uint32_t next = 0;
    const uint64_t n = native_decomp_engine(&g_cpu, r, pc, limit, &next);
    const Machine native = capture();
    restore(before);
    const uint32_t interp_next = interp_steps(&g_cpu, pc, n);
    char why[96] = "";
    EXPECT_TRUE(same_regs(native.regs, g_cpu, why, sizeof why)) << what << ": " << why;
    if (n) {
        EXPECT_EQ(next, interp_next) << what;
    }
    EXPECT_TRUE(native.wram == std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram)) << what << ": work RAM";
    EXPECT_TRUE(native.flat == g_bf->flat) << what << ": memory beyond work RAM";
    EXPECT_EQ(native.bus.bus_write_count, bridge_bus()->bus_write_count) << what;
    EXPECT_EQ(native.owed, apu_owed_cycles) << what;
    return n;
}

struct Program {
    const char* name;
    const char* row;
    uint32_t pc;
    std::vector<uint8_t> code;
    void (*setup)();
    uint64_t at_least;  // instructions the engine must run before it stops
};

void no_setup() {}

const std::vector<Program>& programs() {
    static const std::vector<Program> k_programs = {
        // LDX #0 / loop: LDA $C1:0000,X / STA $7E:1000,X / INX / CPX #$10 / BNE loop / RTS
        {"8-bit copy loop", "C084A0", 0xC084A0,
         {0xA2, 0x00, 0xBF, 0x00, 0x00, 0xC1, 0x9F, 0x00, 0x10, 0x7E, 0xE8, 0xE0, 0x10, 0xD0, 0xF3, 0x60},
         [] {
             for (uint32_t k = 0; k < 16; ++k) g_bf->flat[0xC10000 + k] = uint8_t(k * 7 + 1);
         },
         1 + 5 * 16},
        // REP #$30 / LDA #$1234 / ADC $10 / ASL / LSR / XBA / SBC #$0101 / STA $12 / DEC $12 / INC $14
        // / PHA / PHY / PLA / TAX / TYX / TXA / TAY / INY / DEX / SEP #$30 / EOR #$FF / AND #$0F / RTS
        {"16-bit arithmetic and stack", "C07189b", 0xC07209,
         {0xC2, 0x30, 0xA9, 0x34, 0x12, 0x65, 0x10, 0x0A, 0x4A, 0xEB, 0xE9, 0x01, 0x01, 0x85, 0x12,
          0xC6, 0x12, 0xE6, 0x14, 0x48, 0x5A, 0x68, 0xAA, 0xBB, 0x8A, 0xA8, 0xC8, 0xCA, 0xE2, 0x30,
          0x49, 0xFF, 0x29, 0x0F, 0x60},
         [] {
             g_ram[0x10] = 0xFF;
             g_ram[0x11] = 0x7F;
             g_ram[0x14] = 0xFF;
             g_cpu.Y = 0x00AA;
             g_cpu.c = 1;
         },
         20},
        // Pushes with S at $0000 wrap to $FFFF in bank 0; pulls come back.
        {"stack wrapping in bank 0", "C084A0", 0xC084A0, {0xA9, 0x5A, 0x48, 0x5A, 0x48, 0x68, 0x68, 0x60},
         [] {
             g_cpu.S = 0x0000;
             g_cpu.Y = 0x33;
         },
         6},
        // MVN $7F,$C1 with 8-bit indexes: X and Y wrap inside their page.
        {"MVN across banks, 8-bit indexes", "C084A0", 0xC084A0, {0xA2, 0xFC, 0xA0, 0xFE, 0x54, 0x7F, 0xC1, 0x60},
         [] {
             g_cpu.A = 0x0009;
             for (uint32_t k = 0; k < 0x100; ++k) g_bf->flat[0xC10000 + k] = uint8_t(k ^ 0x5A);
         },
         2 + 10},
        // 16-bit indexes: MVN $7E,$7F moves a block inside work RAM.
        {"MVN with 16-bit indexes", "C084A0", 0xC084A0,
         {0xC2, 0x10, 0xA2, 0xF8, 0xFF, 0xA0, 0x00, 0x30, 0x54, 0x7E, 0x7F, 0x60},
         [] {
             g_cpu.A = 0x0011;
             for (uint32_t k = 0; k < 0x10000; ++k) g_ram[0x10000 + k] = uint8_t(k * 13);
         },
         3 + 18},
        // LDA [$FE],Y with the pointer wrapping in bank 0 and the index
        // carrying into the next bank; DL != 0 adds a cycle to each.
        {"long pointers and direct page", "C084A0", 0xC084A0,
         {0xA0, 0x05, 0xB7, 0xFE, 0xA7, 0xFE, 0xA5, 0x01, 0xA6, 0x02, 0xA4, 0x03, 0x84, 0x04, 0x86, 0x05, 0x60},
         [] {
             g_cpu.D = 0x0001;
             g_ram[0xFF] = 0xFE;
             g_ram[0x100] = 0xFF;
             g_ram[0x101] = 0x7E;
             g_ram[0x10003] = 0x99;  // $7F:0003 = $7E:FFFE + 5
         },
         8},
        // LDA abs,Y crossing a page with 8-bit Y, STA abs,Y / abs,X, STZ abs,X.
        {"indexed absolute", "C07189b", 0xC07209,
         {0xA0, 0x80, 0xA2, 0x03, 0xB9, 0x90, 0x00, 0x99, 0x00, 0x30, 0x9D, 0x00, 0x31, 0x9E, 0x02, 0x31, 0x8D, 0x00,
          0x32, 0x8F, 0x00, 0x33, 0x7F, 0x18, 0x38, 0x1A, 0x3A, 0x90, 0x00, 0xB0, 0x00, 0x10, 0x00, 0x80, 0x00, 0x60},
         [] { g_ram[0x0110] = 0x42; },
         16},
        // The last instruction's operand lies past the range's end: the PC
        // alone is checked.
        {"operand past the range's end", "C084A0", 0xC084C1, {0x18, 0xA9, 0x77, 0x60}, no_setup, 2},
        {"operand past the range's end, two bytes", "C084A0", 0xC084C0, {0xA9, 0x01, 0x4C, 0x00, 0x90}, no_setup, 2},
        // JSL into the work-RAM block mover and RTL back, across banks.
        {"JSL and RTL across banks", "C1CCFE", 0xC1CD75, {0xA9, 0x02, 0x22, 0x06, 0x20, 0x7E, 0xA9, 0x09, 0x60},
         [] {
             // MVN $7E,$C1 / RTL at $7E:2006
             const uint8_t mover[4] = {0x54, 0x7E, 0xC1, 0x6B};
             std::memcpy(g_ram + 0x2006, mover, 4);
             g_cpu.X = 0x40;
             g_cpu.Y = 0x80;
             g_cpu.A = 0x0002;
             for (uint32_t k = 0; k < 0x100; ++k) g_bf->flat[0xC10000 + k] = uint8_t(k + 3);
         },
         1 + 1 + 3 + 1 + 1},
    };
    return k_programs;
}

void load(const Program& p) {
    bridge_fakes_reset(true);
    start_at(p.pc);
    uint32_t at = p.pc;
    for (uint8_t b : p.code) {
        poke(at, {b});
        at = (at & 0xFF0000) | uint16_t(at + 1);
    }
    p.setup();
    pack_p(&g_cpu);
}

TEST(NativeDecomp, MatchesTheInterpreterOnEveryProgram) {
    for (const Program& p : programs()) {
        load(p);
        const uint64_t n = expect_same_as_interpreter(row(p.row), p.pc, ~0ull, p.name);
        EXPECT_GE(n, p.at_least) << p.name;
    }
}

TEST(NativeDecomp, BaseCyclesCoverExactlyTheOpcodeList) {
    uint32_t listed = 0;
    for (uint32_t op = 0; op < 256; ++op) listed += native_decomp_base_cycles(uint8_t(op)) != 0;
    EXPECT_EQ(listed, 59u);
    // A few published counts: JSL 8, RTL 6, MVN 7, PLA 4, STA long,X 5.
    EXPECT_EQ(native_decomp_base_cycles(0x22), 8);
    EXPECT_EQ(native_decomp_base_cycles(0x6B), 6);
    EXPECT_EQ(native_decomp_base_cycles(0x54), 7);
    EXPECT_EQ(native_decomp_base_cycles(0x68), 4);
    EXPECT_EQ(native_decomp_base_cycles(0x9F), 5);
    EXPECT_EQ(native_decomp_base_cycles(0x60), 0) << "RTS ends a run";
}

TEST(NativeDecomp, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        void (*change)();
    };
    static const Case k_cases[] = {
        {"emulation mode", [] { g_cpu.e = 1; }},
        {"decimal mode", [] { g_cpu.d = 1; }},
        {"opcode outside the list", [] { poke(0xC084A0, {0x60}); }},
        {"mirror bank", [] { g_cpu.PB = 0x40; }},
    };
    for (const Case& c : k_cases) {
        load(programs()[0]);
        c.change();
        pack_p(&g_cpu);
        const Machine before = capture();
        interp_hook_set_pc(0);  // clear a redirect left by another test
        uint32_t next = 0;
        const uint32_t pc = uint32_t(g_cpu.PB) << 16 | 0x84A0;
        EXPECT_EQ(native_decomp_engine(&g_cpu, row("C084A0"), pc, ~0ull, &next), 0u) << c.name;
        char why[96] = "";
        EXPECT_TRUE(same_regs(before.regs, g_cpu, why, sizeof why)) << c.name << ": " << why;
        EXPECT_TRUE(before.wram == std::vector<uint8_t>(g_ram, g_ram + sizeof g_ram)) << c.name;
    }
}

TEST(NativeDecomp, TheFirstInstructionRunsWhateverIsPending) {
    struct Case {
        const char* name;
        void (*arm)();
    };
    static const Case k_cases[] = {
        {"deadline passed", [] { bridge_state()->yield_deadline = 1; }},
        {"IRQ pending", [] {
             g_cpu.i = 0;
             g_fake_snes.irq_flag = 1;
         }},
    };
    for (const Case& c : k_cases) {
        load(programs()[0]);
        g_cpu.master = 1000;
        c.arm();
        pack_p(&g_cpu);
        EXPECT_EQ(expect_same_as_interpreter(row("C084A0"), 0xC084A0, ~0ull, c.name), 1u) << c.name;
        bridge_state()->yield_deadline = 0;
    }
}

TEST(NativeDecomp, WorkRamCodeRunsOnlyWhenTheMoverIsInPlace) {
    const Program& p = programs().back();
    for (int broken = 0; broken < 3; ++broken) {
        load(p);
        if (broken == 1) g_ram[0x2006] = 0xEA;
        if (broken == 2) g_ram[0x2009] = 0x60;
        uint32_t next = 0;
        const Machine before = capture();
        const uint64_t n = native_decomp_engine(&g_cpu, row("C1CCFE"), p.pc, ~0ull, &next);
        if (broken) {
            // LDA # and the JSL run; the step at $7E:2006 is the interpreter's.
            EXPECT_EQ(n, 2u) << broken;
            EXPECT_EQ(next, 0x7E2006u) << broken;
            restore(before);
            expect_same_as_interpreter(row("C1CCFE"), p.pc, ~0ull, "mover missing");
        } else {
            EXPECT_GT(n, 2u);
            EXPECT_EQ(g_ram[0x80], 0x43) << "the mover ran: $C1:0040 went to $7E:0080";
        }
    }
}

TEST(NativeDecomp, ReachingTheExitPcEnds) {
    // At $C1:CD81 a BRA +0 lands on the row's exit PC $C1:CD83.
    bridge_fakes_reset(true);
    start_at(0xC1CD81);
    poke(0xC1CD81, {0x80, 0x00, 0xEA, 0xEA});
    uint32_t next = 0;
    EXPECT_EQ(native_decomp_engine(&g_cpu, row("C1CCFE"), 0xC1CD81, ~0ull, &next), 1u);
    EXPECT_EQ(next, 0xC1CD83u);
    // Entered at the exit PC itself, the hook does nothing.
    start_at(0xC1CD83);
    EXPECT_EQ(native_decomp_engine(&g_cpu, row("C1CCFE"), 0xC1CD83, ~0ull, &next), 0u);
}

TEST(NativeDecomp, LongMoveStopsAfterTheDeadlineAndTheInterpreterFinishesIt) {
    bridge_fakes_reset(true);
    start_at(0xC084A0);
    poke(0xC084A0, {0xC2, 0x10, 0xA2, 0x00, 0x00, 0xA0, 0x00, 0x40, 0x54, 0x7E, 0xC1, 0x60});
    for (uint32_t k = 0; k < 0x1000; ++k) g_bf->flat[0xC10000 + k] = uint8_t(k * 3 + (k >> 8));
    g_cpu.A = 0x0FFF;  // 4096 bytes
    g_cpu.master = 5000;
    bridge_state()->yield_deadline = 5000 + 20000;
    uint32_t next = 0;
    const uint64_t n = native_decomp_engine(&g_cpu, row("C084A0"), 0xC084A0, ~0ull, &next);
    ASSERT_GT(n, 3u);
    const uint64_t moved = n - 3;
    EXPECT_LT(moved, 4096u);
    EXPECT_GE(g_cpu.master, 25000u);
    EXPECT_EQ(next, 0xC084A8u) << "the PC stays on the MVN";
    EXPECT_EQ(g_cpu.A, uint16_t(0x0FFF - moved));
    EXPECT_EQ(g_cpu.X, moved);
    EXPECT_EQ(g_cpu.Y, 0x4000 + moved);
    EXPECT_EQ(g_cpu.DB, 0x7E);
    bridge_state()->yield_deadline = 0;
    // The interpreter carries on from there.
    interp_steps(&g_cpu, next, 4096 - moved);
    EXPECT_EQ(g_cpu.A, 0xFFFF);
    for (uint32_t k = 0; k < 0x1000; ++k) ASSERT_EQ(g_ram[0x4000 + k], uint8_t(k * 3 + (k >> 8))) << k;
}

TEST(NativeDecomp, DecimalModeIsLeftToTheInterpreter) {
    // SEP #$08 / LDA #$19 / ADC #$01 / STA $20 / RTS: the decimal sum is $20.
    bridge_fakes_reset(true);
    start_at(0xC084A0);
    poke(0xC084A0, {0xE2, 0x08, 0xA9, 0x19, 0x18, 0x69, 0x01, 0x85, 0x20, 0x60});
    uint32_t next = 0;
    const Machine before = capture();
    EXPECT_EQ(expect_same_as_interpreter(row("C084A0"), 0xC084A0, ~0ull, "SEP #$08"), 1u);
    restore(before);
    const uint64_t n = native_decomp_engine(&g_cpu, row("C084A0"), 0xC084A0, ~0ull, &next);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(g_cpu.d, 1);
    EXPECT_EQ(g_cpu.P & 0x08, 0x08);
    interp_steps(&g_cpu, next, 4);
    EXPECT_EQ(g_ram[0x20], 0x20) << "BCD: $19 + $01";
}

TEST(NativeDecomp, HookCountsAndRedirects) {
    load(programs()[0]);
    const uint64_t before_insns = native_decomp_instructions(), before_runs = native_decomp_runs();
    EXPECT_EQ(interp_add_pre_opcode_hook(0xC084A0, [](CpuRegs* r, uint32_t pc) { native_decomp_run(r, pc); }), 1);
    uint32_t next = 0;
    EXPECT_EQ(interp_run_pre_opcode_hooks(&g_cpu, 0xC084A0, 0, &next), 1);
    EXPECT_EQ(next, 0xC084AFu) << "stopped before the RTS";
    EXPECT_EQ(native_decomp_instructions() - before_insns, 1u + 5 * 16);
    EXPECT_EQ(native_decomp_runs() - before_runs, 1u);
    // A PC that is no row's hook PC does nothing.
    EXPECT_EQ(native_decomp_run(&g_cpu, 0xC084A1), 0);
    EXPECT_EQ(native_decomp_runs() - before_runs, 1u);
    interp_set_pre_opcode_hook(0, nullptr);
}

void engine_hook(CpuRegs* r, uint32_t pc) { (void)native_decomp_run(r, pc); }

// A routine the engine runs through to its RTL ends a plain run there, as
// the interpreter's own RTL would: same exit, PC and time.
TEST(NativeDecomp, APlainRunEndsAtTheRoutinesReturnEitherWay) {
    struct Result {
        int32_t run;
        uint32_t resume;
        CpuRegs regs;
    };
    Result results[2];
    for (int hooked = 0; hooked < 2; ++hooked) {
        bridge_fakes_reset(true);
        interp_set_pre_opcode_hook(0, nullptr);
        start_at(0xC084A0);
        // LDX #0 / INX / CPX #5 / BNE -5 / RTL
        poke(0xC084A0, {0xA2, 0x00, 0xE8, 0xE0, 0x05, 0xD0, 0xFB, 0x6B});
        poke(0xC09FFF, {0xEA});
        push_return(0xC09FFF, 3);
        if (hooked) interp_add_pre_opcode_hook(0xC084A0, engine_hook);
        const uint64_t before = native_decomp_instructions();
        Result& r = results[hooked];
        r.resume = 0;
        r.run = interp_run_at(&g_cpu, 0xC084A0, g_cpu.S, nullptr, &r.resume, 0, 0, 0, 0);
        r.regs = g_cpu;
        EXPECT_EQ(native_decomp_instructions() - before, hooked ? 17u : 0u);
        interp_set_pre_opcode_hook(0, nullptr);
    }
    for (const Result& r : results) {
        EXPECT_EQ(r.run, 1);
        EXPECT_EQ(r.resume, 0xC0A000u) << "after the JSL that pushed $C0:9FFF";
    }
    char why[96] = "";
    EXPECT_TRUE(same_regs(results[0].regs, results[1].regs, why, sizeof why)) << why;
}

// Switch forms, each in a fresh process: the value is read once.
TEST(NativeDecompEnv, InstallFollowsTheSwitches) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* native;  // null: unset
        const char* bounce;
        bool hooks;
    };
    static const Case k_cases[] = {
        {nullptr, nullptr, true}, {"", nullptr, true},  {"0", nullptr, false}, {"00", nullptr, false},
        {"1", nullptr, true},     {"on", nullptr, true}, {"1", "0", true},      {nullptr, "0", false},
        {"", "0", false},         {nullptr, "1", true},  {nullptr, "", true},   {"0", "1", false},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(std::string("ZEP_NATIVE_DECOMP=") + (c.native ? c.native : "(unset)") +
                     " ORVIK_LLE_BOUNCE=" + (c.bounce ? c.bounce : "(unset)"));
        EXPECT_EXIT(
            {
                if (c.native) setenv("ZEP_NATIVE_DECOMP", c.native, 1);
                else unsetenv("ZEP_NATIVE_DECOMP");
                if (c.bounce) setenv("ORVIK_LLE_BOUNCE", c.bounce, 1);
                else unsetenv("ORVIK_LLE_BOUNCE");
                interp_set_pre_opcode_hook(0, nullptr);
                native_decomp_install();
                std::exit(int(interp_pre_opcode_hook_count()));
            },
            testing::ExitedWithCode(c.hooks ? 5 : 0), "");
    }
}

}  // namespace
