// The Controller page's operations on a bare model: sources, clamps,
// capture starts, the Map All walk, stores, binding codes and texts.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"

namespace {

// Gives each test a fresh model with no console set, plus two descriptors: 12 inputs for "snes"
// and 24 for "psx". A test that needs a console points m()->console at one of them, or at a
// changed copy.
class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        m_ = std::make_unique<LauncherModel>();
        snes_ = ConsoleDescriptor{};
        snes_.id = "snes";
        snes_.input_count = 12;
        psx_ = ConsoleDescriptor{};
        psx_.id = "psx";
        psx_.input_count = 24;
    }
    LauncherModel* m() { return m_.get(); }
    // Makes player p a gamepad player: source 2, device id 5, with a name and a GUID. Tests use it
    // where the result depends on a pad being selected.
    void pad_player(int p, const char* guid = "03000000aaaa") {
        launcher_player_source_set(m(), p, 2, 5, "Pad", guid);
    }
    std::unique_ptr<LauncherModel> m_;
    ConsoleDescriptor snes_, psx_;
};

// The count comes from the console's row that matches the player's device kind, else from the
// console's input_count, and from 12 when there is no console. A null model gives 0.
TEST_F(Capture, InputCounts) {
    EXPECT_EQ(launcher_player_input_count(m(), 0), 12);  // no console
    EXPECT_EQ(launcher_player_input_count(nullptr, 0), 0);
    static const ConsoleDeviceKind kinds[] = {{1, "Analog", 20}, {2, "Digital", 14}};
    // Changes go to a copy, so the fixture's descriptor keeps its 24 inputs and empty kind list.
    ConsoleDescriptor c = psx_;
    c.device_kind_list = kinds;
    c.device_kind_count = 2;
    m()->console = &c;
    m()->settings.device_kind[1] = 2;
    // Player index 4 gets kind 1, which has 20 inputs, so the 14 expected below can come only from
    // player index 1's kind.
    m()->settings.device_kind[4] = 1;
    EXPECT_EQ(launcher_player_input_count(m(), 0), 24);  // kind 0 matches no row
    EXPECT_EQ(launcher_player_input_count(m(), 1), 14);
    EXPECT_EQ(launcher_player_input_count(m(), 4), 14);  // player 5 follows player 2
    // An index out of range still gives a usable count, here the 14 of the second player's kind.
    EXPECT_EQ(launcher_player_input_count(m(), 99), 14);
    // With no kind rows the descriptor's own count is used, but 40 is cut to 24.
    c.input_count = 40;
    c.device_kind_count = 0;
    EXPECT_EQ(launcher_player_input_count(m(), 0), 24);
}

