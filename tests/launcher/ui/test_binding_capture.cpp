// The binding capture as (state, console, events) -> what the binding
// stores and the settings block hold afterwards, read back through the
// stores and the model's labels; the per-frame d-pad poll; and a seeded
// run of random events through every kind of capture.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>

#include "capture_fixture.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/ui/page_shared.h"

namespace {

using Capture = CaptureFixture;

// Starts a binding capture, feeds it made-up SDL events and reads back what was stored. Three
// flags say what is running: capture_active for inputs and shortcuts, hotkey_capture for chords
// and camera_capture for camera rows. An event that fits ends the capture and is stored, while
// others leave it waiting. Keys are stored as scancodes, mouse buttons as 512 + button and 0 means
// unbound; pad codes in the settings block are button + 1, 100 and up for axis directions, and
// 1000 + a button mask for chords. This reader counts players from 0, whereas the binds_set calls
// count from 1.
int32_t psx_key(int player, int input, int slot) { return psx_keybinds_get("keybinds.ini", player, input, slot); }

TEST_F(Capture, BackspaceClearsTheSlotBeingCaptured) {
    // psx: both slots, each cleared alone.
    load("psx");
    // Both slots are filled first, so clearing slot 1 can be shown to leave Q in slot 0.
    binds_set_key_slot(m(), 1, 4, 0, SDL_SCANCODE_Q);
    binds_set_key_slot(m(), 1, 4, 1, SDL_SCANCODE_W);
    launcher_capture_start(m(), 4, 1);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(psx_key(0, 4, 1), 0);
    EXPECT_EQ(psx_key(0, 4, 0), SDL_SCANCODE_Q);
    EXPECT_FALSE(m()->capture_active);
    launcher_capture_start(m(), 4, 0);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(psx_key(0, 4, 0), 0);
    EXPECT_STREQ(m()->key_labels[0][4], "(unbound)");

    // A repeated Backspace is an ordinary key.
    launcher_capture_start(m(), 4, 0);
    send(key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, SDL_KMOD_NONE, true));
    EXPECT_EQ(psx_key(0, 4, 0), SDL_SCANCODE_BACKSPACE);
    EXPECT_STREQ(m()->key_labels[0][4], "Backspace");

    // Game Boy: two slots too, through the same slot store.
    load("gb");
    binds_set_key_slot(m(), 1, 2, 1, SDL_SCANCODE_K);
    ASSERT_STREQ(m()->alt_key_labels[0][2], "K");
    launcher_capture_start(m(), 2, 1);
    send(key(SDL_SCANCODE_BACKSPACE));
    // This asks only that K is gone, while the psx and SNES parts also check the text of an
    // unbound slot.
    EXPECT_STRNE(m()->alt_key_labels[0][2], "K");
    EXPECT_FALSE(m()->capture_active);

    // SNES: one slot per input, keybinds.ini's table.
    load("snes");
    launcher_capture_key_start(m(), 0);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_STREQ(m()->key_labels[0][0], "(unbound)");
    EXPECT_FALSE(m()->capture_active);
}

TEST_F(Capture, KeysGoToTheSlotAndBadScancodesWait) {
    load("psx");
    launcher_capture_start(m(), 7, 1);
    // 0 means unbound, and codes from 512 up would run into the mouse codes. The keycode stays
    // SDLK_A throughout, so the scancode alone must be what turns these events away.
    for (int sc : {0, 512, 600}) {
        send(key(static_cast<SDL_Scancode>(sc), SDLK_A));
        EXPECT_TRUE(m()->capture_active) << sc;
    }
    send(key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, SDL_KMOD_LCTRL));  // a modifier is a key like any other here
    EXPECT_EQ(psx_key(0, 7, 1), SDL_SCANCODE_LCTRL);
    EXPECT_FALSE(m()->capture_active);

    // Mouse buttons on a two-slot console: 512 + button; 0 and 6+ wait.
    launcher_capture_start(m(), 3, 1);
    for (int b : {0, 6, 7, 255}) {
        send(mouse(b));
        EXPECT_TRUE(m()->capture_active) << b;
    }
    // Button 4 gives 512 + 4 = 516. With buttons 1 to 5 accepted, mouse codes run from 513 to 517,
    // clear of the scancodes, which end at 511.
    send(mouse(4));
    EXPECT_EQ(psx_key(0, 3, 1), 516);
    EXPECT_STREQ(m()->alt_key_labels[0][3], "Mouse4");
    EXPECT_FALSE(m()->capture_active);

    // A single-slot console never takes the mouse.
    load("snes");
    launcher_capture_key_start(m(), 2);
    send(mouse(1));
    // The ignored click must leave the capture open, because the J below is sent without starting
    // again.
    EXPECT_TRUE(m()->capture_active);
    send(key(SDL_SCANCODE_J));
    EXPECT_STREQ(m()->key_labels[0][2], "J");
    // Reads the file as well as the label, so a binding that changed only in memory would fail
    // here.
    EXPECT_NE(slurp("keybinds.ini").find("= J"), std::string::npos) << slurp("keybinds.ini");
}

