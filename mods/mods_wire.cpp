// Wires the mod system into the layers below it: the plugin hooks into the
// board, the translation patcher's VRAM mark into the picture unit, and the
// variant registry into the catalog load and launch gate.
#include "mods/mods_wire.h"

#include "core/shell_link.h"
#include "mods/mods_catalog.h"
#include "mods/plugin_hooks.h"
#include "mods/variant.h"
#include "mods/xlate.h"
#include "ppu/ppu.h"

namespace {

const CoreModsLink k_mods = {mods_run_frame_callbacks, mods_intercept_apu_write, mods_requested_sram_size};

}  // namespace

void mods_wire() {
    core_set_mods_link(&k_mods);
    ppu_set_vram_mark_hook(xlate_mark_vram_dirty);
    mods_set_variant_registrar_hook(register_mod_variants);
}
