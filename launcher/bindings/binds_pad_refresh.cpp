// The pad refresh the run loop makes once a frame: the SNES and PSX rules
// give Gamepad players a pad and name it; every console then has each
// Gamepad player's pad matched with the connected list, so its display
// name and device id say what is plugged in now. Settings keep only a
// pad's GUID, and a GUID is no text to show a person.
#include <cstring>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"

namespace {

bool console_is(const LauncherModel* m, const char* id) {
    const char* c = binds_console_id(m);
    return c && !strcmp(c, id);
}

const GamepadInfo* connected(const GamepadInfo* pads, int count, const char* guid) {
    for (int i = 0; pads && i < count; ++i)
        if (pads[i].guid[0] && !strcmp(pads[i].guid, guid)) return &pads[i];
    return nullptr;
}

// The name the console's own pad store keeps for the pad; only the N64
// store outside the two rule sets above remembers names.
bool stored_name(const LauncherModel* m, const char* guid, bool custom_only, char out[64]) {
    out[0] = 0;
    if (!console_is(m, "n64")) return false;
    const char* file = binds_n64_pad_file();
    if (custom_only && !n64_pad_name_custom(file, guid)) return false;
    n64_pad_name(file, guid, out, 64);
    return binds_is_name(out);
}

}  // namespace

void binds_pads_refresh(LauncherModel* m, const GamepadInfo* pads, int count) {
    if (!m) return;
    binds_psx_assign_pads(m, pads, count);
    binds_snes_assign_pads(m, pads, count);
    for (int p = 0; p < 8; ++p) {
        const char* guid = m->settings.pad_guid[p];
        if (m->settings.input_source[p] != 2 || !guid[0]) continue;
        const GamepadInfo* pad = connected(pads, count, guid);
        m->pad_instance[p] = pad ? int32_t(pad->instance) : 0;
        if (binds_is_name(m->pad_name[p])) continue;
        char name[64];
        if (stored_name(m, guid, pad != nullptr, name))
            binds_copy_clean(m->pad_name[p], sizeof m->pad_name[p], name);
        else if (pad && binds_is_name(pad->name))
            binds_copy_clean(m->pad_name[p], sizeof m->pad_name[p], pad->name);
    }
}
