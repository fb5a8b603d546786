/*
 * Moves state to or from a memory buffer or an open FILE through one pair of function pointers.
 * The two setup functions clear the whole StateStream and install the matching pair, so one of
 * them must run before any transfer. Failure is sticky: later transfers and peeks do nothing until
 * the stream is set up again. The buffer or FILE stays the caller's to release.
 */
#include "core/util/state_stream.h"

#include <cstring>

static void memory_transfer(StateStream* s, void* bytes, size_t size) {
    if (s->failed) return;
    uint64_t end = s->position + size;
    // The first test catches a wrapped sum. With capacity 16 and position 12, a size of 8 gives
    // end 20 and fails before any byte is copied.
    if (end < s->position || end > s->capacity) {
        s->failed = 1;
        return;
    }
    // With no buffer, saving just adds up sizes, so the final position is the space a real save
    // needs.
    if (!s->base) {
        if (!s->saving) s->failed = 1;
        else s->position = end;
        return;
    }
    if (s->saving) std::memcpy(s->base + s->position, bytes, size);
    else std::memcpy(bytes, s->base + s->position, size);
    s->position = end;
}

static bool memory_peek(StateStream* s, size_t offset, void* out, size_t size) {
    if (s->saving || s->failed || !s->base) return false;
    uint64_t start = s->position + offset;
    if (start < s->position || start + size < start || start + size > s->capacity) return false;
    std::memcpy(out, s->base + start, size);
    return true;
}

static void file_transfer(StateStream* s, void* bytes, size_t size) {
    if (s->failed || !s->file) {
        s->failed = 1;
        return;
    }
    size_t got = s->saving ? fwrite(bytes, 1, size, s->file) : fread(bytes, 1, size, s->file);
    if (got != size) s->failed = 1;
}

static bool file_peek(StateStream* s, size_t offset, void* out, size_t size) {
    if (s->saving || s->failed || !s->file) return false;
    long here = ftell(s->file);
    if (here < 0) return false;
    if (fseek(s->file, here + static_cast<long>(offset), SEEK_SET) != 0) return false;
    size_t got = fread(out, 1, size, s->file);
    // Seek back even after a short read, because a peek must not consume input.
    bool back = fseek(s->file, here, SEEK_SET) == 0;
    return got == size && back;
}

void state_stream_memory(StateStream* s, uint8_t* base, uint64_t capacity, bool saving) {
    *s = StateStream{};
    s->transfer = memory_transfer;
    s->peek = memory_peek;
    s->base = base;
    s->capacity = base ? capacity : (saving ? UINT64_MAX : 0);
    s->saving = saving;
}

void state_stream_file(StateStream* s, FILE* f, bool saving) {
    *s = StateStream{};
    s->transfer = file_transfer;
    s->peek = file_peek;
    s->file = f;
    s->saving = saving;
}

void state_stream_fail(StateStream* s) {
    if (s) s->failed = 1;
}

int64_t state_stream_remaining(StateStream* s) {
    if (!s || s->saving || s->failed) return -1;
    if (!s->file) {
        if (s->position > s->capacity) return -1;
        uint64_t left = s->capacity - s->position;
        // Clamped so that a huge capacity cannot turn into a negative count, which would read as
        // an error.
        return left > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(left);
    }
    long here = ftell(s->file);
    if (here < 0 || fseek(s->file, 0, SEEK_END) != 0) return -1;
    long end = ftell(s->file);
    if (fseek(s->file, here, SEEK_SET) != 0 || end < here) return -1;
    return int64_t(end - here);
}
