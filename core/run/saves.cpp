// Save directories, slot files and battery RAM.
#include "core/run/saves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/file_io.h"
#include "core/run/runtime.h"
#include "core/run/savestate.h"
#include "core/shell_link.h"

namespace {

// Names, creates, reads and writes the files that keep a game's progress: state slots and battery
// RAM. The two directory strings are the shared state; the path builders read them at each call,
// so a change applies from the next file on. Slots are passed on to the state-file reader and
// writer. Battery RAM is loaded by `saves_read_sram`, which first tries to adopt a file under the
// port's name, and is written by `saves_write_sram` through an atomic file with a backup.
struct SavesState {
    char dir[SAVES_DIR_MAX + 1] = "saves";
    char quick[SAVES_DIR_MAX + 1] = "";
};
SavesState s_saves;

// Leaves `out` untouched when it refuses. Up to 95 characters and the terminator fill the 96-byte
// arrays. Separators are trimmed before the length test: "games/x//" is stored as "games/x", and
// "//" as "/".
bool store_dir(char* out, const char* path) {
    size_t n = strlen(path);
    // "/" stays "/": the first character is never removed.
    while (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) --n;
    if (n > SAVES_DIR_MAX) {
        fprintf(stderr, "[saves] directory name longer than %zu characters refused: %.*s...\n", SAVES_DIR_MAX,
                int(SAVES_DIR_MAX), path);
        return false;
    }
    memcpy(out, path, n);
    out[n] = '\0';
    return true;
}

// mkdir with an existing directory not counted as a failure.
int make_one(const char* path) {
    if (mkdir(path, 0755) == 0) return 0;
    if (errno == EEXIST) return 0;
    return -1;
}

// Creates at most one parent, the literal "saves": for "saves/a" it makes "saves", then "saves/a".
// Another missing parent makes the last `mkdir` fail. The first result can be dropped because a
// failure there shows up in the second.
int make_tree(const char* dir) {
    if (strncmp(dir, "saves/", 6) == 0) make_one("saves");
    return make_one(dir);
}

}  // namespace

bool saves_set_dir(const char* path) {
    if (!path || !*path) {
        snprintf(s_saves.dir, sizeof s_saves.dir, "saves");
        return true;
    }
    return store_dir(s_saves.dir, path);
}

const char* saves_dir() { return s_saves.dir; }

bool saves_set_quick_dir(const char* path) {
    if (!path || !*path) {
        s_saves.quick[0] = '\0';
        return true;
    }
    return store_dir(s_saves.quick, path);
}

const char* saves_quick_dir() { return s_saves.quick; }

int saves_make_dirs() {
    int rc = make_tree(s_saves.dir);
    if (s_saves.quick[0] && strcmp(s_saves.quick, s_saves.dir) != 0) rc = make_tree(s_saves.quick);
    return rc;
}

// The prefix is joined without a separator, so it carries its own if one is wanted. For slot 3,
// prefix "ab-" gives "saves/ab-3.sav", name "ab" gives "saves/ab_save3.sav", and neither gives
// "saves/save3.sav".
int saves_slot_path(int32_t slot, char* buffer, size_t size) {
    if (!buffer || size == 0) return -1;
    const PortDescriptor* port = port_descriptor();
    const char* prefix = port && port->save_prefix && *port->save_prefix ? port->save_prefix : nullptr;
    const char* name = port && port->name && *port->name ? port->name : nullptr;
    if (slot == SAVES_QUICK_SLOT) {
        const char* q = s_saves.quick[0] ? s_saves.quick : s_saves.dir;
        if (prefix) return snprintf(buffer, size, "%s/%squick.sav", q, prefix);
        if (name) return snprintf(buffer, size, "%s/%s_quick.sav", q, name);
        return snprintf(buffer, size, "%s/quick.sav", q);
    }
    if (prefix) return snprintf(buffer, size, "%s/%s%d.sav", s_saves.dir, prefix, int(slot));
    if (name) return snprintf(buffer, size, "%s/%s_save%d.sav", s_saves.dir, name, int(slot));
    return snprintf(buffer, size, "%s/save%d.sav", s_saves.dir, int(slot));
}

bool saves_slot_io(int32_t operation, int32_t slot) {
    const bool save = operation == 1;
    saves_make_dirs();
    char name[128];
    const int n = saves_slot_path(slot, name, sizeof name);
    // A length of 128 is already too long, because the terminator needs the last byte; 127 is the
    // longest name accepted.
    if (n < 0 || size_t(n) >= sizeof name) {
        printf("*** %s slot %d: file name too long, not %s\n", save ? "Saving" : "Loading", int(slot),
               save ? "saved" : "loaded");
        return false;
    }
    printf("*** %s slot %d: %s\n", save ? "Saving" : "Loading", int(slot), name);
    core_host_log("savestate %s: %s", save ? "save" : "load", name);
    return save ? savestate_write_file(name) : savestate_read_file(name);
}

int saves_sram_path(char* buffer, size_t size) {
    if (!buffer || size == 0) return -1;
    return snprintf(buffer, size, "%s/save.srm", s_saves.dir);
}

