// The mod system's own file layer: the steps of an install and of the
// state file's write, each reported to a test seam first so that a test can
// stop a process between any two of them and look at what a crash leaves.
//
// Failures return false with errno set; nothing here prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Test seam: `step` runs before each named step ("state-open", "state-write",
// "state-sync", "state-rename", "state-dirsync", "stage-mkdir",
// "stage-file", "stage-sync", "publish-mkdir", "publish-swap",
// "publish-rename", "publish-restore", "publish-dirsync", "old-remove",
// "incoming-write"). A non-zero result fails the step with that errno.
struct ModsFsSeam {
    int (*step)(void* user, const char* step);
    void* user;
};
void mods_fs_set_seam(const ModsFsSeam* seam);
// 0 to go on, else the errno the seam wants the step to fail with.
int mods_fs_step(const char* step);

// Nanoseconds since 1970, for the names of staging folders and incoming files.
std::string mods_fs_ticks();

// A folder made fresh: an existing entry of that name fails (EEXIST).
bool mods_fs_mkdir_fresh(const std::string& path);
// All missing parents and the folder itself; an existing folder is fine.
bool mods_fs_mkdirs(const std::string& path);
// Writes `size` bytes to a new file `path` (O_CREAT|O_EXCL|O_NOFOLLOW),
// synced before it is closed. A failed write removes the file.
bool mods_fs_write_new(const std::string& path, const void* data, size_t size);
// Removes a folder with everything in it, never following a link; a
// missing path is success.
bool mods_fs_remove_all(const std::string& path);
// fsync of a folder (its entries' names).
bool mods_fs_sync_dir(const std::string& path);
// Swaps two existing entries in one step (renameat2 RENAME_EXCHANGE).
// False with errno EINVAL or ENOSYS where the file system cannot.
bool mods_fs_exchange(const std::string& a, const std::string& b);
// The parent folder of a path ("." for a bare name).
std::string mods_fs_parent(const std::string& path);
// The system's message for an errno value.
std::string mods_fs_message(int err);
