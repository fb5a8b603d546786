// The software view: pixel probes at the geometry of a 256x224 picture,
// scaling, scrolling, the font, the overlay box, themes and clipping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/settings_menu.h"
#include "frontend/settings_menu_fixture.h"

namespace {

// The default theme's colours, with the alpha byte they are written with.
constexpr uint32_t ACCENT = 0xff9a5cff, SEPARATOR = 0xff2b3550, SELECTION = 0xff242f46, PANEL = 0xff131a28,
                   DIM_TEXT = 0xff8690a8, BRIGHT = 0xffebedf6;
// The three colour bytes differ from one another, so a blend that mixes up channels cannot arrive
// at the expected value by chance.
constexpr uint32_t GAME = 0xffff8040;  // a known game colour under the menu

// Glyphs of the font table, kept here apart from the view.
constexpr uint64_t GLYPH_T = 0x10842109f, GLYPH_A = 0x4631fc62e, GLYPH_D = 0x7a318c63e, GLYPH_M = 0x4631ad771,
                   GLYPH_QUESTION = 0x10041062e, GLYPH_UNDRAWN = 0x100420a2e, GLYPH_ZERO = 0x3a39ace2e,
                   GLYPH_Z = 0x7e082083f, GLYPH_G = 0x3e31bc22e, GLYPH_H = 0x4631fc631, GLYPH_GT = 0x208208888,
                   GLYPH_U = 0x3a318c631;

// The braces zero whatever is not set here, so min is 0, help is null and there are no choices: a
// plain row ranges from 0 to 10. The item keeps the caller's pointer as both id and label, so that
// text has to outlive every use of the item.
SettingsMenuItem row_item(const char* label, uint32_t kind = SETTINGS_ITEM_RANGE) {
    SettingsMenuItem it{};
    it.id = label;
    it.path = "Display";
    it.label = label;
    it.kind = kind;
    it.max = 10;
    return it;
}

// Holds an open menu together with the table and port it reads. Member order matters: port is
// built from items.data(), so items must be declared first, and the vector must not grow later or
// that pointer would dangle. The destructor body frees the menu before the members are destroyed.
// A copy would free the same menu twice.
struct Drawn {
    std::vector<SettingsMenuItem> items;
    FakePort port;
    SettingsMenu* m;
    explicit Drawn(std::vector<SettingsMenuItem> table, const char* platform = "snes")
        : items(std::move(table)), port(items.data(), items.size()) {
        SettingsMenuDesc d = fake_port_desc(&port);
        d.platform = platform;
        m = settings_menu_create(&d);
        settings_menu_open(m);
        // The rows used here have paths that begin with "Display", so category 0 is the one that
        // holds them.
        settings_menu_select_category(m, 0);
    }
    ~Drawn() { settings_menu_free(m); }
    // Width and height are counted in pixels, the pitch in bytes.
    void draw(GuardedPicture& p) { settings_menu_draw(m, p.pixels(), p.width, p.height, p.pitch_bytes()); }
};

// The items point into the strings of keep, not of labels, because labels is often a temporary
// that is gone after the call. That is why the loop runs over keep once the copy is complete; the
// caller must leave keep alone while a menu uses the items.
std::vector<SettingsMenuItem> labelled(const std::vector<std::string>& labels, std::vector<std::string>& keep) {
    keep = labels;
    std::vector<SettingsMenuItem> out;
    for (const std::string& l : keep) out.push_back(row_item(l.c_str()));
    return out;
}

}  // namespace

