// SuperFX framework extensions: PC hooks with redirects, private runs of a
// copy on another RAM, and the shadow GSU that reruns a job after it stops.
// This build's start-up enters none of them (the extension mode stays 0 and
// the hook list empty).
#include <cstdlib>
#include <cstring>

#include "coproc/gsu_internal.h"

// ---------------------------------------------------------------------------
// PC hooks

bool gsu_run_hooks(Gsu* g) {
    // The first row with the address wins and ends the search. True means a redirect replaced the
    // waiting opcode; false lets it run.
    for (uint32_t i = 0; i < g->hook_count; ++i) {
        if (g->hooks[i].address != g->current_address) continue;
        // The callback may change the list: take what it needs first.
        const GsuHookFn fn = g->hooks[i].callback;
        void* const user = g->hooks[i].user;
        // Cleared before the call, so a redirect requested outside a callback is not taken for
        // this one.
        g->redirect = 0;
        fn(g, g->current_address, user, g->st.sfr);
        if (!g->redirect) return false;
        g->redirect = 0;
        GsuState& s = g->st;
        g->current_address = uint32_t(s.pbr) << 16 | g->redirect_pc;
        // The new opcode replaces the one in the pipeline, and R15 is set one past it, just as
        // after a normal fetch. The bank does not change. Hooks on the target are checked at the
        // next step.
        s.pipeline = gsu_fetch(g, g->redirect_pc);
        s.r[15].value = uint16_t(g->redirect_pc + 1);
        s.r[15].written = 0;
        return true;
    }
    return false;
}

bool gsu_set_pc_hook(Gsu* g, uint32_t address, GsuHookFn callback, void* user) {
    if (!g) return false;
    // Cut to 24 bits, the form of the address that hooks are compared with.
    address &= 0xFFFFFF;
    for (uint32_t i = 0; i < g->hook_count; ++i) {
        if (g->hooks[i].address != address) continue;
        if (callback) {
            g->hooks[i].callback = callback;
            g->hooks[i].user = user;
        } else {
            // The last row fills the gap, so the order of the list is not kept.
            g->hooks[i] = g->hooks[--g->hook_count];
        }
        return true;
    }
    // Removing a hook that is not there counts as success.
    if (!callback) return true;
    if (g->hook_count == g->hook_capacity) {
        const uint32_t capacity = g->hook_capacity ? uint32_t(g->hook_capacity) * 2 : 8;
        // The capacity is a 16-bit field: doubling from 8 stops at 32768, as the next size would
        // not fit.
        if (capacity > 0xFFFF) return false;
        // The result goes to a local first, so a failed call leaves the old list in place and
        // still owned.
        void* p = std::realloc(g->hooks, capacity * sizeof(GsuPcHook));
        if (!p) return false;
        g->hooks = static_cast<GsuPcHook*>(p);
        g->hook_capacity = uint16_t(capacity);
    }
    g->hooks[g->hook_count++] = {address, callback, user};
    return true;
}

void gsu_clear_pc_hooks(Gsu* g) {
    // The array stays allocated for later hooks; gsu_ext_free releases it.
    if (g) g->hook_count = 0;
}

uint16_t gsu_hook_get_register(const Gsu* g, uint32_t n) { return g ? g->st.r[n & 15].value : 0; }

void gsu_hook_set_register(Gsu* g, uint32_t n, uint16_t value) {
    if (!g) return;
    g->st.r[n & 15].value = value;
    // The value is stored without the written mark that step_running looks for, so the ROM read is
    // started here.
    if ((n & 15) == 14) gsu_start_rom_buffer(g);
}

uint8_t gsu_hook_ram_read(const Gsu* g, uint16_t address) {
    if (!g) return 0;
    // A byte still in the write buffer is returned directly, so the callback sees the latest store
    // without charging time or changing state.
    if (g->st.ram_countdown && g->st.ram_address == address) return g->st.ram_byte;
    return g->ram[((uint32_t(g->st.rambr) & 1) << 16 | address) & g->ram_mask];
}

void gsu_hook_redirect(Gsu* g, uint16_t pc) {
    if (!g) return;
    // This only records the wish; gsu_run_hooks acts on it once the callback has returned.
    g->redirect = 1;
    g->redirect_pc = pc;
}

// ---------------------------------------------------------------------------
// Copies

void gsu_copy_image(Gsu* to, const Gsu* from, uint8_t* ram) {
    // Everything is copied first, then each pointer the copy must not own is cut. The RAM contents
    // are not copied; the caller fills ram.
    std::memcpy(to, from, sizeof *to);
    to->ram = ram;
    to->shadow = nullptr;
    to->extension_mode = 0;
    to->replay_armed = to->replay_requested = to->replaying = to->frame_ready = to->last_replay_result = 0;
    to->redirect = 0;
    to->hooks = nullptr;
    to->hook_count = to->hook_capacity = 0;
    // The buffers stay the original's.
    to->wide_colour = to->wide_mask = to->done_colour = to->done_mask = nullptr;
    to->snapshot = nullptr;
    to->ram_snapshot = nullptr;
}

bool gsu_run_to_stop(Gsu* g, uint32_t guard) {
    // The guard bounds a program that never stops. A chip that is already stopped takes no step
    // and counts as success.
    for (uint32_t i = 0; i < guard && (g->st.sfr & GSU_SFR_G); ++i) gsu_step(g);
    return !(g->st.sfr & GSU_SFR_G);
}

bool gsu_run_private(Gsu* g, uint8_t* ram, Gsu* copy) { return gsu_run_private_hooked(g, ram, copy, nullptr, 0); }

