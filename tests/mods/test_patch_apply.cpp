// The launcher's appliers and the variant build's applier, from patches the
// test encoder makes, with outputs worked out by hand from the formats.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/patch_apply.h"
#include "mods/rom_patch.h"
#include "patch_encoder.h"

using namespace penc;

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Launched {
    bool ok;
    std::string out;
};

Launched launched(const std::string& src, const std::string& patch,
                  int (*fn)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, uint64_t*) = patch_apply) {
    uint8_t* out = reinterpret_cast<uint8_t*>(1);   // untouched on failure
    uint64_t size = 77;
    const int r = fn(src.empty() ? nullptr : bytes(src), src.size(), bytes(patch), patch.size(), &out, &size);
    if (!r) {
        EXPECT_EQ(out, reinterpret_cast<uint8_t*>(1));
        EXPECT_EQ(size, 77u);
        return {false, {}};
    }
    std::string s(reinterpret_cast<char*>(out), size);
    std::free(out);
    return {true, s};
}

struct Varied {
    int result;
    std::string out;
};

Varied varied(const std::string& src, const std::string& patch, size_t limit = ROM_PATCH_VARIANT_LIMIT) {
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t size = 77;
    // The variant applier wants a source pointer even when it is empty.
    const int r = apply_rom_patch(bytes(src), src.size(), bytes(patch), patch.size(), limit, &out, &size);
    if (r != ROM_PATCH_OK) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(size, 0u);
        return {r, {}};
    }
    std::string s(reinterpret_cast<char*>(out), size);
    std::free(out);
    return {r, s};
}

const std::string SRC8 = "ABCDEFGH";

std::string with(std::string s, size_t at, const std::string& part) {
    if (s.size() < at + part.size()) s.resize(at + part.size(), '\0');
    s.replace(at, part.size(), part);
    return s;
}

// A BPS patch turning SRC8 into "ABCDxyzz": source read, target read, and a
// target copy overlapping what it writes.
Bps small_bps() {
    Bps b;
    b.source = SRC8;
    b.target = "ABCDxyzz";
    b.actions = sread(4) + tread("xyz") + tcopy(1, 6);
    return b;
}

}  // namespace

TEST(PatchKind, MagicAndLength) {
    struct Row {
        std::string patch;
        int kind;
    } rows[] = {
        {"PATCH", PATCH_KIND_IPS},
        {"IPS32", PATCH_KIND_IPS32},
        {"BPS1", PATCH_KIND_BPS},   // four bytes are enough for BPS
        {"PATC", PATCH_KIND_NONE},  // "PATCH" is only tested past 4 bytes
        {"BPS", PATCH_KIND_NONE},
        {"xPATCH", PATCH_KIND_NONE},
    };
    for (const Row& r : rows) EXPECT_EQ(patch_kind(bytes(r.patch), r.patch.size()), r.kind) << r.patch;
    EXPECT_EQ(patch_kind(nullptr, 10), PATCH_KIND_NONE);
    EXPECT_EQ(detect_rom_patch(nullptr, 10), 0);
    EXPECT_EQ(detect_rom_patch(bytes("PATCHEOF"), 8), 1);
    EXPECT_EQ(detect_rom_patch(bytes("PATCHEO"), 7), 0);
    const std::string bps16 = "BPS1" + std::string(12, '\0');
    EXPECT_EQ(detect_rom_patch(bytes(bps16), 16), 2);
    EXPECT_EQ(detect_rom_patch(bytes(bps16), 15), 0);
}

