/*
 * Tests whether a path opens as a regular file and copies text into fixed-size buffers.
 */
#include <cstdint>
#include <cstring>

#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/launcher_internal.h"

bool launcher_file_present(const char* path) {
    if (!path || !*path) return false;
    const int fd = file_open_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void launcher_copy_text(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return;
    if (!src) src = "";
    // Leaves room for the terminator: size 4 cuts "abcdef" to "abc".
    const size_t n = strnlen(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}
