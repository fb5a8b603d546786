// rom.cfg, disc.cfg and bios.cfg: where the launcher leaves the chosen media
// for the next start of the game and of the launcher.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"

namespace {

// The order is shared with `values` in media_paths_write, which pairs the two by index: 0 media, 1
// disc text, 2 BIOS. Reordering one alone would put a path in the wrong file.
const char* const k_names[3] = {"rom.cfg", "disc.cfg", "bios.cfg"};

char s_exe_override[1024];
bool s_exe_overridden = false;

bool has_line_break(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }


// Null here makes write_value delete bios.cfg, so a title that needs no BIOS, or has none chosen,
// leaves no old path behind.
const char* bios_value(const LauncherModel* m) {
    if (!m->descriptor || !m->descriptor->bios_required) return nullptr;
    return m->settings.bios_path[0] ? m->settings.bios_path : nullptr;
}

// The disc text of a multi-slot title, or false when it does not fit.
bool build_disc_text(const LauncherModel* m, char* out, size_t size) {
    size_t len = 0;
    out[0] = 0;
    // An empty path still gets its separator, so line number and disc slot stay in step: "a", "",
    // "c" become "a\n\nc".
    for (int i = 0; i < m->disc_count && i < 8; ++i) {
        const char* line = launcher_disc_path(m, i);
        const size_t n = std::strlen(line);
        // The 2 reserves the separator and a spare byte. With the caller's 4160 bytes the text
        // ends at 4158 characters at most, so it still fits write_value's 4200-byte buffer with
        // the final newline added.
        if (len + n + 2 > size - 1) return false;
        if (i > 0) out[len++] = '\n';
        std::memcpy(out + len, line, n);
        len += n;
        out[len] = 0;
    }
    return true;
}

// The folder of the program the last rebuild produced, when it has one.
bool rebuilt_dir(const LauncherModel* m, char* out, size_t size) {
    const char* p = m->job_result_path;
    const char* slash = std::strrchr(p, '/');
    const char* back = std::strrchr(p, '\\');
    const char* cut = slash > back ? slash : back;
    // A bare file name, or one directly under the root such as "/game", counts as having no
    // folder.
    if (!cut || cut == p) return false;
    const size_t n = size_t(cut - p);
    if (n > 1023 || n >= size) return false;
    std::memcpy(out, p, n);
    out[n] = 0;
    return true;
}

// `out` is written only on success, so media_path_read can try a second place after a failure
// here. A line naming a file that is no longer present counts as a failure too.
bool read_first_line(const char* path, char out[1024]) {
    FILE* f = file_fopen_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (!f) return false;
    char line[1024];
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    // A NUL in a hand-edited file ends the line there.
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
    if (n == 0 || !launcher_file_present(line)) return false;
    std::memcpy(out, line, n + 1);
    return true;
}

}  // namespace

// Both separators count, whatever the platform: "a/b\c" gives "c". A path that ends in a separator
// gives an empty string, and the result points into `p`, so it lives as long as `p` does.
const char* launcher_base_name(const char* p) {
    const char* slash = std::strrchr(p, '/');
    const char* back = std::strrchr(p, '\\');
    const char* cut = slash > back ? slash : back;
    return cut ? cut + 1 : p;
}

bool launcher_exe_dir(char* out, size_t size) {
    if (!out || size == 0) return false;
    char buf[1024];
    if (s_exe_overridden) {
        std::snprintf(buf, sizeof buf, "%s", s_exe_override);
    } else {
        // readlink does not terminate its result. Asking for 1023 bytes keeps `buf[n]` inside the
        // buffer even when the link fills it.
        const ssize_t n = readlink("/proc/self/exe", buf, 1023);
        if (n <= 0) return false;
        buf[n] = 0;
        char* cut = std::strrchr(buf, '/');
        if (!cut) return false;
        *cut = 0;
    }
    // A program directly under the root leaves an empty folder text after the cut, which is
    // refused here, as is an empty override.
    if (!buf[0] || std::strlen(buf) >= size) return false;
    std::memcpy(out, buf, std::strlen(buf) + 1);
    return true;
}