// Where the two units' rules differ, side by side; rows where they agree
// show the rule is shared.
TEST(PatchAppliers, LauncherAndVariantSideBySide) {
    Bps wrong_src = small_bps();
    wrong_src.wrong_source_crc = true;
    Bps wrong_tgt = small_bps();
    wrong_tgt.wrong_target_crc = true;
    Bps bad_crc = small_bps();
    bad_crc.wrong_patch_crc = true;
    struct Row {
        const char* why;
        std::string src, patch;
        bool launcher_ok;
        std::string launcher_out;
        int variant;
        std::string variant_out;
    } rows[] = {
        {"EOF then a truncation size: the launcher ignores it, the variant cuts",
         std::string(8192, 'S'), ips("") + be(0x001000, 3), true, std::string(8192, 'S'), 0, std::string(4096, 'S')},
        {"one stray byte after EOF", SRC8, ips("") + "x", true, SRC8, 1, ""},
        {"run count 0: the launcher grows to the offset", SRC8, ips(run(10, 0, 'r')), true, SRC8 + std::string(2, '\0'),
         1, ""},
        {"IPS32 is the launcher's only", SRC8, ips32(rec(2, "q", 4)), true, "ABqDEFGH", 1, ""},
        {"BPS for another source", SRC8, wrong_src.build(), false, "", 2, ""},
        {"BPS target CRC wrong", SRC8, wrong_tgt.build(), false, "", 3, ""},
        // Agreed rules.
        // One cap for both: past 16 MiB, within the copier header's 512 bytes.
        {"record ends one past 16 MiB", "", ips(rec(0xFFFFFF, "ab")), true, with("", 0xFFFFFF, "ab"), 0,
         with("", 0xFFFFFF, "ab")},
        // A patch cut at a record boundary (a broken download) applies in
        // neither: the launcher once accepted it.
        {"complete record, no EOF", SRC8, "PATCH" + rec(1, "zz"), false, "", 1, ""},
        {"two bytes left after a record", SRC8, "PATCH" + rec(1, "zz") + std::string("\x00\x01", 2), false, "", 1, ""},
        {"IPS data runs past the patch", SRC8, "PATCH" + be(0, 3) + be(4, 2) + "ab", false, "", 1, ""},
        {"BPS patch CRC wrong", SRC8, bad_crc.build(), false, "", 1, ""},
        {"BPS applied", SRC8, small_bps().build(), true, "ABCDxyzz", 0, "ABCDxyzz"},
        {"IPS run and record growing the image", SRC8, ips(run(2, 3, '*') + rec(10, "XY")), true,
         std::string("AB***FGH") + std::string(2, '\0') + "XY", 0, std::string("AB***FGH") + std::string(2, '\0') + "XY"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const Launched l = launched(r.src, r.patch);
        EXPECT_EQ(l.ok, r.launcher_ok);
        EXPECT_TRUE(l.out == r.launcher_out) << l.out.size() << " vs " << r.launcher_out.size();
        const Varied v = varied(r.src, r.patch);
        EXPECT_EQ(v.result, r.variant);
        EXPECT_TRUE(v.out == r.variant_out) << v.out.size() << " vs " << r.variant_out.size();
    }
}

TEST(LauncherIps, RecordsAndGrowth) {
    EXPECT_EQ(launched(SRC8, "PATCHEOF").out, SRC8);
    // Offset 0x10, 4 bytes, on 8 bytes: the source, 8 zero bytes, the data.
    EXPECT_EQ(launched(SRC8, ips(rec(0x10, "WXYZ"))).out, SRC8 + std::string(8, '\0') + "WXYZ");
    // An empty source starts from nothing.
    EXPECT_EQ(launched("", ips(rec(0, "hi"))).out, "hi");
    // A run count of 0 at an offset inside the image changes nothing.
    EXPECT_EQ(launched(SRC8, ips(run(3, 0, 'r'))).out, SRC8);
    // Bytes after the end marker are ignored.
    EXPECT_EQ(launched(SRC8, ips(rec(0, "z")) + "junk").out, "zBCDEFGH");
    // Growth beyond the first buffer several times over keeps earlier data.
    const Launched big = launched(SRC8, ips(rec(0, "q") + run(100000, 2, 'm')));
    ASSERT_TRUE(big.ok);
    ASSERT_EQ(big.out.size(), 100002u);
    EXPECT_EQ(big.out.substr(0, 8), "qBCDEFGH");
    EXPECT_EQ(big.out.substr(8, 100000 - 8), std::string(100000 - 8, '\0'));
    EXPECT_EQ(big.out.substr(100000), "mm");
}

TEST(LauncherIps, TruncatedAndRefused) {
    struct Row {
        const char* why;
        std::string patch;
    } rows[] = {
        {"offset, then one byte of the size", "PATCH" + be(1, 3) + std::string(1, '\0')},
        {"data cut short", "PATCH" + be(1, 3) + be(3, 2) + "ab"},
        {"run cut short", "PATCH" + be(1, 3) + be(0, 2) + be(2, 2)},
        {"IPS32 record cut in its size", "IPS32" + be(1, 4) + std::string(1, '\0')},
        {"too short for one offset", "PATCHEO"},
        {"IPS32 too short for one offset", "IPS32EEO"},
        {"unknown magic", "PATCX" + rec(0, "a") + "EOF"},
    };
    for (const Row& r : rows) EXPECT_FALSE(launched(SRC8, r.patch, ips_apply).ok) << r.why;
    // Outputs and argument checks.
    uint8_t* out = nullptr;
    uint64_t size = 0;
    const std::string p = ips("");
    EXPECT_EQ(ips_apply(nullptr, 4, bytes(p), p.size(), &out, &size), 0);   // size without a source
    EXPECT_EQ(ips_apply(bytes(SRC8), 8, bytes(p), p.size(), nullptr, &size), 0);
    EXPECT_EQ(ips_apply(bytes(SRC8), 8, bytes(p), p.size(), &out, nullptr), 0);
    EXPECT_EQ(ips_apply(bytes(SRC8), 8, nullptr, 8, &out, &size), 0);
}

TEST(LauncherIps, Ips32OffsetsAndTheOutputLimit) {
    // Above 16 MiB: IPS32 reads four offset bytes...
    const Launched wide = launched(SRC8, ips32(rec(0x01000002, "Z", 4)));
    ASSERT_TRUE(wide.ok);
    ASSERT_EQ(wide.out.size(), 0x01000003u);
    EXPECT_EQ(wide.out[0x01000002], 'Z');
    // ...while IPS reads the same record bytes 01 00 00 | 00 00 | 01 5A as
    // offset 0x010000, a run marker, count 0x015A and fill 'E' (of the
    // "EOF" after them), leaving two bytes and no end marker: refused.
    const std::string record = be(0x01000000, 4) + be(1, 2) + "Z";
    const Launched as32 = launched(SRC8, ips32(record));
    ASSERT_TRUE(as32.ok);
    ASSERT_EQ(as32.out.size(), 0x01000001u);
    EXPECT_EQ(as32.out.back(), 'Z');
    EXPECT_FALSE(launched(SRC8, ips(record)).ok);
    // A 16-byte IPS32 patch naming 4 GiB is refused, not allocated.
    EXPECT_FALSE(launched(SRC8, ips32(run(0xFFFFFFFF, 0xFFFF, 1, 4))).ok);
}

// One cap for every applier: a console image ends at 16 MiB, plus a
// 512-byte copier header. Ending exactly there is applied, one byte
// further is not, in either IPS form and in the variant build's applier.
TEST(PatchCap, OneCapOfSixteenMiBPlusACopierHeader) {
    constexpr uint64_t cap = (16ull << 20) + 512;
    EXPECT_EQ(PATCH_OUTPUT_MAX_BYTES, cap);
    EXPECT_EQ(ROM_PATCH_VARIANT_LIMIT, cap);
    struct Row {
        const char* why;
        std::string patch;
        bool ok;
    } rows[] = {
        {"IPS32 run ending at the cap", ips32(run(cap - 1, 1, 0xAB, 4)), true},
        {"IPS32 run one byte past", ips32(run(cap, 1, 0xAB, 4)), false},
        {"IPS32 record one byte past", ips32(rec(cap - 1, "ab", 4)), false},
        // A 24-bit offset reaches just under 16 MiB; its run can reach past.
        {"IPS run from the last 24-bit offset to the cap", ips(run(0xFFFFFF, 513, 0xAB)), true},
        {"IPS run one byte further", ips(run(0xFFFFFF, 514, 0xAB)), false},
        {"IPS longest run from the last offset", ips(run(0xFFFFFF, 0xFFFF, 0xAB)), false},
    };
    for (const Row& r : rows) {
        const Launched l = launched("", r.patch);
        EXPECT_EQ(l.ok, r.ok) << r.why;
        if (r.ok) {
            EXPECT_EQ(l.out.size(), cap) << r.why;
            EXPECT_EQ(uint8_t(l.out.back()), 0xAB) << r.why;
        }
    }
    // A source already past the cap is refused by both.
    const std::string big(cap + 1, 'S');
    EXPECT_FALSE(launched(big, ips("")).ok);
    EXPECT_EQ(varied(big, ips("")).result, 4);

    // The variant build's applier: the same cap, also when a caller asks
    // for more, and the refusal says what the cap is.
    const std::string in_cap = ips(run(0xFFFFFF, 513, 0xAB));
    const std::string past = ips(run(0xFFFFFF, 514, 0xAB));
    EXPECT_EQ(varied("", in_cap).result, 0);
    EXPECT_EQ(varied("", in_cap).out.size(), cap);
    EXPECT_EQ(varied("", past).result, 4);
    EXPECT_EQ(varied("", past, size_t(1) << 30).result, 4);
    EXPECT_STREQ(patch_result_text(4),
                 "patched result exceeds the size limit (a console image is at most 16 MiB plus a 512-byte "
                 "copier header)");
}

// A tiny patch naming a huge image is refused before anything that size is
// allocated or touched: the peak resident size of a child that tries stays
// small. (The child keeps its own peak figure apart from the test's.)
TEST(PatchCap, RefusedBeforeAllocating) {
    struct Row {
        const char* why;
        std::string patch;
    } rows[] = {
        {"19-byte IPS32 run ending near 511 MiB", ips32(run((511ull << 20) - 1, 1, 0xAB, 4))},
        {"IPS32 run just past the cap", ips32(run((16ull << 20) + 512, 0xFFFF, 0xAB, 4))},
    };
    for (const Row& r : rows) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            uint8_t* out = nullptr;
            uint64_t size = 0;
            const int ok = ips_apply(nullptr, 0, bytes(r.patch), r.patch.size(), &out, &size);
            getrusage(RUSAGE_SELF, &after);
            std::free(out);
            const long grew_kib = after.ru_maxrss - before.ru_maxrss;
            _exit(ok ? 1 : grew_kib > 4096 ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child) << r.why;
        ASSERT_TRUE(WIFEXITED(status)) << r.why;
        EXPECT_NE(WEXITSTATUS(status), 1) << r.why << ": applied";
        EXPECT_NE(WEXITSTATUS(status), 2) << r.why << ": refused only after its memory grew past 4 MiB";
    }
}