namespace {

// 95 + 64 = 159 bytes, enough for the longest directory, "/save.srm" and the terminator (105). The
// `.bak` and `.tmp` names get 8 bytes more for their 4 extra characters.
constexpr size_t PATH_CAP = SAVES_DIR_MAX + 64;

bool fits(int n, size_t size) { return n >= 0 && size_t(n) < size; }

// The three names of the battery file; false (with a message) when they do
// not fit.
bool sram_names(char* f, char* b, char* t) {
    const int n = saves_sram_path(f, PATH_CAP);
    if (!fits(n, PATH_CAP) || !fits(snprintf(b, PATH_CAP + 8, "%s.bak", f), PATH_CAP + 8) ||
        !fits(snprintf(t, PATH_CAP + 8, "%s.tmp", f), PATH_CAP + 8)) {
        fprintf(stderr, "[saves] battery file name too long\n");
        return false;
    }
    return true;
}

// Copies `from` to `to` through the crash-safe writer (the backup when no
// hard link can be made).
bool copy_file(const char* from, const char* to) {
    size_t n = 0;
    uint8_t* bytes = file_read_all(from, UINT64_MAX >> 1, &n, nullptr, 0);
    if (!bytes) return false;
    const bool ok = file_write_atomic(to, bytes, n, nullptr, 0);
    free(bytes);
    return ok;
}

// `lstat` does not follow links, so a symbolic link with a missing target still counts as
// existing.
bool exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

}  // namespace

bool saves_write_sram() {
    uint8_t* sram = nullptr;
    uint32_t size = 0;
    runtime_battery_ram(&sram, &size);
    saves_make_dirs();
    char f[PATH_CAP], b[PATH_CAP + 8], t[PATH_CAP + 8];
    if (!sram_names(f, b, t)) return false;
    AtomicFile a;
    if (!atomic_file_open(&a, f, nullptr, 0)) {
        fprintf(stderr, "Unable to write %s\n", t);
        return false;
    }
    const size_t n = sram ? size : 0;
    // The data must reach the disk before the new file takes the name, or a crash could leave
    // save.srm with incomplete contents. `fflush` empties the C library's buffer into the kernel,
    // and `fsync` carries it on to the disk.
    const bool written = (n == 0 || fwrite(sram, 1, n, a.f) == n) && fflush(a.f) == 0 && !ferror(a.f) &&
                         (a.direct || fsync(fileno(a.f)) == 0);
    if (!written) {
        fprintf(stderr, "Unable to write %s\n", t);
        atomic_file_abort(&a);
        return false;
    }
    // The backup is made beside the old file, never by moving it away: a
    // save.srm exists at every moment, whatever step fails.
    if (!a.direct) {
        // `link` fails if its target exists, so the old backup goes first. The link shares the old
        // file's data; once the new file takes the name save.srm, save.srm.bak still names the old
        // data. On a first save there is nothing to back up.
        unlink(b);
        if (exists(f) && link(f, b) != 0 && !copy_file(f, b)) {
            fprintf(stderr, "Unable to rotate %s to %s\n", f, b);
            atomic_file_abort(&a);
            return false;
        }
    }
    if (!atomic_file_commit(&a, true, nullptr, 0)) {
        fprintf(stderr, a.direct ? "Unable to write %s\n" : "Unable to publish %s\n", a.direct ? t : f);
        return false;
    }
    return true;
}

// False also covers the ordinary case of nothing to migrate, so `saves_read_sram` ignores the
// result.
bool saves_migrate_sram(const char* port_name) {
    if (!port_name || !*port_name || strcmp(s_saves.dir, "saves") != 0) return false;
    char dest[PATH_CAP];
    if (!fits(saves_sram_path(dest, sizeof dest), sizeof dest) || exists(dest)) return false;
    char legacy[64];
    // "saves/" and ".srm" take 10 characters, which leaves 53 for the port's name in 64 bytes.
    if (!fits(snprintf(legacy, sizeof legacy, "saves/%s.srm", port_name), sizeof legacy)) {
        fprintf(stderr, "[saves] legacy battery name for '%s' too long; not migrated\n", port_name);
        return false;
    }
    if (strcmp(legacy, dest) == 0) return false;
    size_t n = 0;
    uint8_t* bytes = file_read_all(legacy, UINT64_MAX >> 1, &n, nullptr, 0);
    if (!bytes) return false;  // no legacy file
    saves_make_dirs();
    const bool ok = file_write_atomic(dest, bytes, n, nullptr, 0);
    free(bytes);
    if (!ok) {
        fprintf(stderr, "[saves] could not migrate legacy %s -> %s\n", legacy, dest);
        return false;
    }
    fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, dest);
    return true;
}

void saves_read_sram() {
    uint8_t* sram = nullptr;
    uint32_t size = 0;
    runtime_battery_ram(&sram, &size);
    if (!sram || size == 0) return;
    // Must precede the `stat` below, so that a battery file migrated now is read in the same call.
    if (const PortDescriptor* port = port_descriptor()) saves_migrate_sram(port->name);
    char f[PATH_CAP];
    if (!fits(saves_sram_path(f, sizeof f), sizeof f)) {
        fprintf(stderr, "[saves] battery file name too long\n");
        return;
    }
    struct stat st;
    if (stat(f, &st) != 0) return;  // no battery file yet
    FILE* in = file_fopen_regular(f, UINT64_MAX >> 1, nullptr, nullptr, 0);
    if (!in) {
        fprintf(stderr, "Error reading %s\n", f);
        return;
    }
    // Reads straight into the live battery RAM; after a short read the bytes past the end of the
    // file keep what they held.
    if (fread(sram, 1, size, in) != size) fprintf(stderr, "Error reading %s\n", f);
    fclose(in);
}

bool saves_flush_sram() {
    uint8_t* sram = nullptr;
    uint32_t size = 0;
    runtime_battery_ram(&sram, &size);
    return sram && size > 0 ? saves_write_sram() : true;
}

bool saves_commit_sram() { return saves_flush_sram(); }
