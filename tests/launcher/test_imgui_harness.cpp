// The headless ImGui harness the launcher pages are tested through: our
// build configuration, the item hooks, the fake renderer, aimed input and
// the glyph scraper, and the fakes of the port's two tables.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "host_table_fakes.h"
#include "imgui_harness.h"
#include "zep_imgui_hooks.h"

// A 16-bit character type could not hold a code such as 0x1F600.
static_assert(sizeof(ImWchar) == 4, "the launcher's glyphs need 32-bit character codes");

namespace {

// A small window with the widgets the input helper must reach.
struct Panel {
    // `dropped` holds source row * 10 + target row, so a drag from 1 to 2 would give 12; -1 means
    // that nothing was dropped.
    int clicks = 0, right_clicks = 0, dropped = -1;
    bool menu_open = false;
    char name[32] = "";
    bool disabled_pressed = false;

    // Position and size are fixed on each frame, so a rectangle recorded in one frame is still
    // right for input aimed in the next.
    void draw() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        if (ImGui::Button("Apply##btn", ImVec2(120, 30))) ++clicks;
        // This check and the popup below both refer to the last item submitted, so no widget may
        // come between them and the Apply button.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ++right_clicks;
        if (ImGui::BeginPopupContextItem("ctx")) {
            // Updated on each draw, so it tells whether the menu was open in the latest frame and
            // not whether it ever was.
            menu_open = true;
            ImGui::Selectable("Remove");
            ImGui::EndPopup();
        } else {
            menu_open = false;
        }
        ImGui::BeginDisabled();
        if (ImGui::Button("Locked", ImVec2(120, 30))) disabled_pressed = true;
        ImGui::EndDisabled();
        ImGui::InputText("Name", name, sizeof name);
        for (int i = 0; i < 3; ++i) {
            // Puts the row number into the ids of everything in the row, which keeps the rows
            // apart even where labels are equal.
            ImGui::PushID(i);
            char label[16];
            std::snprintf(label, sizeof label, "Slot %d", i);
            ImGui::Button(label, ImVec2(80, 24));
            if (ImGui::BeginDragDropSource()) {
                // ImGui copies the payload, so passing the address of the loop variable is fine.
                ImGui::SetDragDropPayload("slot", &i, sizeof i);
                ImGui::TextUnformatted(label);
                ImGui::EndDragDropSource();
            }
            if (ImGui::BeginDragDropTarget()) {
                // The payload is returned only on the frame when the mouse is released over the
                // row, so hovering does not set `dropped`.
                if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("slot")) {
                    int from = 0;
                    std::memcpy(&from, p->Data, sizeof from);
                    dropped = from * 10 + i;
                }
                ImGui::EndDragDropTarget();
            }
            ImGui::PopID();
        }
        ImGui::TextColored(ImVec4(1, 0, 0, 1), "Warn");
        ImGui::End();
    }
};

class Harness : public ::testing::Test {
protected:
    ImguiHarness h;
    Panel panel;
    // Draws the panel until the queued input has been used up, then once more. Tests call it
    // between giving input and checking the result.
    void run() {
        h.frames_until_idle([this] { panel.draw(); });
        h.frame([this] { panel.draw(); });  // settle: popups open a frame late
    }
};

TEST_F(Harness, RecordsItemsWithIdsRectsAndLabels) {
    // One frame has to be drawn before any lookup, because the harness finds only items that were
    // recorded while drawing.
    h.frame([this] { panel.draw(); });
    const HarnessItem* apply = h.find("Apply");
    ASSERT_NE(apply, nullptr);
    // Lookups use the visible text before "##", while the record keeps the full label, and the
    // full label is what goes into the id path.
    EXPECT_EQ(apply->label, "Apply##btn");
    EXPECT_EQ(apply->rect.GetWidth(), 120.0f);
    EXPECT_EQ(apply->rect.GetHeight(), 30.0f);
    EXPECT_EQ(apply->id, ImguiHarness::id_path("##panel/Apply##btn"));
    EXPECT_EQ(h.find_id(apply->id), apply);
    EXPECT_EQ(apply->window, "##panel");
    // Ids pushed per row: the same label in three rows, three ids.
    ASSERT_NE(h.find("Slot 2"), nullptr);
    EXPECT_NE(h.find("Slot 0")->id, h.find("Slot 1")->id);
    const HarnessItem* locked = h.find("Locked");
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->disabled());
    EXPECT_FALSE(apply->disabled());
    EXPECT_EQ(h.find("Missing"), nullptr);
    // The second argument picks among equal labels, counting from 0, and there is only one Apply.
    EXPECT_EQ(h.find("Apply", 1), nullptr);
}

