// The launcher's digests: CRC-32 and SHA-256 are the core's, SHA-1 is
// written here (only the launcher compares SHA-1 texts).
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "core/util/checksum.h"
#include "launcher/launcher_media.h"

// Computes CRC-32, SHA-256 and SHA-1 digests of memory buffers, the first two by handing them to
// the core. For SHA-1, launcher_sha1 feeds the whole 64-byte blocks to sha1_blocks, then a padded
// tail of one or two blocks, and launcher_sha1_hex turns the digest into text. On x86-64
// sha1_blocks takes the SHA instructions when the processor reports them and otherwise the
// portable block function, so both must produce the same state. An empty buffer gives a CRC of 0
// without its pointer being passed on.
uint32_t launcher_crc32(const void* data, size_t length) { return length ? crc32(data, length) : 0; }

void launcher_sha256(const void* data, size_t length, uint8_t out[32]) { sha256(data, length, out); }

void launcher_sha256_block(uint32_t state[8], const uint8_t block[64]) { sha256_compress(state, block); }

namespace {

// n must lie in 1..31, because n = 0 would shift by 32, which is undefined.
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
// Overwrites the word from 16 rounds back, which is no longer needed. Modulo 16, i + 13, i + 8 and
// i + 2 are the words 3, 8 and 14 rounds back: round 16 mixes w[13], w[8], w[2] and w[0] into
// w[0]. It must run before SHA1_STEP, which reads that slot.
#define SHA1_NEXT() (w[i & 15] = rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1))

// Folds one block into the state in place; padding and the length are the caller's work.
void launcher_sha1_block(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[16];
    // SHA-1 words are big-endian, so bytes 01 02 03 04 become 0x01020304 on any host.
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    int i = 0;
    // The first 16 rounds use the loaded words as they are. The expression picks the bit of c
    // where b is 1 and that of d where b is 0.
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
        // Bitwise majority: a result bit is 1 when at least two of b, c and d have it set.
        SHA1_STEP((b & c) | (d & (b | c)), 0x8F1BBCDCu);
    }
    for (; i < 80; ++i) {
        SHA1_NEXT();
        SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u);
    }
    // The working values are added to the old state, not stored over it, which chains each block
    // to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

#undef SHA1_STEP
#undef SHA1_NEXT

namespace {

#if defined(__x86_64__)
// The same compression on the SHA extensions, four rounds per instruction.
// The message words of group g + 4 are made from those of g .. g + 3.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_blocks_ni(uint32_t state[5], const uint8_t* p,
                                                                 size_t blocks) {
    // Reverses all 16 bytes, which makes the words big-endian and also puts the first one in the
    // top lane, where the SHA instructions expect it.
    const __m128i flip = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four words so that a sits in the top lane; the same shuffle undoes it
    // before the final store.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; blocks; --blocks, p += 64) {
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), flip);
        const __m128i save_abcd = abcd, save_e = e;
        __m128i prev = abcd;
        // The first group adds e as it stands. Later groups derive it from prev, since e is the a
        // of four rounds earlier rotated by 30.
        __m128i cur = _mm_add_epi32(e, w[0]);
        for (int g = 0; g < 20; ++g) {
            if (g > 0) cur = _mm_sha1nexte_epu32(prev, w[g & 3]);
            prev = abcd;
            // The round selector must be a compile-time constant, hence the switch. Each case
            // covers five groups, or 20 rounds: group 7 holds rounds 28..31 and takes case 1.
            switch (g / 5) {
            case 0: abcd = _mm_sha1rnds4_epu32(abcd, cur, 0); break;
            case 1: abcd = _mm_sha1rnds4_epu32(abcd, cur, 1); break;
            case 2: abcd = _mm_sha1rnds4_epu32(abcd, cur, 2); break;
            default: abcd = _mm_sha1rnds4_epu32(abcd, cur, 3); break;
            }
            // Group 3 is the first with four word groups behind it and makes the words of group 4
            // in w[0], the oldest slot. Group 18 makes those of group 19, the last.
            if (g >= 3 && g <= 18)
                w[(g + 1) & 3] = _mm_sha1msg2_epu32(
                    _mm_xor_si128(_mm_sha1msg1_epu32(w[(g - 3) & 3], w[(g - 2) & 3]), w[(g - 1) & 3]), w[g & 3]);
        }
        // Rotates the a from before the last group into e and adds the saved e in one instruction.
        e = _mm_sha1nexte_epu32(prev, save_e);
        abcd = _mm_add_epi32(abcd, save_abcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

bool have_sha_ni() {
    static int s_have = -1;  // UI thread only, like every caller
    if (s_have < 0) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // SSSE3 and SSE4.1 are tested too, because sha1_blocks_ni is compiled for them as well as
        // for SHA.
        bool ok = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSE4_1) && (c & bit_SSSE3);
        ok = ok && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
        s_have = ok ? 1 : 0;
    }
    return s_have == 1;
}
#endif

void sha1_blocks(uint32_t state[5], const uint8_t* p, size_t blocks) {
#if defined(__x86_64__)
    if (have_sha_ni()) return sha1_blocks_ni(state, p, blocks);
#endif
    for (; blocks; --blocks, p += 64) launcher_sha1_block(state, p);
}

}  // namespace

void launcher_sha1(const void* data, size_t length, uint8_t out[20]) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    sha1_blocks(h, p, length / 64);
    p += length / 64 * 64;
    const size_t left = length % 64;
    uint8_t tail[128] = {};
    // With no bytes left the copy is skipped, so a null pointer with length 0 never reaches
    // memcpy.
    if (left) std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The 0x80 byte and the 8-byte length need 9 bytes: 55 left over fill exactly one block, 56
    // need a second.
    const size_t blocks = left + 9 > 64 ? 2 : 1;
    const uint64_t bits = uint64_t(length) * 8;
    // Writes the bit count big-endian into the last 8 bytes, lowest byte at index 63 or 127.
    for (int i = 0; i < 8; ++i) tail[blocks * 64 - 1 - size_t(i)] = uint8_t(bits >> (8 * i));
    sha1_blocks(h, tail, blocks);
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = uint8_t(h[i] >> 24);
        out[4 * i + 1] = uint8_t(h[i] >> 16);
        out[4 * i + 2] = uint8_t(h[i] >> 8);
        out[4 * i + 3] = uint8_t(h[i]);
    }
}

// out needs 41 bytes, the last for the terminator. A byte 0xA9 becomes "a9", high half first.
void launcher_sha1_hex(const uint8_t digest[20], char out[41]) {
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[40] = 0;
}
