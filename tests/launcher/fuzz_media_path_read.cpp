// media_path_read over any file: false, or a line that names a present
// file, holds no CR, LF or NUL, and fits the 1,024-byte output.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz_dir.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string dir = fuzz_scratch_dir();
    static const std::string cfg = dir + "/rom.cfg";
    static const bool made = [] {
        // Files a line can name; the folder stands for "not a file".
        fuzz_write_file(dir + "/a.sfc", "a", 1);
        fuzz_write_file(dir + "/b c.smc", "b", 1);
        std::system(("mkdir -p '" + dir + "/folder'").c_str());
        launcher_exe_dir_override(dir.c_str());
        return true;
    }();
    (void)made;
    fuzz_write_file(cfg, data, size);
    char out[1024];
    std::memset(out, 0x5A, sizeof out);
    out[sizeof out - 1] = 0;
    const bool got = media_path_read(cfg.c_str(), out);
    if (got) {
        const size_t n = strnlen(out, sizeof out);
        if (n == 0 || n >= sizeof out) std::abort();
        if (std::strpbrk(out, "\r\n")) std::abort();
        if (!launcher_file_present(out)) std::abort();
    }
    return 0;
}
