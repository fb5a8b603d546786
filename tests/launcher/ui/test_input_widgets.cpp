// The small input widgets: binding-code and button tokens, the Controller
// column rule, the input source list per console, and the hotkeys panel's
// columns and action order.
#include <SDL3/SDL_gamepad.h>

#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/page_shared.h"
#include "page_fixture.h"

namespace {

std::string code_text(int code, size_t size = 96) {
    char out[128];
    std::memset(out, 'x', sizeof out);
    binding_code_text(code, out, size);
    return out;
}

TEST(BindingCodeText, EachKindOfCode) {
    const std::string b0 = SDL_GetGamepadStringForButton(SDL_GamepadButton(0));
    const std::string b1 = SDL_GetGamepadStringForButton(SDL_GamepadButton(1));
    const std::string ax0 = SDL_GetGamepadStringForAxis(SDL_GamepadAxis(0));
    const std::string ax1 = SDL_GetGamepadStringForAxis(SDL_GamepadAxis(1));
    struct Case {
        int code;
        std::string want;
    } cases[] = {
        {0, "(unbound)"},
        {-7, "(unbound)"},
        {1, b0},
        {2, b1},
        {1 + SDL_GAMEPAD_BUTTON_BACK, "select"},
        {99, "button"},  // a button SDL cannot name
        {100, ax0 + "-"},
        {101, ax0 + "+"},
        {103, ax1 + "+"},
        {999, "axis+"},  // axis 449 has no name
        {1000, "(unbound)"},
        {1000 + 0b11, b0 + " + " + b1},
        {1000 + (1 << SDL_GAMEPAD_BUTTON_LEFT_STICK) + (1 << SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER), "l3 + r1"},
    };
    for (const Case& c : cases) EXPECT_EQ(code_text(c.code), c.want) << c.code;
}

TEST(BindingCodeText, LongChordsAndSmallBuffersStayBounded) {
    const std::string all = code_text(0x7FFFFFFF);  // every bit of the mask set
    EXPECT_LE(all.size(), 95u);
    EXPECT_EQ(all.rfind(std::string(SDL_GetGamepadStringForButton(SDL_GamepadButton(0))) + " + ", 0), 0u);
    EXPECT_EQ(code_text(1 + SDL_GAMEPAD_BUTTON_BACK, 4), "sel");  // snprintf semantics
    char one[1] = {'x'};
    binding_code_text(5, one, 1);
    EXPECT_EQ(one[0], 0);
    binding_code_text(5, nullptr, 8);  // no crash
}

TEST(PadButtonToken, RenamedAndUnnamedButtons) {
    struct Case {
        SDL_GamepadButton b;
        const char* want;
    } cases[] = {
        {SDL_GAMEPAD_BUTTON_BACK, "select"},          {SDL_GAMEPAD_BUTTON_LEFT_STICK, "l3"},
        {SDL_GAMEPAD_BUTTON_RIGHT_STICK, "r3"},       {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, "l1"},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, "r1"},    {SDL_GAMEPAD_BUTTON_COUNT, "button"},
        {SDL_GAMEPAD_BUTTON_INVALID, "button"},
    };
    for (const Case& c : cases) EXPECT_STREQ(pad_button_token(c.b), c.want) << int(c.b);
    EXPECT_STREQ(pad_button_token(SDL_GAMEPAD_BUTTON_START), SDL_GetGamepadStringForButton(SDL_GAMEPAD_BUTTON_START));
}

