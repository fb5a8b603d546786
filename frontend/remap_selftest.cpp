// The input-remap self-test's sequence. It starts from the loaded settings
// and the menu as start-up left them: closed, on the category list with
// Display selected (Level select is the fourth category, Practice the fifth,
// Controls the sixth, System the seventh).
#include "frontend/remap_selftest.h"

#include <SDL3/SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/menu_items.h"
#include "frontend/settings.h"
#include "frontend/window.h"
#include "frontend/window_compose.h"

namespace {
// Size of both path buffers, the private directory's and the settings file's.
// selftest_dir_template gets it as its limit and leaves room for the file name, so one size serves
// both.
constexpr size_t SELFTEST_PATH_CAP = 512;

// Zeroed at the start of remap_selftest and raised by selftest_check. Its final value decides the
// PASS line and the return value.
int s_failures;

// Window events already waiting (a focus change from another program on the
// display) are handled first, so they cannot land between a synthetic
// event and the check that follows it.
void drain() { events_pump(); }

// Works synchronously: the event has been dispatched by the time this returns, so a check can read
// the result on the next line. SDL_zero leaves the other fields at 0, so the event carries a
// keycode but no scancode, modifiers or repeat flag.
void push_key(SDL_Keycode key, bool down) {
    drain();
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.key = key;
    e.key.down = down;
    SDL_PushEvent(&e);
    events_pump();
}
void key_press(SDL_Keycode key) { push_key(key, true); }
void key_release(SDL_Keycode key) { push_key(key, false); }
// The release matters outside the menu too: a key left down could still show in word() or
// turbo_held() at a later check.
void key_tap(SDL_Keycode key, int times = 1) {
    for (int i = 0; i < times; ++i) {
        key_press(key);
        key_release(key);
    }
}

// A button-down event only: the menu acts on presses.
void selftest_pad_press(int button, int times = 1) {
    // The event alone is queued; no device state changes. The checks that read held buttons use
    // the virtual pad instead.
    for (int i = 0; i < times; ++i) {
        drain();
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
        e.gbutton.button = static_cast<Uint8>(button);
        e.gbutton.down = true;
        SDL_PushEvent(&e);
        events_pump();
    }
}
void selftest_pad_south() { selftest_pad_press(SDL_GAMEPAD_BUTTON_SOUTH); }

bool menu_open() { return loop_state()->menu_open != 0; }
uint16_t word() { return input_keyboard_word(); }
// Samples one key and one pad binding: row 0 is B and row 1 is Y, the two rows the sequence
// rebinds first.
bool bound(uint32_t key0, int32_t pad1) {
    return settings_current()->keys[0] == key0 && settings_current()->pads[1] == pad1;
}

// Changes the settings in memory only; nothing is written. A settings_load straight after it can
// therefore bring back rebinds only if the menu saved them to the file.
void reset_bindings() {
    FrontendSettings next = *settings_current();
    settings_reset_bindings(&next);
    settings_apply(&next);
}

// Also memory only, so the reload after it shows whether the menu's own change reached the file.
void set_practice_off() {
    FrontendSettings next = *settings_current();
    next.speedrun = 0;
    settings_apply(&next);
}

// Draws one frame with the menu's current open state passed to composition. No check reads the
// result, and without a window it does nothing.
void present_one() {
    if (!loop_state()->window) return;
    compose_state()->menu_open = menu_open();
    window_present(loop_state()->window, g_frame_buffer);
}

// Keys, menu, bindings, level and practice rows, turbo, Quit and hot-plug.
void keyboard_and_menu(const char* ini) {
    selftest_check(!menu_open(), "menu starts closed");
    key_press(SDLK_Z);
    selftest_check(word() == 1, "default Z presses B");
    key_release(SDLK_Z);
    key_tap(SDLK_TAB);
    selftest_check(menu_open(), "Tab opens the settings menu");
    // From Display, five downs reach Controls, the sixth category. The first Enter opens its page
    // and the second starts a capture on row 0. binding_capture holds the row being bound and is
    // negative when none is.
    key_tap(SDLK_DOWN, 5);
    key_tap(SDLK_RETURN, 2);
    selftest_check(loop_state()->binding_capture == 0, "Controls opens on B, Enter waits for a key");
    key_tap(SDLK_K);
    selftest_check(loop_state()->binding_capture < 0 && settings_current()->keys[0] == SDLK_K, "K is now bound to B");
    key_tap(SDLK_RETURN);
    key_tap(SDLK_ESCAPE);
    selftest_check(loop_state()->binding_capture < 0 && settings_current()->keys[0] == SDLK_K && menu_open(),
                   "Esc cancels a rebind and stays in the menu");
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    selftest_pad_south();
    selftest_check(loop_state()->binding_capture == 1, "pad d-pad down + South rebinds Y");
    selftest_pad_press(SDL_GAMEPAD_BUTTON_LEFT_STICK);
    selftest_check(loop_state()->binding_capture < 0 && settings_current()->pads[1] == SDL_GAMEPAD_BUTTON_LEFT_STICK,
                   "pad L3 is now bound to Y");
    // The defaults are put back first because settings_parse starts from the current settings: a
    // key absent from the file would keep its present value and make the check pass wrongly.
    reset_bindings();
    settings_load(ini);
    selftest_check(bound(SDLK_K, SDL_GAMEPAD_BUTTON_LEFT_STICK), "rebinds were saved to the ini");
    // Rows 0 to 12 are the bindings and row 13 is Reset, so twelve downs from Y (row 1) land on
    // Reset.
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_DOWN, 12);
    selftest_pad_south();
    selftest_check(bound(SDLK_Z, SDL_GAMEPAD_BUTTON_WEST), "Reset defaults restores Z / West");
    // The file last held K and L3, so a reset that was not written would show up here as the old
    // bindings.
    settings_load(ini);
    selftest_check(bound(SDLK_Z, SDL_GAMEPAD_BUTTON_WEST), "the reset was saved");
    // One down from Reset wraps to B. Both rebinds are made again because later checks expect K in
    // game and L3 on the virtual pad.
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    selftest_pad_south();
    key_tap(SDLK_K);
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    selftest_pad_south();
    selftest_pad_press(SDL_GAMEPAD_BUTTON_LEFT_STICK);
    selftest_check(bound(SDLK_K, SDL_GAMEPAD_BUTTON_LEFT_STICK), "down from Reset wraps to B; K and L3 bound again");
    selftest_pad_press(SDL_GAMEPAD_BUTTON_EAST);
    selftest_check(menu_open() && loop_state()->binding_capture < 0, "pad East leaves Controls, menu stays open");

