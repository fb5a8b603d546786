// emoji_find_run over any bytes from every start: a run found lies inside
// the text, at or after the start, and begins with a sequence.
#include <cstdlib>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_emoji.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    while (start <= size) {
        size_t off = 0, len = 0;
        if (!emoji_find_run(text, size, start, &off, &len)) break;
        if (off < start || len == 0 || off + len > size) abort();
        if (emoji_sequence_length(data + off, size - off) == 0) abort();
        start = off + len;
    }
    for (size_t i = 0; i < size; ++i)
        if (emoji_sequence_length(data + i, size - i) > size - i) abort();
    return 0;
}
