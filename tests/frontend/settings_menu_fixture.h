// A recording stand-in for the port behind the settings menu: values by
// item, switchable failures, and a log of every callback the menu made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/settings_menu.h"

struct FakePort {
    const SettingsMenuItem* items = nullptr;
    size_t count = 0;
    std::vector<int> values;  // by item index
    std::vector<int> disabled;
    bool get_fails = false, set_fails = false, action_fails = false, text_fails = false;
    std::string text = "hello";
    // What the menu did.
    int get_calls = 0, set_calls = 0, changed_calls = 0;
    std::vector<int> sets;  // values passed to set_value
    std::vector<const SettingsMenuItem*> actions;
    std::vector<int> open_events;
    std::vector<std::string> commits;
    // An action may ask for the caller's confirmation as a port's Quit does.
    SettingsMenu* confirm_menu = nullptr;
    const char* confirm_prompt = nullptr;

    FakePort(const SettingsMenuItem* table, size_t n) : items(table), count(n), values(n, 0), disabled(n, 0) {}
    size_t index(const SettingsMenuItem* it) const { return static_cast<size_t>(it - items); }
    int& value(size_t i) { return values[i]; }
};

// A descriptor with every callback installed (title "The Amber Crown",
// root "Settings", platform "snes").
SettingsMenuDesc fake_port_desc(FakePort* port);

// A picture in a larger allocation with guard words right of every row and
// after the last, so writes outside the picture show.
struct GuardedPicture {
    int width, height, pitch_words;
    std::vector<uint32_t> words;
    static constexpr uint32_t GUARD = 0x5a5a5a5au;
    GuardedPicture(int w, int h, uint32_t fill, int pad = 3);
    uint32_t* pixels() { return words.data(); }
    int pitch_bytes() const { return pitch_words * 4; }
    uint32_t at(int x, int y) const { return words[static_cast<size_t>(y) * pitch_words + x]; }
    bool guards_intact() const;
};

// The 5x7 glyph at (x, y) read back from the picture: a bit per cell whose
// pixel has `colour`, in the font's layout (row r at bits 5r..5r+4, bit 4
// leftmost).
uint64_t read_glyph(const GuardedPicture& p, int x, int y, uint32_t colour, int scale = 1);

// One channel-wise alpha mix, as the view is to blend.
uint32_t mix(uint32_t colour, uint32_t old, int alpha);