// The numbers follow from a margin of 6 and an inner padding of 8. The panel is 256 - 12 = 244
// wide and 224 - 12 = 212 high, so it covers x 6 to 249 and y 6 to 217. Text runs from 6 + 8 = 14
// up to, but not including, 250 - 8 = 242.
TEST(SettingsMenuDraw, GeometryAt256x224) {
    std::vector<std::string> keep;
    std::vector<std::string> labels;
    // Twelve rows are two more than fit, and each label begins with T, so one known glyph can
    // prove where every visible row starts.
    for (int i = 0; i < 12; i++) labels.push_back("T" + std::to_string(i));
    Drawn d(labelled(labels, keep));
    settings_menu_notice(d.m, "T");
    GuardedPicture p(256, 224, GAME);
    d.draw(p);
    ASSERT_TRUE(p.guards_intact());

    // The dim outside the panel: black at alpha 130 over the game colour.
    const uint32_t dimmed = mix(0x000000, GAME, 130);
    // Worked by hand to check the helper as well: the game colour keeps 125/255 of each channel
    // with the fraction dropped, so 255 becomes 125 (7d), 128 becomes 62 (3e) and 64 becomes 31
    // (1f).
    EXPECT_EQ(dimmed, 0xff7d3e1fu);
    // With is set to false the pixel must differ from colour; what it holds instead is not
    // checked. This lets each edge be pinned by one probe on it and one just past it.
    struct Probe { int x, y; uint32_t colour; bool is; const char* why; };
    const Probe k_probes[] = {
        {2, 100, dimmed, true, "dimmed left of the panel"},
        {255, 223, dimmed, true, "dimmed in the far corner"},
        {6, 100, ACCENT, true, "panel border at x 6"},
        {249, 100, ACCENT, true, "244 wide: last column 249"},
        {100, 6, ACCENT, true, "panel top at 6"},
        {100, 217, ACCENT, true, "panel ends before 218"},
        {5, 100, dimmed, true, "left of the border"},
        {250, 100, dimmed, true, "right of the border"},
        {100, 5, dimmed, true, "above the border"},
        {100, 218, dimmed, true, "below the border"},
        {7, 100, mix(PANEL, dimmed, 238), true, "panel fill at alpha 238"},
        {13, 14, ACCENT, false, "the title starts at 14"},
        {14, 30, SEPARATOR, true, "first separator from text left"},
        {241, 30, SEPARATOR, true, "... to text right 242"},
        {13, 30, SEPARATOR, false, "not left of the text area"},
        {242, 30, SEPARATOR, false, "not right of it"},
        {14, 31, SEPARATOR, false, "one pixel thick"},
        {14, 186, SEPARATOR, true, "second separator at 224 - 38"},
        {241, 186, SEPARATOR, true, "across the text area"},
        {14, 187, SEPARATOR, false, "one pixel thick"},
        {10, 35, SELECTION, true, "highlight from panel x + 4, 3 above the row"},
        {245, 49, SELECTION, true, "236 wide, 15 high"},
        {9, 35, SELECTION, false, "not left of panel x + 4"},
        {246, 35, SELECTION, false, "not past panel width - 8"},
        {10, 34, SELECTION, false, "not above"},
        {10, 50, SELECTION, false, "not below"},
    };
    for (const Probe& k : k_probes) EXPECT_EQ(p.at(k.x, k.y) == k.colour, k.is) << k.why;
    EXPECT_EQ(read_glyph(p, 14, 14, ACCENT), GLYPH_T);  // title at (14, 14)
    // Ten rows from y 38 at a pitch of 15; the selected one bright.
    EXPECT_EQ(read_glyph(p, 14, 38, BRIGHT), GLYPH_T);
    // Row r starts at 38 + 15r, so the tenth is at 173 and its seven lines end at 179, above the
    // separator at 186. An eleventh would start at 188; the mask in the next check keeps the low
    // 25 bits, five lines of five pixels, which are y 188 to 192.
    for (int r = 1; r < 10; r++) EXPECT_EQ(read_glyph(p, 14, 38 + 15 * r, DIM_TEXT), GLYPH_T) << r;
    // No eleventh row (its lower lines would meet the hint at 193).
    EXPECT_EQ(read_glyph(p, 14, 38 + 15 * 10, DIM_TEXT) & ((1ull << 25) - 1), 0u);
    // Values right-aligned at 242: "0" in the accent on the selected row.
    EXPECT_EQ(read_glyph(p, 236, 38, ACCENT), GLYPH_ZERO);
    // The hint at y 193 and the notice, right-aligned, at y 206.
    EXPECT_EQ(read_glyph(p, 14, 193, DIM_TEXT), GLYPH_U);
    // One character advances 6 pixels, so a single right-aligned letter starts at 242 - 6 = 236.
    EXPECT_EQ(read_glyph(p, 236, 206, ACCENT), GLYPH_T);
    EXPECT_EQ(d.m->notice_frames, 179);  // aged by the drawn frame
}

