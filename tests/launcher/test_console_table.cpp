// The console table row by row, and the port descriptor's defaults and
// clamps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "launcher/launcher_descriptor.h"

namespace {

// Checks the built-in console table against a copy written out by hand, then the accessors that
// turn a raw launcher descriptor into usable values. Lists are flattened to comma-joined text, so
// one string comparison covers their content, order and length. Expected rows pair with the table
// by position, which makes the table's order part of what is tested. The descriptor tests each
// start from a zeroed struct and set only the fields they need.
std::string join(const char* const* list, int count) {
    std::string out;
    // A negative count means the list ends at a null pointer; otherwise exactly count entries are
    // read. A null list gives an empty string.
    for (int i = 0; list && (count < 0 ? list[i] != nullptr : i < count); ++i) {
        if (!out.empty()) out += ",";
        out += list[i];
    }
    return out;
}

// Writes each input as name=index from the stored index, not the loop counter, so a row with the
// right names but wrong numbers still fails.
std::string inputs(const ConsoleDescriptor& c) {
    std::string out;
    for (int i = 0; i < c.input_count; ++i) {
        if (!out.empty()) out += ",";
        out += std::string(c.inputs[i].name) + "=" + std::to_string(c.inputs[i].index);
    }
    return out;
}

// Shared by the vb, smsgg, nds and snes rows.
const char* k_snes_set = "Up=0,Down=1,Left=2,Right=3,A=4,B=5,X=6,Y=7,L=8,R=9,Start=10,Select=11";
// Shared by gbc, gb and nes. Start is 6 here but 8 in the gba set, because L and R come before it
// there.
const char* k_gb_set = "Up=0,Down=1,Left=2,Right=3,A=4,B=5,Start=6,Select=7";
const char* k_gba_set = "Up=0,Down=1,Left=2,Right=3,A=4,B=5,L=6,R=7,Start=8,Select=9";
// Start sits at 7, ahead of X, Y, Z and Mode, so the first eight entries form the complete
// 3-button pad.
const char* k_genesis_set = "Up=0,Down=1,Left=2,Right=3,A=4,B=5,C=6,Start=7,X=8,Y=9,Z=10,Mode=11";
const char* k_n64_set =
    "A=0,B=1,Z=2,Start=3,D-Pad Up=4,D-Pad Down=5,D-Pad Left=6,D-Pad Right=7,L=8,R=9,C-Up=10,C-Down=11,"
    "C-Left=12,C-Right=13,Stick Up=14,Stick Down=15,Stick Left=16,Stick Right=17";
// At 24 entries this is the longest set, and it reaches the limit checked for every row.
const char* k_psx_set =
    "Up=0,Down=1,Left=2,Right=3,Triangle=4,Circle=5,Cross=6,Square=7,L1=8,L2=9,R1=10,R2=11,L3=12,R3=13,"
    "Start=14,Select=15,L-Stick Up=16,L-Stick Down=17,L-Stick Left=18,L-Stick Right=19,R-Stick Up=20,"
    "R-Stick Down=21,R-Stick Left=22,R-Stick Right=23";

// One expected table row. The initializers below are positional, so a field added or moved here
// has to be added or moved in all eleven rows.
struct Row {
    const char* id;
    const char* display;
    const char* inputs;
    const char* pad;
    // slots is the result of console_keyboard_slots, not a stored field: kind 2 gives two slots,
    // kinds 0 and 1 give one. disc is compared with two table fields, disc_identity and
    // disc_checklist.
    int kbd, slots, pak, save, cells, disc;
    // One bit for each hotkey: 2047 is 0x7FF, the first eleven, and 0 offers none.
    uint32_t mask;
    const char* dashboard;
    const char* settings;
    const char* patterns;
    const char* filter;
    // Null and empty are different answers: n64 has an empty name, while vb has none at all.
    const char* brand;  // "(null)" for none given
    int screen_models, fixed_rate, gamepad_column, memcards;
};

// The eleven rows in table order.
const Row k_rows[] = {
    {"vb", "VIRTUAL BOY", k_snes_set, "pad.tga", 0, 1, 0, 0, 0, 0, 2047, "game,controller", "video,audio,hotkeys", "",
     "(null)", "(null)", 0, 0, 0, 0},
    {"smsgg", "MASTER SYSTEM", k_snes_set, "pad.tga", 0, 1, 0, 0, 0, 0, 2047, "game,controller",
     "video,audio,hotkeys", "", "(null)", "(null)", 0, 0, 0, 0},
    {"nds", "NINTENDO DS", k_snes_set, "pad_nds.tga", 0, 1, 0, 0, 0, 0, 0, "game,controller,identity",
     "video,audio,input", "*.nds,*.srl", "Nintendo DS ROM (.nds .srl)", "brand_nds.tga", 0, 1, 0, 0},
    {"gbc", "GAME BOY COLOR", k_gb_set, "pad_gbc.tga", 2, 2, 0, 1, 0, 0, 0, "game,controller", "video,audio",
     "*.gb,*.gbc,*.sgb", "Game Boy Color ROM (.gbc/.gb)", "brand_gbc.tga", 7, 0, 0, 0},
    {"gb", "GAME BOY", k_gb_set, "pad_gb.tga", 2, 2, 0, 1, 0, 0, 0, "game,controller", "video,audio",
     "*.gb,*.gbc,*.sgb", "Game Boy ROM (.gb/.gbc)", "brand_gb.tga", 7, 0, 0, 0},
    {"genesis", "SEGA GENESIS", k_genesis_set, "pad_genesis.tga", 1, 1, 0, 1, 1, 0, 0, "game,controller",
     "video,audio", "*.bin,*.md,*.gen,*.smd", "Sega Genesis ROM (.bin/.md/.gen/.smd)", "brand_genesis.tga", 0, 0, 1,
     0},
    {"nes", "NINTENDO ENTERTAINMENT SYSTEM", k_gb_set, "pad_nes.tga", 0, 1, 0, 1, 0, 0, 0, "game,controller",
     "video,audio,system", "*.nes", "NES ROM (.nes)", "brand_nes.tga", 0, 1, 0, 0},
    {"n64", "NINTENDO 64", k_n64_set, "pad_n64.tga", 1, 1, 1, 1, 0, 0, 0, "game,controller,tpak", "video,audio",
     "*.z64,*.n64,*.v64", "N64 ROM (.z64 .n64 .v64)", "", 0, 0, 1, 0},
    {"gba", "GAME BOY ADVANCE", k_gba_set, "pad_gba.tga", 0, 1, 0, 1, 0, 0, 1013, "game,controller",
     "video,audio,system,solar,hotkeys", "*.gba,*.agb,*.bin", "Game Boy Advance ROM (.gba)", "(null)", 5, 0, 0, 0},
    {"psx", "PLAYSTATION", k_psx_set, "pad.tga", 2, 2, 0, 2, 0, 1, 0x2C391, "game,controller,save",
     "video,audio,input,system,hotkeys", "*.cue,*.bin,*.car,*.sbi,*.chd",
     "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)", "brand_psx.tga", 0, 0, 0, 2},
    {"snes", "SUPER NINTENDO", k_snes_set, "pad.tga", 1, 1, 0, 1, 0, 0, 0xC7FF, "game,controller",
     "video,audio,hotkeys", "*.sfc,*.smc,*.fig,*.swc", "SNES ROM (.sfc .smc .fig .swc)", "(null)", 0, 0, 1, 0},
};

TEST(ConsoleTable, ElevenRows) {
    int count = 0;
    const ConsoleDescriptor* t = launcher_consoles(&count);
    // Must stop the test on a mismatch, since the loop uses the same index into k_rows, which
    // holds eleven entries.
    ASSERT_EQ(count, 11);
    for (int i = 0; i < count; ++i) {
        const ConsoleDescriptor& c = t[i];
        const Row& r = k_rows[i];
        // Adds the console's id to any failure inside the loop, where the line number alone would
        // not tell the rows apart.
        SCOPED_TRACE(r.id);
        EXPECT_STREQ(c.id, r.id);
        EXPECT_STREQ(c.display_name, r.display);
        EXPECT_EQ(inputs(c), r.inputs);
        EXPECT_STREQ(c.pad_image, r.pad);
        EXPECT_EQ(c.keyboard_binding_kind, r.kbd);
        EXPECT_EQ(console_keyboard_slots(&c), r.slots);
        EXPECT_EQ(c.pak_support, r.pak);
        EXPECT_EQ(c.save_panel, r.save);
        EXPECT_EQ(c.widescreen_cells, r.cells);
        EXPECT_EQ(c.disc_identity, r.disc);
        EXPECT_EQ(c.disc_checklist, r.disc);
        EXPECT_EQ(c.hotkey_mask, r.mask);
        EXPECT_EQ(join(c.dashboard_panels, -1), r.dashboard);
        EXPECT_EQ(join(c.settings_panels, -1), r.settings);
        EXPECT_EQ(join(c.controller_panels, -1), "controller_config");
        // Patterns are read by their stored count, unlike the panel lists above, which end at a
        // null pointer.
        EXPECT_EQ(join(c.patterns, c.pattern_count), r.patterns);
        // Null is turned into the text "(null)" so that it cannot pass for an empty string.
        EXPECT_STREQ(c.filter_label ? c.filter_label : "(null)", r.filter);
        EXPECT_STREQ(c.brand_image ? c.brand_image : "(null)", r.brand);
        EXPECT_EQ(c.screen_model_count, r.screen_models);
        EXPECT_EQ(c.fixed_sample_rate, r.fixed_rate);
        EXPECT_EQ(c.gamepad_column, r.gamepad_column);
        EXPECT_EQ(c.memcard_count, r.memcards);
        // Both callbacks must be null in the built-in rows.
        EXPECT_EQ(c.memcard_status, nullptr);
        EXPECT_EQ(c.identify, nullptr);
        EXPECT_LE(c.input_count, 24);
    }
}

TEST(ConsoleTable, AddedFieldsOfSingleRows) {
    int count = 0;
    const ConsoleDescriptor* t = launcher_consoles(&count);
    // Finds a row by id, so these checks do not depend on table order. An unknown id records a
    // failure and yields a zeroed row, which is static because the lambda returns a reference.
    auto row = [&](const char* id) -> const ConsoleDescriptor& {
        for (int i = 0; i < count; ++i)
            if (std::strcmp(t[i].id, id) == 0) return t[i];
        static ConsoleDescriptor none{};
        ADD_FAILURE() << id;
        return none;
    };
    const ConsoleDescriptor& genesis = row("genesis");
    // Asserted first, because entries 0 and 1 are read next.
    ASSERT_EQ(genesis.device_kind_count, 2);
    EXPECT_EQ(genesis.device_kind_list[0].id, 0);
    EXPECT_STREQ(genesis.device_kind_list[0].name, "3-Button");
    // Eight inputs are Up=0 to Start=7 of the genesis set; the 6-button kind below takes all
    // twelve.
    EXPECT_EQ(genesis.device_kind_list[0].input_count, 8);
    EXPECT_STREQ(genesis.device_kind_list[1].name, "6-Button");
    EXPECT_EQ(genesis.device_kind_list[1].input_count, 12);

    const ConsoleDescriptor& psx = row("psx");
    EXPECT_STREQ(psx.pad_image_analog, "pad_analog.tga");
    EXPECT_STREQ(psx.pad_image_digital, "pad_digital.tga");

    const ConsoleDescriptor& n64 = row("n64");
    EXPECT_STREQ(n64.wordmark_image, "wordmark_n64.tga");
    // The product bounds the loop below: 3 columns by 6 rows give 18 cells.
    ASSERT_EQ(n64.layout_columns * n64.layout_rows, 18);
    EXPECT_EQ(n64.layout_columns, 3);
    // Each cell holds an input index, and every index from 0 to 17 appears once. The D-Pad (4 to
    // 7) comes first, then A, B, Z and Start, the stick, the C buttons, and L and R.
    const int n64_layout[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(n64.binding_layout[i], n64_layout[i]) << i;

    const ConsoleDescriptor& snes = row("snes");
    EXPECT_EQ(snes.layout_columns, 3);
    EXPECT_EQ(snes.layout_rows, 4);
    // Twelve cells in plain input order, so each cell's index equals its position.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(snes.binding_layout[i], i);

    EXPECT_EQ(join(row("nes").renderer_labels, 2), "Accelerated,Software");
    EXPECT_EQ(join(row("gba").screen_models, 5), "Raw,Unlit,Frontlit,Backlit,Classic");
    EXPECT_EQ(join(row("gb").screen_models, 7),
              "DMG,Game Boy Pocket,Game Boy Light,Black & White,Amber (Phosphor),Super Game Boy,"
              "Super Game Boy (No Border)");
    // Compares pointers: both rows must share one list, not merely hold equal text.
    EXPECT_EQ(row("gbc").screen_models, row("gb").screen_models);
    // Without a console every hotkey of the first eleven is offered.
    EXPECT_EQ(console_hotkey_mask(nullptr), 0x7FFu);
    // A console's own mask replaces the default. 0xC7FF is the first eleven bits plus bits 14 and
    // 15.
    EXPECT_EQ(console_hotkey_mask(&snes), 0xC7FFu);
    EXPECT_EQ(console_keyboard_slots(nullptr), 1);
}

// Every picture a console row names is one the art script draws (when
// this machine could draw at all): a row whose header picture is missing
// shows no mark where every other row shows one.
TEST(ConsoleTable, EveryNamedPictureIsDrawn) {
    const std::string img = std::string(ZEP_TEST_ASSETS) + "/img/";
    struct stat st{};
    // One picture stands for the whole set: if it is absent, the test is skipped rather than
    // failing for each console.
    if (stat((img + "brand_mark.tga").c_str(), &st) != 0) GTEST_SKIP() << "the launcher's pictures were not made here";
    int count = 0;
    const ConsoleDescriptor* t = launcher_consoles(&count);
    for (int i = 0; i < count; ++i) {
        const ConsoleDescriptor& c = t[i];
        // A null pad or brand name is replaced by the general picture, so those two files must
        // exist as well.
        const char* names[] = {c.pad_image ? c.pad_image : "pad.tga", c.pad_image_analog, c.pad_image_digital,
                               c.brand_image ? c.brand_image : "brand_mark.tga", c.wordmark_image};
        for (const char* n : names) {
            // The remaining nulls and empty names mean no picture. The empty brand of n64 is
            // skipped here, while a null brand was already replaced above.
            if (!n || !*n) continue;
            EXPECT_EQ(stat((img + n).c_str(), &st), 0) << c.id << ": " << n;
        }
    }
}

TEST(Descriptor, AllZeroGivesDefaults) {
    const LauncherDescriptor d{};
    EXPECT_STREQ(descriptor_title(&d), "Unknown Game");
    EXPECT_STREQ(descriptor_subtitle(&d), "");
    EXPECT_STREQ(descriptor_media_noun(&d), "ROM");
    EXPECT_STREQ(descriptor_media_path_file(&d), "rom.cfg");
    EXPECT_STREQ(descriptor_password_label(&d), "Password");
    // Zero means not set, so it gives 2 players and not the lower limit of 1.
    EXPECT_EQ(descriptor_players(&d), 2);
    EXPECT_EQ(descriptor_pak_count(&d), 0);
    EXPECT_EQ(descriptor_shortcut_count(&d), 0);
    EXPECT_EQ(descriptor_profile_count(&d), 0);
    EXPECT_EQ(descriptor_disc_count(&d), 0);
    EXPECT_EQ(descriptor_password_save_size(&d), 2048);
    EXPECT_EQ(descriptor_fast_forward_min(&d), 2);
    // The maximum is raised to the minimum, which itself defaults to 2.
    EXPECT_EQ(descriptor_fast_forward_max(&d), 2);
    // The stored shortcut number counts from 1, so 0 means none and comes back as -1.
    EXPECT_EQ(descriptor_chord_shortcut(&d), -1);
    EXPECT_FALSE(descriptor_is_snes(&d));
    EXPECT_FALSE(descriptor_is_snes(nullptr));
}

TEST(Descriptor, CountsAreClamped) {
    struct Case {
        int players, expect;
    };
    // Limits are 1 and 8: 9 becomes 8 and -3 becomes 1, while 0 takes the default of 2.
    for (Case c : {Case{9, 8}, Case{-3, 1}, Case{0, 2}, Case{1, 1}, Case{8, 8}}) {
        LauncherDescriptor d{};
        d.players = c.players;
        EXPECT_EQ(descriptor_players(&d), c.expect) << c.players;
    }
    LauncherDescriptor d{};
    d.pak_count = 7;
    d.shortcut_count = 12;
    d.profile_count = 20;
    d.fast_forward_min = 3;
    d.fast_forward_max = 1;
    d.chord_shortcut = 8;
    // An empty string counts as not set, just like null, and gets the default text.
    d.media_path_file = "";
    d.password_label = "";
    EXPECT_EQ(descriptor_pak_count(&d), 4);
    EXPECT_EQ(descriptor_shortcut_count(&d), 8);
    EXPECT_EQ(descriptor_profile_count(&d), 16);
    EXPECT_EQ(descriptor_fast_forward_min(&d), 3);
    EXPECT_EQ(descriptor_fast_forward_max(&d), 3);  // never below the minimum
    // Stored 8 becomes index 7, the last of the eight shortcuts left after 12 was clamped.
    EXPECT_EQ(descriptor_chord_shortcut(&d), 7);
    EXPECT_STREQ(descriptor_media_path_file(&d), "rom.cfg");
    EXPECT_STREQ(descriptor_password_label(&d), "Password");
    d.chord_shortcut = 9;  // beyond the shortcut count
    // Stored 9 would be index 8, past the last shortcut. It is dropped to -1 rather than clamped
    // to a neighbour.
    EXPECT_EQ(descriptor_chord_shortcut(&d), -1);
    d.pak_count = -2;
    EXPECT_EQ(descriptor_pak_count(&d), 0);
}

TEST(Descriptor, DiscListStopsAtFirstEmptyPath) {
    // Only the path decides. The second entry counts despite its number 0 and null label; the
    // third has an empty path and ends the list, so the last two are not counted.
    const LauncherDiscEntry discs[] = {
        {1, "Disc One", "/games/one.cue"}, {0, nullptr, "/games/two.cue"}, {3, nullptr, ""},
        {4, nullptr, "/games/four.cue"},   {5, nullptr, "/games/five.cue"},
    };
    LauncherDescriptor d{};
    d.discs = discs;
    d.disc_count = 5;
    EXPECT_EQ(descriptor_disc_count(&d), 2);
    // The stored count is still an upper limit, even though the second entry has a path.
    d.disc_count = 1;
    EXPECT_EQ(descriptor_disc_count(&d), 1);
}

TEST(Descriptor, SnesNameAndCaseFolding) {
    struct Case {
        const char* name;
        bool snes;
    };
    const Case cases[] = {
        {"SUPER NINTENDO", true}, {"super nintendo", true}, {"Super Nintendo", true},
        {"SUPER NINTENDO 2", false}, {"SUPER NINTEND", false}, {"PLAYSTATION", false}, {nullptr, false},
    };
    for (const Case& c : cases) {
        LauncherDescriptor d{};
        d.platform_name = c.name;
        EXPECT_EQ(descriptor_is_snes(&d), c.snes) << (c.name ? c.name : "(null)");
    }
    EXPECT_TRUE(text_ieq("WindowScale", "windowscale"));
    EXPECT_TRUE(text_ieq("", ""));
    // A prefix is not a match; both strings must end together.
    EXPECT_FALSE(text_ieq("Window", "WindowScale"));
    EXPECT_FALSE(text_ieq("a", nullptr));
    // Only ASCII letters fold: '[' and '{' differ from their neighbours.
    EXPECT_FALSE(text_ieq("[", "{"));
    // These are the UTF-8 bytes of an accented capital and its small letter. They differ by 0x20,
    // as ASCII cases do, yet must stay distinct.
    EXPECT_FALSE(text_ieq("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
