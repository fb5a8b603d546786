// The variant picker: pad-word sequences frame by frame, the launch it
// hands back, and the band it draws into 480- and 512-wide ARGB frames.
// Each test needs the registry of a fresh process (ctest runs them so).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mods/variant.h"
#include "mods/variant_picker.h"

namespace {

// Offset of the selector byte in work RAM. The picker can show while that byte holds 0x42, the
// value given to main-v in SetUp.
constexpr uint32_t SEL_ADDR = 0x1F00;
// One bit per button, twelve in all. The four bits from 0x1000 up belong to no button, which is
// why a step below can use 0x3000 to see that unknown bits pass through.
constexpr uint32_t B = 0x001, Y = 0x002, SELECT = 0x004, START = 0x008, UP = 0x010, DOWN = 0x020, LEFT = 0x040,
                   RIGHT = 0x080, A = 0x100, X = 0x200, L = 0x400, R = 0x800;

struct Picker : ::testing::Test {
    // 128 KiB, so the last valid selector address is 0x1FFFF.
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000, 0);
    Variant* main_v = nullptr;
    Variant* hack = nullptr;
    Variant* alt = nullptr;
    void SetUp() override {
        if (variant_count() != 0) GTEST_SKIP() << "needs a fresh process (ctest runs each test alone)";
        // Registered out of order: the list sorts by selector order.
        main_v = register_builtin_variant("main-v", "Main", "", "title", 0, 1, SEL_ADDR, 0x42);
        // The "title" group has orders 0, 2 and 5, which puts main-v at index 0, hack at 1 and alt
        // at 2. The indices in the tests below rely on this.
        alt = register_builtin_variant("alt", "Alt Mode", "", "title", 5, 0, 0, 0);
        // Its order would place it between the others, but its group differs, so it must not be
        // listed.
        register_builtin_variant("elsewhere", "", "", "other", 1, 0, 0, 0);
        Variant img{};
        std::snprintf(img.id, sizeof img.id, "hack");
        std::snprintf(img.display_name, sizeof img.display_name, "hack");
        std::snprintf(img.selector_group, sizeof img.selector_group, "title");
        img.selector_order = 2;
        hack = register_package_variant(&img);   // not ready: "not yet checked"
        ASSERT_NE(hack, nullptr);
    }
    void title_screen(bool on) { wram[SEL_ADDR] = on ? 0x42 : 0; }
};

struct Step {
    // The buttons held during the frame. The picker works out presses itself by comparing with the
    // frame before.
    uint32_t pad;
    bool title;       // the selector byte holds its value
    uint32_t game;    // what the game receives
    // The selection expected once the frame's update is done.
    int index, profile;
    uint32_t visible;
    const char* why;
};

}  // namespace

TEST_F(Picker, PadSequencesStepFilterAndWithhold) {
    ASSERT_EQ(variant_picker_open(), 3) << "the active variant's group only";
    // The steps run against one picker state, so their order matters. The rows with pad 0 release
    // the buttons; without them the same button held on would not count as a new press.
    const Step k_steps[] = {
        {A, false, A, 0, 1, 0, "off the title screen everything passes"},
        {A, true, A, 0, 1, 1, "A held as the picker appears is no press"},
        {A | RIGHT, true, 0, 1, 1, 1, "Right moves to hack; A is withheld off the active entry"},
        {A, true, 0, 1, 1, 1, "A stays withheld until released"},
        {0, true, 0, 1, 1, 1, ""},
        {UP, true, 0, 1, 3, 1, "profile 1 wraps up to 3"},
        {0, true, 0, 1, 3, 1, ""},
        {DOWN, true, 0, 1, 1, 1, "3 wraps down to 1"},
        {0, true, 0, 1, 1, 1, ""},
        {START, true, 0, 1, 1, 1, "Start on a variant that is not ready records nothing"},
        {SELECT | L | R | 0x3000, true, SELECT | L | R | 0x3000, 1, 1, 1, "Select, L, R and high bits pass"},
        {RIGHT, true, 0, 2, 1, 1, "to alt"},
        {0, true, 0, 2, 1, 1, ""},
        {RIGHT, true, 0, 0, 1, 1, "Right on the last wraps to the first (the active one)"},
        {0, true, 0, 0, 1, 1, ""},
        {LEFT, true, 0, 2, 1, 1, "Left on the first wraps to the last"},
        {0, true, 0, 2, 1, 1, ""},
        {Y, true, 0, 0, 1, 1, "Y goes back to the active variant"},
        {0, true, 0, 0, 1, 1, ""},
        {UP | B, true, UP | B, 0, 1, 1, "on the active entry Up and B reach the game"},
        {X, true, X, 0, 1, 1, ""},
        {0, false, 0, 0, 1, 0, ""},
    };
    int n = 0;
    for (const Step& s : k_steps) {
        // Written before the update, which reads the byte to decide whether the picker shows.
        title_screen(s.title);
        EXPECT_EQ(variant_picker_update(s.pad, wram.data()), s.game) << "step " << n << ": " << s.why;
        EXPECT_EQ(variant_picker_index(), s.index) << "step " << n;
        EXPECT_EQ(variant_picker_profile(), s.profile) << "step " << n;
        EXPECT_EQ(variant_picker_visible(), s.visible) << "step " << n;
        // Null outputs are accepted. Asking after each step proves that nothing in the table
        // records a launch, including the Start pressed on hack while it is not ready.
        EXPECT_EQ(variant_picker_take_launch(nullptr, nullptr), 0) << "step " << n;
        ++n;
    }
}

