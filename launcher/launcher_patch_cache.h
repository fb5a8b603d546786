// The release patch applied once into a checksum-verified cache, and the
// MSU-1 image written beside the chosen cartridge. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_model.h"

// The patch appliers the launcher calls: each returns non-zero with a
// fresh malloc'd output the caller frees. Installed at start by the layer
// that owns them; unset, every patch is refused.
struct LauncherPatchLink {
    int (*patch_apply)(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                       size_t* out_size);
    int (*ips_apply)(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                     size_t* out_size);
};
void launcher_set_patch_link(const LauncherPatchLink* link);
// Installs the mod system's IPS/IPS32/BPS appliers when no link is set yet
// (a link set earlier, by a test for one, stays). Called as a launcher
// visit starts.
void launcher_patch_link_install_default();

void launcher_rom_patch_set(LauncherModel* m, const char* path);
void launcher_rom_patch_clear(LauncherModel* m);
void launcher_rom_patch_toggle(LauncherModel* m);
// 1 when Play may go on (nothing to patch, or the cache is published);
// 0 with the patch status text set.
int patched_rom_cache_build(LauncherModel* m);
void msu1_rom_write(LauncherModel* m);
void launcher_msu1_offer_skip(LauncherModel* m);
