// The benches that boot a cart of the build tree: the image path (an
// environment variable when `env` is given and set, else
// <build>/carts/<cart>.sfc beside the bench's own folder) and the headless
// port they run it on.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"

inline std::string bench_cart_image(const char* env, const char* cart) {
    if (const char* p = env ? std::getenv(env) : nullptr) return p;
    const std::string file = std::string("carts/") + cart + ".sfc";
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return file;
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));  // <build>/bench
    return dir.substr(0, dir.rfind('/')) + "/" + file;
}

// The port of the headless runner under `name`, with or without rendering.
inline PortDescriptor bench_port(const char* name, bool render) {
    return PortDescriptor{
        .name = name,
        .on_boot = port_on_boot,
        .run_frame = port_run_frame,
        .render_frame = render ? port_render_frame : nullptr,
        .reserved = 0,
        .save_prefix = name,
        .save_extra = nullptr,
        .load_extra = nullptr,
        .after_load = nullptr,
        .reset = port_reset,
    };
}
