// The state loaders over damaged states. A good state of the booted console
// is captured once; each input is a list of edits to it (4 bytes each: the
// low two bits of the first pick set, insert, delete or truncate, the other
// three bytes the offset, the first byte also the value), applied in order.
// The input's first byte chooses the file form (header and stream, through
// state_file_load) or the bare stream (savestate_restore). A refused state
// leaves the machine as it was; an accepted one must leave it runnable, so
// a frame is run after it. Editing a real state reaches far deeper into the
// block readers than random bytes would.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/run/savestate.h"
#include "core/snes.h"
#include "frontend/state_files.h"
#include "fuzz/fuzz_entry.h"

namespace {
struct Base {
    std::vector<uint8_t> file;  // a state file as state_file_save writes it
    std::string path;
};

Base& base() {
    static Base b = [] {
        Base out;
        std::freopen("/dev/null", "w", stdout);
        if (!runtime_boot(nullptr, 0)) return out;
        frame_entry(0);
        out.path = "/tmp/zep_fuzz_state_" + std::to_string(getpid());
        if (state_file_save(out.path.c_str(), 7)) {
            if (FILE* f = std::fopen(out.path.c_str(), "rb")) {
                uint8_t buf[65536];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.file.insert(out.file.end(), buf, buf + n);
                std::fclose(f);
            }
        }
        return out;
    }();
    return b;
}
}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    Base& b = base();
    if (b.file.size() <= 32 || size == 0) return 0;
    const bool file_form = data[0] & 1;
    std::vector<uint8_t> st = file_form ? b.file : std::vector<uint8_t>(b.file.begin() + 32, b.file.end());
    for (size_t i = 1; i + 4 <= size && !st.empty(); i += 4) {
        const size_t at = (size_t(data[i + 1]) << 16 | size_t(data[i + 2]) << 8 | data[i + 3]) % st.size();
        switch (data[i] & 3) {
        case 0: st[at] = data[i]; break;
        case 1: st.insert(st.begin() + long(at), data[i]); break;
        case 2: st.erase(st.begin() + long(at)); break;
        case 3: st.resize(at); break;
        }
    }
    bool loaded = false;
    if (file_form) {
        FILE* f = std::fopen(b.path.c_str(), "wb");
        if (!f) return 0;
        if (!st.empty()) std::fwrite(st.data(), 1, st.size(), f);
        std::fclose(f);
        int32_t frame = 0;
        loaded = state_file_load(b.path.c_str(), &frame) == 1;
    } else {
        loaded = savestate_restore(st.data(), st.size()) != 0;
    }
    if (loaded) frame_entry(0);
    return 0;
}
