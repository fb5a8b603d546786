// The bad-bank trap on a LoROM cart through the headless runner: a LoROM
// image runs its code in banks $00-$3F and $80-$BF, and this cart also
// calls a routine in work RAM at $7E:2000; the trap (banks $40-$7D and
// $C0-$FF, where a HiROM image keeps its code) stays quiet for all of it.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/run_output.h"

TEST(TrapCart, BadBankTrapLeavesALoromCartRunning) {
    const std::string out = run_output(std::string("ORVIK_TRAP_BADPB=1 ") + ZEP_CART_RUN + " " + ZEP_TEST_CARTS_DIR +
                                       "/coverage_gaps.sfc --frames 10 2>&1");
    EXPECT_EQ(out.find("[trap-badpb]"), std::string::npos) << out;
    EXPECT_NE(out.find("frames=10"), std::string::npos) << out;
}
