// The bridge's save-state block ("XKWP", 584 bytes) and the in-memory
// snapshot of its run bookkeeping that the fibers swap.
#include <cstring>

#include "core/util/state_stream.h"
#include "cpu/bridge_internal.h"

namespace {

// Moves the bridge's counters, bus timing, resume PC, wait flag, yield deadline and read-change
// table between the live globals and a caller's buffer, and copies the run bookkeeping to and from
// a BridgeSnapshot. Both directions of the block pass through a BlockImage and one field walk, so
// saving and loading share a single order. The block and the snapshot carry different fields, so
// neither can stand in for the other.
constexpr uint8_t k_magic[4] = {'X', 'K', 'W', 'P'};

// The block's fields as one flat record; save and load move it through the
// same field list.
struct BlockImage {
    uint8_t magic[4];
    // Written as 0 from the cleared image and ignored on load.
    uint32_t zero;
    uint64_t apu_owed_cycles;
    uint64_t bus_write_count;
    uint64_t watched_read_count;
    uint64_t watched_change_count;
    uint64_t bus_timing_master;
    uint32_t bus_timing_transfers;
    uint32_t bus_timing_active;
    uint32_t last_resume_pc;
    uint32_t wai_flag;
    uint64_t yield_deadline;
    ReadChangeEntry table[BRIDGE_CHANGE_SLOTS];
};

// The order of these calls is the block's layout, and the stream's direction decides whether they
// read the image or fill it. The fields before the table take 72 bytes, which leaves 512 of the
// 584 for 8-byte entries, 64 of them. Moving or resizing a field changes how existing blocks are
// read.
void block_fields(StateStream* s, BlockImage* b) {
    state_bytes(s, b->magic, 4);
    state_u32(s, &b->zero);
    state_u64(s, &b->apu_owed_cycles);
    state_u64(s, &b->bus_write_count);
    state_u64(s, &b->watched_read_count);
    state_u64(s, &b->watched_change_count);
    state_u64(s, &b->bus_timing_master);
    state_u32(s, &b->bus_timing_transfers);
    state_u32(s, &b->bus_timing_active);
    state_u32(s, &b->last_resume_pc);
    state_u32(s, &b->wai_flag);
    state_u64(s, &b->yield_deadline);
    for (ReadChangeEntry& e : b->table) {
        state_u32(s, &e.addr);
        state_u8(s, &e.value);
        state_u8(s, &e.valid);
        state_bytes(s, e.filler, 2);
    }
}

}  // namespace

uint32_t bridge_state_size() { return BRIDGE_STATE_SIZE; }

void bridge_state_save(void* buffer) {
    if (!buffer) return;
    BlockImage b{};
    std::memcpy(b.magic, k_magic, 4);
    b.apu_owed_cycles = apu_owed_cycles;
    b.bus_write_count = g_bridge_bus.bus_write_count;
    b.watched_read_count = g_bridge_bus.watched_read_count;
    b.watched_change_count = g_bridge_bus.watched_change_count;
    b.bus_timing_master = g_bridge_bus.bus_timing_master;
    b.bus_timing_transfers = g_bridge_bus.bus_timing_transfers;
    b.bus_timing_active = g_bridge_bus.bus_timing_active;
    b.last_resume_pc = g_bridge.last_resume_pc;
    b.wai_flag = g_bridge.wai_flag;
    b.yield_deadline = g_bridge.yield_deadline;
    for (uint32_t i = 0; i < BRIDGE_CHANGE_SLOTS; ++i) {
        b.table[i] = g_bridge_bus.read_change_table[i];
        // Cleared so that equal bridge states give identical blocks, whatever the live table holds
        // in its filler.
        b.table[i].filler[0] = b.table[i].filler[1] = 0;
    }
    std::memset(buffer, 0, BRIDGE_STATE_SIZE);
    StateStream s;
    state_stream_memory(&s, static_cast<uint8_t*>(buffer), BRIDGE_STATE_SIZE, true);
    block_fields(&s, &b);
}