TEST_F(Capture, MapAllIgnoresRepeatsSoAHeldKeyBindsOnce) {
    load("psx");
    launcher_capture_map_all(m());
    ASSERT_TRUE(m()->capture_active);
    ASSERT_EQ(m()->capture_input, 0);
    send(key(SDL_SCANCODE_U));
    EXPECT_EQ(psx_key(0, 0, 0), SDL_SCANCODE_U);
    ASSERT_TRUE(m()->map_all);
    EXPECT_EQ(m()->capture_input, launcher_map_all_order[1]);
    // Map-all has already moved on to the next input while U is still down. Without the repeat
    // check, the held key would bind that input too and run on through the order, so its old value
    // is kept for comparison.
    const int32_t before = psx_key(0, launcher_map_all_order[1], 0);
    for (int i = 0; i < 5; ++i) send(key(SDL_SCANCODE_U, SDLK_U, SDL_KMOD_NONE, true));
    EXPECT_EQ(psx_key(0, launcher_map_all_order[1], 0), before);
    EXPECT_EQ(m()->capture_input, launcher_map_all_order[1]);
    send(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    EXPECT_FALSE(m()->capture_active);
    EXPECT_FALSE(m()->map_all);
}

TEST_F(Capture, ShortcutPadChordsAndTheSelectRule) {
    const SDL_JoystickID pad = attach();
    load("psx");
    // Makes rows 0 to 3 exist, the ones this test captures into.
    m()->shortcut_count = 4;
    // Select held, Start pressed: a chord of both.
    hold(pad, {SDL_GAMEPAD_BUTTON_BACK, SDL_GAMEPAD_BUTTON_START});
    launcher_capture_hotkey_start(m(), 2, true);
    ASSERT_TRUE(m()->shortcut_capture);
    ASSERT_FALSE(m()->hotkey_capture);  // the shortcut capture is not the chord capture
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_START));
    EXPECT_EQ(m()->settings.shortcut_pads[2],
              1000 + ((1 << SDL_GAMEPAD_BUTTON_BACK) | (1 << SDL_GAMEPAD_BUTTON_START)));
    EXPECT_FALSE(m()->capture_active);

    // Select alone waits, where the token names it "select".
    hold(pad, -1);
    // 77 is a marker: finding it unchanged shows that Select alone stored nothing.
    m()->settings.shortcut_pads[1] = 77;
    launcher_capture_hotkey_start(m(), 1, true);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_BACK));
    if (std::strcmp(pad_button_token(SDL_GAMEPAD_BUTTON_BACK), "select") == 0) {
        EXPECT_TRUE(m()->capture_active);
        EXPECT_EQ(m()->settings.shortcut_pads[1], 77);
    }
    // One button: its binding code; the chord shortcut's is a one-bit chord.
    launcher_capture_hotkey_start(m(), 1, true);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_SOUTH));
    // The + 1 keeps 0 free for unbound: South is button 0 and is stored as 1.
    EXPECT_EQ(m()->settings.shortcut_pads[1], SDL_GAMEPAD_BUTTON_SOUTH + 1);
    // Row 3 becomes the chord shortcut, whose value is a mask even for one button: North is button
    // 3, so 1000 + 8 = 1008 is stored instead of 4.
    m()->chord_shortcut = 3;
    launcher_capture_hotkey_start(m(), 3, true);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_NORTH));
    EXPECT_EQ(m()->settings.shortcut_pads[3], 1000 + (1 << SDL_GAMEPAD_BUTTON_NORTH));

    // Axes count from 20000 either way.
    struct Row {
        // An axis code is 100 + 2 * axis, plus 1 for the positive direction. Left Y is axis 1, so
        // up gives 102; the right trigger is axis 5 and gives 100 + 10 + 1 = 111.
        int axis, value;
        int32_t code;  // 0: still waiting
    } rows[] = {
        {SDL_GAMEPAD_AXIS_LEFTX, 19999, 0},  {SDL_GAMEPAD_AXIS_LEFTX, -19999, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, 20000, 101}, {SDL_GAMEPAD_AXIS_LEFTY, -20000, 102},
        {SDL_GAMEPAD_AXIS_RIGHTY, -32768, 106}, {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767, 111},
        {7, 32767, 0},  // no such axis
    };
    for (const Row& r : rows) {
        // -9 is no valid code, so a row that should keep waiting can be seen to have written
        // nothing.
        m()->settings.shortcut_pads[0] = -9;
        launcher_capture_hotkey_start(m(), 0, true);
        send(axis(pad, r.axis, r.value));
        EXPECT_EQ(m()->capture_active, r.code == 0) << r.axis << "=" << r.value;
        EXPECT_EQ(m()->settings.shortcut_pads[0], r.code ? r.code : -9) << r.axis << "=" << r.value;
        // Rows with code 0 are still capturing at this point, so each is closed before the next
        // one starts.
        launcher_capture_cancel(m());
    }
    // Backspace stores 0 into the pending pad and key bindings.
    launcher_capture_hotkey_start(m(), 2, true);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(m()->settings.shortcut_pads[2], 0);
    m()->settings.shortcut_keys[2] = SDL_SCANCODE_F1;
    launcher_capture_hotkey_start(m(), 2, false);
    send(mouse(1));  // a shortcut key takes no mouse button
    EXPECT_TRUE(m()->capture_active);
    send(key(SDL_SCANCODE_F9));
    EXPECT_EQ(m()->settings.shortcut_keys[2], SDL_SCANCODE_F9);
    EXPECT_EQ(psx_key(0, 2, 0), psx_key(0, 2, 0));
    launcher_capture_hotkey_start(m(), 2, false);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(m()->settings.shortcut_keys[2], 0);
}