// Null goes back to asking the system. An empty string is different: the override stays on and
// launcher_exe_dir then fails, so callers skip the program's folder.
void launcher_exe_dir_override(const char* dir) {
    s_exe_overridden = dir != nullptr;
    std::snprintf(s_exe_override, sizeof s_exe_override, "%s", dir ? dir : "");
}

namespace {

bool write_value(const char* dir, const char* name, const char* value, bool lines);

}  // namespace

// True means a file was written. A null or empty value deletes the file and returns false, so
// false alone does not signal an error.
bool media_path_file_write(const char* dir, const char* name, const char* value) {
    return write_value(dir, name, value, false);
}

namespace {

// `lines`: the value is the disc text, whose lines were checked one by one.
bool write_value(const char* dir, const char* name, const char* value, bool lines) {
    if (!name || !*name) return false;
    char path[1100];
    int n;
    if (dir && *dir) {
        // "/opt/game" gains a slash before the name, while "/opt/game/" is joined as it stands.
        const char last = dir[std::strlen(dir) - 1];
        n = std::snprintf(path, sizeof path, "%s%s%s", dir, (last == '/' || last == '\\') ? "" : "/", name);
    } else {
        n = std::snprintf(path, sizeof path, "%s", name);
    }
    if (n <= 0 || size_t(n) >= sizeof path) return false;
    if (value && *value && !lines && has_line_break(value)) {
        // The next start would read another path from the second line.
        std::fprintf(stderr, "[launcher] %s not written: the path holds a line break\n", path);
        // Dropping the value leads into the unlink below, so the path from an earlier choice does
        // not survive as if it were the current one.
        value = nullptr;
    }
    if (!value || !*value) {
        unlink(path);
        return false;
    }
    char text[4200];
    const int t = std::snprintf(text, sizeof text, "%s\n", value);
    // A value too long for the buffer leaves the existing file as it was, unlike an empty one,
    // which removes it.
    if (t <= 0 || size_t(t) >= sizeof text) return false;
    return file_write_atomic(path, text, size_t(t), nullptr, 0);
}

}  // namespace

// Writes the same three values to the working directory, the program's folder and the folder of
// the last rebuild, then tells the port through its hand-over callback. A null model instead
// clears the files in the first two places and calls nothing.
void media_paths_write(LauncherModel* m) {
    char exe[1024];
    const bool have_exe = launcher_exe_dir(exe, sizeof exe);
    if (!m) {
        for (const char* name : k_names) {
            unlink(name);
            if (have_exe) media_path_file_write(exe, name, nullptr);
        }
        return;
    }
    const LauncherDescriptor* d = m->descriptor;
    const char* media = m->media_path[0] ? m->media_path : nullptr;
    const char* bios = bios_value(m);
    static char disc_text[4160];  // UI thread only
    // With a single disc, or when the list does not fit or no disc is found, disc.cfg gets the
    // same path as rom.cfg.
    const char* disc = media;
    bool disc_lines = false;
    if (m->disc_count > 1 && build_disc_text(m, disc_text, sizeof disc_text) && launcher_disc_found_count(m) > 0) {
        disc = disc_text;
        disc_lines = true;
        // Line breaks separate the discs in this text, so they must be looked for in the single
        // paths. One bad path removes disc.cfg as a whole, since a partial list would shift the
        // slots.
        for (int i = 0; i < m->disc_count && i < 8; ++i)
            if (has_line_break(launcher_disc_path(m, i))) {
                std::fprintf(stderr, "[launcher] disc.cfg not written: disc %d's path holds a line break\n", i + 1);
                disc = nullptr;
            }
    }

    // A port that keeps its own media paths has these files left alone, neither written nor
    // deleted, but still gets the hand-over below.
    if (!d || !d->keeps_media_paths) {
        const char* values[3] = {media, disc, bios};
        char rebuilt[1024];
        const bool have_rebuilt = rebuilt_dir(m, rebuilt, sizeof rebuilt);
        for (int i = 0; i < 3; ++i) {
            const bool lines = i == 1 && disc_lines;
            write_value(nullptr, k_names[i], values[i], lines);
            if (have_exe) write_value(exe, k_names[i], values[i], lines);
            if (have_rebuilt) write_value(rebuilt, k_names[i], values[i], lines);
        }
    }

    if (!d) return;
    // One callback runs at most. A multi-disc title without `disc_handoff` falls back to
    // `media_handoff` with the selected media. `paths` is a local array, so the callback must copy
    // the pointers it wants to keep.
    if (m->disc_count > 1 && d->disc_handoff) {
        const char* paths[8];
        const int count = m->disc_count < 8 ? m->disc_count : 8;
        for (int i = 0; i < count; ++i) paths[i] = launcher_disc_path(m, i);
        d->disc_handoff(d->media_handoff_data, paths, count, bios ? bios : "");
    } else if (d->media_handoff) {
        d->media_handoff(d->media_handoff_data, media ? media : "", bios ? bios : "");
    }
}