TEST_F(Picker, PlayHandsBackTheChoiceOnce) {
    variant_picker_open();
    title_screen(true);
    // Left wraps from index 0 to 2, and Down raises the profile from 1 to 2. Left counts although
    // it arrives on the first visible frame, because nothing was held before it.
    const uint32_t steps[] = {LEFT, 0, DOWN, 0};   // alt, profile 2
    for (uint32_t pad : steps) variant_picker_update(pad, wram.data());
    ASSERT_EQ(variant_picker_index(), 2);
    // The press that starts the launch is kept from the game.
    EXPECT_EQ(variant_picker_update(A, wram.data()), 0u);
    Variant* v = nullptr;
    int profile = 0;
    ASSERT_EQ(variant_picker_take_launch(&v, &profile), 1);
    EXPECT_EQ(v, alt);
    EXPECT_EQ(profile, 2);
    EXPECT_EQ(variant_picker_take_launch(&v, &profile), 0) << "once per choice";

    // Stands in for a finished check; the same Start recorded nothing in the sequence test while
    // this flag was 0.
    hack->ready = 1;
    // The leading 0 releases the A from above. Left then goes from alt at 2 to hack at 1, and the
    // profile drops from 2 back to 1.
    const uint32_t to_hack[] = {0, LEFT, 0, START};
    for (uint32_t pad : to_hack) variant_picker_update(pad, wram.data());
    ASSERT_EQ(variant_picker_take_launch(&v, &profile), 1);
    EXPECT_EQ(v, hack);
    EXPECT_EQ(profile, 1) << "moving to another variant offers profile 1";
}

// Takes three reasons not to show one after the other. In each the pad must reach the game
// unchanged, where a visible picker would withhold Right.
TEST_F(Picker, NeverShowsWithoutTheSelectorOrASecondVariant) {
    variant_picker_open();
    title_screen(true);
    EXPECT_EQ(variant_picker_update(RIGHT, nullptr), RIGHT) << "no work RAM";
    EXPECT_EQ(variant_picker_visible(), 0u);
    // One past the last byte of work RAM, the smallest address that has to be refused.
    main_v->selector_wram.address = 0x20000;
    // Releases the Right of the step before, so the next one is a fresh press that a visible
    // picker would act on.
    EXPECT_EQ(variant_picker_update(0, wram.data()), 0u);
    EXPECT_EQ(variant_picker_update(RIGHT, wram.data()), RIGHT) << "a selector address past work RAM";
    EXPECT_EQ(variant_picker_visible(), 0u);
    // Restored so that the missing second variant is the one reason left.
    main_v->selector_wram.address = SEL_ADDR;
    // main_v is the active variant and the list is built from its group, so moving it away leaves
    // it alone. The list is made in variant_picker_open(), hence the second call.
    std::snprintf(main_v->selector_group, sizeof main_v->selector_group, "solo");
    EXPECT_EQ(variant_picker_open(), 1);
    EXPECT_EQ(variant_picker_update(0, wram.data()), 0u);
    EXPECT_EQ(variant_picker_update(RIGHT | A, wram.data()), RIGHT | A) << "alone in its group";
    EXPECT_EQ(variant_picker_visible(), 0u);
}

namespace {

// A cleared ARGB canvas whose rows are 8 pixels longer than the picture, so drawing past the width
// shows up in the slack instead of in the next row. stride counts pixels and must be declared
// before px, whose size is computed from it.
struct Frame {
    int32_t width, height, stride;
    std::vector<uint32_t> px;
    Frame(int32_t w, int32_t h) : width(w), height(h), stride(w + 8), px(size_t(stride) * size_t(h) + 1, 0) {}
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(stride) + size_t(x)]; }
    // Rows y0 up to but not including y1, over the visible width, with alpha included in the
    // comparison.
    bool row_has(int y0, int y1, uint32_t colour) const {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == colour) return true;
        return false;
    }
    // The picker takes the pitch in bytes: 488 pixels give 1952 for a 480-wide frame.
    void draw() { variant_picker_draw(px.data(), stride * 4, width, height); }
};

}  // namespace