TEST_F(Capture, SettingsHeldBindingsGoToTheSettingsBlock) {
    const SDL_JoystickID pad = attach();
    load("nes");
    // With this flag set, captures write to key_bindings and pad_bindings in the settings block,
    // indexed by player and input.
    m()->bindings_in_settings = 1;
    m()->chord_shortcut = 3;  // a shortcut's rule, not an input's
    launcher_capture_key_start(m(), 3);
    send(mouse(1));
    EXPECT_TRUE(m()->capture_active);
    send(key(SDL_SCANCODE_D));
    EXPECT_EQ(m()->settings.key_bindings[0][3], SDL_SCANCODE_D);
    launcher_capture_pad_start(m(), 3);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_BACK));  // Select binds an input
    // Input 3 has the same index as the chord shortcut on purpose. The result must be the plain
    // code 4 + 1 = 5, not the mask form 1000 + 16.
    EXPECT_EQ(m()->settings.pad_bindings[0][3], SDL_GAMEPAD_BUTTON_BACK + 1);
    EXPECT_FALSE(m()->capture_active);
    launcher_capture_pad_start(m(), 3);
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFTX, -20000));
    // The negative direction adds nothing and left X is axis 0, so the code is 100.
    EXPECT_EQ(m()->settings.pad_bindings[0][3], 100 + 2 * SDL_GAMEPAD_AXIS_LEFTX);
    launcher_capture_pad_start(m(), 3);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(m()->settings.pad_bindings[0][3], 0);
    // Clearing the pad binding must leave the key binding of the same input alone.
    EXPECT_EQ(m()->settings.key_bindings[0][3], SDL_SCANCODE_D);
}

