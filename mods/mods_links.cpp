// Installs the mod system's hooks into the layers below, before main: the
// plugin hooks into the board, the translation patcher's VRAM mark into the
// picture unit, and the variant registry into the catalog load and launch
// gate. Programs link this unit whole (zep_runtime).
#include "core/shell_link.h"
#include "mods/mods_catalog.h"
#include "mods/plugin_hooks.h"
#include "mods/variant.h"
#include "mods/xlate.h"
#include "ppu/ppu.h"

namespace {

const CoreModsLink k_mods = {mods_run_frame_callbacks, mods_intercept_apu_write, mods_requested_sram_size};

struct Install {
    Install() {
        core_set_mods_link(&k_mods);
        ppu_set_vram_mark_hook(xlate_mark_vram_dirty);
        mods_set_variant_registrar(register_mod_variants);
    }
};
const Install s_install;

}  // namespace
