// The game panel (picture size, verdict, disc labels, picker fallback) and
// the game-file request, the saves panel (battery save row, memory cards,
// Transfer Pak body) and the picker completions they hand out.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"
#include "page_fixture.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
public:
    // The old value is copied into old_ before the change, because the pointer from getenv may not
    // survive setenv. had_ keeps a variable that was unset apart from one that was empty. A null
    // value unsets the variable for the guard's lifetime.
    EnvGuard(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Guards on the same variable can be nested: the inner one is destroyed first and brings back
    // the outer one's value, not the value from before the test.
    ~EnvGuard() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Draws the game, saves and Transfer Pak panels with the built-in file browser forced on. A click
// on a browse button therefore shows up in browser_state(), and a test plays the user's choice by
// calling the stored completion with a path.
class Panels : public PageTest {
protected:
    EnvGuard builtin{"VARN_UI_BUILTIN_FILE_PICKER", "1"};
    // Unset, so that a value from the environment the tests run in cannot supply a starting path.
    EnvGuard hint{"VARN_DISC_HINT", nullptr};

    void SetUp() override {
        PageTest::SetUp();
        // The browser state is shared by all tests in the process; an open flag or completion from
        // an earlier test would make a later check pass wrongly.
        browser_state() = BrowserState{};
    }
    // Bounds of what was drawn with one texture, or of one solid colour.
    ImRect drawn_bounds(ImTextureID tex, ImU32 colour = 0) const {
        // The box starts inside out, so the first vertex sets both corners. If nothing matches it
        // stays that way, with Min above Max, and the tests read that as not drawn.
        ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; dd && l < dd->CmdListsCount; ++l) {
            const ImDrawList* list = dd->CmdLists[l];
            for (const ImDrawCmd& c : list->CmdBuffer) {
                if (!c.ElemCount) continue;
                // The texture only matters while colour is 0. With a colour given, the vertices of
                // every command are examined and filtered one by one below.
                if (!colour && c.TexRef.GetTexID() != tex) continue;
                for (unsigned i = 0; i < c.ElemCount; ++i) {
                    // Index values are relative to the command's own vertex offset, so VtxOffset
                    // must be added to reach the right vertex in a list with several commands.
                    const ImDrawVert& v = list->VtxBuffer[int(list->IdxBuffer[int(c.IdxOffset + i)] + c.VtxOffset)];
                    if (colour && v.col != colour) continue;
                    r.Add(v.pos);
                }
            }
        }
        return r;
    }
    void game(float window_h, float width = 400) {
        draw(
            [&] {
                // The picture is sized from this stored height and not from the 1400 px test
                // window, so the cases can vary it alone.
                dashboard_state().window_height = window_h;
                draw_game_panel(m.get(), theme, false);
            },
            ImVec2(width, 1400));
    }
};

TEST_F(Panels, PictureHeightFollowsTheWindowAndCaps) {
    init("snes");
    launcher_textures().box_art = {777, 200, 300};
    // The window padding counts twice, once at the top and once at the bottom.
    const float pad = 2.0f * ImGui::GetStyle().WindowPadding.y;
    struct Case {
        // The picture gets what remains after pad and 198. A remainder of 95.5 is too little and
        // gives no picture, 96 is the smallest one drawn, and from 368 on the height stays at 368,
        // even for a window 2000 high.
        float window_h;
        float want;  // 0: no picture
    } cases[] = {
        {pad + 198 + 95.5f, 0},
        {pad + 198 + 96, 96},
        {pad + 198 + 300, 300},
        {pad + 198 + 368, 368},
        {2000, 368},
    };
    for (const Case& c : cases) {
        game(c.window_h);
        const ImRect r = drawn_bounds(ImTextureID(777));
        if (c.want == 0) {
            EXPECT_GT(r.Min.x, r.Max.x) << c.window_h;
        } else {
            EXPECT_NEAR(r.GetHeight(), c.want, 1.01) << c.window_h;  // plus the outline's fringe
            // The width keeps the 200 by 300 proportions: a picture 300 high is 200 wide.
            EXPECT_NEAR(r.GetWidth(), c.want * 200 / 300, 1.01);
        }
    }
    // Wider than the column: scaled to the column's width.
    launcher_textures().box_art = {777, 3000, 300};
    game(2000, 400);
    const ImRect r = drawn_bounds(ImTextureID(777));
    EXPECT_LE(r.GetWidth(), 400.0f);
    // One pixel is taken off each measure for the outline's fringe before the 10 to 1 proportions
    // are compared.
    EXPECT_NEAR(r.GetHeight() - 1, (r.GetWidth() - 1) * 300 / 3000, 0.5);
}

