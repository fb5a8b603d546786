// The one channel through which every component saves and loads its fields:
// transfer(stream, pointer, size) copies out when saving and overwrites in
// place when loading, so both directions run the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct StateStream;
using StateTransferFn = void (*)(StateStream* s, void* bytes, size_t size);
// Reads `size` bytes `offset` bytes ahead of the position without moving.
using StatePeekFn = bool (*)(StateStream* s, size_t offset, void* out, size_t size);

struct StateStream {
    StateTransferFn transfer;
    StatePeekFn peek;
    // Memory form (base null: counting only, saving only).
    uint8_t* base;
    uint64_t capacity;
    uint64_t position;
    // File form.
    FILE* file;
    uint8_t saving;
    uint8_t failed;
};

void state_stream_memory(StateStream* s, uint8_t* base, uint64_t capacity, bool saving);
void state_stream_file(StateStream* s, FILE* f, bool saving);

inline void state_bytes(StateStream* s, void* p, size_t n) { s->transfer(s, p, n); }
inline void state_u8(StateStream* s, uint8_t* v) { s->transfer(s, v, 1); }
inline void state_u16(StateStream* s, uint16_t* v) { s->transfer(s, v, 2); }
inline void state_u32(StateStream* s, uint32_t* v) { s->transfer(s, v, 4); }
inline void state_u64(StateStream* s, uint64_t* v) { s->transfer(s, v, 8); }
inline bool state_ok(const StateStream* s) { return !s->failed; }
// Marks the stream failed: every later transfer is ignored.
void state_stream_fail(StateStream* s);
// Bytes left to read (memory: capacity - position; file: to its end); -1
// when saving, failed or when the file position cannot be determined.
int64_t state_stream_remaining(StateStream* s);