// No length is passed, so the buffer must hold all BRIDGE_STATE_SIZE bytes. A null buffer or a
// wrong magic leaves the bridge as it was.
void bridge_state_load(const void* buffer) {
    if (!buffer || std::memcmp(buffer, k_magic, 4) != 0) return;
    uint8_t copy[BRIDGE_STATE_SIZE];
    std::memcpy(copy, buffer, BRIDGE_STATE_SIZE);
    BlockImage b{};
    StateStream s;
    state_stream_memory(&s, copy, BRIDGE_STATE_SIZE, false);
    block_fields(&s, &b);
    // The globals are written only past this check, so a failed read cannot leave half a block
    // applied.
    if (!state_ok(&s)) return;
    apu_owed_cycles = b.apu_owed_cycles;
    g_bridge_bus.bus_write_count = b.bus_write_count;
    g_bridge_bus.watched_read_count = b.watched_read_count;
    g_bridge_bus.watched_change_count = b.watched_change_count;
    g_bridge_bus.bus_timing_master = b.bus_timing_master;
    g_bridge_bus.bus_timing_transfers = b.bus_timing_transfers;
    g_bridge_bus.bus_timing_active = b.bus_timing_active;
    // Logged while the old PC is still in g_bridge. resume_log_restore only appends an entry, so
    // the store below is still needed; an unchanged PC adds no entry.
    if (b.last_resume_pc != g_bridge.last_resume_pc)
        resume_log_restore(g_bridge.last_resume_pc & 0xFFFFFF, b.last_resume_pc & 0xFFFFFF);
    g_bridge.last_resume_pc = b.last_resume_pc;
    g_bridge.wai_flag = b.wai_flag;
    g_bridge.yield_deadline = b.yield_deadline;
    for (uint32_t i = 0; i < BRIDGE_CHANGE_SLOTS; ++i) g_bridge_bus.read_change_table[i] = b.table[i];
}

uint32_t bridge_snapshot_size() { return uint32_t(sizeof(BridgeSnapshot)); }

// Copies the per-run fields one by one; interp_current_pc is a global outside g_bridge and has to
// be taken separately.
void bridge_snapshot(BridgeSnapshot* out) {
    const BridgeState& b = g_bridge;
    out->sched_depth = b.sched_depth;
    out->nested_yield_pc = b.nested_yield_pc;
    out->nested_flag_addr = b.nested_flag_addr;
    out->nested_flag_want = b.nested_flag_want;
    out->unwind_armed = b.unwind_armed;
    out->unwind_pc = b.unwind_pc;
    out->unwind_depth = b.unwind_depth;
    out->unwind_fired = b.unwind_fired;
    out->deadline_fired = b.deadline_fired;
    out->run_depth = b.run_depth;
    out->bounce_owner_depth = b.bounce_owner_depth;
    out->run_exit_s = b.run_exit_s;
    out->run_exit_s_valid = b.run_exit_s_valid;
    out->run_has_yield = b.run_has_yield;
    out->bounce_owner_level = b.bounce_owner_level;
    out->interp_current_pc = interp_current_pc;
    out->interp_active = b.interp_active;
    out->sched_run_depth = b.sched_run_depth;
}

// Exact mirror of bridge_snapshot. A field added to one must be added to the other, or a fiber
// would go on with the value another fiber left.
void bridge_restore(const BridgeSnapshot* in) {
    BridgeState& b = g_bridge;
    b.sched_depth = in->sched_depth;
    b.nested_yield_pc = in->nested_yield_pc;
    b.nested_flag_addr = in->nested_flag_addr;
    b.nested_flag_want = in->nested_flag_want;
    b.unwind_armed = in->unwind_armed;
    b.unwind_pc = in->unwind_pc;
    b.unwind_depth = in->unwind_depth;
    b.unwind_fired = in->unwind_fired;
    b.deadline_fired = in->deadline_fired;
    b.run_depth = in->run_depth;
    b.bounce_owner_depth = in->bounce_owner_depth;
    b.run_exit_s = in->run_exit_s;
    b.run_exit_s_valid = in->run_exit_s_valid;
    b.run_has_yield = in->run_has_yield;
    b.bounce_owner_level = in->bounce_owner_level;
    interp_current_pc = in->interp_current_pc;
    b.interp_active = in->interp_active;
    b.sched_run_depth = in->sched_run_depth;
}
