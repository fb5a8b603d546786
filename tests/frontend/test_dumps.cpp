// The PNG and WAV writers: the stored zlib stream, chunk layout and CRCs,
// pictures decoded back by a standard decoder, the WAV header, and a WAV
// whose writes fail part-way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/util/checksum.h"
#include "frontend/dumps.h"
#include "frontend/frontend_fixture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
// Goes through a string, so bytes of 0x80 and above pass through char; converting back to uint8_t
// keeps their bit pattern.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
// The top byte is cast before its shift: promoted to int, a value of 0x80 or more would be shifted
// into the sign bit. The other bytes stay below bit 24, so they need no cast.
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
}  // namespace

TEST(Png, Adler32KnownValues) {
    EXPECT_EQ(adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
    EXPECT_EQ(adler32(nullptr, 0), 1u);
    // Without the modulo, the second sum over 100,000 bytes of 0xFF would grow to about 1.3 x
    // 10^12, far beyond 32 bits, so this input shows whether the reduction happens often enough.
    std::vector<uint8_t> ff(100000, 0xFF);  // long enough for the modulo to matter
    // The reference reduces both sums after each byte, the plainest form of the algorithm. The
    // first sum starts at 1, which is why empty input above gives 1 and not 0.
    uint32_t a = 1, b = 0;
    for (uint8_t v : ff) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(adler32(ff.data(), ff.size()), b << 16 | a);
}

TEST(Png, StoredBlocksOfTheFrame) {
    // 224 rows, each of one filter byte and 256 x 3 colour bytes, which makes 769 bytes a row.
    const size_t data = 224 * 769;  // 172,256
    // 2 header bytes, three blocks with 5 bytes of framing each, and 4 bytes of Adler-32 add 21 to
    // the data: 172,256 + 21 = 172,277.
    ASSERT_EQ(png_zlib_stored_size(data), 172277u);
    std::vector<uint8_t> in(data), z(png_zlib_stored_size(data));
    for (size_t i = 0; i < data; ++i) in[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(png_zlib_stored(in.data(), in.size(), z.data()), z.size());
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    // The two header bytes read as a big-endian number must be a multiple of 31: 0x7801 = 30,721 =
    // 31 x 991.
    EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0) << "zlib header check bits";
    // A stored block has a 16-bit length, so it holds at most 65,535 bytes. Two full blocks take
    // 131,070 of the 172,256 and leave 41,186 for the last.
    const size_t k_len[3] = {65535, 65535, 41186};
    size_t at = 2, src = 0;
    for (int blk = 0; blk < 3; ++blk) {
        SCOPED_TRACE(blk);
        // With stored blocks the first byte is just the final-block flag, so it is 1 on the third
        // block and 0 before it.
        EXPECT_EQ(z[at], blk == 2 ? 1 : 0);
        uint16_t len = static_cast<uint16_t>(z[at + 1] | z[at + 2] << 8);
        uint16_t nlen = static_cast<uint16_t>(z[at + 3] | z[at + 4] << 8);
        EXPECT_EQ(len, k_len[blk]);
        // The complement is computed as an int, so it is cut back to 16 bits before it is compared
        // with the stored one.
        EXPECT_EQ(static_cast<uint16_t>(~len), nlen);
        EXPECT_EQ(memcmp(&z[at + 5], &in[src], len), 0);
        at += 5 + len;
        src += len;
    }
    // The trailer covers the uncompressed input, not the block framing, and is big-endian, unlike
    // the block lengths.
    EXPECT_EQ(be32(&z[at]), adler32(in.data(), in.size()));
}

TEST(Png, FrameFileDecodesToTheFrame) {
    std::string dir = scratch_dir("png_frame");
    std::vector<uint32_t> frame(256 * 224);
    // The product wraps at 32 bits and the shift leaves 24 of them, so the colours vary widely
    // while the top byte stays 0xAA.
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = 0xAA000000u | (i * 2654435761u >> 8);  // x byte is dropped
    std::string path = dir + "/f.png";
    ASSERT_EQ(png_write_frame(path.c_str(), frame.data()), 1);
    std::vector<uint8_t> b = read_bytes(path);
    // 8 signature + 25 IHDR + (12 + 172,277) IDAT + 12 IEND = 172,334.
    ASSERT_EQ(b.size(), 172334u);
    // Every chunk's CRC covers its type and data.
    for (size_t at = 8; at < b.size();) {
        uint32_t len = be32(&b[at]);
        // The length field counts the data alone; the 4 added here are the type bytes, which the
        // CRC covers too.
        uint32_t crc = crc32(&b[at + 4], len + 4);
        EXPECT_EQ(be32(&b[at + 8 + len]), crc) << std::string(b.begin() + at + 4, b.begin() + at + 8);
        // Steps over the length, type and CRC fields, 4 bytes each, and the data between them.
        at += 12 + len;
    }
    int w = 0, h = 0, n = 0;
    // Asking for 0 channels keeps the file's own layout, so the comparison below can step by 3
    // bytes a pixel.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 0);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 224);
    EXPECT_EQ(n, 3);
    // Mismatches are counted and asserted once, so a broken writer does not print up to 57,344
    // failures.
    int wrong = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        wrong += px[3 * i] != (frame[i] >> 16 & 0xFF) || px[3 * i + 1] != (frame[i] >> 8 & 0xFF) ||
                 px[3 * i + 2] != (frame[i] & 0xFF);
    stbi_image_free(px);
    EXPECT_EQ(wrong, 0);
}

TEST(Png, OnePixelAndStrides) {
    std::string dir = scratch_dir("png_small");
    const uint32_t one = 0x00123456;
    std::string path = dir + "/one.png";
    ASSERT_EQ(png_write_rgb(path.c_str(), &one, 1, 1, 4), 1);
    // 8 signature + 25 IHDR + 12 + (2 + 5 + 4 + 4) IDAT + 12 IEND.
    EXPECT_EQ(fs::file_size(path), 72u);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px[0], 0x12);
    EXPECT_EQ(px[1], 0x34);
    EXPECT_EQ(px[2], 0x56);
    stbi_image_free(px);

    // A 2x2 picture inside rows of 3 pixels: the stride is honoured.
    const uint32_t rows[6] = {0x010203, 0x040506, 0xFFFFFF, 0x070809, 0x0A0B0C, 0xFFFFFF};
    // The stride is in bytes: 3 pixels x 4 = 12, so row 1 starts at rows[3]. The white third pixel
    // of each row is padding and would show up in the decoded picture if rows were read back to
    // back.
    ASSERT_EQ(png_write_rgb(path.c_str(), rows, 2, 2, 12), 1);
    px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    const uint8_t want[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(memcmp(px, want, 12), 0);
    stbi_image_free(px);

    // Failure is reported as 0, here for a directory the test never creates and below for a 2-byte
    // stride when one pixel takes 4.
    EXPECT_EQ(png_write_rgb((dir + "/nodir/x.png").c_str(), &one, 1, 1, 4), 0);
    EXPECT_EQ(png_write_rgb(path.c_str(), &one, 1, 1, 2), 0) << "a stride shorter than a row";
}

TEST(Wav, HeaderLayout) {
    std::string dir = scratch_dir("wav_header");
    std::string path = dir + "/w.wav";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(wav_write_header(f, 44100, 1000), 1);
    fclose(f);
    std::vector<uint8_t> b = read_bytes(path);
    ASSERT_EQ(b.size(), 44u);
    EXPECT_EQ(memcmp(b.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own 8 leading bytes: 36 remaining header bytes + 1000 frames x
    // 4 = 4036.
    EXPECT_EQ(le32(&b[4]), 4036u);
    EXPECT_EQ(memcmp(&b[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(&b[16]), 16u);
    // Two 16-bit fields read at once: format 1 (PCM) in the low half, 2 channels in the high half.
    EXPECT_EQ(le32(&b[20]), 0x00020001u);
    EXPECT_EQ(le32(&b[24]), 44100u);
    // Bytes per second: 44,100 frames x 4 bytes.
    EXPECT_EQ(le32(&b[28]), 176400u);
    // The low half is the 4 bytes of a stereo frame, the high half the 16 bits of a sample.
    EXPECT_EQ(le32(&b[32]), 0x00100004u);
    EXPECT_EQ(memcmp(&b[36], "data", 4), 0);
    EXPECT_EQ(le32(&b[40]), 4000u);
}

TEST(Wav, LimitAndFinish) {
    std::string dir = scratch_dir("wav_limit");
    std::string path = dir + "/w.wav";
    ASSERT_TRUE(wav_open(path.c_str(), 8000, 0.01));  // 80 frames allowed
    std::vector<int16_t> s(2 * 50);
    // The subtraction wraps in size_t and the cast brings it back to the signed value: samples run
    // from -20,000 to 9,799, all different, so a misplaced one shows.
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 301 - 20000);
    wav_append(s.data(), 50);
    wav_append(s.data(), 50);  // only 30 of these fit
    EXPECT_EQ(wav_output()->written, 80u);
    // Reaching the limit ends recording by itself, before wav_finish is called.
    EXPECT_FALSE(wav_active());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(wav_finish());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "wav=" + path + " frames=80 rate=8000\n");
    std::vector<uint8_t> b = read_bytes(path);
    ASSERT_EQ(b.size(), 44u + 320);
    EXPECT_EQ(le32(&b[40]), 320u);
    EXPECT_EQ(static_cast<int16_t>(b[44] | b[45] << 8), s[0]);
    // The first append takes 50 x 4 = 200 bytes after the header, so the second one starts at 244
    // and opens with the same first sample.
    EXPECT_EQ(static_cast<int16_t>(b[44 + 200] | b[45 + 200] << 8), s[0]) << "second block starts over";
}

TEST(Wav, HeaderCountsOnlyFramesThatReachedTheFile) {
    // Room for the header and 40 frames; the writer is asked for 100.
    std::vector<char> mem(44 + 40 * 4, 0);
    FILE* f = fmemopen(mem.data(), mem.size(), "w");
    ASSERT_NE(f, nullptr);
    // Unbuffered, so a short write is seen by the append that caused it and not at some later
    // flush.
    setvbuf(f, nullptr, _IONBF, 0);
    *wav_output() = WavOutput{};
    wav_output()->out.f = f;  // no temporary file behind it: the commit must fail, as the write did
    wav_output()->file = f;
    wav_output()->path = "mem";
    wav_output()->rate = 48000;
    // Well above the 100 frames offered, so only the full buffer can stop the writer at 40.
    wav_output()->limit = 1000;
    // The header goes out with a count of 0; the sizes checked at the end therefore show that
    // finishing rewrote it.
    ASSERT_EQ(wav_write_header(f, 48000, 0), 1);
    std::vector<int16_t> s(200, 0x1234);
    wav_append(s.data(), 100);
    EXPECT_EQ(wav_output()->written, 40u);
    EXPECT_EQ(wav_output()->failed, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(wav_finish()) << "a failed write is a failed output";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "wav=mem frames=40 rate=48000\n");
    const uint8_t* b = reinterpret_cast<const uint8_t*>(mem.data());
    EXPECT_EQ(le32(b + 40), 160u);
    // 36 header bytes + 40 frames x 4 = 196: the sizes follow what was stored, not the 100 frames
    // requested.
    EXPECT_EQ(le32(b + 4), 196u);
}
