// Console-specific settings and the game's password record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"

namespace {

// All eight bytes, the closing 0 included, are written to and compared with the record.
const char k_magic[8] = {'Q', 'Z', 'T', 'P', 'A', 'S', 'S', 0};

// Reads m without a null test, so callers check it first.
bool is_psx(const LauncherModel* m) { return m->console && m->console->id && !std::strcmp(m->console->id, "psx"); }

const LauncherDescriptor* desc(const LauncherModel* m) { return m ? m->descriptor : nullptr; }

// dst must be a 512-byte field, which holds 511 characters and the NUL. After a refusal the old
// path still stands.
void store_path(char* dst, const char* path) {
    if (path && std::strlen(path) > 511) return;  // refused, never cut into another name
    launcher_copy_text(dst, 512, path);
}

// Bit k stands for block k: blocks 0, 2 and 5 in use give 1 + 4 + 32 = 37.
uint16_t pack_blocks(const LauncherMemcardRecord& r) {
    uint16_t map = 0;
    for (int k = 0; k < 15; ++k)
        if (r.block_use[k]) map = uint16_t(map | (1u << k));
    return map;
}

// Stores the inspector's answer in the model so that launcher_memcard_status need not open the
// card again. On failure the flags stay as they are, which is why launcher_memcard_set_path clears
// them first.
void inspect_card(LauncherModel* m, int slot) {
    const LauncherDescriptor* d = m->descriptor;
    if (!d || !d->memcard_inspect || !m->settings.memcard_path[slot][0]) return;
    LauncherMemcardRecord r;
    // Fields that the inspector leaves alone then read as zero instead of stack garbage.
    std::memset(&r, 0, sizeof r);
    if (!d->memcard_inspect(m->settings.memcard_path[slot], &r)) return;
    m->memcard_status[slot] = pack_blocks(r);
    m->memcard_valid[slot] = 1;
    m->memcard_formatted[slot] = r.formatted ? 1 : 0;
    if (slot == 0) m->memcard1_inspected = 1;
}

// Byte 127 holds the XOR of bytes 0 to 126, so it must be computed after the rest of the frame is
// final.
void frame_checksum(uint8_t* frame) {
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x = uint8_t(x ^ frame[i]);
    frame[127] = x;
}

// A console with pak support offers one slot per player; otherwise the smaller of the player count
// and the descriptor's count applies. The result is held to 0 to 4, so eight players on such a
// console still get 4.
int pak_count_for(const LauncherModel* m) {
    const int n = launcher_player_count(m);
    int c = (m->console && m->console->pak_support) ? n : (n < descriptor_pak_count(m->descriptor) ? n : descriptor_pak_count(m->descriptor));
    return c < 0 ? 0 : (c > 4 ? 4 : c);
}

void tpak_refresh(LauncherModel* m, int slot) { launcher_tpak_inspect(m, slot); }

// Moves an existing backup out of the way: "<save>.bak" becomes the first
// free "<save>.bak.N", so no earlier original is ever overwritten.
bool rotate_backup(const char* bak) {
    struct stat st;
    // A failed lstat is taken to mean that there is no backup to move, which counts as success.
    // lstat also sees a dangling link, so such a name is treated as taken.
    if (lstat(bak, &st) != 0) return true;
    char next[560];
    for (int n = 1; n < 10000; ++n) {
        std::snprintf(next, sizeof next, "%s.%d", bak, n);
        if (lstat(next, &st) != 0) return rename(bak, next) == 0;
    }
    // With 9999 numbered backups present it gives up, and the callers then stop before they touch
    // the save.
    return false;
}

// Trims spaces and tabs at both ends before cutting to size - 1, so blanks around the text use up
// no room. Null gives an empty string; size must be at least 1.
void trim_copy(char* dst, size_t size, const char* text) {
    if (!text) {
        dst[0] = 0;
        return;
    }
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, text, n);
    dst[n] = 0;
}

}  // namespace

