// A cartridge booted the way the headless runner boots one, with the
// frontend's save and load around the state blob: for tests that save a
// running machine, run on, load and run again. One boot per process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "core/deadline.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/run/savestate.h"
#include "core/snes.h"
#include "cpu/fiber.h"
#include "ppu/ppu.h"
#include "tools/headless_runner.h"

namespace cart_state_run {

inline PortDescriptor g_port = [] {
    PortDescriptor p = headless_port("cart_state_run");
    p.save_prefix = "test";
    return p;
}();

alignas(16) inline uint32_t g_frame[256 * 224];

inline std::string hex(const void* p, size_t n) {
    uint8_t d[32];
    sha256(p, n, d);
    char h[65];
    digest_hex(d, 32, h);
    return h;
}

// What the frontend's state file keeps beside the blob.
struct Saved {
    std::vector<uint8_t> blob;
    uint32_t resume_pc;
    uint8_t wai, parity, nmi_pending;
};

inline Saved save() {
    Saved s;
    s.blob.resize(size_t(savestate_size_bound()));
    s.blob.resize(size_t(savestate_capture(s.blob.data(), s.blob.size())));
    s.resume_pc = frame_resume_pc();
    s.wai = frame_wai();
    s.parity = snes_field_parity();
    s.nmi_pending = snes_nmi_pending();
    return s;
}

inline bool load(const Saved& s) {
    fiber_discard();
    if (!savestate_restore(s.blob.data(), s.blob.size())) return false;
    frame_set_resume_pc(s.resume_pc);
    frame_set_wai(s.wai);
    snes_set_field_parity(s.parity);
    snes_set_nmi_pending(s.nmi_pending);
    next_deadline = 0;
    return true;
}

// Boots ZEP_TEST_CARTS_DIR/<name>.sfc; null when it cannot.
inline Snes* boot(const char* name) {
    const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    static std::vector<uint8_t> image(4 << 20);  // lives until exit, as the runtime asks
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    set_port_descriptor(&g_port);
    return runtime_boot(image.data(), uint32_t(image.size()));
}

// Runs one frame as the frontend does (controller word `pad`) and draws it.
inline void frame(Snes* s, uint32_t pad) {
    frame_entry(pad);
    ppu_set_output(s->ppu, g_frame, 1024, 1);
    port_render_frame();
}

}  // namespace cart_state_run