TEST_F(Capture, SourcesAndDeviceKinds) {
    m()->device_kinds_offered = 1;
    m()->multitap_offered = 1;
    // The cycle has three stops and comes back to where it began: the first call gives source 1
    // with kind 2, the second gives kind 1, and the third restores the starting source.
    const int start = m()->settings.input_source[3];
    launcher_player_source_cycle(m(), 3);
    EXPECT_EQ(m()->settings.input_source[3], 1);
    EXPECT_EQ(m()->settings.device_kind[3], 2);
    launcher_player_source_cycle(m(), 3);
    EXPECT_EQ(m()->settings.device_kind[3], 1);
    launcher_player_source_cycle(m(), 3);
    EXPECT_EQ(m()->settings.input_source[3], start);
    EXPECT_EQ(m()->settings.device_kind[3], 1);  // none leaves the kind

    // Both numbers are out of range and get clamped: player 9 lands in slot 7 and source 7 becomes
    // 2. The device id 4 is kept as it is in pad_instance and as 5, one higher, in nes_pad and
    // pad_slot.
    launcher_player_source_set(m(), 9, 7, 4, nullptr, "0300beef");
    EXPECT_EQ(m()->settings.input_source[7], 2);
    EXPECT_EQ(m()->pad_instance[7], 4);
    EXPECT_EQ(m()->nes_pad[7], 5);
    EXPECT_EQ(m()->settings.pad_slot[7], 5);
    EXPECT_STREQ(m()->pad_name[7], "Gamepad");
    // A nameless pad is "Gamepad", never its GUID; known by its GUID
    // alone and unplugged (device id 0), it says so.
    EXPECT_STREQ(launcher_player_source_name(m(), 7), "Gamepad");
    // Device id 0 with a GUID is a known pad that is unplugged. The next call has a device id and
    // no GUID, so the suffix goes away.
    launcher_player_source_set(m(), 7, 2, 0, nullptr, "0300beef");
    EXPECT_STREQ(launcher_player_source_name(m(), 7), "Gamepad (not connected)");
    launcher_player_source_set(m(), 7, 2, 4, nullptr, nullptr);
    EXPECT_STREQ(launcher_player_source_name(m(), 7), "Gamepad");
    // Texts of 100 characters are cut to 63 for the name and 39 for the GUID, and the shown name
    // is the cut one.
    launcher_player_source_set(m(), 7, 2, 4, std::string(100, 'n').c_str(), std::string(100, 'g').c_str());
    EXPECT_EQ(strlen(m()->pad_name[7]), 63u);
    EXPECT_EQ(strlen(m()->settings.pad_guid[7]), 39u);
    EXPECT_EQ(std::string(launcher_player_source_name(m(), 7)), std::string(63, 'n'));
    // A negative source clamps to 0, "None", which also drops the device id and GUID passed with
    // it, so no stale pad stays tied to the player.
    launcher_player_source_set(m(), 7, -3, 4, "x", "y");
    EXPECT_EQ(m()->settings.input_source[7], 0);
    EXPECT_EQ(m()->pad_instance[7], 0);
    EXPECT_STREQ(m()->settings.pad_guid[7], "");
    EXPECT_STREQ(launcher_player_source_name(m(), 7), "None");

    // Rows of its own: the console decides the kinds.
    static const ConsoleDeviceKind kinds[] = {{1, "Analog", 20}};
    ConsoleDescriptor c = psx_;
    c.device_kind_list = kinds;
    c.device_kind_count = 1;
    m()->console = &c;
    // Kind 9 matches no row of this console. Choosing the keyboard must leave it alone, although
    // the first part of this test saw kind 2 set for the same source.
    m()->settings.device_kind[2] = 9;
    launcher_player_source_set(m(), 2, 1, 0, nullptr, nullptr);
    EXPECT_EQ(m()->settings.device_kind[2], 9);
}

TEST_F(Capture, KeyboardAndMouseOfPlayerOne) {
    launcher_player1_keyboard_set(m(), true);
    EXPECT_EQ(m()->settings.input_source[0], 0);  // the port offers no mouse
    m()->mouse_offered = 1;
    // Starts from a pad, so the switch to the keyboard has a GUID to clear.
    pad_player(0);
    launcher_player1_keyboard_set(m(), true);
    EXPECT_EQ(m()->settings.input_source[0], 1);
    EXPECT_STREQ(m()->settings.pad_guid[0], "");
    EXPECT_STREQ(launcher_player_source_name(m(), 0), "Keyboard + Mouse");
    launcher_player1_keyboard_set(m(), false);
    EXPECT_STREQ(launcher_player_source_name(m(), 0), "Keyboard");
    // mouse_enabled is one setting for the whole model, yet the "+ Mouse" text belongs to player
    // index 0; player index 1 on the keyboard stays "Keyboard".
    m()->settings.input_source[1] = 1;
    m()->settings.mouse_enabled = 1;
    EXPECT_STREQ(launcher_player_source_name(m(), 1), "Keyboard");
}