// ---- memory cards ----

void memcard_image_build(uint8_t* out) {
    // out must hold MEMCARD_IMAGE_SIZE bytes. The first 8192 are 64 frames of 128 bytes, filled in
    // below; the data area after them is 0xFF.
    std::memset(out, 0, 8192);
    std::memset(out + 8192, 0xFF, MEMCARD_IMAGE_SIZE - 8192);
    out[0] = 'M';
    out[1] = 'C';
    // With only 'M' and 'C' set, the checksum is 0x4D ^ 0x43 = 0x0E.
    frame_checksum(out);
    for (int f = 1; f <= 15; ++f) {
        uint8_t* fr = out + 128 * f;
        // One directory frame for each of the 15 blocks, marked free and with no following block.
        // The two 0xFF bytes cancel out, so the checksum is 0xA0.
        fr[0] = 0xA0;
        fr[8] = 0xFF;
        fr[9] = 0xFF;
        frame_checksum(fr);
    }
    for (int f = 16; f <= 35; ++f) {
        uint8_t* fr = out + 128 * f;
        // Four 0xFF bytes mark an unused entry in the list of replaced sectors. All the 0xFF bytes
        // cancel in pairs here, which leaves a checksum of 0.
        std::memset(fr, 0xFF, 4);
        fr[8] = 0xFF;
        fr[9] = 0xFF;
        frame_checksum(fr);
    }
    // The last of the 64 frames repeats the first, checksum included, so the copy must follow the
    // call that fills it in.
    std::memcpy(out + 63 * 128, out, 128);
}

// Returns 0 on success and -1 on a missing path, lack of memory or a failed write. The image is
// completed in memory first, so the file is written in one call.
int memcard_format(const char* path) {
    if (!path || !*path) return -1;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(MEMCARD_IMAGE_SIZE));
    if (!image) return -1;
    memcard_image_build(image);
    const bool ok = file_write_atomic(path, image, MEMCARD_IMAGE_SIZE, nullptr, 0);
    std::free(image);
    return ok ? 0 : -1;
}

// Sources are tried in order: the stored inspection, then 0 for a card just created or one the
// descriptor's inspector gave no result for, then the console's own reader, and last a fixed map.
// The console's answer is not stored, so that reader runs on each call.
uint16_t launcher_memcard_status(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return 0;
    if (m->memcard_valid[slot]) return m->memcard_status[slot];
    if (m->memcard_created[slot] || (m->descriptor && m->descriptor->memcard_inspect)) return 0;
    if (m->console && m->console->memcard_status && m->settings.memcard_path[slot][0]) {
        LauncherMemcardRecord r;
        std::memset(&r, 0, sizeof r);
        if (m->console->memcard_status(m->settings.memcard_path[slot], &r)) return pack_blocks(r);
    }
    return slot == 0 ? 37 : 9;
}

void launcher_memcard_set_path(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot > 1) return;
    // Tested before anything is reset, so a refused path leaves the old card and its flags
    // together.
    if (path && std::strlen(path) > 511) return;
    store_path(m->settings.memcard_path[slot], path);
    // These flags describe the previous card. inspect_card sets them again only if it can read the
    // new one.
    m->memcard_created[slot] = 0;
    m->memcard_valid[slot] = 0;
    m->memcard_formatted[slot] = 0;
    inspect_card(m, slot);
}

void launcher_memcard_create(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot > 1 || !path || !*path || std::strlen(path) > 511) return;
    if (memcard_format(path) != 0) return;
    launcher_memcard_set_path(m, slot, path);
    // Must come after launcher_memcard_set_path, which clears this flag. If formatting fails, the
    // slot keeps its old card.
    m->memcard_created[slot] = 1;
}

void launcher_memcard_toggle(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 1) return;
    m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] == 0 ? 1 : 0;
}

bool launcher_multitap_available(const LauncherModel* m) { return m && is_psx(m) && m->players > 2; }

