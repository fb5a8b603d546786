// Standard items built from flag bits, and the frame blend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/settings_menu.h"
#include "frontend/settings_menu_fixture.h"

namespace {

// The port behind a standard menu: the generated table is only known once
// the menu exists, so values are kept by id.
struct StdPort {
    // Pairs of item id and value, searched by the text of the id, so it does not matter where the
    // menu keeps its items.
    std::vector<std::pair<std::string, int>> values;
    std::vector<std::string> actions;
    // Logs each value set, in order and without its id, so a test can tell how often the menu
    // wrote and not just the final value.
    std::vector<int> sets;
    // An id asked for the first time starts at 0. The returned reference is good only until
    // another new id is added, since the vector may then move its entries; the callbacks use it at
    // once.
    int& value(const SettingsMenuItem* it) {
        for (auto& v : values)
            if (v.first == it->id) return v.second;
        values.emplace_back(it->id, 0);
        return values.back().second;
    }
};

// Returning 1 tells the menu that the value could be read; this port never refuses.
int std_get(void* user, const SettingsMenuItem* it, int* out) {
    *out = static_cast<StdPort*>(user)->value(it);
    return 1;
}
// Stores the value as well as logging it, so the next read sees the change and a further key press
// continues from there.
int std_set(void* user, const SettingsMenuItem* it, int v) {
    static_cast<StdPort*>(user)->value(it) = v;
    static_cast<StdPort*>(user)->sets.push_back(v);
    return 1;
}
int std_action(void* user, const SettingsMenuItem* it) {
    static_cast<StdPort*>(user)->actions.push_back(it->id);
    return 1;
}

// The zeroed descriptor leaves the limits, view modes and extra items unset, and tests fill in
// what they need. The menu gets a bare pointer to port, so port must outlive it.
SettingsMenuStandardDesc std_desc(StdPort* port, uint64_t flags) {
    SettingsMenuStandardDesc s{};
    s.desc.title = "Game";
    s.desc.user = port;
    s.desc.get_value = std_get;
    s.desc.set_value = std_set;
    s.desc.run_action = std_action;
    s.flags = flags;
    return s;
}

// Reads the ids from the table the finished menu holds, so the result shows the order and number
// of items actually built.
std::vector<std::string> ids(const SettingsMenu* m) {
    std::vector<std::string> out;
    for (size_t i = 0; i < m->desc.item_count; i++) out.push_back(m->desc.items[i].id);
    return out;
}

}  // namespace

// A single flag bit can stand for more than one item: here the dimming and the opacity row come
// together.
TEST(SettingsMenuStandard, MenuStyleBitGivesTwoDisplayItems) {
    StdPort port;
    SettingsMenuStandardDesc s = std_desc(&port, SETTINGS_STD_MENU_STYLE);
    SettingsMenu* m = settings_menu_create_standard(&s);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->category_count, 1u);
    EXPECT_STREQ(m->categories[0], "Display");
    EXPECT_EQ(ids(m), (std::vector<std::string>{"display.menu_dim", "display.menu_opacity"}));
    // This refers to an item inside the menu, so it must not be used after the menu is freed.
    const SettingsMenuItem& dim = m->desc.items[0];
    EXPECT_STREQ(dim.label, "Game dimming");
    EXPECT_EQ(dim.kind, SETTINGS_ITEM_RANGE);
    EXPECT_EQ(dim.min, 0);
    EXPECT_EQ(dim.max, 100);
    EXPECT_EQ(dim.step, 10);
    EXPECT_EQ(m->confirm_texts, nullptr);  // no confirmed action asked for
    settings_menu_free(m);
}

