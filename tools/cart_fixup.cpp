// cart_fixup: turns the linker's output into a finished cartridge image.
//
//   cart_fixup --map lorom|hirom --size BYTES <linked.bin> <image.sfc>
//
// Pads the linked bytes to the image size with $FF (an erased ROM), checks
// that the internal header agrees with the board the build asked for (map
// mode, ROM size byte, a reset vector in ROM), and writes the checksum and
// its complement. The checksum is the 16-bit sum of every byte of the image
// as the console sees it: an image whose size is not a power of two is
// mirrored up to the next one the way the board repeats its top part (a
// 3 MiB image adds its last MiB twice). The image is written to a temporary
// file and renamed, so a failed run never leaves a half-written cartridge.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tool_files.h"

namespace {

constexpr size_t LOROM_HEADER = 0x7FC0;
constexpr size_t HIROM_HEADER = 0xFFC0;
constexpr size_t MAX_IMAGE = 0x400000;

// Header field offsets from the $FFC0 byte of the header bank.
constexpr size_t H_MAP_MODE = 0x15;
constexpr size_t H_ROM_SIZE = 0x17;
constexpr size_t H_COMPLEMENT = 0x1C;
constexpr size_t H_CHECKSUM = 0x1E;
constexpr size_t H_RESET = 0x3C;

int fail(const char* what, const char* detail) {
    std::fprintf(stderr, "cart_fixup: %s%s%s\n", what, detail[0] ? ": " : "", detail);
    return 1;
}

bool parse_size(const char* text, size_t* out) {
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v == 0 || v > MAX_IMAGE) return false;
    *out = static_cast<size_t>(v);
    return true;
}

// Sum of the image mirrored up to a power of two: from the end e of what is
// there, the lowest set bit b of e says how many bytes before e are repeated
// next, until e is a power of two.
uint16_t mirrored_sum(const std::vector<uint8_t>& image) {
    size_t padded = 1;
    while (padded < image.size()) padded <<= 1;
    std::vector<uint8_t> full(image);
    full.resize(padded);
    size_t e = image.size();
    while (e < padded) {
        size_t bit = e & (~e + 1);
        std::memcpy(full.data() + e, full.data() + e - bit, bit);
        e += bit;
    }
    uint32_t sum = 0;
    for (uint8_t b : full) sum += b;
    return static_cast<uint16_t>(sum);
}

// Smallest n with 1024 << n >= size: the header's ROM size byte.
unsigned rom_size_byte(size_t size) {
    unsigned n = 0;
    while ((size_t{1024} << n) < size) ++n;
    return n;
}

bool read_file(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out->insert(out->end(), chunk, chunk + got);
        if (out->size() > MAX_IMAGE) break;
    }
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* map = nullptr;
    const char* size_text = nullptr;
    const char* in_path = nullptr;
    const char* out_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) {
            map = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            size_text = argv[++i];
        } else if (!in_path) {
            in_path = argv[i];
        } else if (!out_path) {
            out_path = argv[i];
        } else {
            return fail("unexpected argument", argv[i]);
        }
    }
    if (!map || !size_text || !in_path || !out_path) {
        std::fprintf(stderr, "usage: cart_fixup --map lorom|hirom --size BYTES <linked.bin> <image.sfc>\n");
        return 2;
    }
    bool hirom;
    if (std::strcmp(map, "lorom") == 0) {
        hirom = false;
    } else if (std::strcmp(map, "hirom") == 0) {
        hirom = true;
    } else {
        return fail("unknown map (lorom or hirom)", map);
    }
    size_t size = 0;
    if (!parse_size(size_text, &size)) return fail("bad image size", size_text);
    const size_t h = hirom ? HIROM_HEADER : LOROM_HEADER;
    if (size < h + 0x40) return fail("image too small to hold its header", size_text);

    std::vector<uint8_t> image;
    if (!read_file(in_path, &image)) return fail("cannot read", in_path);
    if (image.size() > size) return fail("linked image is larger than the cartridge size", in_path);
    image.resize(size, 0xFF);

    // The header must say what the board is; a scorer picks the header by
    // these bytes, so a mismatch would map the cartridge wrongly.
    const uint8_t mode = image[h + H_MAP_MODE];
    // LoROM-style headers also stand at $7FC0 on the S-DD1 ($x2) and SA-1
    // ($x3) boards.
    const uint8_t low = mode & 0x0F;
    const bool map_ok = hirom ? low == 0x1 : (low == 0x0 || low == 0x2 || low == 0x3);
    if ((mode & 0xE0) != 0x20 || !map_ok) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "$%02X for a %s board", mode, map);
        return fail("header map mode does not match", msg);
    }
    const unsigned want_size = rom_size_byte(size);
    if (image[h + H_ROM_SIZE] != want_size) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "$%02X, a %zu-byte image needs $%02X",
                      image[h + H_ROM_SIZE], size, want_size);
        return fail("header ROM size byte is wrong", msg);
    }
    const unsigned reset = image[h + H_RESET] | (image[h + H_RESET + 1] << 8);
    if (reset < 0x8000) return fail("reset vector does not point into ROM", "");

    // A checksum and its complement add $1FE to the sum whatever the value;
    // start from $0000/$FFFF so the result does not depend on what was there.
    image[h + H_COMPLEMENT] = 0xFF;
    image[h + H_COMPLEMENT + 1] = 0xFF;
    image[h + H_CHECKSUM] = 0x00;
    image[h + H_CHECKSUM + 1] = 0x00;
    const uint16_t sum = mirrored_sum(image);
    const uint16_t complement = static_cast<uint16_t>(~sum);
    image[h + H_COMPLEMENT] = static_cast<uint8_t>(complement);
    image[h + H_COMPLEMENT + 1] = static_cast<uint8_t>(complement >> 8);
    image[h + H_CHECKSUM] = static_cast<uint8_t>(sum);
    image[h + H_CHECKSUM + 1] = static_cast<uint8_t>(sum >> 8);

    if (!tool_write_file(out_path, image.data(), image.size())) return fail("cannot write", out_path);
    return 0;
}
