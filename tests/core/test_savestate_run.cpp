// A running cartridge saved at frame 300, run on to frame 600, then loaded
// and run to frame 600 again: both runs must end in the same machine and
// draw the same pictures. Booted the way the headless runner boots a cart.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/deadline.h"
#include "core/frame_runner.h"
#include "core/runtime.h"
#include "core/savestate.h"
#include "core/snes.h"
#include "cpu/fiber.h"
#include "ppu/ppu.h"

namespace {

PortDescriptor s_port = {
    .name = "test_savestate_run",
    .on_boot = port_on_boot,
    .run_frame = port_run_frame,
    .render_frame = port_render_frame,
    .reserved = 0,
    .save_prefix = "test",
    .save_extra = nullptr,
    .load_extra = nullptr,
    .after_load = nullptr,
    .reset = port_reset,
};

alignas(16) uint32_t s_frame[256 * 224];

std::string hex(const void* p, size_t n) {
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

Saved save() {
    Saved s;
    s.blob.resize(size_t(savestate_size_bound()));
    s.blob.resize(size_t(savestate_capture(s.blob.data(), s.blob.size())));
    s.resume_pc = frame_resume_pc();
    s.wai = frame_wai();
    s.parity = snes_field_parity();
    s.nmi_pending = snes_nmi_pending();
    return s;
}

bool load(const Saved& s) {
    fiber_discard();
    if (!savestate_restore(s.blob.data(), s.blob.size())) return false;
    frame_set_resume_pc(s.resume_pc);
    frame_set_wai(s.wai);
    snes_set_field_parity(s.parity);
    snes_set_nmi_pending(s.nmi_pending);
    next_deadline = 0;
    return true;
}

void run_to(Snes* s, uint32_t last_frame, std::vector<std::string>* digests) {
    while (frame_counter < last_frame) {
        frame_entry(frame_counter & 0x0F0);  // some input now and then
        ppu_set_output(s->ppu, s_frame, 1024, 1);
        port_render_frame();
        if (frame_counter % 50 == 0) digests->push_back(hex(s_frame, sizeof s_frame) + " " + hex(g_ram, SNES_WRAM_SIZE));
    }
}

}  // namespace

TEST(SaveStateRun, LoadingAtFrame300ReplaysFrames301To600Exactly) {
    const std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    static std::vector<uint8_t> image(4 << 20);
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    set_port_descriptor(&s_port);
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    ASSERT_NE(s, nullptr);

    std::vector<std::string> first, again;
    run_to(s, 300, &first);
    // Saved between frames, as the frontend does, and run straight on.
    const Saved at300 = save();
    ASSERT_GT(at300.blob.size(), size_t(SAVESTATE_TAIL));
    first.clear();
    run_to(s, 600, &first);
    const std::string end_state = hex(g_ram, SNES_WRAM_SIZE);

    ASSERT_TRUE(load(at300));
    EXPECT_EQ(frame_counter, 300u);
    run_to(s, 600, &again);
    EXPECT_EQ(first, again);
    EXPECT_EQ(hex(g_ram, SNES_WRAM_SIZE), end_state);
    ASSERT_EQ(first.size(), 6u);
}