TEST(SettingsMenuStandard, AllBitsInTableOrderAndNoMore) {
    StdPort port;
    // Bits above 21 name no item: they must not add rows without labels.
    SettingsMenuStandardDesc s = std_desc(&port, ~0ull);
    // The limits are left at zero in this descriptor, which is what the checks on default maxima
    // below rely on.
    SettingsMenu* m = settings_menu_create_standard(&s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ids(m), (std::vector<std::string>{
                          "display.fullscreen", "display.window_scale", "display.view_mode",
                          "display.widescreen_hud", "display.menu_dim", "display.menu_opacity",
                          "graphics.integer_scale", "graphics.linear_filter", "graphics.texture_filter",
                          "graphics.fmv_filter", "graphics.resolution_scale", "graphics.color_correction",
                          "graphics.lcd_ghosting", "audio.enabled", "audio.volume", "system.resume",
                          "system.state_slot", "system.save_state", "system.load_state", "system.pause_in_menu",
                          "system.reset", "system.return_to_launcher", "system.quit"}));
    // A row made from an unknown bit would have no texts, so null labels or help would give it
    // away.
    for (size_t i = 0; i < m->desc.item_count; i++) {
        EXPECT_NE(m->desc.items[i].label, nullptr) << i;
        EXPECT_NE(m->desc.items[i].help, nullptr) << i;
    }
    ASSERT_EQ(m->category_count, 4u);
    EXPECT_STREQ(m->categories[3], "System");
    // Limits: unset maxima fall back to 8, 8 and 10.
    EXPECT_EQ(m->desc.items[1].max, 8);
    // Positions follow the id list above: 10 is the resolution scale and 16 the state slot, whose
    // numbering starts at 1 and not 0.
    EXPECT_EQ(m->desc.items[10].max, 8);
    EXPECT_EQ(m->desc.items[16].max, 10);
    EXPECT_EQ(m->desc.items[16].min, 1);
    EXPECT_EQ(m->desc.items[14].step, 5);
    // The four choices have values 0 to 3, so max has to be one less than the count.
    EXPECT_EQ(m->desc.items[9].choice_count, 4u);
    EXPECT_STREQ(m->desc.items[9].choices[3], "Bicubic");
    EXPECT_EQ(m->desc.items[9].max, 3);
    // The prompts sit at the two confirmed actions only.
    ASSERT_NE(m->confirm_texts, nullptr);
    // confirm_texts runs parallel to the items, and a null entry marks an item without a prompt.
    // Positions 21 and 22 are the launcher and quit actions at the end of the list.
    for (size_t i = 0; i < 21; i++) EXPECT_EQ(m->confirm_texts[i], nullptr) << i;
    EXPECT_STREQ(m->confirm_texts[21], "Press again for the launcher");
    EXPECT_STREQ(m->confirm_texts[22], "Press again to quit");
    settings_menu_free(m);

    // Bit 40 names no item, so the table would be empty, and creation fails instead of giving a
    // menu without rows.
    SettingsMenuStandardDesc high = std_desc(&port, 1ull << 40);
    EXPECT_EQ(settings_menu_create_standard(&high), nullptr);  // nothing to show
    EXPECT_EQ(settings_menu_create_standard(nullptr), nullptr);
}

// Extra items follow the standard ones, and their path can open a new category: Display and System
// come first, so Port is category 2.
TEST(SettingsMenuStandard, LimitsAndExtrasFromTheDescriptor) {
    StdPort port;
    SettingsMenuItem extra{};
    extra.id = "port.thing";
    extra.path = "Port";
    extra.label = "Thing";
    extra.kind = SETTINGS_ITEM_TOGGLE;
    extra.max = 1;
    SettingsMenuStandardDesc s = std_desc(&port, SETTINGS_STD_WINDOW_SCALE | SETTINGS_STD_STATE_SLOT);
    s.window_scale_max = 5;
    s.state_slot_max = 3;
    s.extra_items = &extra;
    s.extra_count = 1;
    // The count of 99 does not match the single item behind the pointer, so a menu that used these
    // two fields would show a wrong table.
    s.desc.items = &extra;  // ignored
    s.desc.item_count = 99;
    SettingsMenu* m = settings_menu_create_standard(&s);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ids(m), (std::vector<std::string>{"display.window_scale", "system.state_slot", "port.thing"}));
    EXPECT_EQ(m->desc.items[0].max, 5);
    EXPECT_EQ(m->desc.items[1].max, 3);
    EXPECT_NE(m->desc.items, &extra);  // a copy the menu owns
    EXPECT_STREQ(m->categories[2], "Port");
    settings_menu_free(m);

    // Extra items announced but missing: nothing to copy from.
    SettingsMenuStandardDesc missing = std_desc(&port, SETTINGS_STD_AUDIO);
    // The audio flag alone would make a valid menu, but a count of 2 with a null pointer makes the
    // whole creation fail rather than leaving the extras out.
    missing.extra_count = 2;
    EXPECT_EQ(settings_menu_create_standard(&missing), nullptr);
    // Extras alone are a menu.
    SettingsMenuStandardDesc alone = std_desc(&port, 0);
    alone.extra_items = &extra;
    alone.extra_count = 1;
    m = settings_menu_create_standard(&alone);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->desc.item_count, 1u);
    settings_menu_free(m);
}

