// password_store_read over any save and record offset: the password is
// empty or twelve digits 1..8 in three hyphenated groups; and a password
// written is the one read back.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz_dir.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_model.h"

namespace {

bool well_formed(const char* p) {
    if (!*p) return true;
    if (std::strlen(p) != 14 || p[4] != '-' || p[9] != '-') return false;
    for (int i = 0; i < 14; ++i)
        if (i != 4 && i != 9 && (p[i] < '1' || p[i] > '8')) return false;
    return true;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string save = fuzz_scratch_dir() + "/game.srm";
    // The first two bytes pick the offset (signed, so negative ones come up).
    int16_t off = 0;
    if (size >= 2) {
        std::memcpy(&off, data, 2);
        data += 2;
        size -= 2;
    }
    fuzz_write_file(save, data, size);
    LauncherDescriptor d{};
    d.password_save_path = save.c_str();
    d.password_offset = off;
    static LauncherModel m;
    std::memset(&m, 0, sizeof m);
    m.descriptor = &d;
    password_store_read(&m);
    if (!well_formed(m.password)) std::abort();
    const std::string before = m.password;

    // Write digits taken from the input, then read them back.
    char text[16];
    for (int i = 0; i < 12; ++i) text[i] = char('1' + (i < int(size) ? data[i] % 8 : i % 8));
    text[12] = 0;
    const bool wrote = password_store_write(&m, text);
    if (!wrote) std::abort();
    const std::string want = std::string(text, 4) + "-" + std::string(text + 4, 4) + "-" + std::string(text + 8, 4);
    if (want != m.password) std::abort();
    (void)before;
    return 0;
}
