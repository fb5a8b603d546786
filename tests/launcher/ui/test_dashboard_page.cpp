// The Dashboard page's layouts, the controller panel with its tabs and
// cards, the pak slot cards and the Transfer Pak grid.
#include <string>
#include <vector>

#include "launcher/host_table_fakes.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/page_shared.h"
#include "page_fixture.h"

namespace {

// Draws the dashboard page, or one of its panels alone, and checks the result through ImGui's own
// records: child window positions and sizes, widget rectangles, drawn text and the textures in the
// draw data. A test calls init with a console id, adjusts the descriptor or the fields of m,
// draws, then queries. The queries describe the latest draw, so windows and items are looked up
// again after each new one. The selected tab is kept in dashboard_state() between draws, which
// lets a test change the player count and see how the old selection is handled.
class Dashboard : public PageTest {
protected:
    // Fixture members rather than locals of dashboard_list, because m->console points at own while
    // later pages are drawn.
    ConsoleDescriptor own{};
    const char* panels[8] = {};

    void page(int width, int height = 720) {
        draw([&] { draw_dashboard_page(m.get(), theme, width); }, ImVec2(float(width), float(height)));
    }
    // The console row with its Dashboard list replaced.
    void dashboard_list(std::initializer_list<const char*> ids) {
        // Editing a copy leaves the row that m->console pointed at with its own panel list.
        own = *m->console;
        int i = 0;
        // panels has 8 entries, so at most 7 ids fit before the closing nullptr.
        for (const char* id : ids) panels[i++] = id;
        panels[i] = nullptr;
        own.dashboard_panels = panels;
        m->console = &own;
    }
    // Searches the draw commands of the last rendered frame. Commands with no elements are skipped
    // because they put nothing on screen, and missing draw data gives false.
    bool texture_drawn(uint32_t name) const {
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; dd && l < dd->CmdListsCount; ++l)
            for (const ImDrawCmd& c : dd->CmdLists[l]->CmdBuffer)
                if (c.ElemCount && c.TexRef.GetTexID() == ImTextureID(name)) return true;
        return false;
    }
};

TEST_F(Dashboard, WideFrom820NarrowBelow) {
    init("snes");
    page(820);
    ASSERT_NE(child("dash_l"), nullptr);
    EXPECT_FLOAT_EQ(child("dash_l")->Size.x, 400.0f);
    ImGuiWindow* right = child("dash_r");
    ASSERT_NE(right, nullptr);
    // The right column starts one gap after the 400 px left one. One pixel less than 820 must drop
    // both column windows, which pins the switch to that exact width.
    EXPECT_FLOAT_EQ(right->Pos.x, 400.0f + theme.space[2]);
    page(819);
    EXPECT_EQ(child("dash_l"), nullptr);
    EXPECT_EQ(child("dash_r"), nullptr);
    ImGuiWindow* game = child("/game_");
    ImGuiWindow* card = child("player0");
    ASSERT_NE(game, nullptr);
    ASSERT_NE(card, nullptr);
    EXPECT_GT(card->Pos.y, game->Pos.y + game->Size.y);  // stacked under the game panel
}

TEST_F(Dashboard, GameWithoutControllerShowsOnlyTheGameWhenWide) {
    init("psx");
    dashboard_list({"game", "save"});
    page(1000);
    EXPECT_NE(child("/game_"), nullptr);
    // The list still names the saves, yet the wide page leaves out the memory card; the narrow
    // page below draws it from the same list.
    EXPECT_EQ(child("mcc0"), nullptr);
    page(800);
    EXPECT_NE(child("/game_"), nullptr);
    EXPECT_NE(child("mcc0"), nullptr);
}