bool launcher_multitap_enabled(const LauncherModel* m) {
    return launcher_multitap_available(m) && m->settings.multitap != 0;
}

void launcher_multitap_toggle(LauncherModel* m) {
    if (!m || !is_psx(m) || m->players < 3) return;
    m->settings.multitap = m->settings.multitap ? 0 : 1;
    const int active = launcher_player_count(m);
    // Turning the multitap off lowers the player count to 2, so a configured player with index 3
    // moves to 1, the last one still active.
    if (m->configured_player >= active) m->configured_player = active - 1;
}

// Null gives 0; otherwise the result is 1 to 8. On "psx" more than two players count only while
// the multitap is on, so 4 becomes 2 without it.
int launcher_player_count(const LauncherModel* m) {
    if (!m) return 0;
    int n = m->players < 1 ? 1 : (m->players > 8 ? 8 : m->players);
    if (is_psx(m) && n > 2 && !m->settings.multitap) n = 2;
    return n;
}

// The answer from the netplay operations wins if it is above 1, and is cut to 8. Otherwise the
// player count is used, with 1 raised to 2 because a session needs two seats. An unknown player
// count is passed on as 0 and falls back to 2.
int launcher_netplay_seat_count(const LauncherModel* m, int lan) {
    if (!m) return 0;
    const int online = lan ? 0 : 1;
    const LauncherNetplayOps* ops = m->netplay_available ? m->netplay_ops : nullptr;
    if (m->players > 0) {
        if (ops && ops->seat_count) {
            const int s = ops->seat_count(ops->user, online, m->players);
            if (s > 1) return s > 8 ? 8 : s;
        }
        const int n = m->players > 8 ? 8 : m->players;
        return n == 1 ? 2 : n;
    }
    if (ops && ops->seat_count) {
        const int s = ops->seat_count(ops->user, online, 0);
        if (s > 1) return s > 8 ? 8 : s;
    }
    return 2;
}

bool launcher_multitap_analog_available(const LauncherModel* m) {
    if (!m || m->players <= 2 || !is_psx(m)) return false;
    const LauncherDescriptor* d = m->descriptor;
    const bool multitap_rule = d && d->multitap;
    // False only when the descriptor has no multitap and its default_device_kind is 2. Without a
    // descriptor the option is available.
    return !(!multitap_rule && d && d->default_device_kind == 2);
}

bool launcher_multitap_analog_enabled(const LauncherModel* m) {
    return launcher_multitap_analog_available(m) && m->settings.multitap_analog != 0;
}

void launcher_multitap_analog_toggle(LauncherModel* m) {
    if (launcher_multitap_analog_available(m)) m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

// ---- stylus ----

bool launcher_stylus_available(const LauncherModel* m) { return m && m->stylus_offered; }
// Zero counts as on, so only a negative setting turns the stylus off. The toggle writes -1 or 1,
// never 0.
bool launcher_stylus_enabled(const LauncherModel* m) { return launcher_stylus_available(m) && m->settings.stylus >= 0; }
void launcher_stylus_toggle(LauncherModel* m) {
    if (!launcher_stylus_available(m)) return;
    m->settings.stylus = m->settings.stylus >= 0 ? -1 : 1;
}

// ---- controller paks ----

int launcher_pak_slot_count(const LauncherModel* m) { return m ? pak_count_for(m) : 0; }

void launcher_tpak_set_rom(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot >= launcher_pak_slot_count(m)) return;
    if (path && std::strlen(path) > 511) return;
    store_path(m->settings.tpak_rom[slot], path);
    // Choosing a ROM also switches the pak on, even if it had been turned off. An empty path
    // leaves the kind alone. The inspection comes last so that it sees both new values.
    if (m->settings.tpak_rom[slot][0]) m->settings.pak_kind[slot] = 1;
    tpak_refresh(m, slot);
}

