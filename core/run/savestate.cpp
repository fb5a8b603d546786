// The system stream "SLTR", the buffer forms, the full state and the
// runtime block "QWKT".
//
// Every load is transactional: before a load touches the machine the live
// system stream is saved into a scratch copy, and a load that fails at any
// point (a short stream, an out-of-range index, a refused extra block) puts
// that copy back, so the caller finds the machine exactly as it was.
#include "core/run/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apu/apu.h"
#include "core/util/audio_lock.h"
#include "core/bus.h"
#include "core/run/frame_runner.h"
#include "core/cart.h"
#include "core/util/checksum.h"
#include "core/deadline.h"
#include "core/dma.h"
#include "core/frame_marks.h"
#include "core/pads.h"
#include "core/run/runtime.h"
#include "core/run/savestate_internal.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "ppu/ppu.h"
#include "cpu/bridge.h"

// Turns the machine into byte streams and back, and undoes a load that fails. `snes_serialize` is
// the core: it saves or loads in one field order, and `s_st.version` decides which fields take
// part, so it must be set first. A full state is the system stream, the port's optional extra
// block, that block's length, and the runtime block with clocks and counters. A restore checks the
// headers, takes a snapshot, loads the stream and the extra block, and only then applies the
// runtime block and calls `savestate_after_load`.
static const char k_sltr[4] = {'S', 'L', 'T', 'R'};
static const char k_qwkt[4] = {'Q', 'W', 'K', 'T'};

// The layout that `snes_serialize` uses next. It is not an argument, so the functions below that
// serialize set it just before the call; loading an older state leaves it at that older version.
static struct {
    uint32_t version = SAVESTATE_VERSION;
} s_st;

void state_set_version(uint32_t version) { s_st.version = version ? version : SAVESTATE_VERSION; }
uint32_t state_version() { return s_st.version; }

// --- little-endian helpers -----------------------------------------------------

static void put_u64(uint8_t* block, size_t off, uint64_t v) { std::memcpy(block + off, &v, 8); }
static uint64_t get_u64(const uint8_t* block, size_t off) {
    uint64_t v;
    std::memcpy(&v, block + off, 8);
    return v;
}

// --- timing block ----------------------------------------------------------------

static uint8_t* timing_bytes(Snes* s) { return reinterpret_cast<uint8_t*>(&s->hpos); }

// Loaded timing values steer the beam and index line tables: refuse what no
// running machine can hold, keep flags as 0 or 1.
static bool timing_valid(const uint8_t* b) {
    uint16_t hpos, vline;
    std::memcpy(&hpos, b + 0, 2);
    std::memcpy(&vline, b + 2, 2);
    return vline < SNES_LINES && hpos < SNES_LINE_CYCLES;
}

// Corrects loaded values instead of refusing them: a flag byte of 5 becomes 1, and `htime` and
// `vtime` keep 9 bits, so 0x2A0 becomes 0x0A0.
static void timing_tidy(Snes* s) {
    for (uint8_t* f : {&s->hirq_enable, &s->virq_enable, &s->nmi_enable, &s->in_nmi, &s->irq_flag,
                       &s->irq_fired_this_frame, &s->vblank, &s->hdma_deferred, &s->auto_joypad_enable,
                       &s->wrio_latch})
        *f = *f ? 1 : 0;
    s->htime &= 0x1FF;
    s->vtime &= 0x1FF;
    s->zero0 = 0;
    s->zero1 = 0;
    s->zero2 = 0;
    s->zero3 = 0;
    std::memset(s->zero4, 0, sizeof s->zero4);
    s->zero5 = 0;
    s->zero6 = 0;
}

