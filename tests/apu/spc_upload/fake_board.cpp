/*
 * Gives the upload a cartridge by pointing g_snes at static records, and answers cart_rom_pointer
 * from the ROM set last. The bytes are borrowed, not copied, so the caller's buffer must outlive
 * its time on the board.
 */
#include "fake_board.h"

#include "core/cart.h"
#include "core/snes.h"

Snes* g_snes = nullptr;

namespace {

struct {
    Snes snes;
    Cartridge cart;
    uint8_t not_rom[0x8000];
} s_board;

}  // namespace

void fake_board_set_rom(const uint8_t* rom, size_t size) {
    if (!rom || size == 0) {
        g_snes = nullptr;
        return;
    }
    s_board.cart = Cartridge{};
    s_board.cart.rom = const_cast<uint8_t*>(rom);
    s_board.cart.rom_size = static_cast<uint32_t>(size);
    s_board.snes = Snes{};
    s_board.snes.cart = &s_board.cart;
    g_snes = &s_board.snes;
}

uint8_t* cart_rom_pointer(Cartridge* c, uint8_t bank, uint16_t offset) {
    if (!c || offset < 0x8000) return nullptr;
    if (bank == 0x70) return &s_board.not_rom[offset & 0x7FFF];
    const uint64_t at = static_cast<uint64_t>(bank & 0x7F) * 0x8000 + (offset & 0x7FFF);
    // With a one-bank ROM, $01:8000 gives offset $8000, which equals the size, so the answer is
    // null.
    return at < c->rom_size ? c->rom + at : nullptr;
}