// Black blended over white leaves 255 - alpha in each colour channel, for example 125 at alpha
// 130, so an alpha that is off by one already changes the pixel. Full dimming stops at 220 and
// leaves the picture faintly visible, while 0 leaves it untouched.
TEST(SettingsMenuDraw, DimAlphaFollowsTheStyle) {
    struct Case { float dim; int alpha; };
    static const Case k_cases[] = {
        {150.0f / 255.0f, 130},  // the engine's default
        {0.6f, 132},             // the port's menu_dim of 60
        {1.0f, 220},
        {0.0f, 0},
    };
    std::vector<std::string> keep;
    for (const Case& c : k_cases) {
        // keep is refilled on each pass; this works because the menu of the pass before is already
        // destroyed and no longer reads the old strings.
        Drawn d(labelled({"a"}, keep));
        settings_menu_set_style(d.m, c.dim, 1.0f);
        GuardedPicture p(256, 224, 0xffffffff);
        d.draw(p);
        EXPECT_EQ(p.at(2, 100), mix(0, 0xffffffff, c.alpha)) << c.dim;
    }
}

// The width stays at 256 while the height changes, so only the height can cause the change of
// scale. A height of 223 still gives scale 1 rather than 0, and 448 gives 2.
TEST(SettingsMenuDraw, ScaleComesFromTheHeight) {
    std::vector<std::string> keep;
    Drawn d(labelled({"a"}, keep));
    GuardedPicture short_pic(256, 223, GAME);
    d.draw(short_pic);
    EXPECT_EQ(short_pic.at(6, 100), ACCENT);      // scale 1
    EXPECT_EQ(short_pic.at(100, 216), ACCENT);    // bottom border at 223 - 6 - 1
    EXPECT_NE(short_pic.at(100, 217), ACCENT);

    // At scale 2 the margin of 6 becomes 12, which leaves 256 - 24 = 232 for a panel that would
    // like 2 x 244. Its last column is therefore 12 + 232 - 1 = 243, and the text starts at 12 +
    // 16 = 28.
    GuardedPicture tall(256, 448, GAME);
    d.draw(tall);
    ASSERT_TRUE(tall.guards_intact());
    // Panel 488 is cut to 232 at x 12, border two pixels thick.
    EXPECT_EQ(tall.at(12, 200), ACCENT);
    EXPECT_EQ(tall.at(13, 200), ACCENT);
    EXPECT_NE(tall.at(14, 200), ACCENT);
    EXPECT_EQ(tall.at(243, 200), ACCENT);
    EXPECT_NE(tall.at(244, 200), ACCENT);
    EXPECT_NE(tall.at(11, 200), ACCENT);
    EXPECT_EQ(read_glyph(tall, 28, 28, ACCENT, 2), GLYPH_T);  // title at (text left, 14s)
}

// Ten rows are visible, so with the cursor on row 12 the first one shown is 12 - 9 = 3. Each label
// is its own letter, A to N, so the glyph at a line tells which row was drawn there.
TEST(SettingsMenuDraw, SelectionStaysOnTheLastVisibleLine) {
    std::vector<std::string> keep;
    std::vector<std::string> labels;
    for (char c = 'A'; c < 'A' + 14; c++) labels.push_back(std::string(1, c));
    Drawn d(labelled(labels, keep));
    // The cursor is written directly, with no input call, so the scroll position has to be worked
    // out by the draw itself.
    d.m->cursor = 12;
    GuardedPicture p(256, 224, GAME);
    d.draw(p);
    EXPECT_EQ(read_glyph(p, 14, 38, DIM_TEXT), GLYPH_D);             // row 3 on top
    EXPECT_EQ(read_glyph(p, 14, 38 + 9 * 15, BRIGHT), GLYPH_M);      // row 12 last
    // The highlight starts 3 pixels above its row and has to move with it: 38 + 135 - 3 = 170.
    EXPECT_EQ(p.at(10, 38 + 9 * 15 - 3), SELECTION);
}