// Works on a local copy of the raw bytes that start at `hpos`, so the order of the struct's fields
// from there on is part of the format. A load changes the live fields only after the stream and
// the range check have passed.
static void state_timing(Snes* s, StateStream* st, bool old_form) {
    uint8_t b[SNES_TIMING_BLOCK];
    std::memcpy(b, timing_bytes(s), sizeof b);
    if (!old_form) {
        state_bytes(st, b, sizeof b);
    } else {
        // 0-25 as the new block; 26 vblank, 27 auto-joypad enable, 28 busy
        // (u16), 32 rdmpy, 34 wrdiv, 36 rddiv. Fields the old block lacks
        // (statistics, hdma_deferred, wrio_latch, wrmpya) start cleared.
        uint8_t o[TIMING_BLOCK_OLD_SIZE] = {};
        std::memcpy(o, b, 26);
        o[26] = b[80];
        o[27] = b[82];
        std::memcpy(o + 28, b + 84, 2);
        std::memcpy(o + 32, b + 88, 2);
        std::memcpy(o + 34, b + 90, 2);
        std::memcpy(o + 36, b + 92, 2);
        state_bytes(st, o, sizeof o);
        if (!st->saving) {
            // The clear must come before the copies, or it would wipe the values placed at bytes
            // 80 to 89. It stops at 89 because 90 to 93 are overwritten below in any case.
            std::memset(b + 26, 0, 90 - 26);
            std::memcpy(b, o, 26);
            b[80] = o[26];
            b[82] = o[27];
            std::memcpy(b + 84, o + 28, 2);
            std::memcpy(b + 88, o + 32, 2);
            std::memcpy(b + 90, o + 34, 2);
            std::memcpy(b + 92, o + 36, 2);
        }
    }
    if (st->saving || !state_ok(st)) return;
    if (!timing_valid(b)) {
        state_stream_fail(st);
        return;
    }
    std::memcpy(timing_bytes(s), b, sizeof b);
    timing_tidy(s);
}

// --- the system stream -------------------------------------------------------------

void snes_serialize(Snes* s, StateStream* st) {
    if (!s || !st) return;
    const uint32_t v = s_st.version;
    const bool loading = !st->saving;
    // The order of these calls is the stream format. A new field needs a version test like those
    // below and a value for older streams that lack it. Stream errors are collected in `st`, so
    // the caller has to check `state_ok` afterwards.
    cpu_regfile_state(s->cpu, st);
    apu_state(s->apu, st);
    // Versions 6 and 7 occur in two layouts, so the stream itself is examined at the point where
    // its DMA block starts. The answer also selects the layout of the timing block further on.
    const bool old_layout = (v == 6 || v == 7) && dma_state_is_old_form(st);
    dma_state_form(s->dma, st, old_layout);
    ppu_state(s->ppu, st);
    cart_state(s->cart, st, v);
    state_timing(s, st, old_layout);
    state_bytes(st, s->wram, SNES_WRAM_SIZE);
    state_u32(st, &s->wram_port_addr);
    // Keeps 17 bits, the range of the 128 KB work RAM: 0x2A000 becomes 0x0A000.
    if (loading) s->wram_port_addr &= 0x1FFFF;
    if (v >= 7) {
        state_u8(st, &s->joypad_latch);
        state_u8(st, &s->serial_count[0]);
        state_u8(st, &s->serial_count[1]);
        state_u16(st, &s->serial_word[0]);
        state_u16(st, &s->serial_word[1]);
    } else if (loading) {
        s->joypad_latch = 0;
        s->serial_count[0] = s->serial_count[1] = 0;
        s->serial_word[0] = s->serial_word[1] = 0;
    }
    if (v >= 8) pads_state(st);
    if (v >= 10) {
        state_u8(st, &s->nmi_flag);
        if (loading) s->nmi_flag = s->nmi_flag ? 1 : 0;
    } else if (loading) {
        s->nmi_flag = 0;
    }
    s->cpu->e = 0;
}

// --- snapshots for rollback -----------------------------------------------------------

bool machine_snapshot_take(MachineSnapshot* snap) {
    // Serializes twice: the first pass has no buffer and only counts, the second fills a vector of
    // exactly that size. The newest version is forced so that the fields older layouts lack are
    // included, and the caller's version is put back whether or not the passes succeed.
    Snes* s = g_snes;
    if (!s) return false;
    StateStream st;
    state_stream_memory(&st, nullptr, 0, true);
    const uint32_t was = s_st.version;
    s_st.version = SAVESTATE_VERSION;
    snes_serialize(s, &st);
    if (!state_ok(&st)) {
        s_st.version = was;
        return false;
    }
    snap->system.resize(size_t(st.position));
    state_stream_memory(&st, snap->system.data(), snap->system.size(), true);
    snes_serialize(s, &st);
    s_st.version = was;
    return state_ok(&st);
}