TEST_F(Panels, DrawnCartridgeIs072OfItsHeight) {
    init("snes");
    const float pad = 2.0f * ImGui::GetStyle().WindowPadding.y;
    game(pad + 198 + 300, 600);
    // The drawn cartridge has no texture of its own to search for, so its fill colour identifies
    // it.
    const ImRect r = drawn_bounds(ImTextureID(0), packed(theme.panel_alt));
    EXPECT_NEAR(r.GetHeight(), 300.0f, 1.01);  // the fill sits inside its outline's fringe
    // At 300 high the cartridge is 216 wide. The 150 px column below cannot hold that, so there
    // the width has to shrink.
    EXPECT_NEAR(r.GetWidth(), 0.72f * 300.0f, 1.01);
    game(pad + 198 + 300, 150);  // narrower than 0.72 t: the column's width
    const ImRect n = drawn_bounds(ImTextureID(0), packed(theme.panel_alt));
    EXPECT_LT(n.GetWidth(), 0.72f * 300.0f);
}

TEST_F(Panels, VerdictLineAndTwoDiscLabels) {
    // Static, because the init callback captures nothing and the descriptor is pointed at this
    // array.
    static const LauncherDiscEntry discs[] = {{1, nullptr, "disc1.cue"}, {2, nullptr, "disc2.cue"}};
    init("snes", [](LauncherDescriptor& dd) {
        dd.media_noun = "Disc";
        dd.discs = discs;
        dd.disc_count = 2;
    });
    // This is an index into discs and not a disc number: index 1 is the entry numbered 2, and the
    // button and the browser title show that number.
    m->current_disc = 1;
    ASSERT_EQ(launcher_disc_number(m.get(), launcher_disc_current(m.get())), 2);
    game(400);
    EXPECT_TRUE(h.drew("No Disc loaded"));
    // The text is given to colour_of without its spaces.
    EXPECT_EQ(colour_of("NoDisc"), packed(theme.warn));
    ASSERT_NE(h.find("Browse For Disc 2###game_browse"), nullptr);
    click("Browse For Disc 2###game_browse", [&] { draw_game_panel(m.get(), theme, false); }, ImVec2(400, 1400));
    EXPECT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select Disc 2");
    // A verified file.
    m->media_selected = 1;
    m->media_verified = 1;
    std::snprintf(m->media_check, sizeof m->media_check, "%s", "ok");
    if (launcher_rom_verified(m.get())) {
        game(400);
        EXPECT_TRUE(h.drew("Disc verified"));
        EXPECT_EQ(colour_of("Discverified"), packed(theme.good));
    }
}