// Values out of range are moved to the nearest limit, not refused: deadzone 0 to 100, mouse
// sensitivity 0.01 to 0.5, gyro sensitivity 0.25 to 4. The sensitivity setters return the value
// now in force.
TEST_F(Capture, Clamps) {
    launcher_deadzone_set(m(), 0, 150);
    EXPECT_EQ(m()->settings.deadzone[0], 100);
    // 100 - 130 is -30, which clamps to 0. The next adjust therefore adds the largest int to 0,
    // which still fits, and clamps to 100.
    launcher_deadzone_adjust(m(), 0, -130);
    EXPECT_EQ(m()->settings.deadzone[0], 0);
    launcher_deadzone_adjust(m(), 0, 2147483647);
    EXPECT_EQ(m()->settings.deadzone[0], 100);
    EXPECT_FLOAT_EQ(launcher_mouse_sensitivity_set(m(), 0.7f), 0.5f);
    EXPECT_FLOAT_EQ(launcher_mouse_sensitivity_set(m(), 0.001f), 0.01f);
    EXPECT_FLOAT_EQ(launcher_mouse_sensitivity_set(m(), 0.2f), 0.2f);
    // A value inside the gyro range, so the refused call below can be told from a clamped one: it
    // returns 1.0 and not 4.0.
    m()->settings.gyro_sensitivity = 1.0f;
    EXPECT_FLOAT_EQ(launcher_gyro_sensitivity_set(m(), 9.0f), 1.0f);  // no gyro offered
    m()->gyro_offered = 1;
    EXPECT_FLOAT_EQ(launcher_gyro_sensitivity_set(m(), 9.0f), 4.0f);
    EXPECT_FLOAT_EQ(launcher_gyro_sensitivity_set(m(), 0.1f), 0.25f);
    launcher_mouse_button_set(m(), 1, 7);
    // Negative buttons collapse to -1, whatever their size.
    launcher_mouse_button_set(m(), 2, -9);
    launcher_mouse_button_set(m(), 3, 5);
    EXPECT_EQ(m()->settings.mouse_buttons[1], 7);
    EXPECT_EQ(m()->settings.mouse_buttons[2], -1);
    launcher_mouse_invert_x_toggle(m());
    launcher_mouse_invert_y_toggle(m());
    launcher_mouse_invert_y_toggle(m());
    EXPECT_EQ(m()->settings.mouse_invert_x, 1);
    EXPECT_EQ(m()->settings.mouse_invert_y, 0);
}

// Turning the setting on takes two steps, the toggle that asks and the confirm that stores it.
// Turning it off takes effect at once, with no question.
TEST_F(Capture, SkipLauncher) {
    launcher_skip_launcher_toggle(m());
    EXPECT_EQ(m()->skip_launcher_confirm, 1);
    EXPECT_EQ(m()->settings.skip_launcher, 0);
    launcher_skip_launcher_cancel(m());
    EXPECT_EQ(m()->skip_launcher_confirm, 0);
    launcher_skip_launcher_toggle(m());
    launcher_skip_launcher_confirm(m());
    EXPECT_EQ(m()->settings.skip_launcher, 1);
    EXPECT_EQ(m()->skip_launcher_confirm, 0);
    launcher_skip_launcher_toggle(m());
    EXPECT_EQ(m()->settings.skip_launcher, 0);
    EXPECT_EQ(m()->skip_launcher_confirm, 0);
}

