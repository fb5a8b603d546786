// A stand-in for the console under the frame loop, its state files, tapes and
// dumps. It behaves like the echo cart: the picture and work RAM encode the
// frame number and the controller word the frame got, so a test can predict
// every digest from its own inputs.
//   frame n with word w (after the polls below):
//     pixel i = (n * 0x010101) ^ (w << 4) ^ i,  WRAM bytes 0-3 = n, 4-7 = w
//   audio: sample k (counting from boot) = left k mod 32768, right -left
//   ZEP_FAKE_FAIL_AT=N         the runtime failure flag rises after frame N
//   ZEP_FAKE_POLLS=N           the game polls the joypad N times per frame;
//                              the frame's word is the last one polled
//   ZEP_FAKE_REFUSE_RESTORE    every state restore is refused
//   ZEP_FAKE_EVENTS=c:key,...  at the end of the c-th frame run push a key press and
//                              release (F1..F8, Shift+F1..F4 as S-F1) or "quit"
// The fake machine state (frame count, last word, main-loop PC) round-trips
// through savestate_capture/restore with the whole work RAM.
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/util/checksum.h"
#include "cpu/bridge.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "frontend/frontend_internal.h"
#include "frontend/frontend_wire.h"
#include "frontend/tape.h"
#include "ppu/widescreen/widescreen.h"
#include "frontend/fake_ppu_picture.h"

Snes* g_snes = nullptr;
uint8_t g_ram[SNES_WRAM_SIZE];
uint8_t g_fail = 0;
uint64_t next_deadline = 1;
BusJoypadReadHook joypad_read_hook = nullptr;
void bus_set_joypad_read_hook(BusJoypadReadHook hook) { joypad_read_hook = hook; }

namespace {
struct FakeMachine {
    uint32_t frames;
    uint32_t word;
    uint32_t resume_pc;
    uint8_t wai, parity, nmi, pad;
};

struct FakeConsole {
    Snes snes;
    uint8_t ppu_token;
    PortDescriptor* port;
    FakeMachine m;
    uint32_t* out;
    uint16_t pad0;
    uint32_t audio_k;
    uint32_t hooks;
    uint32_t discards;
    uint32_t calls;  // frame_entry calls; unlike the frame count, never restored
};
FakeConsole s_fake;

constexpr char k_magic[4] = {'F', 'A', 'K', 'E'};
constexpr uint64_t k_blob = sizeof k_magic + sizeof(FakeMachine) + SNES_WRAM_SIZE;

void push_key(SDL_Keycode key, SDL_Keymod mod) {
    for (int down = 1; down >= 0; --down) {
        SDL_Event e = {};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.key = key;
        e.key.mod = mod;
        e.key.down = down != 0;
        SDL_PushEvent(&e);
    }
}

void push_events(uint32_t frame) {
    const char* spec = getenv("ZEP_FAKE_EVENTS");
    if (!spec) return;
    char buf[512];
    snprintf(buf, sizeof buf, "%s", spec);
    for (char* item = strtok(buf, ","); item; item = strtok(nullptr, ",")) {
        char* colon = strchr(item, ':');
        if (!colon || static_cast<uint32_t>(atoi(item)) != frame) continue;
        const char* what = colon + 1;
        if (!strcmp(what, "quit")) {
            SDL_Event e = {};
            e.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&e);
            continue;
        }
        SDL_Keymod mod = SDL_KMOD_NONE;
        if (!strncmp(what, "S-", 2)) {
            mod = SDL_KMOD_LSHIFT;
            what += 2;
        }
        if (what[0] == 'F') push_key(SDLK_F1 + static_cast<SDL_Keycode>(atoi(what + 1) - 1), mod);
    }
}
}  // namespace

int set_port_descriptor(PortDescriptor* port) {
    s_fake.port = port;
    return 1;
}

Snes* runtime_boot(const uint8_t* image, uint32_t size) {
    (void)image;
    (void)size;
    s_fake.snes.ppu = reinterpret_cast<Ppu*>(&s_fake.ppu_token);
    s_fake.snes.wram = g_ram;
    g_snes = &s_fake.snes;
    return g_snes;
}

void port_on_boot() {}
// zep_sdl's main wires the console first; this fake stands in for all of it,
// so only the frontend's own feed into the bus is wired, as frontend_wire
// does.
void console_wire() { bus_set_joypad_read_hook(tape_joypad_read); }
void port_reset() {}
void port_run_frame() {}

void frame_entry(uint32_t pad) {
    FakeMachine& m = s_fake.m;
    ++m.frames;
    m.word = pad;
    const char* polls = getenv("ZEP_FAKE_POLLS");
    for (int k = polls ? atoi(polls) : 0; k > 0 && joypad_read_hook; --k) {
        joypad_read_hook();
        m.word = s_fake.pad0;
    }
    m.resume_pc = 0xC08000 + m.frames;
    m.parity = m.frames & 1;
    memcpy(g_ram, &m.frames, 4);
    memcpy(g_ram + 4, &m.word, 4);
    const char* fail_at = getenv("ZEP_FAKE_FAIL_AT");
    if (fail_at && m.frames == static_cast<uint32_t>(atoi(fail_at))) g_fail = 1;
    push_events(++s_fake.calls);
}

