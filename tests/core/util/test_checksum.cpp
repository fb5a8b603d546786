// CRC-32, SHA-256, hex output and the state guard.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/util/checksum.h"

namespace {

std::string sha_hex(const void* data, size_t n) {
    uint8_t d[32];
    sha256(data, n, d);
    char hex[65];
    digest_hex(d, 32, hex);
    return hex;
}

// Reference digests from the published test vectors and, for the 'a' runs,
// from an independent SHA-256 tool.
struct ShaCase {
    std::string input;
    const char* hex;
};

const ShaCase k_sha[] = {
    // Empty message: only the padding block.
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 56 bytes: the length no longer fits after the marker; two tail blocks.
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // 112 bytes: one whole block, then a tail that needs a second block.
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
     "lmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    // 55 bytes: the largest message whose marker and length share its block.
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    // Exactly one block: the whole padding goes in a block of its own.
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
};

TEST(Sha256, StandardVectors) {
    for (const ShaCase& c : k_sha)
        EXPECT_EQ(sha_hex(c.input.data(), c.input.size()), c.hex) << "length " << c.input.size();
}

TEST(Sha256, MillionA) {
    std::string m(1000000, 'a');
    EXPECT_EQ(sha_hex(m.data(), m.size()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, CompressIsTheStepOfTheWholeDigest) {
    // "abc" padded by hand into one block and compressed from the initial
    // state must give the one-call digest.
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    block[63] = 24;  // bit length
    uint32_t st[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    sha256_compress(st, block);
    EXPECT_EQ(st[0], 0xba7816bfu);
    EXPECT_EQ(st[7], 0xf20015adu);
}

struct CrcCase {
    std::string input;
    uint32_t crc;
};

const CrcCase k_crc[] = {
    {"", 0x00000000},           // no bytes: 0, not the inverted initial value
    {"123456789", 0xCBF43926},  // the ISO-HDLC check value
    {"abc", 0x352441C2},
    {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    {std::string(1000, 'a'), 0x9A38DA03},
};

TEST(Crc32, StandardVectors) {
    for (const CrcCase& c : k_crc)
        EXPECT_EQ(crc32(c.input.data(), c.input.size()), c.crc) << c.input.substr(0, 20);
}

TEST(Crc32, EveryByteValue) {
    std::vector<uint8_t> b(1024);
    for (size_t k = 0; k < b.size(); ++k) b[k] = uint8_t(k);
    EXPECT_EQ(crc32(b.data(), b.size()), 0xB70B4C26u);
    EXPECT_EQ(sha_hex(b.data(), b.size()),
              "785b0751fc2c53dc14a4ce3d800e69ef9ce1009eb327ccf458afe09c242c26c9");
}

TEST(Crc32, UpdateIsTheBareTableStep) {
    const char* s = "123456789";
    // Pieces chained through the running value give the whole CRC once the
    // caller supplies the initial value and the final inversion.
    for (size_t cut = 0; cut <= 9; ++cut) {
        uint32_t r = crc32_update(0xFFFFFFFFu, s, cut);
        r = crc32_update(r, s + cut, 9 - cut);
        EXPECT_EQ(~r, 0xCBF43926u) << "cut " << cut;
    }
    // No initial value and no inversion are applied inside.
    EXPECT_EQ(crc32_update(0x12345678u, s, 0), 0x12345678u);
    EXPECT_EQ(crc32_update(0, "", 0), 0u);
}

TEST(DigestHex, LowerCaseWithTerminator) {
    const uint8_t d[4] = {0x00, 0xAB, 0x0F, 0xF0};
    char out[9];
    std::memset(out, 'x', sizeof out);
    digest_hex(d, 4, out);
    EXPECT_STREQ(out, "00ab0ff0");
    digest_hex(d, 0, out);
    EXPECT_STREQ(out, "");
}

// ---- state guard -----------------------------------------------------------

const std::string k_name31(31, 'n');
const std::string k_name32(32, 'n');

TEST(StateGuard, NameValidity) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"zep", true},
        {k_name31.c_str(), true},   // longest name that leaves room for its NUL
        {k_name32.c_str(), false},  // no NUL among the first 32 bytes
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state_guard_name_valid(c.name), c.valid) << (c.name ? c.name : "(null)");
}

// A buffer guarded around `payload` with `name`.
std::vector<uint8_t> guarded(const std::string& payload, const char* name) {
    std::vector<uint8_t> b(payload.size() + STATE_GUARD_OVERHEAD);
    std::memcpy(b.data() + STATE_GUARD_HEADER, payload.data(), payload.size());
    EXPECT_EQ(state_guard_wrap(b.data(), b.size(), payload.size(), name), b.size());
    return b;
}

TEST(StateGuard, WrapWritesTheDocumentedLayout) {
    std::vector<uint8_t> b = guarded("HELLO", "zep");
    ASSERT_EQ(b.size(), 57u);
    const uint8_t magic[8] = {'K', 'V', 'G', 'U', 'A', 'R', 'D', 0x01};
    EXPECT_EQ(std::memcmp(b.data(), magic, 8), 0);
    const uint8_t n_le[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b.data() + 8, n_le, 8), 0);
    EXPECT_EQ(std::memcmp(b.data() + 16, "zep", 3), 0);
    for (size_t k = 19; k < 48; ++k) EXPECT_EQ(b[k], 0) << "name padding at " << k;
    EXPECT_EQ(std::memcmp(b.data() + 48, "HELLO", 5), 0);
    uint32_t want = crc32(b.data(), 53);
    uint32_t got = uint32_t(b[53]) | uint32_t(b[54]) << 8 | uint32_t(b[55]) << 16 |
                   uint32_t(b[56]) << 24;
    EXPECT_EQ(got, want);
}

TEST(StateGuard, WrapOverwritesStaleNameBytes) {
    // A reused buffer may hold old bytes where the name padding goes.
    std::vector<uint8_t> b(52 + 2, 0xEE);
    ASSERT_EQ(state_guard_wrap(b.data(), b.size(), 2, "ab"), 54u);
    for (size_t k = 18; k < 48; ++k) EXPECT_EQ(b[k], 0) << k;
    const uint8_t* p;
    uint64_t n;
    EXPECT_TRUE(state_guard_unwrap(b.data(), b.size(), "ab", &p, &n));
}

TEST(StateGuard, WrapSizesAndRefusals) {
    uint8_t buf[64] = {};
    // Size-only query with a null buffer.
    EXPECT_EQ(state_guard_wrap(nullptr, 0, 10, "zep"), 62u);
    EXPECT_EQ(state_guard_wrap(nullptr, 0, 0, "zep"), 52u);
    // The largest payload whose total still fits in 64 bits.
    EXPECT_EQ(state_guard_wrap(nullptr, 0, UINT64_MAX - 52, "zep"), UINT64_MAX);
    EXPECT_EQ(state_guard_wrap(nullptr, 0, UINT64_MAX - 51, "zep"), 0u);
    EXPECT_EQ(state_guard_wrap(nullptr, 0, UINT64_MAX, "zep"), 0u);
    // Bad names fail even for a size query.
    EXPECT_EQ(state_guard_wrap(nullptr, 0, 1, nullptr), 0u);
    EXPECT_EQ(state_guard_wrap(nullptr, 0, 1, ""), 0u);
    EXPECT_EQ(state_guard_wrap(nullptr, 0, 1, k_name32.c_str()), 0u);
    // One byte short of room.
    EXPECT_EQ(state_guard_wrap(buf, 61, 10, "zep"), 0u);
    EXPECT_EQ(state_guard_wrap(buf, 62, 10, "zep"), 62u);
    // A 31-character name fills the field up to its last byte.
    EXPECT_EQ(state_guard_wrap(buf, 64, 12, k_name31.c_str()), 64u);
    EXPECT_EQ(buf[46], 'n');
    EXPECT_EQ(buf[47], 0);
}

TEST(StateGuard, UnwrapIntactGivesThePayload) {
    std::vector<uint8_t> b = guarded("HELLO", "zep");
    const uint8_t* p = nullptr;
    uint64_t n = 0;
    ASSERT_TRUE(state_guard_unwrap(b.data(), b.size(), "zep", &p, &n));
    EXPECT_EQ(p, b.data() + 48);
    EXPECT_EQ(n, 5u);

    std::vector<uint8_t> empty = guarded("", k_name31.c_str());
    ASSERT_TRUE(state_guard_unwrap(empty.data(), empty.size(), k_name31.c_str(), &p, &n));
    EXPECT_EQ(n, 0u);
}

TEST(StateGuard, UnwrapPlainBuffers) {
    const uint8_t plain[] = {'S', 'L', 'T', 'R', 10, 0, 0, 0, 1, 2, 3};
    const uint8_t almost[] = {'K', 'V', 'G', 'U', 'A', 'R', 'D', 0x02, 0};  // wrong version byte
    const uint8_t seven[] = {'K', 'V', 'G', 'U', 'A', 'R', 'D'};
    struct Case {
        const uint8_t* bytes;
        uint64_t length;
    };
    const Case cases[] = {
        {plain, sizeof plain},
        {almost, sizeof almost},
        {seven, sizeof seven},  // too short to carry the magic
        {plain, 0},
    };
    for (const Case& c : cases) {
        const uint8_t* p = nullptr;
        uint64_t n = 99;
        // Without a required name a plain buffer passes unchanged ...
        EXPECT_TRUE(state_guard_unwrap(c.bytes, c.length, nullptr, &p, &n)) << c.length;
        EXPECT_EQ(p, c.bytes);
        EXPECT_EQ(n, c.length);
        // ... but it cannot prove that the required driver made it.
        EXPECT_FALSE(state_guard_unwrap(c.bytes, c.length, "zep", &p, &n)) << c.length;
    }
}

TEST(StateGuard, UnwrapRefusals) {
    std::vector<uint8_t> good = guarded("PAYLOAD!", "zep");
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // Short buffer with the magic whose stored n is length - 52 modulo 2^64:
    // a sum that wraps must not pass as a matching length.
    std::vector<uint8_t> wrapping(20, 0);
    std::memcpy(wrapping.data(), "KVGUARD\x01", 8);
    uint64_t n_wrap = uint64_t(20) - 52;
    for (int k = 0; k < 8; ++k) wrapping[8 + k] = uint8_t(n_wrap >> (8 * k));
    std::vector<uint8_t> only_magic(good.begin(), good.begin() + 8);

    const uint8_t* p;
    uint64_t n;
    struct Case {
        const char* why;
        const uint8_t* bytes;
        uint64_t length;
        const char* name;
    };
    const Case cases[] = {
        {"intact but no name required", good.data(), good.size(), nullptr},
        {"another driver's name", good.data(), good.size(), "zeq"},
        {"required name is a prefix of the stored one", good.data(), good.size(), "ze"},
        {"stored name is a prefix of the required one", good.data(), good.size(), "zep2"},
        {"required name invalid (32 characters)", good.data(), good.size(), k_name32.c_str()},
        {"required name empty", good.data(), good.size(), ""},
        {"truncated by one byte", good.data(), good.size() - 1, "zep"},
        {"one byte appended", longer.data(), longer.size(), "zep"},
        {"length wraps the stored n", wrapping.data(), wrapping.size(), "zep"},
        {"magic only", only_magic.data(), only_magic.size(), "zep"},
        {"null bytes", nullptr, 10, nullptr},
    };
    for (const Case& c : cases) EXPECT_FALSE(state_guard_unwrap(c.bytes, c.length, c.name, &p, &n)) << c.why;
    EXPECT_FALSE(state_guard_unwrap(good.data(), good.size(), "zep", nullptr, &n));
    EXPECT_FALSE(state_guard_unwrap(good.data(), good.size(), "zep", &p, nullptr));
}

TEST(StateGuard, AnyChangedByteIsRefused) {
    const std::vector<uint8_t> good = guarded("abcde", "zep");
    for (size_t k = 0; k < good.size(); ++k) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> b = good;
            b[k] ^= flip;
            const uint8_t* p;
            uint64_t n;
            // Every field counts, the zero padding after the name included.
            EXPECT_FALSE(state_guard_unwrap(b.data(), b.size(), "zep", &p, &n))
                << "byte " << k << " ^ " << int(flip);
        }
    }
}

}  // namespace
