// The runtime's save directories and the names of its state slots. Slot 12
// is the quick slot, kept in the quick-save directory when one is set.
// Names come from the port's save prefix, else its name, else a plain form.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SAVES_QUICK_SLOT = 12;
constexpr size_t SAVES_DIR_MAX = 95;  // characters kept of a directory

// Null or empty restores "saves"; else the path cut to 95 characters with
// trailing '/' and '\' removed (never its first character).
void saves_set_dir(const char* path);
const char* saves_dir();
// The same for the quick-save directory; null or empty clears it.
void saves_set_quick_dir(const char* path);
const char* saves_quick_dir();
// Creates "saves" when a directory lies under it, then the saves directory,
// then likewise the quick-save directory when it is set and differs; mode
// 0755. The result of the last mkdir (an existing directory counts as 0).
int saves_make_dirs();
// Formats the slot's state-file name; the snprintf length (at or above
// `size` when cut, negative on error).
int saves_slot_path(int32_t slot, char* buffer, size_t size);