class InputWidgets : public PageTest {
protected:
    // The input source list of `player`, drawn inside an open combo.
    void source_list(int player) {
        auto body = [this, player] {
            if (ImGui::BeginCombo("##src", "x")) {
                draw_input_source_combo(m.get(), player);
                ImGui::EndCombo();
            }
        };
        draw(body);
        const HarnessItem* combo = h.find_id(page_id("##src"));
        ASSERT_NE(combo, nullptr);
        h.click(combo->centre());
        h.frames_until_idle([&] { window(body, ImVec2(1280, 720)); });
        draw(body);
        list_body = [this, body] { window(body, ImVec2(1280, 720)); };
    }
    std::function<void()> list_body;
    // Labels of the list's selectable rows and what they show, in order.
    struct Row {
        std::string label, shown;
        bool disabled, selected;
    };
    std::vector<Row> rows() const {
        std::vector<Row> out;
        for (const HarnessItem& it : h.items()) {
            if (it.window.find("##Combo") == std::string::npos) continue;
            Row r{it.label, "", it.disabled(), (it.status & ImGuiItemStatusFlags_Checked) != 0};
            out.push_back(r);
        }
        return out;
    }
};

TEST_F(InputWidgets, ShortcutPadColumnPerConsoleAndPad) {
    EXPECT_TRUE(shortcut_pad_column_visible(nullptr));
    for (const ConsoleRow& r : CONSOLE_ROWS) {
        init(r.id);
        m->settings.input_source[0] = 1;
        EXPECT_EQ(shortcut_pad_column_visible(m.get()), std::strcmp(r.id, "psx") != 0) << r.id;
    }
    init("psx");
    struct Case {
        int source;
        int32_t instance;
        const char* guid;
        bool open;
        bool want;
    } cases[] = {
        {1, 0, "", true, false},           // keyboard
        {2, 7, "g-7", true, true},         // the open pad, by id and GUID
        {2, 7, "other", true, true},       // by instance id alone
        {2, 0, "g-7", true, true},         // by GUID alone
        {2, 9, "g-9", true, false},        // a pad that is not open
        {2, 7, "g-7", false, false},       // nothing open at all
    };
    for (const Case& c : cases) {
        pad_count = 0;
        launcher_open_gamepads_set(nullptr, 0);
        if (c.open) add_pad(7, "Pad Seven", "g-7");
        m->settings.input_source[0] = c.source;
        m->pad_instance[0] = c.instance;
        std::snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s", c.guid);
        EXPECT_EQ(shortcut_pad_column_visible(m.get()), c.want) << c.instance << " " << c.guid;
    }
}

TEST_F(InputWidgets, KeyboardItemsFollowTheMouseOffer) {
    init("snes", [](LauncherDescriptor& dd) { dd.mouse_input = 1; });
    source_list(0);
    EXPECT_NE(h.find("Keyboard + Mouse"), nullptr);
    ASSERT_NE(h.find("Keyboard"), nullptr);
    EXPECT_NE(h.find("(no gamepad connected)"), nullptr);
    EXPECT_TRUE(h.find("(no gamepad connected)")->disabled());
    ASSERT_TRUE(h.click("Keyboard + Mouse"));
    h.frames_until_idle(list_body);
    EXPECT_EQ(m->settings.input_source[0], 1);
    EXPECT_EQ(m->settings.mouse_enabled, 1);
    source_list(1);
    EXPECT_EQ(h.find("Keyboard + Mouse"), nullptr);
    EXPECT_NE(h.find("Keyboard"), nullptr);
}