void launcher_tpak_set_save(LauncherModel* m, int slot, const char* path) {
    if (!m || slot < 0 || slot >= launcher_pak_slot_count(m)) return;
    if (path && std::strlen(path) > 511) return;
    store_path(m->settings.tpak_save[slot], path);
    tpak_refresh(m, slot);
}

void launcher_tpak_clear(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot >= launcher_pak_slot_count(m)) return;
    m->settings.tpak_rom[slot][0] = 0;
    m->settings.tpak_save[slot][0] = 0;
    // 0 means no explicit choice, and with the ROM path now empty launcher_pak_kind reads it as
    // off.
    m->settings.pak_kind[slot] = 0;
    launcher_tpak_inspect(m, slot);
}

bool launcher_pak_kind(const LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot >= launcher_pak_slot_count(m)) return false;
    const int k = m->settings.pak_kind[slot];
    // A positive kind is on and a negative one off, while 0 follows the ROM path: on if one is
    // set.
    return k > 0 || (k == 0 && m->settings.tpak_rom[slot][0]);
}

void launcher_pak_kind_toggle(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot >= launcher_pak_slot_count(m)) return;
    // Off is stored as -1 because 0 would read as on again while a ROM path is set.
    m->settings.pak_kind[slot] = launcher_pak_kind(m, slot) ? -1 : 1;
}

// ---- audio, battery save, MSU-1, solar, scaling ----

void launcher_audio_output_set(LauncherModel* m, const char* name) {
    if (m) launcher_copy_text(m->settings.audio_output, sizeof m->settings.audio_output, name);
}

// The pointer refers to the model's own setting or to a literal, so callers must not free it. An
// empty setting shows as the system default.
const char* launcher_audio_output_name(const LauncherModel* m) {
    if (!m) return "";
    return m->settings.audio_output[0] ? m->settings.audio_output : "(system default)";
}

bool launcher_battery_save_import(LauncherModel* m, const char* path) {
    if (!m || !m->battery_save_path || !*m->battery_save_path || !path || !*path) return false;
    const char* save = m->battery_save_path;
    char bak[560];
    // A shortened name would put the backup in some other file, so a path that does not fit is
    // refused.
    if (std::snprintf(bak, sizeof bak, "%s.bak", save) >= int(sizeof bak)) return false;
    // A save that exists but cannot be read is not "missing": replacing it
    // without a backup would lose it.
    struct stat st;
    if (stat(save, &st) == 0) {
        // The rotation comes first because the copy reuses the plain ".bak" name. If either step
        // fails, the current save has not been touched.
        if (!rotate_backup(bak) || !file_copy(save, bak)) return false;
    }
    return file_copy(path, save);
}