// Has to use the version that `machine_snapshot_take` wrote with, or the fields would shift. The
// snapshot covers the system stream only, which is why `savestate_restore` applies the runtime
// block after the last step that can fail.
void machine_snapshot_put_back(const MachineSnapshot* snap) {
    Snes* s = g_snes;
    if (!s) return;
    StateStream st;
    state_stream_memory(&st, const_cast<uint8_t*>(snap->system.data()), snap->system.size(), false);
    s_st.version = SAVESTATE_VERSION;
    snes_serialize(s, &st);
}

// --- buffer forms ------------------------------------------------------------------------

uint64_t savestate_write_buffer(uint8_t* buffer, uint64_t capacity) {
    Snes* s = g_snes;
    const PortDescriptor* port = port_descriptor();
    if (!s) return 0;
    if (port && port->gate && !port->gate(buffer, capacity)) return 0;
    const char* guard = port && port->guard_name ? port->guard_name() : nullptr;
    if (guard && (!state_guard_name_valid(guard) || (buffer && capacity < STATE_GUARD_HEADER))) return 0;
    const uint64_t h = guard ? STATE_GUARD_HEADER : 0;

    StateStream st;
    state_stream_memory(&st, buffer, capacity, true);
    // Without a buffer the call only measures: the position starts behind the headers, but no
    // header is written. With a guard name the stream begins `STATE_GUARD_HEADER` bytes in, which
    // leaves room in front for `state_guard_wrap`.
    if (!buffer) {
        st.position = h + 8;
    } else {
        if (capacity < h + 8) return 0;
        std::memcpy(buffer + h, k_sltr, 4);
        put_le32(buffer + h + 4, SAVESTATE_VERSION);
        st.position = h + 8;
    }
    audio_lock();
    s_st.version = SAVESTATE_VERSION;
    snes_serialize(s, &st);
    if (port && port->save_extra) port->save_extra(&st);
    audio_unlock();
    if (!state_ok(&st)) return 0;
    if (!guard) return st.position;
    return state_guard_wrap(buffer, capacity, st.position - STATE_GUARD_HEADER, guard);
}

// Checks the payload's header; the version on success.
static bool payload_header(const uint8_t* p, uint64_t n, uint32_t* version) {
    if (!p || n < 8 || std::memcmp(p, k_sltr, 4) != 0) return false;
    const uint32_t v = le32(p + 4);
    const PortDescriptor* port = port_descriptor();
    if (v < SAVESTATE_MIN_VERSION || v > SAVESTATE_VERSION) return false;
    if (port && v < port->min_state_version) return false;
    *version = v;
    return true;
}

// Runs once the loaded values are in place. In `savestate_restore` it follows the runtime block,
// so the CPU's master clock replaces the `s->time` that the block has just set.
void savestate_after_load(uint32_t version) {
    Snes* s = g_snes;
    const PortDescriptor* port = port_descriptor();
    s->time = g_cpu.master;
    cart_rebase_coprocessors(s->cart, s->time);
    clip_mixer_stop_all();
    ppu_reset_tracking(s->ppu);
    uint8_t hdmaen = 0;
    // Bit k stands for channel k: with channels 0 and 3 active the mask is 0x09.
    for (int k = 0; k < 8; ++k) hdmaen |= uint8_t((s->dma->channel[k].hdma_active ? 1 : 0) << k);
    ppu_replay_rebase(s->ppu, hdmaen);
    if (port && port->after_load) port->after_load(version);
}