TEST_F(Capture, StartsAndStores) {
    m()->console = &snes_;
    // The console has 12 inputs, so 11 is the last index that can be captured and 12 is refused.
    launcher_capture_key_start(m(), 12);
    EXPECT_EQ(m()->capture_active, 0);
    launcher_capture_pad_start(m(), 12);  // nothing armed: nothing
    EXPECT_EQ(m()->capture_pad, 0);
    // Pretends that two other kinds of capture are armed; the start below must clear both.
    m()->camera_capture = 1;
    m()->hotkey_capture = 1;
    // The last argument asks for the alternate binding. This start also takes mouse buttons, as
    // capture_mouse shows.
    launcher_capture_start(m(), 11, 1);
    EXPECT_EQ(m()->capture_active, 1);
    EXPECT_EQ(m()->capture_input, 11);
    EXPECT_EQ(m()->capture_alternate, 1);
    EXPECT_EQ(m()->capture_mouse, 1);
    EXPECT_EQ(m()->camera_capture, 0);
    EXPECT_EQ(m()->hotkey_capture, 0);
    // While a capture runs, the index passed here is not used, so 99 is no error and input 11
    // stays the target.
    launcher_capture_pad_start(m(), 99);  // the running capture turns to the pad
    EXPECT_EQ(m()->capture_pad, 1);
    EXPECT_EQ(m()->capture_input, 11);

    // Stores go to the row of configured_player, so the bindings below are read from row 1.
    m()->configured_player = 1;
    launcher_capture_store_key(m(), 40);  // a pad capture takes no key
    EXPECT_EQ(m()->settings.key_bindings[1][11], 0);
    launcher_capture_store_pad(m(), 1008);
    EXPECT_EQ(m()->settings.pad_bindings[1][11], 1008);
    launcher_capture_cancel(m());
    EXPECT_EQ(m()->capture_active, 0);
    launcher_capture_store_pad(m(), 5);  // nothing armed
    EXPECT_EQ(m()->settings.pad_bindings[1][11], 1008);

    // A plain key start must reset the alternate flag that the earlier start set to 1.
    launcher_capture_key_start(m(), 3);
    EXPECT_EQ(m()->capture_alternate, 0);
    launcher_capture_store_key(m(), 82);
    EXPECT_EQ(m()->settings.key_bindings[1][3], 82);

    // Shortcuts.
    m()->shortcut_count = 2;
    // With shortcut_count 2 the valid indexes are 0 and 1, so 2 is refused.
    launcher_capture_shortcut_start(m(), 2, false);
    EXPECT_EQ(m()->shortcut_capture, 0);
    launcher_capture_hotkey_start(m(), 1, true);
    EXPECT_EQ(m()->shortcut_capture, 1);
    EXPECT_EQ(m()->capture_pad, 1);
    launcher_capture_store_pad(m(), 4);
    EXPECT_EQ(m()->settings.shortcut_pads[1], 4);
    // The shortcut index 1 must not be mistaken for input 1 of the configured player: the code
    // goes to shortcut_pads and the player's binding stays 0.
    EXPECT_EQ(m()->settings.pad_bindings[1][1], 0);
    launcher_capture_shortcut_start(m(), 0, false);
    launcher_capture_store_key(m(), 58);
    EXPECT_EQ(m()->settings.shortcut_keys[0], 58);
    launcher_capture_cancel(m());
    EXPECT_EQ(m()->shortcut_capture, 0);
}

// Starting one kind of capture disarms the kind that was armed, so a press cannot be claimed
// twice. Indexes past the end, 18 for hotkeys and 12 for camera actions, are ignored and leave the
// armed action as it was.
TEST_F(Capture, OneKindArmedAtATime) {
    m()->console = &snes_;
    launcher_capture_key_start(m(), 0);
    launcher_hotkey_capture_start(m(), 17);
    EXPECT_EQ(m()->capture_active, 0);
    EXPECT_EQ(m()->hotkey_capture, 1);
    EXPECT_EQ(m()->hotkey_action, 17);
    launcher_hotkey_capture_start(m(), 18);
    EXPECT_EQ(m()->hotkey_action, 17);
    launcher_camera_capture_start(m(), 11);
    EXPECT_EQ(m()->hotkey_capture, 0);
    EXPECT_EQ(m()->camera_capture, 1);
    EXPECT_EQ(m()->camera_action, 11);
    launcher_camera_capture_start(m(), 12);
    EXPECT_EQ(m()->camera_action, 11);
    // A pad start with a valid input takes over from the camera capture even though no key capture
    // is running.
    launcher_capture_pad_start(m(), 2);
    EXPECT_EQ(m()->camera_capture, 0);
    launcher_camera_capture_cancel(m());
    launcher_hotkey_capture_start(m(), 0);
    launcher_hotkey_capture_cancel(m());
    EXPECT_EQ(m()->hotkey_capture, 0);
}