TEST_F(Dashboard, ThreePlayersScrollTheControllersAndCompactTheSaves) {
    init("psx", [](LauncherDescriptor& dd) { dd.players = 3; });
    m->settings.multitap = 1;
    // The scrolling region depends on the number of players, so the multitap setting must really
    // have given three before the layout is judged.
    ASSERT_EQ(launcher_player_count(m.get()), 3);
    page(1280, 720);
    ImGuiWindow* ctrl = child("dash_ctrl");
    ASSERT_NE(ctrl, nullptr);
    EXPECT_GE(ctrl->Size.y, 100.0f);
    ImGuiWindow* card = child("mcc0");
    ASSERT_NE(card, nullptr);
    EXPECT_GT(card->Size.y, 180.0f);  // the crowded layout: cards fill the rest of the column
    // Three players alone do not turn the compact form on: at 720 px of height the flag is still
    // off.
    EXPECT_FALSE(dashboard_state().compact_saves);
    page(1280, 260);  // too short: the controllers keep 100
    ASSERT_NE(child("dash_ctrl"), nullptr);
    EXPECT_FLOAT_EQ(child("dash_ctrl")->Size.y, 100.0f);
    // Two players: no scrolling region, the saves drawn in full.
    init("psx");
    page(1280, 720);
    EXPECT_EQ(child("dash_ctrl"), nullptr);
    ASSERT_NE(child("mcc0"), nullptr);
}

TEST_F(Dashboard, TabsSelectAndResetWhenPlayersShrink) {
    init("snes");
    m->players = 4;
    auto body = [&] { draw_controller_panel(m.get(), theme); };
    draw(body, ImVec2(700, 600));
    const HarnessItem* tab = h.find("PLAYER 3###ptab2");
    ASSERT_NE(tab, nullptr);
    // (700 - 12) / 4 is 172, so the cap of 120 decides the tab's width here.
    EXPECT_FLOAT_EQ(tab->rect.GetWidth(), std::min(120.0f, (700.0f - 12.0f) / 4.0f));
    EXPECT_FLOAT_EQ(tab->rect.GetHeight(), 30.0f);
    click("PLAYER 3###ptab2", body, ImVec2(700, 600));
    EXPECT_EQ(dashboard_state().controller_tab, 2);
    EXPECT_NE(child("player2"), nullptr);
    // Tab 2 does not exist with two players, whose tabs are 0 and 1. The selection goes back to 0
    // and is not clamped to the last tab.
    m->players = 2;
    draw(body, ImVec2(700, 600));
    EXPECT_EQ(dashboard_state().controller_tab, 0);
    EXPECT_NE(child("player0"), nullptr);
    // A single player has nothing to choose between, so the tab row is gone altogether.
    m->players = 1;
    draw(body, ImVec2(700, 600));
    EXPECT_EQ(h.find("PLAYER 1###ptab0"), nullptr);
}

TEST_F(Dashboard, PakCardBesideTheCardFromGapPlus600) {
    init("n64", [](LauncherDescriptor& dd) { dd.players = 1; });
    ASSERT_EQ(launcher_pak_slot_count(m.get()), 1);
    auto body = [&] { draw_controller_panel(m.get(), theme); };
    draw(body, ImVec2(616, 700));
    EXPECT_EQ(child("pk0"), nullptr);  // no Transfer Pak yet: no pak card, the card keeps its half
    // Half of what a 16 px gap leaves of the width: (616 - 16) / 2 = 300.
    EXPECT_FLOAT_EQ(child("/pc_")->Size.x, 300.0f);
    m->players = 5;  // a player beyond the pak slots: the card alone, full width
    dashboard_state().controller_tab = 4;
    draw(body, ImVec2(616, 700));
    EXPECT_FLOAT_EQ(child("/pc_")->Size.x, 616.0f);
    m->players = 1;
    launcher_pak_kind_toggle(m.get(), 0);
    // The call above flips the kind, so this makes sure it was flipped towards the Transfer Pak.
    ASSERT_TRUE(launcher_pak_kind(m.get(), 0));
    const float g = theme.space[2];
    struct Case {
        // At g + 600 each half is exactly 300 px. At g + 599 a half would be 299.5, so the pak
        // card moves below and takes the full width.
        float width;
        bool beside;
    } cases[] = {{g + 600, true}, {g + 599, false}};
    for (const Case& c : cases) {
        draw(body, ImVec2(c.width, 700));
        ImGuiWindow* pc = child("/pc_");
        ImGuiWindow* pk = child("pk0");
        ASSERT_NE(pc, nullptr);
        ASSERT_NE(pk, nullptr);
        if (c.beside) {
            EXPECT_FLOAT_EQ(pk->Pos.y, pc->Pos.y);
            EXPECT_FLOAT_EQ(pc->Size.x, (c.width - g) * 0.5f);
            EXPECT_FLOAT_EQ(pk->Pos.x, pc->Pos.x + pc->Size.x + g);
        } else {
            EXPECT_GT(pk->Pos.y, pc->Pos.y + pc->Size.y);
            EXPECT_FLOAT_EQ(pk->Size.x, c.width);
        }
    }
    EXPECT_TRUE(h.drew("PLAYER1-TRANSFERPAK"));
}