TEST_F(Harness, ClicksReachTheItemAndNotADisabledOne) {
    h.frame([this] { panel.draw(); });
    // Both clicks return true, since the result says that the item was found and not that it
    // reacted. The effects are visible only after run().
    ASSERT_TRUE(h.click("Apply"));
    ASSERT_TRUE(h.click("Locked"));
    run();
    EXPECT_EQ(panel.clicks, 1);
    EXPECT_FALSE(panel.disabled_pressed);
    EXPECT_FALSE(h.click("Nowhere"));
}

TEST_F(Harness, RightClickOpensTheContextMenu) {
    h.frame([this] { panel.draw(); });
    ASSERT_TRUE(h.right_click("Apply"));
    run();
    EXPECT_EQ(panel.right_clicks, 1);
    EXPECT_EQ(panel.clicks, 0);
    // The menu shows up after the click has been processed, which is what the extra frame in run()
    // is for.
    EXPECT_TRUE(panel.menu_open);
    EXPECT_NE(h.find("Remove"), nullptr);
}

TEST_F(Harness, DragAndDropCarriesThePayload) {
    h.frame([this] { panel.draw(); });
    ASSERT_TRUE(h.drag("Slot 0", "Slot 2", 6));
    run();
    EXPECT_EQ(panel.dropped, 2);  // from row 0 onto row 2
}

TEST_F(Harness, TextAndKeysGoToTheFocusedField) {
    h.frame([this] { panel.draw(); });
    ASSERT_TRUE(h.click("Name"));
    // The text has three characters in four bytes. Backspace must remove the whole two-byte
    // letter, or the result would not be "Zoe!".
    h.text("Zoë");
    h.key(ImGuiKey_Backspace);
    h.text("e!");
    run();
    EXPECT_STREQ(panel.name, "Zoe!");
}

TEST_F(Harness, ScraperReadsGlyphsWithPlaceAndColour) {
    h.frame([this] { panel.draw(); });
    EXPECT_TRUE(h.drew("Apply"));
    // The label has a space that is never drawn, so drew() must match without it; the raw text at
    // the end of this test has "Slot1".
    EXPECT_TRUE(h.drew("Slot 1"));
    EXPECT_FALSE(h.drew("Remove"));
    // "Warn" in red, letters left to right on one line.
    const auto& g = h.glyphs();
    // The bound w + 3 leaves room to read all four letters. If the word is missing, the loop stops
    // with w + 3 at or past the size and the assertion below ends the test before any bad index.
    size_t w = 0;
    while (w + 3 < g.size() && !(g[w].code == 'W' && g[w + 1].code == 'a' && g[w + 2].code == 'r')) ++w;
    ASSERT_LT(w + 3, g.size());
    for (size_t i = w; i < w + 4; ++i) EXPECT_EQ(g[i].colour, IM_COL32(255, 0, 0, 255));
    EXPECT_LT(g[w].pos.x, g[w + 1].pos.x);
    EXPECT_LT(g[w + 1].pos.x, g[w + 3].pos.x);
    // A few pixels of slack let letters of different shapes still count as one line.
    EXPECT_NEAR(g[w].pos.y, g[w + 3].pos.y, 4.0f);
    // Spaces draw no quad, so the scraped text has none.
    EXPECT_NE(h.drawn_text().find("Slot1"), std::string::npos);
    EXPECT_EQ(h.drawn_text().find("Slot 1"), std::string::npos);
}

TEST_F(Harness, FakeRendererServesTextureRequests) {
    h.frame([this] { panel.draw(); });
    EXPECT_EQ(h.textures_created(), 1);  // the font atlas
    EXPECT_NE(ImGui::GetIO().Fonts->TexRef.GetTexID(), ImTextureID_Invalid);
    // A bigger size bakes new glyphs into the same texture: an update.
    h.frame([] {
        ImGui::Begin("big");
        ImGui::PushFont(nullptr, 48.0f);
        ImGui::TextUnformatted("QZ big");
        ImGui::PopFont();
        ImGui::End();
    });
    h.frame([] {});
    EXPECT_EQ(h.textures_destroyed(), 0);
    // Either way of serving the larger glyphs is accepted, an update or a new texture, as long as
    // there is at least one request beyond the first atlas.
    EXPECT_GE(h.textures_created() + h.textures_updated(), 2);
}

TEST_F(Harness, FailedChecksAreRecordedNotFatal) {
    h.frame([] {
        ImGui::Begin("w");
        // The unmatched pop trips a check inside ImGui. The harness must note it and carry on, so
        // the frame still reaches its end.
        ImGui::PopID();  // one too many
        ImGui::End();
    });
    ASSERT_FALSE(h.checks().empty());
    EXPECT_NE(h.checks().front().file.find("imgui"), std::string::npos);
}

