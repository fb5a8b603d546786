// The binding glue over models: console dispatch and labels, the SNES
// config.ini maps and hotkeys, and the PSX/N64 pad profiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/bindings/binds.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/binds_test_util.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"

namespace {

// Runs the binds calls against a LauncherModel and checks the results in three places: the label
// arrays of the model, the getters of the console's store and the text of the files written. A
// test usually calls load, which builds a fresh model and fills its labels, then changes a binding
// and looks at the label or file again. Since load and model replace the whole model, gamepad and
// direct edits of the settings have to come after them. The set, reset and profile calls count
// players from 1, the model's arrays from 0.
class BindsGlue : public BindsDirTest {
protected:
    // The model keeps a pointer to desc_, which is why the descriptor is a member and not a local.
    // A null id gives a model without a console. References into the previous model dangle after
    // this call.
    LauncherModel* model(const char* id) {
        desc_ = ConsoleDescriptor{};
        desc_.id = id;
        m_.reset(new LauncherModel{});
        m_->console = id ? &desc_ : nullptr;
        m_->players = 8;
        return m_.get();
    }
    // Captures standard output during the load and drops it, so the test log stays readable. With
    // bindings left null the store falls back to its own file name, such as keybinds.ini for the
    // SNES.
    void load(const char* id, const char* bindings = nullptr) {
        model(id);
        testing::internal::CaptureStdout();
        binds_load_all(m_.get(), "config.ini", bindings);
        testing::internal::GetCapturedStdout();
    }
    // Takes an index from 0 and edits the model alone. Source 2 is a gamepad, 1 the keyboard; the
    // pad's stored names and maps show up only after a later refresh, apply or set call.
    void gamepad(int index, const char* guid, const char* name = "") {
        m_->settings.input_source[index] = 2;
        snprintf(m_->settings.pad_guid[index], 40, "%s", guid);
        snprintf(m_->pad_name[index], 64, "%s", name);
    }
    std::string key(int p, int i) const { return m_->key_labels[p][i]; }
    std::string alt(int p, int i) const { return m_->alt_key_labels[p][i]; }
    std::string pad(int p, int i) const { return m_->pad_labels[p][i]; }

