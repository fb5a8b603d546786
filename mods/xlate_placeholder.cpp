// Placeholder until the translation patcher is built.
// Its state is set up disabled on the first call; nothing enables it, so the
// VRAM-dirty flag is never raised.
#include "mods/xlate.h"

static struct {
    bool initialised;
    bool enabled;
    bool vram_dirty;
} s_xlate;

void xlate_mark_vram_dirty() {
    if (!s_xlate.initialised) {
        s_xlate.initialised = true;
        s_xlate.enabled = false;
    }
    if (s_xlate.enabled) s_xlate.vram_dirty = true;
}
