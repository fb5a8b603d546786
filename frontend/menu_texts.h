// The words of the port's own menu rows that are this port's to choose: the
// level names, the author row, the About text and the two addresses.
// Every level name stays within 30 characters so that the Start row's
// "Start %s  [Enter/A]" fits its 48 bytes.
#pragma once

constexpr int MENU_LEVEL_COUNT = 14;  // ten levels, one bonus game, a second in three parts

inline constexpr const char* k_level_names[MENU_LEVEL_COUNT] = {
    "Level 1", "Level 2", "Level 3", "Level 4",     "Level 5",     "Level 6",     "Level 7",
    "Level 8", "Level 9", "Level 10", "Bonus Vault", "Bonus Trial 1", "Bonus Trial 2", "Bonus Trial 3",
};

inline constexpr const char* k_menu_author_label = "By the Zep port team";
// The port has no web pages: the rows open what everyone who built it has,
// the README and the source folder it was built from (menu_items.cpp).
extern const char k_menu_author_url[];
extern const char k_menu_source_url[];

inline constexpr const char* k_menu_about_title = "Why this port exists";
inline constexpr const char* k_menu_about_text =
    "This port lets the game run natively on a modern\n"
    "desktop from your own cartridge image: a wider\n"
    "picture, sharper Mode 7, rebindable controls and a\n"
    "practice mode, without changing how it plays.";