    ConsoleDescriptor desc_{};
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(BindsGlue, SnesLoadFillsKeysPadsAndHotkeys) {
    load("snes");
    EXPECT_TRUE(file_exists(path("keybinds.ini")));
    const char* keys[12] = {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "C", "V", "Return", "Right Shift"};
    const char* pads[12] = {"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "B", "A",
                            "Y",        "X",          "L1",         "R1",          "Start", "Back"};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(key(0, k), keys[k]) << k;
        EXPECT_EQ(key(1, k), keys[k]) << k;
        EXPECT_EQ(pad(0, k), pads[k]) << k;
    }
    EXPECT_EQ(key(2, 0), "");  // player 3: nothing written
    // There is no config.ini yet, so these are the defaults: hotkey 0 has a key, hotkey 5 has none
    // and stays empty, which is not the same text as (unbound).
    EXPECT_STREQ(m_->hotkey_labels[0], "Alt+Return");
    EXPECT_STREQ(m_->hotkey_labels[5], "");
}

TEST_F(BindsGlue, OtherConsoleHasNoPads) {
    load("vb");
    EXPECT_EQ(key(0, 0), "Up");
    EXPECT_EQ(pad(0, 0), "");
    // This console has no pad map, so the capture must change no label and must not create a
    // config.ini as a side effect.
    binds_set_pad(m_.get(), 1, 0, 1, 0, 0);
    EXPECT_EQ(pad(0, 0), "");
    EXPECT_FALSE(file_exists(path("config.ini")));
}

TEST_F(BindsGlue, KeyCodesAndLabels) {
    load("snes");
    // Scancodes end at 511 (0x1ff), and mouse buttons follow: 515 is 512 + 3, hence Mouse3. The
    // last scancode has no key name, so it reads like 0.
    const struct {
        int32_t code;
        const char* label;
    } cases[] = {{515, "Mouse3"}, {0, "(unbound)"}, {4, "A"}, {0x1ff, "(unbound)"}};
    for (const auto& c : cases) {
        binds_set_key(m_.get(), 2, 4, c.code);
        EXPECT_EQ(key(1, 4), c.label) << c.code;
    }
    // The launcher's input order is not the store's row order: input 11 is row 7 of the keybinds
    // table. Code 44 is the space bar.
    binds_set_key(m_.get(), 1, 11, 44);  // Select row of player 1
    EXPECT_EQ(keybinds_get(1, 7), 44);
    EXPECT_NE(slurp(path("keybinds.ini")).find("[player1]\na       = X\n"), std::string::npos);
    EXPECT_NE(slurp(path("keybinds.ini")).find("select  = Space\n"), std::string::npos);
    // The keybinds store has rows for players 1 and 2 alone, so this key is dropped and the label
    // stays empty.
    binds_set_key(m_.get(), 3, 0, 4);
    EXPECT_EQ(key(2, 0), "");
    binds_reset_player(m_.get(), 1);
    EXPECT_EQ(key(0, 11), "Right Shift");
}

TEST_F(BindsGlue, GbaOrderSkipsXAndY) {
    load("gba");
    // The key C sits at input 8 in the SNES order. Without X and Y at 6 and 7 everything after
    // them moves down by two, so L is 6 and Select is 9 instead of 11.
    EXPECT_EQ(key(0, 6), "C");   // L
    EXPECT_EQ(key(0, 9), "Right Shift");  // Select
    binds_set_key(m_.get(), 1, 10, 4);  // beyond the 10 inputs
    EXPECT_EQ(key(0, 10), "");
}

TEST_F(BindsGlue, GbOnlyPlayerOne) {
    load("gb");
    EXPECT_EQ(key(0, 0), "Up");
    EXPECT_EQ(alt(0, 0), "W");
    EXPECT_EQ(alt(0, 6), "(unbound)");
    // Both calls for player 2 must do nothing, not even write the preferences file; its absence is
    // checked before the first real change creates it.
    binds_set_key(m_.get(), 2, 0, 4);
    binds_reset_player(m_.get(), 2);
    EXPECT_EQ(key(1, 0), "");
    EXPECT_FALSE(file_exists(path("runtime_prefs.ini")));
    binds_set_key_slot(m_.get(), 1, 4, 1, 82);  // the alternate of a takes Up from up
    EXPECT_EQ(key(0, 0), "(unbound)");
    EXPECT_EQ(alt(0, 4), "Up");
    // The entry that lost its key is written as none, so the next read does not bring the default
    // back. The number after the name is the slot, 0 for the main key and 1 for the alternate.
    EXPECT_NE(slurp(path("runtime_prefs.ini")).find("keyboard.up.0=none\n"), std::string::npos);
}

TEST_F(BindsGlue, NesWithSettingsHeldBindings) {
    model("nes");
    // With the bindings held in the settings, the load takes the zapper state from there, where 0
    // gives mouse on and -1 gives crosshair off, and leaves the key and camera labels empty.
    m_->bindings_in_settings = 1;
    m_->settings.zapper_mouse = 0;
    m_->settings.zapper_crosshair = -1;
    binds_load_all(m_.get(), nullptr, nullptr);
    EXPECT_EQ(m_->zapper_mouse, 1);
    EXPECT_EQ(m_->zapper_crosshair, 0);
    EXPECT_EQ(key(0, 0), "");
    EXPECT_STREQ(m_->camera_labels[0], "");
    // In this mode a camera change must not bring a keybinds.ini into being either.
    binds_nes_camera_set(m_.get(), 0, 4);
    EXPECT_FALSE(file_exists(path("keybinds.ini")));
}

TEST_F(BindsGlue, NesKeysCameraAndZapper) {
    load("nes", "");  // "" is no path: keybinds.ini here
    EXPECT_TRUE(file_exists(path("keybinds.ini")));
    EXPECT_EQ(key(0, 4), "Z");
    EXPECT_STREQ(m_->camera_labels[11], "Keypad 0");
    EXPECT_EQ(m_->zapper_mouse, 1);
    // The model has eight player rows, the store four: the key is lost and row 4 reads (unbound),
    // not an empty text.
    binds_set_key(m_.get(), 5, 0, 4);  // the store keeps players 1-4
    EXPECT_EQ(key(4, 0), "(unbound)");
    binds_nes_camera_set(m_.get(), 0, 4);
    EXPECT_STREQ(m_->camera_labels[0], "A");
    // This call takes no model and goes to the store directly; its first argument ends up in the
    // mouse line of the file.
    binds_nes_zapper_set(false, true);
    EXPECT_NE(slurp(path("keybinds.ini")).find("mouse = false\n"), std::string::npos);
    binds_nes_camera_reset(m_.get());
    EXPECT_STREQ(m_->camera_labels[0], "Keypad 8");
}

TEST_F(BindsGlue, GenesisLabelsAndPads) {
    load("genesis", "gen.ini");
    EXPECT_EQ(key(0, 4), "Z");
    EXPECT_EQ(key(4, 0), "(unbound)");
    EXPECT_EQ(pad(0, 0), "dpup");
    // A capture is a kind, an index and a direction: kind 1 is a button, 2 an axis, 0 clears. Axis
    // 1 with -1 is therefore stored as axis:1:- and shown as lefty-.
    binds_set_pad(m_.get(), 1, 0, 2, 1, -1);
    EXPECT_EQ(pad(0, 0), "lefty-");
    EXPECT_NE(slurp(path("gen.ini")).find("pad.Up = axis:1:-\n"), std::string::npos);
    // Player 3 cannot be given a key here. The getter counts from 0, so its 2 is the same player,
    // and it still returns 0.
    binds_set_key(m_.get(), 3, 0, 4);
    EXPECT_EQ(genesis_key_get("gen.ini", 2, 0), 0);
}

TEST_F(BindsGlue, N64KeysAndDevices) {
    load("n64", "dir/input.cfg");
    EXPECT_EQ(key(0, 2), "Left Shift");
    EXPECT_EQ(pad(0, 0), "a");
    binds_n64_set(m_.get(), 1, 0, 0, 3, 2);  // keyboard player: keyboard device
    int32_t k, v;
    n64_input_cfg_get("dir/input.cfg", 0, 0, 0, &k, &v);
    EXPECT_EQ(k, 3);
    // Device 1 is the pad side of the table. Its value for input 0 has to stay as it was, because
    // the player holds no pad yet.
    binds_set_pad(m_.get(), 1, 0, 1, 1, 0);  // no GUID: nothing
    n64_input_cfg_get("dir/input.cfg", 1, 0, 0, &k, &v);
    EXPECT_EQ(v, 0);
    // Up to here the directory does not exist, so the edits above can be seen through the getter
    // but not on disk. The last check reads dir/input.ini and needs it.
    ASSERT_EQ(mkdir(path("dir").c_str(), 0755), 0);
    gamepad(0, "0300abcd");
    // The capture of axis 3 towards minus becomes kind 4 with value 3 in the table, and the pad's
    // own mapping goes to input.ini in the same directory as input.cfg.
    binds_set_pad(m_.get(), 1, 0, 2, 3, -1);
    n64_input_cfg_get("dir/input.cfg", 1, 0, 0, &k, &v);
    EXPECT_EQ(k, 4);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(pad(0, 0), "righty-");
    EXPECT_NE(slurp(path("dir/input.ini")).find("[mapping.0300abcd]"), std::string::npos);
}

TEST_F(BindsGlue, PsxKeysAltsAndPads) {
    load("psx");
    EXPECT_EQ(key(4, 0), "Up");
    EXPECT_EQ(key(7, 0), "(unbound)");  // the store keeps five players
    EXPECT_EQ(alt(0, 0), "(unbound)");
    EXPECT_EQ(pad(0, 4), "y");
    binds_set_key_slot(m_.get(), 1, 6, 1, 44);
    EXPECT_EQ(alt(0, 6), "Space");
    // Pad maps are kept per GUID, so a capture without one has no place to go and the default
    // label remains. The same call works once gamepad has set a GUID, and it also lists the pad
    // under [gamepads].
    binds_set_pad(m_.get(), 1, 0, 1, 0, 0);  // no GUID
    EXPECT_EQ(pad(0, 0), "dpup");
    gamepad(0, "0300abcd", "Pad One");
    binds_set_pad(m_.get(), 1, 0, 1, 0, 0);
    EXPECT_EQ(pad(0, 0), "a");
    EXPECT_NE(slurp(path("input.ini")).find("[gamepads]\n0300abcd = Pad One\n"), std::string::npos);
    // The reset covers the pad map of the player's current pad as well as the keys.
    binds_reset_player(m_.get(), 1);
    EXPECT_EQ(pad(0, 0), "dpup");
}

// ---- SNES config.ini ----

TEST_F(BindsGlue, PadmapReadRules) {
    // The names start out as the defaults, so a short list such as "A, B" leaves DpadLeft at entry
    // 2. An empty item between commas counts: entry 1 becomes empty and DpadLeft stays at 2.
    // Section and key match in any letter case but only as whole names, so ControlsP2 and
    // GamepadMap2 do not reach player index 0.
    const struct {
        const char* file;
        int entry;
        const char* want;
    } cases[] = {
        {"[GamepadMap]\nControls = A, B\n", 1, "B"},
        {"[GamepadMap]\nControls = A, B\n", 2, "DpadLeft"},
        {"[gamepadmap]\ncontrols = X\n", 0, "X"},
        {"[GamepadMap]\nControls = DpadUp, , DpadLeft # note\n", 1, ""},
        {"[GamepadMap]\nControls = DpadUp, , DpadLeft # note\n", 2, "DpadLeft"},
        {"[GamepadMap]\nControlsP2 = X\n", 0, "DpadUp"},
        {"[GamepadMap2]\nControls = X\n", 0, "DpadUp"},
    };
    for (const auto& c : cases) {
        char names[12][48];
        binds_snes_padmap_parse(c.file, 0, names);
        EXPECT_STREQ(names[c.entry], c.want) << c.file;
    }
}

TEST_F(BindsGlue, PadmapCapturesAndLabels) {
    load("snes");
    binds_set_pad(m_.get(), 1, 1, 1, 15, 0);  // button 15: nothing
    EXPECT_FALSE(file_exists(path("config.ini")));
    binds_set_pad(m_.get(), 1, 1, 2, 0, 1);  // a stick axis: nothing
    EXPECT_FALSE(file_exists(path("config.ini")));
    // One capture writes the whole list of twelve, since a player's map is a single line. The file
    // has its own order, with Back and Start ahead of the face buttons: input 8 of the launcher is
    // item 10 of the line, counted from 0. Axis 4 is the left trigger, named L2.
    binds_set_pad(m_.get(), 2, 8, 2, 4, 1);  // L of player 2 on the left trigger
    EXPECT_EQ(pad(1, 8), "L2");
    EXPECT_EQ(slurp(path("config.ini")),
              "[GamepadMap]\nControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, L2, Rb\n");
    binds_set_pad(m_.get(), 1, 1, 0, 0, 0);
    EXPECT_EQ(pad(0, 1), "(unbound)");
    // Loading the labels again must not turn the cleared entry back into its default.
    binds_load_labels(m_.get(), 1);
    EXPECT_EQ(pad(0, 1), "(unbound)");
    char out[32];
    // The lookup ignores letter case, so rb and dpadright are found, and a name that needs no
    // translation, like A, comes out unchanged.
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"Lb", "L1"}, {"dpadright", "D-Pad Right"}, {"A", "A"}, {"rb", "R1"}};
    for (const auto& n : names) {
        pad_name_canonical(n.in, out);
        EXPECT_STREQ(out, n.out);
    }
    pad_capture_label(2, 2, -1, out);
    EXPECT_STREQ(out, "rightx-");
    pad_capture_label(1, 99, 0, out);
    EXPECT_STREQ(out, "(unbound)");
}