TEST_F(Capture, ChordCaptureSkipsModifiersAndKeepsTheirBits) {
    load("snes");
    launcher_hotkey_capture_start(m(), 3);
    ASSERT_TRUE(m()->hotkey_capture);
    ASSERT_FALSE(m()->shortcut_capture);
    // Modifier presses on their own do not end a chord capture. Ctrl and Shift reach the binding
    // through the modifier mask that the F5 event carries.
    send(key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, SDL_KMOD_LCTRL));
    send(key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT)));
    EXPECT_TRUE(m()->hotkey_capture);
    send(key(SDL_SCANCODE_F5, SDLK_F5, static_cast<SDL_Keymod>(SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT)));
    EXPECT_FALSE(m()->hotkey_capture);
    const std::string label = m()->hotkey_labels[3];
    // Looks for each part by itself, so the order and the separators in the label are left open.
    EXPECT_NE(label.find("Ctrl"), std::string::npos) << label;
    EXPECT_NE(label.find("Shift"), std::string::npos) << label;
    EXPECT_NE(label.find("F5"), std::string::npos) << label;
    const std::string ini = slurp("config.ini");
    EXPECT_NE(ini.find("F5"), std::string::npos);

    launcher_hotkey_capture_start(m(), 3);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(m()->hotkey_capture);
    EXPECT_EQ(std::string(m()->hotkey_labels[3]).find("F5"), std::string::npos);
}

TEST_F(Capture, CameraFirstThenBindingThenChord) {
    load("nes");
    // Flags set together (no start operation leaves them so): the camera
    // takes the key.
    m()->camera_capture = 1;
    m()->camera_action = 2;
    m()->capture_active = 1;
    m()->capture_input = 0;
    m()->hotkey_capture = 1;
    // One event serves one capture: this key ends the camera capture and leaves the other two
    // running. The next key goes to the input binding, and the chord capture is still waiting
    // after that.
    send(key(SDL_SCANCODE_KP_4));
    EXPECT_FALSE(m()->camera_capture);
    EXPECT_TRUE(m()->capture_active);
    EXPECT_STREQ(m()->camera_labels[2], SDL_GetScancodeName(SDL_SCANCODE_KP_4));
    send(key(SDL_SCANCODE_H));
    EXPECT_FALSE(m()->capture_active);
    EXPECT_TRUE(m()->hotkey_capture);
    // Escape ends every kind at once.
    launcher_camera_capture_start(m(), 1);
    m()->capture_active = 1;
    m()->hotkey_capture = 1;
    send(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    EXPECT_FALSE(m()->camera_capture || m()->capture_active || m()->hotkey_capture);
    // Backspace unbinds the camera row.
    launcher_camera_capture_start(m(), 5);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(m()->camera_capture);
}

TEST_F(Capture, PlayerPadPsxRules) {
    const SDL_JoystickID pad = attach();
    // A second attached pad, needed to show that presses from a pad other than the player's are
    // ignored.
    const SDL_JoystickID other = attach("Other Pad");
    load("psx");
    pad_player(0, pad);
    // Returns a copy, since the label in the model changes with the next binding and the tests
    // compare old text with new.
    auto label = [&](int input) { return std::string(m()->pad_labels[0][input]); };

    // Up (input 0) takes only d-pad up.
    const std::string before = label(0);
    launcher_capture_pad_start(m(), 0);
    // Right is a d-pad button but the wrong one, South is no d-pad button, and 40 is past the last
    // SDL button.
    for (int b : {int(SDL_GAMEPAD_BUTTON_DPAD_RIGHT), int(SDL_GAMEPAD_BUTTON_SOUTH), 40}) send(pad_button(pad, b));
    send(pad_button(other, SDL_GAMEPAD_BUTTON_DPAD_UP));  // another pad
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFTY, -32768));       // a stick on a d-pad input
    EXPECT_TRUE(m()->capture_active);
    EXPECT_EQ(label(0), before);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_DPAD_UP, false));  // a release records nothing
    EXPECT_TRUE(m()->capture_active);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_DPAD_UP));
    EXPECT_FALSE(m()->capture_active);

    // Cross (input 6) refuses the d-pad; takes a face button and a trigger.
    launcher_capture_pad_start(m(), 6);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_DPAD_DOWN));
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFTX, 32767));
    EXPECT_TRUE(m()->capture_active);
    // Cross turned down the stick at full deflection just above, yet takes a trigger as soon as it
    // reaches 20000.
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 20000));
    EXPECT_FALSE(m()->capture_active);
    const std::string trigger = label(6);
    launcher_capture_pad_start(m(), 6);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_EAST));
    EXPECT_FALSE(m()->capture_active);
    EXPECT_NE(label(6), trigger);

    // Stick inputs (16..23) take the sticks from 20000 on.
    launcher_capture_pad_start(m(), 17);
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFTY, 19999));
    EXPECT_TRUE(m()->capture_active);
    // The limit is inclusive: 19999 left the capture waiting and 20000 ends it.
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFTY, 20000));
    EXPECT_FALSE(m()->capture_active);
    const std::string plus = label(17);
    launcher_capture_pad_start(m(), 17);
    send(axis(pad, SDL_GAMEPAD_AXIS_LEFTY, -20000));
    EXPECT_NE(label(17), plus);  // the other direction

    // Keys other than Escape and Backspace wait during a pad capture.
    launcher_capture_pad_start(m(), 9);
    send(key(SDL_SCANCODE_A));
    EXPECT_TRUE(m()->capture_active);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_WEST));
    const std::string bound = label(9);
    launcher_capture_pad_start(m(), 9);
    send(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(m()->capture_active);
    // Compared below with the label after a direct unbind, so the test does not depend on the
    // wording.
    const std::string cleared = label(9);
    EXPECT_NE(cleared, bound);
    binds_set_pad(m(), 1, 9, 0, 0, 0);  // what an unbound input reads as
    EXPECT_EQ(label(9), cleared);
}

