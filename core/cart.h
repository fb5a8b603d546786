// The cartridge: the user's image mapped as a board (LoROM, HiROM or one of
// the enhancement-chip boards), its battery RAM and at most one coprocessor.
// `snes_load` scores the header candidates, decides the board, pads the image
// to a power of two by mirroring and sizes battery RAM.
#pragma once

#include <cstdint>

#include "core/util/state_stream.h"

struct Snes;
struct Gsu;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;

enum CartType : uint8_t {
    CART_UNKNOWN = 0,
    CART_LOROM = 1,
    CART_HIROM = 2,
    CART_SUPERFX = 3,
    CART_CX4 = 4,
    CART_DSP1 = 5,
    CART_DSP1_HIROM = 6,
    CART_SA1 = 7,
    CART_SDD1 = 8,
};

// Largest battery RAM a board gets: 512 KiB covers every board's window (the
// LoROM window spans 14 banks of 32 KiB, the HiROM window 64 of 8 KiB) and
// keeps a state file within bounds however large the header's request.
constexpr uint32_t CART_SRAM_MAX = 512 * 1024;
// Largest LoROM DSP-1 board that decodes the chip in banks $20-$3F: a
// larger ROM fills those banks, and the chip moves to banks $60-$6F.
constexpr uint32_t CART_DSP1_LOROM_SMALL = 1024 * 1024;
// Largest image the loader takes: 8 MiB of ROM (the largest board) and a
// 512-byte copier header.
constexpr uint32_t CART_IMAGE_MAX = 8 * 1024 * 1024 + 512;

struct Cartridge {
    Snes* owner;
    uint8_t type;            // CartType
    uint8_t* rom;            // padded to a power of two, owned
    uint32_t rom_size;
    int32_t image_length;    // before padding, copier header dropped
    uint8_t* sram;           // zero-filled at load, owned; null when size 0
    uint32_t sram_size;
    uint64_t* clock;         // master-clock source of the coprocessors
    uint32_t last_bus_address;  // (bank << 16) | offset of the last guest access
    Gsu* gsu;
    Cx4* cx4;
    Dsp1* dsp1;
    Sa1* sa1;
    Sdd1* sdd1;
};

struct RomHeader {
    uint8_t kind;            // 1 plain, 2 byte $14 zero, 3 extended (maker $33)
    char name[22];
    uint8_t speed, map;      // map-mode nibbles
    uint8_t coproc, chips;   // chipset nibbles
    uint32_t rom_size;
    uint32_t ram_size;       // 0 when the shift overflows
    uint8_t region, maker, version;
    uint16_t complement, checksum;
    char maker_code[3];
    char game_code[5];
    uint32_t flash_size, exram_size;
    uint8_t special_version, subtype;
    int16_t score;
    uint8_t pal;
    uint8_t cart_type;
};

const char* cart_type_name(uint32_t type);

bool snes_load(Snes* s, const uint8_t* image, int32_t length);
// `p` is the offset of the $FFC0 byte of the candidate's header bank.
void score_rom_header(const uint8_t* image, int32_t length, int32_t p, RomHeader* out);

Cartridge* cart_create(Snes* s);
void cart_free(Cartridge* c);
void cart_reset(Cartridge* c);
void cart_load(Cartridge* c, uint8_t type, const uint8_t* rom, uint32_t size, int64_t sram_size);
int cart_state(Cartridge* c, StateStream* s, uint32_t version);
void cart_set_clock(Cartridge* c, uint64_t* clock);
inline void cart_note_access(Cartridge* c, uint8_t bank, uint16_t offset) {
    c->last_bus_address = uint32_t(bank) << 16 | offset;
}
void cart_sync_coprocessors(Cartridge* c, uint64_t time);
// After a state load: the DSP-1 and CX4 continue from the loaded time
// (their blocks do not carry the time they had reached).
void cart_rebase_coprocessors(Cartridge* c, uint64_t time);
// The DSP-1 register an address reaches on this board: 0 the data
// register, 1 the status register, -1 not the chip (every other board too).
int cart_dsp1_port(const Cartridge* c, uint8_t bank, uint16_t offset);
uint8_t cart_read(Cartridge* c, uint8_t bank, uint16_t offset);
void cart_write(Cartridge* c, uint8_t bank, uint16_t offset, uint8_t value);
uint8_t cart_read_lorom(Cartridge* c, uint8_t bank, uint16_t offset);
uint8_t cart_read_hirom(Cartridge* c, uint8_t bank, uint16_t offset);
uint8_t* cart_rom_pointer(Cartridge* c, uint8_t bank, uint16_t offset);
