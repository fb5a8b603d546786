// Helpers shared by the mod runtime's files; nothing outside mods/ uses them.
#pragma once

#include <cstdint>
#include <string>

#include "mods/mods_analysis.h"

enum ModReadStatus : uint8_t {
    MOD_READ_OK,
    MOD_READ_CANNOT_OPEN,
    MOD_READ_NOT_REGULAR,   // a FIFO, device or folder where a file belongs
    MOD_READ_TOO_LARGE,
    MOD_READ_FAILED,
};

// The whole regular file when it holds at most `limit` bytes. Opening never
// blocks, and the size is checked before anything is allocated.
ModReadStatus mods_read_bounded(const std::string& path, uint64_t limit, ModBytes* out);
