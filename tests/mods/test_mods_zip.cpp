// The ZIP container and the DEFLATE decoder: archives from the test-side
// builder (stored, and deflated by zlib) and hand-made streams, one per
// refusal text and limit edge.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mods/mods_zip.h"
#include "zip_builder.h"

namespace {

// Checks the reader in its two steps, first the central directory and then the entries, and the
// DEFLATE decoder on its own. ZipBuilder makes an archive whose fields can be set to wrong values
// before build(), and the helpers turn a read into one error text or "ok". Refusals are compared
// by their exact text, so rewording a message breaks these tests. Streams that zlib would not
// produce on request are written bit by bit with Bits and go straight to inflate_raw. The last
// test runs zlib's own output back through the reader.
struct Dir {
    bool ok;
    std::string error;
    std::vector<ZipEntry> entries;
};

Dir directory(const std::string& archive) {
    Dir d;
    d.ok = zip_read_directory(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &d.entries, &d.error);
    return d;
}

// The directory, then every entry's bytes; the first failure's text.
std::string read_all(const std::string& archive, std::vector<std::string>* contents = nullptr) {
    Dir d = directory(archive);
    // A directory error ends the read before a payload is touched.
    if (!d.ok) return d.error;
    for (const ZipEntry& e : d.entries) {
        // Directories add nothing to contents, so its indexes count files only.
        if (e.directory) continue;
        ZipData data;
        std::string error;
        if (!zip_read_entry(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), e, &data, &error))
            return error;
        // Copied out at once, because the bytes may belong to data, which ends with this pass of
        // the loop.
        if (contents) contents->emplace_back(reinterpret_cast<const char*>(data.data), data.size);
    }
    return "ok";
}