TEST(ImguiHooks, SilentWithoutARecorder) {
    // The recorder is global, so a harness left over from another test would spoil this one.
    ASSERT_EQ(zep_imgui_recorder(), nullptr);
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no settings file in the working folder
    ImGui::GetIO().DisplaySize = ImVec2(100, 100);
    // Declares that the backend handles texture requests; otherwise NewFrame expects a font atlas
    // that was built beforehand.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    // With the hooks off, the button drawn below must pass without any recorder to receive it.
    EXPECT_FALSE(ctx->TestEngineHookItems);
    ImGui::NewFrame();
    ImGui::Button("x");
    ImGui::Render();
    // The plain context is destroyed before the harness sets up its own.
    ImGui::DestroyContext(ctx);
    // Kept outside the block because the item list is gone once the harness is destroyed at the
    // closing brace.
    int adds = 0;
    {
        ImguiHarness h;
        h.frame([] { ImGui::Button("x"); });
        adds = int(h.items().size());
    }
    EXPECT_GT(adds, 0);
    EXPECT_EQ(zep_imgui_recorder(), nullptr);  // the harness took its recorder away
}

// ---- the fakes -----------------------------------------------------------

TEST(HostTableFakes, SlotsStayNullUntilSwitchedOn) {
    FakeModProvider mods;
    FakeNetplayOps net;
    // The table points back at the fake that owns it, so a fake must stay where it was built while
    // its table is in use.
    EXPECT_EQ(mods.table.user, &mods);
    EXPECT_EQ(mods.table.prepare, nullptr);
    EXPECT_EQ(mods.table.mods_enabled, 0);
    EXPECT_EQ(net.table.in_lobby, nullptr);
    mods.with_launch_slots();
    net.with_lobby_state();
    EXPECT_NE(mods.table.prepare, nullptr);
    // Each with_... call fills only its own group of slots; the others stay null, as from a host
    // that lacks them.
    EXPECT_EQ(mods.table.get_feature, nullptr);
    EXPECT_NE(net.table.in_lobby, nullptr);
    EXPECT_EQ(net.table.host_lobby, nullptr);
}

TEST(HostTableFakes, AnswersFollowTheScript) {
    FakeModProvider f;
    f.with_launch_slots();
    f.prepare_answers = {0, 7};
    LauncherModProvider& t = f.table;
    EXPECT_EQ(t.prepare(t.user, "/a.sfc"), 0);
    EXPECT_EQ(t.prepare(t.user, "/a.sfc"), 7);
    EXPECT_EQ(t.prepare(t.user, "/a.sfc"), 7);  // the last answer repeats
    const char* a = t.plan_token(t.user);
    const char* b = t.plan_token(t.user);
    EXPECT_NE(a, b);  // a fresh pointer each call...
    EXPECT_STREQ(a, b);  // ...for the same text
    // The step count runs from here: after one next_frame() the old token still stands, and the
    // second one brings the change.
    f.at(2, [](FakeModProvider& m) { m.token = "plan-2"; });
    f.next_frame();
    EXPECT_STREQ(t.plan_token(t.user), "plan-1");
    f.next_frame();
    EXPECT_STREQ(t.plan_token(t.user), "plan-2");
    // Throws a plain int, which a handler for std::exception would not catch.
    f.commit_throws = FakeThrow::integer;
    EXPECT_THROW(t.commit(t.user, "/a.sfc"), int);
    // An exception with an empty message, so code that shows what() has nothing to display.
    f.prepare_throws = FakeThrow::empty_message;
    try {
        t.prepare(t.user, "/a.sfc");
        ADD_FAILURE() << "no throw";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "");
    }
    const std::vector<std::string> calls = f.calls_copy();
    // Three prepares, the commit and the last prepare. Calls that throw are logged too, while
    // plan_token is not, which puts the commit at index 3.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3], "commit:/a.sfc");

    FakeNetplayOps n;
    n.with_lobby_state();
    n.at(1, [](FakeNetplayOps& o) { o.lobby = 1; });
    EXPECT_EQ(n.table.in_lobby(n.table.user), 0);
    n.next_frame();
    EXPECT_EQ(n.table.in_lobby(n.table.user), 1);
    // Leaving changes the fake's own state, so the next query answers 0 without another scripted
    // step.
    n.table.leave_lobby(n.table.user);
    EXPECT_EQ(n.table.in_lobby(n.table.user), 0);
}

}  // namespace
