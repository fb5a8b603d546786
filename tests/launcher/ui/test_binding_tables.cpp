// The binding tables through the harness: the PS1 keyboard table's
// duplicate marks, tooltips and right-click clearing, the choice between
// the PS1 tables, the generic table's layout and columns, and Auto Map.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controller_page_fixture.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher/ui/controller_page_internal.h"

namespace {

class Tables : public PageFixture {
protected:
    void TearDown() override {
        controller_auto_map() = AutoMapState{};
        PageFixture::TearDown();
    }
    // The buttons a section drew (labelled items of its child window).
    std::vector<const HarnessItem*> buttons(const char* section_id, float width) const {
        std::vector<const HarnessItem*> out;
        const std::string want = std::string("/") + section_id + "_";
        for (const HarnessItem& it : h_->items())
            if (it.window.find(want) != std::string::npos && it.rect.GetWidth() == width) out.push_back(&it);
        return out;
    }
    void click_at(ImVec2 pos, ImGuiMouseButton button = ImGuiMouseButton_Left) {
        h().click(pos, button);
        h().frames_until_idle([this] { window([this] { draw_controller_config_panel(m(), theme_); }); });
        panel();
    }
    void hover(const HarnessItem* it) {
        h().move_to(it->centre());
        panel();
    }
    std::string tooltip() const {
        for (const HarnessItem& it : h_->items())
            if (it.window.rfind("##Tooltip", 0) == 0) return "";
        return h_->drawn_text();
    }
};

int32_t psx_key(int player, int input, int slot) { return psx_keybinds_get("keybinds.ini", player, input, slot); }

TEST_F(Tables, PsxDuplicateKeysWarnAndListEachOther) {
    load("psx");
    // Up's primary and Down's alternate on one key no other slot uses.
    binds_set_key_slot(m(), 1, 0, 0, SDL_SCANCODE_F7);
    binds_set_key_slot(m(), 1, 1, 1, SDL_SCANCODE_F7);
    panel();
    EXPECT_TRUE(h().drew("KEYBOARD BINDINGS - PLAYER 1"));
    const HarnessItem* up = h().find("F7", 0);
    const HarnessItem* down = h().find("F7", 1);
    ASSERT_TRUE(up && down);
    EXPECT_FLOAT_EQ(up->rect.GetWidth(), 112.0f);
    EXPECT_EQ(text_colour(up), ui_colour(theme_.warn));
    EXPECT_EQ(text_colour(down), ui_colour(theme_.warn));
    EXPECT_LT(up->rect.Min.y, down->rect.Min.y);  // Up's row above Down's
    hover(up);
    EXPECT_TRUE(h().drew("Primary bind: F7"));
    EXPECT_TRUE(h().drew("Also bound to: Down"));
    hover(h().find("F7", 1));
    EXPECT_TRUE(h().drew("Alternate bind: F7"));
    EXPECT_TRUE(h().drew("Also bound to: Up"));

    // Both slots of one input (the store keeps a key once per input, but
    // the table reads the labels as they stand): bound twice, and the
    // list names the input itself.
    snprintf(m()->key_labels[0][5], 32, "F8");
    snprintf(m()->alt_key_labels[0][5], 32, "F8");
    panel();
    ASSERT_NE(h().find("F8", 1), nullptr);
    EXPECT_EQ(text_colour(h().find("F8", 0)), ui_colour(theme_.warn));
    hover(h().find("F8", 0));
    EXPECT_TRUE(h().drew("Also bound to: Circle"));

    // A key used once is plain.
    binds_set_key_slot(m(), 1, 1, 1, SDL_SCANCODE_F9);
    panel();
    EXPECT_NE(text_colour(h().find("F7")), ui_colour(theme_.warn));
    hover(h().find("F7"));
    EXPECT_FALSE(h().drew("Also bound to"));
}

TEST_F(Tables, PsxAlsoBoundListStopsBeforeTheNameThatOverflows) {
    load("psx");
    for (int i = 0; i < 24; ++i) {
        snprintf(m()->key_labels[0][i], 32, "F10");
        snprintf(m()->alt_key_labels[0][i], 32, "F10");
    }
    panel();
    hover(h().find("F10", 0));  // Up's primary
    // The rule by hand: names in input order, ", " between, at most 159.
    std::string want;
    for (int i = 0; i < 24; ++i) {
        const std::string name = m()->console->inputs[i].name;
        const size_t add = name.size() + (want.empty() ? 0 : 2);
        if (want.size() + add > 159) break;
        want += (want.empty() ? "" : ", ") + name;
    }
    ASSERT_LT(want.size(), 160u);
    ASSERT_GT(want.size(), 140u);
    std::string spaced;
    for (char c : want) if (c != ' ') spaced += c;
    const std::string drawn = h().drawn_text();
    const size_t at = drawn.find("Alsoboundto:");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(drawn.substr(at + 12, spaced.size()), spaced);
    EXPECT_EQ(drawn.substr(at + 12 + spaced.size(), 5), "Click");  // nothing after the last name that fits
}

TEST_F(Tables, RightClickClearsOnlyASetSlotWithoutACapture) {
    load("psx");
    binds_set_key_slot(m(), 1, 3, 0, SDL_SCANCODE_G);
    binds_set_key_slot(m(), 1, 3, 1, 0);
    panel();
    // An unbound alternate ("-") does nothing.
    const HarnessItem* g = h().find("G");
    ASSERT_NE(g, nullptr);
    const ImVec2 alt_centre(g->rect.Max.x + 6 + 56, g->centre().y);
    click_at(alt_centre, ImGuiMouseButton_Right);
    EXPECT_EQ(psx_key(0, 3, 1), 0);
    EXPECT_EQ(psx_key(0, 3, 0), SDL_SCANCODE_G);
    // While a capture runs nothing is cleared.
    launcher_camera_capture_start(m(), 0);
    press("G", 0, ImGuiMouseButton_Right);
    EXPECT_EQ(psx_key(0, 3, 0), SDL_SCANCODE_G);
    launcher_camera_capture_cancel(m());
    press("G", 0, ImGuiMouseButton_Right);
    EXPECT_EQ(psx_key(0, 3, 0), 0);
    EXPECT_STREQ(m()->key_labels[0][3], "(unbound)");
    EXPECT_FALSE(m()->capture_active);  // a right click starts no capture
}

TEST_F(Tables, PsxClicksStartCapturesAndShowTheStatus) {
    load("psx");
    binds_set_key_slot(m(), 1, 6, 1, SDL_SCANCODE_M);
    panel();
    press("M");
    EXPECT_TRUE(m()->capture_active);
    EXPECT_EQ(m()->capture_input, 6);
    EXPECT_EQ(m()->capture_alternate, 1);
    EXPECT_TRUE(h().drew("[ press... ]"));
    EXPECT_TRUE(h().drew("Map an alternate key / mouse button to Cross (Esc cancels, Backspace unbinds)"));
    press("Map All Bindings");
    EXPECT_TRUE(m()->map_all);
    // (the default font has no em dash: the walk's suffix is not matched)
    EXPECT_TRUE(h().drew("Map a key to Up (Esc cancels, Backspace unbinds)"));
    launcher_capture_cancel(m());
    press("Save Profile");
    EXPECT_TRUE(h().drew("Input Profile Saved!"));
    EXPECT_FLOAT_EQ(h().find("Save Profile")->rect.GetWidth(), 120.0f);
}

TEST_F(Tables, PsxTableByPadAndGuid) {
    const SDL_JoystickID pad = attach();
    load("psx");
    m()->settings.input_source[0] = 2;  // a pad without a GUID: the keyboard table
    panel();
    EXPECT_TRUE(h().drew("KEYBOARD BINDINGS - PLAYER 1"));
    pad_player(0, pad);
    panel();
    EXPECT_TRUE(h().drew("GAMEPAD BINDINGS - PLAYER 1"));
    // A click while the pad is held waits for its release.
    const std::vector<const HarnessItem*> cells = buttons("cfg_binds", 140);
    ASSERT_EQ(cells.size(), 24u);
    hold(pad, SDL_GAMEPAD_BUTTON_SOUTH);
    click_at(cells[0]->centre());
    EXPECT_TRUE(m()->capture_active);
    EXPECT_TRUE(m()->capture_pad);
    EXPECT_EQ(m()->capture_input, 0);  // row 0 of column 1 is Up
    EXPECT_TRUE(m()->capture_wait_release);
    EXPECT_NE(h().find("[ release button... ]"), nullptr);
    EXPECT_TRUE(h().drew("Release Button (Esc cancels, Backspace unbinds)"));
    hold(pad, -1);
    binding_capture_dpad_poll(m());
    panel();
    EXPECT_NE(h().find("[ press a button... ]"), nullptr);
    EXPECT_TRUE(h().drew("Map an input to Up (Esc cancels, Backspace unbinds)"));
}

TEST_F(Tables, SnesCellsFollowTheLayoutForKeysAndPads) {
    const SDL_JoystickID pad = attach();
    load("snes");
    m()->settings.input_source[0] = 1;
    panel();
    EXPECT_TRUE(h().drew("INPUT BINDINGS - PLAYER 1"));
    std::vector<const HarnessItem*> cells = buttons("cfg_binds", 160);
    ASSERT_EQ(cells.size(), 12u);
    // Rows and columns from the positions: 3 columns of 4, column-major.
    std::set<float> xs, ys;
    for (const HarnessItem* c : cells) {
        xs.insert(c->rect.Min.x);
        ys.insert(c->rect.Min.y);
    }
    ASSERT_EQ(xs.size(), 3u);
    ASSERT_EQ(ys.size(), 4u);
    const std::vector<float> col(xs.begin(), xs.end()), row(ys.begin(), ys.end());
    for (int input = 0; input < 12; ++input) {
        const HarnessItem* it = nullptr;
        for (const HarnessItem* c : cells)
            if (c->label == m()->key_labels[0][input]) it = c;
        ASSERT_NE(it, nullptr) << input;
        const int c = int(std::find(col.begin(), col.end(), it->rect.Min.x) - col.begin());
        const int r = int(std::find(row.begin(), row.end(), it->rect.Min.y) - row.begin());
        EXPECT_EQ(m()->console->binding_layout[c * 4 + r], input);
    }
    // The cell at column 2, row 1 is B: its click captures input 5's key.
    for (const HarnessItem* c : cells)
        if (c->rect.Min.x == col[1] && c->rect.Min.y == row[1]) click_at(c->centre());
    EXPECT_TRUE(m()->capture_active);
    EXPECT_FALSE(m()->capture_pad);
    EXPECT_EQ(m()->capture_input, 5);
    EXPECT_TRUE(h().drew("[ press a key... ]"));
    EXPECT_TRUE(h().drew("Listening... (Esc cancels, Backspace unbinds)"));
    launcher_capture_cancel(m());

    // On a gamepad the same cells become pad buttons.
    pad_player(0, pad);
    panel();
    cells = buttons("cfg_binds", 160);
    ASSERT_EQ(cells.size(), 12u);
    for (const HarnessItem* c : cells)
        if (c->rect.Min.x == col[1] && c->rect.Min.y == row[1]) click_at(c->centre());
    EXPECT_TRUE(m()->capture_pad);
    EXPECT_EQ(m()->capture_input, 5);
    EXPECT_TRUE(h().drew("[ press a button... ]"));
}

TEST_F(Tables, ColumnsWithoutALayoutFollowTheWidth) {
    load("vb");  // 12 inputs, one key each, no layout
    float cell = 0;
    h().frame([&] {
        float w = 0;
        for (int i = 0; i < 12; ++i) w = std::max(w, ImGui::CalcTextSize(m()->console->inputs[i].name).x);
        cell = std::max(70.0f, w + 20) + 160 + 16;
    });
    struct Row {
        float cells;
        size_t columns;
    } rows[] = {{10, 4}, {2.5f, 2}, {0.5f, 1}};
    for (const Row& r : rows) {
        // The section's content width is the window's less the two paddings
        // and the child's border and padding.
        const ImGuiStyle& st = ImGui::GetStyle();
        width_ = r.cells * cell + 2 * st.WindowPadding.x + 2 * st.WindowPadding.x + 2 * st.ChildBorderSize;
        panel();
        std::set<float> xs;
        for (const HarnessItem* c : buttons("cfg_binds", 160)) xs.insert(c->rect.Min.x);
        EXPECT_EQ(xs.size(), r.columns) << r.cells;
        if (r.cells >= 2) {
            EXPECT_TRUE(h().drew("KEYBOARD BINDINGS - PLAYER 1"));
        }
    }
}

// A table too wide for its page wraps into fewer columns without parting
// a group: every group's inputs stand in one column, one under the other
// in the layout's order.
TEST_F(Tables, WrappedLayoutKeepsEachGroupInOneColumn) {
    struct Case {
        const char* console;
        std::vector<std::vector<const char*>> groups;
    } cases[] = {
        {"snes", {{"Up", "Down", "Left", "Right"}, {"A", "B", "X", "Y"}, {"L", "R"}, {"Start", "Select"}}},
        {"n64",
         {{"D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"},
          {"A", "B"},
          {"Z", "Start"},
          {"Stick Up", "Stick Down", "Stick Left", "Stick Right"},
          {"C-Up", "C-Down", "C-Left", "C-Right"},
          {"L", "R"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        load(c.console);
        m()->settings.input_source[0] = 1;
        float cell = 0;
        h().frame([&] {
            float w = 0;
            for (int i = 0; i < m()->console->input_count; ++i)
                w = std::max(w, ImGui::CalcTextSize(m()->console->inputs[i].name).x);
            cell = std::max(70.0f, w + 20) + 160 + 16;
        });
        const ImGuiStyle& st = ImGui::GetStyle();
        width_ = 2.5f * cell + 4 * st.WindowPadding.x + 2 * st.ChildBorderSize;  // room for two columns
        panel();
        std::vector<const HarnessItem*> cells = buttons("cfg_binds", 160);
        ASSERT_EQ(int(cells.size()), m()->console->input_count);
        // Each cell's input, by the name drawn left of its button on its row.
        std::set<float> xs;
        for (const HarnessItem* b : cells) xs.insert(b->rect.Min.x);
        ASSERT_EQ(xs.size(), 2u);
        const float left_edge = cells[0]->rect.Min.x - cell;
        struct Place {
            float x, y;
        };
        std::map<std::string, Place> where;
        for (const HarnessItem* b : cells) {
            const float from = b->rect.Min.x == *xs.begin() ? left_edge : *xs.begin() + 160;
            std::string name;
            for (const ScrapedGlyph& g : h().glyphs())
                if (g.pos.y >= b->rect.Min.y && g.pos.y < b->rect.Max.y && g.pos.x >= from && g.pos.x < b->rect.Min.x)
                    name += char(g.code);
            where[name] = {b->rect.Min.x, b->rect.Min.y};
        }
        std::set<float> ys;
        for (const HarnessItem* b : cells) ys.insert(b->rect.Min.y);
        const std::vector<float> row(ys.begin(), ys.end());
        for (const auto& group : c.groups) {
            std::string first = group[0];
            first.erase(std::remove(first.begin(), first.end(), ' '), first.end());
            ASSERT_TRUE(where.count(first)) << first;
            const Place p0 = where[first];
            const int r0 = int(std::find(row.begin(), row.end(), p0.y) - row.begin());
            for (size_t i = 0; i < group.size(); ++i) {
                std::string name = group[i];
                name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                ASSERT_TRUE(where.count(name)) << name;
                EXPECT_FLOAT_EQ(where[name].x, p0.x) << name << " leaves " << first << "'s column";
                ASSERT_LT(size_t(r0) + i, row.size());
                EXPECT_FLOAT_EQ(where[name].y, row[size_t(r0) + i]) << name << " is not under its group's row " << i;
            }
        }
    }
}

TEST_F(Tables, AutoMapWalksEveryInputAndEndsAFrameLater) {
    load("snes");
    m()->settings.input_source[0] = 1;
    panel();
    press("Auto Map All");
    EXPECT_FALSE(binding_walk_idle(m()));
    // Each frame with no capture starts the next; a key finishes it.
    const int32_t keys[12] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                              SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8,
                              SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_Q, SDL_SCANCODE_W};
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(m()->capture_active) << i;
        EXPECT_EQ(m()->capture_input, m()->console->binding_layout[i]);
        char status[64];
        snprintf(status, sizeof status, "Auto Map %d/12 - press %s", i + 1,
                 m()->console->inputs[m()->console->binding_layout[i]].name);
        EXPECT_TRUE(h().drew(status)) << status;
        send(key(static_cast<SDL_Scancode>(keys[i])));
        EXPECT_FALSE(m()->capture_active);
        h().frame([this] { window([this] { draw_controller_config_panel(m(), theme_); }); });
    }
    // The frame after the 12th capture ended it: no status line.
    EXPECT_FALSE(m()->capture_active);
    EXPECT_TRUE(binding_walk_idle(m()));
    EXPECT_FALSE(h().drew("Auto Map 12/12"));
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(m()->key_labels[0][i], SDL_GetScancodeName(SDL_Scancode(keys[i])));
    panel();
    EXPECT_NE(h().find("Auto Map All"), nullptr);
}

TEST_F(Tables, AutoMapWaitsForAHeldPadAndStopsOnEscape) {
    const SDL_JoystickID pad = attach();
    load("snes");
    pad_player(0, pad);
    hold(pad, SDL_GAMEPAD_BUTTON_EAST);
    panel();
    press("Auto Map All");
    panel();
    EXPECT_FALSE(m()->capture_active);
    EXPECT_TRUE(h().drew("Auto Map - release the controller to continue"));
    hold(pad, -1);
    panel();
    EXPECT_TRUE(m()->capture_active);
    EXPECT_TRUE(m()->capture_pad);
    EXPECT_TRUE(h().drew("Auto Map 1/12 - press Up on the controller"));
    // Escape reaches the capture first (the run loop hands it every
    // event): the capture ends and so does Auto Map.
    send(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
    EXPECT_FALSE(m()->capture_active);
    EXPECT_TRUE(binding_walk_idle(m()));
    panel();
    EXPECT_FALSE(m()->capture_active);
    EXPECT_NE(h().find("Auto Map All"), nullptr);
    // Escape seen by ImGui (no capture running) stops it as well.
    press("Auto Map All");
    launcher_capture_cancel(m());
    h().key(ImGuiKey_Escape);
    panel();
    EXPECT_TRUE(binding_walk_idle(m()));
    // Cancel Auto Map.
    press("Auto Map All");
    press("Cancel Auto Map");
    EXPECT_TRUE(binding_walk_idle(m()));
}

}  // namespace

namespace {

TEST_F(Tables, StoredCodesOutOfRangeAndFullLabels) {
    // Settings-held bindings: key codes outside the scancodes read unbound.
    load("snes");
    m()->bindings_in_settings = 1;
    m()->settings.input_source[0] = 1;
    m()->settings.key_bindings[0][0] = 9999;
    m()->settings.key_bindings[0][1] = -5;
    m()->settings.key_bindings[0][2] = SDL_SCANCODE_K;
    panel();
    EXPECT_NE(h().find("K"), nullptr);
    EXPECT_NE(h().find("(unbound)", 1), nullptr);
    press("K");
    EXPECT_EQ(m()->capture_input, 2);
    send(key(SDL_SCANCODE_L));
    EXPECT_EQ(m()->settings.key_bindings[0][2], SDL_SCANCODE_L);  // into the settings block
    EXPECT_FALSE(m()->capture_active);
    panel();
    EXPECT_NE(h().find("L"), nullptr);  // and the table shows it

    // 31-byte labels, the most a slot holds, bound twice.
    load("psx");
    const std::string full(31, 'W');
    snprintf(m()->key_labels[0][8], 32, "%s", full.c_str());
    snprintf(m()->alt_key_labels[0][9], 32, "%s", full.c_str());
    panel();
    const HarnessItem* a = h().find(full.c_str(), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(text_colour(a), ui_colour(theme_.warn));
    h().move_to(a->centre());
    panel();
    EXPECT_TRUE(h().drew("Also bound to: L2"));
}

}  // namespace
