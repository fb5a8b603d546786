// The board below the SPC upload, faked for its tests: one cartridge whose
// ROM the test supplies, found by the upload through g_snes and
// cart_rom_pointer as on the console. Banks map as LoROM: $bb:8000-$FFFF
// of bank bb (bit 7 ignored) is ROM offset (bb & $7F) * $8000 + (addr -
// $8000); nothing below $8000 is ROM. Bank $70 maps 32 KiB of zero bytes
// that are not ROM (as battery RAM would be). The ROM is taken as it is, not
// padded, so that a read past its end shows under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>

// Puts a cartridge with these ROM bytes on the board; null (or size 0)
// takes it off again (no system object then, as before boot).
void fake_board_set_rom(const uint8_t* rom, size_t size);