TEST_F(Capture, MapAllWalk) {
    m()->console = &snes_;
    launcher_capture_map_all(m());
    EXPECT_EQ(m()->map_all, 0);  // only a PlayStation console

    m()->console = &psx_;
    launcher_capture_map_all(m());
    EXPECT_EQ(m()->map_all, 1);
    EXPECT_EQ(m()->capture_active, 1);
    EXPECT_EQ(m()->capture_input, 0);
    EXPECT_EQ(m()->capture_pad, 0);
    // The store comes before the walk, so key 100 + step lands on the input of the step before it.
    // In pass 5 key 105 goes to launcher_map_all_order[4], which is input 16, and the walk then
    // moves on to step 5.
    for (int step = 1; step <= 23; ++step) {
        launcher_capture_store_key(m(), 100 + step);
        launcher_capture_walk_next(m());
        EXPECT_EQ(m()->map_all_step, step);
        EXPECT_EQ(m()->capture_input, launcher_map_all_order[step]);
    }
    launcher_capture_store_key(m(), 999);
    EXPECT_EQ(m()->settings.key_bindings[0][13], 999);  // the last step's input
    EXPECT_EQ(m()->settings.key_bindings[0][16], 105);  // step 4, stored before the fifth walk
    // The 24th walk finds no step left, so it ends the run and resets the step to 0.
    launcher_capture_walk_next(m());
    EXPECT_EQ(m()->map_all, 0);
    EXPECT_EQ(m()->capture_active, 0);
    EXPECT_EQ(m()->map_all_step, 0);
}

// After a stored press the walk waits for release, since a button still held would otherwise count
// for the next input as well. The first step has no such press before it and takes input at once.
TEST_F(Capture, MapAllWithAPadWaitsForRelease) {
    m()->console = &psx_;
    m()->configured_player = 2;
    // Map All listens to the pad here because the configured player has a pad as source; in the
    // test above it listens to the keyboard.
    pad_player(2);
    launcher_capture_map_all(m());
    EXPECT_EQ(m()->capture_pad, 1);
    EXPECT_EQ(m()->capture_wait_release, 0);  // the first press counts at once
    launcher_capture_store_pad(m(), 3);
    launcher_capture_walk_next(m());
    EXPECT_EQ(m()->map_all_pad, 1);
    EXPECT_EQ(m()->capture_pad, 1);
    EXPECT_EQ(m()->capture_wait_release, 1);
    EXPECT_EQ(m()->capture_input, 1);
    EXPECT_EQ(m()->settings.pad_bindings[2][0], 3);
    launcher_capture_cancel(m());
    EXPECT_EQ(m()->capture_wait_release, 0);
    EXPECT_EQ(m()->map_all_pad, 0);
    // A short console: steps past its inputs keep the armed capture.
    ConsoleDescriptor small = psx_;
    small.input_count = 4;
    m()->console = &small;
    launcher_capture_map_all(m());
    // Walks 1 to 3 move to inputs 1, 2 and 3. The fourth reaches step 4, whose input 16 does not
    // exist on a console with 4 inputs, so the step counts up while the capture stays on 3.
    for (int i = 0; i < 4; ++i) launcher_capture_walk_next(m());
    EXPECT_EQ(m()->map_all_step, 4);
    EXPECT_EQ(m()->capture_input, 3);  // order[4] = 16 is skipped
    EXPECT_EQ(m()->capture_active, 1);
    // A starting capture clears the wait.
    launcher_capture_key_start(m(), 0);
    EXPECT_EQ(m()->capture_wait_release, 0);
}