TEST_F(BindsGlue, Hotkeys) {
    // Section and hotkey names match in any letter case, the text after # is cut off, and the last
    // of two lines for one hotkey wins, so Pause reads F3.
    spit(path("config.ini"), "[keymap]\nturbo = none\nReset = Ctrl+T # mine\nPause = F2\nPause = F3\n");
    load("snes");
    EXPECT_STREQ(m_->hotkey_labels[4], "(unbound)");
    EXPECT_STREQ(m_->hotkey_labels[1], "Ctrl+T");
    EXPECT_STREQ(m_->hotkey_labels[2], "F3");
    // The label does not tell left from right: the two modifier bits become plain Ctrl and Shift,
    // in that order, and the key letter is written in upper case.
    binds_snes_hotkey_set(m_.get(), 2, 'p', 0x0001 | 0x0080);  // Left Shift, Right Ctrl
    EXPECT_STREQ(m_->hotkey_labels[2], "Ctrl+Shift+P");
    EXPECT_NE(slurp(path("config.ini")).find("Pause = Ctrl+Shift+P\n"), std::string::npos);
    // Key 0 unbinds. None is written even though the file had no PauseDimmed line.
    binds_snes_hotkey_set(m_.get(), 3, 0, 0);
    EXPECT_STREQ(m_->hotkey_labels[3], "(unbound)");
    EXPECT_NE(slurp(path("config.ini")).find("PauseDimmed = None\n"), std::string::npos);
}

