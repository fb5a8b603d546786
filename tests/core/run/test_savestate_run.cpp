// A running cartridge saved at frame 300, run on to frame 600, then loaded
// and run to frame 600 again: both runs must end in the same machine and
// draw the same pictures. Booted the way the headless runner boots a cart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_cart_state_run.h"

namespace {

using namespace cart_state_run;

void run_to(Snes* s, uint32_t last_frame, std::vector<std::string>* digests) {
    while (frame_counter < last_frame) {
        frame(s, frame_counter & 0x0F0);  // some input now and then
        if (frame_counter % 50 == 0) digests->push_back(hex(g_frame, sizeof g_frame) + " " + hex(g_ram, SNES_WRAM_SIZE));
    }
}

}  // namespace

TEST(SaveStateRun, LoadingAtFrame300ReplaysFrames301To600Exactly) {
    Snes* s = boot("demo");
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
