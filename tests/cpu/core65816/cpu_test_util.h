// A flat 16 MiB bus for the interpreter core and a table-driven single-step
// runner: each case gives the code, the starting registers and memory, the
// registers that must change, the exact bytes the step writes and its cycles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cpu/core65816/cpu_core.h"

struct FlatBus {
    std::vector<uint8_t> mem = std::vector<uint8_t>(1u << 24, 0);
    bool record = false;
    std::vector<uint32_t> reads;
    std::vector<std::pair<uint32_t, uint8_t>> writes;  // in order

    static uint8_t read_cb(void* user, uint32_t addr) {
        auto* b = static_cast<FlatBus*>(user);
        EXPECT_LT(addr, 1u << 24) << "address beyond 24 bits";
        if (b->record) b->reads.push_back(addr);
        return b->mem[addr & 0xFFFFFF];
    }
    static void write_cb(void* user, uint32_t addr, uint8_t v) {
        auto* b = static_cast<FlatBus*>(user);
        EXPECT_LT(addr, 1u << 24) << "address beyond 24 bits";
        if (b->record) b->writes.push_back({addr, v});
        b->mem[addr & 0xFFFFFF] = v;
    }
    void poke(uint32_t addr, std::initializer_list<uint8_t> bytes) {
        for (uint8_t v : bytes) mem[addr++ & 0xFFFFFF] = v;
    }
    uint16_t peek16(uint32_t addr) const {
        return uint16_t(mem[addr & 0xFFFFFF] | mem[(addr + 1) & 0xFFFFFF] << 8);
    }
};

// Owns a core wired to a FlatBus.
struct CoreOnBus {
    FlatBus bus;
    CpuCore* c;
    CoreOnBus() : c(cpu_new(&bus, FlatBus::read_cb, FlatBus::write_cb)) {}
    ~CoreOnBus() { cpu_free(c); }
    CoreOnBus(const CoreOnBus&) = delete;
    CoreOnBus& operator=(const CoreOnBus&) = delete;
};

// P bits.
enum : uint8_t {
    PC_ = 0x01, PZ = 0x02, PI = 0x04, PD = 0x08, PX = 0x10, PM = 0x20, PV = 0x40, PN = 0x80,
};

struct Regs {
    uint16_t a = 0, x = 0, y = 0, sp = 0x01FF, dp = 0;
    uint8_t db = 0, pb = 0;
    uint16_t pc = 0x8000;
    uint8_t p = 0;  // packed status; native 16-bit by default
    uint8_t e = 0;
};

// -1: must equal the starting value.
struct Out {
    int a = -1, x = -1, y = -1, sp = -1, dp = -1, db = -1, pb = -1, pc = -1, p = -1, e = -1;
};

struct Bytes {
    uint32_t addr;
    std::vector<uint8_t> b;
};

struct StepCase {
    const char* what;
    std::vector<uint8_t> code;  // placed at in.pb:in.pc
    Regs in;
    std::vector<Bytes> mem;     // memory before the step
    Out out;
    std::vector<Bytes> writes;  // every byte the step writes, and nothing else
    int cycles;
};

inline void core_load(CpuCore* c, const Regs& r) {
    c->a = r.a;
    c->x = r.x;
    c->y = r.y;
    c->sp = r.sp;
    c->dp = r.dp;
    c->db = r.db;
    c->pb = r.pb;
    c->pc = r.pc;
    c->flag_n = (r.p >> 7) & 1;
    c->flag_v = (r.p >> 6) & 1;
    c->flag_m = (r.p >> 5) & 1;
    c->flag_x = (r.p >> 4) & 1;
    c->flag_d = (r.p >> 3) & 1;
    c->flag_i = (r.p >> 2) & 1;
    c->flag_z = (r.p >> 1) & 1;
    c->flag_c = r.p & 1;
    c->flag_e = r.e;
}

inline void run_step_case(const StepCase& k) {
    SCOPED_TRACE(k.what);
    CoreOnBus t;
    for (const Bytes& m : k.mem)
        for (size_t i = 0; i < m.b.size(); i++) t.bus.mem[(m.addr + i) & 0xFFFFFF] = m.b[i];
    uint32_t pc = uint32_t(k.in.pb) << 16 | k.in.pc;
    for (size_t i = 0; i < k.code.size(); i++)
        t.bus.mem[(pc & 0xFF0000) | ((pc + i) & 0xFFFF)] = k.code[i];
    core_load(t.c, k.in);
    t.c->brk_log = 0;  // the BRK message has its own test
    t.bus.record = true;
    int cycles = runOpcode(t.c);

    const Regs& i = k.in;
    const Out& o = k.out;
    auto want = [](int expect, int start) { return expect < 0 ? start : expect; };
    EXPECT_EQ(t.c->a, want(o.a, i.a)) << "A";
    EXPECT_EQ(t.c->x, want(o.x, i.x)) << "X";
    EXPECT_EQ(t.c->y, want(o.y, i.y)) << "Y";
    EXPECT_EQ(t.c->sp, want(o.sp, i.sp)) << "SP";
    EXPECT_EQ(t.c->dp, want(o.dp, i.dp)) << "D";
    EXPECT_EQ(t.c->db, want(o.db, i.db)) << "DB";
    EXPECT_EQ(t.c->pb, want(o.pb, i.pb)) << "PB";
    EXPECT_EQ(t.c->pc, want(o.pc, i.pc)) << "PC";
    EXPECT_EQ(cpu_get_p(t.c), want(o.p, i.p)) << "P";
    EXPECT_EQ(t.c->flag_e, want(o.e, i.e)) << "E";
    EXPECT_EQ(cycles, k.cycles) << "cycles";
    EXPECT_EQ(t.c->cycles, k.cycles) << "cycles field";

    std::map<uint32_t, uint8_t> expect, got;
    for (const Bytes& w : k.writes)
        for (size_t n = 0; n < w.b.size(); n++) expect[(w.addr + n) & 0xFFFFFF] = w.b[n];
    for (auto& [addr, v] : t.bus.writes) got[addr] = v;
    EXPECT_EQ(got, expect) << "written bytes";
}

// Opcodes whose first code byte appears in a table (for the coverage check).
std::vector<bool>& covered_opcodes();
inline void note_covered(const std::vector<StepCase>& table) {
    for (const StepCase& k : table)
        if (!k.code.empty()) covered_opcodes()[k.code[0]] = true;
}