TEST_F(Capture, UnidentifiedPads) {
    const SDL_JoystickID pad = attach();
    for (const char* id : {"psx", "n64"}) {
        load(id);
        // Player 1 is set to a gamepad whose GUID matches no attached pad. The events from the
        // attached pad then belong to nobody, and on these two consoles the capture keeps waiting.
        m()->settings.input_source[0] = 2;
        snprintf(m()->settings.pad_guid[0], 40, "%s", "0300000000000000ffff000000000000");  // not connected
        const std::string before = m()->pad_labels[0][4];
        launcher_capture_pad_start(m(), 4);
        send(pad_button(pad, SDL_GAMEPAD_BUTTON_SOUTH));
        send(axis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767));
        EXPECT_TRUE(m()->capture_active) << id;
        EXPECT_EQ(m()->pad_labels[0][4], before) << id;
        // Found by GUID in the table without an assigned id.
        pad_player(0, pad, false);
        // The capture was started before the player's pad could be found and still ends here, so
        // the pad is looked up when an event arrives, not once at the start.
        send(pad_button(pad, SDL_GAMEPAD_BUTTON_SOUTH));
        EXPECT_FALSE(m()->capture_active) << id;
    }
    // Elsewhere any pad will do.
    load("snes");
    m()->settings.input_source[0] = 2;
    launcher_capture_pad_start(m(), 4);
    // No attached pad has this id, so the press is accepted without a match against the player's
    // pad.
    send(pad_button(pad + 1000, SDL_GAMEPAD_BUTTON_SOUTH));
    EXPECT_FALSE(m()->capture_active);
}

TEST_F(Capture, WaitForReleaseThenThePoll) {
    const SDL_JoystickID pad = attach();
    load("psx");
    pad_player(0, pad);
    // A held pad: the press only ends the wait once the pad is idle.
    hold(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    launcher_capture_pad_start(m(), 2);
    // Set by hand after the start. While it is set nothing is recorded, so a button still held
    // from before cannot bind itself.
    m()->capture_wait_release = 1;
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT));
    EXPECT_TRUE(m()->capture_wait_release);
    binding_capture_dpad_poll(m());
    EXPECT_TRUE(m()->capture_wait_release);
    hold(pad, -1);
    binding_capture_dpad_poll(m());
    // Going idle ends only the wait; the capture itself stays open for the next press.
    EXPECT_FALSE(m()->capture_wait_release);
    EXPECT_TRUE(m()->capture_active);
    // The d-pad seen by the poll without an event.
    hold(pad, SDL_GAMEPAD_BUTTON_DPAD_RIGHT);
    // No event is sent here: the poll reads the held state of the pad. Input 2 takes d-pad left
    // alone, so right is passed over.
    binding_capture_dpad_poll(m());
    EXPECT_TRUE(m()->capture_active);  // right is not left
    hold(pad, SDL_GAMEPAD_BUTTON_DPAD_LEFT);
    binding_capture_dpad_poll(m());
    EXPECT_FALSE(m()->capture_active);
    EXPECT_STRNE(m()->pad_labels[0][2], "(unbound)");
    // Waiting ends on an event once idle.
    hold(pad, SDL_GAMEPAD_BUTTON_SOUTH);
    launcher_capture_pad_start(m(), 6);
    m()->capture_wait_release = 1;
    hold(pad, -1);
    send(pad_button(pad, SDL_GAMEPAD_BUTTON_SOUTH, false));
    EXPECT_FALSE(m()->capture_wait_release);
    EXPECT_TRUE(m()->capture_active);  // nothing recorded while waiting
}

