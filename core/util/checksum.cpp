// CRC-32, SHA-256, lower-case hex and the "KVGUARD" state wrapper.
#include "core/util/checksum.h"

#include <cstring>

// Guarded lengths are u64 and are handed to size_t arithmetic unchanged.
static_assert(sizeof(size_t) == sizeof(uint64_t));

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;  // reflected ISO-HDLC polynomial

// Entry i is the register after eight shift steps starting from byte value i, so one lookup
// replaces eight bit steps. For i = 0x80 the first seven steps shift it down to 1, and the eighth
// leaves exactly CRC32_POLY.
struct CrcTable {
    uint32_t entry[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ CRC32_POLY : c >> 1;
            entry[i] = c;
        }
    }
};

// Built on the first call of either CRC function; the language makes the
// first-use construction safe when two threads race to it.
const CrcTable& crc_table() {
    static const CrcTable table;
    return table;
}

constexpr uint8_t GUARD_MAGIC[8] = {'K', 'V', 'G', 'U', 'A', 'R', 'D', 0x01};
// The field starts at 16, after the magic and the u64 length, and ends at 48, which is
// STATE_GUARD_HEADER. These three values must change together.
constexpr size_t GUARD_NAME_SIZE = 32;
constexpr size_t GUARD_NAME_OFFSET = 16;

// Each byte is widened before the shift, since a promoted int would overflow at << 24. Reading
// bytewise also works at any alignment.
inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load_le64(const uint8_t* p) {
    return uint64_t(load_le32(p)) | uint64_t(load_le32(p + 4)) << 32;
}

inline void store_le32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

inline void store_le64(uint8_t* p, uint64_t v) {
    for (int k = 0; k < 8; ++k) p[k] = uint8_t(v >> (8 * k));
}

inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// n must stay within 1 to 31: with 0 the second shift would be by 32, which is undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

constexpr uint32_t SHA256_K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t SHA256_INIT[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

}  // namespace

// Applies neither the initial value nor the final inversion, so data can be fed in pieces by
// passing each result back as running.
uint32_t crc32_update(uint32_t running, const void* bytes, size_t length) {
    const uint32_t* t = crc_table().entry;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t k = 0; k < length; ++k) running = t[(running ^ p[k]) & 0xFFu] ^ (running >> 8);
    return running;
}

uint32_t crc32(const void* bytes, size_t length) {
    if (length == 0) return 0;
    return ~crc32_update(0xFFFFFFFFu, bytes, length);
}

