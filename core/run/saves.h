// The runtime's save directories and the names of its state slots. Slot 12
// is the quick slot, kept in the quick-save directory when one is set.
// Names come from the port's save prefix, else its name, else a plain form.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SAVES_QUICK_SLOT = 12;
constexpr size_t SAVES_DIR_MAX = 95;  // characters kept of a directory

// Null or empty restores "saves"; else the path with trailing '/' and '\'
// removed (never its first character). A path longer than 95 characters
// is refused with a message and the directory stays as it was: a cut name
// would put the files somewhere the caller never named. False when refused.
bool saves_set_dir(const char* path);
const char* saves_dir();
// The same for the quick-save directory; null or empty clears it.
bool saves_set_quick_dir(const char* path);
const char* saves_quick_dir();
// Creates "saves" when a directory lies under it, then the saves directory,
// then likewise the quick-save directory when it is set and differs; mode
// 0755. The result of the last mkdir (an existing directory counts as 0).
int saves_make_dirs();
// Formats the slot's state-file name; the snprintf length (at or above
// `size` when cut, negative on error).
int saves_slot_path(int32_t slot, char* buffer, size_t size);

// Saves (operation 1) or loads (anything else) the slot's state file:
// makes the directories, prints "*** Saving slot N: name" on standard
// output, logs it through the host log and runs the state-file writer or
// reader. A name that does not fit 128 bytes is refused with a message.
bool saves_slot_io(int32_t operation, int32_t slot);

// --- battery RAM: "<saves dir>/save.srm" ---
// Formats the name; the snprintf length, as saves_slot_path.
int saves_sram_path(char* buffer, size_t size);
// Writes battery RAM to save.srm.tmp, syncs it, keeps the old save.srm as
// save.srm.bak (a hard link, else a copy) and renames the new file over
// save.srm, so a save.srm exists at every moment. False, with a message,
// when any step fails; battery RAM itself is never changed.
bool saves_write_sram();
// Migrates a legacy battery file first (with a port), then reads save.srm
// into battery RAM; missing: nothing; short: "Error reading" and what was
// read is kept.
void saves_read_sram();
// Copies "saves/<name>.srm" to save.srm once, while the saves directory is
// "saves" and save.srm does not exist yet; through a synced temporary file,
// reported only when it succeeded. The legacy file stays.
bool saves_migrate_sram(const char* port_name);
// saves_write_sram when battery RAM exists, else true.
bool saves_flush_sram();
bool saves_commit_sram();
