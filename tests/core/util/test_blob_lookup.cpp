// Packed record tables and address maps, and a randomised run of both
// lookups and of the state-guard unwrap over arbitrary bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "core/util/blob_lookup.h"
#include "core/util/checksum.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put24(Bytes& b, uint32_t v) {
    put16(b, v);
    b.push_back(uint8_t(v >> 16));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v);
    put16(b, v >> 16);
}

// Offsets (u16 or u32), then the record bytes, then optional remap, count
// and the trailer.
Bytes table(bool offsets16, std::initializer_list<uint32_t> ends, const Bytes& records) {
    Bytes b;
    for (uint32_t e : ends) offsets16 ? put16(b, e) : put32(b, e);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

std::vector<uint8_t> rec(const BlobSpan& s) {
    return s.data ? std::vector<uint8_t>(s.data, s.data + s.length) : std::vector<uint8_t>{};
}

const Bytes k_eight = {'a', 'a', 'a', 'b', 'b', 'c', 'c', 'c'};

TEST(BlobRecord, SixteenBitOffsetsAndLastRecordToAreaEnd) {
    Bytes b = table(true, {3, 5}, k_eight);
    put16(b, 0x8002);
    ASSERT_EQ(b.size(), 14u);
    struct Case {
        uint32_t i;
        Bytes want;
    };
    const Case cases[] = {
        {0, {'a', 'a', 'a'}},  // record 0 starts right after the offset table
        {1, {'b', 'b'}},
        {2, {'c', 'c', 'c'}},  // record c runs to the trailer
    };
    for (const Case& c : cases) {
        BlobSpan s = blob_record(b.data(), b.size(), c.i);
        EXPECT_EQ(rec(s), c.want) << c.i;
        EXPECT_EQ(s.data, b.data() + 4 + (c.i == 0 ? 0 : c.i == 1 ? 3 : 5));
    }
    EXPECT_EQ(blob_record(b.data(), b.size(), 3).data, nullptr);
    EXPECT_EQ(blob_record(b.data(), b.size(), 0xFFFFFFFFu).data, nullptr);
}

TEST(BlobRecord, ThirtyTwoBitOffsets) {
    Bytes b = table(false, {3, 5}, k_eight);
    put16(b, 0x0002);
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 0)), Bytes({'a', 'a', 'a'}));
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 1)), Bytes({'b', 'b'}));
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 2)), Bytes({'c', 'c', 'c'}));
    // The same offsets read as u16 would land inside the u32 table.
    EXPECT_EQ(blob_record(b.data(), b.size(), 0).data, b.data() + 8);
}

TEST(BlobRecord, NoOffsetsMeansOneRecord) {
    Bytes b = {1, 2, 3, 4, 5};
    put16(b, 0x8000);
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 0)), Bytes({1, 2, 3, 4, 5}));
    EXPECT_EQ(blob_record(b.data(), b.size(), 1).data, nullptr);
    // A blob that is only a trailer holds one empty record.
    Bytes t;
    put16(t, 0x8000);
    BlobSpan s = blob_record(t.data(), t.size(), 0);
    EXPECT_EQ(s.data, t.data());
    EXPECT_EQ(s.length, 0u);
}

TEST(BlobRecord, ByteRemap) {
    Bytes b = table(true, {3, 5}, k_eight);
    b.insert(b.end(), {2, 0, 1});  // public index -> record index
    put16(b, 2);                   // record count c
    put16(b, 0xC000 | 2);          // 16-bit offsets, remap present, d = 2
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 0)), Bytes({'c', 'c', 'c'}));
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 1)), Bytes({'a', 'a', 'a'}));
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 2)), Bytes({'b', 'b'}));
    EXPECT_EQ(blob_record(b.data(), b.size(), 3).data, nullptr);  // beyond d
}

TEST(BlobRecord, SixteenBitRemapAbove255Records) {
    // 256 offsets: records 0..255 of one byte each, record 256 of two bytes.
    Bytes b;
    for (uint32_t k = 0; k < 256; ++k) put16(b, k + 1);
    for (uint32_t k = 0; k < 256; ++k) b.push_back(uint8_t(k));
    b.insert(b.end(), {0xAA, 0xBB});
    put16(b, 256);
    put16(b, 5);
    put16(b, 256);         // c
    put16(b, 0xC000 | 1);  // d = 1
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 0)), Bytes({0xAA, 0xBB}));
    EXPECT_EQ(rec(blob_record(b.data(), b.size(), 1)), Bytes({5}));
    EXPECT_EQ(blob_record(b.data(), b.size(), 2).data, nullptr);
}

