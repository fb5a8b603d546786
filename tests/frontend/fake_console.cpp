// A stand-in for the console core under zep_sdl's real entry, so that the
// process tests can stage what the real runtime rarely does: refusing an
// image at boot, or failing in the middle of a run.
//   ZEP_FAKE_REFUSE_BOOT  set: runtime_boot refuses every image
//   ZEP_FAKE_FAIL_AT=N    the runtime failure flag rises after frame N
// Boot prints "fake_boot size=<n> crc=<CRC-32 of the bytes given>" so a test
// can see exactly which image the frontend handed over.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "frontend/frontend_internal.h"
#include "frontend/frontend_wire.h"
#include "ppu/widescreen/widescreen.h"

Snes* g_snes = nullptr;
uint8_t g_ram[SNES_WRAM_SIZE];
uint8_t g_fail = 0;

namespace {
struct FakeConsole {
    Snes snes;
    uint8_t ppu_token;
    PortDescriptor* port;
    uint32_t frames;
    uint32_t* out;
};
FakeConsole s_fake;
}  // namespace

int set_port_descriptor(PortDescriptor* port) {
    s_fake.port = port;
    return 1;
}

Snes* runtime_boot(const uint8_t* image, uint32_t size) {
    fprintf(stderr, "fake_boot size=%u crc=%08X\n", size, crc32(image, size));
    if (getenv("ZEP_FAKE_REFUSE_BOOT")) return nullptr;
    if (s_fake.port && s_fake.port->on_boot) s_fake.port->on_boot();
    s_fake.snes.ppu = reinterpret_cast<Ppu*>(&s_fake.ppu_token);
    s_fake.snes.wram = g_ram;
    g_snes = &s_fake.snes;
    return g_snes;
}

void port_on_boot() {}
// zep_sdl's main wires the console first; this fake stands in for all of it,
// so there is nothing to wire.
void console_wire() {}
void port_reset() {}
void port_run_frame() {}

void frame_entry(uint32_t pad) {
    (void)pad;
    ++s_fake.frames;
    memcpy(g_ram, &s_fake.frames, sizeof s_fake.frames);
    const char* fail_at = getenv("ZEP_FAKE_FAIL_AT");
    if (fail_at && s_fake.frames == static_cast<uint32_t>(atoi(fail_at))) g_fail = 1;
}

void ppu_set_output(Ppu* ppu, uint32_t* pixels, uint32_t pitch_bytes, uint32_t flags) {
    if (ppu == reinterpret_cast<Ppu*>(&s_fake.ppu_token) && pitch_bytes == 1024 && (flags & 1))
        s_fake.out = pixels;
}

// Frame n's picture: pixel i holds n * 0x00010101 + i.
void port_render_frame() {
    if (!s_fake.out) return;
    for (uint32_t i = 0; i < 256 * 224; ++i) s_fake.out[i] = s_fake.frames * 0x00010101u + i;
}

void widescreen_set_rom(const uint8_t*, size_t) {}
void widescreen_set_enabled(bool) {}
// The spawn shift the port's state block carries, kept as the renderer would.
static int32_t s_fake_camera_shift;
int32_t widescreen_camera_shift() { return s_fake_camera_shift; }
void widescreen_set_camera_shift(int32_t shift) { s_fake_camera_shift = shift; }