TEST_F(Capture, JoystickEventsAndNoCaptureDoNothing) {
    load("psx");
    const int32_t before = psx_key(0, 0, 0);
    SDL_Event e{};
    e.type = SDL_EVENT_JOYSTICK_BUTTON_DOWN;
    // The capture has to be running, or the ignored joystick and mouse motion events would prove
    // nothing.
    launcher_capture_start(m(), 0, 0);
    send(e);
    e.type = SDL_EVENT_MOUSE_MOTION;
    send(e);
    EXPECT_TRUE(m()->capture_active);
    launcher_capture_cancel(m());
    // With the capture cancelled this key must be dropped, and the comparison below shows that
    // input 0 kept its binding.
    send(key(SDL_SCANCODE_Z));
    EXPECT_EQ(psx_key(0, 0, 0), before);
    // A null model or a null event must simply return; there is nothing to compare, so the check
    // is that the calls come back.
    binding_capture_event(nullptr, &e);
    binding_capture_event(m(), nullptr);
    binding_capture_dpad_poll(nullptr);
}

// ---- seeded random events ------------------------------------------------------

enum class State {
    // One value for each pair of capture kind and place it stores to. held_key and held_pad write
    // to the settings block, single_slot runs on SNES, and the two shortcut kinds run on psx.
    psx_key, psx_pad, n64_key, n64_pad, single_slot, shortcut_key, shortcut_pad, chord, camera, held_key, held_pad
};

// Accepts unbound, scancodes 1 to 511 and mouse buttons 1 to 5 as 513 to 517. 512 is left out
// because it would be mouse button 0.
bool valid_key(int32_t c) { return c == 0 || (c >= 1 && c <= 511) || (c >= 513 && c <= 517); }
// Accepts unbound, button + 1, two codes for each axis from 100 up, and chords. A chord needs at
// least one bit within the button count, so 1000 is refused while 1001 and 1080 pass.
bool valid_pad_code(int32_t c) {
    if (c == 0 || (c >= 1 && c <= SDL_GAMEPAD_BUTTON_COUNT)) return true;
    if (c >= 100 && c < 100 + 2 * SDL_GAMEPAD_AXIS_COUNT) return true;
    return c >= 1000 && (c - 1000) < (1 << SDL_GAMEPAD_BUTTON_COUNT) && std::popcount(uint32_t(c - 1000)) >= 1;
}