TEST_F(BindsGlue, SnesProfiles) {
    spit(path("config.ini"), "[Controller.0300abcd]\nControls = A, B\nDeadzone = 250\nName = Stored\n"
                             "[Controller.0300ffff]\nDeadzone =\n");
    load("snes");
    gamepad(0, "0300abcd");
    gamepad(1, "0300ffff");
    binds_snes_profile_apply(m_.get(), 1);
    // The stored 250 is cut to the maximum of 100. Player 2's empty Deadzone further down gives
    // the default of 10.
    EXPECT_EQ(m_->settings.deadzone[0], 100);
    EXPECT_STREQ(m_->pad_name[0], "Stored");
    EXPECT_EQ(pad(0, 0), "A");
    binds_snes_profile_apply(m_.get(), 2);
    EXPECT_EQ(m_->settings.deadzone[1], 10);
    EXPECT_TRUE(binds_snes_profile_known(m_.get(), 1));
    // A section alone does not make a pad known: this one has only an empty value. That is why
    // forgetting can blank the keys and leave the section in place.
    EXPECT_FALSE(binds_snes_profile_known(m_.get(), 2));
    binds_snes_profile_forget(m_.get(), 1);
    EXPECT_NE(slurp(path("config.ini")).find("[Controller.0300abcd]\nControls = \nDeadzone = \nName = \nNameCustom = 0\n"),
              std::string::npos);
    // The line feed becomes a space, because inside the file it would end the Name entry early.
    binds_snes_profile_rename(m_.get(), 2, "Two\nLines");
    EXPECT_STREQ(m_->pad_name[1], "Two Lines");
    EXPECT_NE(slurp(path("config.ini")).find("Name = Two Lines\nNameCustom = 1\n"), std::string::npos);
    gamepad(0, "zz]\n[x");  // not a GUID: names no section
    binds_snes_profile_save(m_.get(), 1);
    EXPECT_EQ(slurp(path("config.ini")).find("zz]"), std::string::npos);
}