TEST_F(Panels, BuiltInFallbackFollowsTheSwitchAndPath) {
    init("snes");
    // The test's own directory becomes the whole search path, so the outcome does not depend on
    // the desktop tools installed on the machine.
    EnvGuard path("PATH", dir_.c_str());  // no zenity or kdialog here
    struct Case {
        const char* value;
        bool forced;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"false", false},
                 {"FALSE", false}, {"no", true}, {"1", true}};
    for (const Case& c : cases) {
        // Covers the fixture's value of "1" for one round of the loop. Unset, empty, "0" and
        // "false" in either case leave the built-in browser unforced; any other text, even "no",
        // forces it.
        EnvGuard v("VARN_UI_BUILTIN_FILE_PICKER", c.value);
        EXPECT_EQ(builtin_picker_forced(), c.forced) << (c.value ? c.value : "(unset)");
        game(400);
        // Once the built-in browser is forced there is nothing to fall back from, so both the
        // message and the extra button disappear.
        EXPECT_EQ(h.drew("No desktop file picker (zenity/kdialog) found."), !c.forced);
        EXPECT_EQ(h.find("Browse For ROM (built-in)###game_builtin") != nullptr, !c.forced);
    }
    EnvGuard v("VARN_UI_BUILTIN_FILE_PICKER", "0");
    game(400);
    click("Browse For ROM (built-in)###game_builtin", [&] { draw_game_panel(m.get(), theme, false); },
          ImVec2(400, 1400));
    EXPECT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select ROM");
    browser_state().completion(nullptr);  // a cancel changes nothing
    EXPECT_FALSE(m->media_selected);
}

TEST_F(Panels, GameFileRequestDefaults) {
    init("snes");
    spit(path("game.sfc"), "x");
    mkdir(path("folder").c_str(), 0755);
    // Opening a FIFO for reading waits for a writer, so a request that tried its candidates by
    // opening them would hang here.
    mkfifo(path("fifo").c_str(), 0644);
    // The gap in the middle is skipped and does not end the list: a count of 3 yields two
    // patterns.
    const char* pats[] = {"*.sfc", nullptr, "*.smc"};
    PickerRequest r;
    make_game_file_request(&r, m.get(), "", pats, 3, "SNES ROM", 0);
    EXPECT_EQ(r.kind, PICKER_OPEN);
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
    EXPECT_EQ(r.label, "SNES ROM");
    // The same request is filled again, so the patterns of the first call must be cleared and not
    // added to.
    make_game_file_request(&r, m.get(), "Pick", pats, 0, "Only label", 0);
    EXPECT_TRUE(r.patterns.empty());
    EXPECT_EQ(r.label, "Only label");
    struct Case {
        // The current media path wins if it is a regular file, then the hint under the same
        // condition, and otherwise the path stays empty. So missing.sfc falls through to the
        // hinted game.sfc, while a folder or FIFO is turned down in either place.
        std::string media, hint, want;
    } cases[] = {
        {path("game.sfc"), "", path("game.sfc")},
        {path("folder"), "", ""},
        {path("missing.sfc"), path("game.sfc"), path("game.sfc")},
        {"", path("folder"), ""},
        {"", path("missing"), ""},
        {"", path("fifo"), ""},  // a FIFO never blocks the request
        {path("fifo"), "", ""},
    };
    for (const Case& c : cases) {
        std::snprintf(m->media_path, sizeof m->media_path, "%s", c.media.c_str());
        EnvGuard g("VARN_DISC_HINT", c.hint.empty() ? nullptr : c.hint.c_str());
        make_game_file_request(&r, m.get(), "t", nullptr, 0, nullptr, 0);
        EXPECT_EQ(r.initial_path, c.want) << c.media << " | " << c.hint;
    }
}

TEST_F(Panels, BatterySaveRowStates) {
    init("snes");
    m->battery_save_present = 1;
    const std::string save = path("game.srm");
    m->battery_save_path = save.c_str();
    auto body = [&] { draw_saves_panel(m.get(), theme); };
    draw(body, ImVec2(700, 400));
    EXPECT_TRUE(h.drew("no save yet"));  // missing
    ASSERT_NE(h.find("Clear"), nullptr);
    // The button stays in the row while there is nothing to clear; only its disabled state
    // changes.
    EXPECT_TRUE(h.find("Clear")->disabled());
    spit(save, "");  // a 0-byte save counts
    draw(body, ImVec2(700, 400));
    EXPECT_TRUE(h.drew("game.srm"));
    EXPECT_FALSE(h.find("Clear")->disabled());
    // A folder or a FIFO under the save's name is no save, and never blocks.
    std::remove(save.c_str());
    mkdir(save.c_str(), 0755);
    draw(body, ImVec2(700, 400));
    EXPECT_TRUE(h.drew("no save yet"));
    // mkfifo fails on a name that is taken, so the folder has to go first.
    rmdir(save.c_str());
    mkfifo(save.c_str(), 0644);
    draw(body, ImVec2(700, 400));
    EXPECT_TRUE(h.drew("no save yet"));
    EXPECT_TRUE(h.find("Clear")->disabled());
}