// The label has from x 14 up to 228, which is 214 pixels or 35 whole advances of 6. The 35th
// letter starts at 218; a 36th would start at 224 and run past 228 into the gap kept before the
// value.
TEST(SettingsMenuDraw, LabelIsCutBeforeTheValue) {
    std::string longer(40, 'T');
    Drawn d({row_item(longer.c_str())});
    d.port.value(0) = 5;
    GuardedPicture p(256, 224, GAME);
    d.draw(p);
    // Value "5" at 236; the label stops before 236 - 8: 35 characters.
    EXPECT_EQ(read_glyph(p, 14 + 34 * 6, 38, BRIGHT), GLYPH_T);
    EXPECT_EQ(read_glyph(p, 14 + 35 * 6, 38, BRIGHT), 0u);
}

TEST(SettingsMenuDraw, ValueColumnTexts) {
    static const char* const labels[] = {"Low", "High"};
    static const int32_t values[] = {10, 20};
    // With choice_values the value is looked up in that list and its position picks the label: 20
    // is at position 1, so "High" is shown. A value between two entries, such as 15, is not
    // rounded to a neighbour.
    SettingsMenuItem listed = row_item("c", SETTINGS_ITEM_CHOICE);
    listed.choices = labels;
    listed.choice_count = 2;
    listed.choice_values = values;
    // Without choice_values the label is found by value minus min, so 2 - 1 = 1 gives "High".
    // choice_count stays 0 here, so the labels have to be usable without it.
    SettingsMenuItem plain = row_item("p", SETTINGS_ITEM_CHOICE);
    plain.choices = labels;
    plain.min = 1;
    plain.max = 2;
    // With no labels at all the number is printed as it is, even -7, which lies below this row's
    // min of 0.
    SettingsMenuItem bare = row_item("b", SETTINGS_ITEM_CHOICE);
    // get_fails makes the port refuse to give a value. A range row then shows "?", whereas an
    // action row still shows its arrow because it needs no value.
    struct Case { SettingsMenuItem item; int value; bool get_fails; const char* expect; };
    const Case k_cases[] = {
        {row_item("t", SETTINGS_ITEM_TOGGLE), 3, false, "On"},  // nonzero is On
        {row_item("t", SETTINGS_ITEM_TOGGLE), 0, false, "Off"},
        {row_item("a", SETTINGS_ITEM_ACTION), 0, true, ">"},  // no value needed
        {listed, 20, false, "High"},
        {listed, 15, false, "?"},  // not in the list
        {plain, 2, false, "High"},
        {plain, 0, false, "?"},    // below min
        {plain, 3, false, "?"},    // past the labels
        {bare, -7, false, "-7"},   // no labels: the number
        {row_item("r"), 42, false, "42"},
        {row_item("r"), 42, true, "?"},
    };
    for (const Case& c : k_cases) {
        Drawn d({c.item});
        d.port.value(0) = c.value;
        d.port.get_fails = c.get_fails;
        GuardedPicture p(256, 224, GAME);
        d.draw(p);
        // Reference: the same text drawn alone in the accent at its place.
        GuardedPicture ref(256, 224, 0);
        // Each character takes 6 pixels, so "High" is 24 wide and starts at 242 - 24 = 218.
        int w = 6 * static_cast<int>(strlen(c.expect));
        // The colour is passed without an alpha byte, yet the pixels are compared with ACCENT, so
        // the text has to be written with alpha ff.
        menu_draw_text(ref.pixels(), 256, 224, ref.pitch_bytes(), 242 - w, 38, 1, 0x9a5cff, c.expect, 242);
        // Comparing whether both pictures are accent at each pixel catches stray pixels as well as
        // missing ones. Starting at 150 leaves room to notice text longer than expected, and the
        // one-letter label at x 14 is out of reach.
        for (int x = 150; x < 242; x++)
            for (int y = 38; y < 45; y++)
                ASSERT_EQ(p.at(x, y) == ACCENT, ref.at(x, y) == ACCENT) << c.expect << " at " << x << "," << y;
    }
}