// The working directory wins over the program's folder. A file there that names missing media does
// not end the search; the second place is still tried.
bool media_path_read(const char* name, char out[1024]) {
    if (!out) return false;
    char path[1024];
    if (path_join(nullptr, name, path, sizeof path) && path[0] && read_first_line(path, out)) return true;
    char exe[1024];
    if (launcher_exe_dir(exe, sizeof exe) && path_join(exe, name, path, sizeof path) && read_first_line(path, out))
        return true;
    return false;
}

void rom_path_save(LauncherModel* m) {
    if (!m || !m->descriptor) return;
    const LauncherDescriptor* d = m->descriptor;
    // These titles are left out because one remembered path cannot stand for a disc set, a disc
    // console or a toolchain setup.
    if (d->toolchain_setup || m->disc_count > 1 || launcher_disc_console(m)) return;
    if (!m->media_selected || !m->media_path[0] || !launcher_file_present(m->media_path)) return;
    const bool sha256_list = d->expected_sha256_count != 0;
    const bool sha1_list = d->expected_sha1_count != 0;
    // Each check the descriptor asks for must have passed. With no checksum configured, a selected
    // file that is present is enough.
    if (d->check_crc32 && !m->crc32_ok) return;
    if (sha256_list && !m->sha256_ok) return;
    if (sha1_list && !m->sha1_ok) return;
    // The resolved absolute path still works when the next start has another working directory.
    // realpath allocates it, so it is copied to `value` before the free.
    char* real = realpath(m->media_path, nullptr);
    if (!real) return;
    const bool fits = std::strlen(real) < 1024 && !has_line_break(real);
    char value[1024];
    if (fits) std::memcpy(value, real, std::strlen(real) + 1);
    std::free(real);
    if (!fits) return;
    const char* name = descriptor_media_path_file(d);
    char path[1100];
    // `path` is already joined, hence the null folder. A name that contains a separator gives the
    // same path in both writes.
    if (path_join(nullptr, name, path, sizeof path)) media_path_file_write(nullptr, path, value);
    char exe[1024];
    if (launcher_exe_dir(exe, sizeof exe) && path_join(exe, name, path, sizeof path))
        media_path_file_write(nullptr, path, value);
}

// The settings are copied out first, and the ROM path is saved even when `out` is null.
void launcher_settings_commit(LauncherModel* m, LauncherSettings* out) {
    if (!m) return;
    if (out) *out = m->settings;
    rom_path_save(m);
}

// ---- utilities ----

bool launcher_strcaseeq(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return text_ieq(a, b);
}

// Folders are ignored, so "a/GAME.BIN" matches "b/game.bin". Null or empty names never match, not
// even each other.
bool file_name_caseeq(const char* a, const char* b) {
    if (!a || !b || !*a || !*b) return false;
    return launcher_strcaseeq(launcher_base_name(a), launcher_base_name(b));
}

// A name with a separator in it is taken as a path of its own and `dir` is ignored. On false,
// `out` may hold cut text and must not be used.
bool path_join(const char* dir, const char* name, char* out, size_t size) {
    if (!name || !*name || !out || size == 0) return false;
    int n;
    if (!std::strpbrk(name, "/\\") && dir && *dir)
        n = std::snprintf(out, size, "%s/%s", dir, name);
    else
        n = std::snprintf(out, size, "%s", name);
    return n > 0 && size_t(n) < size;
}

void text_copy(char* out, size_t size, const char* text) { launcher_copy_text(out, size, text); }

