// Guest instructions per second through the whole interpreted path: the
// bridge loop and its bus callbacks, the real bus and the console's beam
// and refresh timing. The loop is DEX / BNE with a 16-bit X (131,072
// instructions per run), once in work RAM and once in LoROM, and once as
// the scheduler run with its idle detectors looking at every step. Then a
// run-length unpacker at a decompression hook PC of a HiROM console, on
// the interpreter and on the native engine (same output, checked).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cart.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "core/cpu_regs.h"
#include "cpu/native_decomp.h"
#include "cpu/pre_opcode_hooks.h"

namespace {

constexpr uint8_t k_loop[] = {0xCA, 0xD0, 0xFD, 0x60};  // DEX / BNE -3 / RTS

// The LoROM console of the loop benchmarks. The decompression benchmarks
// boot a HiROM console of their own, which replaces the console and clears
// work RAM, so the loops' console is made again whenever it is not current.
void machine() {
    static Snes* s_mine = nullptr;
    if (s_mine && g_snes == s_mine) return;
    static std::vector<uint8_t> rom(0x100000, 0xEA);
    Snes* m = snes_create(g_ram);
    g_snes = m;
    cpu_regs_init(&g_cpu, g_ram);
    snes_reset(m, true);
    std::memcpy(rom.data(), k_loop, sizeof k_loop);  // $00:8000 / $80:8000
    cart_load(m->cart, CART_LOROM, rom.data(), uint32_t(rom.size()), 0);
    std::memcpy(&g_ram[0x2000], k_loop, sizeof k_loop);  // $7E:2000
    s_mine = m;
}

// Native mode, 8-bit A, 16-bit index registers from 0, stack at $01F0.
void start_registers() {
    g_cpu.e = 0;
    g_cpu.m = 1;
    g_cpu.x = 0;
    g_cpu.d = 0;
    g_cpu.X = 0;
    g_cpu.Y = 0;
    g_cpu.S = 0x01F0;
}

void run_loop(benchmark::State& st, uint32_t pc) {
    machine();
    uint64_t insns = 0;
    for (auto _ : st) {
        start_registers();
        g_ram[0x1F0] = 0x12;  // a return address for the final RTS
        g_ram[0x1EF] = 0x34;
        g_cpu.S = 0x01EE;
        const int32_t f = interp_run_plain(&g_cpu, pc);
        benchmark::DoNotOptimize(f);
        insns += 65536 * 2 + 1;
    }
    st.counters["insn_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

void BM_BridgeLoopWram(benchmark::State& st) { run_loop(st, 0x7E2000); }
void BM_BridgeLoopRom(benchmark::State& st) { run_loop(st, 0x008000); }

// The same ROM loop as a plain run nested under the scheduler, as the
// guest's subroutines run in play: the hand-off, deadline and poll checks
// are looked at before every instruction (none fires: no yield deadline,
// no nested yield PC).
void BM_BridgeLoopRomUnderScheduler(benchmark::State& st) {
    BridgeState* b = bridge_state();
    b->sched_depth = 1;
    run_loop(st, 0x008000);
    b->sched_depth = 0;
}

// The scheduler run over DEX / BNE / BRA back (X never repeats within the
// detectors' window), stopped by the yield deadline after about as many
// instructions as the plain runs.
constexpr uint8_t k_sched_loop[] = {0xCA, 0xD0, 0xFD, 0x80, 0xFB};  // DEX / BNE -3 / BRA -5

void BM_BridgeLoopScheduler(benchmark::State& st) {
    machine();
    std::memcpy(&g_ram[0x2100], k_sched_loop, sizeof k_sched_loop);  // $7E:2100
    uint64_t insns = 0;
    for (auto _ : st) {
        start_registers();
        g_cpu.i = 1;
        const uint64_t start = g_cpu.cycles;
        bridge_set_yield_deadline(g_cpu.master + 131072ull * 21);
        const int32_t f = interp_run_scheduled(&g_cpu, 0x7E2100);
        bridge_set_yield_deadline(0);
        benchmark::DoNotOptimize(f);
        insns += (g_cpu.cycles - start) * 2 / 5;  // DEX 2 and BNE 3 cycles per pair
    }
    st.counters["insn_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
}

// --- the decompression fast path --------------------------------------------

// LDA $C20000,X / BEQ done / INX / STA $00 / LDA $C20000,X / INX /
// fill: STA $3000,Y / INY / DEC $00 / BNE fill / BRA back / done: INX / RTL
constexpr uint8_t k_unpack[] = {0xBF, 0x00, 0x00, 0xC2, 0xF0, 0x13, 0xE8, 0x85, 0x00, 0xBF, 0x00, 0x00, 0xC2,
                                0xE8, 0x99, 0x00, 0x30, 0xC8, 0xC6, 0x00, 0xD0, 0xF8, 0x80, 0xE8, 0xE8, 0x6B};

// A booted HiROM console (256 KiB, no port), as the game's would be:
// its ROM pages mapped for the bus's direct reads.
Snes* hirom_machine() {
    static Snes* m = [] {
        static std::vector<uint8_t> rom(0x40000, 0xFF);
        std::memcpy(rom.data() + 0xFFC0, "ZEP BENCH UNPACK     ", 21);
        rom[0xFFD5] = 0x21;  // HiROM
        rom[0xFFD6] = 0x00;
        rom[0xFFD7] = 0x08;  // 256 KiB
        rom[0xFFFC] = 0x00;  // reset vector $8000
        rom[0xFFFD] = 0x80;
        std::memcpy(rom.data() + 0x84A0, k_unpack, sizeof k_unpack);  // $C0:84A0
        for (uint32_t k = 0; k < 64; ++k) {                           // 64 runs, 4,096 bytes
            rom[0x20000 + 2 * k] = 64;
            rom[0x20000 + 2 * k + 1] = uint8_t(k * 29 + 3);
        }
        rom[0x20000 + 128] = 0;
        Snes* s = runtime_boot(rom.data(), uint32_t(rom.size()));
        if (!s) std::exit(1);
        return s;
    }();
    return m;
}

void native_hook(CpuRegs* r, uint32_t pc) { (void)native_decomp_run(r, pc); }

void run_unpack(benchmark::State& st, bool native) {
    hirom_machine();
    interp_set_pre_opcode_hook(0, nullptr);
    if (native) interp_add_pre_opcode_hook(0xC084A0, native_hook);
    uint64_t bytes = 0;
    for (auto _ : st) {
        start_registers();
        g_cpu.DB = 0x7E;
        g_ram[0x1F0] = 0x00;  // RTL to $00:FFFF + 1: outside the run's exit stack level
        g_ram[0x1EF] = 0xFF;
        g_ram[0x1EE] = 0xFF;
        g_cpu.S = 0x01ED;
        const int32_t f = interp_run_plain(&g_cpu, 0xC084A0);
        benchmark::DoNotOptimize(f);
        for (uint32_t k = 0; k < 4096; ++k)
            if (g_ram[0x3000 + k] != uint8_t((k / 64) * 29 + 3)) {
                std::fprintf(stderr, "unpack: wrong byte at %u\n", k);
                std::exit(1);
            }
        bytes += 4096;
    }
    interp_set_pre_opcode_hook(0, nullptr);
    st.counters["bytes_per_s"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsRate);
}

void BM_UnpackInterpreter(benchmark::State& st) { run_unpack(st, false); }
void BM_UnpackNative(benchmark::State& st) { run_unpack(st, true); }

}  // namespace

BENCHMARK(BM_BridgeLoopScheduler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackInterpreter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpackNative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeLoopWram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeLoopRom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeLoopRomUnderScheduler)->Unit(benchmark::kMillisecond);
