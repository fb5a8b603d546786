/*
 * Holds a fixed table of PC and callback rows and runs the matching ones when the interpreter
 * reaches a PC. Both ways of registering mask the PC, append at the end and set the row's bit in
 * the filter, so a caller that tests the filter first misses no row. A callback asks for a new PC
 * through the shared redirect fields, which the runner reads as soon as the callback returns.
 */
#include "cpu/pre_opcode_hooks.h"

#include <cstdio>

namespace {

constexpr uint32_t MIRROR_MASK = 0x7FFFFF;

struct HookRow {
    uint32_t pc;
    PreOpcodeHookFn callback;
};

struct {
    HookRow rows[PRE_OPCODE_HOOK_CAPACITY];
    uint32_t count;
    uint8_t redirect;
    uint32_t redirect_pc;
    uint32_t from_scheduler;
    bool full_reported;
} s_hooks;

// The upper bits of the hash pick the word and the low six the bit: PC $40A033 hashes to 566,
// which is word 8, bit 54.
void filter_add(uint32_t pc) {
    const uint32_t bit = pre_opcode_filter_bit(pc);
    g_pre_opcode_filter[bit >> 6] |= uint64_t(1) << (bit & 63);
}

}  // namespace

uint64_t g_pre_opcode_filter[PRE_OPCODE_FILTER_BITS / 64];

int32_t interp_add_pre_opcode_hook(uint32_t pc, PreOpcodeHookFn callback) {
    if (!callback) return 0;
    pc &= MIRROR_MASK;
    for (uint32_t i = 0; i < s_hooks.count; ++i)
        if (s_hooks.rows[i].pc == pc && s_hooks.rows[i].callback == callback) return 1;
    if (s_hooks.count >= PRE_OPCODE_HOOK_CAPACITY) return 0;
    s_hooks.rows[s_hooks.count++] = HookRow{pc, callback};
    filter_add(pc);
    return 1;
}

void interp_set_pre_opcode_hook(uint32_t pc, PreOpcodeHookFn callback) {
    if (!callback) {
        s_hooks.count = 0;
        // Several PCs can share a filter bit, so bits are dropped only all together with the
        // table.
        for (uint64_t& w : g_pre_opcode_filter) w = 0;
        return;
    }
    pc &= MIRROR_MASK;
    for (uint32_t i = 0; i < s_hooks.count; ++i) {
        // Only the first row of this PC changes; further rows added for it with other callbacks
        // stay.
        if (s_hooks.rows[i].pc == pc) {
            s_hooks.rows[i].callback = callback;
            return;
        }
    }
    if (s_hooks.count >= PRE_OPCODE_HOOK_CAPACITY) {
        if (!s_hooks.full_reported) {
            s_hooks.full_reported = true;
            fprintf(stderr, "[interp_bridge] pre-opcode hook table full (%d); pc=$%06X ignored\n",
                    int(PRE_OPCODE_HOOK_CAPACITY), unsigned(pc));
        }
        return;
    }
    s_hooks.rows[s_hooks.count++] = HookRow{pc, callback};
    filter_add(pc);
}

void interp_hook_set_pc(uint32_t pc) {
    s_hooks.redirect = 1;
    s_hooks.redirect_pc = pc & 0xFFFFFF;
}

uint32_t interp_hook_from_scheduler() { return s_hooks.from_scheduler; }

uint32_t interp_pre_opcode_hook_count() { return s_hooks.count; }

int32_t interp_run_pre_opcode_hooks(CpuRegs* regs, uint32_t pc, int32_t from_scheduler, uint32_t* new_pc) {
    const uint32_t key = pc & MIRROR_MASK;
    // The count is read again after every call: a hook may register more.
    for (uint32_t i = 0; i < s_hooks.count; ++i) {
        if (s_hooks.rows[i].pc != key) continue;
        // Cleared before each callback, so a redirect left from outside this call is not taken for
        // this hook's answer.
        s_hooks.redirect = 0;
        s_hooks.from_scheduler = from_scheduler ? 1 : 0;
        // The callback gets the unmasked PC and can still tell the mirror banks apart.
        s_hooks.rows[i].callback(regs, pc);
        s_hooks.from_scheduler = 0;
        // The first redirect ends the walk, so later rows for the same PC do not run.
        if (s_hooks.redirect) {
            s_hooks.redirect = 0;
            if (new_pc) *new_pc = s_hooks.redirect_pc;
            return 1;
        }
    }
    return 0;
}