void ppu_set_output(Ppu* ppu, uint32_t* pixels, uint32_t pitch_bytes, uint32_t flags) {
    if (ppu == reinterpret_cast<Ppu*>(&s_fake.ppu_token) && pitch_bytes == 1024 && (flags & 1)) s_fake.out = pixels;
}

void port_render_frame() {
    if (!s_fake.out) return;
    const uint32_t base = (s_fake.m.frames * 0x00010101u) ^ (s_fake.m.word << 4);
    for (uint32_t i = 0; i < 256 * 224; ++i) s_fake.out[i] = base ^ i;
}

void widescreen_set_rom(const uint8_t*, size_t) {}
// The renderer's switch as widescreen_enabled (the picture fake) answers it.
void widescreen_set_enabled(bool on) { g_fake_ppu_picture.wide_enabled = on; }
// The spawn shift the port's state block carries, kept as the renderer would.
static int32_t s_fake_camera_shift;
int32_t widescreen_camera_shift() { return s_fake_camera_shift; }
void widescreen_set_camera_shift(int32_t shift) { s_fake_camera_shift = shift; }
// Each change of the margin the frame loop hands over is printed once.
static int s_fake_margin = 0;
void widescreen_set_enemy_margin(int columns) {
    if (columns != s_fake_margin) fprintf(stderr, "fake_enemy_margin=%d\n", columns);
    s_fake_margin = columns;
}
void widescreen_reset_tracking() {}
int widescreen_capture_frame(const uint32_t*) { return 0; }

// --- controllers and frame-runner values -------------------------------------------
void snes_set_pad(uint32_t seat, uint16_t word) {
    if (seat == 0) s_fake.pad0 = word & 0x0FFF;
}
uint16_t pad_bit_reverse(uint16_t word) {
    uint16_t r = 0;
    for (int i = 0; i < 16; ++i)
        if (word & (1u << i)) r |= static_cast<uint16_t>(1u << (15 - i));
    return r;
}
uint32_t frame_resume_pc() { return s_fake.m.resume_pc; }
void frame_set_resume_pc(uint32_t pc) { s_fake.m.resume_pc = pc; }
uint8_t frame_wai() { return s_fake.m.wai; }
void frame_set_wai(uint8_t flag) { s_fake.m.wai = flag; }
uint8_t snes_field_parity() { return s_fake.m.parity; }
void snes_set_field_parity(uint8_t flag) { s_fake.m.parity = flag; }
uint8_t snes_nmi_pending() { return s_fake.m.nmi; }
void snes_set_nmi_pending(uint8_t flag) { s_fake.m.nmi = flag; }
// The suspended-run discard a state load makes reaches this fake by name, as
// the run library calls the execution layer.
void fiber_discard() { ++s_fake.discards; }
// The bridge's fraction of an APU clock that the console snapshot carries.
BridgeBus* bridge_bus() {
    static BridgeBus bus;
    return &bus;
}
int32_t interp_add_pre_opcode_hook(uint32_t, void (*callback)(CpuRegs*, uint32_t)) {
    if (!callback) return 0;
    ++s_fake.hooks;
    return 1;
}

// --- save states ----------------------------------------------------------------------
uint64_t savestate_size_bound() { return k_blob + 64; }

uint64_t savestate_capture(uint8_t* buffer, uint64_t capacity) {
    if (!buffer || capacity < k_blob) return 0;
    memcpy(buffer, k_magic, 4);
    memcpy(buffer + 4, &s_fake.m, sizeof s_fake.m);
    memcpy(buffer + 4 + sizeof s_fake.m, g_ram, SNES_WRAM_SIZE);
    return k_blob;
}

uint8_t savestate_restore(const uint8_t* buffer, uint64_t length) {
    if (getenv("ZEP_FAKE_REFUSE_RESTORE")) return 0;
    if (!buffer || length != k_blob || memcmp(buffer, k_magic, 4) != 0) return 0;
    memcpy(&s_fake.m, buffer + 4, sizeof s_fake.m);
    memcpy(g_ram, buffer + 4 + sizeof s_fake.m, SNES_WRAM_SIZE);
    return 1;
}

// --- audio ------------------------------------------------------------------------------
void audio_set_output_rate(int) {}

int audio_render(int16_t* out, int frames, int) {
    for (int i = 0; i < frames; ++i, ++s_fake.audio_k) {
        out[2 * i] = static_cast<int16_t>(s_fake.audio_k & 0x7FFF);
        out[2 * i + 1] = static_cast<int16_t>(-(s_fake.audio_k & 0x7FFF));
    }
    return 0;
}

// For unit tests in the same program.
uint32_t fake_console_discards() { return s_fake.discards; }
uint32_t fake_console_frames() { return s_fake.m.frames; }
void fake_console_set_frames(uint32_t n) { s_fake.m.frames = n; }