bool gsu_run_private_hooked(Gsu* g, uint8_t* ram, Gsu* copy, const GsuPcHook* hooks, int count) {
    // The copy needs a RAM of its own, or its stores would change the memory of the running chip.
    if (!g || !ram || !copy || copy == g || ram == g->ram || g->extension_mode != 2) return false;
    if (count < 0 || count > 65535 || (count > 0 && !hooks)) return false;
    for (int i = 0; i < count; ++i)
        if (!hooks[i].callback) return false;
    GsuPcHook* rows = nullptr;
    if (count > 0) {
        rows = static_cast<GsuPcHook*>(std::malloc(size_t(count) * sizeof(GsuPcHook)));
        if (!rows) return false;
        // The rows are duplicated because a callback may grow or change the list while the copy
        // runs; the caller's array is left as it was.
        for (int i = 0; i < count; ++i) rows[i] = {hooks[i].address & 0xFFFFFF, hooks[i].callback, hooks[i].user};
    }
    gsu_copy_image(copy, g, ram);
    // Set after the image is taken, since that step clears the hook fields.
    copy->hooks = rows;
    copy->hook_count = copy->hook_capacity = uint16_t(count);
    if (copy->st.sfr & GSU_SFR_G) gsu_run_to_stop(copy, GSU_RUN_GUARD);
    std::free(copy->hooks);  // the rows, or what a hook grew them into
    copy->hooks = nullptr;
    copy->hook_count = copy->hook_capacity = 0;
    // False here means that the guard ran out before the copy stopped.
    return !(copy->st.sfr & GSU_SFR_G);
}

// ---------------------------------------------------------------------------
// Shadow

bool gsu_set_shadow(Gsu* g, uint8_t trigger_bank, uint16_t trigger_pc, GsuShadowStartFn on_start,
                    GsuShadowDoneFn on_done, void* user) {
    if (!g || g->extension_mode != 2) return false;
    GsuShadow* sh = g->shadow;
    if (!sh) {
        sh = static_cast<GsuShadow*>(std::calloc(1, sizeof(GsuShadow)));
        if (!sh) return false;
        sh->ram = static_cast<uint8_t*>(std::calloc(1, g->ram_size));
        if (!sh->ram) {
            std::free(sh);
            return false;
        }
        // Attached only once both allocations have succeeded, so a shadow in g always has its RAM.
        g->shadow = sh;
    }
    // Any changed setting drops a job armed or waiting under the old ones, so new callbacks never
    // get its result. Repeating the same settings keeps it.
    if (sh->trigger_bank != trigger_bank || sh->trigger_pc != trigger_pc || sh->on_start != on_start ||
        sh->on_done != on_done || sh->user != user)
        sh->armed = sh->pending = 0;
    sh->trigger_bank = trigger_bank;
    sh->trigger_pc = trigger_pc;
    sh->on_start = on_start;
    sh->on_done = on_done;
    sh->user = user;
    return true;
}

// ---------------------------------------------------------------------------
// The core's calls

void gsu_ext_on_start(Gsu* g) {
    if (g->extension_mode == 2) {
        GsuShadow* sh = g->shadow;
        if (sh && sh->on_start && sh->trigger_bank == g->st.pbr && sh->trigger_pc == g->st.r[15].value) {
            // The state and RAM are taken before the callback runs, so the rerun begins from the
            // chip as it was at the start.
            gsu_copy_image(&sh->image, g, sh->ram);
            std::memcpy(sh->ram, g->ram, g->ram_size);
            // The callback's return value decides whether this job is rerun.
            sh->armed = sh->on_start(sh->user, g);
            sh->pending = 0;
        }
    } else if (g->extension_mode == 1) {
        gsu_wide_arm(g);
    }
}

void gsu_ext_on_stop(Gsu* g) {
    // The stop only marks the work. It is called in the middle of a step, so the rerun is left to
    // gsu_ext_after_step.
    if (g->shadow && g->shadow->armed) {
        g->shadow->armed = 0;
        g->shadow->pending = 1;
    }
    if (g->replay_armed) {
        g->replay_armed = 0;
        if (g->extension_mode == 1) g->replay_requested = 1;
    }
    gsu_events_note_stop(g);
}

void gsu_ext_after_step(Gsu* g) {
    GsuShadow* sh = g->shadow;
    if (sh && sh->pending) {
        // Cleared before the callback, so each job is reported once.
        sh->pending = 0;
        Gsu* image = &sh->image;
        // If the guard runs out, on_done still gets its call, but with a null image.
        if ((image->st.sfr & GSU_SFR_G) && !gsu_run_to_stop(image, GSU_RUN_GUARD)) image = nullptr;
        if (sh->on_done) sh->on_done(sh->user, image);
    }
    if (g->replay_requested) {
        g->replay_requested = 0;
        // Both buffers are zeroed so that nothing of an earlier replay shows through.
        if (g->wide_colour) std::memset(g->wide_colour, 0, GSU_WIDE_BUFFER_SIZE);
        if (g->wide_mask) std::memset(g->wide_mask, 0, GSU_WIDE_BUFFER_SIZE);
        g->last_replay_result = gsu_widescreen_replay(g) ? 1 : 0;
    }
}

void gsu_ext_free(Gsu* g) {
    std::free(g->hooks);
    g->hooks = nullptr;
    if (g->shadow) {
        // The shadow's RAM goes first, because its pointer is lost with the struct.
        std::free(g->shadow->ram);
        std::free(g->shadow);
        g->shadow = nullptr;
    }
    gsu_wide_free(g);
}
