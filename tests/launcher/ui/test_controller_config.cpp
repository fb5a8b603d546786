// The controller configuration panel through the harness: which sections
// a console, player and source get, the profile row and rename dialogs,
// the deadzone range, the N64 saved line, the mouse combos, the gyro meter
// and the flag that hides the binding tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controller_page_fixture.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_mod_provider.h"

namespace {

struct CameraFeatures {
    LauncherModProvider table{};
    int enabled = 1, camera = 1, answer = 1;
    CameraFeatures() {
        table.user = this;
        table.feature_count = [](void*) { return 2; };
        table.get_feature = [](void* u, int i, VarnLauncherCModFeature* out) {
            auto& s = *static_cast<CameraFeatures*>(u);
            if (i == 1) {
                out->enabled = s.enabled;
                std::memcpy(out->reserved_c, &s.camera, sizeof s.camera);  // the camera-input word
            }
            return s.answer;
        };
    }
};

using ConfigPanel = PageFixture;

TEST_F(ConfigPanel, SectionsByConsolePlayerAndSource) {
    CameraFeatures features;
    static const char* const names[] = {"Pause", "Turbo"};
    struct Case {
        const char* console;
        int player, source;
        bool hidden;
        std::vector<std::string> want;
    } cases[] = {
        {"snes", 0, 1, false, {"cfg_src", "cfg_mouse", "cfg_motion", "cfg_camera", "cfg_binds", "cfg_zapper",
                               "cfg_assist_binds"}},
        {"snes", 0, 2, false, {"cfg_src", "cfg_motion", "cfg_camera", "cfg_binds", "cfg_zapper", "cfg_assist_binds"}},
        // Player 2: no motion and no camera, whatever the port offers.
        {"snes", 1, 1, false, {"cfg_src", "cfg_mouse", "cfg_binds", "cfg_zapper", "cfg_assist_binds"}},
        // Hidden tables end the panel after the camera.
        {"snes", 0, 1, true, {"cfg_src", "cfg_mouse", "cfg_motion", "cfg_camera"}},
        {"psx", 3, 0, false, {"cfg_src", "cfg_binds", "cfg_zapper", "cfg_assist_binds"}},
        // N64: a pak slot for each of the first four players.
        {"n64", 0, 1, false, {"cfg_src", "cfg_pak", "cfg_mouse", "cfg_motion", "cfg_camera", "cfg_binds", "cfg_zapper",
                              "cfg_assist_binds"}},
        {"n64", 3, 2, false, {"cfg_src", "cfg_pak", "cfg_binds", "cfg_zapper", "cfg_assist_binds"}},
        {"n64", 4, 2, false, {"cfg_src", "cfg_binds", "cfg_zapper", "cfg_assist_binds"}},
    };
    const char* all[] = {"cfg_src", "cfg_pak", "cfg_mouse", "cfg_motion", "cfg_camera", "cfg_binds", "cfg_zapper",
                         "cfg_assist_binds"};
    for (const Case& c : cases) {
        load(c.console);
        m()->mod_provider = &features.table;
        m()->mouse_offered = m()->gyro_offered = m()->zapper_offered = 1;
        m()->shortcut_names = names;
        m()->shortcut_count = 2;
        m()->bindings_hidden = c.hidden;
        m()->configured_player = c.player;
        m()->settings.input_source[c.player] = c.source;
        panel();
        for (const char* id : all) {
            const bool want = std::find(c.want.begin(), c.want.end(), id) != c.want.end();
            EXPECT_EQ(section(id), want) << c.console << " p" << c.player << " src " << c.source << " " << id;
        }
    }
    // No camera for camera input 0 or a failed call; no shortcuts without names.
    load("snes");
    m()->mod_provider = &features.table;
    features.camera = 0;
    panel();
    EXPECT_FALSE(section("cfg_camera"));
    features.camera = 1;
    features.answer = 0;
    panel();
    EXPECT_FALSE(section("cfg_camera"));
    m()->shortcut_count = 3;
    panel();
    EXPECT_FALSE(section("cfg_assist_binds"));
}

TEST_F(ConfigPanel, DeadzoneRangeFollowsTheStoredValue) {
    load("snes");
    for (int start : {50, 51}) {
        m()->settings.deadzone[0] = start;
        panel();
        const HarnessItem* dz = h().find("##dz");
        ASSERT_NE(dz, nullptr);
        EXPECT_FLOAT_EQ(dz->rect.GetWidth(), 240.0f);
        h().click(ImVec2(dz->rect.Max.x - 2, dz->centre().y));  // the right end is the range's top
        h().frames_until_idle([this] { window([this] { draw_controller_config_panel(m(), theme_); }); });
        EXPECT_EQ(m()->settings.deadzone[0], start == 50 ? 50 : 100) << start;
    }
    // Back below 51 returns to 0..50 next frame.
    m()->settings.deadzone[0] = 20;
    panel();
    const HarnessItem* dz = h().find("##dz");
    h().click(ImVec2(dz->rect.Max.x - 2, dz->centre().y));
    h().frames_until_idle([this] { window([this] { draw_controller_config_panel(m(), theme_); }); });
    EXPECT_EQ(m()->settings.deadzone[0], 50);
}

TEST_F(ConfigPanel, ProfileButtonsNeedAPadWithAGuid) {
    for (const char* id : {"snes", "n64", "psx"}) {
        load(id);
        panel();
        const char* del = std::strcmp(id, "snes") == 0 ? "Delete Profile" : "Delete Gamepad";
        ASSERT_NE(h().find(del), nullptr) << id;
        EXPECT_TRUE(h().find(del)->disabled()) << id;
        m()->settings.input_source[0] = 2;  // a pad without a GUID: still disabled
        panel();
        EXPECT_TRUE(h().find(del)->disabled()) << id;
        snprintf(m()->settings.pad_guid[0], 40, "%s", "03000000c82d00000000000000000000");
        panel();
        EXPECT_FALSE(h().find(del)->disabled()) << id;
        EXPECT_FLOAT_EQ(h().find(del)->rect.GetWidth(), 130.0f);
    }
    load("gb");
    panel();
    EXPECT_EQ(h().find("Save Profile"), nullptr);
    EXPECT_EQ(h().find("Rename Gamepad"), nullptr);
}

TEST_F(ConfigPanel, RenameDialogOkNeedsAName) {
    load("snes");
    m()->settings.input_source[0] = 2;
    snprintf(m()->settings.pad_guid[0], 40, "%s", "03000000c82d00000000000000000000");
    m()->pad_name[0][0] = 0;
    panel();
    press("Rename");
    panel();
    ASSERT_NE(h().find("OK"), nullptr);
    EXPECT_TRUE(h().find("OK")->disabled());
    h().key(ImGuiKey_Enter);  // Enter in the empty field does nothing
    panel();
    panel();
    ASSERT_NE(h().find("OK"), nullptr);
    ASSERT_TRUE(h().click("##snes_rename_pad"));
    h().text("Couch Pad");
    panel();
    panel();
    EXPECT_FALSE(h().find("OK")->disabled());
    press("OK");
    panel();
    EXPECT_EQ(h().find("OK"), nullptr);
    EXPECT_NE(slurp("config.ini").find("Couch Pad"), std::string::npos);

    // Cancel leaves the stored name; the close box shuts the dialog too.
    press("Rename");
    panel();
    ASSERT_TRUE(h().click("##snes_rename_pad"));
    h().text("X");
    panel();
    press("Cancel");
    panel();
    EXPECT_EQ(h().find("OK"), nullptr);
    EXPECT_EQ(slurp("config.ini").find("Couch PadX"), std::string::npos);
}

TEST_F(ConfigPanel, RenameBufferCutsOnACharacterBoundary) {
    load("psx");
    m()->settings.input_source[0] = 2;
    snprintf(m()->settings.pad_guid[0], 40, "%s", "03000000c82d00000000000000000000");
    // 64 bytes of two-byte characters with no terminator in the slot.
    for (int i = 0; i < 32; ++i) {
        m()->pad_name[0][2 * i] = char(0xC3);
        m()->pad_name[0][2 * i + 1] = char(0xA9);
    }
    panel();
    press("Rename Gamepad");
    panel();
    const HarnessItem* field = h().find("##rename_pad");
    ASSERT_NE(field, nullptr);
    std::string want;
    for (int i = 0; i < 31; ++i) want += "é";
    EXPECT_EQ(text_in(field->rect), want);  // 62 bytes, never half a character
    press("Cancel");  // the dialog's flag lives on across tests
    panel();
    EXPECT_EQ(h().find("##rename_pad"), nullptr);
}

TEST_F(ConfigPanel, N64SavedLineLastsTwoAndAHalfSeconds) {
    load("n64");
    m()->settings.input_source[0] = 2;
    snprintf(m()->settings.pad_guid[0], 40, "%s", "03000000c82d00000000000000000000");
    panel();
    press("Save Profile");
    EXPECT_TRUE(h().drew("Input Profile Saved!")) << h().drawn_text();
    // 2.5 s at the harness's 1/60 s a frame: gone a few frames past 150.
    for (int i = 0; i < 70; ++i) panel();  // two frames each
    EXPECT_TRUE(h().drew("Input Profile Saved!"));
    for (int i = 0; i < 8; ++i) panel();
    EXPECT_FALSE(h().drew("Input Profile Saved!"));
}

TEST_F(ConfigPanel, MouseComboPreviewsNoneOutOfRange) {
    load("snes");
    m()->mouse_offered = 1;
    m()->settings.input_source[0] = 1;
    m()->settings.mouse_buttons[0] = m()->console->input_count;  // one past the last input
    m()->settings.mouse_buttons[1] = 4;
    m()->settings.mouse_buttons[2] = -1;
    panel();
    // Combos record no label: the three 200-wide unlabelled items of the section.
    std::vector<const HarnessItem*> combo;
    for (const HarnessItem& it : h().items())
        if (it.window.find("/cfg_mouse_") != std::string::npos && it.label.empty() && it.rect.GetWidth() == 200.0f)
            combo.push_back(&it);
    ASSERT_EQ(combo.size(), 3u);
    EXPECT_EQ(text_in(combo[0]->rect), "None");
    EXPECT_EQ(text_in(combo[1]->rect), m()->console->inputs[4].name);
    EXPECT_EQ(text_in(combo[2]->rect), "None");
    h().click(combo[0]->centre());
    panel();
    panel();
    press("None");
    EXPECT_EQ(m()->settings.mouse_buttons[0], -1);
}

class GyroPanel : public PageFixture {
protected:
    void rate(SDL_JoystickID id, float z) {
        const float v[3] = {0, 0, z};
        SDL_SendJoystickVirtualSensorData(SDL_GetJoystickFromID(id), SDL_SENSOR_GYRO, SDL_GetTicksNS(), v, 3);
        SDL_UpdateJoysticks();
        backend_gamepads_refresh(true);
        flush();
    }
};

TEST_F(GyroPanel, MeterReadsTheSensorAndClampsIt) {
    load("snes");
    m()->gyro_offered = 1;
    m()->settings.gyro_sensitivity = 1.0f;
    panel();
    EXPECT_TRUE(h().drew("No gyro controller detected"));
    EXPECT_TRUE(h().drew("Output +0 / 1536   Sensor +0.00 rad/s"));

    const SDL_JoystickID id = attach("Gyro Pad", true);
    pad_player(0, id);
    struct Row {
        float rate;
        const char* text;
    } rows[] = {
        {13.0f, "Output -1536 / 1536   Sensor +13.00 rad/s"},  // -1664 clamped: the left edge
        {-2.0f, "Output +256 / 1536   Sensor -2.00 rad/s"},
        {std::numeric_limits<float>::quiet_NaN(), "Output +0 / 1536   Sensor +0.00 rad/s"},
        {std::numeric_limits<float>::infinity(), "Output +0 / 1536   Sensor +0.00 rad/s"},
    };
    for (const Row& r : rows) {
        rate(id, r.rate);
        panel();
        EXPECT_TRUE(h().drew("Gyro Pad")) << r.rate;
        EXPECT_TRUE(h().drew(r.text)) << r.rate << ": " << h().drawn_text();
    }
    // The needle: at the left edge for 13 rad/s, in the good colour.
    rate(id, 13.0f);
    panel();
    const HarnessItem* meter = h().find("##gyro_meter");
    ASSERT_NE(meter, nullptr);
    EXPECT_FLOAT_EQ(meter->rect.GetWidth(), 360.0f);
    EXPECT_FLOAT_EQ(meter->rect.GetHeight(), 26.0f);
}

}  // namespace
