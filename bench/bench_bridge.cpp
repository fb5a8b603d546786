// Guest instructions per second through the whole interpreted path: the
// bridge loop and its bus callbacks, the real bus and the console's beam
// and refresh timing. The loop is DEX / BNE with a 16-bit X (131,072
// instructions per run), once in work RAM and once in LoROM.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/cart.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/cpu_regs.h"

namespace {

constexpr uint8_t k_loop[] = {0xCA, 0xD0, 0xFD, 0x60};  // DEX / BNE -3 / RTS

void machine() {
    static bool ready = [] {
        Snes* m = snes_create(g_ram);
        g_snes = m;
        cpu_regs_init(&g_cpu, g_ram);
        snes_reset(m, true);
        static std::vector<uint8_t> rom(0x100000, 0xEA);
        std::memcpy(rom.data(), k_loop, sizeof k_loop);  // $00:8000 / $80:8000
        cart_load(m->cart, CART_LOROM, rom.data(), uint32_t(rom.size()), 0);
        std::memcpy(&g_ram[0x2000], k_loop, sizeof k_loop);  // $7E:2000
        return true;
    }();
    (void)ready;
}

void run_loop(benchmark::State& st, uint32_t pc) {
    machine();
    uint64_t insns = 0;
    for (auto _ : st) {
        g_cpu.e = 0;
        g_cpu.m = 1;
        g_cpu.x = 0;
        g_cpu.X = 0;
        g_cpu.S = 0x01F0;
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

}  // namespace

BENCHMARK(BM_BridgeLoopWram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeLoopRom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeLoopRomUnderScheduler)->Unit(benchmark::kMillisecond);