TEST_F(BindsGlue, SnesAssignPads) {
    load("snes");
    m_->settings.input_source[0] = 2;
    m_->settings.input_source[1] = 2;
    GamepadInfo pads[2] = {};
    pads[0].instance = 7;
    snprintf(pads[0].name, 64, "First");
    snprintf(pads[0].guid, 40, "0300aaaa");
    pads[1].instance = 9;
    snprintf(pads[1].name, 64, "Second");
    snprintf(pads[1].guid, 40, "0300bbbb");
    // Both players ask for a pad without holding one, so each gets a different pad, in the order
    // of the list.
    binds_snes_assign_pads(m_.get(), pads, 2);
    EXPECT_STREQ(m_->settings.pad_guid[0], "0300aaaa");
    EXPECT_STREQ(m_->settings.pad_guid[1], "0300bbbb");
    EXPECT_EQ(m_->pad_instance[1], 9);
    EXPECT_STREQ(m_->pad_name[1], "Second");
}

// ---- PSX / N64 profiles ----

TEST_F(BindsGlue, PsxFallbackNames) {
    // The stored name Gamepad counts as no name, so a text is built from the GUID: a short one is
    // shown whole, a longer one as an ellipsis and its last eight characters.
    spit(path("input.ini"), "[gamepads]\nabc1234 = Gamepad\n0300000000000000aabbccdd = Gamepad\n");
    model("psx");
    gamepad(0, "abc1234");
    gamepad(1, "0300000000000000aabbccdd");
    binds_load_all(m_.get(), nullptr, nullptr);
    EXPECT_STREQ(m_->pad_name[0], "Controller abc1234");
    // The literal is split because a hex escape takes every hex digit after it: joined, the
    // leading letters of aabbccdd would become part of \xA6.
    EXPECT_STREQ(m_->pad_name[1], "Controller \xE2\x80\xA6" "aabbccdd");
    EXPECT_FALSE(binds_psx_pad_name_custom(""));
}

