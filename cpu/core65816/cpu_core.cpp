// Lifecycle, status byte and saved state of the interpreter core.
#include "cpu/core65816/cpu_core.h"

#include <cstdlib>

#include "core/util/state_stream.h"
#include "cpu/core65816/cpu_core_internal.h"

CpuCore* cpu_new(void* user, CpuReadFn read, CpuWriteFn write) {
    CpuCore* c = static_cast<CpuCore*>(std::calloc(1, sizeof(CpuCore)));
    if (!c) return nullptr;
    c->user = user;
    c->read = read;
    c->write = write;
    c->brk_log = 1;
    // Every core starts here, so this is where the stepping loop first
    // learns the diagnostic switches.
    cpu_step_refresh_switches();
    return c;
}

void cpu_free(CpuCore* core) { std::free(core); }

void cpu_reset(CpuCore* c) {
    c->a = 0;
    c->x = 0;
    c->y = 0;
    c->sp = 0x0100;
    uint8_t lo = c->read(c->user, 0x00FFFC);
    uint8_t hi = c->read(c->user, 0x00FFFD);
    c->pc = static_cast<uint16_t>(lo | hi << 8);
    c->dp = 0;
    c->pb = 0;
    c->db = 0;
    c->flag_c = c->flag_z = c->flag_v = c->flag_n = 0;
    c->stopped = 0;
    c->cycles = 0;
    c->flag_i = 1;
    c->flag_d = 0;
    c->flag_x = 1;
    c->flag_m = 1;
    c->flag_e = 1;
    c->irq_request = c->nmi_request = c->waiting = 0;
}

void cpu_set_brk_log(CpuCore* c, int on) {
    if (c) c->brk_log = static_cast<uint8_t>(on & 0xFF);
}

uint8_t cpu_get_p(const CpuCore* c) { return cpu_p_of(c); }

void cpu_set_p(CpuCore* c, uint8_t p) { cpu_load_p(c, p, true); }

namespace {

void put16(uint8_t* b, uint16_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// The flag, line and wait bytes in block order (offsets 14..27).
void byte_fields(CpuCore* c, uint8_t* out[14]) {
    uint8_t* const f[14] = {&c->flag_c,      &c->flag_z,      &c->flag_v,  &c->flag_n,
                            &c->flag_i,      &c->flag_d,      &c->flag_x,  &c->flag_m,
                            &c->flag_e,      &c->irq_request, &c->nmi_request,
                            &c->waiting,     &c->stopped,     &c->brk_log};
    for (int i = 0; i < 14; i++) out[i] = f[i];
}

}  // namespace

int cpu_state(CpuCore* c, StateStream* s) {
    uint8_t b[CPU_CORE_STATE_SIZE];
    put16(b + 0, c->a);
    put16(b + 2, c->x);
    put16(b + 4, c->y);
    put16(b + 6, c->sp);
    put16(b + 8, c->pc);
    put16(b + 10, c->dp);
    b[12] = c->pb;
    b[13] = c->db;
    uint8_t* fields[14];
    byte_fields(c, fields);
    for (int i = 0; i < 14; i++) b[14 + i] = *fields[i];

    s->transfer(s, b, sizeof b);
    // Saving leaves the block as built, so unpacking it is a no-op then; a
    // short or failed load must not leave half a register file behind.
    if (!state_ok(s)) return 0;

    c->a = get16(b + 0);
    c->x = get16(b + 2);
    c->y = get16(b + 4);
    c->sp = get16(b + 6);
    c->pc = get16(b + 8);
    c->dp = get16(b + 10);
    c->pb = b[12];
    c->db = b[13];
    // Flags and lines are 0/1 bytes everywhere they are tested; a damaged
    // file must not smuggle in other values. brk_log keeps its low byte.
    for (int i = 0; i < 13; i++) *fields[i] = b[14 + i] != 0;
    c->brk_log = b[27];
    return 1;
}