TEST(SettingsMenuStandard, ViewModesOfferOnlyTheChosenViews) {
    StdPort port;
    SettingsMenuStandardDesc s = std_desc(&port, SETTINGS_STD_VIEW_MODE);
    // view_modes is a bit mask in which bit n offers view n: 4 is bit 2, Adaptive. Native, value
    // 0, is offered although its bit is not set.
    s.view_modes = 4;
    SettingsMenu* m = settings_menu_create_standard(&s);
    ASSERT_NE(m, nullptr);
    const SettingsMenuItem& v = m->desc.items[0];
    ASSERT_EQ(v.choice_count, 2u);
    EXPECT_STREQ(v.choices[0], "Native");
    EXPECT_STREQ(v.choices[1], "Adaptive");
    EXPECT_EQ(v.choice_values[0], 0);
    // Position and value differ here: the second choice stands for view 2, so the port must be
    // given the value and not the position.
    EXPECT_EQ(v.choice_values[1], 2);
    settings_menu_open(m);
    settings_menu_select_category(m, 0);
    // The port starts at 0, Native. One step right skips the view that is not offered and sets 2;
    // the next step wraps round to 0.
    settings_menu_input(m, SETTINGS_INPUT_RIGHT, 1, 0);
    EXPECT_EQ(port.sets, std::vector<int>{2});
    settings_menu_input(m, SETTINGS_INPUT_RIGHT, 1, 0);
    EXPECT_EQ(port.sets, (std::vector<int>{2, 0}));
    settings_menu_free(m);

    // 6 is bits 1 and 2, so all three views appear, and the label given for view 1 replaces its
    // standard text.
    s.view_modes = 6;
    s.view_labels[1] = "Wide";
    m = settings_menu_create_standard(&s);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->desc.items[0].choice_count, 3u);
    EXPECT_STREQ(m->desc.items[0].choices[1], "Wide");
    EXPECT_STREQ(m->desc.items[0].choices[2], "Adaptive");
    EXPECT_EQ(m->desc.items[0].choice_values[1], 1);
    settings_menu_free(m);
}

