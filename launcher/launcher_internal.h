// Helpers shared inside launcher/.
#pragma once

#include <cstddef>

// True when `path` is non-empty and names a regular file that opens for
// reading. Never blocks: a FIFO or a device is not a file.
bool launcher_file_present(const char* path);

// Copies `src` (null as "") into `dst`, cut to size - 1 and terminated.
void launcher_copy_text(char* dst, size_t size, const char* src);