TEST_F(BindsGlue, PsxAssignPads) {
    load("psx");
    m_->settings.multitap = 1;
    m_->settings.input_source[0] = 2;
    m_->settings.input_source[1] = 2;
    GamepadInfo pad1 = {};
    pad1.instance = 3;
    snprintf(pad1.name, 64, "Only");
    snprintf(pad1.guid, 40, "0300aaaa");
    binds_psx_assign_pads(m_.get(), &pad1, 1);
    EXPECT_STREQ(m_->settings.pad_guid[0], "0300aaaa");
    EXPECT_STREQ(m_->settings.pad_guid[1], "0300aaaa");  // all held: the first pad
    EXPECT_EQ(m_->pad_instance[1], 3);
    // No pad connected: the first remembered pad nobody holds.
    psx_pad_remember("input.ini", "0300bbbb", "Kept", -1);
    m_->settings.input_source[2] = 2;
    binds_psx_assign_pads(m_.get(), nullptr, 0);
    EXPECT_STREQ(m_->settings.pad_guid[2], "0300bbbb");
    EXPECT_STREQ(m_->pad_name[2], "Kept");
    EXPECT_EQ(m_->pad_instance[2], 0);
    // Only the live instance is cleared. The player keeps the GUID, which the forget call below
    // depends on to find both holders.
    EXPECT_EQ(m_->pad_instance[0], 0);  // not connected now
    // Forgetting player 1's pad switches both holders to the keyboard.
    binds_psx_profile_forget(m_.get(), 1);
    EXPECT_EQ(m_->settings.input_source[0], 1);
    EXPECT_EQ(m_->settings.input_source[1], 1);
    EXPECT_STREQ(m_->settings.pad_guid[1], "");
    // Player 3 holds a different pad and must stay on it.
    EXPECT_EQ(m_->settings.input_source[2], 2);
}

TEST_F(BindsGlue, PsxApplyClampsTheIndex) {
    load("psx");
    psx_pad_profile_save("input.ini", "0300cccc", "Eight", 0, 42);
    gamepad(7, "0300cccc");
    // Player numbers are clamped to 1-8: 9 acts on index 7, and the -1 below on index 0.
    binds_psx_profile_apply(m_.get(), 9);
    EXPECT_EQ(m_->settings.deadzone[7], 42);
    EXPECT_STREQ(m_->pad_name[7], "Eight");
    gamepad(0, "0300cccc");
    binds_psx_profile_apply(m_.get(), -1);
    EXPECT_EQ(m_->settings.deadzone[0], 42);
}

