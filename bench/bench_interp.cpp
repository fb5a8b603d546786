// Guest instructions per second of the interpreter core on a flat 16 MiB
// bus, for a mix typical of game code: loads and stores (absolute,X and
// direct page), 16-bit additions, compares and branches, JSR/RTS.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cpu/core65816/cpu_core.h"

namespace {

std::vector<uint8_t> g_mem(1u << 24, 0);

uint8_t flat_read(void*, uint32_t a) { return g_mem[a]; }
void flat_write(void*, uint32_t a, uint8_t v) { g_mem[a] = v; }

// At $00:8000, native mode, 16-bit A and index:
//   outer: LDX #0
//   inner: LDA $1000,X / CLC / ADC #$0123 / STA $2000,X / JSR sub
//          INX / INX / CPX #$0200 / BNE inner / BRA outer
//   sub:   LDA $10 / ADC #1 / STA $10 / RTS
const uint8_t k_program[] = {
    0xA2, 0x00, 0x00,        // 8000 LDX #0
    0xBD, 0x00, 0x10,        // 8003 LDA $1000,X
    0x18,                    // 8006 CLC
    0x69, 0x23, 0x01,        // 8007 ADC #$0123
    0x9D, 0x00, 0x20,        // 800A STA $2000,X
    0x20, 0x1C, 0x80,        // 800D JSR $801C
    0xE8,                    // 8010 INX
    0xE8,                    // 8011 INX
    0xE0, 0x00, 0x02,        // 8012 CPX #$0200
    0xD0, 0xEC,              // 8015 BNE $8003
    0x80, 0xE7,              // 8017 BRA $8000
    0xEA, 0xEA, 0xEA,        // 8019 (unused)
    0xA5, 0x10,              // 801C LDA $10
    0x69, 0x01, 0x00,        // 801E ADC #1
    0x85, 0x10,              // 8021 STA $10
    0x60,                    // 8023 RTS
};

CpuCore* make_core() {
    for (size_t i = 0; i < sizeof k_program; i++) g_mem[0x8000 + i] = k_program[i];
    g_mem[0xFFFC] = 0x00;
    g_mem[0xFFFD] = 0x80;
    CpuCore* c = cpu_new(nullptr, flat_read, flat_write);
    cpu_reset(c);
    c->flag_e = 0;
    cpu_set_p(c, 0x04);  // native, 16-bit A and index, I set
    c->sp = 0x1FFF;
    return c;
}

// Steps the mix program on `c` for the benchmark's time, prints its
// figures and frees the core.
void run_mix(benchmark::State& state, CpuCore* c) {
    constexpr int STEPS = 1 << 20;
    uint64_t cycles = 0, insns = 0;
    for (auto _ : state) {
        for (int i = 0; i < STEPS; i++) cycles += uint32_t(runOpcode(c));
        insns += STEPS;
    }
    benchmark::DoNotOptimize(cycles);
    state.counters["insn_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["cycles_per_insn"] = double(cycles) / double(insns);
    if (c->pb != 0 || c->pc < 0x8000 || c->pc > 0x8023) std::fprintf(stderr, "bench program ran off\n");
    cpu_free(c);
}

void BM_InterpMix(benchmark::State& state) {
    CpuCore* c = make_core();
    run_mix(state, c);
}
BENCHMARK(BM_InterpMix)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- what bounds the figure above ------------------------------------------

namespace {

// The same mix with the owner's pair hooks handling every 16-bit data
// access, as the bridge does: one call per word instead of two.
int flat_read16(void*, uint32_t lo, uint32_t hi, uint16_t* out) {
    *out = uint16_t(g_mem[lo] | g_mem[hi] << 8);
    return 1;
}
int flat_write16(void*, uint32_t lo, uint32_t hi, uint16_t v, int) {
    g_mem[lo] = uint8_t(v);
    g_mem[hi] = uint8_t(v >> 8);
    return 1;
}

void BM_InterpMixPairHooks(benchmark::State& state) {
    CpuCore* c = make_core();
    c->read16 = flat_read16;
    c->write16 = flat_write16;
    run_mix(state, c);
}
BENCHMARK(BM_InterpMixPairHooks)->Unit(benchmark::kMillisecond);

// The same mix with the opcode and operand fetches read from direct pages
// of the flat bus (the whole space), as the bridge reads work RAM and ROM:
// the data accesses still go through the callbacks.
CpuFetchMap g_flat_fetch;
uint8_t g_flat_open_bus;
uint32_t g_flat_last;
uint32_t* g_flat_last_ptr = &g_flat_last;
uint64_t g_flat_cost;
uint32_t g_flat_count;

void BM_InterpMixDirectFetch(benchmark::State& state) {
    CpuCore* c = make_core();
    for (uint32_t i = 0; i < 4096; i++) g_flat_fetch.page[i] = &g_mem[i << 12];
    g_flat_fetch.cost[0] = 8;
    g_flat_fetch.cost[1] = 6;
    g_flat_fetch.last_byte = &g_flat_open_bus;
    g_flat_fetch.last_address = &g_flat_last_ptr;
    g_flat_fetch.cost_sum = &g_flat_cost;
    g_flat_fetch.count = &g_flat_count;
    c->fetch = &g_flat_fetch;
    run_mix(state, c);
}
BENCHMARK(BM_InterpMixDirectFetch)->Unit(benchmark::kMillisecond);

// A bank of `rounds` copies of `ops` at `base`, closed by a BRA back to its
// start, stepped and timed; register-only instructions, so one callback per
// step.
void run_bank(benchmark::State& state, uint32_t base, const uint8_t* ops, uint32_t n_ops, int rounds) {
    uint32_t len = 0;
    for (int r = 0; r < rounds; r++)
        for (uint32_t i = 0; i < n_ops; i++) g_mem[base + len++] = ops[i];
    g_mem[base + len] = 0x80;  // BRA back to base
    g_mem[base + len + 1] = uint8_t(-int(len + 2));
    CpuCore* c = make_core();
    c->pb = uint8_t(base >> 16);
    c->pc = uint16_t(base);
    constexpr int STEPS = 1 << 20;
    uint64_t cycles = 0, insns = 0;
    for (auto _ : state) {
        for (int i = 0; i < STEPS; i++) cycles += uint32_t(runOpcode(c));
        insns += STEPS;
    }
    benchmark::DoNotOptimize(cycles);
    state.counters["insn_per_s"] = benchmark::Counter(double(insns), benchmark::Counter::kIsRate);
    state.counters["ns_per_step"] =
        benchmark::Counter(double(insns), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (c->pb != uint8_t(base >> 16)) std::fprintf(stderr, "bench program ran off\n");
    cpu_free(c);
}

// The cheapest instruction: a bank of NOPs closed by BRA, one callback per
// step. Its time is the fixed cost of a step (the call into the core, the
// opcode fetch, the switch and the bookkeeping).
void BM_InterpNop(benchmark::State& state) {
    const uint8_t nop[] = {0xEA};
    run_bank(state, 0x018000, nop, 1, 126);
}
BENCHMARK(BM_InterpNop)->Unit(benchmark::kMillisecond);

// Thirteen different register-only instructions in turn (CLC INX INY DEX
// DEY TAX TXA TAY TYA SEC CLV NOP XBA, nine times): as cheap per step as
// the NOP bank, but every dispatch goes to another case than the one
// before. Its distance from BM_InterpNop is the price of mispredicted
// dispatch.
void BM_InterpVaried(benchmark::State& state) {
    const uint8_t round[] = {0x18, 0xE8, 0xC8, 0xCA, 0x88, 0xAA, 0x8A, 0xA8, 0x98, 0x38, 0xB8, 0xEA, 0xEB};
    run_bank(state, 0x028000, round, sizeof round, 9);
}
BENCHMARK(BM_InterpVaried)->Unit(benchmark::kMillisecond);

// The machine's price of the contract: byte callbacks through the core's
// function pointer, each address depending on the byte read before (as an
// operand fetch feeds the data address). The mix makes 40 such calls and 13
// steps per 13 instructions, so about 4.1 calls per instruction bound the
// interpreter however little it does around them.
__attribute__((noinline)) uint32_t callback_chain(CpuCore* c, uint32_t a, int n) {
    for (int i = 0; i < n; i++) a = (a + 1 + c->read(c->user, a)) & 0xFFFF;
    return a;
}

void BM_CallbackChain(benchmark::State& state) {
    CpuCore* c = make_core();
    constexpr int CALLS = 1 << 20;
    uint64_t calls = 0;
    uint32_t a = 0x2000;
    for (auto _ : state) {
        a = callback_chain(c, a, CALLS);
        calls += CALLS;
    }
    benchmark::DoNotOptimize(a);
    state.counters["ns_per_call"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    cpu_free(c);
}
BENCHMARK(BM_CallbackChain)->Unit(benchmark::kMillisecond);

}  // namespace
