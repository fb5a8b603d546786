// The chosen media, disc set and BIOS: the media path files that hand them
// to the next start, the checks of a chosen image, the disc slots, the BIOS
// state with its two prompts, and the gates the pages ask before Play,
// hand-over, netplay and Generate.
//
// Every operation takes the model first and does nothing for a null model;
// outcomes are texts and flags in the model. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"

// Chosen cartridges above this size are sized but not read.
constexpr uint64_t LAUNCHER_ROM_SIZE_MAX = 512ull * 1024 * 1024;

// ---- media path files: rom.cfg, disc.cfg, bios.cfg ----

// Writes (or removes) the three files in the working directory, beside the
// executable and beside the last rebuilt program, then hands the paths to
// the port. A path holding CR or LF is never written: that file is removed.
void media_paths_write(LauncherModel* m);
// The first line of `name` (working directory, then beside the executable)
// when it names a file that is present; `out` has 1,024 bytes and is left
// alone on false.
bool media_path_read(const char* name, char out[1024]);
// Saves the real path of a verified cartridge into the port's media path
// file (working directory and beside the executable).
void rom_path_save(LauncherModel* m);
// Copies the live settings to the caller's block (may be null), then
// `rom_path_save`.
void launcher_settings_commit(LauncherModel* m, LauncherSettings* out);
// "%s\n" of `value` into dir/name (dir may be null or empty), or removes it
// when the value is null or empty. False when nothing was written (removal,
// a refused value, a path too long, a write failure).
bool media_path_file_write(const char* dir, const char* name, const char* value);

// ---- small shared utilities ----
bool launcher_strcaseeq(const char* a, const char* b);
bool file_name_caseeq(const char* a, const char* b);
bool path_join(const char* dir, const char* name, char* out, size_t size);
void text_copy(char* out, size_t size, const char* text);
size_t file_stem_lower(const char* path, char out[128]);
// Copies `src` over `dst` through "<dst>.tmp", fsync and rename: true only
// when every byte arrived; on failure `dst` is as it was.
bool file_copy(const char* src, const char* dst);
int launcher_disc_found_count(const LauncherModel* m);
void launcher_tpak_inspect(LauncherModel* m, int slot);
void launcher_player_device_set(LauncherModel* m, int player, int kind);

// ---- hashes ----
uint32_t launcher_crc32(const void* data, size_t length);
void launcher_sha256(const void* data, size_t length, uint8_t out[32]);
void launcher_sha256_block(uint32_t state[8], const uint8_t block[64]);
void launcher_sha1(const void* data, size_t length, uint8_t out[20]);
void launcher_sha1_block(uint32_t state[5], const uint8_t block[64]);
void launcher_sha1_hex(const uint8_t digest[20], char out[41]);

// ---- selection ----

// Takes a new media path (null or "" clears it): name, size, hashes
// against the port's identity, disc slot bookkeeping, disc identity, the
// MSU-1 offer. A ".sbi" path is turned into its disc through the port.
void rom_select(LauncherModel* m, const char* path);

// ---- disc slots ----
void launcher_disc_select(LauncherModel* m, int slot);
void launcher_disc_set_path(LauncherModel* m, int slot, const char* path);
int launcher_discs_autolocate(LauncherModel* m);

// ---- BIOS ----
void bios_verify(LauncherModel* m);
void bios_path_set(LauncherModel* m, const char* path);
void bios_select(LauncherModel* m, const char* path);
void launcher_bios_switch_dismiss(LauncherModel* m);
void launcher_bios_use_openbios(LauncherModel* m);
void launcher_bios_prompt_open(LauncherModel* m);
void launcher_bios_prompt_close(LauncherModel* m);

// ---- gates and texts ----
bool launcher_play_ready(const LauncherModel* m);
bool launcher_can_hand_over_media(const LauncherModel* m);
bool launcher_netplay_allowed(const LauncherModel* m);
bool launcher_system_panel_visible(const LauncherModel* m);
bool launcher_bios_missing(const LauncherModel* m);
bool launcher_play_needs_bios_prepare(const LauncherModel* m);
bool launcher_generate_available(const LauncherModel* m);
bool launcher_setup_bios_needs_prepare(const LauncherModel* m);
bool launcher_bios_prepare_available(const LauncherModel* m);
const char* launcher_bios_prepare_title(const LauncherModel* m);
const char* launcher_bios_prepare_text(const LauncherModel* m);
const char* launcher_bios_prepare_button(const LauncherModel* m);
const char* launcher_generate_blocker(const LauncherModel* m);
bool launcher_generate_ready(const LauncherModel* m);
// The explicit commit of the media set: the files and the port's hand-off.
void launcher_media_commit(LauncherModel* m);
