/*
 * Loads a cart image from disk and replays its scene table on a fixture. The table follows the
 * "ZPSC" marker as one-byte opcodes with operands, each turned into port writes as soon as it is
 * read, so a false result can leave the scene partly loaded.
 */
#include "ppu_scene_carts.h"

#include <cstdio>
#include <cstring>

std::vector<uint8_t> scene_cart_image(const std::string& name) {
    std::vector<uint8_t> img;
    const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) img.insert(img.end(), buf, buf + n);
    std::fclose(f);
    return img;
}

// Forced blank, colour math off, identity Mode 7 matrix, VMAIN +1 after the
// high byte: what the carts' set-up leaves before the table runs.
bool scene_cart_load(Scene& s, const std::vector<uint8_t>& img) {
    s.regs({{0x00, 0x8F}, {0x30, 0x30}, {0x32, 0xE0}, {0x1B, 0x00}, {0x1B, 0x01}, {0x1E, 0x00},
            {0x1E, 0x01}, {0x15, 0x80}});
    size_t at = 0;
    while (at + 4 <= img.size() && std::memcmp(&img[at], "ZPSC", 4) != 0) at++;
    if (at + 4 > img.size()) return false;
    size_t i = at + 4;
    // Past the end of the image each read gives 0, the end opcode, so the loop cannot run on.
    auto u8 = [&]() { return i < img.size() ? img[i++] : uint8_t(0); };
    auto u16 = [&]() { uint16_t v = u8(); return uint16_t(v | u8() << 8); };
    for (;;) {
        const uint8_t op = u8();
        if (op == 0x01) {
            const uint8_t reg = u8();
            s.reg(reg, u8());
        } else if (op == 0x10 || op == 0x13 || op == 0x14) {
            // VMAIN picks which port write advances the VRAM address: 0x00 the low one (0x13, low
            // bytes only), 0x80 the high one (0x14, high bytes only, and 0x10, which alternates
            // both). Count is in bytes, so 0x10 with 4 fills two words.
            s.reg(0x15, op == 0x13 ? 0x00 : 0x80);
            const uint16_t word = u16();
            s.reg(0x16, uint8_t(word));
            s.reg(0x17, uint8_t(word >> 8));
            const uint16_t count = u16();
            for (uint16_t k = 0; k < count; k++) {
                const uint8_t port = op == 0x10 ? uint8_t(0x18 + (k & 1)) : op == 0x13 ? 0x18 : 0x19;
                s.reg(port, u8());
            }
        } else if (op == 0x11) {
            s.reg(0x21, u8());
            const uint16_t count = u16();
            for (uint16_t k = 0; k < count; k++) s.reg(0x22, u8());
        } else if (op == 0x12) {
            // Zeroing the OAM address makes the block start at sprite 0.
            s.reg(0x02, 0);
            s.reg(0x03, 0);
            const uint16_t count = u16();
            for (uint16_t k = 0; k < count; k++) s.reg(0x04, u8());
        } else {
            // An unknown opcode has no known operand length, so parsing cannot continue past it.
            return op == 0x00;
        }
    }
}
