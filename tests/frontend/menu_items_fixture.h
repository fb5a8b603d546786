// The port's menu over recording fakes of the window, the presenter, the
// audio stream and the browser, with the settings file in a scratch
// directory and SDL's dummy video driver.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <string>
#include <vector>

#include "frontend/menu_items.h"

struct MenuFakes {
    std::vector<std::string> calls;  // "reset_size", "fullscreen 1", "vsync 0", ...
    bool audio_fails = false;
    bool url_fails = false;
    std::vector<std::string> urls;
    int audio_streams = 0;  // open fake streams
};
extern MenuFakes g_fakes;

class MenuItems : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts the cursor on a table row (its category page open).
    void select(int row);
    // Steps the selected row left (-1) or right (+1), or accepts it (0).
    void step(int dir);
    void accept();
    int value(int row);
    std::string row_label(int row);  // the label the menu shows for an action
    int count(const std::string& call) const;
    std::string ini() const;  // the settings file's text ("" when missing)
    SettingsMenu* m() const { return menu_current(); }
    std::string dir_, ini_path_;
};

// Key and button events pushed through SDL and drained by the loop's dispatch.
void push_key(SDL_Keycode key, bool down = true, bool repeat = false);
void push_button(int button);
