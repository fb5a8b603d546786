// Seeded random mutation of the widescreen renderer's inputs: whatever the
// image, guest RAM and registers hold, tracking, the hooks and the
// composition at random even widths read nothing outside the image, work
// RAM, the VRAM slots, the object lists or the row. Brief
// here; ZEP_WS_MUTATION_ROUNDS=N runs longer by hand (fuzz_widescreen is
// the same driver under libFuzzer).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/util/env_switch.h"
#include "ppu/widescreen/widescreen.h"
#include "widescreen_mutation.h"

// A digest of every frame the drive composes; `composed` counts them.
static uint64_t composed_digest(const std::vector<uint8_t>& data, int* composed) {
    uint64_t digest = 1469598103934665603ull;
    *composed = 0;
    ws_mutation_drive(data.data(), data.size(), [&](uint16_t width_seed, uint8_t flags) {
        const int width = 256 + 2 * (width_seed % 385);
        std::vector<uint32_t> out(size_t(width) * 224, 0xDEADBEEFu);
        widescreen_compose(out.data(), width, flags & 1);
        for (uint32_t px : out) digest = (digest ^ px) * 1099511628211ull;
        ++*composed;
    });
    return digest;
}

TEST(WidescreenMutation, MutatedFixturesStayInBounds) {
    uint64_t rounds = 60;
    uint64_t asked = 0;
    if (env_u64("ZEP_WS_MUTATION_ROUNDS", &asked) && asked > 0) rounds = asked;
    std::mt19937 rng(26);
    std::vector<uint8_t> data;
    int frames = 0;
    for (uint64_t k = 0; k < rounds; ++k) {
        data.resize(rng() % 1500);
        for (uint8_t& b : data) b = uint8_t(rng());
        // The same input twice gives the same pictures: nothing of the
        // previous run, and no unset value, reaches the composition.
        int first_count = 0, second_count = 0;
        const uint64_t first = composed_digest(data, &first_count);
        EXPECT_EQ(composed_digest(data, &second_count), first) << "round " << k;
        EXPECT_EQ(second_count, first_count) << "round " << k;
        frames += first_count;
    }
    EXPECT_GT(frames, 0) << "no round reached the composition";
}
