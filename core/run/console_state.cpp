/*
 * Packs a running console into bytes and puts it back. The state pair joins the component blob
 * with scheduling values fetched from the frame runner and the Snes unit. The snapshot pair wraps
 * it and lays those values in a 16-byte tail right behind the blob, so its two functions must
 * agree on each tail offset.
 */
#include "core/run/console_state.h"

#include "core/deadline.h"
#include "core/run/frame_runner.h"
#include "core/run/savestate.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/fiber.h"

uint64_t console_state_bound() { return savestate_size_bound(); }

uint64_t console_state_capture(uint8_t* blob, uint64_t capacity, ConsoleResume* resume) {
    if (!blob || !resume) return 0;
    const uint64_t n = savestate_capture(blob, capacity);
    if (n == 0) return 0;
    resume->main_loop_pc = frame_resume_pc();
    resume->main_loop_wait = frame_wai() ? 1 : 0;
    resume->field_parity = snes_field_parity() ? 1 : 0;
    resume->nmi_pending = snes_nmi_pending() ? 1 : 0;
    return n;
}

uint8_t console_state_restore(const uint8_t* blob, uint64_t length, const ConsoleResume* resume) {
    if (!blob || !resume) return 0;
    // The suspended run belongs to the state being left, whether or not the
    // new one is accepted.
    fiber_discard();
    if (!savestate_restore(blob, length)) return 0;
    // The setter keeps 24 bits. A PC of 0 makes run_one_frame start from the reset vector.
    frame_set_resume_pc(resume->main_loop_pc);
    frame_set_wai(resume->main_loop_wait ? 1 : 0);
    snes_set_field_parity(resume->field_parity ? 1 : 0);
    snes_set_nmi_pending(resume->nmi_pending ? 1 : 0);
    next_deadline = 0;  // the next deadline check catches every component up
    return 1;
}

uint64_t console_snapshot_bound() {
    const uint64_t bound = console_state_bound();
    // A zero bound stays zero, so the tail alone is not taken for a usable size.
    return bound ? bound + CONSOLE_SNAPSHOT_TAIL : 0;
}

uint64_t console_snapshot_capture(uint8_t* buffer, uint64_t capacity) {
    if (!buffer || capacity < CONSOLE_SNAPSHOT_TAIL) return 0;
    ConsoleResume r{};
    // The blob is offered 16 bytes less than the buffer holds, which keeps room for the tail
    // behind it.
    const uint64_t n = console_state_capture(buffer, capacity - CONSOLE_SNAPSHOT_TAIL, &r);
    if (n == 0) return 0;
    uint8_t* t = buffer + n;
    for (int k = 0; k < 4; ++k) t[k] = uint8_t(r.main_loop_pc >> (8 * k));
    t[4] = r.main_loop_wait;
    t[5] = r.field_parity;
    t[6] = r.nmi_pending;
    t[7] = 0;
    // A rollback that left the fraction where the hidden frames put it
    // would run the APU a clock off for good.
    const uint64_t fraction = bridge_bus()->apu_owed_remainder;
    for (int k = 0; k < 8; ++k) t[8 + k] = uint8_t(fraction >> (8 * k));
    return n + CONSOLE_SNAPSHOT_TAIL;
}

uint8_t console_snapshot_restore(const uint8_t* buffer, uint64_t length) {
    if (!buffer || length < CONSOLE_SNAPSHOT_TAIL) return 0;
    // The tail is found from the end, so length must be the value the capture returned, not the
    // buffer's capacity.
    const uint64_t n = length - CONSOLE_SNAPSHOT_TAIL;
    const uint8_t* t = buffer + n;
    ConsoleResume r{};
    for (int k = 0; k < 4; ++k) r.main_loop_pc |= uint32_t(t[k]) << (8 * k);
    r.main_loop_wait = t[4];
    r.field_parity = t[5];
    r.nmi_pending = t[6];
    if (!console_state_restore(buffer, n, &r)) return 0;
    uint64_t fraction = 0;
    for (int k = 0; k < 8; ++k) fraction |= uint64_t(t[8 + k]) << (8 * k);
    // Set only once the blob is accepted, so a refusal leaves the live fraction as it was.
    bridge_bus()->apu_owed_remainder = fraction;
    return 1;
}
