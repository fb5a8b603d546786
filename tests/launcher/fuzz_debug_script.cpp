// Any HUX_SCRIPT text, run without a window or a model: commands that need
// the model stay queued, the rest are consumed, and nothing reads past the
// 64 kept commands.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "launcher/launcher_debug_script.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == 0) c = ';';
    // No screenshots from a fuzz run: shot: needs a window, and there is none.
    debug_script_load_text(text.c_str());
    const int count = debug_script_count();
    if (count < 0 || count > 64) abort();
    for (int i = 0; i < 80; ++i) {
        const int before = debug_script_next();
        if (run_script_command(nullptr, nullptr)) break;
        if (debug_script_next() < before || debug_script_next() > count) abort();
        if (debug_script_next() == before) break;  // held for the model
    }
    debug_script_load_text(nullptr);
    return 0;
}