TEST_F(Panels, LongSaveNamesCutOnACharacterBoundary) {
    init("snes");
    std::string name;
    while (name.size() < 240) name += "\xC3\xA9";  // "é", two bytes each
    name += ".srm";
    // 240 bytes of name and 4 of suffix make 244, which fits here with the terminator, so in the
    // loop only the width can shorten the name.
    char out[256];
    struct Case {
        float width;
    } cases[] = {{0}, {5}, {40}, {120}, {10000}};
    // Text is measured with the current font, which ImGui only provides inside a frame.
    h.frame([&] {
        for (const Case& c : cases) {
            save_name_prefix(name.c_str(), c.width, out, sizeof out);
            const std::string got = out;
            // Valid UTF-8: no character split before the "…".
            for (size_t i = 0; i < got.size();) {
                const unsigned char b = static_cast<unsigned char>(got[i]);
                // The lead byte gives the length of the character: below 0x80 one byte, 110xxxxx
                // two, 1110xxxx three, and the rest are taken as four.
                const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
                // A character cut off at the end would need more bytes than the string has left.
                // The loop after this checks that each following byte has the form 10xxxxxx.
                ASSERT_LE(i + n, got.size()) << c.width;
                for (size_t k = 1; k < n; ++k) ASSERT_EQ(static_cast<unsigned char>(got[i + k]) & 0xC0, 0x80);
                i += n;
            }
            if (c.width >= 10000) {
                EXPECT_EQ(got, name);
            } else {
                EXPECT_EQ(got.substr(got.size() - 3), "\xE2\x80\xA6") << c.width;
                // The ellipsis is kept even at width 0, so the result may be as wide as the
                // ellipsis itself when that exceeds the limit.
                EXPECT_LE(ImGui::CalcTextSize(out).x, std::max(c.width, ImGui::CalcTextSize("\xE2\x80\xA6").x));
            }
        }
        save_name_prefix(name.c_str(), 120, out, 8);  // a small buffer stays terminated and whole
        EXPECT_LT(std::strlen(out), 8u);
    });
}

TEST_F(Panels, ImportThenClearKeepsTheOriginal) {
    init("snes");
    m->battery_save_present = 1;
    const std::string save = path("game.srm");
    m->battery_save_path = save.c_str();
    spit(save, "ORIGINAL");
    spit(path("other.srm"), "IMPORTED");
    auto body = [&] { draw_saves_panel(m.get(), theme); };
    draw(body, ImVec2(700, 400));
    click("Import", body, ImVec2(700, 400));
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Import SRAM save");
    for (int i = 0; i < 3; ++i) draw(body, ImVec2(700, 400));  // the choice arrives frames later
    browser_state().completion(path("other.srm").c_str());
    EXPECT_EQ(slurp(save), "IMPORTED");
    draw(body, ImVec2(700, 400));
    click("Clear", body, ImVec2(700, 400));
    EXPECT_FALSE(file_exists(save));
    // Two backups exist by now: the import set ORIGINAL aside and the clear set IMPORTED aside.
    // The second must not overwrite the first.
    bool original_kept = false;
    for (const char* suffix : {".bak", ".bak.1", ".bak.2"})
        if (slurp(save + suffix) == "ORIGINAL") original_kept = true;
    EXPECT_TRUE(original_kept);
    // The newest backup has the plain .bak name, so the original must have moved on to a numbered
    // one.
    EXPECT_EQ(slurp(save + ".bak"), "IMPORTED");
}

