// sdd1_pack: compresses chosen bytes into an S-DD1 stream at build time.
//
//   sdd1_pack HEADER <plain.hex> <packed.bin>
//
// HEADER is the stream's first byte: bit-plane type in bits 7-6 and
// context type in bits 5-4 (for example 0x00 or 0xD0). The input is text:
// hexadecimal byte pairs separated by white space, with '#' starting a
// comment that runs to the end of the line. The packed stream (header
// byte first) is written to a temporary file and renamed.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/coproc/sdd1_encoder.h"

namespace {

int fail(const char* what, const char* detail) {
    std::fprintf(stderr, "sdd1_pack: %s: %s\n", what, detail);
    return 1;
}

int hex_digit(int ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    ch = std::tolower(ch);
    return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
}

// Reads the byte pairs of `path`; false with a reason in `why`.
bool read_hex(const char* path, std::vector<uint8_t>* out, std::string* why) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        *why = "cannot read";
        return false;
    }
    int ch, line = 1, pending = -1;
    bool comment = false, ok = true;
    while ((ch = std::fgetc(f)) != EOF) {
        if (ch == '\n') {
            comment = false;
            ++line;
        }
        if (comment) continue;
        if (ch == '#') {
            comment = true;
        } else if (std::isspace(ch)) {
            if (pending >= 0) {
                ok = false;
                break;
            }
        } else {
            const int d = hex_digit(ch);
            if (d < 0) {
                ok = false;
                break;
            }
            if (pending < 0) {
                pending = d;
            } else {
                out->push_back(uint8_t(pending << 4 | d));
                pending = -1;
            }
        }
    }
    std::fclose(f);
    if (!ok || pending >= 0) {
        *why = "not a pair of hex digits on line " + std::to_string(line);
        return false;
    }
    if (out->empty() || out->size() > 65536) {
        *why = "needs 1 to 65536 bytes";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sdd1_pack HEADER <plain.hex> <packed.bin>\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long header = std::strtoul(argv[1], &end, 0);
    if (!end || *end || header > 0xFF || (header & 0x0F)) return fail("bad header byte", argv[1]);
    std::vector<uint8_t> plain;
    std::string why;
    if (!read_hex(argv[2], &plain, &why)) return fail(why.c_str(), argv[2]);
    const std::vector<uint8_t> packed = sdd1enc::compress(uint8_t(header), plain);
    const std::string tmp = std::string(argv[3]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return fail("cannot write", tmp.c_str());
    const bool wrote = std::fwrite(packed.data(), 1, packed.size(), f) == packed.size();
    if (std::fclose(f) != 0 || !wrote || std::rename(tmp.c_str(), argv[3]) != 0) {
        std::remove(tmp.c_str());
        return fail("cannot write", argv[3]);
    }
    return 0;
}
