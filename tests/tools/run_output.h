// Runs a shell command line and returns what it printed on standard output,
// failing the current test when it does not exit with status 0.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

inline std::string run_output(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start: " << cmd;
        return {};
    }
    std::string out;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
    EXPECT_EQ(pclose(p), 0) << cmd << "\n" << out;
    return out;
}
