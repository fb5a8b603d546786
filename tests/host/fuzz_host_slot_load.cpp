// The save-state menu's slot loader over damaged slots: a real complete
// state of a booted cart with bytes changed, cut or extended as the input
// says. A refused slot must leave the machine exactly as it was; one that
// loads must leave a machine that still runs a frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/checksum.h"
#include "core/console_state.h"
#include "core/frame_runner.h"
#include "core/runtime.h"
#include "core/snes.h"
#include "fuzz/fuzz_entry.h"
#include "host/savemenu.h"
#include "tools/headless_runner.h"

namespace {

PortDescriptor s_port = [] {
    PortDescriptor p = headless_port("fuzz_slot");
    p.save_prefix = "fz";
    return p;
}();

std::vector<uint8_t> s_image, s_state;

bool setup() {
    static int done = -1;
    if (done >= 0) return done == 1;
    done = 0;
    FILE* f = fopen(ZEP_TEST_CARTS_DIR "/counter.sfc", "rb");
    if (!f) return false;
    s_image.assign(1 << 20, 0);
    s_image.resize(fread(s_image.data(), 1, s_image.size(), f));
    fclose(f);
    set_port_descriptor(&s_port);
    if (!runtime_boot(s_image.data(), uint32_t(s_image.size()))) return false;
    for (int i = 0; i < 5; ++i) frame_entry(0);
    s_state.resize(size_t(console_snapshot_bound()));
    s_state.resize(size_t(console_snapshot_capture(s_state.data(), s_state.size())));
    done = s_state.empty() ? 0 : 1;
    return done == 1;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (!setup() || size < 2) return 0;
    // Restore a known machine first so that every input starts alike.
    if (!host_savemenu_load_bytes(s_state.data(), s_state.size())) abort();
    std::vector<uint8_t> slot = s_state;
    // First byte: the length change; then (offset, value) triples.
    const int cut = int(data[0]) - 128;
    if (cut < 0)
        slot.resize(slot.size() - size_t(-cut) * 97);
    else if (cut > 100)
        slot.resize(slot.size() + size_t(cut - 100), 0xA5);
    for (size_t i = 1; i + 3 <= size; i += 3) {
        const size_t at = (size_t(data[i]) << 8 | data[i + 1]) * slot.size() / 65536;
        if (at < slot.size()) slot[at] = data[i + 2];
    }
    uint8_t before[32], after[32];
    sha256(g_ram, SNES_WRAM_SIZE, before);
    const uint32_t frame = frame_counter;
    if (!host_savemenu_load_bytes(slot.data(), slot.size())) {
        sha256(g_ram, SNES_WRAM_SIZE, after);
        if (memcmp(before, after, 32) != 0 || frame_counter != frame) abort();
    }
    frame_entry(0);
    return 0;
}