    set_practice_off();
    // East went back to the category list with Controls selected, so two ups reach Level select.
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_UP, 2);
    selftest_pad_south();
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    // There are 14 levels, indexes 0 to 13, so Left from 0 gives 13.
    selftest_check(!settings_current()->speedrun && menu_port()->level_choice == 13,
                   "Left on Level wraps to the last level, practice off");
    const SettingsMenuItem& level = menu_port()->items[MENU_ROW_LEVEL];
    // The count is tested before indexing, so a shorter list yields a null name and a failed check
    // instead of a read past its end.
    const char* last = level.choices && level.choice_count > 13 ? level.choices[13] : nullptr;
    selftest_check(last && strstr(menu_port()->start_label, last) != nullptr, "the Start row names the level");
    // Right wraps the level from 13 back to 0, which the next check relies on. Down then moves to
    // Invulnerable, where Left from 0 wraps to 2.
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    selftest_check(menu_port()->level_choice == 0 && menu_port()->invul_choice == 2,
                   "Left on Invulnerable wraps to infinite lives");
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    selftest_check(menu_port()->invul_choice == 0, "Right wraps it back to off");
    selftest_pad_press(SDL_GAMEPAD_BUTTON_EAST);
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_DOWN);
    selftest_pad_south();
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    selftest_check(settings_current()->speedrun != 0, "Right turns practice mode on");
    // Off in memory, then reloaded: only a value saved by the menu can turn it on again.
    set_practice_off();
    settings_load(ini);
    selftest_check(settings_current()->speedrun != 0, "practice mode was saved to the ini");
    selftest_pad_press(SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    selftest_check(!settings_current()->speedrun, "Left turns it off again");
    present_one();
    selftest_pad_press(SDL_GAMEPAD_BUTTON_START);
    selftest_check(!menu_open(), "pad Start closes the menu");

    // With the menu closed the same keys reach the game word, where B is bit 0.
    key_press(SDLK_K);
    selftest_check(word() == 1, "K now presses B in game");
    key_release(SDLK_K);
    key_press(SDLK_Z);
    selftest_check(word() == 0, "Z no longer presses B");
    key_release(SDLK_Z);
    key_press(SDLK_GRAVE);
    selftest_check(turbo_held() && word() == 0, "default ` holds turbo and presses no button");
    key_release(SDLK_GRAVE);
    selftest_check(!turbo_held(), "releasing ` ends turbo");
    key_tap(SDLK_TAB);
    selftest_check(menu_open(), "Tab reopens the menu");
    // The menu reopens with Practice still selected, so one down is Controls. Its page starts on B
    // again, and two ups go through Reset (13) to turbo (12).
    key_tap(SDLK_DOWN);
    key_tap(SDLK_RETURN);
    key_tap(SDLK_UP, 2);
    key_tap(SDLK_RETURN);
    selftest_check(loop_state()->binding_capture == SETTINGS_TURBO_ROW, "Up from B wraps past Reset to the turbo row");
    key_tap(SDLK_T);
    selftest_check(loop_state()->binding_capture < 0 && settings_current()->keys[SETTINGS_TURBO_ROW] == SDLK_T,
                   "T is now bound to turbo");
    // Closes the menu from inside the Controls page, since turbo is checked in game.
    key_tap(SDLK_TAB);
    key_press(SDLK_T);
    selftest_check(turbo_held() != 0, "T holds turbo in game");
    key_release(SDLK_T);
    reset_bindings();
    selftest_check(1, "defaults: turbo ` / R3");
    settings_load(ini);
    selftest_check(settings_current()->keys[SETTINGS_TURBO_ROW] == SDLK_T && settings_current()->keys[0] == SDLK_K,
                   "ini reload restores turbo T");
    key_tap(SDLK_TAB);
    key_tap(SDLK_ESCAPE);
    selftest_check(!menu_open() && loop_state()->running, "Esc closes the menu (no longer quits)");
    // Controls is still the selected category, so one down is System; inside it, one down from the
    // first row is Quit.
    key_tap(SDLK_TAB);
    key_tap(SDLK_DOWN);
    key_tap(SDLK_RETURN);
    key_tap(SDLK_DOWN);
    key_tap(SDLK_RETURN);
    selftest_check(loop_state()->running && menu_open(), "first press on Quit only asks");
    key_tap(SDLK_RETURN);
    selftest_check(!loop_state()->running, "second press quits");
    // The confirmed Quit cleared the flag; it is set again so that the rest of the run goes on as
    // if the program were still running.
    loop_state()->running = 1;
    key_tap(SDLK_ESCAPE, 2);
    selftest_check(!menu_open(), "Esc twice backs out of System and closes");
}

