// The launcher's digests against published vectors and the system tools,
// and rom_select over headers, sizes, identity lists, disc slots, ".sbi"
// files and disc consoles.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "media_fixture.h"

namespace {


// Checks the hash functions on their own first, then uses them to set expectations for rom_select.
// A selection test makes its file, puts expected digests or callbacks into the descriptor d_ and
// calls init, whose model carries the results in its text fields and flags. Changes to d_ come
// before the init they are meant for, so a test that alters a rule builds the model again.
// tool_digest returns the first word a command prints for a file, or an empty string when there is
// no output.
std::string tool_digest(const std::string& tool, const std::string& file) {
    FILE* p = popen((tool + " '" + file + "'").c_str(), "r");
    if (!p) return "";
    char buf[200] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    if (!got) return "";
    std::string s(buf);
    return s.substr(0, s.find(' '));
}

TEST(LauncherHash, Sha1Fips180Vectors) {
    EXPECT_EQ(sha1_text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_text(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding gets a block of its own
    // after a long run of full ones.
    EXPECT_EQ(sha1_text(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // 55, 56 and 64 bytes: the padding moves into a second block.
    EXPECT_EQ(sha1_text(std::string(55, 'a')), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
    // Padding adds a 0x80 byte and an 8-byte length: 55 + 9 = 64 still fits one block, 56 + 9 = 65
    // does not.
    EXPECT_EQ(sha1_text(std::string(56, 'a')), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
    EXPECT_EQ(sha1_text(std::string(64, 'a')), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
    EXPECT_EQ(launcher_crc32("123456789", 9), 0xCBF43926u);
}

// The plain block function (launcher_sha1 may run on the SHA extensions):
// "abc" padded by hand into one block.
TEST(LauncherHash, Sha1BlockByItself) {
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    // The length is a big-endian 64-bit count in the last 8 bytes; 3 bytes * 8 = 24 fits in the
    // lowest one.
    block[63] = 24;  // bit length
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    launcher_sha1_block(h, block);
    EXPECT_EQ(h[0], 0xa9993e36u);
    EXPECT_EQ(h[4], 0x9cd0d89du);
    EXPECT_EQ(launcher_crc32("", 0), 0u);
}

class RomSelect : public MediaTest {};

TEST_F(RomSelect, DigestsAgreeWithTheSystemTools) {
    std::string bytes;
    for (int i = 0; i < 300001; ++i) bytes.push_back(char((i * 131 + 7) & 0xFF));
    spit("gen.bin", bytes);
    uint8_t d1[20], d256[32];
    char hex[65];
    launcher_sha1(bytes.data(), bytes.size(), d1);
    launcher_sha1_hex(d1, hex);
    const std::string s1 = tool_digest("sha1sum", path("gen.bin"));
    if (s1.empty()) GTEST_SKIP() << "sha1sum not available";
    EXPECT_EQ(hex, s1);
    launcher_sha256(bytes.data(), bytes.size(), d256);
    for (int i = 0; i < 32; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d256[i]);
    EXPECT_EQ(hex, tool_digest("sha256sum", path("gen.bin")));
}

// A descriptor that expects exactly `body` (CRC-32, SHA-256 and SHA-1).
struct Expect {
    uint8_t sha256[1][32];
    std::string sha1;
    const char* sha1_list[1];
};

// The descriptor borrows its digest lists from e, so e has to outlive the init calls that read d
// and must stay where it is.
void expect_body(LauncherDescriptor& d, Expect& e, const std::string& body, bool upper = false) {
    d.check_crc32 = 1;
    d.expected_crc32 = launcher_crc32(body.data(), body.size());
    launcher_sha256(body.data(), body.size(), e.sha256[0]);
    d.expected_sha256 = e.sha256;
    d.expected_sha256_count = 1;
    e.sha1 = sha1_text(body);
    if (upper)
        for (char& c : e.sha1) c = char(std::toupper(c));
    // Taken once the string has its final contents, since assigning to it on a second call may
    // move its buffer.
    e.sha1_list[0] = e.sha1.c_str();
    d.expected_sha1 = e.sha1_list;
    d.expected_sha1_count = 1;
}

TEST_F(RomSelect, CopierHeaderSkippedAndSizeText) {
    std::string body(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); i += 4093) body[i] = char(i);
    spit("game.smc", std::string(512, 'H') + body);  // 3,146,240 bytes
    Expect e;
    expect_body(d_, e, body);
    LauncherModel* m = init("game.smc");
    // The 512 header bytes are left out of the size: 3,145,728 bytes are 3 MB, and 3 * 8 = 24
    // Mbit.
    EXPECT_STREQ(m->size_text, "3.00 MB (24 Mbit)");
    EXPECT_TRUE(m->crc32_ok);
    EXPECT_TRUE(m->sha256_ok);
    EXPECT_TRUE(m->sha1_ok);
    EXPECT_STREQ(m->media_check, "OK");
    EXPECT_STREQ(m->media_name, "game.smc");
    EXPECT_EQ(std::string(m->source_sha1), e.sha1);
}

TEST_F(RomSelect, InesHeaderRules) {
    const std::string hdr = std::string("NES\x1A", 4) + std::string(12, '\x01');
    const std::string body(40960, 'b');
    spit("big.nes", hdr + body);
    Expect e;
    expect_body(d_, e, body);
    EXPECT_TRUE(init("big.nes")->sha1_ok);  // hashed from byte 16

    spit("tiny.nes", hdr);  // 16 bytes: hashed whole
    expect_body(d_, e, hdr);
    EXPECT_TRUE(init("tiny.nes")->sha1_ok);
}

TEST_F(RomSelect, IdentityRules) {
    const std::string body = "just a cartridge";
    spit("g.sfc", body);
    Expect e;
    expect_body(d_, e, body, /*upper=*/true);
    d_.check_crc32 = 0;  // the CRC-32 agrees but is not asked for
    d_.msu1 = 1;
    d_.msu1_patch_path = "msu.ips";
    LauncherModel* m = init("g.sfc");
    EXPECT_FALSE(m->crc32_ok);
    // The SHA-1 match below is not enough for the offer; it appears at the end of this test, once
    // the CRC-32 check passes too.
    EXPECT_FALSE(m->msu1_offer);
    EXPECT_TRUE(m->sha1_ok);  // an upper-case entry matches

    // The first 40 digits still match, so this catches a comparison that stops at the digest's
    // length.
    std::string long_entry = e.sha1 + "0";  // 41 digits
    e.sha1_list[0] = long_entry.c_str();
    EXPECT_FALSE(init("g.sfc")->sha1_ok);

    d_.check_crc32 = 1;
    e.sha1_list[0] = e.sha1.c_str();
    m = init("g.sfc");
    EXPECT_TRUE(m->crc32_ok);
    EXPECT_TRUE(m->msu1_offer);
}

TEST_F(RomSelect, UnreadableEmptyFolderAndNothing) {
    spit("empty.sfc", "");
    ASSERT_EQ(mkdir("folder.sfc", 0755), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, so a selection that tried
    // it would hang here.
    ASSERT_EQ(mkfifo("pipe.sfc", 0644), 0);
    d_.check_crc32 = 1;
    // With this value a checksum taken over zero bytes would match, so crc32_ok stays false below
    // only if nothing is hashed.
    d_.expected_crc32 = 0;  // the CRC of nothing
    for (const char* p : {"empty.sfc", "folder.sfc", "pipe.sfc", "missing.sfc"}) {
        LauncherModel* m = init(p);
        rom_select(m, p);
        EXPECT_TRUE(m->media_selected) << p;
        EXPECT_STREQ(m->size_text, "--") << p;
        EXPECT_FALSE(m->crc32_ok) << p;
        EXPECT_STREQ(m->media_check, "--") << p;
    }
    LauncherModel* m = init();
    rom_select(m, nullptr);
    EXPECT_FALSE(m->media_selected);
    EXPECT_STREQ(m->media_name, "(none)");
    EXPECT_STREQ(m->size_text, "--");
    rom_select(m, std::string(600, 'x').c_str());  // too long for the field: not cut into another name
    EXPECT_FALSE(m->media_selected);
    EXPECT_STREQ(m->media_path, "");
}

TEST_F(RomSelect, CartridgeAboveTheLimitIsSizedNotRead) {
    const int fd = open("huge.sfc", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extends the file without writing data, so it takes next to no disk space. The extra 1024
    // bytes put it over the limit but vanish when the size is rounded to two decimals.
    ASSERT_EQ(ftruncate(fd, off_t(LAUNCHER_ROM_SIZE_MAX + 1024)), 0);
    close(fd);
    d_.check_crc32 = 1;
    LauncherModel* m = init("huge.sfc");
    EXPECT_STREQ(m->size_text, "512.00 MB (4096 Mbit)");
    EXPECT_FALSE(m->crc32_ok);
}

// Bytes this process has read through system calls so far, cached or not, found among the "key:
// value" pairs of the Linux process file. Gives 0 when that file cannot be read.
uint64_t rchar() {
    std::ifstream f("/proc/self/io");
    std::string key;
    uint64_t v = 0;
    while (f >> key >> v)
        if (key == "rchar:") return v;
    return 0;
}

TEST_F(RomSelect, FourGigabyteDiscIsSizedNeverRead) {
    const int fd = open("big.bin", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(4ull << 30)), 0);
    close(fd);
    d_.platform_name = "PLAYSTATION";
    LauncherModel* m = init();
    const uint64_t before = rchar();
    rom_select(m, "big.bin");
    const uint64_t after = rchar();
    EXPECT_STREQ(m->size_text, "4096.00 MB (32768 Mbit)");
    // Leaves room for the bytes that reading the counter itself adds.
    EXPECT_LT(after - before, 16u * 1024u);
    // No identify callback: the defaults of a selected disc.
    EXPECT_EQ(m->disc.verdict, 1);
    EXPECT_EQ(m->disc.header_ok, 1);
    EXPECT_STREQ(m->disc.region, "NTSC-U");
    EXPECT_EQ(std::strlen(m->disc.serial), 10u);
    rom_select(m, "");
    EXPECT_EQ(m->disc.verdict, 0);
    EXPECT_STREQ(m->disc.serial, "");
}

int fill_unterminated(const char*, DiscVerdict* v) {
    std::memset(v, 'Z', sizeof *v);  // no terminator anywhere
    // Neither 0 nor 1; the test below expects the model to hold 1 for it.
    v->header_ok = 7;
    v->verdict = 2;
    v->track_count = 3;
    v->tracks_ok = 1;
    v->sbi_state = 2;
    return 1;
}

TEST_F(RomSelect, PortVerdictCopiedWithBoundedReads) {
    spit("d.cue", "cue");
    d_.platform_name = "PLAYSTATION";
    d_.identify_disc = fill_unterminated;
    LauncherModel* m = init("d.cue");
    // The source texts have no end of their own, so these lengths come from the bounds of the
    // copy.
    EXPECT_EQ(std::strlen(m->disc.serial), 15u);
    EXPECT_EQ(std::strlen(m->disc.region), 7u);
    EXPECT_EQ(std::strlen(m->disc.identity), 64u);
    EXPECT_EQ(std::strlen(m->disc.note), 159u);
    EXPECT_EQ(m->disc.header_ok, 1);
    EXPECT_EQ(m->disc.verdict, 2);
    EXPECT_EQ(m->disc_verdict, 2);
}

const LauncherDiscEntry k_set[] = {{1, nullptr, "/discs/Game (Disc 1).cue"}, {2, nullptr, "/discs/Game (Disc 2).cue"}};

TEST_F(RomSelect, DiscSlotsFollowTheSelection) {
    d_.discs = k_set;
    d_.disc_count = 2;
    LauncherModel* m = init();
    EXPECT_EQ(m->current_disc, 0);
    // Folder and extension differ as well: the name without them decides, which gives index 1 and
    // disc number 2.
    rom_select(m, "/elsewhere/GAME (DISC 2).BIN");  // same stem, any case
    EXPECT_EQ(m->current_disc, 1);
    EXPECT_STREQ(m->disc_override[1], "");
    EXPECT_EQ(m->settings.disc_number, 2);
    // A name that matches no entry keeps the current slot and becomes that slot's override.
    rom_select(m, "/other/unrelated.cue");
    EXPECT_EQ(m->current_disc, 1);
    EXPECT_STREQ(m->disc_override[1], "/other/unrelated.cue");
}

// Plays the port's callback: on 1 the disc's path is in out, on 0 the reason is in status. The
// outcome depends on the disc already selected, not on the SBI path.
int resolve_sbi(const char* media, const char* sbi, char* out, int out_size, char* status, int status_size) {
    (void)sbi;
    if (std::strstr(media, "fail")) {
        std::snprintf(status, size_t(status_size), "no disc for it");
        return 0;
    }
    std::snprintf(out, size_t(out_size), "resolved.cue");
    return 1;
}

TEST_F(RomSelect, SbiFilesTurnIntoTheirDisc) {
    LauncherModel* m = init();
    rom_select(m, "x.SBI");
    EXPECT_FALSE(m->media_selected);
    EXPECT_STREQ(m->status_line, "Select a supported disc first, then select its matching SBI file.");
    d_.resolve_sbi = resolve_sbi;
    m = init();
    // A failed lookup leaves the earlier selection in place and shows the callback's text; the
    // successful one further down replaces the selection.
    rom_select(m, "fail.cue");
    rom_select(m, "x.sbi");
    EXPECT_STREQ(m->media_path, "fail.cue");
    EXPECT_STREQ(m->status_line, "no disc for it");
    rom_select(m, "good.cue");
    rom_select(m, "x.sbi");
    EXPECT_STREQ(m->media_path, "resolved.cue");
}

}  // namespace
