// Mod option rows through the headless harness: the integer editor's
// clamps and grid, the switch's exact "true", choices by value, locked
// options, and text fields sharing one buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/mod_provider_fake.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "mod_page_fixture.h"

namespace {

// Draws one row per entry of `options` and records what reaches the fake provider. The page's
// callback reads the member each time it runs, so a test changes the rows by assigning `options`
// before the next draw.
class OptionRows : public ::testing::Test {
protected:
    ImguiHarness h{ImVec2(1000, 600)};
    std::unique_ptr<LauncherModel> m{new LauncherModel()};
    FakeModData fake;
    VarnLauncherCModFeature* feature = nullptr;
    std::vector<VarnLauncherCModOption> options;

    void SetUp() override {
        m->mod_provider = &fake.table;
        feature = &fake.add_feature("pkg", "feat", "Feature");
    }
    PageDriver page{h, [this] {
                        for (const auto& o : options) draw_mod_option_row(m.get(), feature, &o);
                    }};
    void body() { page.body(); }
    void draw() { page.draw(); }
    void settle() { page.settle(); }
    // The number field of the nth integer row lies left of its "-" button.
    void type_integer(int nth, const char* text) {
        // A frame first, so the button is found where the current options place it.
        draw();
        const HarnessItem* minus = h.find("-", nth);
        ASSERT_NE(minus, nullptr);
        // A click 40 pixels left of the button, at its height, lands in the number field and gives
        // it the focus.
        h.click(ImVec2(minus->rect.Min.x - 40, minus->centre().y));
        // Selecting the old text makes the typed text replace it; Enter then commits.
        h.key(ImGuiKey_A, ImGuiMod_Ctrl);
        h.text(text);
        h.key(ImGuiKey_Enter);
        settle();
    }
    // The fake logs other operations in the same list, so only entries with the option prefix are
    // kept.
    std::vector<std::string> option_calls() const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls)
            if (c.rfind("option:", 0) == 0) out.push_back(c);
        return out;
    }
};

TEST_F(OptionRows, IntegerClampsAndMovesOntoTheStepGrid) {
    // The value is clamped first and then moved down to the grid, which starts at min. 99 in 0..95
    // becomes 95 and then 90. For 6 from -7 in steps of 5 the grid is -7, -2, 3, 8, so 3 is
    // stored. A step of 0 means no grid.
    struct Case {
        int64_t min, max, step;
        const char* typed;
        const char* stored;
    } cases[] = {
        {0, 100, 10, "57", "50"}, {0, 100, 10, "250", "100"}, {0, 100, 10, "-5", "0"},
        {0, 95, 10, "99", "90"},  {0, 100, 0, "57", "57"},    {-7, 7, 5, "6", "3"},
        {5, 1, 1, "3", "5"},  // min above max: min wins
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The editor keeps cached state per option, so each case gets a fresh id and starts
        // without the text of the one before.
        const std::string id = "n" + std::to_string(i++);
        // The starting value 20 differs from each expected result, so each edit is a real change
        // and must commit exactly once.
        options = {FakeModData::option(id.c_str(), "Number", 2, "20", c.min, c.max, c.step)};
        fake.calls.clear();
        type_integer(0, c.typed);
        ASSERT_EQ(option_calls().size(), 1u);
        EXPECT_EQ(option_calls()[0], "option:pkg/feat/" + id + "=" + c.stored);
    }
}

TEST_F(OptionRows, IntegerValueTextsThatDoNotParseShowMin) {
    // The range is 5 to 50, so 5 is min. Leading blanks are accepted, but trailing letters or a
    // number too large for the type bring min.
    struct Case {
        const char* value;
        const char* shown;
    } cases[] = {
        // A new cache entry starts from 0 and an empty source, so the empty
        // text keeps the entry's 0 until the value text changes.
        {"", "0"}, {"  12", "12"}, {"12x", "5"}, {"99999999999999999999", "5"}, {"-0", "5"}, {"letters", "5"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string id = "v" + std::to_string(i++);
        options = {FakeModData::option(id.c_str(), "Number", 2, c.value, 5, 50, 1)};
        draw();
        draw();
        EXPECT_TRUE(h.drew(c.shown)) << h.drawn_text();
        // Showing a replacement value is not an edit: the provider's text stays as it was.
        EXPECT_TRUE(option_calls().empty());
    }
}

TEST_F(OptionRows, StepButtonsCommitAtOnce) {
    options = {FakeModData::option("n", "Number", 2, "10", 0, 100, 10)};
    draw();
    // 10 plus one step of 10 is stored as 20 without Enter.
    ASSERT_TRUE(h.click("+"));
    settle();
    ASSERT_EQ(option_calls().size(), 1u);
    EXPECT_EQ(option_calls()[0], "option:pkg/feat/n=20");
}

TEST_F(OptionRows, BooleanIsTickedOnlyByExactTrue) {
    // The capital letter leaves the box unticked, so the click writes "true" and not "false".
    options = {FakeModData::option("b", "Loud", 0, "True")};
    draw();
    const HarnessItem* box = h.find("Loud");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->status & ImGuiItemStatusFlags_Checked);
    ASSERT_TRUE(h.click("Loud"));
    settle();
    ASSERT_EQ(option_calls().size(), 1u);
    EXPECT_EQ(option_calls()[0], "option:pkg/feat/b=true");

    options = {FakeModData::option("b", "Loud", 0, "true")};
    fake.calls.clear();
    draw();
    ASSERT_TRUE(h.click("Loud"));
    settle();
    EXPECT_EQ(option_calls(), std::vector<std::string>{"option:pkg/feat/b=false"});
}