// The first accept on quit only shows the prompt and the second runs the action. No frame is drawn
// between them, so the prompt does not age away during the test.
TEST(SettingsMenuStandard, QuitNeedsTwoAcceptsWhileThePromptShows) {
    StdPort port;
    SettingsMenuStandardDesc s = std_desc(&port, SETTINGS_STD_RESUME | SETTINGS_STD_QUIT);
    SettingsMenu* m = settings_menu_create_standard(&s);
    ASSERT_NE(m, nullptr);
    settings_menu_open(m);
    settings_menu_select_category(m, 0);
    settings_menu_input(m, SETTINGS_INPUT_ACCEPT, 1, 0);  // Resume: one press
    EXPECT_EQ(port.actions, std::vector<std::string>{"system.resume"});
    // Moves from Resume to Quit, the only other row.
    settings_menu_input(m, SETTINGS_INPUT_DOWN, 1, 0);
    settings_menu_input(m, SETTINGS_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(port.actions.size(), 1u);
    EXPECT_STREQ(m->notice, "Press again to quit");
    // The last argument marks a key repeat. If repeats counted, holding the key a moment too long
    // would confirm the prompt by itself.
    settings_menu_input(m, SETTINGS_INPUT_ACCEPT, 1, 1);  // a held key is no second press
    EXPECT_EQ(port.actions.size(), 1u);
    settings_menu_input(m, SETTINGS_INPUT_ACCEPT, 1, 0);
    EXPECT_EQ(port.actions, (std::vector<std::string>{"system.resume", "system.quit"}));
    settings_menu_free(m);
}

// --- frame blend ---------------------------------------------------------------------

TEST(FrameBlend, PixelsAverageWithTheFractionDropped) {
    FrameBlend* b = frame_blend_create();
    ASSERT_NE(b, nullptr);
    // Each byte is averaged separately, alpha included: ff and 00 give 7f, 10 and 30 give 20. The
    // last pixel guards against bits leaking between bytes: 01 and 02 give 01, whereas adding the
    // whole words and shifting once would give 01818181.
    uint32_t first[4] = {0x000000, 0xffffff, 0xff102030, 0x01010101};
    uint32_t second[4] = {0xffffff, 0x000000, 0x00302010, 0x02020202};
    const uint32_t expect[4] = {0x7f7f7f, 0x7f7f7f, 0x7f202020, 0x01010101};
    EXPECT_EQ(frame_blend_apply(b, first, 2, 2, 8), 0);  // the first frame of a size is only stored
    EXPECT_EQ(first[1], 0xffffffu);
    // A return of 1 means the picture was changed by blending, 0 that it was left as it came.
    EXPECT_EQ(frame_blend_apply(b, second, 2, 2, 8), 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(second[i], expect[i]) << i;
    // The stored picture is now the second frame as it came in.
    EXPECT_EQ(b->pixels[0], 0xffffffu);
    // Keeping the incoming frame and not the average means each result mixes just two frames, so
    // older ones do not linger as a trail.
    EXPECT_EQ(b->pixels[2], 0x00302010u);
    frame_blend_free(b);
}

TEST(FrameBlend, SizeChangeStoresAndPitchKeepsPadding) {
    FrameBlend* b = frame_blend_create();
    // Stores a 2x1 picture first, so that the 3x2 one arrives as a change of size and not as the
    // very first frame.
    uint32_t small[2] = {1, 2};
    EXPECT_EQ(frame_blend_apply(b, small, 2, 1, 8), 0);
    // 3x2 picture with one padding word per row.
    uint32_t pic[8] = {10, 20, 30, 0xdead, 40, 50, 60, 0xbeef};
    // The pitch of 16 bytes is four words for three pixels, so the second row starts at index 4.
    EXPECT_EQ(frame_blend_apply(b, pic, 3, 2, 16), 0);
    EXPECT_EQ(pic[0], 10u);  // a new size leaves the picture as it was
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->valid, 1);
    uint32_t next[8] = {12, 22, 32, 0xdead, 42, 52, 62, 0xbeef};
    EXPECT_EQ(frame_blend_apply(b, next, 3, 2, 16), 1);
    EXPECT_EQ(next[0], 11u);
    // Index 6 is the third pixel of the second row: (60 + 62) / 2 = 61. It would be wrong if rows
    // were taken as packed without padding.
    EXPECT_EQ(next[6], 61u);
    EXPECT_EQ(next[3], 0xdeadu);  // padding untouched
    EXPECT_EQ(next[7], 0xbeefu);
    frame_blend_reset(b);
    EXPECT_EQ(frame_blend_apply(b, next, 3, 2, 16), 0);  // after a reset: stored again
    // Refusals.
    EXPECT_EQ(frame_blend_apply(nullptr, next, 3, 2, 16), 0);
    EXPECT_EQ(frame_blend_apply(b, nullptr, 3, 2, 16), 0);
    EXPECT_EQ(frame_blend_apply(b, next, 0, 2, 16), 0);
    EXPECT_EQ(frame_blend_apply(b, next, 3, -1, 16), 0);
    // Three pixels need 12 bytes per row, so a pitch of 11 is refused.
    EXPECT_EQ(frame_blend_apply(b, next, 3, 2, 11), 0);
    frame_blend_free(b);
    // Freeing or resetting a null pointer must do nothing.
    frame_blend_free(nullptr);
    frame_blend_reset(nullptr);
}

TEST(FrameBlend, WithStoredNeverStores) {
    FrameBlend* b = frame_blend_create();
    uint32_t a[2] = {0, 0};
    uint32_t c[2] = {0x202020, 0x404040};
    EXPECT_EQ(frame_blend_with_stored(b, c, 2, 1, 8), 0);  // a new size: nothing stored
    EXPECT_EQ(c[0], 0x202020u);
    // Asking for a blend must not mark anything as stored, or the next call would blend with a
    // picture that was never given.
    EXPECT_EQ(b->valid, 0);
    EXPECT_EQ(frame_blend_with_stored(b, c, 2, 1, 8), 0);  // right size, still nothing stored
    // Stores black, which makes the results easy to follow: blending with it halves each channel.
    EXPECT_EQ(frame_blend_apply(b, a, 2, 1, 8), 0);
    EXPECT_EQ(frame_blend_with_stored(b, c, 2, 1, 8), 1);
    EXPECT_EQ(c[0], 0x101010u);
    EXPECT_EQ(c[1], 0x202020u);
    EXPECT_EQ(b->pixels[0], 0u);  // still the stored black
    // c already holds the halved values, so a second blend with the same black halves them again,
    // 10 to 08. Had the first call stored c, the result would have stayed at 10.
    EXPECT_EQ(frame_blend_with_stored(b, c, 2, 1, 8), 1);
    EXPECT_EQ(c[0], 0x080808u);
    EXPECT_EQ(frame_blend_with_stored(nullptr, c, 2, 1, 8), 0);
    EXPECT_EQ(frame_blend_with_stored(b, c, 2, 1, 4), 0);
    frame_blend_free(b);
}