// Loads the system stream of `bytes` (header included) into the live machine
// without the epilogue. On failure the machine is as it was.
bool savestate_load_system(const uint8_t* bytes, uint64_t length, uint32_t* version_out, uint8_t* guard_out,
                           MachineSnapshot* keep) {
    Snes* s = g_snes;
    const PortDescriptor* port = port_descriptor();
    if (!s || !bytes) return false;
    if (port && port->gate && !port->gate(bytes, length)) return false;
    const char* guard = port && port->guard_name ? port->guard_name() : nullptr;
    const uint8_t* payload = nullptr;
    uint64_t plen = 0;
    if (!state_guard_unwrap(bytes, length, guard, &payload, &plen)) return false;
    const uint8_t r = 1;
    uint32_t v = 0;
    if (!payload_header(payload, plen, &v)) return false;
    if (port && port->pre_load && !port->pre_load(payload, plen, r, const_cast<PortDescriptor*>(port))) return false;

    // With `keep` the snapshot outlives this call, so the caller can still undo a load that
    // succeeded here, as `savestate_restore` does when the port refuses its extra block.
    MachineSnapshot local;
    MachineSnapshot* snap = keep ? keep : &local;
    audio_lock();
    if (!machine_snapshot_take(snap)) {
        audio_unlock();
        return false;
    }
    StateStream st;
    state_stream_memory(&st, const_cast<uint8_t*>(payload), plen, false);
    st.position = 8;
    s_st.version = v;
    snes_serialize(s, &st);
    // The port's data is optional: a stream that ends with the system part is complete, so the
    // callback runs only if bytes remain. Without a callback, remaining bytes make the length test
    // below fail.
    if (state_ok(&st) && st.position < plen && port && port->load_extra) port->load_extra(&st, v, r);
    // Every block is read exactly: bytes left over mean a block of another
    // length than this version's (a stream relabelled, bytes inserted), and
    // such a stream would have put its bytes in the wrong fields.
    const bool ok = state_ok(&st) && st.position == plen;
    if (ok) audio_output_restart(&g_audio_output, false);
    else machine_snapshot_put_back(snap);
    audio_unlock();
    if (!ok) return false;
    if (version_out) *version_out = v;
    if (guard_out) *guard_out = r;
    return true;
}

// Returns 1 on success and 0 when the state was refused. Unlike `savestate_restore`, it counts the
// load as a reset itself.
uint8_t savestate_read_buffer(const uint8_t* bytes, uint64_t length) {
    uint32_t v = 0;
    uint8_t r = 0;
    if (!savestate_load_system(bytes, length, &v, &r, nullptr)) return 0;
    savestate_after_load(v);
    runtime_count_reset();
    return r;
}

// --- full states -----------------------------------------------------------------------------

uint64_t savestate_size_bound() {
    const PortDescriptor* port = port_descriptor();
    uint64_t extra = port && port->extra_size ? port->extra_size() : 0;
    return SAVESTATE_BOUND + extra;
}

// Behind the system part of length a come the port's block of length d, then d as a 32-bit word,
// then the runtime block. With a = 300,000 and d = 1,000 the word lies at 301,000, the runtime
// block at 301,004, and the total is 319,572 bytes.
static uint64_t capture_into(uint8_t* buffer, uint64_t capacity) {
    if (!buffer || !g_snes) return 0;
    const uint64_t a = savestate_write_buffer(buffer, capacity);
    // `a > capacity` is tested first, because the unsigned `capacity - a` would otherwise wrap to
    // a huge number.
    if (a == 0 || a > capacity || capacity - a < SAVESTATE_TAIL) return 0;
    const PortDescriptor* port = port_descriptor();
    uint64_t d = 0;
    if (port && port->extra_save) {
        d = port->extra_save(buffer + a, capacity - a - SAVESTATE_TAIL);
        // The upper limit is the largest length that the signed word in `savestate_restore` can
        // hold. A length of 0 is a failure only when the port has a saver; without one it marks a
        // state with no extra block.
        if (d == 0 || d > capacity - a - SAVESTATE_TAIL || d > 0x7FFFFFFFu) return 0;
    }
    put_le32(buffer + a + d, uint32_t(d));
    RuntimeStateBlock block;
    audio_lock();
    runtime_block_capture(&block);
    audio_unlock();
    std::memcpy(buffer + a + d + 4, block.bytes, RUNTIME_BLOCK_SIZE);
    return a + d + SAVESTATE_TAIL;
}