TEST_F(OptionRows, ChoicePreviewsRawValueAndStoresTheChoiceValue) {
    FakeModOption o{FakeModData::option("c", "Mode", 1, "weird")};
    VarnLauncherCModChoice a{}, b{};
    std::snprintf(a.value, sizeof a.value, "fast");
    std::snprintf(a.label, sizeof a.label, "Fast mode");
    std::snprintf(b.value, sizeof b.value, "slow");
    // The choices are served by the provider under the feature's key, while the row takes their
    // number from the option record. The two have to agree.
    o.choices = {a, b};
    o.rec.choice_count = 2;
    fake.options["pkg/feat"] = {o};
    options = {o.rec};
    draw();
    EXPECT_TRUE(h.drew("weird"));
    // The combo's label is hidden, so it is found by its id path, which runs through the window
    // and the option id.
    const HarnessItem* combo = h.find_id(ImguiHarness::id_path("page/c/##choice"));
    ASSERT_NE(combo, nullptr);
    h.click(combo->centre());
    settle();
    EXPECT_NE(h.find("Fast mode"), nullptr);
    ASSERT_TRUE(h.click("Fast mode"));
    settle();
    EXPECT_EQ(option_calls(), std::vector<std::string>{"option:pkg/feat/c=fast"});

    // With the value matching, the preview is the label; an empty label shows the value.
    options[0] = FakeModData::option("c", "Mode", 1, "fast");
    // `option()` builds a new record with no choice count, so it is set again; the choices
    // themselves still come from the fake.
    options[0].choice_count = 2;
    draw();
    EXPECT_TRUE(h.drew("Fast mode"));
    options[0] = FakeModData::option("c", "Mode", 1, "slow");
    options[0].choice_count = 2;
    draw();
    EXPECT_TRUE(h.drew("slow"));
}

TEST_F(OptionRows, LockedOptionsAreGreyedAndNeverCommit) {
    options = {FakeModData::option("b", "Loud", 0, "false"), FakeModData::option("n", "Number", 2, "10", 0, 100, 10)};
    std::snprintf(options[0].description, sizeof options[0].description, "Tooltip text");
    // Both rows are locked because the tick box and the step buttons commit by different routes.
    fake_set_locked(options[0], 1);
    fake_set_locked(options[1], 1);
    draw();
    const HarnessItem* box = h.find("Loud");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->disabled());
    h.move_to(box->centre());
    settle();
    EXPECT_FALSE(h.drew("Tooltip text"));
    // The clicks' own results are ignored; what counts is that no call reaches the provider.
    h.click("Loud");
    h.click("+");
    settle();
    EXPECT_TRUE(option_calls().empty());
}

TEST_F(OptionRows, DescriptionShowsAsTooltip) {
    options = {FakeModData::option("b", "Loud", 0, "false")};
    std::snprintf(options[0].description, sizeof options[0].description, "Makes it loud");
    draw();
    h.move_to(h.find("Loud")->centre());
    settle();
    EXPECT_TRUE(h.drew("Makes it loud"));
}

TEST_F(OptionRows, TextFieldOwnsTheSharedBufferWhileOthersKeepTheirValues) {
    options = {FakeModData::option("t1", "First", 3, "alpha"), FakeModData::option("t2", "Second", 3, "beta")};
    draw();
    ASSERT_TRUE(h.click("##text"));
    // Moves the caret to the end, so the typed letters are added to "alpha" rather than put where
    // the click fell.
    h.key(ImGuiKey_End);
    h.text("XYZ");
    h.frames_until_idle([this] { body(); });
    draw();
    EXPECT_TRUE(h.drew("alphaXYZ")) << h.drawn_text();
    // The second field is drawn from its own value while the first one holds the buffer.
    EXPECT_TRUE(h.drew("beta"));
    EXPECT_TRUE(option_calls().empty());  // nothing while typing
    h.key(ImGuiKey_Enter);
    settle();
    EXPECT_EQ(option_calls(), std::vector<std::string>{"option:pkg/feat/t1=alphaXYZ"});
    // Leaving without a change commits nothing.
    fake.calls.clear();
    // Index 1 is the second field, which now takes over the buffer. Enter on an unchanged text
    // must not be sent as a change.
    ASSERT_TRUE(h.click("##text", 1));
    settle();
    h.key(ImGuiKey_Enter);
    settle();
    EXPECT_TRUE(option_calls().empty());
}

TEST_F(OptionRows, RefusedChangeWritesTheFailureReport) {
    options = {FakeModData::option("b", "Loud", 0, "false")};
    // The provider refuses. Its own error text becomes the status if there is one; with an empty
    // error the general sentence is used instead.
    fake.answer = 0;
    fake.last_error = "value refused";
    draw();
    h.click("Loud");
    settle();
    EXPECT_STREQ(m->mod_status, "value refused");
    fake.last_error.clear();
    h.click("Loud");
    settle();
    EXPECT_STREQ(m->mod_status, "The mod operation failed.");
}

}  // namespace
