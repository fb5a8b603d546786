// Installs the mod system into the link tables of the layers below it (the
// board's mods link, the picture unit's VRAM mark, the catalog's variant
// registrar). A program calls it once at the top of main (console_wire does,
// in order).
#pragma once

void mods_wire();
