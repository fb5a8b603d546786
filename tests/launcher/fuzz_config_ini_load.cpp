// config_ini_load over any text: only schema fields change, each to a value
// its row allows, and texts stay terminated.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "fuzz_dir.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_settings.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/config.ini";
    // The first byte opens or closes the eight gates; the rest is the file.
    const uint8_t gates = size ? data[0] : 0;
    fuzz_write_file(path, size ? data + 1 : data, size ? size - 1 : 0);
    LauncherDescriptor d{};
    d.platform_name = "SUPER NINTENDO";
    d.config_path = path.c_str();
    d.shader = gates & 1;
    d.display_aspect = (gates >> 1) & 1;
    d.frame_blending = (gates >> 2) & 1;
    d.vsync = (gates >> 3) & 1;
    d.renderer_choice = (gates >> 4) & 1;
    d.msu1 = (gates >> 5) & 1;
    d.run_ahead = (gates >> 6) & 1;
    d.rewind = (gates >> 7) & 1;

    static LauncherSettings before, after;
    std::memset(&before, 0xA5, sizeof before);  // a value no row allows, so a change shows
    for (int i = 0; i < CONFIG_INI_ROWS; ++i) {
        const ConfigIniSchema& row = config_ini_schema()[i];
        if (row.type == CONFIG_TEXT) reinterpret_cast<char*>(&before)[row.offset] = 0;
    }
    after = before;
    config_ini_load(&after, &d);

    const char* a = reinterpret_cast<const char*>(&before);
    const char* b = reinterpret_cast<const char*>(&after);
    bool in_row[sizeof(LauncherSettings)] = {};
    for (int i = 0; i < CONFIG_INI_ROWS; ++i) {
        const ConfigIniSchema& row = config_ini_schema()[i];
        for (uint32_t k = 0; k < row.size; ++k) in_row[row.offset + k] = true;
        if (std::memcmp(a + row.offset, b + row.offset, row.size) == 0) continue;
        if (row.gate != CONFIG_NO_GATE) {
            int32_t flag;
            std::memcpy(&flag, reinterpret_cast<const char*>(&d) + row.gate, sizeof flag);
            if (!flag) std::abort();  // a closed gate let a value in
        }
        if (row.type == CONFIG_TEXT) {
            if (!std::memchr(b + row.offset, 0, row.size)) std::abort();
        } else {
            int32_t v;
            std::memcpy(&v, b + row.offset, sizeof v);
            if (v < row.min || v > row.max) std::abort();
        }
    }
    for (size_t k = 0; k < sizeof(LauncherSettings); ++k)
        if (!in_row[k] && a[k] != b[k]) std::abort();
    return 0;
}