uint64_t savestate_capture(uint8_t* buffer, uint64_t capacity) { return capture_into(buffer, capacity); }

uint64_t savestate_capture_neutral(uint8_t* buffer, uint64_t capacity) {
    NeutralRing ring;
    neutral_ring_begin(&ring);
    uint64_t n = capture_into(buffer, capacity);
    neutral_ring_end(&ring);
    return n;
}

uint64_t savestate_system_length(uint64_t full_length) {
    return full_length > RUNTIME_BLOCK_SIZE ? full_length - RUNTIME_BLOCK_SIZE : 0;
}

uint64_t savestate_system_size(uint32_t* version_out) {
    if (version_out) *version_out = SAVESTATE_VERSION;
    Snes* s = g_snes;
    if (!s) return 0;
    StateStream st;
    state_stream_memory(&st, nullptr, 0, true);
    st.position = 8;
    s_st.version = SAVESTATE_VERSION;
    snes_serialize(s, &st);
    return state_ok(&st) ? st.position : 0;
}

// Finds the parts from the end, where the sizes are fixed: the runtime block is the last 18,568
// bytes and the word before it gives d. For 319,572 bytes and d = 1,000 the system part is 319,572
// - 18,572 - 1,000 = 300,000 bytes.
uint8_t savestate_restore(const uint8_t* bytes, uint64_t length) {
    Snes* s = g_snes;
    if (!bytes || !s || length <= SAVESTATE_TAIL) return 0;
    const uint8_t* rtb = bytes + (length - RUNTIME_BLOCK_SIZE);
    if (std::memcmp(rtb, k_qwkt, 4) != 0 || le32(rtb + 4) != RUNTIME_BLOCK_VERSION) return 0;
    const int32_t d = int32_t(le32(rtb - 4));
    // A negative size from a damaged or crafted state would reach back past
    // the buffer's start.
    if (d < 0 || uint64_t(d) > length - SAVESTATE_TAIL) return 0;
    const uint64_t system_length = length - SAVESTATE_TAIL - uint64_t(d);
    const PortDescriptor* port = port_descriptor();
    // An extra block that nothing can read is refused, not dropped, while the machine is still
    // untouched. The test also guarantees that `port->extra_load` exists when it is called below,
    // since that happens only for d > 0.
    if (d > 0 && !(port && port->extra_load)) return 0;

    // The queued sound stays: the loaded state's ring would replace what the
    // listener is about to hear.
    std::vector<uint8_t> ring_mem(sizeof(DspRingSnapshot));
    DspRingSnapshot* ring = reinterpret_cast<DspRingSnapshot*>(ring_mem.data());
    Dsp* dsp = s->apu ? apu_dsp(s->apu) : nullptr;
    audio_lock();
    dsp_ring_save(dsp, ring);
    audio_unlock();

    MachineSnapshot snap;
    uint32_t v = 0;
    uint8_t r = 0;
    bool ok = savestate_load_system(bytes, system_length, &v, &r, &snap);
    // The system part is already live at this point, so a refused extra block needs the snapshot
    // that `savestate_load_system` left in `snap`.
    if (ok && d > 0 && !port->extra_load(bytes + system_length, uint64_t(d))) {
        audio_lock();
        machine_snapshot_put_back(&snap);
        audio_unlock();
        ok = false;
    }
    audio_lock();
    // Runs after success and failure alike, so the return for a failed load has to stay below it.
    dsp_ring_load(dsp, ring);
    audio_unlock();
    if (!ok) return 0;

    RuntimeStateBlock block;
    std::memcpy(block.bytes, rtb, RUNTIME_BLOCK_SIZE);
    audio_lock();
    runtime_block_restore(&block);
    audio_unlock();
    savestate_after_load(v);
    return r;
}

// --- the runtime block ------------------------------------------------------------------------

