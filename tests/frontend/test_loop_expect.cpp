/*
 * Turns printed output into comparable values and computes the expected digests from frame numbers
 * and controller words alone. The picture and RAM predictors fill a whole buffer and hash it
 * through sha_hex, giving the same hex text that parse_hash_lines stores. No state is kept between
 * calls.
 */
#include "test_loop_expect.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/util/checksum.h"

std::map<long, FrameDigest> parse_hash_lines(const std::string& out) {
    std::map<long, FrameDigest> m;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        long n = 0;
        char f[80] = {}, w[80] = {};
        // A line counts only if all three fields parse; a frame printed twice keeps its later
        // digests.
        if (sscanf(line.c_str(), "frame=%ld frame_sha256=%64s wram_sha256=%64s", &n, f, w) == 3) m[n] = {f, w};
    }
    return m;
}

std::string out_value(const std::string& out, const std::string& key) {
    size_t at = 0;
    const std::string k = key + "=";
    while ((at = out.find(k, at)) != std::string::npos) {
        // Skips a key inside a line, such as frame_sha256= after "frame=3 ", so only the summary's
        // own line matches.
        if (at == 0 || out[at - 1] == '\n') {
            size_t end = out.find_first_of(" \n", at + k.size());
            return out.substr(at + k.size(), end == std::string::npos ? std::string::npos : end - at - k.size());
        }
        at += k.size();
    }
    // An absent key and an empty value both give "".
    return "";
}

std::string sha_hex(const void* data, size_t size) {
    uint8_t d[32];
    char hex[65];
    sha256(data, size, d);
    digest_hex(d, 32, hex);
    return hex;
}

uint16_t reverse16(uint16_t word) {
    uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (word >> i & 1) r = static_cast<uint16_t>(r | 1u << (15 - i));
    return r;
}

std::vector<uint8_t> words_le(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w));
        b.push_back(static_cast<uint8_t>(w >> 8));
    }
    return b;
}

std::string frame_list(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
    return s;
}

std::string fake_frame_sha(uint32_t n, uint32_t word) {
    std::vector<uint32_t> px(256 * 224);
    // The word is not masked here, so bits 12-15 of a raw tape word change the picture too.
    const uint32_t base = (n * 0x00010101u) ^ (word << 4);
    for (uint32_t i = 0; i < px.size(); ++i) px[i] = base ^ i;
    return sha_hex(px.data(), px.size() * 4);
}

std::string fake_wram_sha(uint32_t n, uint32_t word) {
    std::vector<uint8_t> ram(131072, 0);
    memcpy(ram.data(), &n, 4);
    memcpy(ram.data() + 4, &word, 4);
    return sha_hex(ram.data(), ram.size());
}

std::string echo_frame_sha(uint16_t word) {
    word &= 0x0FFF;
    if ((word & 0x30) == 0x30) word &= static_cast<uint16_t>(~0x30);  // Up and Down
    if ((word & 0xC0) == 0xC0) word &= static_cast<uint16_t>(~0xC0);  // Left and Right
    // Word 0x001 reverses to 0x8000 and shifts to 0x4000: blue 16, red and green 0.
    const uint16_t colour = static_cast<uint16_t>(reverse16(word) >> 1);
    // Repeats the top bits below, so 31 becomes 255 and 16 becomes 132.
    auto expand = [](uint32_t c) { return (c << 3) | (c >> 2); };
    const uint32_t r = expand(colour & 31), g = expand(colour >> 5 & 31), b = expand(colour >> 10 & 31);
    std::vector<uint32_t> px(256 * 224, (r << 16) | (g << 8) | b);
    return sha_hex(px.data(), px.size() * 4);
}
