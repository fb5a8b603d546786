// Inside the SuperFX: the calls its files share.
#pragma once

#include <cstdint>

#include "coproc/gsu.h"

constexpr uint32_t GSU_STOPPED = 0xFFFFFFFFu;
constexpr uint32_t GSU_CATCH_UP_GUARD = 2000000;
constexpr uint32_t GSU_RUN_GUARD = 20000000;

// Master cycles of one ROM or RAM access, and of a cache hit.
inline uint32_t gsu_access_cost(const Gsu* g) { return g->st.clsr & 1 ? 5 : 6; }
inline uint32_t gsu_hit_cost(const Gsu* g) { return g->st.clsr & 1 ? 1 : 2; }

// Core (gsu_core.cpp).
// Charging with a buffer countdown running: the countdowns advance first.
void gsu_charge_buffers(Gsu* g, uint32_t n);
__attribute__((always_inline)) inline void gsu_charge(Gsu* g, uint32_t n) {
    if (__builtin_expect((g->st.rom_countdown | g->st.ram_countdown) != 0, 0)) {
        gsu_charge_buffers(g, n);
        return;
    }
    g->last_charge = n;
    g->st.debt -= int64_t(n);
}
inline void gsu_wait_rom(Gsu* g) {
    if (g->st.rom_countdown) gsu_charge(g, g->st.rom_countdown);
}
inline void gsu_wait_ram(Gsu* g) {
    if (g->st.ram_countdown) gsu_charge(g, g->st.ram_countdown);
}
// A fetch that misses the cache's valid lines.
uint8_t gsu_fetch_slow(Gsu* g, uint16_t address);
__attribute__((always_inline)) inline uint8_t gsu_fetch(Gsu* g, uint16_t address) {
    const uint32_t off = uint16_t(address - g->st.cbr);
    if (off < 512 && g->st.cache_valid[off >> 4]) {
        gsu_charge(g, gsu_hit_cost(g));
        return g->st.cache[off];
    }
    return gsu_fetch_slow(g, address);
}
// A byte through the GSU's memory map (24-bit address); 0 where nothing is.
uint8_t gsu_bus_read(const Gsu* g, uint32_t address);
uint8_t gsu_ram_read(Gsu* g, uint16_t address);
uint16_t gsu_ram_read_word(Gsu* g, uint16_t address);
void gsu_ram_write(Gsu* g, uint16_t address, uint8_t value);
void gsu_ram_write_word(Gsu* g, uint16_t address, uint16_t value);
void gsu_invalidate_cache(Gsu* g);
// Steps while more than 5 cycles are owed, at most `limit` steps, with the
// shadow and replay checks after each; returns the steps run.
uint32_t gsu_run_owed(Gsu* g, uint32_t limit);
// Starts the ROM buffer load after an R14 write.
void gsu_start_rom_buffer(Gsu* g);
// The step's PC-hook check; true when a hook redirected (the step is over).
bool gsu_run_hooks(Gsu* g);

// Plotter (gsu_plot.cpp).
void gsu_plot(Gsu* g);
// RPIX: the pixel at (R1, R2) after both caches are flushed.
uint16_t gsu_rpix(Gsu* g);
void gsu_flush_pixel_cache(Gsu* g, GsuPixelCache* c);
uint32_t gsu_plane_count(uint8_t scmr);
// The colour of pixel (x, y) gathered from the planes in `ram` (no charge).
uint8_t gsu_decode_pixel(const Gsu* g, const uint8_t* ram, uint32_t ram_size, uint32_t x, uint32_t y);

// Extensions (gsu_ext.cpp, gsu_wide.cpp).
void gsu_ext_on_stop(Gsu* g);
void gsu_ext_on_start(Gsu* g);
// The shadow and replay checks after a catch-up step.
void gsu_ext_after_step(Gsu* g);
inline bool gsu_ext_pending(const Gsu* g) { return g->shadow || g->replay_requested; }
void gsu_ext_free(Gsu* g);
void gsu_wide_arm(Gsu* g);
void gsu_wide_plot(Gsu* g);
uint16_t gsu_wide_rpix(Gsu* g);
void gsu_wide_free(Gsu* g);
// Copies `from` into `to` with the owned pointers left out (the copy owns
// nothing).
void gsu_copy_image(Gsu* to, const Gsu* from, uint8_t* ram);
// Steps a copy until it stops, at most `guard` steps; true when it stopped.
bool gsu_run_to_stop(Gsu* g, uint32_t guard);

// Start-event ring (gsu.cpp).
void gsu_events_note_stop(Gsu* g);