// LSB-first bit writer for hand-made DEFLATE streams.
struct Bits {
    // Finished bytes go to out. acc holds the byte being filled and n the number of bits already
    // in it, 0 to 7 between calls.
    std::string out;
    uint32_t acc = 0;
    int n = 0;
    // Takes the value's lowest bit first and places it at the lowest free bit. put(1, 1) and then
    // put(2, 2) add the bits 1, 0, 1, so acc is 5.
    void put(uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) {
                out.push_back(char(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    // Huffman codes go most significant bit first.
    void code(uint32_t v, int len) {
        // Sends single bits through put from the top down, so code(1, 7) writes six zeros and then
        // a one.
        for (int i = len - 1; i >= 0; --i) put((v >> i) & 1u, 1);
    }
    // Pads the last byte with zero bits.
    std::string done() {
        if (n) out.push_back(char(acc));
        n = 0;
        acc = 0;
        return out;
    }
};

// expected is the exact output size: fewer bytes fail as well as more. The output is copied on
// failure too.
bool inflate_str(const std::string& in, uint32_t expected, std::string* out = nullptr) {
    std::vector<uint8_t> v;
    const bool ok = inflate_raw(reinterpret_cast<const uint8_t*>(in.data()), in.size(), expected, &v);
    if (out) out->assign(v.begin(), v.end());
    return ok;
}

// A dynamic block of "AAA" whose one distance length is 0: literals only.
std::string literals_only_dynamic_block() {
    Bits b;
    b.put(1, 1);    // final
    b.put(2, 2);    // dynamic
    b.put(0, 5);    // HLIT: 257 lengths
    b.put(0, 5);    // HDIST: 1 length
    b.put(14, 4);   // HCLEN: 18 code-length lengths, through symbol 1
    // Order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1: 0, 1, 17, 18 get 2 bits.
    const int cl[18] = {0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // Each length takes 3 bits. Four codes of 2 bits use up the code space exactly, so the set is
    // complete.
    for (int l : cl) b.put(uint32_t(l), 3);
    // Canonical 2-bit codes: 0 -> 00, 1 -> 01, 17 -> 10, 18 -> 11.
    b.code(3, 2); b.put(65 - 11, 7);    // 65 zeros
    b.code(1, 2);                       // 'A' has length 1
    // The 190 zeros from 66 to 255 are more than one run can hold, so they are split into 138 and
    // 52. With the two ones and the first 65 zeros that makes 257 lengths, as HLIT declares.
    b.code(3, 2); b.put(138 - 11, 7);   // 66..203
    b.code(3, 2); b.put(52 - 11, 7);    // 204..255
    b.code(1, 2);                       // end of block has length 1
    b.code(0, 2);                       // the distance code: length 0
    // 'A' -> 0, 256 -> 1.
    b.code(0, 1); b.code(0, 1); b.code(0, 1); b.code(1, 1);
    return b.done();
}

}  // namespace

TEST(ModsZip, EndRecordSearch) {
    // One byte less than the smallest end record gets a different error from 22 bytes without a
    // signature.
    EXPECT_EQ(directory(std::string(21, '\0')).error, "not a ZIP archive");
    Dir d = directory(ZipBuilder{}.build());
    EXPECT_TRUE(d.ok) << "a 22-byte end record with no entries";
    EXPECT_TRUE(d.entries.empty());
    EXPECT_EQ(directory(std::string(22, '\0')).error, "ZIP end record is missing");

    ZipBuilder z;
    z.add("a.txt", "hello");
    // The comment length is a 16-bit field, so 65,535 is the most it can state and the farthest
    // back the record can begin.
    z.comment = std::string(65535, 'c');
    d = directory(z.build());
    EXPECT_TRUE(d.ok) << "a maximal comment: " << d.error;
    EXPECT_EQ(d.entries.size(), 1u);
    z.comment.push_back('c');
    EXPECT_EQ(directory(z.build()).error, "ZIP end record is missing") << "65,536 bytes after it";

    // An empty archive's end record in the comment is nearer the end.
    z.comment = ZipBuilder{}.build();
    // The outer archive has one entry and the record in its comment has none, so an empty result
    // tells which of the two was used.
    d = directory(z.build());
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(d.entries.empty()) << "the record nearest the end wins";
}

TEST(ModsZip, DirectoryRefusals) {
    // Lambdas without captures convert to a plain function pointer, so a row's archive is built
    // only when its turn comes.
    struct Case { const char* why; std::string (*make)(); const char* error; };
    // The signature row points the directory at offset 0, where a local header stands and not a
    // central record. Names are checked after backslashes have become slashes, and the message
    // shows the changed form.
    const Case cases[] = {
        {"more than 4096 entries", [] { ZipBuilder z; z.total = 4097; return z.build(); },
         "ZIP central directory is invalid"},
        {"directory beyond the archive", [] { ZipBuilder z; z.add("a", "x"); z.dir_size = 1000; return z.build(); },
         "ZIP central directory is invalid"},
        {"offset + size wrap past 2^32", [] {
             // The sum is 0x100000010, which in 32 bits is only 0x10 and would pass as lying
             // inside the archive. The check must not add in 32 bits.
             ZipBuilder z; z.add("a", "x"); z.dir_offset = 0xFFFFFFF0; z.dir_size = 0x20; return z.build(); },
         "ZIP central directory is invalid"},
        {"record signature", [] { ZipBuilder z; z.add("a", "x"); z.dir_offset = 0; return z.build(); },
         "ZIP entry record is invalid"},
        {"fewer records than declared", [] { ZipBuilder z; z.add("a", "x"); z.total = 2; return z.build(); },
         "ZIP entry record is invalid"},
        {"encrypted", [] { ZipBuilder z; z.add("a", "x").flags = 1; return z.build(); },
         "encrypted ZIP entries are not supported"},
        {"method 12", [] { ZipBuilder z; z.add("a", "x").method = 12; return z.build(); },
         "ZIP compression method is not supported"},
        {"method 9", [] { ZipBuilder z; z.add("a", "x").method = 9; return z.build(); },
         "ZIP compression method is not supported"},
        {"comment past the end", [] {
             ZipBuilder z; z.add("a", "x").comment = std::string(10, 'q');
             std::string s = z.build();
             // Declare the record's comment longer than all that follows.
             const size_t rec = s.find("PK\x01\x02");
             // The comment length is at offset 32 of a central record, low byte first, so these
             // bytes declare 32,767. It is patched after build() so that it disagrees with the 10
             // bytes really there.
             s[rec + 32] = char(0xFF); s[rec + 33] = char(0x7F);
             return s; },
         "ZIP entry name is truncated"},
        {"empty name", [] { ZipBuilder z; z.add("", "x"); return z.build(); }, "unsafe ZIP path: "},
        {"leading ..", [] { ZipBuilder z; z.add("../x", "x"); return z.build(); }, "unsafe ZIP path: ../x"},
        {"trailing ..", [] { ZipBuilder z; z.add("a/b/..", "x"); return z.build(); }, "unsafe ZIP path: a/b/.."},
        {"backslash climb", [] { ZipBuilder z; z.add("a\\..\\..\\x", "x"); return z.build(); },
         "unsafe ZIP path: a/../../x"},
        {"absolute", [] { ZipBuilder z; z.add("/etc/x", "x"); return z.build(); }, "unsafe ZIP path: /etc/x"},
        {"backslash absolute", [] { ZipBuilder z; z.add("\\x", "x"); return z.build(); }, "unsafe ZIP path: /x"},
        {"drive", [] { ZipBuilder z; z.add("C:x", "x"); return z.build(); }, "unsafe ZIP path: C:x"},
        {"empty component", [] { ZipBuilder z; z.add("a//", "x"); return z.build(); }, "unsafe ZIP path: a//"},
        {"control byte", [] { ZipBuilder z; z.add("a\tb", "x"); return z.build(); }, "unsafe ZIP path: a\tb"},
        {"size limit + 1", [] {
             // The sizes are 128 MiB and 128 MiB + 1. Either alone is under the limit, so only the
             // running total can refuse them. The payloads are empty because this step looks at
             // declared sizes.
             ZipBuilder z; z.add("a", "").usize = 0x8000000; z.add("b", "").usize = 0x8000001; return z.build(); },
         "expanded archive exceeds the size limit"},
    };
    for (const Case& c : cases) {
        const Dir d = directory(c.make());
        EXPECT_FALSE(d.ok) << c.why;
        EXPECT_EQ(d.error, c.error) << c.why;
        EXPECT_TRUE(d.entries.empty()) << "nothing of a failed read survives";
    }
    // A NUL would hide the rest of the name from the file system.
    ZipBuilder z;
    z.add(std::string("a\0b", 3), "x");
    // The length 20 is 17 bytes of "unsafe ZIP path: " and the 3 of the name, and the NUL has to
    // appear in the message.
    EXPECT_EQ(directory(z.build()).error, std::string("unsafe ZIP path: a\0b", 20));
    // A later bad name fails the whole directory before any entry is read.
    ZipBuilder late;
    late.add("good", "x");
    late.add("../bad", "x");
    EXPECT_EQ(directory(late.build()).error, "unsafe ZIP path: ../bad");
}

TEST(ModsZip, DirectoryLimitsAndNames) {
    ZipBuilder z;
    // Exactly the highest count allowed, one below the refused 4097.
    for (int i = 0; i < 4096; ++i) z.add("f" + std::to_string(i), "");
    Dir d = directory(z.build());
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.entries.size(), 4096u);

    ZipBuilder big;
    big.add("a", "").usize = 0x8000000;
    big.add("b", "").usize = 0x8000000;
    EXPECT_TRUE(directory(big.build()).ok) << "exactly 256 MiB";

    ZipBuilder names;
    // The backslashes become slashes, then the trailing one marks a directory and is dropped from
    // the name.
    names.add("a\\b\\", "");
    names.add("x/../y.txt", "y");
    names.add("dir/", "");
    d = directory(names.build());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.entries[0].name, "a/b");
    EXPECT_TRUE(d.entries[0].directory);
    // Folding is used only for the check. A caller gets the name with its ".." still in it.
    EXPECT_EQ(d.entries[1].name, "x/../y.txt") << "passes, kept as stored";
    EXPECT_FALSE(d.entries[1].directory);
    EXPECT_EQ(d.entries[2].name, "dir");

    // Extra field and comment are skipped to find the next record.
    ZipBuilder extra;
    ZipItem& e = extra.add("one", "1");
    // The next record is found by adding the lengths: 46 fixed bytes, 3 of name, 9 of extra and 1
    // of comment. Missing one of them would land on bytes without a signature.
    e.extra = std::string(9, 'e');
    e.comment = "c";
    extra.add("two", "22");
    std::vector<std::string> contents;
    EXPECT_EQ(read_all(extra.build(), &contents), "ok");
    EXPECT_EQ(contents, (std::vector<std::string>{"1", "22"}));
}

TEST(ModsZip, EntryRefusals) {
    struct Case { const char* why; std::string (*make)(); const char* error; };
    // In these rows the directory reads well and the fault shows only when the entry is read. The
    // stored row keeps the CRC of all three bytes, so only the size comparison can refuse it.
    // "hello hello" is 11 bytes, and the deflate rows declare 12 and 10 to miss it on either side.
    const Case cases[] = {
        {"local header outside", [] { ZipBuilder z; z.add("a", "x").local_offset = 0x7FFFFFFF; return z.build(); },
         "ZIP local entry is invalid"},
        {"local signature", [] { ZipBuilder z; z.add("a", "x").local_offset = 1; return z.build(); },
         "ZIP local entry is invalid"},
        {"payload past the end", [] { ZipBuilder z; z.add("a", "x").csize = 0xFFFFFFFF; return z.build(); },
         "ZIP entry payload is invalid"},
        {"stored sizes differ, CRC good", [] { ZipBuilder z; z.add("a", "xyz").usize = 2; return z.build(); },
         "stored ZIP entry has inconsistent size"},
        {"bad CRC", [] { ZipBuilder z; z.add("a.txt", "xyz").crc ^= 1; return z.build(); },
         "ZIP entry checksum failed: a.txt"},
        {"deflate short of the size", [] { ZipBuilder z; z.add("d.bin", "hello hello", 8).usize = 12; return z.build(); },
         "cannot inflate ZIP entry: d.bin"},
        {"deflate past the size", [] { ZipBuilder z; z.add("d.bin", "hello hello", 8).usize = 10; return z.build(); },
         "cannot inflate ZIP entry: d.bin"},
        {"deflate cut short", [] {
             ZipBuilder z; ZipItem& it = z.add("d.bin", std::string(5000, 'q') + "tail", 8);
             // The compressed size is lowered with the payload. Otherwise the bounds might refuse
             // the entry before the decoder ran out of input.
             it.payload.resize(it.payload.size() / 2); it.csize = uint32_t(it.payload.size()); return z.build(); },
         "cannot inflate ZIP entry: d.bin"},
        {"deflated CRC", [] { ZipBuilder z; z.add("d.bin", "abc", 8).crc ^= 0x80000000; return z.build(); },
         "ZIP entry checksum failed: d.bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all(c.make()), c.error) << c.why;
}

TEST(ModsZip, EntriesReadWithCentralValues) {
    ZipBuilder z;
    ZipItem& it = z.add("data.bin", "central values rule", 8);
    // The payload begins after the local name, at 30 + 24 = 54. Using the central name's 8 bytes
    // would give 38 and decode part of the name.
    it.local_name = "a/much/longer/local/name";   // moves the payload start
    z.add("link", "target/path").external = 0120777u << 16;   // a symbolic link to other tools
    z.add("empty", "", 8);
    std::string archive = z.build();
    // Scribble the local header's method, CRC and sizes.
    for (size_t off : {8u, 14u, 18u, 22u}) archive[off] = char(0xA5);
    std::vector<std::string> contents;
    ASSERT_EQ(read_all(archive, &contents), "ok");
    EXPECT_EQ(contents[0], "central values rule");
    EXPECT_EQ(contents[1], "target/path") << "a link entry is a plain file";
    EXPECT_EQ(contents[2], "");

    // A stored payload is handed out in place.
    ZipBuilder s;
    s.add("s", "in place");
    // Kept in a variable because data will point into it. The archive has to outlive what was read
    // from it.
    const std::string sa = s.build();
    const Dir d = directory(sa);
    ZipData data;
    std::string error;
    ASSERT_TRUE(zip_read_entry(reinterpret_cast<const uint8_t*>(sa.data()), sa.size(), d.entries[0], &data, &error));
    // 30 bytes of local header and 1 byte of name come before the payload.
    EXPECT_EQ(data.data, reinterpret_cast<const uint8_t*>(sa.data()) + 30 + 1);
    EXPECT_TRUE(data.owned.empty());
}

TEST(ModsZip, InflateEdges) {
    std::string out;
    // The low three bits of 0x03 are the final flag and type 1, and the next seven zeros are the
    // end-of-block code. The length is given because the second byte is NUL.
    const std::string empty_fixed("\x03\x00", 2);
    EXPECT_TRUE(inflate_str(empty_fixed, 0, &out)) << "one empty final fixed block";
    EXPECT_EQ(out, "");
    EXPECT_FALSE(inflate_str(empty_fixed, 1)) << "short of the declared size";
    EXPECT_TRUE(inflate_str(empty_fixed + "trailing junk", 0)) << "bytes after the final block are ignored";
    // Having produced the wanted 0 bytes is not enough, a final block must have been read.
    EXPECT_FALSE(inflate_str("", 0)) << "no block at all";
    EXPECT_FALSE(inflate_str(std::string("\x07\x00", 2), 0)) << "block type 3";

    ZipBuilder z;
    z.add("e", "", 8);
    EXPECT_EQ(read_all(z.build()), "ok") << "empty deflated entry: CRC of nothing is 0";

    // Stored blocks: LEN and NLEN must agree.
    const std::string stored = std::string("\x01\x03\x00\xFC\xFF", 5) + "abc";
    EXPECT_TRUE(inflate_str(stored, 3, &out));
    EXPECT_EQ(out, "abc");
    std::string bad_nlen = stored;
    bad_nlen[3] = char(0xFD);
    EXPECT_FALSE(inflate_str(bad_nlen, 3));
    EXPECT_FALSE(inflate_str(stored, 2)) << "a stored block carrying the output past the size";

    // A literals-only dynamic block: its distance lengths are all 0.
    EXPECT_TRUE(inflate_str(literals_only_dynamic_block(), 3, &out));
    EXPECT_EQ(out, "AAA");

    // HDIST of 31 (32 distance codes) is refused.
    Bits b;
    b.put(1, 1); b.put(2, 2); b.put(0, 5); b.put(31, 5); b.put(0, 4);
    for (int i = 0; i < 4; ++i) b.put(0, 3);
    // The zero bytes give the decoder more input, so the stream is not merely too short.
    EXPECT_FALSE(inflate_str(b.done() + std::string(40, '\0'), 1));

    // A match reaching back before the first byte.
    Bits far;
    far.put(1, 1); far.put(1, 2);   // final, fixed
    // Fixed codes for literals 0 to 143 are 8 bits starting at 0x30, so 'a' is 0x91.
    far.code(0x30 + 'a', 8);        // literal 'a'
    far.code(1, 7);                 // length 3 (symbol 257)
    // Only one byte has been written, so distance 2 reaches before the start. The declared size of
    // 4 is what the literal and the match would give, so the size is not the reason for the
    // refusal.
    far.code(1, 5);                 // distance 2 (symbol 1)
    far.code(0, 7);                 // end of block
    EXPECT_FALSE(inflate_str(far.done(), 4));
    Bits near;
    near.put(1, 1); near.put(1, 2);
    near.code(0x30 + 'a', 8);
    near.code(1, 7);                // length 3
    // The match is longer than its distance, so the copy has to go byte by byte and read what it
    // has just written. Copying three bytes at once would take bytes not yet produced.
    near.code(0, 5);                // distance 1: overlaps its own output
    near.code(0, 7);
    EXPECT_TRUE(inflate_str(near.done(), 4, &out));
    EXPECT_EQ(out, "aaaa");

    // Tiny input cannot declare a huge size (refused before allocating).
    EXPECT_FALSE(inflate_str(empty_fixed, 0xFFFFFFFFu));
}

TEST(ModsZip, RoundTripAcrossLevelsAndStrategies) {
    std::mt19937 rng(2024);
    // These push zlib towards different streams: Z_FIXED allows no dynamic codes, Z_HUFFMAN_ONLY
    // makes no matches, and Z_RLE only matches at distance 1. Level 0 adds stored blocks.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED};
    for (int round = 0; round < 6; ++round) {
        // Mixed data: random runs, repeats and noise.
        std::string data;
        // Up to 69,999 bytes, which can exceed both the 32 KiB window and the 65,535 bytes that
        // one stored block can hold.
        const size_t len = size_t(rng() % 70000);
        while (data.size() < len) {
            const int kind = int(rng() % 3);
            // From 1 to 300 bytes. A repeat taken near the end of data may be shorter, but it
            // starts inside data and so adds at least one byte, and the loop always moves on. With
            // data still empty, a repeat turns into noise.
            const size_t n = 1 + rng() % 300;
            if (kind == 0) data.append(n, char(rng()));
            else if (kind == 1 && !data.empty()) data += data.substr(rng() % data.size(), n);
            else for (size_t i = 0; i < n; ++i) data.push_back(char(rng()));
        }
        // The last piece may overshoot, so the text is cut back to the drawn length.
        data.resize(len);
        for (int level = 0; level <= 9; ++level)
            for (int strategy : strategies) {
                ZipBuilder z;
                z.add("r.bin", data, 8, level, strategy);
                std::vector<std::string> contents;
                // Must hold before contents[0] is read. The level and strategy in the message tell
                // which of the 50 combinations failed.
                ASSERT_EQ(read_all(z.build(), &contents), "ok") << level << "/" << strategy;
                ASSERT_EQ(contents[0], data) << level << "/" << strategy;
            }
    }
}