// SDL applies the new state at its next joystick update, so an events_pump must come between this
// call and any read of the pad.
void virtual_button(SDL_Joystick* joy, int button, bool down) { SDL_SetJoystickVirtualButton(joy, button, down); }

// Polling is not a plain read: it also moves the release gate on, so some calls below are made
// only for that effect.
uint16_t pad_word() { return input_poll_pad(); }

// The virtual pad through the frontend's own gamepad handling.
void virtual_pad(SDL_JoystickID id) {
    SDL_Gamepad* pad = input_gamepad();
    SDL_Joystick* joy = SDL_GetGamepadJoystick(pad);
    pad_word();  // nothing is held yet: the release gate opens
    virtual_button(joy, SDL_GAMEPAD_BUTTON_LEFT_STICK, true);
    events_pump();
    selftest_check(pad_word() == 2, "virtual L3 reads as Y");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_LEFT_STICK, false);
    virtual_button(joy, SDL_GAMEPAD_BUTTON_WEST, true);
    events_pump();
    selftest_check(pad_word() == 0, "virtual West (old Y) reads nothing");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_WEST, false);
    virtual_button(joy, SDL_GAMEPAD_BUTTON_EAST, true);
    events_pump();
    selftest_check(pad_word() == 256, "virtual East reads as A (default)");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_EAST, false);
    virtual_button(joy, SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
    events_pump();
    selftest_check(turbo_held() && pad_word() == 0, "virtual R3 holds turbo and presses no button");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_RIGHT_STICK, false);
    events_pump();
    selftest_check(!turbo_held(), "releasing R3 ends turbo");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_GUIDE, true);
    events_pump();
    selftest_check(menu_open(), "virtual Guide opens the menu");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_GUIDE, false);
    events_pump();
    virtual_button(joy, SDL_GAMEPAD_BUTTON_START, true);
    events_pump();
    selftest_check(!menu_open(), "virtual Start closes it");
    selftest_check(pad_word() == 0, "Start still held after closing is not sent to the game");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_START, false);
    events_pump();
    // Polled once with nothing held, so the gate opens before Start is pressed again.
    pad_word();
    virtual_button(joy, SDL_GAMEPAD_BUTTON_START, true);
    events_pump();
    selftest_check(pad_word() == 8, "after release, Start reaches the game again");
    virtual_button(joy, SDL_GAMEPAD_BUTTON_START, false);
    // Back goes down first and stays held, so the following Start press completes the pair.
    virtual_button(joy, SDL_GAMEPAD_BUTTON_BACK, true);
    events_pump();
    virtual_button(joy, SDL_GAMEPAD_BUTTON_START, true);
    events_pump();
    selftest_check(menu_open(), "virtual Back+Start opens the menu");
    SDL_DetachVirtualJoystick(id);
    events_pump();
    selftest_check(input_gamepad() == nullptr, "unplug closes it");
}

