// Seeded random input over edge-case and synthetic tables, with every state
// drawn into pictures of 1x1 up to 1024x896; the invariants are checked
// after every step (run it under the sanitizer build too).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "frontend/settings_menu_driver.h"

namespace {

struct SeededEntropy : MenuEntropy {
    std::mt19937 gen;
    explicit SeededEntropy(uint32_t seed) : gen(seed) {}
    uint32_t next() override { return static_cast<uint32_t>(gen()); }
    bool exhausted() const override { return false; }
};

void report(const char* what) { ADD_FAILURE() << what; }

}  // namespace

TEST(SettingsMenuRandom, InvariantsHoldUnderSeededInput) {
    // ZEP_MENU_RANDOM_TABLES lengthens the run by hand.
    int tables = 400;
    if (const char* env = getenv("ZEP_MENU_RANDOM_TABLES")) tables = atoi(env) > 0 ? atoi(env) : tables;
    SeededEntropy e(0x5e771265u);
    MenuDriveStats stats;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < tables && !HasFailure(); i++) menu_drive_one(e, 400, 1024, 896, report, &stats);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("menu_random tables=%llu steps=%llu draws=%llu pixels=%llu seconds=%.2f\n",
           static_cast<unsigned long long>(stats.tables), static_cast<unsigned long long>(stats.steps),
           static_cast<unsigned long long>(stats.draws), static_cast<unsigned long long>(stats.pixels), secs);
    EXPECT_EQ(stats.tables, static_cast<uint64_t>(tables));
}
