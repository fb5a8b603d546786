// rom.cfg's reader over any bytes and any buffer size.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "fuzz_quiet.h"
#include "host/host_cmdline.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const QuietStderr quiet;
    const size_t caps[] = {1, 2, 16, HOST_PATH_SIZE};
    for (size_t cap : caps) {
        char buf[HOST_PATH_SIZE];
        memset(buf, 'Z', sizeof buf);
        const int ok = rom_cfg_parse(reinterpret_cast<const char*>(data), size, buf, cap);
        const size_t n = strnlen(buf, cap);
        if (n >= cap) abort();  // always terminated inside the buffer
        if (ok != (n > 0)) abort();
        if (ok && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || memchr(buf, '\n', n))) abort();
        if (ok && memcmp(buf, data, n) != 0) abort();  // the first line, never cut
    }
    return 0;
}