TEST(BlobRecord, DamagedTablesGiveNone) {
    struct Case {
        const char* why;
        Bytes blob;
        uint32_t i;
    };
    auto with_trailer = [](Bytes b, std::initializer_list<uint32_t> tail) {
        for (uint32_t v : tail) put16(b, v);
        return b;
    };
    const Case cases[] = {
        {"empty blob", {}, 0},
        {"one byte", {0x00}, 0},
        {"end offset past the area", with_trailer(table(true, {3, 50}, k_eight), {0x8002}), 1},
        {"offsets running backwards", with_trailer(table(true, {5, 3}, k_eight), {0x8002}), 1},
        {"last record starts past the area", with_trailer(table(true, {3, 50}, k_eight), {0x8002}), 2},
        {"offset table longer than the blob", with_trailer({1, 2}, {0x8FFF}), 0},
        {"remap without room for the count", {0x02, 0x40}, 0},
        {"remap table longer than the area", with_trailer({0}, {1, 0x4FFF}), 0},
    };
    for (const Case& c : cases) {
        BlobSpan s = blob_record(c.blob.data(), c.blob.size(), c.i);
        EXPECT_EQ(s.data, nullptr) << c.why;
        EXPECT_EQ(s.length, 0u) << c.why;
    }
    EXPECT_EQ(blob_record(nullptr, 100, 0).data, nullptr);

    Bytes bad_remap = table(true, {3, 5}, k_eight);
    bad_remap.insert(bad_remap.end(), {7, 0});
    put16(bad_remap, 2);
    put16(bad_remap, 0xC000 | 1);
    EXPECT_EQ(blob_record(bad_remap.data(), bad_remap.size(), 0).data, nullptr);  // remap -> 7 > c
    EXPECT_NE(blob_record(bad_remap.data(), bad_remap.size(), 1).data, nullptr);
}

// keys 1000 and 2000 with values 100 and 400, in a 500-byte blob.
Bytes small_map(size_t n = 500) {
    Bytes m;
    put16(m, 2);
    put24(m, 1000);
    put24(m, 2000);
    put24(m, 100);
    put24(m, 400);
    m.resize(n, 0);
    return m;
}

TEST(BlobMapAddress, Translations) {
    const Bytes m = small_map();
    struct Case {
        uint32_t address;
        long position;  // -1: none
    };
    const Case cases[] = {
        {1016, 116},        // inside the first range
        {2002, 402},        // inside the last range
        {1000, 100},        // exactly on a key
        {2000, 400},
        {1399, 499},        // a range runs on until the next key ...
        {1400, -1},         // ... as long as the position stays inside the blob
        {2099, 499},        // the blob's last byte
        {2100, -1},         // one past the blob
        {999, -1},          // below the first key
        {0, -1},
        {0xFFFFFF, -1},
        {0xFFFFFFFFu, -1},  // beyond 24 bits
    };
    for (const Case& c : cases) {
        const uint8_t* p = blob_map_address(m.data(), m.size(), c.address);
        if (c.position < 0) EXPECT_EQ(p, nullptr) << c.address;
        else EXPECT_EQ(p, m.data() + c.position) << c.address;
    }
}

TEST(BlobMapAddress, Refusals) {
    Bytes zero_entries;
    put16(zero_entries, 0);
    zero_entries.resize(100, 0);
    const Bytes m = small_map();
    // A key 0 with value 400: an address near 2^32 would wrap a 32-bit sum
    // back into the blob.
    Bytes wrap;
    put16(wrap, 1);
    put24(wrap, 0);
    put24(wrap, 400);
    wrap.resize(500, 0);
    EXPECT_EQ(blob_map_address(zero_entries.data(), zero_entries.size(), 5), nullptr);
    EXPECT_EQ(blob_map_address(m.data(), 1, 1016), nullptr);
    EXPECT_EQ(blob_map_address(m.data(), 13, 1016), nullptr);  // table cut short (needs 14)
    EXPECT_EQ(blob_map_address(nullptr, 500, 1016), nullptr);
    EXPECT_EQ(blob_map_address(wrap.data(), wrap.size(), 0xFFFFFF00u), nullptr);
    EXPECT_EQ(blob_map_address(wrap.data(), wrap.size(), 50), wrap.data() + 450);
    // A table of exactly 2 + 6k bytes maps nothing into the blob past it.
    const Bytes exact = small_map(14);
    EXPECT_EQ(blob_map_address(exact.data(), exact.size(), 1000), nullptr);
}

