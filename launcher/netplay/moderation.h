// The user's own list of players to ignore or block online, kept in
// "moderation.ini" and held in memory, one list per process.
//
// Players are keyed by the lobby server's opaque account id; the name
// beside it is only a label for whoever reads the file. Ignored players'
// chat is hidden; blocked players are hidden everywhere and their ids go
// to the lobby server so that the matchmaker never pairs them with the
// user. Every change is written through at once (the file is replaced
// whole, never half-written); nothing is written before the list was
// loaded, so a launcher that never loaded it cannot overwrite the user's
// file. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;

constexpr int MODERATION_CAPACITY = 512;
constexpr int MODERATION_IGNORED = 1;
constexpr int MODERATION_BLOCKED = 2;

struct ModerationEntry {
    char id[40];     // the key: at most 39 bytes, compared exactly
    char label[64];  // last known name, never matched
    int32_t kind;    // MODERATION_IGNORED or MODERATION_BLOCKED
};
static_assert(sizeof(ModerationEntry) == 108, "moderation entry is 108 bytes");

// Empties the list, marks it loaded and reads "<dir>/moderation.ini" (dir
// null or empty: "."); a missing file leaves the list empty.
void moderation_load(const char* dir);
// Rewrites the file: 0, or -1 before a load or when it cannot be written
// (the reason is kept for moderation_push_blocked to show).
int moderation_save();
// Adds, relabels, re-kinds (kind 1 or 2) or removes (kind 0) the entry of
// `id`, then saves. An id that could not be read back from the file (empty,
// over 39 bytes, holding a control byte or '=', or starting with '[', '#',
// ';' or a blank) is refused; control bytes in the label become spaces.
void moderation_set(const char* id, const char* label, int kind);
int moderation_kind(const char* id);  // of the first entry with the id; 0 if none
bool moderation_is_listed(const char* id);
bool moderation_is_blocked(const char* id);
int moderation_count();
// 0 outside 0..count-1; else copies what it has buffers for and returns 1.
int moderation_get(int index, char* id, size_t id_size, char* label, size_t label_size, int* kind);
// The blocked ids in list order joined by ';'. Writes whole ids while they
// fit (a null buffer or size 0 writes nothing); returns the whole length.
size_t moderation_blocked_ids(char* out, size_t size);
// Sends the blocked ids to the lobby server when they changed since the
// last send on this connection; shows a failed save in the status line.
// The netplay page calls it every frame.
void moderation_push_blocked(LauncherModel* model);
// In place: leading spaces and tabs, trailing spaces, tabs, CR and LF.
char* moderation_trim(char* text);