TEST_F(Panels, PasswordLineEditsThroughTheStore) {
    const std::string pw = path("game.sav");
    init("snes", [&](LauncherDescriptor& dd) { dd.password_save_path = pw.c_str(); });
    auto body = [&] { draw_save_row(m.get(), theme); };
    draw(body, ImVec2(700, 300));
    EXPECT_TRUE(h.drew("(Notset)"));
    EXPECT_FALSE(h.drew("nosaveyet"));  // no battery save: the password line alone
    click("Edit", body, ImVec2(700, 300));
    const std::string long_text(200, '1');
    // One text is far too long, and the other has the right twelve characters but includes
    // letters. Both are refused and the stored password stays empty.
    for (const std::string& bad : {long_text, std::string("1234abcd5678")}) {
        EXPECT_FALSE(password_store_write(m.get(), bad.c_str())) << bad.size();
        EXPECT_STREQ(m->password, "");
    }
    // The field's label starts with ## and shows no text, so it is looked up by id.
    ASSERT_NE(h.find_id(page_id("##pwedit")), nullptr);
    // Typed text goes to the active widget, so the field must be clicked before any text is sent.
    h.click(h.find_id(page_id("##pwedit"))->centre());
    h.text("123456781234");
    h.frames_until_idle([&] { window(body, ImVec2(700, 300)); });
    click("Save", body, ImVec2(700, 300));
    // The twelve digits are typed without separators and stored in groups of four.
    EXPECT_STREQ(m->password, "1234-5678-1234");
    EXPECT_EQ(h.find_id(page_id("##pwedit")), nullptr);
    draw(body, ImVec2(700, 300));
    EXPECT_TRUE(h.drew("1234-5678-1234"));
}

TEST_F(Panels, MemoryCardsBlocksAndLayout) {
    init("psx");
    m->memcard_valid[0] = 1;
    m->memcard_status[0] = 0xFFFF;  // bit 15 is not a block
    m->memcard_valid[1] = 1;
    // One bit stands for one block: 0x0005 has bits 0 and 2 set, which reads 2/15, and the full
    // mask above reads 15/15.
    m->memcard_status[1] = 0x0005;
    m->settings.memcard_enabled[0] = 1;
    m->settings.memcard_enabled[1] = 0;
    auto body = [&] { draw_saves_panel(m.get(), theme); };
    draw(body, ImVec2(620, 600));
    EXPECT_TRUE(h.drew("15/15"));
    EXPECT_TRUE(h.drew("2/15"));
    ImGuiWindow* a = child("mcc0");
    ImGuiWindow* b = child("mcc1");
    ASSERT_TRUE(a && b);
    // 300 is the least a card takes; two side by side share the whole row.
    EXPECT_FLOAT_EQ(a->Size.x, (620 - theme.space[1]) * 0.5f);
    EXPECT_GE(a->Size.x, 300.0f);
    EXPECT_FLOAT_EQ(b->Pos.y, a->Pos.y);
    EXPECT_FLOAT_EQ(b->Pos.x, a->Pos.x + a->Size.x + theme.space[1]);
    EXPECT_EQ(colour_of("MemoryCard1"), packed(theme.accent));
    EXPECT_EQ(colour_of("MemoryCard2"), packed(theme.text_dim));
    // Two halves of 600 less the gap fall below the 300 px minimum, so the second card goes
    // underneath.
    draw(body, ImVec2(600, 900));
    a = child("mcc0");
    b = child("mcc1");
    ASSERT_TRUE(a && b);
    EXPECT_GT(b->Pos.y, a->Pos.y + a->Size.y);
    // The disabled card's buttons still work: its Browse picks for slot 1.
    const HarnessItem* browse = h.find("Browse", 1);
    ASSERT_NE(browse, nullptr);
    h.click(browse->centre());
    h.frames_until_idle([&] { window(body, ImVec2(600, 900)); });
    ASSERT_TRUE(browser_state().open);
    EXPECT_STREQ(browser_state().title, "Select memory card image");
    // 131072 bytes is 128 KiB, the size of a raw PlayStation memory card image.
    spit(path("card.mcd"), std::string(131072, '\0'));
    for (int i = 0; i < 3; ++i) draw(body, ImVec2(600, 900));
    browser_state().completion(path("card.mcd").c_str());
    EXPECT_EQ(std::string(m->settings.memcard_path[1]), path("card.mcd"));
    EXPECT_STREQ(m->settings.memcard_path[0], "");
}