TEST(LauncherBps, ActionsAndCopies) {
    // Source copies move their own offset: backwards, then forwards.
    Bps b;
    b.source = SRC8;
    b.target = "GHABCF";
    b.actions = scopy(2, 6) + scopy(3, -8) + scopy(1, 2);
    EXPECT_EQ(launched(SRC8, b.build()).out, "GHABCF");
    // A target copy starting one byte before the output repeats that byte.
    Bps rep;
    rep.source = SRC8;
    rep.target = "Akkkkkk";
    rep.actions = sread(1) + tread("k") + tcopy(5, 1);
    EXPECT_EQ(launched(SRC8, rep.build()).out, "Akkkkkk");
    // 19 bytes: empty source, empty target, no metadata, no actions.
    Bps empty;
    const std::string e = empty.build();
    ASSERT_EQ(e.size(), 19u);
    const Launched le = launched("", e);
    EXPECT_TRUE(le.ok);
    EXPECT_EQ(le.out, "");
    // Metadata is skipped by its length.
    Bps meta = small_bps();
    meta.meta = "<xml/>";
    EXPECT_EQ(launched(SRC8, meta.build()).out, "ABCDxyzz");
}

TEST(LauncherBps, MalformedPatches) {
    auto action_case = [](const std::string& target, const std::string& actions) {
        Bps b;
        b.source = SRC8;
        b.target = target;
        b.actions = actions;
        return b.build();
    };
    Bps too_big;
    too_big.source = SRC8;
    too_big.target_size = PATCH_OUTPUT_MAX_BYTES + 1;
    Bps wrong_size = small_bps();
    wrong_size.source_size = 9;
    struct Row {
        const char* why;
        std::string patch;
    } rows[] = {
        {"target copy at the output position", action_case("AA", sread(1) + tcopy(1, 1))},
        {"target copy before any output", action_case("A", tcopy(1, 0))},
        {"source copy below 0", action_case("A", scopy(1, -1))},
        {"source copy past the source", action_case("HH", scopy(2, 7))},
        {"source read past the source", action_case("ABCDEFGHI", sread(9))},
        {"target read past the actions", action_case("AB", num(1 << 2 | 1) + "A")},
        {"action longer than the target", action_case("AB", sread(3))},
        {"actions continue after the target is full", action_case("AB", sread(2) + sread(1))},
        {"actions end before the target is full", action_case("AB", sread(1))},
        {"source size differs", wrong_size.build()},
        {"target over the output limit", too_big.build()},
        {"11-byte number", bps_raw(SRC8, "", std::string(10, '\0') + "\x80" + num(0) + num(0))},
        {"number past 64 bits", bps_raw(SRC8, "", std::string(9, '\0') + "\xFF" + num(0) + num(0))},
        {"metadata past the footer", bps_raw(SRC8, "", num(8) + num(0) + num(100))},
        {"number runs into the footer", bps_raw(SRC8, "", num(8) + num(0) + std::string(2, '\0'))},
        {"18 bytes", std::string("BPS1") + std::string(14, '\0')},
    };
    for (const Row& r : rows) EXPECT_FALSE(launched(SRC8, r.patch).ok) << r.why;
    // A 10-byte number is read: ten bytes as the source size give a value
    // near 2^63, refused only because it is not the source's size.
    EXPECT_FALSE(launched(SRC8, bps_raw(SRC8, "", std::string(9, '\0') + "\x80" + num(0) + num(0))).ok);
    // The checked entry refuses what the dispatcher would.
    uint8_t* out = nullptr;
    uint64_t size = 0;
    const std::string p = small_bps().build();
    EXPECT_EQ(bps_apply_checked(nullptr, 8, bytes(p), p.size(), &out, &size), 0);
    EXPECT_EQ(bps_apply_checked(bytes(SRC8), 8, bytes(p), p.size(), nullptr, &size), 0);
    EXPECT_EQ(bps_apply_checked(bytes(SRC8), 8, bytes(p), 18, &out, &size), 0);
    ASSERT_EQ(bps_apply_checked(bytes(SRC8), 8, bytes(p), p.size(), &out, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "ABCDxyzz");
    std::free(out);
}

TEST(VariantPatch, IpsRules) {
    const std::string src(8192, 'S');
    EXPECT_EQ(varied(src, "PATCHEOF").out, src);
    // Truncation never lengthens.
    EXPECT_EQ(varied(SRC8, ips("") + be(0x001000, 3)).out, SRC8);
    // Ending exactly at a caller's limit is applied; one further is not (the
    // cap itself: PatchCap).
    const Varied at = varied("", ips(rec(98, "ab")), 100);
    EXPECT_EQ(at.result, 0);
    EXPECT_EQ(at.out, std::string(98, '\0') + "ab");
    EXPECT_EQ(varied("", ips(rec(99, "ab")), 100).result, 4);
    EXPECT_EQ(varied("", ips(run(100, 1, 1)), 100).result, 4);
    EXPECT_EQ(varied(SRC8, ips(""), 7).result, 4);   // the source alone is over the limit
    struct Row {
        const char* why;
        std::string patch;
    } rows[] = {
        {"EOF then two bytes", ips("") + "ab"},
        {"EOF, truncation, then more", ips("") + be(4, 3) + "x"},
        {"record header cut after its offset", "PATCH" + be(1, 3) + std::string(1, '\0') + "EOF"},
        {"only four bytes left", "PATCH" + rec(0, "a") + "ABCD"},
        {"run count 0", ips(run(1, 0, 7))},
        {"run cut short", "PATCH" + be(1, 3) + be(0, 2) + std::string("\x00\x02", 2)},
    };
    for (const Row& r : rows) EXPECT_EQ(varied(SRC8, r.patch).result, 1) << r.why;
    // Argument checks come first, and a null out size before all else.
    uint8_t* out = nullptr;
    size_t size = 5;
    const std::string p = ips("");
    EXPECT_EQ(apply_rom_patch(bytes(SRC8), 8, bytes(p), p.size(), 16, &out, nullptr), 1);
    EXPECT_EQ(apply_rom_patch(nullptr, 0, bytes(p), p.size(), 16, &out, &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(apply_rom_patch(bytes(SRC8), 8, bytes(p), p.size(), 0, &out, &size), 1);
    EXPECT_EQ(apply_rom_patch(bytes(SRC8), 8, bytes(p), p.size(), 16, nullptr, &size), 1);
}

TEST(VariantPatch, BpsRules) {
    Bps rep;
    rep.source = SRC8;
    rep.target = "HHHHH";
    rep.actions = scopy(1, 7) + tcopy(4, 1);
    // A target copy starting at the output position fails; one byte behind
    // it repeats that byte.
    EXPECT_EQ(varied(SRC8, rep.build()).result, 1);
    rep.target = "Hkkkk";
    rep.actions = scopy(1, 7) + tread("k") + tcopy(3, 1);
    EXPECT_EQ(varied(SRC8, rep.build()).out, "Hkkkk");
    // A 16-byte BPS is refused even with matching CRCs.
    std::string p16 = "BPS1" + le32(0) + le32(0);
    p16 += le32(crc(p16));
    EXPECT_EQ(varied("", p16).result, 1);
    // Nine number bytes at most: a 10-byte number that the launcher reads.
    EXPECT_EQ(varied(SRC8, bps_raw(SRC8, "", std::string(9, '\0') + "\x80" + num(0) + num(0))).result, 1);
    // The source check comes before the limit and any action.
    Bps big = small_bps();
    big.target_size = ROM_PATCH_VARIANT_LIMIT + 1;
    EXPECT_EQ(varied(SRC8, big.build()).result, 4);
    big.wrong_source_crc = true;
    EXPECT_EQ(varied(SRC8, big.build()).result, 2);
    Bps huge = small_bps();
    huge.target_size = UINT64_MAX - 1;   // a 10-byte number is over the variant's nine
    EXPECT_EQ(varied(SRC8, huge.build()).result, 1);
}

TEST(VariantPatch, ResultTexts) {
    const char* texts[] = {"ok",
                           "patch is not a valid IPS or BPS file",
                           "patch was made for a different source ROM",
                           "patched result failed its own checksum",
                           "patched result exceeds the size limit (a console image is at most 16 MiB plus a "
                           "512-byte copier header)",
                           "out of memory",
                           "unknown patch error"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(patch_result_text(i), texts[i]) << i;
    EXPECT_STREQ(patch_result_text(-1), "unknown patch error");
}

TEST(VariantPatch, SimpleBps) {
    const std::string p = small_bps().build();
    size_t size = 0;
    uint8_t* t = bps_apply_simple(bytes(SRC8), 8, bytes(p), p.size(), &size);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t), size), "ABCDxyzz");
    std::free(t);
    Bps b = small_bps();
    b.actions = sread(4) + tread("xyz") + scopy(1, 8);   // one byte past the source
    const std::string bad = b.build();
    size = 0;
    EXPECT_EQ(bps_apply_simple(bytes(SRC8), 8, bytes(bad), bad.size(), &size), nullptr);
    EXPECT_EQ(size, 8u);   // the target size is known before the actions run
    Bps big = small_bps();
    big.target_size = ROM_PATCH_VARIANT_LIMIT + 1;
    const std::string over = big.build();
    EXPECT_EQ(bps_apply_simple(bytes(SRC8), 8, bytes(over), over.size(), nullptr), nullptr);
    Bps other = small_bps();
    other.wrong_target_crc = true;
    const std::string wrong = other.build();
    EXPECT_EQ(bps_apply_simple(bytes(SRC8), 8, bytes(wrong), wrong.size(), nullptr), nullptr);
    EXPECT_EQ(bps_apply_simple(bytes(SRC8), 8, bytes(std::string("PATCHEOF")), 8, nullptr), nullptr);
}