TEST_F(Dashboard, KeyboardPlayerGetsTheDigitalPictureAndNoAnalog) {
    init("psx", [](LauncherDescriptor& dd) {
        dd.device_kinds = 1;
        dd.multitap = 1;
    });
    LauncherTextures& tx = launcher_textures();
    // Three different texture ids, so that texture_drawn can tell which picture was chosen.
    tx.pad = {501, 60, 39};
    tx.pad_analog = {502, 60, 39};
    tx.pad_digital = {503, 60, 39};
    auto body = [&] { draw_controller_tab(m.get(), theme, 0, 400); };
    struct Case {
        int source, kind;
        uint32_t picture;
        bool analog_disabled;
    } cases[] = {
        {1, 1, 503, true},   // keyboard: digital whatever the kind
        {2, 1, 502, false},  // gamepad, analog kind
        {2, 2, 503, false},  // gamepad, D-Pad kind
        {0, 1, 502, false},
    };
    for (const Case& c : cases) {
        m->settings.input_source[0] = c.source;
        m->settings.device_kind[0] = c.kind;
        draw(body, ImVec2(420, 600));
        EXPECT_TRUE(texture_drawn(c.picture)) << c.source << "/" << c.kind;
        const HarnessItem* analog = h.find("Analog");
        ASSERT_NE(analog, nullptr);
        // Whether the button is disabled follows the input source and not the kind: a gamepad set
        // to D-Pad can still be switched to Analog.
        EXPECT_EQ(analog->disabled(), c.analog_disabled) << c.source;
        EXPECT_FLOAT_EQ(analog->rect.GetHeight(), 28.0f);
    }
    // Without an analog picture the default one is used.
    init("snes", [](LauncherDescriptor& dd) {
        dd.device_kinds = 1;
        dd.multitap = 1;
    });
    // The pictures set before the second init are still in place, and 501 is the id given to
    // tx.pad.
    m->settings.input_source[0] = 1;
    draw(body, ImVec2(420, 600));
    EXPECT_TRUE(texture_drawn(501));
    // Clicking D-Pad on a gamepad player sets the kind.
    m->settings.input_source[0] = 2;
    draw(body, ImVec2(420, 600));
    click("D-Pad", body, ImVec2(420, 600));
    EXPECT_EQ(m->settings.device_kind[0], 2);
}