TEST(SettingsMenuDraw, DisabledRowsStayDimAndFoldersShowArrows) {
    SettingsMenuItem folder = row_item("inner");
    // A path one level below the category makes the list show a folder row in place of the item
    // itself.
    folder.path = "Display/Sub";
    SettingsMenuItem helped = row_item("helped");
    helped.help = "HELP";
    Drawn d({row_item("T"), folder, helped});
    d.port.disabled[0] = 1;
    GuardedPicture p(256, 224, GAME);
    d.draw(p);
    EXPECT_EQ(read_glyph(p, 14, 38, DIM_TEXT), GLYPH_T);  // selected yet disabled
    // The folder arrow is drawn at 242 - 5 = 237, flush with the text edge. The arrow of an action
    // row is ordinary value text with a 6 pixel advance and so starts at 236.
    EXPECT_EQ(read_glyph(p, 237, 53, DIM_TEXT), GLYPH_GT);
    d.m->cursor = 1;
    // A new picture is needed for each state because the menu blends over what is there: drawing
    // on p again would dim the first menu and leave its traces underneath.
    GuardedPicture q(256, 224, GAME);
    d.draw(q);
    EXPECT_EQ(read_glyph(q, 237, 53, ACCENT), GLYPH_GT);
    EXPECT_EQ(read_glyph(q, 14, 193, DIM_TEXT), 0x7e10f421full);  // "ENTER OPEN": E
    d.m->cursor = 2;
    GuardedPicture r(256, 224, GAME);
    d.draw(r);
    EXPECT_EQ(read_glyph(r, 14, 193, DIM_TEXT), GLYPH_H);  // the item's own help
}

// The glyph is compared as a whole, so a pixel too many fails just like one too few.
TEST(SettingsMenuDraw, FontGlyphsBitByBit) {
    struct Case { const char* text; uint64_t glyph; };
    // In the entry with codes above 127 the literal is split before the 0; otherwise the compiler
    // would read that digit as part of the hex escape. The 0 must then appear at the very start
    // position, which shows that the two codes before it did not advance the text.
    static const Case k_cases[] = {
        {"A", GLYPH_A},
        {"a", GLYPH_A},              // lower case draws the capitals
        {"z", GLYPH_Z},
        {"?", GLYPH_QUESTION},       // the question mark itself
        {"@", GLYPH_UNDRAWN},        // characters the font does not draw
        {"~", GLYPH_UNDRAWN},
        {"`", GLYPH_UNDRAWN},
        {"\x01", GLYPH_UNDRAWN},
        {"\x80\xff" "0", GLYPH_ZERO},  // codes above 127 take no space
        {" ", 0},
    };
    for (const Case& c : k_cases) {
        // The picture leaves a free pixel to the left of and above the 5 x 7 glyph, and text
        // starting at 1 stays well inside the limit of 16.
        GuardedPicture p(16, 10, 0);
        menu_draw_text(p.pixels(), 16, 10, p.pitch_bytes(), 1, 1, 1, 0xffffff, c.text, 16);
        EXPECT_EQ(read_glyph(p, 1, 1, 0xffffffff), c.glyph) << c.text;
        EXPECT_TRUE(p.guards_intact());
    }
    // Scaled: each bit a scale x scale square; the advance is 6 x scale.
    GuardedPicture p(40, 20, 0);
    menu_draw_text(p.pixels(), 40, 20, p.pitch_bytes(), 0, 0, 2, 0xffffff, "TA", 40);
    EXPECT_EQ(read_glyph(p, 0, 0, 0xffffffff, 2), GLYPH_T);
    // Sampling from (1, 1) in steps of 2 reads the opposite corner of each 2 x 2 square. Together
    // with the read from (0, 0) this shows that squares are filled and not just dotted.
    EXPECT_EQ(read_glyph(p, 1, 1, 0xffffffff, 2), GLYPH_T);
    EXPECT_EQ(read_glyph(p, 12, 0, 0xffffffff, 2), GLYPH_A);
    // A cell that would pass `right` is not drawn.
    GuardedPicture q(40, 10, 0);
    // The limit is 10 in a picture 40 wide, so it is the limit and not the picture edge that drops
    // the second letter, which would start at 6 and end past 10.
    menu_draw_text(q.pixels(), 40, 10, q.pitch_bytes(), 0, 0, 1, 0xffffff, "TT", 10);
    EXPECT_EQ(read_glyph(q, 0, 0, 0xffffffff), GLYPH_T);
    EXPECT_EQ(read_glyph(q, 6, 0, 0xffffffff), 0u);
}

