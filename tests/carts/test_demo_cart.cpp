// The built test cartridges carry headers a loader maps correctly, the
// compiled-in identity is that of the supported image, and the two build
// tools behind them (cart_fixup, zep_identity) refuse what they must.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "core/util/checksum.h"
#include "core/image_identity.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr size_t MIB = 1u << 20;

Bytes read_file(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
    std::fclose(f);
    return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

uint16_t rd16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

uint32_t byte_sum(const Bytes& b, size_t from, size_t to) {
    uint32_t s = 0;
    for (size_t i = from; i < to; ++i) s += b[i];
    return s;
}

// The header candidate a loader would pick, by the usual scoring: map mode,
// chipset, region, checksum pair, reset vector and the opcode it points at.
int score_header(const Bytes& img, size_t p) {
    const uint8_t mode = img[p + 0x15], chipset = img[p + 0x16], region = img[p + 0x19];
    const int speed = mode >> 4, map = mode & 0x0F;
    const bool map_ok = map <= 3 || map == 5;
    int score = 0;
    if (speed == 2 || speed == 3) score += map_ok ? 10 : 3;
    else score += map_ok ? 1 : -6;
    const int coproc = chipset >> 4, chips = chipset & 0x0F;
    score += (coproc >= 6 && coproc <= 13) ? -2 : 5;
    score += (chips <= 6 || chips == 9 || chips == 10) ? 5 : -2;
    score += region < 0x15 ? 5 : -2;
    score += (rd16(img, p + 0x1C) + rd16(img, p + 0x1E) == 0xFFFF) ? 8 : -6;
    const uint16_t reset = rd16(img, p + 0x3C);
    score += reset >= 0x8000 ? 8 : -20;
    const size_t o = (reset & 0x7FFF) + p - 0x7FC0;
    if (o >= img.size()) return score - 20;
    const uint8_t op = img[o];
    if (op == 0x78 || op == 0x18) score += 6;
    else if (op == 0x4C || op == 0x5C || op == 0x9C) score += 3;
    else if (op == 0x00 || op == 0xFF || op == 0xDB) score -= 6;
    return score;
}

// ---------------------------------------------------------------------------
// Built cartridges

struct CartCase {
    const char* name;
    size_t size;
    size_t header;        // image offset of the $FFC0 byte of the header bank
    uint8_t map_mode;     // fast-ROM bit ignored
    uint8_t rom_size;
    size_t mirror_from;   // the part counted twice in the checksum (0: none)
    const char* title;
};

const CartCase k_carts[] = {
    // The supported image's shape: 3 MiB HiROM, size byte of the 4 MiB class,
    // the board repeats the third MiB in the fourth, so the sum counts it twice.
    {"demo", 3 * MIB, 0xFFC0, 0x21, 0x0C, 2 * MIB, "ZEP DEMO CART"},
    // One 32 KiB LoROM bank: header at the end of the first bank.
    {"lorom_min", 0x8000, 0x7FC0, 0x20, 0x05, 0, "ZEP LOROM MIN"},
};

void PrintTo(const CartCase& c, std::ostream* os) { *os << c.name; }

class BuiltCart : public ::testing::TestWithParam<CartCase> {};

TEST_P(BuiltCart, HeaderDescribesTheBoard) {
    const CartCase& c = GetParam();
    const Bytes img = read_file(std::string(ZEP_TEST_CARTS_DIR) + "/" + c.name + ".sfc");
    ASSERT_EQ(img.size(), c.size) << c.name;

    const size_t h = c.header;
    std::string title(reinterpret_cast<const char*>(&img[h]), 21);
    std::string want(c.title);
    want.resize(21, ' ');
    EXPECT_EQ(title, want);
    EXPECT_EQ(img[h + 0x15] & 0xEF, c.map_mode);
    EXPECT_EQ(img[h + 0x17], c.rom_size);
    EXPECT_GE(size_t{1024} << img[h + 0x17], c.size);   // the size byte covers the image
    EXPECT_LT(size_t{1024} << (img[h + 0x17] - 1), c.size);
    EXPECT_NE(img[h + 0x1A], 0x33);                      // no extended header claimed

    const uint16_t complement = rd16(img, h + 0x1C), checksum = rd16(img, h + 0x1E);
    EXPECT_EQ(uint32_t(checksum) + complement, 0xFFFFu);
    uint32_t sum = byte_sum(img, 0, img.size());
    if (c.mirror_from) sum += byte_sum(img, c.mirror_from, img.size());
    EXPECT_EQ(checksum, uint16_t(sum)) << "checksum over the mirrored image";
}

TEST_P(BuiltCart, VectorsPointIntoCode) {
    const CartCase& c = GetParam();
    const Bytes img = read_file(std::string(ZEP_TEST_CARTS_DIR) + "/" + c.name + ".sfc");
    ASSERT_EQ(img.size(), c.size);
    const size_t h = c.header;
    // Bank $00 $8000-$FFFF is the last 32 KiB of the header bank on both boards.
    auto code_at = [&](uint16_t addr) { return img[h - 0x7FC0 + (addr & 0x7FFF)]; };
    struct Vec { size_t at; const char* name; };
    for (Vec v : {Vec{0x3C, "reset"}, Vec{0x2A, "native NMI"}, Vec{0x2E, "native IRQ"},
                  Vec{0x26, "native BRK"}, Vec{0x3A, "emulation NMI"}}) {
        const uint16_t target = rd16(img, h + v.at);
        EXPECT_GE(target, 0x8000) << v.name;
        EXPECT_LT(target, 0xFFC0) << v.name << " points into the header or vectors";
        const uint8_t op = code_at(target);
        EXPECT_NE(op, 0xFF) << v.name << " points at unfilled ROM";
        EXPECT_NE(op, 0x00) << v.name << " points at BRK";
    }
    // The reset code starts with SEI (or CLC), as a header scorer expects.
    const uint8_t first = code_at(rd16(img, h + 0x3C));
    EXPECT_TRUE(first == 0x78 || first == 0x18) << int(first);
}

TEST_P(BuiltCart, LoaderPicksThisHeader) {
    const CartCase& c = GetParam();
    const Bytes img = read_file(std::string(ZEP_TEST_CARTS_DIR) + "/" + c.name + ".sfc");
    ASSERT_EQ(img.size(), c.size);
    const int own = score_header(img, c.header);
    // Every term at its best: map mode, chipset, region, pair, vector, SEI.
    EXPECT_EQ(own, 10 + 5 + 5 + 5 + 8 + 8 + 6);
    if (c.header == 0xFFC0) {
        // The LoROM candidate counts as at least 0 and wins ties.
        EXPECT_GT(own, std::max(0, score_header(img, 0x7FC0)));
    }
}

INSTANTIATE_TEST_SUITE_P(Carts, BuiltCart, ::testing::ValuesIn(k_carts),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The demo's graphics live in the mirrored third MiB; were it blank the
// checksum could not tell a mirrored sum from a plain one.
TEST(DemoCart, MirroredPartChangesTheChecksum) {
    const Bytes img = read_file(std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc");
    ASSERT_EQ(img.size(), 3 * MIB);
    EXPECT_NE(uint16_t(byte_sum(img, 2 * MIB, 3 * MIB)), 0);
}

// ---------------------------------------------------------------------------
// Compiled-in identity

TEST(SupportedImage, IdentityMatchesTheBuiltImage) {
    Bytes img = read_file(ZEP_SUPPORTED_IMAGE_PATH);
    ASSERT_FALSE(img.empty()) << ZEP_SUPPORTED_IMAGE_PATH;
    if (img.size() % 1024 == 512) img.erase(img.begin(), img.begin() + 512);
    EXPECT_EQ(k_supported_image.size, img.size());
    EXPECT_EQ(k_supported_image.size, 0x300000u);
    EXPECT_EQ(k_supported_image.crc32, crc32(img.data(), img.size()));
    uint8_t digest[32];
    sha256(img.data(), img.size(), digest);
    EXPECT_EQ(0, std::memcmp(k_supported_image.sha256, digest, 32));
    char hex[65];
    digest_hex(digest, 32, hex);
    ASSERT_NE(k_supported_image.sha256_hex, nullptr);
    EXPECT_STREQ(k_supported_image.sha256_hex, hex);
    ASSERT_NE(k_supported_image.source, nullptr);
    EXPECT_STREQ(k_supported_image.source, ZEP_SUPPORTED_IMAGE_PATH);
    // The test trees build for the demo cart: its messages must not pair the
    // game's name with the demo's CRC.
    ASSERT_NE(k_supported_image.title, nullptr);
    EXPECT_STREQ(k_supported_image.title, "the zep_sdl demo cart (carts/demo.sfc of the build tree)");
}

// ---------------------------------------------------------------------------
// The build tools, on fixtures

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    static int run(const std::string& cmd) {
        int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    static std::string q(const std::string& s) { return "'" + s + "'"; }

    int fixup(const char* map, size_t size, const std::string& in, const std::string& out) {
        return run(q(ZEP_CART_FIXUP) + " --map " + map + " --size " + std::to_string(size) + " " +
                   q(in) + " " + q(out));
    }

    fs::path dir_;
};

// A linked image with a plausible header at `h`; everything else a pattern.
Bytes linked_image(size_t length, size_t h, uint8_t mode, uint8_t size_byte) {
    Bytes b(length);
    for (size_t i = 0; i < length; ++i) b[i] = uint8_t(i * 7 + (i >> 13));
    std::memcpy(&b[h], "FIXTURE              ", 21);
    b[h + 0x15] = mode;
    b[h + 0x16] = 0x00;
    b[h + 0x17] = size_byte;
    b[h + 0x3C] = 0x00;
    b[h + 0x3D] = 0x80;
    return b;
}

struct MirrorCase {
    const char* map;
    size_t size;
    size_t header;
    uint8_t mode, size_byte;
    size_t plain;        // bytes counted once
    int repeats;         // how often the rest is counted
};

TEST_F(Tools, FixupChecksumFollowsTheBoardMirror) {
    const MirrorCase cases[] = {
        {"hirom", 3 * MIB, 0xFFC0, 0x21, 0x0C, 2 * MIB, 2},     // 2 + 1 + 1 MiB
        {"lorom", 5 * MIB / 2, 0x7FC0, 0x20, 0x0C, 2 * MIB, 4}, // 2 + 4 x 0.5 MiB
        {"lorom", 3 * MIB / 2, 0x7FC0, 0x30, 0x0B, 1 * MIB, 2}, // 1 + 0.5 + 0.5 MiB
        {"hirom", 1 * MIB, 0xFFC0, 0x31, 0x0A, 1 * MIB, 0},     // a power of two: plain
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.size);
        write_file(path("in.bin"), linked_image(c.size, c.header, c.mode, c.size_byte));
        ASSERT_EQ(fixup(c.map, c.size, path("in.bin"), path("out.sfc")), 0);
        const Bytes out = read_file(path("out.sfc"));
        ASSERT_EQ(out.size(), c.size);
        const uint32_t sum = byte_sum(out, 0, c.plain) + c.repeats * byte_sum(out, c.plain, c.size);
        EXPECT_EQ(rd16(out, c.header + 0x1E), uint16_t(sum));
        EXPECT_EQ(rd16(out, c.header + 0x1C), uint16_t(~sum));
    }
}

TEST_F(Tools, FixupPadsWithErasedBytes) {
    Bytes in = linked_image(0x8000, 0x7FC0, 0x20, 0x06);
    write_file(path("in.bin"), in);
    ASSERT_EQ(fixup("lorom", 0x10000, path("in.bin"), path("out.sfc")), 0);
    const Bytes out = read_file(path("out.sfc"));
    ASSERT_EQ(out.size(), 0x10000u);
    EXPECT_EQ(0, std::memcmp(out.data(), in.data(), 0x7FC0 + 0x1C));
    for (size_t i = 0x8000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xFF) << i;
}

TEST_F(Tools, FixupRefusesHeadersThatDisagreeWithTheBoard) {
    struct Bad {
        const char* why;
        const char* map;
        size_t size, header, length;
        uint8_t mode, size_byte;
        uint16_t reset;
    };
    const Bad cases[] = {
        {"HiROM header on a LoROM build", "lorom", 0x10000, 0x7FC0, 0x10000, 0x21, 0x06, 0x8000},
        {"LoROM header on a HiROM build", "hirom", 0x10000, 0xFFC0, 0x10000, 0x20, 0x06, 0x8000},
        {"size byte too small", "hirom", 3 * MIB, 0xFFC0, 3 * MIB, 0x21, 0x0B, 0x8000},
        {"size byte too large", "lorom", 0x8000, 0x7FC0, 0x8000, 0x20, 0x06, 0x8000},
        {"reset vector below ROM", "lorom", 0x8000, 0x7FC0, 0x8000, 0x20, 0x05, 0x7FFF},
        {"linked image larger than the cartridge", "lorom", 0x8000, 0x7FC0, 0x8001, 0x20, 0x05, 0x8000},
        {"not a map", "exhirom", 0x10000, 0xFFC0, 0x10000, 0x21, 0x06, 0x8000},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes in = linked_image(c.length, c.header, c.mode, c.size_byte);
        in[c.header + 0x3C] = uint8_t(c.reset);
        in[c.header + 0x3D] = uint8_t(c.reset >> 8);
        write_file(path("in.bin"), in);
        fs::remove(path("out.sfc"));
        EXPECT_NE(fixup(c.map, c.size, path("in.bin"), path("out.sfc")), 0);
        EXPECT_FALSE(fs::exists(path("out.sfc"))) << "a refused image must not be written";
    }
}

TEST_F(Tools, IdentityDropsCopierHeaderAndRefusesOtherSizes) {
    Bytes img(3 * MIB);
    for (size_t i = 0; i < img.size(); ++i) img[i] = uint8_t(i ^ (i >> 11));
    Bytes headered(512 + img.size(), 0xAA);
    std::memcpy(headered.data() + 512, img.data(), img.size());
    write_file(path("headered.smc"), headered);
    // A source text that would end a string literal or start an escape.
    const std::string source = "dir \"x\"\\y";
    ASSERT_EQ(run(q(ZEP_IDENTITY_TOOL) + " --expect-size 0x300000 " + q(path("headered.smc")) + " " +
                  q(path("id.cpp")) + " " + q(source)),
              0);
    const Bytes text = read_file(path("id.cpp"));
    const std::string cpp(text.begin(), text.end());
    uint8_t digest[32];
    sha256(img.data(), img.size(), digest);
    char hex[65];
    digest_hex(digest, 32, hex);
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08Xu", crc32(img.data(), img.size()));
    EXPECT_NE(cpp.find(std::string("\"") + hex + "\""), std::string::npos) << cpp;
    EXPECT_NE(cpp.find(crc), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("3145728u"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("\"dir \\042x\\042\\134y\""), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("\"The Amber Crown (USA)\""), std::string::npos) << "the default title\n" << cpp;

    // --title names the cartridge, escaped like the source text.
    ASSERT_EQ(run(q(ZEP_IDENTITY_TOOL) + " --expect-size 0x300000 --title " + q("my \"cart\"") + " " +
                  q(path("headered.smc")) + " " + q(path("titled.cpp")) + " src"),
              0);
    const Bytes titled = read_file(path("titled.cpp"));
    EXPECT_NE(std::string(titled.begin(), titled.end()).find("\"my \\042cart\\042\""), std::string::npos);

    // 1024 extra bytes are not a copier header: the size is wrong.
    Bytes padded(img);
    padded.resize(img.size() + 1024);
    write_file(path("padded.sfc"), padded);
    fs::remove(path("id2.cpp"));
    EXPECT_NE(run(q(ZEP_IDENTITY_TOOL) + " --expect-size 0x300000 " + q(path("padded.sfc")) + " " +
                  q(path("id2.cpp")) + " x"),
              0);
    EXPECT_FALSE(fs::exists(path("id2.cpp")));
    EXPECT_NE(run(q(ZEP_IDENTITY_TOOL) + " --expect-size 0x300000 " + q(path("missing.sfc")) + " " +
                  q(path("id2.cpp")) + " x"),
              0);
}

}  // namespace
