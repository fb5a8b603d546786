// The save-state menu's slot loader over damaged slots: a real complete
// state of a booted cart with bytes changed, cut or extended as the input
// says. A refused slot must leave the machine exactly as it was. Built twice:
// host_slot_load checks the loader alone (fast enough for millions of
// inputs); host_slot_frame (SLOT_FUZZ_RUN_FRAME) also runs a frame after a
// slot that loads, when the input ends one byte past a triple, to show the
// machine it leaves still runs.
//
// The console is booted once, on the demo cart (its frames idle in WAI, so a
// frame costs little). Each input starts from the same machine: the known
// state is loaded again only after an input changed the machine, since a
// refused slot must leave it as it was (which is what is checked).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/run/console_state.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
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

std::vector<uint8_t> s_image, s_state, s_ram;
bool s_dirty = true;  // the machine may differ from s_state

bool setup() {
    static int done = -1;
    if (done >= 0) return done == 1;
    done = 0;
    FILE* f = fopen(ZEP_TEST_CARTS_DIR "/demo.sfc", "rb");
    if (!f) return false;
    s_image.assign(4 << 20, 0);
    s_image.resize(fread(s_image.data(), 1, s_image.size(), f));
    fclose(f);
    set_port_descriptor(&s_port);
    if (!runtime_boot(s_image.data(), uint32_t(s_image.size()))) return false;
    for (int i = 0; i < 5; ++i) frame_entry(0);
    s_state.resize(size_t(console_snapshot_bound()));
    s_state.resize(size_t(console_snapshot_capture(s_state.data(), s_state.size())));
    done = s_state.empty() ? 0 : 1;
    if (done && !host_savemenu_load_bytes(s_state.data(), s_state.size())) done = 0;
    s_ram.assign(g_ram, g_ram + SNES_WRAM_SIZE);
    s_dirty = false;
    return done == 1;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    if (!setup() || size < 2) return 0;
    if (s_dirty) {
        if (!host_savemenu_load_bytes(s_state.data(), s_state.size())) abort();
        s_dirty = false;
    }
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
    if (slot == s_state) return 0;  // the known state itself: nothing to learn
    const uint32_t frame = frame_counter;
    if (!host_savemenu_load_bytes(slot.data(), slot.size())) {
        if (memcmp(g_ram, s_ram.data(), SNES_WRAM_SIZE) != 0 || frame_counter != frame) abort();
        return 0;
    }
    s_dirty = true;
#ifdef SLOT_FUZZ_RUN_FRAME
    // A frame costs far more than a load: it runs after a load only when
    // the input asks for it, with one byte past its last triple.
    if ((size - 1) % 3 == 1) frame_entry(0);
#endif
    return 0;
}