// A box holds at most eight lines and the title counts as one of them. With a title the last body
// line shown is therefore the seventh, G; without one it is the eighth, H.
TEST(SettingsMenuDraw, OverlayBoxLines) {
    struct Case { const char* title; const char* body; int lines; uint64_t last; };
    static const Case k_cases[] = {
        {"", "A\nB\nC\nD\nE\nF\nG\nH\nI", 8, GLYPH_H},   // nine lines: eight shown
        {"T", "A\nB\nC\nD\nE\nF\nG\nH\nI", 8, GLYPH_G},  // seven under a title
        {"", "A\n", 1, GLYPH_A},                         // a final line feed starts nothing
    };
    for (const Case& c : k_cases) {
        std::vector<std::string> keep;
        Drawn d(labelled({"a"}, keep));
        // Drawn opens the menu, so it is closed again here to show the overlay box by itself.
        settings_menu_close(d.m);
        settings_menu_set_overlay(d.m, c.title, c.body);
        GuardedPicture p(256, 224, GAME);
        d.draw(p);
        ASSERT_TRUE(p.guards_intact());
        EXPECT_EQ(p.at(2, 100), GAME);  // closed: no dim, only the box
        const int bottom = 4 + 9 * c.lines + 6 - 1;
        const int bx = (256 - 14) / 2;  // one character wide
        EXPECT_EQ(p.at(bx, bottom), ACCENT) << c.body;
        EXPECT_EQ(p.at(bx, bottom + 1), GAME) << c.body;
        EXPECT_EQ(p.at(bx - 1, 20), GAME) << c.body;
        // Text starts 4 pixels inside the box, so line n, counted from 0, is at 8 + 9n; the eighth
        // is at 71.
        EXPECT_EQ(read_glyph(p, bx + 4, 8 + 9 * (c.lines - 1), BRIGHT), c.last) << c.body;
        if (c.title[0]) {
            EXPECT_EQ(read_glyph(p, bx + 4, 8, ACCENT), GLYPH_T);
        }
        // This is the first pixel inside the border. The fill is blended over the plain game
        // colour because a closed menu has not dimmed it.
        EXPECT_EQ(p.at(bx + 1, 5), mix(PANEL, GAME, 230));
    }
}

TEST(SettingsMenuDraw, ClosedMenuWithoutOverlayLeavesThePicture) {
    std::vector<std::string> keep;
    Drawn d(labelled({"a"}, keep));
    // A pending notice must not be drawn once the menu is closed.
    settings_menu_notice(d.m, "kept");
    settings_menu_close(d.m);
    GuardedPicture p(256, 224, GAME);
    std::vector<uint32_t> before = p.words;
    d.draw(p);
    EXPECT_EQ(p.words, before);
    // Refused pictures: a pitch shorter than a row, no size.
    settings_menu_open(d.m);
    // The menu is open again, so an accepted draw would both change pixels and count the notice
    // down. The value staying at 5 shows that a refused draw ages nothing.
    d.m->notice_frames = 5;
    // 256 pixels of 4 bytes need 1024 bytes per row; 1020 is one pixel short.
    settings_menu_draw(d.m, p.pixels(), 256, 224, 1020);
    settings_menu_draw(d.m, p.pixels(), 0, 224, 1024);
    settings_menu_draw(d.m, nullptr, 256, 224, 1024);
    EXPECT_EQ(p.words, before);
    EXPECT_EQ(d.m->notice_frames, 5);
}

