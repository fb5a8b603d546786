// The board's side of the host-side SPC upload: the cartridge ROM bytes of
// a guest address and how many follow up to the ROM's end, so that the
// upload can bound every read. Anything but ROM (no cartridge, an unmapped
// address, coprocessor RAM) answers null.
#include "core/spc_upload_link.h"

#include <cstdint>

#include "apu/spc_upload.h"
#include "core/cart.h"
#include "core/snes.h"

namespace {

const uint8_t* rom_span(void*, uint32_t addr24, uint32_t* avail) {
    Cartridge* c = g_snes ? g_snes->cart : nullptr;
    if (!c || !c->rom || c->rom_size == 0) return nullptr;
    const uint8_t* p = cart_rom_pointer(c, static_cast<uint8_t>(addr24 >> 16), static_cast<uint16_t>(addr24));
    const uintptr_t base = reinterpret_cast<uintptr_t>(c->rom);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (!p || at < base || at - base >= c->rom_size) return nullptr;
    *avail = static_cast<uint32_t>(c->rom_size - (at - base));
    return p;
}

}  // namespace

void runtime_install_spc_upload_link() {
    static const SpcUploadLink link{rom_span, nullptr};
    spc_upload_set_link(&link);
}