// The save is renamed rather than deleted, so it lives on as the newest backup. A missing save, or
// one that is not a regular file, returns false.
bool launcher_battery_save_clear(LauncherModel* m) {
    if (!m || !m->battery_save_path || !*m->battery_save_path) return false;
    const char* save = m->battery_save_path;
    struct stat st;
    if (stat(save, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char bak[560];
    if (std::snprintf(bak, sizeof bak, "%s.bak", save) >= int(sizeof bak)) return false;
    if (!rotate_backup(bak)) return false;
    return rename(save, bak) == 0;
}

void launcher_msu1_toggle(LauncherModel* m) {
    if (m && m->msu1_offered) m->settings.msu1_enabled = m->settings.msu1_enabled ? 0 : 1;
}

void launcher_msu1_dir_set(LauncherModel* m, const char* path) {
    if (m) store_path(m->settings.msu1_dir, path);
}

void launcher_solar_postal_code_set(LauncherModel* m, const char* text) {
    if (m && m->solar_offered) trim_copy(m->settings.solar_postal_code, sizeof m->settings.solar_postal_code, text);
}

void launcher_solar_country_set(LauncherModel* m, const char* text) {
    if (m && m->solar_offered) trim_copy(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_solar_fixed_set(LauncherModel* m, int fixed) {
    if (m && m->solar_offered) m->settings.solar_fixed = fixed ? 1 : 0;
}

void launcher_solar_level_set(LauncherModel* m, int level) {
    if (m && m->solar_offered) m->settings.solar_level = level < 0 ? 0 : (level > 8 ? 8 : level);
}

// Held to 300 to 1200, so 0 is stored as 300.
void launcher_solar_full_sun_set(LauncherModel* m, int watts) {
    if (m && m->solar_offered) m->settings.solar_full_sun = watts < 300 ? 300 : (watts > 1200 ? 1200 : watts);
}

void launcher_integer_scale_toggle(LauncherModel* m) {
    if (m && m->integer_scale_offered) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_hd_textures_toggle(LauncherModel* m) {
    if (m && m->hd_textures_offered) m->settings.hd_textures = m->settings.hd_textures ? 0 : 1;
}

void launcher_hd_pack_set(LauncherModel* m, const char* path) {
    if (m) store_path(m->settings.hd_pack_dir, path);
}

void launcher_zapper_mouse_toggle(LauncherModel* m) {
    if (!m || !m->zapper_offered) return;
    m->zapper_mouse = m->zapper_mouse ? 0 : 1;
    // The live flag is 0 or 1, but the stored setting uses -1 for off, so a choice of off differs
    // from a setting that is still 0. The crosshair toggle does the same.
    if (m->bindings_in_settings) m->settings.zapper_mouse = m->zapper_mouse ? 1 : -1;
}

void launcher_zapper_crosshair_toggle(LauncherModel* m) {
    if (!m || !m->zapper_offered) return;
    m->zapper_crosshair = m->zapper_crosshair ? 0 : 1;
    if (m->bindings_in_settings) m->settings.zapper_crosshair = m->zapper_crosshair ? 1 : -1;
}

// ---- password record ----

uint8_t password_check_byte(const uint8_t digits[12]) {
    // The multiplication makes the result depend on digit order, and each step keeps only 8 bits.
    // For digits that begin 1, 2: 0x9A ^ 1 = 0x9B, times 33 leaves 0xFB, and ^ 2 gives 0xF9.
    uint8_t h = uint8_t(digits[0] ^ 0x9A);
    for (int i = 1; i < 12; ++i) h = uint8_t(uint8_t(h * 33) ^ digits[i]);
    return h;
}

// The record is 8 magic bytes, a 1, twelve digits at 9 to 20 and the check byte at 21. Digits are
// stored as the values 1 to 8, not as characters. On false, digits may be partly filled and must
// not be used.
bool password_record_decode(const uint8_t rec[PASSWORD_RECORD_SIZE], uint8_t digits[12]) {
    if (std::memcmp(rec, k_magic, 8) != 0 || rec[8] != 1) return false;
    for (int i = 0; i < 12; ++i) {
        if (rec[9 + i] < 1 || rec[9 + i] > 8) return false;
        digits[i] = rec[9 + i];
    }
    return password_check_byte(digits) == rec[21];
}

// Does not check the digits, so the caller must pass twelve values from 1 to 8, or
// password_record_decode will reject the record.
void password_record_encode(const uint8_t digits[12], uint8_t rec[PASSWORD_RECORD_SIZE]) {
    std::memcpy(rec, k_magic, 8);
    rec[8] = 1;
    std::memcpy(rec + 9, digits, 12);
    rec[21] = password_check_byte(digits);
}

void password_store_read(LauncherModel* m) {
    if (!m) return;
    // Cleared first, so each failure below leaves an empty password rather than an old one.
    m->password[0] = 0;
    const LauncherDescriptor* d = desc(m);
    if (!d) return;
    // The binary record takes precedence over the text file, and a bad record does not fall back
    // to it.
    if (d->password_save_path && *d->password_save_path) {
        FILE* f = file_fopen_regular(d->password_save_path, UINT64_MAX, nullptr, nullptr, 0);
        if (!f) return;
        uint8_t rec[PASSWORD_RECORD_SIZE];
        bool ok = d->password_offset <= 0 || fseeko(f, off_t(d->password_offset), SEEK_SET) == 0;
        ok = ok && std::fread(rec, 1, sizeof rec, f) == sizeof rec;
        std::fclose(f);
        uint8_t g[12];
        if (!ok || !password_record_decode(rec, g)) return;
        // Twelve digits in three groups of four; password_store_write skips the dashes when this
        // text comes back.
        std::snprintf(m->password, sizeof m->password, "%u%u%u%u-%u%u%u%u-%u%u%u%u", g[0], g[1], g[2], g[3], g[4],
                      g[5], g[6], g[7], g[8], g[9], g[10], g[11]);
        return;
    }
    if (d->password_file && *d->password_file) {
        FILE* f = file_fopen_regular(d->password_file, UINT64_MAX, nullptr, nullptr, 0);
        if (!f) return;
        char line[128];
        // Only the first line counts, without its line ending.
        if (std::fgets(line, sizeof line, f)) {
            size_t n = std::strlen(line);
            while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
            launcher_copy_text(m->password, sizeof m->password, line);
        }
        std::fclose(f);
    }
}

bool password_store_write(LauncherModel* m, const char* text) {
    const LauncherDescriptor* d = desc(m);
    if (!d || !text) return false;
    bool wrote = false;
    if (d->password_save_path && *d->password_save_path) {
        uint8_t digits[12];
        int n = 0;
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
            // A character outside 1 to 8, or a thirteenth digit, refuses the text before the file
            // is opened, so a bad entry changes nothing on disk.
            if (c < '1' || c > '8' || n == 12) return false;
            digits[n++] = uint8_t(c - '0');
        }
        if (n != 12) return false;
        const int64_t offset = d->password_offset < 0 ? 0 : d->password_offset;
        const int64_t min_size = descriptor_password_save_size(d);
        // 22 is the record length. At offset 100 the file must reach 122 bytes, or the
        // descriptor's save size if that is larger.
        const int64_t need = min_size > offset + 22 ? min_size : offset + 22;
        // There is no O_TRUNC because the rest of the save must survive. O_NONBLOCK keeps the open
        // from waiting on a special file; it is dropped once the file proves to be regular.
        const int fd = open(d->password_save_path, O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        struct stat st;
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Fills a new or short file with zeros up to the needed size. From 100 to 400 bytes it
        // writes chunks of 256 and 44.
        if (ok && st.st_size < need) {
            static const uint8_t zeros[256] = {};
            int64_t at = st.st_size;
            while (ok && at < need) {
                const size_t chunk = size_t(need - at < 256 ? need - at : 256);
                ok = pwrite(fd, zeros, chunk, off_t(at)) == ssize_t(chunk);
                at += int64_t(chunk);
            }
        }
        uint8_t rec[PASSWORD_RECORD_SIZE];
        password_record_encode(digits, rec);
        ok = ok && pwrite(fd, rec, sizeof rec, off_t(offset)) == ssize_t(sizeof rec);
        // close stands first so that it runs even after a failure, and an error it reports makes
        // the whole write count as failed.
        ok = (close(fd) == 0) && ok;
        wrote = ok;
    } else if (d->password_file && *d->password_file) {
        // The reader takes only the first line, so text with a line break could not be read back
        // whole.
        if (std::strpbrk(text, "\r\n")) return false;
        char line[256];
        const int n = std::snprintf(line, sizeof line, "%s\n", text);
        // The text and its newline must fit in 255 characters plus the NUL, which allows 254 for
        // the text; longer text is refused, not cut.
        if (n <= 0 || size_t(n) >= sizeof line) return false;
        wrote = file_write_atomic(d->password_file, line, size_t(n), nullptr, 0);
    } else {
        return false;
    }
    // Reads the store again after a failed write too, so the model shows what the file holds
    // rather than what was typed.
    password_store_read(m);
    return wrote;
}
