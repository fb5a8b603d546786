// The 65816 interpreter core ("the floor"): a self-contained CPU that runs
// one step per call against a bus reached only through the owner's
// callbacks. It counts CPU cycles only; turning them into master time and
// deciding what each address costs is the owner's business. The main CPU's
// bridge and the SA-1 each own one core.
#pragma once

#include <cstddef>
#include <cstdint>

struct StateStream;

// Every callback gets the owner's `user` pointer first. Addresses are 24-bit
// guest addresses (bank << 16 | offset).
using CpuReadFn = uint8_t (*)(void* user, uint32_t addr);
using CpuWriteFn = void (*)(void* user, uint32_t addr, uint8_t value);
// Optional pair hooks: return nonzero when the hook handled the 16-bit
// access, zero to decline (the core then uses the byte callbacks). `lo` and
// `hi` are the operand's two byte addresses, which need not be adjacent
// (direct-page and bank-0 pointer words wrap at 16 bits).
using CpuRead16Fn = int (*)(void* user, uint32_t lo, uint32_t hi, uint16_t* out);
// `rmw` is 1 for the write-back of a read-modify-write instruction, whose
// bytes go high first when the core writes them itself; 0 for a plain store.
using CpuWrite16Fn = int (*)(void* user, uint32_t lo, uint32_t hi, uint16_t value, int rmw);

// Direct code fetches. An owner whose bus reads some 4 KiB pages of the
// 24-bit space without any side effect beyond the bookkeeping below (no
// watch, no I/O) lists their host bytes here; opcode and operand fetches
// from such a page read it without a callback, and do for the owner what
// its read callback would have done: the byte goes to *last_byte (an
// open-bus byte), the address to **last_address, the page's access cost
// (cost[bit 23 of the address]) is added to *cost_sum and *count grows by
// one. Data accesses always go through the callbacks. The owner keeps the
// pages true: a page it cannot vouch for any more must be null before the
// next step.
struct CpuFetchMap {
    const uint8_t* page[4096];  // index address >> 12; null: fetch through `read`
    uint8_t cost[2];
    uint8_t* last_byte;
    uint32_t** last_address;
    uint64_t* cost_sum;
    uint32_t* count;
};

// One emulated 65816. The SA-1 and the bridge read and write the register,
// flag and line fields directly, so their names and widths are fixed.
// The packed status byte P is never stored; see cpu_get_p.
struct CpuCore {
    void* user;
    CpuReadFn read;
    CpuWriteFn write;
    CpuRead16Fn read16;    // null: always the byte path
    CpuWrite16Fn write16;  // null: always the byte path

    uint16_t a, x, y, sp, pc, dp;
    uint8_t pb, db;
    // 0 or 1 each. flag_x / flag_m: 1 = 8-bit index / accumulator.
    uint8_t flag_c, flag_z, flag_v, flag_n, flag_i, flag_d, flag_x, flag_m, flag_e;

    uint8_t irq_request;  // level set by the owner; cleared when the IRQ is taken
    uint8_t nmi_request;  // set by the owner; cleared when the NMI is taken
    uint8_t waiting;      // WAI: cleared by the first step that sees a request
    uint8_t stopped;      // STP: only cpu_reset or the owner clears it
    uint8_t brk_log;      // 1 = print the BRK diagnostic
    uint8_t cycles;       // CPU cycles of the last step
    const CpuFetchMap* fetch;  // null: every fetch through `read`
};

// Size of the block cpu_state moves: a, x, y, sp, pc, dp (u16 little-endian),
// pb, db, the nine flags, the two lines, waiting, stopped, brk_log.
constexpr size_t CPU_CORE_STATE_SIZE = 28;

// 24-bit PB:PC of the opcode most recently fetched by any core; the bus's
// WRAM watch and the hardware log print it as the writer's address.
extern uint32_t cpu_opcode_pc24;

// Allocates a core with every field cleared, the pair hooks and the fetch
// map null and
// brk_log = 1. Not reset. Returns null when memory runs out.
CpuCore* cpu_new(void* user, CpuReadFn read, CpuWriteFn write);
void cpu_free(CpuCore* core);
// Reset state: A = X = Y = D = PB = DB = 0, SP = $0100, E = M = X = I = 1,
// other flags, lines, waiting and stopped 0, PC from $00:FFFC/$00:FFFD read
// through `read`. Hooks and brk_log are kept.
void cpu_reset(CpuCore* core);
void cpu_set_brk_log(CpuCore* core, int on);  // null-safe
// One transfer of the 28-byte register block; the same call saves and loads.
// A failed load leaves the core untouched. Returns 1 when the stream is good.
int cpu_state(CpuCore* core, StateStream* s);

// One step: an interrupt entry, one idle cycle (stopped or waiting) or one
// instruction. Returns the CPU cycles it took (an idle step returns 1).
int runOpcode(CpuCore* core);
// Executes an opcode already fetched from PB:(PC - 1); operands are fetched
// inside and `cycles` grows by the instruction's extras. Not profiled.
// Used by the opcode histogram's steps.
void cpu_execute(CpuCore* core, uint8_t opcode);

// P = N<<7 | V<<6 | M<<5 | X<<4 | D<<3 | I<<2 | Z<<1 | C.
uint8_t cpu_get_p(const CpuCore* core);
// Loads the flags from P. In emulation mode M and X stay 1 and SP's high
// byte becomes $01; whenever X ends 1 the high bytes of X and Y are cleared.
void cpu_set_p(CpuCore* core, uint8_t p);

// CLOCK_MONOTONIC in nanoseconds.
uint64_t cpu_monotonic_ns();

// Process-wide profile of every instruction run by any core, per 256-byte
// page of the guest address space (page = PB:PC >> 8).
uint64_t cpu_profile_total_steps();
uint64_t cpu_profile_total_cycles();
uint64_t cpu_profile_page_steps(uint32_t page);   // 0 above $FFFF
uint64_t cpu_profile_page_cycles(uint32_t page);  // 0 above $FFFF
uint32_t cpu_profile_page_count();                // 65,536

// Reports to standard error; each clears what it reports.
// The PC sampler (on when ORVIK_PHASE_MS exists): the 16 hottest addresses.
void cpu_phase_report();
// The opcode histogram (ORVIK_INTERP_OPCODE_HIST): the 24 costliest opcodes.
void cpu_opcode_hist_report();
