// The rewind ring: configuration, snapshots, browsing and commit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/run/console_state.h"
#include "host/rewind_internal.h"

namespace {

// The single ring. next is the slot written next, filled counts the snapshots held, and offset is
// how far browsing has gone back from the newest.
RewindRing s_rw;

// Both tests are needed: after a shutdown allowed is 1 again although there are no slots.
bool ready() { return s_rw.allowed && s_rw.slots; }

// Takes a long so that a large value is bounded before it is narrowed to 32 bits.
int32_t clamp(long v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

// The first snapshot's size, measured against the core's own bound so that
// no state is too large to be measured.
bool measure() {
    const uint64_t bound = console_snapshot_bound();
    uint8_t* scratch = bound ? static_cast<uint8_t*>(malloc(size_t(bound))) : nullptr;
    if (!scratch) return false;
    const uint64_t n = console_snapshot_capture(scratch, bound);
    free(scratch);
    if (n == 0) return false;
    // Stays 0 on failure, so a later capture measures again.
    s_rw.snapshot_size = n;
    fprintf(stderr, "[snes_rewind] snapshot is %zu bytes; ring is %.1f MB\n", size_t(n),
            double(s_rw.depth) * double(n) / 1048576.0);
    return true;
}

}  // namespace

RewindRing* rewind_ring() { return &s_rw; }

// Offset 0 is the newest snapshot, just behind next. With depth 10, next 3 and offset 5 the
// remainder is -3, as C++ keeps the sign, and adding 10 gives slot 7. The depth must not be 0.
int32_t rewind_slot_index(const RewindRing* r, int32_t offset) {
    const int32_t d = r->depth;
    int32_t i = (r->next - 1 - offset) % d;
    if (i < 0) i += d;
    return i;
}

// Stores requests that snes_rewind_init reads, so it must run before it. A depth or interval that
// is not positive keeps the earlier request.
void snes_rewind_configure(int32_t enabled, int32_t depth, int32_t interval) {
    s_rw.req_enabled = enabled ? 1 : 0;
    if (depth > 0) s_rw.req_depth = depth;
    if (interval > 0) s_rw.req_interval = interval;
}

void snes_rewind_init() {
    if (s_rw.initialised) return;
    // Set before anything can fail, so a disabled or failed start is not tried again until a
    // shutdown.
    s_rw.initialised = 1;
    if (s_rw.req_enabled == 0 || rewind_env_disabled()) {
        s_rw.allowed = 0;
        return;
    }
    // A host's request gets the same bounds as the environment: a ring of
    // fewer than two snapshots could never be browsed.
    long v = 0;
    s_rw.depth = s_rw.req_depth > 0 ? clamp(s_rw.req_depth, REWIND_MIN_DEPTH, REWIND_MAX_DEPTH) : REWIND_DEFAULT_DEPTH;
    // The environment wins over the host's request for depth and interval.
    if (rewind_env_depth(&v)) s_rw.depth = clamp(v, REWIND_MIN_DEPTH, REWIND_MAX_DEPTH);
    s_rw.interval =
        s_rw.req_interval > 0 ? clamp(s_rw.req_interval, 1, REWIND_MAX_INTERVAL) : REWIND_DEFAULT_INTERVAL;
    if (rewind_env_interval(&v)) s_rw.interval = clamp(v, 1, REWIND_MAX_INTERVAL);

    // Zeroed slots matter: a null state tells capture to allocate the buffer on first use, and
    // shutdown can free slots never written.
    s_rw.slots = static_cast<RewindSlot*>(calloc(size_t(s_rw.depth), sizeof(RewindSlot)));
    if (!s_rw.slots) {
        fprintf(stderr, "[snes_rewind] could not allocate %d slots; disabled\n", int(s_rw.depth));
        s_rw.allowed = 0;
        return;
    }
    fprintf(stderr, "[snes_rewind] %d snapshots every %d frames (%.1fs of history)\n", int(s_rw.depth),
            int(s_rw.interval), double(s_rw.depth) * s_rw.interval / 60.0);
}

void snes_rewind_shutdown() {
    if (s_rw.slots) {
        // Relies on depth being the value the slots were allocated with. The req_ fields are left
        // alone, so the next init uses the same requests.
        for (int32_t i = 0; i < s_rw.depth; ++i) free(s_rw.slots[i].state);
        free(s_rw.slots);
    }
    s_rw.slots = nullptr;
    s_rw.next = s_rw.filled = s_rw.offset = s_rw.frame_count = 0;
    s_rw.snapshot_size = 0;
    s_rw.pending_set = 0;
    s_rw.browsing = 0;
    s_rw.allowed = 1;
    s_rw.initialised = 0;
}

int32_t snes_rewind_available() { return ready() ? 1 : 0; }

void snes_rewind_capture() {
    if (!ready() || s_rw.browsing) return;
    if (++s_rw.frame_count < s_rw.interval) return;
    // Reset before the steps that can fail, so a failure waits a full interval before the next
    // try.
    s_rw.frame_count = 0;
    if (s_rw.snapshot_size == 0 && !measure()) return;
    RewindSlot& slot = s_rw.slots[s_rw.next];
    if (!slot.state) {
        // Leaves room for later states to grow, as the buffer is reused on each lap: a first size
        // of 800000 gives 904096 bytes.
        const uint64_t cap = s_rw.snapshot_size + s_rw.snapshot_size / 8 + 4096;
        slot.state = static_cast<uint8_t*>(malloc(size_t(cap)));
        slot.capacity = slot.state ? cap : 0;
        if (!slot.state) return;
    }
    const uint64_t n = console_snapshot_capture(slot.state, slot.capacity);
    if (n == 0) {
        // The old contents can no longer be relied on. next stays put, so this slot is tried
        // again; in a full ring it still counts as the oldest, which is why commit checks valid.
        slot.valid = 0;
        return;
    }
    slot.used = n;
    slot.valid = 1;
    // The pending thumbnail is not used up: without a newer frame, the next snapshot gets the same
    // picture.
    slot.has_thumb = s_rw.pending_set;
    if (s_rw.pending_set) memcpy(slot.thumb, s_rw.pending, sizeof slot.thumb);
    s_rw.next = (s_rw.next + 1) % s_rw.depth;
    if (s_rw.filled < s_rw.depth) ++s_rw.filled;
}

void snes_rewind_offer_frame(const uint32_t* pixels, int32_t width, int32_t height) {
    if (!ready() || !pixels || width < 1 || height < 1 || s_rw.browsing) return;
    host_thumb_downscale(pixels, width, width, height, s_rw.pending);
    s_rw.pending_set = 1;
}

int32_t snes_rewind_begin() {
    // With a single snapshot there would be nothing to step to.
    if (!ready() || s_rw.filled < 2) return 0;
    s_rw.browsing = 1;
    s_rw.offset = 0;
    return 1;
}

int32_t snes_rewind_browsing() { return int32_t(s_rw.browsing); }

int32_t snes_rewind_step(int32_t direction) {
    if (!s_rw.browsing) return 0;
    // A negative direction goes back in time, towards larger offsets; anything else, zero
    // included, goes towards the newest. Both ends stop without wrapping.
    int32_t o = direction < 0 ? s_rw.offset + 1 : s_rw.offset - 1;
    if (o > s_rw.filled - 1) o = s_rw.filled - 1;
    if (o < 0) o = 0;
    s_rw.offset = o;
    return o;
}

void snes_rewind_position(float* seconds, float* interval) {
    // Counts 60 frames to the second: offset 3 at an interval of 30 is 1.5 seconds. The interval
    // itself is given in frames.
    if (seconds) *seconds = float(s_rw.offset) * float(s_rw.interval) / 60.0f;
    if (interval) *interval = float(s_rw.interval);
}

void snes_rewind_commit() {
    if (s_rw.offset < 0 || s_rw.offset >= s_rw.filled) {
        s_rw.browsing = 0;
        return;
    }
    if (!s_rw.browsing || !s_rw.slots) return;
    s_rw.browsing = 0;
    const RewindSlot& slot = s_rw.slots[rewind_slot_index(&s_rw, s_rw.offset)];
    if (!slot.valid) return;
    if (!console_snapshot_restore(slot.state, slot.used)) {
        fprintf(stderr, "[snes_rewind] snapshot %d refused; staying put\n", int(s_rw.offset));
        return;
    }
    // Drops the snapshots newer than the restored one, which becomes the newest. With depth 10,
    // next 3 and offset 5, next becomes 8, and offset 0 then finds slot 7, the one just restored.
    s_rw.filled -= s_rw.offset;
    s_rw.next = (s_rw.next - s_rw.offset) % s_rw.depth;
    if (s_rw.next < 0) s_rw.next += s_rw.depth;
    s_rw.offset = 0;
    s_rw.frame_count = 0;
}

// Restores nothing, so the console goes on from where it stood when browsing began.
void snes_rewind_cancel() {
    s_rw.browsing = 0;
    s_rw.offset = 0;
}

int32_t snes_rewind_surface(const uint32_t** pixels, int32_t* width, int32_t* height) {
    if (!s_rw.browsing) {
        if (pixels) *pixels = nullptr;
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    }
    // Redrawn on every call into the ring's own surface, which the caller must not free.
    rewind_draw(&s_rw);
    if (pixels) *pixels = s_rw.surface;
    if (width) *width = REWIND_SURFACE_W;
    if (height) *height = REWIND_SURFACE_H;
    return 1;
}

void snes_rewind_info(RewindInfo* out) {
    if (!out) return;
    *out = {s_rw.depth,    s_rw.interval, s_rw.next,      s_rw.filled,        s_rw.offset,
            int32_t(s_rw.browsing), s_rw.allowed, s_rw.initialised, s_rw.snapshot_size};
}

// The slot returned may have valid at 0 after a failed capture, so callers must check it.
const RewindSlot* snes_rewind_slot(int32_t offset) {
    if (!s_rw.slots || offset < 0 || offset >= s_rw.filled) return nullptr;
    return &s_rw.slots[rewind_slot_index(&s_rw, offset)];
}
