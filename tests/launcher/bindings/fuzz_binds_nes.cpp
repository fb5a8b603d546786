// The NES keybinds reader over any bytes: keys stay scancodes.
#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/fuzz_dir.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_scratch_dir() + "/absent_keybinds.ini";
    nes_keybinds_unload();
    nes_keys_get(nullptr, 0, 0);  // load the defaults without a file
    nes_keybinds_parse(reinterpret_cast<const char*>(data), size);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 8; ++i) FUZZ_CHECK(nes_keys_get(path.c_str(), p, i) >= 0 && nes_keys_get(path.c_str(), p, i) < 512);
    for (int a = 0; a < 12; ++a) FUZZ_CHECK(nes_camera_get(path.c_str(), a) >= 0 && nes_camera_get(path.c_str(), a) < 512);
    return 0;
}
