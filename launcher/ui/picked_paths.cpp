// The completions the pages hand to the file and folder pickers. Each one
// captures its model (and slot) by value, so a pick that finishes frames
// later still lands on the same target; a cancelled pick changes nothing.
#include <cstdio>

#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_patch_cache.h"
#include "launcher/ui/launcher_ui.h"

namespace {

void store_toolchain_zip(LauncherModel* m, const char* path) {
    std::snprintf(m->toolchain_zip, sizeof m->toolchain_zip, "%s", path);
    m->job_message[0] = 0;  // the toolchain step's status text
}

}  // namespace

PickerCompletion picked_path_completion(LauncherModel* m, PickedPathTarget target, int slot) {
    return [m, target, slot](const char* path) {
        if (!path || !m) return;
        switch (target) {
            case PICKED_ROM: rom_select(m, path); break;
            case PICKED_BIOS: bios_select(m, path); break;
            case PICKED_BATTERY_SAVE: launcher_battery_save_import(m, path); break;
            case PICKED_SHADER: launcher_shader_set(m, path); break;
            case PICKED_HD_PACK: launcher_hd_pack_set(m, path); break;
            case PICKED_MSU1_DIR: launcher_msu1_dir_set(m, path); break;
            case PICKED_ROM_PATCH: launcher_rom_patch_set(m, path); break;
            case PICKED_TOOLCHAIN_ZIP: store_toolchain_zip(m, path); break;
            case PICKED_DISC_PREPARE: job_start_disc_prepare(m, path); break;
            case PICKED_DISC_SLOT: launcher_disc_set_path(m, slot, path); break;
            case PICKED_MEMCARD: launcher_memcard_set_path(m, slot, path); break;
            case PICKED_MEMCARD_NEW: launcher_memcard_create(m, slot, path); break;
            case PICKED_TPAK_SAVE: launcher_tpak_set_save(m, slot, path); break;
            case PICKED_TPAK_ROM: launcher_tpak_set_rom(m, slot, path); break;
        }
    };
}
