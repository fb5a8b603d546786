// Tests that need a window: skipped without a display unless the test
// command requires one (it starts its own Xvfb).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool launcher_display_required() {
    const char* v = std::getenv("ZEP_REQUIRE_DISPLAY");
    return v && v[0] && v[0] != '0';
}

#define LAUNCHER_NEEDS_DISPLAY()                                                 \
    do {                                                                         \
        const char* dpy = std::getenv("DISPLAY");                                \
        if (!(dpy && *dpy) && !launcher_display_required()) GTEST_SKIP() << "no display"; \
    } while (0)
