// Settings that only some consoles have: memory cards and the multitap,
// controller paks, the stylus, battery saves, MSU-1, the solar sensor,
// scaling and HD textures, the Zapper, and the game's password record.
// Each takes the model first, does nothing for a null model or an option
// the port does not offer. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_model.h"

constexpr size_t MEMCARD_IMAGE_SIZE = 131072;
constexpr size_t PASSWORD_RECORD_SIZE = 22;

// The 22-byte record inside the game's save file.
struct PasswordStore {
    char magic[8];  // "QZTPASS\0"
    uint8_t version;  // 1
    uint8_t digits[12];  // each 1..8
    uint8_t check;
};
static_assert(sizeof(PasswordStore) == PASSWORD_RECORD_SIZE, "PasswordStore is the record's bytes");

// The check byte of twelve digits.
uint8_t password_check_byte(const uint8_t digits[12]);
// The blank card image (131,072 bytes) into `out`.
void memcard_image_build(uint8_t* out);
// Writes the blank card; 0 on success, -1 on any failure (the old file is
// left as it was).
int memcard_format(const char* path);

uint16_t launcher_memcard_status(LauncherModel* m, int slot);
void launcher_memcard_set_path(LauncherModel* m, int slot, const char* path);
void launcher_memcard_create(LauncherModel* m, int slot, const char* path);
void launcher_memcard_toggle(LauncherModel* m, int slot);
bool launcher_multitap_available(const LauncherModel* m);
bool launcher_multitap_enabled(const LauncherModel* m);
void launcher_multitap_toggle(LauncherModel* m);
int launcher_player_count(const LauncherModel* m);
// The seats for a lobby; `lan` is the pages' LAN flag (the port is asked
// with online = not LAN).
int launcher_netplay_seat_count(const LauncherModel* m, int lan);
bool launcher_multitap_analog_available(const LauncherModel* m);
bool launcher_multitap_analog_enabled(const LauncherModel* m);
void launcher_multitap_analog_toggle(LauncherModel* m);

bool launcher_stylus_available(const LauncherModel* m);
bool launcher_stylus_enabled(const LauncherModel* m);
void launcher_stylus_toggle(LauncherModel* m);

int launcher_pak_slot_count(const LauncherModel* m);
void launcher_tpak_set_rom(LauncherModel* m, int slot, const char* path);
void launcher_tpak_set_save(LauncherModel* m, int slot, const char* path);
void launcher_tpak_clear(LauncherModel* m, int slot);
bool launcher_pak_kind(const LauncherModel* m, int slot);
void launcher_pak_kind_toggle(LauncherModel* m, int slot);

void launcher_audio_output_set(LauncherModel* m, const char* name);
const char* launcher_audio_output_name(const LauncherModel* m);
// Both keep a backup first: an existing "<save>.bak" moves to the next
// free "<save>.bak.N". False when nothing changed.
bool launcher_battery_save_import(LauncherModel* m, const char* path);
bool launcher_battery_save_clear(LauncherModel* m);
void launcher_msu1_toggle(LauncherModel* m);
void launcher_msu1_dir_set(LauncherModel* m, const char* path);
void launcher_solar_postal_code_set(LauncherModel* m, const char* text);
void launcher_solar_country_set(LauncherModel* m, const char* text);
void launcher_solar_fixed_set(LauncherModel* m, int fixed);
void launcher_solar_level_set(LauncherModel* m, int level);
void launcher_solar_full_sun_set(LauncherModel* m, int watts);
void launcher_integer_scale_toggle(LauncherModel* m);
void launcher_hd_textures_toggle(LauncherModel* m);
void launcher_hd_pack_set(LauncherModel* m, const char* path);
void launcher_zapper_mouse_toggle(LauncherModel* m);
void launcher_zapper_crosshair_toggle(LauncherModel* m);

// The password as "dddd-dddd-dddd" in the model, "" when none.
void password_store_read(LauncherModel* m);
// Validates and stores twelve digits 1..8 (spaces, tabs, line breaks and
// hyphens ignored), then reads back. False when nothing was written.
bool password_store_write(LauncherModel* m, const char* text);
// Decodes a record; false unless magic, version, digits and check agree.
bool password_record_decode(const uint8_t rec[PASSWORD_RECORD_SIZE], uint8_t digits[12]);
void password_record_encode(const uint8_t digits[12], uint8_t rec[PASSWORD_RECORD_SIZE]);
