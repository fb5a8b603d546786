// Save directories and slot names.
#include "core/saves.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/runtime.h"

namespace {

// Both paths are stored without a trailing separator, since saves_slot_path adds its own "/". An
// empty quick directory means that the quick slot shares the main one.
struct SavesState {
    char dir[SAVES_DIR_MAX + 1] = "saves";
    char quick[SAVES_DIR_MAX + 1] = "";
};
SavesState s_saves;

// The target must hold SAVES_DIR_MAX + 1 bytes; a longer path is cut to fit. "saves//" is stored
// as "saves".
void store_dir(char* out, const char* path) {
    snprintf(out, SAVES_DIR_MAX + 1, "%s", path);
    size_t n = strlen(out);
    // "/" stays "/": the first character is never removed.
    while (n > 1 && (out[n - 1] == '/' || out[n - 1] == '\\')) out[--n] = '\0';
}

// mkdir with an existing directory not counted as a failure.
int make_one(const char* path) {
    if (mkdir(path, 0755) == 0) return 0;
    if (errno == EEXIST) return 0;
    return -1;
}

// mkdir makes one level only, so just the "saves" parent is created on the way: "saves/a" works
// from nothing, while "x/y" needs x to exist. The parent's result is dropped because its failure
// shows up in the second call.
int make_tree(const char* dir) {
    if (strncmp(dir, "saves/", 6) == 0) make_one("saves");
    return make_one(dir);
}

}  // namespace

void saves_set_dir(const char* path) {
    if (!path || !*path) {
        snprintf(s_saves.dir, sizeof s_saves.dir, "saves");
        return;
    }
    store_dir(s_saves.dir, path);
}

const char* saves_dir() { return s_saves.dir; }

void saves_set_quick_dir(const char* path) {
    if (!path || !*path) {
        s_saves.quick[0] = '\0';
        return;
    }
    store_dir(s_saves.quick, path);
}

const char* saves_quick_dir() { return s_saves.quick; }

int saves_make_dirs() {
    int rc = make_tree(s_saves.dir);
    if (s_saves.quick[0] && strcmp(s_saves.quick, s_saves.dir) != 0) rc = make_tree(s_saves.quick);
    return rc;
}

// Returns what snprintf returns, the length of the full path, so a result of size or more means it
// was cut; -1 means there was no buffer. The prefix wins over the name and is used as it stands:
// for slot 3, prefix "ab_" gives "saves/ab_3.sav", name "ab" gives "saves/ab_save3.sav".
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
