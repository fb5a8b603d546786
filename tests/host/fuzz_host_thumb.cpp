// The thumbnail reader over any file: a thumbnail is accepted exactly when
// the magic, both sizes and every pixel are there, and then holds the
// file's pixels.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "host/savemenu.h"

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

const char* path() {
    static char p[64] = "";
    if (!p[0]) snprintf(p, sizeof p, "/tmp/zep_fuzz_thumb_%d.thumb", int(getpid()));
    return p;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // Small inputs stand for the header; the pixels are filled from them so
    // that full-size files are reached too.
    static uint8_t file[HOST_THUMB_FILE_SIZE + 16];
    size_t n = size;
    if (size > 0 && size <= 16 && (data[0] & 1)) {
        n = HOST_THUMB_FILE_SIZE - 8 + (data[0] >> 4);
        memcpy(file, "STHB", 4);
        for (size_t i = 4; i < n; ++i) file[i] = data[i % size];
        file[4] = 128, file[5] = file[6] = file[7] = 0;
        file[8] = 112, file[9] = file[10] = file[11] = 0;
        if (size > 1) file[4 + (data[1] & 7)] ^= uint8_t(data[1] >> 3);
    } else {
        n = size < sizeof file ? size : sizeof file;
        memcpy(file, data, n);
    }
    FILE* f = fopen(path(), "wb");
    if (!f) return 0;
    fwrite(file, 1, n, f);
    fclose(f);
    static uint32_t px[HOST_THUMB_PIXELS];
    const int32_t ok = host_thumb_read_path(path(), px);
    const bool valid = n >= HOST_THUMB_FILE_SIZE && memcmp(file, "STHB", 4) == 0 && le32(file + 4) == 128 &&
                       le32(file + 8) == 112;
    if (ok != (valid ? 1 : 0)) abort();
    if (ok)
        for (int i = 0; i < HOST_THUMB_PIXELS; ++i)
            if (px[i] != le32(file + 12 + 4 * i)) abort();
    unlink(path());
    return 0;
}