// The platform names come in mixed case and still find their colours. A null name and the unknown
// "n6" both get the same colours as "snes".
TEST(SettingsMenuDraw, ThemePerPlatform) {
    struct Case { const char* platform; uint32_t accent, separator, selection, panel, dim, bright; };
    static const Case k_cases[] = {
        {"ps2", 0x2d7cff, 0x283147, 0x202c45, 0x121725, 0x7d89a2, 0xe8ebf5},
        {"GBA", 0x766cf0, 0x342f52, 0x292545, 0x17152a, 0x8582a4, 0xebeaf4},
        {"gbc", 0x9a5cff, 0x3b2943, 0x2d1f34, 0x1a121d, 0x97899e, 0xeeeaf0},
        {"gb", 0x9a5cff, 0x2d381f, 0x232c18, 0x141a0f, 0x8a9279, 0xe9ecdf},
        {"Genesis", 0x16a1e6, 0x25344b, 0x1f2c43, 0x111725, 0x7e8aa3, 0xe9ecf5},
        {"nds", 0x5392ec, 0x343b44, 0x212a30, 0x13151a, 0x8e97a2, 0xebeff4},
        {"N64", 0x3473df, 0x34363b, 0x2c2e34, 0x181a1d, 0x898e97, 0xecedf0},
        {"nes", 0xe43127, 0x33373c, 0x2c2f36, 0x181b1e, 0x898e95, 0xebebed},
        {"snes", 0x9a5cff, 0x2b3550, 0x242f46, 0x131a28, 0x8690a8, 0xebedf6},
        {nullptr, 0x9a5cff, 0x2b3550, 0x242f46, 0x131a28, 0x8690a8, 0xebedf6},
        {"n6", 0x9a5cff, 0x2b3550, 0x242f46, 0x131a28, 0x8690a8, 0xebedf6},  // digits must match exactly
    };
    for (const Case& c : k_cases) {
        // A std::string must not be built from a null pointer, so the case without a platform gets
        // a printable name.
        std::string name = c.platform ? c.platform : "(null)";
        // Two rows are needed to see both text colours: the first is selected and bright, the
        // second is dim.
        SettingsMenuItem a = row_item("T"), b = row_item("T");
        Drawn d({a, b}, c.platform);
        // Dimming black leaves it black, so the panel can be checked against a plain black
        // background without working out the dim first.
        GuardedPicture p(256, 224, 0xff000000);
        d.draw(p);
        EXPECT_EQ(p.at(6, 100), 0xff000000 | c.accent) << name;
        EXPECT_EQ(p.at(14, 30), 0xff000000 | c.separator) << name;
        EXPECT_EQ(p.at(10, 35), 0xff000000 | c.selection) << name;
        EXPECT_EQ(p.at(100, 100), mix(c.panel, 0xff000000, 238)) << name;
        EXPECT_EQ(read_glyph(p, 14, 38, 0xff000000 | c.bright), GLYPH_T) << name;
        EXPECT_EQ(read_glyph(p, 14, 53, 0xff000000 | c.dim), GLYPH_T) << name;
    }
}

TEST(SettingsMenuDraw, PrimitivesClipToThePicture) {
    GuardedPicture p(8, 6, 0);
    // The rectangle starts outside and ends far outside, so after clipping it must cover exactly
    // the 8 x 6 pixels, both corners included.
    menu_blend_rect(p.pixels(), 8, 6, p.pitch_bytes(), -5, -5, 100, 100, 0x102030, 255);
    EXPECT_TRUE(p.guards_intact());
    EXPECT_EQ(p.at(0, 0), 0xff102030u);
    EXPECT_EQ(p.at(7, 5), 0xff102030u);
    menu_blend_rect(p.pixels(), 8, 6, p.pitch_bytes(), 2, 2, 1, 1, 0xffffff, 51);
    EXPECT_EQ(p.at(2, 2), mix(0xffffff, 0xff102030, 51));
    // Start plus size exceeds the range of a 32-bit int here. If the sum wrapped round, the far
    // edge could turn negative and defeat the clipping.
    menu_blend_rect(p.pixels(), 8, 6, p.pitch_bytes(), 0x7ffffff0, 0x7ffffff0, 0x7fffffff, 0x7fffffff, 0, 255);
    // A negative width must draw nothing, and adding it to this start would also leave the int
    // range.
    menu_blend_rect(p.pixels(), 8, 6, p.pitch_bytes(), -0x7fffffff, 0, -4, 9, 0, 255);
    // Twice this thickness no longer fits in an int, so the inner edges cannot be found by a plain
    // int sum.
    menu_draw_border(p.pixels(), 8, 6, p.pitch_bytes(), -3, -3, 0x7fffffff, 0x7fffffff, 0x40000000, 0xabcdef);
    // At scale 3 the letters begin left of and above the picture and run past its other sides. The
    // limit is the largest int, so only the picture itself bounds them.
    menu_draw_text(p.pixels(), 8, 6, p.pitch_bytes(), -20, -3, 3, 0xffffff, "WWWWWWWWWWWW", 0x7fffffff);
    EXPECT_TRUE(p.guards_intact());
    // A border inside the rectangle: the middle stays.
    GuardedPicture q(10, 10, 0);
    // The rectangle covers 1 to 8 on both axes. Two pixels on each side are border, 1 to 2 and 7
    // to 8, which leaves 3 to 6 untouched.
    menu_draw_border(q.pixels(), 10, 10, q.pitch_bytes(), 1, 1, 8, 8, 2, 0x00ff00);
    EXPECT_EQ(q.at(1, 1), 0xff00ff00u);
    EXPECT_EQ(q.at(2, 5), 0xff00ff00u);
    EXPECT_EQ(q.at(8, 8), 0xff00ff00u);
    EXPECT_EQ(q.at(3, 3), 0u);
    EXPECT_EQ(q.at(6, 6), 0u);
    EXPECT_EQ(q.at(0, 0), 0u);
    EXPECT_EQ(q.at(9, 9), 0u);
}