TEST(BlobMapAddress, ManyEntriesBinarySearch) {
    // 1000 ranges of 16 addresses at 0x100 spacing; every data byte is its
    // own position so the result can be checked through the pointer.
    const uint32_t k = 1000;
    Bytes m;
    put16(m, k);
    for (uint32_t e = 0; e < k; ++e) put24(m, 0x800000 + e * 0x100);
    for (uint32_t e = 0; e < k; ++e) put24(m, 6002 + e * 16);
    m.resize(6002 + k * 16, 0);
    for (uint32_t e = 0; e < k; ++e) {
        for (uint32_t o : {0u, 7u, 15u}) {
            const uint8_t* p = blob_map_address(m.data(), m.size(), 0x800000 + e * 0x100 + o);
            ASSERT_EQ(p, m.data() + 6002 + e * 16 + o) << e << "+" << o;
        }
    }
}

// ---- randomised runs over arbitrary bytes (ASan/UBSan catch stray reads) ----

// Heap copy of exactly n bytes so that any read past the end is a fault.
TEST(BlobRandomised, LookupsStayInsideTheBlob) {
    std::mt19937 rng(20240611u);
    for (int iter = 0; iter < 60000; ++iter) {
        size_t n = rng() % 96;
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = uint8_t(rng());
        // Bias the headers towards small counts so that deep paths are taken.
        if (n >= 2 && (iter & 1)) {
            b[n - 1] = uint8_t(b[n - 1] & 0xC0);  // keep the flags, count < 8
            b[n - 2] = uint8_t(rng() % 8);
        }
        if (n >= 4 && (iter & 2)) {
            b[n - 3] = 0;
            b[n - 4] = uint8_t(rng() % 8);
        }
        if (n >= 2 && (iter & 4)) {
            b[1] = 0;
            b[0] = uint8_t(rng() % 16);
        }
        uint32_t i = (iter & 8) ? uint32_t(rng()) : uint32_t(rng() % 10);
        BlobSpan s = blob_record(b.data(), n, i);
        if (s.data) {
            ASSERT_GE(s.data, b.data());
            ASSERT_LE(s.data + s.length, b.data() + n);
            volatile uint8_t sink = 0;
            for (size_t k = 0; k < s.length; ++k) sink = sink + s.data[k];
        } else {
            ASSERT_EQ(s.length, 0u);
        }
        uint32_t a = (iter & 16) ? uint32_t(rng()) : uint32_t(rng() % 0x1000);
        const uint8_t* p = blob_map_address(b.data(), n, a);
        if (p) {
            ASSERT_GE(p, b.data());
            ASSERT_LT(p, b.data() + n);
        }
    }
}

TEST(BlobRandomised, GuardUnwrapOfArbitraryBytes) {
    std::mt19937 rng(7u);
    for (int iter = 0; iter < 40000; ++iter) {
        size_t n = rng() % 120;
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = uint8_t(rng());
        if (iter % 3 == 0 && n >= 52) {
            // A well-formed guard, then a few random bytes changed.
            std::memset(b.data() + 16, 0, 32);
            ASSERT_EQ(state_guard_wrap(b.data(), n, n - 52, "zep"), n);
            for (int k = int(rng() % 3); k > 0; --k) b[rng() % n] = uint8_t(rng());
        } else if (iter % 3 == 1 && n >= 16) {
            std::memcpy(b.data(), "KVGUARD\x01", 8);
            if (rng() % 2) {
                uint64_t stored = uint64_t(n) - 52;  // wraps for n < 52
                for (int k = 0; k < 8; ++k) b[8 + k] = uint8_t(stored >> (8 * k));
            }
        }
        const uint8_t* p = nullptr;
        uint64_t len = 0;
        const char* name = (iter & 1) ? "zep" : nullptr;
        if (state_guard_unwrap(b.data(), n, name, &p, &len)) {
            ASSERT_GE(p, b.data());
            ASSERT_LE(p + len, b.data() + n);
        }
    }
}

}  // namespace