// A button with the chord shortcut is coded as 1000 plus a bit, one without it as the button plus
// 1: button 3 gives 1000 + 8 = 1008 or 4. Buttons outside 0 to 30 give 0 in both forms; bit 31
// would not fit a positive int.
TEST_F(Capture, BindingCodes) {
    m()->chord_shortcut = 2;
    struct Case {
        int shortcut, button, code;
    } cases[] = {
        {2, 3, 1008}, {1, 3, 4}, {0, 0, 1}, {2, 30, 1000 + (1 << 30)}, {2, 31, 0},
        {1, 31, 0},   {1, 32, 0}, {2, -1, 0}, {1, -5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher_binding_code(m(), c.shortcut, c.button), c.code) << c.shortcut << "/" << c.button;
    // -1 means that no chord shortcut is set, so a shortcut of -1 must not count as a match
    // although the numbers are equal: the result is the plain 3 + 1.
    m()->chord_shortcut = -1;
    EXPECT_EQ(launcher_binding_code(m(), -1, 3), 4);
}

// A player reset copies that player's key and pad rows from default_settings, and does so only
// once both bindings_in_settings and has_default_settings are set.
TEST_F(Capture, Resets) {
    m()->settings.key_bindings[3][5] = 77;
    launcher_bindings_reset_player(m(), 3);
    EXPECT_EQ(m()->settings.key_bindings[3][5], 77);  // needs settings-held bindings and defaults
    m()->bindings_in_settings = 1;
    m()->has_default_settings = 1;
    m()->default_settings.key_bindings[3][5] = 12;
    m()->default_settings.pad_bindings[3][23] = 1002;
    // Another player's binding, there to show that the reset stays within its own row.
    m()->settings.key_bindings[2][5] = 66;
    launcher_bindings_reset_player(m(), 3);
    EXPECT_EQ(m()->settings.key_bindings[3][5], 12);
    EXPECT_EQ(m()->settings.pad_bindings[3][23], 1002);
    EXPECT_EQ(m()->settings.key_bindings[2][5], 66);
    // Shortcut defaults live in the model itself, not in default_settings, and the hotkey reset
    // restores keys and pads together.
    m()->default_shortcut_keys[7] = 41;
    m()->default_shortcut_pads[0] = 1001;
    m()->settings.shortcut_keys[7] = 9;
    launcher_hotkeys_reset(m());
    EXPECT_EQ(m()->settings.shortcut_keys[7], 41);
    EXPECT_EQ(m()->settings.shortcut_pads[0], 1001);
}

// An index outside a table gives "?" instead of a null pointer, so callers can print the result as
// it is. The edges are checked from both sides, such as input 11 against 12.
TEST(CaptureTexts, Tables) {
    EXPECT_STREQ(launcher_input_name(0), "Up");
    EXPECT_STREQ(launcher_input_name(11), "Select");
    EXPECT_STREQ(launcher_input_name(12), "?");
    EXPECT_STREQ(launcher_input_name(-1), "?");
    EXPECT_STREQ(launcher_hotkey_name(3), "Pause (dimmed)");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "?");
    EXPECT_STREQ(launcher_view_name(5), "Assist Tools");
    EXPECT_STREQ(launcher_view_name(7), "Lobby");
    EXPECT_STREQ(launcher_view_name(8), "?");
    auto m = std::make_unique<LauncherModel>();
    // A fresh model holds scale 0, which reads as "1x".
    EXPECT_STREQ(launcher_window_scale_text(m.get()), "1x");
    m->settings.window_scale = 4;
    EXPECT_STREQ(launcher_window_scale_text(m.get()), "4x");
    // The largest int is shown as 999999x, which bounds the length of the text.
    m->settings.window_scale = 2147483647;
    EXPECT_STREQ(launcher_window_scale_text(m.get()), "999999x");
}

// The calls without an EXPECT pass by returning at all. Those that return something must give a
// usable value: 0.0f, an empty string rather than null, or a code.
TEST(CaptureNullModel, EveryOperationIsHarmless) {
    launcher_player_source_cycle(nullptr, 0);
    launcher_player_source_set(nullptr, 0, 2, 1, "a", "b");
    launcher_player1_keyboard_set(nullptr, true);
    launcher_deadzone_adjust(nullptr, 0, 5);
    launcher_capture_map_all(nullptr);
    launcher_capture_walk_next(nullptr);
    launcher_capture_store_key(nullptr, 1);
    launcher_capture_cancel(nullptr);
    launcher_bindings_reset_player(nullptr, 0);
    launcher_shortcuts_reset(nullptr);
    EXPECT_EQ(launcher_mouse_sensitivity_set(nullptr, 0.3f), 0.0f);
    EXPECT_STREQ(launcher_player_source_name(nullptr, 0), "");
    // With no model there is no chord shortcut to compare with, so the plain code 3 + 1 is
    // returned.
    EXPECT_EQ(launcher_binding_code(nullptr, 0, 3), 4);
}

}  // namespace