void runtime_block_capture(RuntimeStateBlock* block) {
    if (!block) return;
    uint8_t* b = block->bytes;
    // Clearing first gives gaps, and the parts skipped when there is no console, APU or PPU, a
    // fixed value of 0.
    std::memset(b, 0, RUNTIME_BLOCK_SIZE);
    Snes* s = g_snes;
    std::memcpy(b, k_qwkt, 4);
    put_le32(b + 4, RUNTIME_BLOCK_VERSION);
    // These raw bytes include the work-RAM pointer, which is valid in this process only;
    // `runtime_block_apply` therefore keeps the live one.
    std::memcpy(b + RTB_CPU_REGS, &g_cpu, 48);
    put_u64(b, RTB_CPU_SYNC, g_cpu.sync);
    if (s && s->apu) apu_port_queue_save(s->apu, b + RTB_APU_QUEUE);
    put_u64(b, RTB_SNES_TIME, s ? s->time : 0);
    put_u64(b, RTB_BUS_APU_TOUCHES, bus_counters()->apu_port);
    ApuSyncState sync;
    apu_sync_save(&sync);
    put_u64(b, RTB_APU_TOUCH_MASTER, sync.last_sync_master);
    put_u64(b, RTB_APU_TOUCH_COUNTER, sync.touch_last_counter);
    put_u64(b, RTB_FRAME_START, sync.frame_start);
    put_u64(b, RTB_BUS_IO_TOUCHES, bus_counters()->io);
    put_le32(b + RTB_FRAME, frame_counter);
    b[RTB_FRAME_STARTED] = frame_started ? 1 : 0;
    bridge_state_save(b + RTB_BRIDGE);
    b[RTB_MEMSEL] = bus_memsel();
    b[RTB_LAST_HDMAEN] = bus_last_hdmaen();
    b[RTB_INTERP_RUN] = bridge_interp_active() ? 1 : 0;
    uint64_t residual = 0, rtime = 0;
    dram_refresh_get_state(&residual, &rtime);
    put_u64(b, RTB_REFRESH_RESIDUAL, residual);
    put_u64(b, RTB_REFRESH_TIME, rtime);
    b[RTB_HDMA_PENDING] = s ? dma_get_hdma_pending(s->dma) : 0;
    if (s && s->ppu) {
        PpuExtraState extra;
        ppu_extra_state_get(s->ppu, &extra);
        std::memcpy(b + RTB_PPU_EXTRA, &extra, sizeof extra);
    }
    // The frame's APU targets; the frame runner mirrors them into the
    // clock-sync record.
    put_u64(b, RTB_APU_TARGETS + 0, sync.frame_start);
    put_u64(b, RTB_APU_TARGETS + 8, sync.frame_apu_base);
    put_u64(b, RTB_APU_TARGETS + 16, sync.frame_target);
    put_u64(b, RTB_APU_TARGETS + 24, sync.frame_clocks);
}

