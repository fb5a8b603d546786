// The launcher's digests: CRC-32 and SHA-256 are the core's, SHA-1 is
// written here (only the launcher compares SHA-1 texts).
#include <cstring>

#include "core/checksum.h"
#include "launcher/launcher_media.h"

uint32_t launcher_crc32(const void* data, size_t length) { return length ? crc32(data, length) : 0; }

void launcher_sha256(const void* data, size_t length, uint8_t out[32]) { sha256(data, length, out); }

void launcher_sha256_block(uint32_t state[8], const uint8_t block[64]) { sha256_compress(state, block); }

namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

// Four rounds of 20 with the message schedule kept in 16 words; one loop
// per round function so that no step branches.
#define SHA1_STEP(F, K)                                                                  \
    do {                                                                                 \
        const uint32_t t = rol(a, 5) + (F) + e + (K) + w[i & 15];                        \
        e = d;                                                                           \
        d = c;                                                                           \
        c = rol(b, 30);                                                                  \
        b = a;                                                                           \
        a = t;                                                                           \
    } while (0)
#define SHA1_NEXT() (w[i & 15] = rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1))

void launcher_sha1_block(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    int i = 0;
    for (; i < 16; ++i) SHA1_STEP(d ^ (b & (c ^ d)), 0x5A827999u);
    for (; i < 20; ++i) {
        SHA1_NEXT();
        SHA1_STEP(d ^ (b & (c ^ d)), 0x5A827999u);
    }
    for (; i < 40; ++i) {
        SHA1_NEXT();
        SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1u);
    }
    for (; i < 60; ++i) {
        SHA1_NEXT();
        SHA1_STEP((b & c) | (d & (b | c)), 0x8F1BBCDCu);
    }
    for (; i < 80; ++i) {
        SHA1_NEXT();
        SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

#undef SHA1_STEP
#undef SHA1_NEXT

void launcher_sha1(const void* data, size_t length, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t left = length;
    while (left >= 64) {
        launcher_sha1_block(h, p);
        p += 64;
        left -= 64;
    }
    uint8_t tail[128] = {};
    if (left) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    const size_t blocks = left + 9 > 64 ? 2 : 1;
    const uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - size_t(i)] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < blocks; ++i) launcher_sha1_block(h, tail + 64 * i);
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = uint8_t(h[i] >> 24);
        out[4 * i + 1] = uint8_t(h[i] >> 16);
        out[4 * i + 2] = uint8_t(h[i] >> 8);
        out[4 * i + 3] = uint8_t(h[i]);
    }
}

void launcher_sha1_hex(const uint8_t digest[20], char out[41]) {
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[40] = 0;
}