TEST_F(BindsGlue, N64ProfileSaveAndRename) {
    load("n64");
    gamepad(0, "0300dddd", "Pad");
    m_->settings.deadzone[0] = 130;
    // The custom name is set before the save, which must then keep the custom flag although the
    // model still says Pad. The save also cuts the deadzone of 130 to 100.
    n64_pad_rename("input.ini", "0300dddd", "Mine");
    binds_n64_profile_save(m_.get(), 1);
    EXPECT_EQ(n64_pad_deadzone("input.ini", "0300dddd"), 100);
    EXPECT_EQ(n64_pad_name_custom("input.ini", "0300dddd"), 1);
    binds_n64_profile_rename(m_.get(), 1, "");
    EXPECT_STREQ(m_->pad_name[0], "Pad");
    binds_n64_profile_rename(m_.get(), 1, "New");
    EXPECT_STREQ(m_->pad_name[0], "New");
}

// ---- the pad refresh of every console row ----

// A pad restored from the settings by its GUID alone, on every console
// row: plugged in, the input source shows a name (the one its console
// keeps for it, else the pad's own); unplugged, the kept name or
// "Gamepad (not connected)". The GUID itself is never shown.
TEST_F(BindsGlue, RestoredPadShowsANameOnEveryRow) {
    const char* guid = "030000005e0400008e02000010010000";
    struct Case {
        const char* id;
        bool kept;              // the console's store names the pad "Kept Pad" (user-given)
        const char* plugged;    // shown with the pad connected
        const char* unplugged;  // shown with no pad connected
    } cases[] = {
        {"n64", false, "Demo Pad", "Gamepad (not connected)"},
        {"n64", true, "Kept Pad", "Kept Pad"},
        {"genesis", false, "Demo Pad", "Gamepad (not connected)"},
        {"gba", false, "Demo Pad", "Gamepad (not connected)"},
        {"nes", false, "Demo Pad", "Gamepad (not connected)"},
        {"gb", false, "Demo Pad", "Gamepad (not connected)"},
        {"gbc", false, "Demo Pad", "Gamepad (not connected)"},
        {"nds", false, "Demo Pad", "Gamepad (not connected)"},
        {"vb", false, "Demo Pad", "Gamepad (not connected)"},
        {"smsgg", false, "Demo Pad", "Gamepad (not connected)"},
        {"snes", false, "Demo Pad", "Gamepad (not connected)"},
        {"snes", true, "Kept Pad", "Kept Pad"},
        // The PSX rules name an unknown pad after its GUID's tail.
        {"psx", false, "Demo Pad", "Controller \xE2\x80\xA6" "10010000"},
        {"psx", true, "Kept Pad", "Kept Pad"},
    };
    GamepadInfo pad = {};
    pad.instance = 5;
    snprintf(pad.name, sizeof pad.name, "Demo Pad");
    snprintf(pad.guid, sizeof pad.guid, "%s", guid);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.kept ? " kept" : ""));
        for (const bool plugged : {false, true}) {
            // The stores and their files outlive a single round. Without the reset and both
            // removals, a name kept in one case would show up in the next.
            binds_reset_all_stores();
            std::remove(path("input.ini").c_str());
            std::remove(path("config.ini").c_str());
            if (c.kept && !strcmp(c.id, "snes"))
                spit(path("config.ini"), std::string("[Controller.") + guid + "]\nName = Kept Pad\n");
            load(c.id);
            // The rename has to come before the refresh, which is what brings a kept name into the
            // model.
            if (c.kept && !strcmp(c.id, "n64")) n64_pad_rename("input.ini", guid, "Kept Pad");
            if (c.kept && !strcmp(c.id, "psx")) psx_pad_rename("input.ini", guid, "Kept Pad");
            gamepad(0, guid);
            binds_pads_refresh(m_.get(), plugged ? &pad : nullptr, plugged ? 1 : 0);
            const std::string shown = launcher_player_source_name(m_.get(), 0);
            EXPECT_EQ(shown, plugged ? c.plugged : c.unplugged) << (plugged ? "plugged" : "unplugged");
            // The PSX fallback shows the last eight characters of the GUID, so the search is for
            // the whole text.
            EXPECT_EQ(shown.find(guid), std::string::npos);
            EXPECT_EQ(m_->pad_instance[0], plugged ? 5 : 0);
        }
    }
}

}  // namespace