TEST_F(Panels, TransferPakBodyRemoveAndUseDefault) {
    init("n64", [](LauncherDescriptor& dd) { dd.players = 2; });
    m->players = 2;
    // The second player is used with the first left alone, so a choice stored under the wrong
    // index would show.
    launcher_pak_kind_toggle(m.get(), 1);
    auto body = [&] { pak_body_transfer(m.get(), theme, 1); };
    draw(body, ImVec2(420, 400));
    EXPECT_TRUE(h.drew("Empty"));
    EXPECT_TRUE(h.drew("Nocartridge"));
    ASSERT_NE(h.find("Insert cartridge..."), nullptr);
    // With no cartridge inserted there is nothing to remove, so the button is absent and not
    // merely disabled.
    EXPECT_EQ(h.find("Remove"), nullptr);
    // A cartridge whose inspection is not valid: its file name, no save data.
    std::snprintf(m->settings.tpak_rom[1], sizeof m->settings.tpak_rom[1], "%s", "/carts/zelda.gbc");
    m->tpak_valid[1] = 0;
    m->tpak_info[1].colour = 9;  // out of range either way
    draw(body, ImVec2(420, 400));
    EXPECT_TRUE(h.drew("zelda.gbc"));
    EXPECT_TRUE(h.drew("Nosavedata"));
    EXPECT_TRUE(h.drew("Default(runtimechooses)"));
    std::snprintf(m->settings.tpak_save[1], sizeof m->settings.tpak_save[1], "%s", "/saves/z.srm");
    draw(body, ImVec2(420, 400));
    EXPECT_TRUE(h.drew("z.srm"));
    click("Use default", body, ImVec2(420, 400));
    // An empty path is how the default save is stored; the row read Default while this field was
    // still empty.
    EXPECT_STREQ(m->settings.tpak_save[1], "");
    click("Remove", body, ImVec2(420, 400));
    EXPECT_STREQ(m->settings.tpak_rom[1], "");
    EXPECT_TRUE(launcher_pak_kind(m.get(), 1));  // set back to an empty Transfer Pak
    EXPECT_TRUE(h.drew("Insert cartridge..."));
    // The save picker keeps its player when the choice comes later.
    std::snprintf(m->settings.tpak_rom[1], sizeof m->settings.tpak_rom[1], "%s", "/carts/zelda.gbc");
    draw(body, ImVec2(420, 400));
    click("Browse save...", body, ImVec2(420, 400));
    ASSERT_TRUE(browser_state().open);
    // The completion is copied out and called after three more frames, so it has to carry player
    // index 1 itself and cannot rely on what is being drawn when it runs.
    PickerCompletion done = browser_state().completion;
    for (int i = 0; i < 3; ++i) draw(body, ImVec2(420, 400));
    done("/saves/late.srm");
    EXPECT_STREQ(m->settings.tpak_save[1], "/saves/late.srm");
    EXPECT_STREQ(m->settings.tpak_save[0], "");
}

