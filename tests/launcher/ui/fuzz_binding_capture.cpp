// The binding capture over any event stream: the first byte picks the
// console and the kind of capture, then every 6 bytes make one SDL event
// (key, mouse, pad button or axis, joystick, or a d-pad poll). After each
// event every store the capture writes must hold a valid code, and a
// capture that ended must have ended on Escape, Backspace or an input.
#include <SDL3/SDL.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "core/util/file_io.h"
#include "fuzz/fuzz_entry.h"
#include "launcher/bindings/binds.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/fuzz_dir.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/launcher_pages.h"

namespace {

// Replays the input as events on one model and aborts at the first broken rule, which the fuzzer
// reports as a crash. Process-wide set-up happens once; the model is new for each input and loads
// its bindings before the first capture starts. After each event the stored codes are checked, and
// a capture that is no longer running is started again on a control picked by that event, so one
// stream can reach many of them. row aborts on an unknown id, as the ids are fixed here.
const ConsoleDescriptor* row(const char* id) {
    int count = 0;
    const ConsoleDescriptor* rows = launcher_consoles(&count);
    for (int i = 0; i < count; ++i)
        if (!std::strcmp(rows[i].id, id)) return &rows[i];
    std::abort();
}

// 0 is accepted as well as the two ranges; 512 lies in the gap between them and is refused.
bool valid_key(int32_t c) { return c == 0 || (c >= 1 && c <= 511) || (c >= 513 && c <= 517); }
bool valid_pad(int32_t c) {
    if (c == 0 || (c >= 1 && c <= SDL_GAMEPAD_BUTTON_COUNT)) return true;
    if (c >= 100 && c < 100 + 2 * SDL_GAMEPAD_AXIS_COUNT) return true;
    // What is left after taking off 1000 has room for one bit per button: 1005 leaves 5, bits 0
    // and 2. Plain 1000 has no bit set and is refused.
    return c > 1000 && c - 1000 < (1 << SDL_GAMEPAD_BUTTON_COUNT);
}

void start(LauncherModel* m, int state, int input) {
    switch (state) {
    // Splits one number into control and column: 30 gives control 6, column 1, and 50 gives
    // control 2, column 0.
    case 0: launcher_capture_start(m, input % 24, input / 24 % 2); break;
    case 1: launcher_capture_key_start(m, input % 24); break;
    case 2: launcher_capture_pad_start(m, input % 24); break;
    case 3: launcher_capture_hotkey_start(m, input % 8, false); break;
    case 4: launcher_capture_hotkey_start(m, input % 8, true); break;
    case 5: launcher_hotkey_capture_start(m, input % 18); break;
    case 6: launcher_camera_capture_start(m, input % 12); break;
    default: launcher_capture_map_all(m); break;
    }
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        // The binding files are named by relative paths, so this makes them land in the scratch
        // folder.
        if (chdir(fuzz_scratch_dir().c_str()) != 0) std::abort();
        static FileIoSeam seam{};
        seam.skip_sync = 1;  // the files are scratch: no fsync per store
        file_io_set_seam(&seam);
        // The stores report their writes on standard output.
        if (!std::freopen("/dev/null", "w", stdout)) std::abort();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    static const char* const consoles[] = {"psx", "n64", "snes", "gb", "nes", "genesis"};
    std::unique_ptr<LauncherModel> m(new LauncherModel{});
    // The choices share the bits of one byte and are not independent. For 0x24 (36), 36 % 6 picks
    // "psx", 18 % 8 gives capture kind 2, and bit 0x20 selects a gamepad that is left unassigned.
    m->console = row(consoles[data[0] % 6]);
    m->players = 8;
    m->chord_shortcut = data[0] & 0x40 ? 2 : -1;
    m->shortcut_count = 8;
    m->bindings_in_settings = data[0] & 0x80 ? 1 : 0;
    if (data[0] & 0x20) {
        m->settings.input_source[0] = 2;
        std::snprintf(m->settings.pad_guid[0], 40, "%s", "03000000aaaa0000bbbb000000000000");
        m->pad_instance[0] = data[0] & 0x10 ? 7 : 0;
    }
    const int state = (data[0] >> 1) % 8;
    binds_load_all(m.get(), "config.ini", nullptr);
    start(m.get(), state, 0);
    // A tail shorter than 6 bytes is ignored: 14 bytes give events at 1 and 7, and one byte is
    // left over.
    for (size_t at = 1; at + 6 <= size; at += 6) {
        const uint8_t* b = data + at;
        SDL_Event e{};
        bool may_end = false;
        const int16_t value = int16_t(b[2] | (b[3] << 8));
        switch (b[0] % 6) {
        case 0:
            e.type = SDL_EVENT_KEY_DOWN;
            // Ten bits reach 1023, past the 511 that valid_key allows, so scancodes outside the
            // range are tried too.
            e.key.scancode = SDL_Scancode(b[1] | ((b[4] & 3) << 8));
            e.key.key = b[4] & 4 ? SDLK_ESCAPE : b[4] & 8 ? SDLK_BACKSPACE : SDL_Keycode(b[2]);
            e.key.mod = SDL_Keymod(value);
            e.key.repeat = b[5] & 1;
            may_end = true;  // keys end captures on rules the gtest checks in detail
            break;
        case 1:
            e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
            e.button.button = b[1];
            may_end = b[1] >= 1 && b[1] <= 5;
            break;
        case 2:
            e.type = b[5] & 1 ? SDL_EVENT_GAMEPAD_BUTTON_UP : SDL_EVENT_GAMEPAD_BUTTON_DOWN;
            // Odd bytes address instance 7, the one player 0 may have been assigned above; even
            // ones name other pads.
            e.gbutton.which = b[4] & 1 ? 7 : b[4];
            e.gbutton.button = b[1];
            may_end = e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN && b[1] < SDL_GAMEPAD_BUTTON_COUNT;
            break;
        case 3:
            e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
            e.gaxis.which = b[4] & 1 ? 7 : b[4];
            e.gaxis.axis = b[1];
            e.gaxis.value = value;
            // Must cover any deflection at which the capture accepts an axis, or a proper ending
            // would abort below.
            may_end = b[1] < SDL_GAMEPAD_AXIS_COUNT && (value >= 20000 || value <= -20000);
            break;
        case 4:
            // may_end stays false, so none of these four raw joystick events may end a capture.
            e.type = SDL_EVENT_JOYSTICK_BUTTON_DOWN + (b[1] % 4);
            break;
        default:
            // Leaves e.type at 0, so no event is sent below. The poll runs before running is read,
            // so a capture it ends is not held to may_end but is started again.
            binding_capture_dpad_poll(m.get());
            break;
        }
        // Both states are read before the event is delivered, because handling it can change them.
        const bool waiting = m->capture_wait_release;
        const bool running = m->capture_active || m->hotkey_capture || m->camera_capture;
        if (e.type) binding_capture_event(m.get(), &e);
        const bool now = m->capture_active || m->hotkey_capture || m->camera_capture;
        if (running && !now && !may_end) std::abort();   // ended on nothing
        if (running && !now && waiting && e.type != SDL_EVENT_KEY_DOWN && e.type != SDL_EVENT_MOUSE_BUTTON_DOWN &&
            !m->bindings_in_settings && state == 2)
            std::abort();  // a pad capture that waits records nothing
        for (int i = 0; i < 8; ++i)
            if (!valid_key(m->settings.shortcut_keys[i]) || !valid_pad(m->settings.shortcut_pads[i])) std::abort();
        for (int i = 0; i < 24; ++i)
            if (!valid_key(m->settings.key_bindings[0][i]) || !valid_pad(m->settings.pad_bindings[0][i])) std::abort();
        // For this console the codes are also read back from the key file, two for each control.
        if (!std::strcmp(m->console->id, "psx"))
            for (int i = 0; i < 24; ++i)
                for (int s = 0; s < 2; ++s)
                    if (!valid_key(psx_keybinds_get("keybinds.ini", 0, i, s))) std::abort();
        if (!now) start(m.get(), state, b[5]);
    }
    return 0;
}