// The sizes sit around the points where the layout runs out. At a width of 12 the two margins of 6
// leave no panel, and 38 is both where the first row starts and how far the second separator lies
// above the bottom edge. Only the guards are checked, as there is no sensible picture to expect.
TEST(SettingsMenuDraw, TinyPicturesAreDrawnWithinBounds) {
    std::vector<std::string> keep;
    Drawn d(labelled({"A long label for a tiny picture", "b"}, keep));
    settings_menu_set_overlay(d.m, "Title", "body\nmore");
    settings_menu_notice(d.m, "notice");
    for (int w : {1, 2, 5, 11, 12, 13, 40})
        for (int h : {1, 3, 37, 38, 39, 100}) {
            GuardedPicture p(w, h, GAME);
            d.draw(p);
            EXPECT_TRUE(p.guards_intact()) << w << "x" << h;
        }
}

TEST(SettingsMenuDraw, HintFitsOrBreaksAtAWord) {
    // The text line holds 38 glyphs (228 pixels from x 14); the line under it
    // is at y 200, between the hint and the notice.
    const std::string words = std::string(30, 'T') + " " + std::string(20, 'M');
    // With no space to break at, the first line takes 38 letters and the second the other 12, at
    // positions 0 to 11.
    const std::string one_word(50, 'T');
    struct Case {
        const char* why;
        const char* help;  // null: the default hint
        // A glyph of 0 expects blank space. All bits set stands for any drawn character, which is
        // unambiguous because a 5 x 7 glyph uses just 35 bits.
        struct Glyph { int x, y; uint64_t glyph; } probes[4];
    };
    const Case k_cases[] = {
        {"the default hint is whole on one line", nullptr,
         {{14, 193, GLYPH_U}, {14 + 35 * 6, 193, ~0ull}, {14 + 36 * 6, 193, 0}, {14, 200, 0}}},
        {"a long help breaks at its space", words.c_str(),
         {{14 + 29 * 6, 193, GLYPH_T}, {14 + 30 * 6, 193, 0}, {14, 200, GLYPH_M}, {14 + 19 * 6, 200, GLYPH_M}}},
        {"one long word is cut where the line ends", one_word.c_str(),
         {{14 + 37 * 6, 193, GLYPH_T}, {14, 200, GLYPH_T}, {14 + 11 * 6, 200, GLYPH_T}, {14 + 12 * 6, 200, 0}}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        SettingsMenuItem it = row_item("T");
        it.help = c.help;
        Drawn d({it});
        GuardedPicture p(256, 224, GAME);
        d.draw(p);
        ASSERT_TRUE(p.guards_intact());
        for (const Case::Glyph& g : c.probes) {
            const uint64_t got = read_glyph(p, g.x, g.y, DIM_TEXT);
            // The default hint is checked for its length and not its last letter: something is
            // drawn at position 35 and nothing at 36.
            if (g.glyph == ~0ull) EXPECT_NE(got, 0u) << g.x << "," << g.y;
            else EXPECT_EQ(got, g.glyph) << g.x << "," << g.y;
        }
    }
}