// A button 34 px high holds the 18 px font and the 8 px frame padding
// above and below it: ImGui's own layout centres that label. A lower or
// higher button puts its label half the difference higher or lower, the
// pages' buttons and the shared one alike.
TEST_F(Panels, ButtonLabelsSitInTheMiddleOfEveryHeight) {
    // The offsets below assume the 18 px font, so the launcher's fonts must be built first.
    ASSERT_TRUE(launcher_fonts_build(theme, "", "", "", "", 1.0f));
    // How far below its button's top the label's first glyph is drawn.
    auto offset = [&](const char* label) -> float {
        const HarnessItem* it = h.find(label);
        if (!it) return -1000;
        // Takes the first glyph that matches the label's first letter within the button's width.
        // The search begins 20 px above the button, so a label drawn too high is still measured.
        // The result -1000 means that no button or glyph was found.
        for (const ScrapedGlyph& g : h.glyphs())
            if (g.code == uint32_t(label[0]) && g.pos.x >= it->rect.Min.x && g.pos.x < it->rect.Max.x &&
                g.pos.y >= it->rect.Min.y - 20 && g.pos.y < it->rect.Max.y)
                return g.pos.y - it->rect.Min.y;
        return -1000;
    };
    // ImGui's own button at the height where its layout centres the label supplies the reference
    // offset.
    draw([] { ImGui::Button("Insert cartridge...", ImVec2(200, 34)); });
    const float centred = offset("Insert cartridge...");
    ASSERT_GT(centred, -1000);
    // The Transfer Pak's 28 px "Insert cartridge..." button.
    init("n64", [](LauncherDescriptor& dd) { dd.players = 2; });
    launcher_pak_kind_toggle(m.get(), 0);
    draw([&] { pak_body_transfer(m.get(), theme, 0); }, ImVec2(420, 400));
    ASSERT_NE(h.find("Insert cartridge..."), nullptr);
    EXPECT_FLOAT_EQ(h.find("Insert cartridge...")->rect.GetHeight(), 28);
    // (34 - 28) / 2 = 3, so the label starts 3 px nearer the top than in the reference button.
    EXPECT_FLOAT_EQ(offset("Insert cartridge..."), centred - 3);
    for (const float height : {26.0f, 28.0f, 30.0f, 32.0f, 34.0f, 46.0f}) {
        draw([&] { ui_button("Insert cartridge...", ImVec2(200, height)); });
        // At 26 the label moves up by 4 and at 46 it moves down by 6, as the difference turns
        // negative.
        EXPECT_FLOAT_EQ(offset("Insert cartridge..."), centred - (34 - height) / 2) << height;
    }
}

TEST_F(Panels, TransferPakShowsTheInspectedCartridge) {
    init("n64");
    // Different ids for entries 0 and 2 show which picture the inspected colour value selects.
    launcher_textures().cart[0] = {600, 28, 28};
    launcher_textures().cart[2] = {602, 28, 28};
    std::snprintf(m->settings.tpak_rom[0], sizeof m->settings.tpak_rom[0], "%s", "/carts/a.gb");
    m->settings.pak_kind[0] = 1;
    m->tpak_valid[0] = 1;
    m->tpak_info[0].colour = 2;
    std::snprintf(m->tpak_info[0].title, sizeof m->tpak_info[0].title, "%s", "POKEMON BLUE");
    std::snprintf(m->tpak_info[0].save_type, sizeof m->tpak_info[0].save_type, "%s", "MBC3+RAM");
    std::snprintf(m->tpak_info[0].id, sizeof m->tpak_info[0].id, "%s", "DMG-APEE");
    draw([&] { pak_body_transfer(m.get(), theme, 0); }, ImVec2(420, 400));
    EXPECT_TRUE(h.drew("POKEMONBLUE"));
    // The two escaped bytes are the UTF-8 middle dot that separates the save type from the id.
    EXPECT_TRUE(h.drew("MBC3+RAM\xC2\xB7IDDMG-APEE"));
    // Bounds in which nothing was found have a negative width, so a positive one proves the
    // picture was drawn.
    EXPECT_TRUE(drawn_bounds(ImTextureID(602)).GetWidth() > 0);
    m->tpak_info[0].colour = 0;
    draw([&] { pak_body_transfer(m.get(), theme, 0); }, ImVec2(420, 400));
    EXPECT_TRUE(drawn_bounds(ImTextureID(600)).GetWidth() > 0);
}

}  // namespace