TEST_F(Picker, BandAtScaleOneAndTwo) {
    variant_picker_open();
    title_screen(true);
    variant_picker_update(0, wram.data());
    variant_picker_update(RIGHT, wram.data());   // hack: not ready
    struct Geometry { int32_t width; int s; };
    // The text scale follows from the width, and all positions below are multiples of it. At scale
    // 2 the band covers rows 8 to 59, 52 in all.
    const Geometry k_geo[] = {{480, 1}, {512, 2}};
    for (const Geometry& g : k_geo) {
        const int s = g.s;
        // A new cleared frame per width, so a pixel that reads 0 was not drawn.
        Frame f(g.width, 240);
        f.draw();
        EXPECT_EQ(f.at(0, 4 * s), 0xC0101018u) << g.width << ": band top";
        EXPECT_EQ(f.at(0, 30 * s - 1), 0xC0101018u) << "26 * s rows high";
        EXPECT_EQ(f.at(0, 4 * s - 1), 0u) << "nothing above";
        EXPECT_EQ(f.at(0, 30 * s), 0u) << "nothing below";
        EXPECT_EQ(f.at(g.width, 10 * s), 0u) << "nothing past the width in the pitch's slack";
        EXPECT_TRUE(f.row_has(7 * s, 15 * s, 0xFFF0F0F0)) << "the name, light";
        EXPECT_TRUE(f.row_has(7 * s, 15 * s, 0xFFFFD24D)) << "arrows off the active entry never blink";
        EXPECT_TRUE(f.row_has(17 * s, 25 * s, 0xFFFF8A6B)) << "the status text of a variant that is not ready";
        // Three dots, the highlighted second one in the arrow colour.
        const int dot_x = (g.width - 3 * 6 * s) / 2, dot_y = 27 * s;
        // A dot fills 4s of a 6s cell. At width 480 the cells start at 231, 237 and 243, so the
        // second dot covers columns 237 to 240; at 512 they start at 238, 250 and 262.
        EXPECT_EQ(f.at(dot_x, dot_y), 0xFF8A8A96u);
        EXPECT_EQ(f.at(dot_x + 6 * s, dot_y), 0xFFFFD24Du);
        EXPECT_EQ(f.at(dot_x + 6 * s + 4 * s - 1, dot_y + 2 * s - 1), 0xFFFFD24Du) << "4s by 2s";
        EXPECT_EQ(f.at(dot_x + 6 * s + 4 * s, dot_y), 0xC0101018u) << "a gap after each dot";
        EXPECT_EQ(f.at(dot_x + 12 * s, dot_y), 0xFF8A8A96u);
    }

    // "<" sits 16s left of the name: four letters of HACK centred.
    Frame f(480, 240);
    f.draw();
    // Letters are 8 pixels wide at scale 1, so the name starts at 224 and the arrow's cell is
    // columns 208 to 215.
    const int name_x = (480 - 4 * 8) / 2;
    bool arrow = false;
    // Searches the whole 8 by 8 cell, so the test does not depend on the shape of the glyph.
    for (int x = name_x - 16; x < name_x - 8; ++x)
        for (int y = 7; y < 15; ++y) arrow |= f.at(x, y) == 0xFFFFD24D;
    EXPECT_TRUE(arrow);

    // On the active entry: green name, dim status, blinking arrows.
    variant_picker_update(0, wram.data());
    variant_picker_update(LEFT, wram.data());
    ASSERT_EQ(variant_picker_index(), 0);
    bool shown = false, hidden = false;
    // 32 frames span a full blink cycle, so both phases turn up wherever the cycle stands at the
    // start.
    for (int i = 0; i < 32; ++i) {
        // Drawn on a fresh frame, or arrows from an earlier pass would hide the blank phase.
        Frame g(480, 240);
        g.draw();
        EXPECT_TRUE(g.row_has(7, 15, 0xFF6BE06B));
        EXPECT_TRUE(g.row_has(17, 25, 0xFF8A8A96));
        (g.row_has(7, 15, 0xFFFFD24D) ? shown : hidden) = true;
        // Moves the blink on by one frame.
        variant_picker_update(0, wram.data());
    }
    EXPECT_TRUE(shown && hidden) << "16 frames shown, 16 hidden";

    title_screen(false);
    variant_picker_update(0, wram.data());
    Frame none(480, 240);
    none.draw();
    EXPECT_FALSE(none.row_has(0, 240, 0xC0101018)) << "nothing while hidden";
}
