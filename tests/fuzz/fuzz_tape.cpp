// Tapes and recordings: any bytes as any of the three tape forms, then
// every frame word and poll of the tape read back.
#include "frontend/tape.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const TapeMode modes[3] = {TAPE_FRAMES, TAPE_POLLED, TAPE_RAW};
    const TapeMode mode = modes[data[0] % 3];
    if (!tape_parse(data + 1, size - 1, mode, "fuzz")) return 0;
    const Tape* t = tape_current();
    for (int64_t f = -2; f < int64_t(t ? t->count : 0) + 2; ++f) (void)tape_frame_word(f);
    tape_free();
    return 0;
}