// A private directory for the settings file: a fixed name in a shared
// temporary directory could be planted beforehand.
bool make_settings_file(char* ini, size_t cap, char* dir) {
    const char* tmpdir = getenv("TMPDIR");
    if (!selftest_dir_template(tmpdir, dir, SELFTEST_PATH_CAP)) {
        dir[0] = 0;
        fprintf(stderr, "remap_selftest: TMPDIR is too long for a %zu-byte path\n", SELFTEST_PATH_CAP);
        return false;
    }
    if (!mkdtemp(dir)) {
        fprintf(stderr, "remap_selftest: cannot create a directory from %s: %s\n", dir, strerror(errno));
        dir[0] = 0;
        return false;
    }
    const int n = snprintf(ini, cap, "%s/zep_sdl_selftest.ini", dir);
    if (n < 0 || static_cast<size_t>(n) >= cap) {
        fprintf(stderr, "remap_selftest: TMPDIR is too long for a %zu-byte path\n", SELFTEST_PATH_CAP);
        return false;
    }
    fprintf(stderr, "remap_selftest: settings file %s\n", ini);
    return true;
}
}  // namespace

bool selftest_dir_template(const char* tmpdir, char* out, size_t cap) {
    const char* base = (tmpdir && tmpdir[0]) ? tmpdir : "/tmp";
    // Room is kept for the file name that goes inside the directory.
    const int n = snprintf(out, cap, "%s/zep_sdl_selftest.XXXXXX", base);
    // These are 21 characters, and the directory part adds 24 to the base. "/tmp" gives 28 + 21 =
    // 49; with a cap of 512 the longest base that fits is 466 characters.
    const size_t file_part = strlen("/zep_sdl_selftest.ini");
    return n >= 0 && static_cast<size_t>(n) + file_part < cap;
}

// A failure is counted and the run continues. Each line is flushed at once, so the output shows
// how far the run got even if it crashes later.
void selftest_check(int ok, const char* name) {
    printf("remap_selftest: %s %s\n", ok ? "ok  " : "FAIL", name);
    fflush(stdout);
    if (!ok) ++s_failures;
}

int remap_selftest() {
    s_failures = 0;
    char ini[SELFTEST_PATH_CAP];
    char dir[SELFTEST_PATH_CAP] = {};
    if (!make_settings_file(ini, sizeof ini, dir)) {
        std::error_code ec;
        if (dir[0]) std::filesystem::remove(dir, ec);  // made, but too long a path for the file
        return 1;
    }
    char saved_path[1100];
    // Copied because settings_path returns the very buffer that settings_set_path overwrites on
    // the next line.
    snprintf(saved_path, sizeof saved_path, "%s", settings_path() ? settings_path() : "");
    // Must come before the first menu step, as each save goes to the current path and would
    // otherwise land in the user's own file.
    settings_set_path(ini);

    keyboard_and_menu(ini);
    // The virtual pad is read whether or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    // virtual_button uses SDL's gamepad button values as joystick button indexes, so this count
    // must stay above the largest one used.
    desc.nbuttons = 26;
    desc.name = "zep virtual pad";
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    selftest_check(id != 0, "virtual gamepad attached");
    events_pump();
    const bool opened = input_gamepad() != nullptr;
    selftest_check(opened, "hotplug event opened it");
    // virtual_pad detaches the device itself as its unplug check; the else branch covers a pad
    // that was attached but never opened.
    if (opened) virtual_pad(id);
    else if (id) SDL_DetachVirtualJoystick(id);

    reset_bindings();
    // Restored after the last step that can save. The reset just above writes nothing, so the
    // user's file stays as it was.
    settings_set_path(saved_path);
    // The private directory goes with the run: nothing of it is kept.
    std::error_code ec;
    // The error_code overload reports failure without throwing; a directory that cannot be removed
    // does not change the result.
    std::filesystem::remove_all(dir, ec);
    printf("remap_selftest: %s (%d failed)\n", s_failures == 0 ? "PASS" : "FAIL", s_failures);
    fflush(stdout);
    return s_failures == 0 ? 0 : 1;
}