// "roms/Game.V1.BIN" gives "game.v1": only the last extension goes. A leading dot is no extension,
// so ".cfg" stays whole. Stems are cut to 127 bytes, and bytes outside A to Z pass unchanged.
size_t file_stem_lower(const char* path, char out[128]) {
    if (!out) return 0;
    out[0] = 0;
    if (!path || !*path) return 0;
    const char* part = launcher_base_name(path);
    const char* dot = std::strrchr(part, '.');
    size_t n = (dot && dot != part) ? size_t(dot - part) : std::strlen(part);
    if (n > 127) n = 127;
    for (size_t i = 0; i < n; ++i) {
        const char c = part[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    out[n] = 0;
    return n;
}

bool file_copy(const char* src, const char* dst) {
    if (!src || !*src || !dst || !*dst) return false;
    FILE* in = file_fopen_regular(src, UINT64_MAX, nullptr, nullptr, 0);
    if (!in) return false;
    AtomicFile out;
    if (!atomic_file_open(&out, dst, nullptr, 0)) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char buf[8192];
    for (;;) {
        const size_t got = std::fread(buf, 1, sizeof buf, in);
        if (got == 0) {
            // A read of zero bytes means either the end or an error; ferror tells them apart, so a
            // broken read is not taken for a full copy.
            ok = !std::ferror(in);
            break;
        }
        if (std::fwrite(buf, 1, got, out.f) != got) {
            ok = false;
            break;
        }
    }
    std::fclose(in);
    // The commit is called after a failed copy too, with `ok` telling it whether the data is
    // complete.
    return atomic_file_commit(&out, ok, nullptr, 0);
}

int launcher_disc_found_count(const LauncherModel* m) {
    if (!m || m->disc_count <= 0 || !m->discs) return 0;
    return launcher_disc_present_count(m);
}

void launcher_tpak_inspect(LauncherModel* m, int slot) {
    if (!m || slot < 0 || slot > 3) return;
    // Clearing the record and its valid flag first means that an empty slot or a failed inspection
    // does not keep showing the previous cartridge.
    std::memset(&m->tpak_info[slot], 0, sizeof m->tpak_info[slot]);
    m->tpak_valid[slot] = 0;
    const LauncherDescriptor* d = m->descriptor;
    if (!d || !d->tpak_inspect || !m->settings.tpak_rom[slot][0]) return;
    LauncherTpakInfo info;
    std::memset(&info, 0, sizeof info);
    const char* save = m->settings.tpak_save[slot][0] ? m->settings.tpak_save[slot] : nullptr;
    if (d->tpak_inspect(m->settings.tpak_rom[slot], save, &info)) {
        launcher_copy_field(m->tpak_info[slot].title, sizeof info.title, info.title, sizeof info.title);
        launcher_copy_field(m->tpak_info[slot].save_type, sizeof info.save_type, info.save_type,
                            sizeof info.save_type);
        launcher_copy_field(m->tpak_info[slot].id, sizeof info.id, info.id, sizeof info.id);
        m->tpak_info[slot].colour = info.colour;
        m->tpak_valid[slot] = 1;
    }
}

// Players outside 0..1 are clamped, so 5 edits player 1. A console with its own list accepts just
// the ids on it; any other kind leaves the setting unchanged.
void launcher_player_device_set(LauncherModel* m, int player, int kind) {
    if (!m || !m->descriptor || !m->descriptor->device_kinds || !m->descriptor->multitap) return;
    player = player < 0 ? 0 : (player > 1 ? 1 : player);
    const ConsoleDescriptor* c = m->console;
    if (c && c->device_kind_list && c->device_kind_count > 0) {
        for (int i = 0; i < c->device_kind_count; ++i)
            if (c->device_kind_list[i].id == kind) {
                m->settings.device_kind[player] = kind;
                return;
            }
        return;
    }
    // With input source 1 the sole kind accepted is 2; other requests are ignored rather than
    // clamped.
    if (m->settings.input_source[player] == 1) {
        if (kind == 2) m->settings.device_kind[player] = 2;
        return;
    }
    // Without a list the kind is forced into 1..2: 0 becomes 1 and 5 becomes 2.
    m->settings.device_kind[player] = kind < 0 ? 1 : (kind > 2 ? 2 : (kind < 1 ? 1 : kind));
}
