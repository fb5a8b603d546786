// Crash drill: armed by any non-empty ORVIK_CRASH_TEST, it fires from the
// 120th call on. Each case runs in a fresh child so that the drill reads its
// variable anew.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/host_log.h"

namespace {

void tick(int times) {
    for (int k = 0; k < times; ++k) host_crash_test_tick();
}

TEST(CrashDrillDeathTest, DieExitsThroughTheFatalExitOnCall120) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORVIK_CRASH_TEST", "die", 1);
            tick(119);
            fprintf(stderr, "alive after 119\n");
            tick(1);
            fprintf(stderr, "drill returned\n");
            _exit(99);
        },
        ::testing::ExitedWithCode(1),
        "^alive after 119\n\\[host [^]]*\\] ORVIK_CRASH_TEST firing \\(mode=die\\)\n"
        "fake fatal: ORVIK_CRASH_TEST=die drill\n$");
}

TEST(CrashDrillDeathTest, ValueZeroStillArmsAndCrashes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ORVIK_CRASH_TEST", "0", 1);
            // No crash handler here: the drill must stop the process itself.
            signal(SIGSEGV, SIG_DFL);
            tick(119);
            fprintf(stderr, "alive after 119\n");
            tick(1);
            _exit(99);
        },
        ::testing::KilledBySignal(SIGSEGV), "alive after 119\n.*firing \\(mode=0\\)");
}

TEST(CrashDrillDeathTest, UnsetOrEmptyNeverFires) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EXIT(
            {
                if (value) setenv("ORVIK_CRASH_TEST", value, 1);
                else unsetenv("ORVIK_CRASH_TEST");
                tick(1000);
                fprintf(stderr, "done\n");
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "^done\n$")
            << (value ? "empty" : "unset");
    }
}

}  // namespace