TEST_F(InputWidgets, TakenPadIsListedDisabledAndChoosingAPadApplies) {
    init("snes");
    m->players = 2;
    add_pad(11, "Left Pad", "guid-left");
    add_pad(12, "Gamepad", "guid-right");
    add_pad(13, "Dup", "guid-left");  // same GUID: listed once
    launcher_player_source_set(m.get(), 1, 2, 12, "Gamepad", "guid-right");
    source_list(0);
    const HarnessItem* first = h.find("##pad", 0);
    const HarnessItem* second = h.find("##pad", 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(h.find("##pad", 2), nullptr);
    EXPECT_FALSE(first->disabled());
    EXPECT_TRUE(second->disabled());  // player 2 has it
    EXPECT_TRUE(h.drew("Left Pad"));
    EXPECT_TRUE(h.drew("Controller"));  // SDL's placeholder name is shown so
    h.click(second->centre());
    h.frames_until_idle(list_body);
    EXPECT_EQ(m->settings.input_source[0], 0);
    h.click(first->centre());
    h.frames_until_idle(list_body);
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_STREQ(m->settings.pad_guid[0], "guid-left");
    EXPECT_EQ(m->pad_instance[0], 11);
}

// The pads' names are drawn beside id-only items: every row of the list
// spans its width, puts its text at the same inset and follows the row
// above at the same pitch, labelled items and pads alike.
TEST_F(InputWidgets, ListRowsShareOneWidthInsetAndPitch) {
    init("snes");
    // First letters matching the fixed items', so glyph edges compare.
    add_pad(11, "Nintendo Pad", "guid-n");
    add_pad(12, "Keypad Pro", "guid-k");
    source_list(0);
    std::vector<const HarnessItem*> items = {h.find("None"), h.find("Keyboard"), h.find("##pad", 0),
                                             h.find("##pad", 1)};
    for (const HarnessItem* it : items) ASSERT_NE(it, nullptr);
    for (const HarnessItem* it : items) {
        EXPECT_FLOAT_EQ(it->rect.Min.x, items[0]->rect.Min.x) << it->label;
        EXPECT_FLOAT_EQ(it->rect.Max.x, items[0]->rect.Max.x) << it->label;
        EXPECT_FLOAT_EQ(it->rect.GetHeight(), items[0]->rect.GetHeight()) << it->label;
    }
    // The first glyph of each row: N of "None", K of "Keyboard", N of
    // "Nintendo Pad", K of "Keypad Pro", in draw order.
    std::vector<ScrapedGlyph> first;
    bool line_start = true;
    float last_y = -1;
    for (const ScrapedGlyph& g : h.glyphs()) {
        if (g.pos.y != last_y) line_start = true;
        last_y = g.pos.y;
        if (line_start && (g.code == 'N' || g.code == 'K')) first.push_back(g);
        line_start = false;
    }
    ASSERT_EQ(first.size(), 4u);
    EXPECT_FLOAT_EQ(first[2].pos.x, first[0].pos.x);  // N under N
    EXPECT_FLOAT_EQ(first[3].pos.x, first[1].pos.x);  // K under K
    const float pitch = first[1].pos.y - first[0].pos.y;
    EXPECT_GT(pitch, 0);
    EXPECT_FLOAT_EQ(first[2].pos.y - first[1].pos.y, pitch);
    EXPECT_FLOAT_EQ(first[3].pos.y - first[2].pos.y, pitch);
    for (int i = 0; i < 4; ++i)  // each text inside its own row
        EXPECT_TRUE(items[i]->rect.Contains(first[i].pos)) << i;
}

TEST_F(InputWidgets, PsxListsItsOwnDisconnectedPad) {
    init("psx");
    m->players = 2;
    launcher_player_source_set(m.get(), 0, 2, 21, "Old Pad", "guid-old");
    add_pad(22, "New Pad", "guid-new");
    source_list(0);
    ASSERT_NE(h.find("##pad", 1), nullptr);
    EXPECT_TRUE(h.drew("Old Pad (disconnected)"));
    EXPECT_TRUE(h.drew("New Pad"));
    EXPECT_FALSE(h.find("##pad", 0)->disabled());  // a disconnected pad can still be chosen
    h.click(h.find("##pad", 1)->centre());
    h.frames_until_idle(list_body);
    EXPECT_STREQ(m->settings.pad_guid[0], "guid-new");
}

TEST_F(InputWidgets, NesSelectionFollowsTheStoredNumberElseTheGuid) {
    init("nes");
    add_pad(30, "Pad A", "guid-a");
    add_pad(31, "Pad B", "guid-b");
    struct Case {
        int source, stored;
        const char* guid;
        int want;  // index of the selected pad, -1 none
    } cases[] = {
        {2, 0, "guid-b", 1},
        {2, 0, "", -1},
        {2, 31, "guid-b", 0},  // the stored number wins: instance 30 + 1
        {2, 32, "guid-a", 1},
        {2, 99, "guid-a", -1},
        {1, 31, "guid-a", -1},  // not on a pad
    };
    for (const Case& c : cases) {
        m->settings.input_source[0] = c.source;
        m->nes_pad[0] = c.stored;
        std::snprintf(m->settings.pad_guid[0], sizeof m->settings.pad_guid[0], "%s", c.guid);
        InputSourceItem items[32];
        ASSERT_EQ(input_source_items(m.get(), 0, items, 32), 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(items[i].selected, i == c.want) << c.stored << " " << c.guid << " " << i;
    }
    // The list is the open pads only, even with none: then the disabled line.
    launcher_open_gamepads_set(nullptr, 0);
    source_list(0);
    ASSERT_NE(h.find("(no gamepad connected)"), nullptr);
    EXPECT_TRUE(h.find("(no gamepad connected)")->disabled());
}

TEST_F(InputWidgets, CandidateListRules) {
    init("psx");
    m->players = 2;
    add_pad(40, "Pad One", "guid-1");
    add_pad(41, "", "guid-2");
    add_pad(42, "Pad Three", "");  // no GUID: never listed
    // Player 0's own pad, then unplugged.
    launcher_player_source_set(m.get(), 0, 2, 40, "Pad One", "guid-1");
    launcher_player_source_set(m.get(), 1, 2, 41, "", "guid-2");
    GamepadInfo only_two[1] = {pads[1]};
    launcher_open_gamepads_set(only_two, 1);
    InputSourceItem items[32];
    const int n = input_source_items(m.get(), 0, items, 32);
    ASSERT_GE(n, 2);
    int one = -1, two = -1;
    for (int i = 0; i < n; ++i) {
        if (!std::strcmp(items[i].guid, "guid-1")) one = i;
        if (!std::strcmp(items[i].guid, "guid-2")) two = i;
        EXPECT_STRNE(items[i].guid, "");
    }
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    EXPECT_FALSE(items[one].connected);
    EXPECT_STREQ(items[one].label, "Pad One (disconnected)");
    EXPECT_TRUE(items[one].selected);
    EXPECT_FALSE(items[one].taken);
    EXPECT_TRUE(items[two].connected);
    EXPECT_STREQ(items[two].label, "Controller");  // an empty name
    EXPECT_TRUE(items[two].taken);                 // player 2 has it
    EXPECT_FALSE(items[two].selected);
    // For player 2 the same pad is its own, not taken; player 1's unplugged
    // pad is not player 2's to list.
    ASSERT_EQ(input_source_items(m.get(), 1, items, 32), 1);
    EXPECT_STREQ(items[0].guid, "guid-2");
    EXPECT_FALSE(items[0].taken);
    EXPECT_TRUE(items[0].selected);
}

TEST_F(InputWidgets, PsxRemembersPadsFromItsStore) {
    // The PS1 store keeps pads by SDL GUID (32 hex digits).
    const char* seen = "030000005e0400008e02000000000001";
    const char* plain = "030000005e0400008e02000000000002";
    const char* open = "030000005e0400008e02000000000003";
    spit(path("input.ini"), std::string("[gamepads]\n") + seen + " = Seen Pad\n" + plain + " = Gamepad\n" + open +
                                " = Old Name\n");
    init("psx");
    ASSERT_EQ(binds_psx_known_pad_count(), 3);
    add_pad(50, "Live Name", open);
    InputSourceItem items[32];
    const int n = input_source_items(m.get(), 0, items, 32);
    ASSERT_EQ(n, 3);  // the open pad is a remembered one: listed once
    EXPECT_STREQ(items[0].guid, seen);
    EXPECT_STREQ(items[0].label, "Seen Pad (disconnected)");
    EXPECT_FALSE(items[0].connected);
    EXPECT_STREQ(items[1].guid, plain);
    EXPECT_NE(std::string(items[1].label).find("(disconnected)"), std::string::npos);
    EXPECT_STREQ(items[2].guid, open);
    EXPECT_TRUE(items[2].connected);
    EXPECT_EQ(items[2].instance, 50);
    EXPECT_STREQ(items[2].label, binds_psx_pad_name_custom(open) ? "Old Name" : "Live Name");
    // An unplugged remembered pad can be chosen.
    source_list(0);
    h.click(h.find("##pad", 0)->centre());
    h.frames_until_idle(list_body);
    EXPECT_EQ(m->settings.input_source[0], 2);
    EXPECT_STREQ(m->settings.pad_guid[0], seen);
}

TEST_F(InputWidgets, CandidateListStopsAt32) {
    init("snes");
    static GamepadInfo many[40];
    for (int i = 0; i < 40; ++i) {
        many[i] = GamepadInfo{};
        many[i].instance = uint32_t(100 + i);
        std::snprintf(many[i].guid, sizeof many[i].guid, "g%02d", i);
        std::snprintf(many[i].name, sizeof many[i].name, "##%d", i);  // "##" in an outside name still shows
    }
    launcher_open_gamepads_set(many, 40);  // the table keeps at most 8
    InputSourceItem items[32];
    EXPECT_EQ(input_source_items(m.get(), 0, items, 32), 8);
    source_list(0);
    EXPECT_TRUE(h.drew("##0"));
    EXPECT_TRUE(h.drew("##3"));
}

TEST_F(InputWidgets, HotkeyColumnsAndPsxActionOrder) {
    EXPECT_EQ(hotkey_columns(559), 1);
    EXPECT_EQ(hotkey_columns(560), 2);
    EXPECT_EQ(hotkey_columns(839), 2);
    EXPECT_EQ(hotkey_columns(900), 3);
    EXPECT_EQ(hotkey_columns(5000), 3);
    EXPECT_EQ(hotkey_columns(10), 1);
    init("psx");
    EXPECT_EQ(launcher_hotkey_mask(m.get()), 0x2C391u);
    for (int i = 0; i < 18; ++i) std::snprintf(m->hotkey_labels[i], sizeof m->hotkey_labels[i], "K%d", i);
    m->hotkey_labels[9][0] = 0;  // unbound
    draw([&] { draw_hotkeys_panel(m.get(), theme); });
    std::vector<std::string> order;
    for (const HarnessItem& it : h.items())
        if (it.label.find("###hkbtn") != std::string::npos) order.push_back(it.label.substr(0, it.label.find("###")));
    // Fullscreen, Fast-forward, Volume up, Volume down, FPS readout, Rewind,
    // Save states menu, Fast-forward toggle: submitted in index order.
    const std::vector<std::string> want = {"K0", "K4", "K7", "K8", "(unbound)", "K14", "K15", "K17"};
    EXPECT_EQ(order, want);
    EXPECT_TRUE(h.drew("Fast-forwardtoggle"));
    EXPECT_FALSE(h.drew("Reset"));
    // A port with the solar sensor and the Open launcher hotkey adds their bits.
    init("snes", [](LauncherDescriptor& dd) {
        dd.solar_sensor = 1;
        dd.open_launcher_hotkey = 1;
    });
    EXPECT_EQ(launcher_hotkey_mask(m.get()), 0xC7FFu | 0x3800u | 0x10000u);
}

TEST_F(InputWidgets, HotkeyButtonStartsItsCaptureAndShowsListening) {
    init("snes");
    auto body = [&] { draw_hotkeys_panel(m.get(), theme); };
    draw(body);
    const HarnessItem* pause = nullptr;
    int n = 0;
    for (const HarnessItem& it : h.items())
        if (it.label.find("###hkbtn") != std::string::npos && n++ == 2) pause = &it;
    ASSERT_NE(pause, nullptr);
    h.click(pause->centre());
    h.frames_until_idle([&] { window(body, ImVec2(1280, 720)); });
    draw(body);
    EXPECT_TRUE(m->hotkey_capture);
    EXPECT_EQ(m->hotkey_action, 2);
    EXPECT_TRUE(h.drew("[ press... ]"));
}

}  // namespace