// Folds one block into state in place, so blocks must be passed in message order, starting from
// SHA256_INIT.
void sha256_compress(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = load_be32(block + 4 * t);
    for (int t = 16; t < 64; ++t) {
        uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                      SHA256_K[t] + w[t];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // Both sums are taken before this shift, which runs from h up to a so that each variable
        // receives its neighbour's old value.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void sha256(const void* bytes, size_t length, uint8_t out[32]) {
    uint32_t state[8];
    std::memcpy(state, SHA256_INIT, sizeof state);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Rounds down to full blocks: a length of 100 gives 64 here and leaves 36 bytes for the tail.
    size_t whole = length & ~size_t(63);
    for (size_t off = 0; off < whole; off += 64) sha256_compress(state, p + off);

    // Tail: the remaining bytes, the 0x80 marker and the 64-bit bit length,
    // which needs a second block when fewer than 9 bytes are left free.
    uint8_t tail[128] = {};
    size_t rest = length - whole;
    // With nothing left over the copy is skipped, so an empty message may come with a null
    // pointer.
    if (rest) std::memcpy(tail, p + whole, rest);
    tail[rest] = 0x80;
    // With 55 bytes left, 55 + 1 + 8 fills one block exactly; 56 would need 65 bytes, hence the
    // second block.
    size_t tail_len = rest < 56 ? 64 : 128;
    uint64_t bits = uint64_t(length) * 8u;
    // Stored big-endian: the lowest byte of the bit count goes last.
    for (int k = 0; k < 8; ++k) tail[tail_len - 1 - k] = uint8_t(bits >> (8 * k));
    for (size_t off = 0; off < tail_len; off += 64) sha256_compress(state, tail + off);

    for (int k = 0; k < 8; ++k) {
        out[4 * k + 0] = uint8_t(state[k] >> 24);
        out[4 * k + 1] = uint8_t(state[k] >> 16);
        out[4 * k + 2] = uint8_t(state[k] >> 8);
        out[4 * k + 3] = uint8_t(state[k]);
    }
}

// Writes the high nibble first, so 0xA5 becomes "a5". A 32-byte digest needs 65 bytes in out.
void digest_hex(const uint8_t* digest, size_t n, char* out) {
    static const char k_hex[] = "0123456789abcdef";
    for (size_t k = 0; k < n; ++k) {
        out[2 * k] = k_hex[digest[k] >> 4];
        out[2 * k + 1] = k_hex[digest[k] & 0x0F];
    }
    out[2 * n] = '\0';
}

// Accepts 1 to 31 bytes, which leaves at least one zero in the name field. strnlen reads no more
// than 32 bytes of an unterminated name.
bool state_guard_name_valid(const char* name) {
    if (!name || name[0] == '\0') return false;
    return strnlen(name, GUARD_NAME_SIZE) < GUARD_NAME_SIZE;
}

// Fills in the header and trailer around a payload that is already in place. The CRC comes last
// because it covers the magic, length, name and payload.
uint64_t state_guard_wrap(uint8_t* buffer, uint64_t capacity, uint64_t n, const char* name) {
    if (!state_guard_name_valid(name)) return 0;
    if (n > UINT64_MAX - STATE_GUARD_OVERHEAD) return 0;
    uint64_t total = n + STATE_GUARD_OVERHEAD;
    // The size query ignores capacity, but the name must already be valid.
    if (!buffer) return total;
    if (capacity < total) return 0;
    std::memcpy(buffer, GUARD_MAGIC, sizeof GUARD_MAGIC);
    store_le64(buffer + 8, n);
    // The padding must be zero because unwrapping compares all 32 bytes of the field.
    std::memset(buffer + GUARD_NAME_OFFSET, 0, GUARD_NAME_SIZE);
    std::memcpy(buffer + GUARD_NAME_OFFSET, name, strnlen(name, GUARD_NAME_SIZE));
    uint64_t body = STATE_GUARD_HEADER + n;
    // For n = 100 the CRC covers bytes 0 to 147 and is stored at 148, giving a total of 152.
    store_le32(buffer + body, crc32(buffer, size_t(body)));
    return total;
}

// On success payload points into bytes, with no copy made, so it lives only as long as that
// buffer. On failure neither output is written.
bool state_guard_unwrap(const uint8_t* bytes, uint64_t length, const char* required_name,
                        const uint8_t** payload, uint64_t* payload_length) {
    if (!bytes || !payload || !payload_length) return false;
    // The length test comes first so that memcmp cannot read past a short buffer.
    bool guarded = length >= sizeof GUARD_MAGIC &&
                   std::memcmp(bytes, GUARD_MAGIC, sizeof GUARD_MAGIC) == 0;
    if (!guarded) {
        // A plain buffer cannot prove which driver made it.
        if (required_name) return false;
        *payload = bytes;
        *payload_length = length;
        return true;
    }
    // Once the magic is present a name is mandatory: a null required_name is refused here, though
    // it is accepted for a plain buffer.
    if (!state_guard_name_valid(required_name)) return false;
    // Keeps the subtractions below from wrapping.
    if (length < STATE_GUARD_OVERHEAD) return false;
    // Compared as length - 52 so that a huge stored n cannot wrap the sum.
    if (load_le64(bytes + 8) != length - STATE_GUARD_OVERHEAD) return false;
    char want[GUARD_NAME_SIZE] = {};
    std::memcpy(want, required_name, strnlen(required_name, GUARD_NAME_SIZE));
    if (std::memcmp(bytes + GUARD_NAME_OFFSET, want, GUARD_NAME_SIZE) != 0) return false;
    size_t body = size_t(length - 4);
    if (load_le32(bytes + body) != crc32(bytes, body)) return false;
    *payload = bytes + STATE_GUARD_HEADER;
    *payload_length = length - STATE_GUARD_OVERHEAD;
    return true;
}