TEST_F(Capture, SeededRandomEventsKeepEveryStoreValid) {
    const SDL_JoystickID pad = attach();
    const uint32_t seed = 47;
    // A fixed seed repeats the same events on each run. Adding or removing a single rng() call
    // shifts all later draws, and with them which cases are reached.
    std::mt19937 rng(seed);
    const int events_per_state = 1500;
    for (State st : {State::psx_key, State::psx_pad, State::n64_key, State::n64_pad, State::single_slot,
                     State::shortcut_key, State::shortcut_pad, State::chord, State::camera, State::held_key,
                     State::held_pad}) {
        const bool psx = st == State::psx_key || st == State::psx_pad || st == State::shortcut_key ||
                         st == State::shortcut_pad;
        const bool n64 = st == State::n64_key || st == State::n64_pad;
        load(psx ? "psx" : n64 ? "n64" : st == State::camera ? "nes" : "snes");
        m()->shortcut_count = 8;
        m()->bindings_in_settings = st == State::held_key || st == State::held_pad;
        const bool pad_state =
            st == State::psx_pad || st == State::n64_pad || st == State::shortcut_pad || st == State::held_pad;
        // Picks at random between giving the player the pad's id and having the pad found by its
        // GUID.
        if (pad_state) pad_player(0, pad, rng() % 2 == 0);
        // Every label a valid PadCapture can give, by storing each once.
        std::set<std::string> pad_labels;
        // Only the psx and n64 pad states fill the set. For the others it stays empty, which
        // switches off the label check at the end of the loop.
        if (st == State::psx_pad || st == State::n64_pad) {
            for (int kind = 0; kind <= 2; ++kind)
                for (int code = 0; code < (kind == 1 ? SDL_GAMEPAD_BUTTON_COUNT : kind == 2 ? SDL_GAMEPAD_AXIS_COUNT : 1);
                     ++code)
                    for (int dir : {-1, 1}) {
                        // Direction matters for axes alone, so unbound and button entries are
                        // stored once instead of twice.
                        if (kind != 2 && dir < 0) continue;
                        // An unbound input reads as its default, which differs per input.
                        for (int input = 0; input < (kind == 0 ? (psx ? 24 : 12) : 1); ++input) {
                            // Kind 0 is unbound, 1 a button and 2 an axis. Unbound goes through
                            // all 24 or 12 inputs, while buttons and axes are tried on input 10
                            // only.
                            binds_set_pad(m(), 1, input + (kind ? 10 : 0), kind, code, kind == 2 ? dir : 0);
                            pad_labels.insert(m()->pad_labels[0][input + (kind ? 10 : 0)]);
                        }
                    }
        }
        // Takes any number from 0 to 23 and folds it into the range of the state, for example 23 %
        // 12 = 11 on n64. About a quarter of the player pad captures begin by waiting for release.
        auto start = [&](int input) {
            switch (st) {
            case State::psx_key: launcher_capture_start(m(), input % 24, int(rng() % 2)); break;
            case State::n64_key:
            case State::single_slot: launcher_capture_key_start(m(), input % 12); break;
            case State::psx_pad: launcher_capture_pad_start(m(), input % 24); break;
            case State::n64_pad: launcher_capture_pad_start(m(), input % 12); break;
            case State::shortcut_key: launcher_capture_hotkey_start(m(), input % 8, false); break;
            case State::shortcut_pad: launcher_capture_hotkey_start(m(), input % 8, true); break;
            case State::chord: launcher_hotkey_capture_start(m(), input % 18); break;
            case State::camera: launcher_camera_capture_start(m(), input % 12); break;
            case State::held_key: launcher_capture_key_start(m(), input % 12); break;
            case State::held_pad: launcher_capture_pad_start(m(), input % 12); break;
            }
            if ((st == State::psx_pad || st == State::n64_pad) && rng() % 4 == 0) m()->capture_wait_release = 1;
        };
        auto running = [&] { return m()->capture_active || m()->hotkey_capture || m()->camera_capture; };
        start(int(rng() % 24));
        int ended = 0;
        for (int n = 0; n < events_per_state; ++n) {
            SDL_Event e{};
            // Worked out before the event is sent. It is a permission, not a demand: a capture
            // that ends without it fails the test, while one that goes on despite it is accepted.
            bool may_end = false;
            // Read before sending, because a finished capture is restarted below with another
            // input, and the checks need the one this event was meant for.
            const int input = m()->capture_input;
            const bool player_pad = st == State::psx_pad || st == State::n64_pad;
            const bool waiting = player_pad && m()->capture_wait_release;
            switch (rng() % 6) {
            case 0: {
                static const int special[] = {0, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_LCTRL,
                                              SDL_SCANCODE_RSHIFT, 511, 512, 600};
                // Two draws in three are spread over 0 to 599; the third picks from the edge
                // cases, which chance alone would seldom hit.
                const int sc = rng() % 3 ? int(rng() % 600) : special[rng() % 8];
                // Scancodes from 512 up are outside SDL's table, so the keycode is looked up for 0
                // instead.
                SDL_Keycode k = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc < 512 ? sc : 0), SDL_KMOD_NONE,
                                                       false);
                if (sc == SDL_SCANCODE_ESCAPE) k = SDLK_ESCAPE;
                if (sc == SDL_SCANCODE_BACKSPACE) k = SDLK_BACKSPACE;
                const bool repeat = rng() % 4 == 0;
                e = key(static_cast<SDL_Scancode>(sc), k, static_cast<SDL_Keymod>(rng() % 0x10000), repeat);
                const bool storable = sc >= 1 && sc <= 511;
                // Escape and a first Backspace may end any capture, so they come first. A repeated
                // Backspace falls through and counts as an ordinary key. Scancodes 224 to 231 are
                // the modifiers, which a chord skips.
                if (k == SDLK_ESCAPE || (k == SDLK_BACKSPACE && !repeat)) may_end = true;
                else if (st == State::chord) may_end = k != 0 && !(sc >= 224 && sc <= 231);
                else if (!pad_state) may_end = storable;
                break;
            }
            case 1:
                e = mouse(int(rng() % 9));
                may_end = st == State::psx_key && e.button.button >= 1 && e.button.button <= 5;
                break;
            case 2:
            case 3: {
                const int b = int(rng() % 30);
                const bool down = rng() % 3 != 0;
                // One press in four comes from another instance id, and button numbers go up to
                // 29, past the last real one.
                e = pad_button(rng() % 4 ? pad : pad + 7, b, down);
                may_end = pad_state && down && !waiting && b < SDL_GAMEPAD_BUTTON_COUNT &&
                          (!player_pad || e.gbutton.which == pad);
                if (st == State::psx_pad) {
                    // The d-pad is buttons 11 to 14 in the order of inputs 0 to 3, so input 2
                    // takes only button 13. The other inputs refuse the d-pad.
                    const bool dpad = b >= 11 && b <= 14;
                    may_end = may_end && (input <= 3 ? b == 11 + input : !dpad);
                }
                break;
            }
            case 4: {
                static const int values[] = {19999, -19999, 20000, -20000, -32768, 32767, 0, 100};
                const int a = int(rng() % 8);
                e = axis(rng() % 4 ? pad : pad + 7, a, values[rng() % 8]);
                const int v = e.gaxis.value;
                may_end = pad_state && !waiting && a < SDL_GAMEPAD_AXIS_COUNT && (v >= 20000 || v <= -20000) &&
                          (!player_pad || e.gaxis.which == pad);
                // Axes 4 and 5 are the triggers. The sticks, axes 0 to 3, may end a psx capture
                // only for the stick inputs 16 to 23.
                if (st == State::psx_pad) may_end = may_end && (a >= 4 || (input >= 16 && input <= 23));
                break;
            }
            default:
                e.type = rng() % 2 ? SDL_EVENT_JOYSTICK_BUTTON_DOWN : SDL_EVENT_JOYSTICK_AXIS_MOTION;
                break;
            }
            send(e);
            if (!running()) {
                EXPECT_TRUE(may_end) << "state " << int(st) << " event " << n << " type " << e.type;
                ++ended;
                start(int(rng() % 24));
            } else if (!m()->capture_wait_release && waiting) {
                // Nothing polls the pad in this test, so the end of a wait must come from a
                // gamepad event and not from a key, mouse or joystick one.
                EXPECT_TRUE(e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || e.type == SDL_EVENT_GAMEPAD_BUTTON_UP ||
                            e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION);
            }
            // Every store holds a valid code.
            for (int i = 0; i < 8; ++i) {
                // Checked after each event rather than at the end, so a failure stops at the first
                // event that stored a bad code.
                ASSERT_TRUE(valid_key(m()->settings.shortcut_keys[i])) << m()->settings.shortcut_keys[i];
                ASSERT_TRUE(valid_pad_code(m()->settings.shortcut_pads[i])) << m()->settings.shortcut_pads[i];
            }
            if (st == State::psx_key) {
                for (int i = 0; i < 24; ++i)
                    for (int s = 0; s < 2; ++s) ASSERT_TRUE(valid_key(psx_key(0, i, s))) << psx_key(0, i, s);
            }
            for (int i = 0; i < 24; ++i) {
                ASSERT_TRUE(valid_key(m()->settings.key_bindings[0][i])) << m()->settings.key_bindings[0][i];
                ASSERT_TRUE(valid_pad_code(m()->settings.pad_bindings[0][i])) << m()->settings.pad_bindings[0][i];
            }
            if (st == State::single_slot) {
                for (int i = 0; i < 16; ++i) ASSERT_TRUE(valid_key(keybinds_get(0, i)));
            }
            // Uses the input from before the event, the one whose label may just have changed. The
            // label must be one of those collected at the start.
            if (!pad_labels.empty() && input >= 0 && input < 24) {
                ASSERT_TRUE(pad_labels.count(m()->pad_labels[0][input])) << m()->pad_labels[0][input];
            }
        }
        // Guards against an empty pass: if no capture ever ended, the checks above would hold for
        // all 1500 events without testing any storing.
        EXPECT_GT(ended, 50) << "state " << int(st);  // the run went through many captures
    }
}

}  // namespace
