// The CX4 data ROM computed from closed forms, the optional comparison with
// a dump, and RDROM with its read statistics.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "coproc/cx4_internal.h"
#include "core/util/file_io.h"

// Fills the table that the RDROM instructions read and keeps count of those reads.
// `cx4_load_firmware` computes the table first, then looks for a dump to compare it with, and
// stops at the first one of full length; where the two differ, the dump's contents replace the
// computed ones. `cx4_rdrom` places an entry in the ROM data register and updates the counters,
// bitmap and range that the query functions at the end report.
static uint64_t isqrt(uint64_t v) {
    // The double root is only a starting guess; the two loops move it to the exact floor. The
    // inputs here stay below 2^48, so the squares cannot overflow.
    uint64_t r = uint64_t(std::sqrt(double(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

void cx4_synthesize_data_rom(Cx4* c) {
    if (!c) return;
    const double pi = 3.141592653589793;
    uint32_t* t = c->drom;
    // Index 0 has no reciprocal and gets the largest 24-bit value. The others are truncated
    // quotients: entry 3 is 0x2AAAAA.
    t[0] = 0xFFFFFF;
    for (uint32_t n = 1; n < 256; ++n) t[n] = 0x800000u / n;
    t[256] = 0;
    // Shifting by 40 before the root scales the result by 2^20, so k = 4 gives 0x200000.
    for (uint32_t k = 1; k < 256; ++k) t[256 + k] = uint32_t(isqrt(uint64_t(k) << 40));
    for (int n = 0; n < 128; ++n) {
        // The step is pi/256, so 128 entries run from 0 to just short of a right angle.
        const double angle = (pi * n) * 0.00390625;
        t[512 + n] = uint32_t(int64_t(std::floor(std::sin(angle) * 16777216.0)));
        // The factor is 2^24 / pi: n = 64 is asin(0.5), a sixth of pi, and gives 2796202.
        t[640 + n] = uint32_t(int64_t(std::floor(std::asin(0.0078125 * n) * 5340353.715440872)));
        t[768 + n] = uint32_t(int64_t(std::floor(std::tan(angle) * 65536.0)));
        const double cs = std::cos(angle) * 16777216.0;
        // cos(0) scales to 0x1000000, which the 24-bit mask would turn into 0, hence the clamp.
        t[896 + n] = cs > 16777215.0 ? 0xFFFFFF : uint32_t(int64_t(std::trunc(cs)));
    }
    // At n = 64 the tangent is exactly 1, and a library result a hair below it would floor to
    // 0xFFFF. This entry and the cosine of the same angle are fixed so that rounding cannot move
    // them.
    t[832] = 0x010000;
    t[960] = 11863283;
    for (uint32_t& e : c->drom) e &= 0xFFFFFF;
    c->drom_ready = 1;
}

int cx4_check_data_rom_file(Cx4* c, const char* path) {
    if (!c || !path || !path[0]) return 0;
    FILE* f = file_fopen_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (!f) return 0;
    uint8_t buf[CX4_DATA_ROM_FILE_SIZE];
    // A longer file is accepted, with only its first 3072 bytes used.
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    if (got < sizeof buf) {
        std::fprintf(stderr, "[cx4] %s is %u bytes, expected 3072 \xE2\x80\x94 ignoring\n", path, unsigned(got));
        return 0;
    }
    uint32_t file[1024];
    uint32_t differ = 0, first = 0;
    for (uint32_t i = 0; i < 1024; ++i) {
        // Entries are three bytes, lowest first: 56 34 12 reads as 0x123456.
        file[i] = uint32_t(buf[3 * i]) | uint32_t(buf[3 * i + 1]) << 8 | uint32_t(buf[3 * i + 2]) << 16;
        if (file[i] != c->drom[i] && differ++ == 0) first = i;
    }
    if (!differ) {
        std::fprintf(stderr, "[cx4] data ROM synthesis VERIFIED bit-exact against %s (1024/1024)\n", path);
        return 1;
    }
    std::fprintf(stderr,
                 "\n[cx4] ***  SYNTHESIS MISMATCH  ***\n[cx4] %u of 1024 synthesized entries differ from %s (first at "
                 "%u:\n[cx4] synth=%#08x file=%#08x). Trusting the FILE and continuing.\n"
                 "[cx4] The closed-form model disagrees with this platform's maths library.\n"
                 "[cx4] Please report this, with your compiler and C library versions.\n\n",
                 differ, path, first, c->drom[first], file[first]);
    std::memcpy(c->drom, file, sizeof file);
    return 1;
}

int cx4_load_firmware(Cx4* c, const char* image_path) {
    if (!c) return 0;
    // Must come before any check, which compares against this table and does not mark it ready
    // itself.
    cx4_synthesize_data_rom(c);
    const char* env = cx4_rom_env();
    if (env && cx4_check_data_rom_file(c, env)) return 1;
    static const char* const k_names[] = {"cx4.rom", "cx4.data.rom", "firmware/cx4.rom"};
    for (const char* n : k_names)
        if (cx4_check_data_rom_file(c, n)) return 1;
    if (image_path && std::strlen(image_path) <= 1007) {
        size_t cut = 0;
        // Finds the length of the directory part, separator included: "roms/game.sfc" gives 5 and
        // the path "roms/cx4.rom". The length limit above leaves room for the added name.
        for (size_t i = 0; image_path[i]; ++i)
            if (image_path[i] == '/' || image_path[i] == '\\') cut = i + 1;
        char path[1040];
        std::snprintf(path, sizeof path, "%.*scx4.rom", int(cut), image_path);
        if (cx4_check_data_rom_file(c, path)) return 1;
    }
    std::fprintf(stderr, "[cx4] data ROM synthesized from closed forms (no cx4.rom present to cross-check against; "
                         "none is required)\n");
    return 1;
}

uint32_t cx4_rdrom(Cx4* c, uint32_t a) {
    if (!c) return 0;
    a &= 0x3FF;
    // Warns once, and the read still goes ahead with whatever the table holds.
    if (!c->drom_ready && !c->rdrom_warned) {
        c->rdrom_warned = 1;
        std::fprintf(stderr, "[cx4] RDROM executed before the HG51B S169 data ROM was initialized \xE2\x80\x94\n"
                             "[cx4] every result derived from it will be wrong (reading zeros).\n"
                             "[cx4] Call cx4_load_firmware() during cartridge initialization.\n");
    }
    c->g.rom_data = c->drom[a] & 0xFFFFFF;
    c->rdrom_count++;
    // One bit per entry: index 0x105 sets bit 5 of byte 32 and counts in quarter 1.
    c->rdrom_bitmap[a >> 3] = uint8_t(c->rdrom_bitmap[a >> 3] | 1u << (a & 7));
    c->rdrom_quarter[a >> 8]++;
    // A separate flag marks the first read because 0 is itself a valid index.
    if (!c->rdrom_any) {
        c->rdrom_any = 1;
        c->rdrom_low = c->rdrom_high = a;
    } else {
        if (a < c->rdrom_low) c->rdrom_low = a;
        if (a > c->rdrom_high) c->rdrom_high = a;
    }
    return c->g.rom_data;
}

int cx4_data_rom_ready(const Cx4* c) { return c ? int(c->drom_ready) : 0; }
void cx4_resynthesize_data_rom(Cx4* c) { cx4_synthesize_data_rom(c); }
uint32_t cx4_data_rom_entry(const Cx4* c, uint32_t i) { return c ? c->drom[i & 0x3FF] : 0; }
uint32_t cx4_rdrom_count(const Cx4* c) { return c ? c->rdrom_count : 0; }
uint32_t cx4_rdrom_quarter_count(const Cx4* c, uint32_t q) { return c && q < 4 ? c->rdrom_quarter[q] : 0; }

uint32_t cx4_rdrom_distinct(const Cx4* c) {
    if (!c) return 0;
    uint32_t n = 0;
    // Repeated reads of an entry share one bit and count once.
    for (uint8_t b : c->rdrom_bitmap) n += uint32_t(__builtin_popcount(b));
    return n;
}

void cx4_rdrom_range(const Cx4* c, uint32_t* lo, uint32_t* hi) {
    // With no reads both ends are 0, the same as after reading only entry 0; the read count tells
    // them apart. Either output pointer may be null.
    const bool any = c && c->rdrom_any;
    if (lo) *lo = any ? c->rdrom_low : 0;
    if (hi) *hi = any ? c->rdrom_high : 0;
}
