// Seeded random mutation of the widescreen renderer's inputs: whatever the
// image, guest RAM and registers hold, tracking, the hooks and the
// composition at random even widths read nothing outside the image, work
// RAM, the VRAM slots, the object lists or the row. Brief
// here; ZEP_WS_MUTATION_ROUNDS=N runs longer by hand (fuzz_widescreen is
// the same driver under libFuzzer).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/env_switch.h"
#include "widescreen_mutation.h"

TEST(WidescreenMutation, MutatedFixturesStayInBounds) {
    uint64_t rounds = 60;
    uint64_t asked = 0;
    if (env_u64("ZEP_WS_MUTATION_ROUNDS", &asked) && asked > 0) rounds = asked;
    std::mt19937 rng(26);
    std::vector<uint8_t> data;
    for (uint64_t k = 0; k < rounds; ++k) {
        data.resize(rng() % 1500);
        for (uint8_t& b : data) b = uint8_t(rng());
        ws_mutation_drive(data.data(), data.size(), ws_mutation_compose);
    }
    SUCCEED();
}