TEST_F(Dashboard, NetplayHeaderFindsTheLocalSeat) {
    init("snes");
    FakeNetplayOps net;
    net.with_lobby_state();
    m->netplay_available = 1;
    m->netplay_ops = &net.table;
    // The callbacks below capture nothing, so the session and the members they report must be
    // static. The loop refills both before each draw.
    static NetplayMatchInfo match;
    static std::vector<LobbyMember> members;
    net.table.session_info = [](void*, NetplayMatchInfo* out) {
        *out = match;
        return 1;
    };
    net.table.member_count = [](void*) { return int(members.size()); };
    net.table.get_member = [](void*, int i, LobbyMember* out) {
        // An index outside the list gives 0 and leaves out untouched.
        if (i < 0 || size_t(i) >= members.size()) return 0;
        *out = members[size_t(i)];
        return 1;
    };
    auto member = [](int seat, const char* name) {
        LobbyMember x{};
        x.seat = seat;
        std::snprintf(x.name, sizeof x.name, "%s", name);
        return x;
    };
    LobbyMember unterminated{};
    // A name filled to its last byte makes any comparison that relies on a terminator run past the
    // array.
    std::memset(unterminated.name, 'A', sizeof unterminated.name);  // the port left no terminator
    struct Case {
        // The first field marks the match active and the second is the local seat from zero, so
        // {1, 2} reads PLAYER3. Without a usable seat, the member called Player decides: its seat
        // 4 gives PLAYER5, and with seat -1 its place in the list, index 2, gives PLAYER3. With no
        // such member the header stays at PLAYER1.
        NetplayMatchInfo match;
        std::vector<LobbyMember> members;
        const char* want;
    } cases[] = {
        {{1, 2, 0, {}}, {}, "PLAYER3/NETPLAY"},
        {{0, 2, 0, {}}, {}, "PLAYER1/NETPLAY"},     // not active
        {{1, -1, 0, {}}, {member(4, "Player")}, "PLAYER5/NETPLAY"},
        {{0, 0, 0, {}}, {unterminated, member(-1, "Other"), member(-1, "Player")}, "PLAYER3/NETPLAY"},  // list index
        {{0, 0, 0, {}}, {member(1, "Someone")}, "PLAYER1/NETPLAY"},
    };
    auto body = [&] { draw_controller_tab(m.get(), theme, 0, 400); };
    for (const Case& c : cases) {
        match = c.match;
        members = c.members;
        draw(body, ImVec2(420, 600));
        EXPECT_TRUE(h.drew(c.want)) << c.want << " / " << h.drawn_text();
    }
    // The ops table is still set, so this flag alone must remove the header.
    m->netplay_available = 0;
    draw(body, ImVec2(420, 600));
    EXPECT_FALSE(h.drew("NETPLAY"));
}

TEST_F(Dashboard, ThreeTransferPaksAt700InTwoColumns) {
    init("n64", [](LauncherDescriptor& dd) {
        dd.players = 3;
        dd.controller_paks = 1;  // the grid in place of the controller panel
    });
    // All three slots need a Transfer Pak, or the grid would have fewer than three cards to place.
    for (int p = 0; p < 3; ++p) launcher_pak_kind_toggle(m.get(), p);
    draw([&] { draw_tpak_panel(m.get(), theme); }, ImVec2(700, 900));
    ImGuiWindow* a = child("pk0");
    ImGuiWindow* b = child("pk1");
    ImGuiWindow* c = child("pk2");
    ASSERT_TRUE(a && b && c);
    const float g = theme.space[2];
    EXPECT_FLOAT_EQ(a->Size.x, (700.0f - g) / 2.0f);
    EXPECT_FLOAT_EQ(a->Pos.y, b->Pos.y);
    EXPECT_FLOAT_EQ(b->Pos.x, a->Pos.x + a->Size.x + g);
    // The third card starts a second row under the first one.
    EXPECT_GT(c->Pos.y, a->Pos.y);
    EXPECT_FLOAT_EQ(c->Pos.x, a->Pos.x);
    // The controller panel steps aside for the grid.
    draw([&] { draw_controller_panel(m.get(), theme); }, ImVec2(700, 900));
    EXPECT_EQ(child("player0"), nullptr);
}

TEST_F(Dashboard, Ps1HintOnlyForSingleButtonShortcuts) {
    init("psx");
    m->shortcut_count = 2;
    struct Case {
        // 0 is an empty slot and 1003 does not count as a single button, while 5 and 999 do. One
        // such entry in either slot is enough for the hint.
        int pads[2];
        bool hint;
    } cases[] = {{{1003, 0}, false}, {{5, 0}, true}, {{0, 999}, true}, {{0, 0}, false}};
    for (const Case& c : cases) {
        m->settings.shortcut_pads[0] = c.pads[0];
        m->settings.shortcut_pads[1] = c.pads[1];
        draw([&] { draw_ps1_shortcut_hint(m.get(), theme); });
        EXPECT_EQ(h.drew("Single-button shortcuts fire with Select held"), c.hint) << c.pads[0];
    }
    init("snes");
    m->shortcut_count = 1;
    // The same value that brought up the hint on psx must not do so on another console.
    m->settings.shortcut_pads[0] = 5;
    draw([&] { draw_ps1_shortcut_hint(m.get(), theme); });
    EXPECT_FALSE(h.drew("Single-button"));
}

}  // namespace
