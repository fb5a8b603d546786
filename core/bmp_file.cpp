// BMP writer.
#include "core/bmp_file.h"

#include <cstring>

namespace {

// The lowest byte goes first, as BMP requires, whatever the host's byte order.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void bmp_header(uint8_t out[BMP_HEADER_SIZE], int32_t w, int32_t h, int32_t bits, bool top_down) {
    // Fields not set below stay 0, among them compression, where 0 means uncompressed.
    memset(out, 0, BMP_HEADER_SIZE);
    const uint32_t image = uint32_t(uint64_t(uint32_t(w)) * uint32_t(h) * uint32_t(bits / 8));
    out[0] = 'B';
    out[1] = 'M';
    // At 32 bits, 256 x 224 gives 229376 image bytes and a file size of 229430.
    put32(out + 2, uint32_t(BMP_HEADER_SIZE) + image);
    put32(out + 10, uint32_t(BMP_HEADER_SIZE));
    put32(out + 14, 40);
    put32(out + 18, uint32_t(w));
    put32(out + 22, top_down ? uint32_t(-h) : uint32_t(h));
    put16(out + 26, 1);
    put16(out + 28, uint32_t(bits));
    put32(out + 34, image);
}

bool bmp_write32(FILE* f, const void* pixels, size_t pitch, int32_t w, int32_t h, bool top_down) {
    // The 16384 limit keeps the image within 2^30 bytes, so the header's 32-bit sizes cannot
    // overflow.
    if (!f || !pixels || w < 1 || h < 1 || w > 16384 || h > 16384 || pitch < size_t(w) * 4) return false;
    uint8_t hdr[BMP_HEADER_SIZE];
    bmp_header(hdr, w, h, 32, top_down);
    if (fwrite(hdr, 1, sizeof hdr, f) != sizeof hdr) return false;
    const auto* row = static_cast<const uint8_t*>(pixels);
    const size_t bytes = size_t(w) * 4;
    // Stepping by pitch skips the bytes between rows; 32-bit rows need no padding in the file.
    for (int32_t y = 0; y < h; ++y, row += pitch)
        if (fwrite(row, 1, bytes, f) != bytes) return false;
    return true;
}

bool bmp_write32_file(const char* path, const void* pixels, size_t pitch, int32_t w, int32_t h, bool top_down) {
    if (!path || !*path) return false;
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = bmp_write32(f, pixels, pitch, w, h, top_down);
    // Buffered data may be written out only at fclose, so its failure counts as a failed write.
    if (fclose(f) != 0) ok = false;
    return ok;
}
