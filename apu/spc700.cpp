// SPC700 core: record, reset, state, cycle table and the step wrapper with its
// instruction trace. The opcode bodies are in spc700_ops.cpp.
#include "apu/spc700.h"

#include <cstdio>
#include <cstdlib>

#include "apu/apu.h"
#include "apu/apu_internal.h"
#include "core/util/env_switch.h"

// Base cycles by opcode; a taken conditional branch adds 2.
const uint8_t SPC_CYCLES[256] = {
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,  // 0x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,  // 1x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,  // 2x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,  // 3x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,  // 4x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,  // 5x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,  // 6x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,  // 7x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,  // 8x
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5, // 9x
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,  // Ax
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,  // Bx
    2, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,  // Cx
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 5, 5, 2, 2, 6, 3,  // Dx
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,  // Ex
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,  // Fx
};

namespace {
// Equals the range of the 16-bit `pos`, so the write index wraps from 65535 to 0 by itself and
// stays inside both arrays.
constexpr uint32_t TRACE_RING = 65536;
struct SpcTrace {
    int enabled;  // -1 until the environment is read
    uint16_t pos;
    uint32_t count;  // entries since the last report, saturating
    uint16_t pc[TRACE_RING];
    uint8_t op[TRACE_RING];
};
}  // namespace

static SpcTrace s_trace;
// Static storage starts at zero, which here means tracing is off; without this -1 the environment
// would not be consulted.
static const struct SpcTraceInit {
    SpcTraceInit() { s_trace.enabled = -1; }
} s_trace_init;

static bool spc_trace_enabled() {
    return apu_env_spc_trace(&s_trace.enabled);
}

bool spc_trace_active() { return s_trace.enabled == 0 ? false : spc_trace_enabled(); }

Spc700* spc_create(Apu* apu) {
    // The zero fill leaves every register and flag clear, but PC is not taken from the reset
    // vector until `spc_reset` runs.
    Spc700* s = static_cast<Spc700*>(calloc(1, sizeof(Spc700)));
    if (!s) {
        fprintf(stderr, "fatal: %s\n", "out of memory for the SPC700");
        exit(1);
    }
    s->apu = apu;
    return s;
}

void spc_free(Spc700* spc) { free(spc); }

void spc_reset(Spc700* s) {
    Apu* apu = s->apu;
    *s = Spc700{};
    // Clearing the record also wiped the owner pointer, which later memory accesses through
    // `s->apu` depend on.
    s->apu = apu;
    s->PC = static_cast<uint16_t>(apu_read(apu, 0xFFFE) | (apu_read(apu, 0xFFFF) << 8));
}

int spc_next_cycles(Spc700* s) {
    if (s->halted) return 1;
    // Reading the opcode here must not trigger an I/O register's read effect.
    if ((s->PC & 0xFFF0) == 0x00F0) return 1;
    // Base count only: whether a branch is taken is not known until `spc_step` runs it, so the 2
    // extra cycles are missing here.
    return SPC_CYCLES[apu_peek(s->apu, s->PC)];
}

uint8_t spc_psw(const Spc700* s) {
    // Flags are shifted in unmasked, so each must be exactly 0 or 1; N = 1 and C = 1 with the rest
    // clear give 0x81.
    return static_cast<uint8_t>(s->N << 7 | s->V << 6 | s->P << 5 | s->B << 4 | s->H << 3 | s->I << 2 |
                                s->Z << 1 | s->C);
}

void spc_set_psw(Spc700* s, uint8_t psw) {
    s->N = (psw >> 7) & 1;
    s->V = (psw >> 6) & 1;
    s->P = (psw >> 5) & 1;
    s->B = (psw >> 4) & 1;
    s->H = (psw >> 3) & 1;
    s->I = (psw >> 2) & 1;
    s->Z = (psw >> 1) & 1;
    s->C = psw & 1;
}

static void spc_report_halt(uint16_t pc, uint8_t op) {
    const char* name = op == 0xEF ? "SLEEP" : op == 0xFF ? "STOP" : "other";
    fprintf(stderr, "[spc] HALT at pc=%04x opcode=%02x (%s) after %u traced insns\n", pc, op, name,
            s_trace.count);
    const uint32_t n = s_trace.count < TRACE_RING ? s_trace.count : TRACE_RING;
    for (uint32_t i = 0; i < n; i++) {
        // Walks from the oldest entry to the newest. With `pos` = 2 and n = 5 the cast wraps the
        // indexes to 65533, 65534, 65535, 0, 1.
        const uint16_t at = static_cast<uint16_t>(s_trace.pos - n + i);
        fprintf(stderr, "[spc] %04x: %02x\n", s_trace.pc[at], s_trace.op[at]);
    }
    // A later halt then lists only instructions traced after this one.
    s_trace.count = 0;
}

int spc_step(Spc700* s) {
    // A halted step leaves this at 0 yet returns 1, so time still advances for the caller.
    s->last_cycles = 0;
    if (s->halted) return 1;
    const uint16_t pc = s->PC;
    const uint8_t op = apu_read_fast(s->apu, pc);
    // Operand fetches in the opcode body start from PC, so it must already be past the opcode.
    s->PC = static_cast<uint16_t>(pc + 1);
    const bool tracing = s_trace.enabled == 0 ? false : spc_trace_enabled();
    if (tracing) [[unlikely]] {
        s_trace.pc[s_trace.pos] = pc;
        s_trace.op[s_trace.pos] = op;
        s_trace.pos++;
        if (s_trace.count < TRACE_RING) s_trace.count++;
    }
    // Set before the body runs because `branch` adds to it: opcode 0xD0 starts at 2 and returns 4
    // when taken.
    s->last_cycles = SPC_CYCLES[op];
    spc_execute(s, op);
    if (s->halted && tracing) [[unlikely]]
        spc_report_halt(pc, op);
    return s->last_cycles;
}

int spc_state(Spc700* s, StateStream* st) {
    if (!st) return 0;
    // The order is the state layout and must match the unpacking below; `last_cycles` and the
    // owner pointer are left out.
    uint8_t b[SPC_STATE_SIZE] = {s->A,      s->X, s->Y, s->SP, static_cast<uint8_t>(s->PC),
                                 static_cast<uint8_t>(s->PC >> 8), s->C, s->Z, s->V, s->N, s->I, s->H,
                                 s->P,      s->B, s->halted};
    state_bytes(st, b, sizeof b);
    s->A = b[0];
    s->X = b[1];
    s->Y = b[2];
    s->SP = b[3];
    s->PC = static_cast<uint16_t>(b[4] | b[5] << 8);
    // Masking restores the 0-or-1 rule: a stray 2 in C would show up as Z in `spc_psw` and add 2
    // in `op_adc`.
    s->C = b[6] & 1;
    s->Z = b[7] & 1;
    s->V = b[8] & 1;
    s->N = b[9] & 1;
    s->I = b[10] & 1;
    s->H = b[11] & 1;
    s->P = b[12] & 1;
    s->B = b[13] & 1;
    s->halted = b[14] ? 1 : 0;
    return state_ok(st);
}
