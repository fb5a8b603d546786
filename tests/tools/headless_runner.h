// What the headless runners (zep_cart_run and zep_host_run) share: the
// port descriptor they boot with and their key=value digest lines, so that
// their outputs compare line for line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/util/checksum.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"

// The console's own frame runner and renderer, nothing of the port's.
inline PortDescriptor headless_port(const char* name) {
    PortDescriptor p{};
    p.name = name;
    p.on_boot = port_on_boot;
    p.run_frame = port_run_frame;
    p.render_frame = port_render_frame;
    p.save_prefix = name;
    p.reset = port_reset;
    return p;
}

constexpr int CART_FRAME_W = 256;
constexpr int CART_FRAME_H = 224;
constexpr uint32_t CART_FRAME_PITCH = 1024;

inline void cart_hex_digest(const void* data, size_t size, char out[65]) {
    uint8_t d[32];
    sha256(data, size, d);
    digest_hex(d, 32, out);
}

// "hash_at=N frame_sha256=<hex> wram_sha256=<hex>"
inline void cart_print_hash_at(long frame, const void* picture, size_t picture_size, const void* wram,
                               size_t wram_size) {
    char frame_hex[65], wram_hex[65];
    cart_hex_digest(picture, picture_size, frame_hex);
    cart_hex_digest(wram, wram_size, wram_hex);
    std::printf("hash_at=%ld frame_sha256=%s wram_sha256=%s\n", frame, frame_hex, wram_hex);
}

// "frames=", "frame_sha256=", "wram_sha256=" and "master=" lines.
inline void cart_print_summary(long frames, const void* picture, size_t picture_size, const void* wram,
                               size_t wram_size, uint64_t master) {
    char frame_hex[65], wram_hex[65];
    cart_hex_digest(picture, picture_size, frame_hex);
    cart_hex_digest(wram, wram_size, wram_hex);
    std::printf("frames=%ld\nframe_sha256=%s\nwram_sha256=%s\nmaster=%llu\n", frames, frame_hex, wram_hex,
                (unsigned long long)master);
}