// `length` is 18,568, or 18,536 for a version-6 block (without the APU
// frame targets, which then keep their live values).
static void runtime_block_apply(const uint8_t* b, uint32_t length) {
    Snes* s = g_snes;
    uint8_t* const ram = g_cpu.ram;  // the live work-RAM pointer stays in place
    std::memcpy(&g_cpu, b + RTB_CPU_REGS, 48);
    g_cpu.ram = ram;
    g_cpu.sync = get_u64(b, RTB_CPU_SYNC);
    if (s && s->apu) apu_port_queue_load(s->apu, b + RTB_APU_QUEUE);
    if (s) s->time = get_u64(b, RTB_SNES_TIME);
    bus_counters()->apu_port = get_u64(b, RTB_BUS_APU_TOUCHES);
    // A version-6 block has no APU frame targets: those keep their live
    // values. The block's second copy of the frame start is not read back.
    ApuSyncState sync;
    apu_sync_save(&sync);
    sync.last_sync_master = get_u64(b, RTB_APU_TOUCH_MASTER);
    sync.touch_last_counter = get_u64(b, RTB_APU_TOUCH_COUNTER);
    const uint64_t frame_start = get_u64(b, RTB_FRAME_START);
    sync.frame_start = frame_start;
    if (length >= RUNTIME_BLOCK_SIZE) {
        sync.frame_apu_base = get_u64(b, RTB_APU_TARGETS + 8);
        sync.frame_target = get_u64(b, RTB_APU_TARGETS + 16);
        sync.frame_clocks = get_u64(b, RTB_APU_TARGETS + 24);
    }
    apu_sync_load(&sync);
    bus_counters()->io = get_u64(b, RTB_BUS_IO_TOUCHES);
    frame_marks_set(le32(b + RTB_FRAME), b[RTB_FRAME_STARTED]);
    // Has to follow `frame_marks_set`, because `frame_started` is read here as the value just
    // loaded.
    frame_set_start(frame_start, frame_started);
    bridge_state_load(b + RTB_BRIDGE);
    bus_set_memsel(b[RTB_MEMSEL]);
    bus_set_last_hdmaen(b[RTB_LAST_HDMAEN]);
    dram_refresh_set_state(get_u64(b, RTB_REFRESH_RESIDUAL), get_u64(b, RTB_REFRESH_TIME));
    if (s) dma_set_hdma_pending(s->dma, b[RTB_HDMA_PENDING]);
    if (s && s->ppu) {
        PpuExtraState extra;
        std::memcpy(&extra, b + RTB_PPU_EXTRA, sizeof extra);
        ppu_extra_state_set(s->ppu, &extra);
    }
}

void runtime_block_restore(const RuntimeStateBlock* block) {
    if (block) runtime_block_apply(block->bytes, RUNTIME_BLOCK_SIZE);
}

// --- the runtime block as a stream -------------------------------------------------------------

static struct {
    // This record holds a block between reading it from a stream and applying it, so the caller
    // can finish reading before the machine changes. It has room for one block: a second
    // successful read replaces the first.
    bool pending;
    uint32_t length;
    RuntimeStateBlock block;
    uint8_t cx4_clock[8];
} s_pend;

void runtime_block_write_stream(StateStream* st) {
    RuntimeStateBlock block;
    runtime_block_capture(&block);
    // The pointer means nothing outside this process and would make the streams of equal states
    // differ between runs.
    std::memset(block.bytes + RTB_CPU_RAM_PTR, 0, 8);
    uint8_t len[4];
    put_le32(len, RUNTIME_BLOCK_SIZE);
    state_bytes(st, len, 4);
    state_bytes(st, block.bytes, RUNTIME_BLOCK_SIZE);
    runtime_block_cx4_clock(st);
}

bool runtime_block_read_stream(StateStream* st) {
    uint8_t len[4] = {};
    state_bytes(st, len, 4);
    const uint32_t n = le32(len);
    if (!state_ok(st) || (n != RUNTIME_BLOCK_SIZE && n != RUNTIME_BLOCK_V6_SIZE)) return false;
    // Zero-filled because a version-6 block is 32 bytes shorter (18,568 - 18,536): its four 64-bit
    // APU targets stay 0 here, and `runtime_block_apply` leaves them out by the stored length.
    RuntimeStateBlock block{};
    state_bytes(st, block.bytes, n);
    if (!state_ok(st) || std::memcmp(block.bytes, k_qwkt, 4) != 0) return false;
    const uint32_t v = le32(block.bytes + 4);
    if (!(v == RUNTIME_BLOCK_VERSION || (v == 6 && n == RUNTIME_BLOCK_V6_SIZE))) return false;
    if (!runtime_block_cx4_clock(st)) return false;
    // Reached only after the checks above have passed, so a rejected stream leaves an earlier
    // pending block as it was.
    s_pend.block = block;
    s_pend.length = n;
    s_pend.pending = true;
    return true;
}

bool runtime_block_apply_pending() {
    if (!s_pend.pending) return false;
    // The flag is cleared first, so a block is applied at most once and a second call returns
    // false.
    s_pend.pending = false;
    runtime_block_apply(s_pend.block.bytes, s_pend.length);
    return true;
}
