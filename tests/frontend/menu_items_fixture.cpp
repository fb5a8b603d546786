/*
 * Runs the port's menu against fakes that log their calls as text in one global record instead of
 * touching a window, an audio device or a browser. SetUp installs the fakes, resets settings and
 * loop state, and only then creates the menu; TearDown frees the menu before putting the SDL
 * operations back. Tests move to a table row, step or accept it, or push SDL events, and then
 * compare the call log, the item values and the settings file.
 */
#include "menu_items_fixture.h"

#include <fstream>
#include <sstream>

#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "frontend_fixture.h"
#include "settings_edit.h"

MenuFakes g_fakes;

namespace {
// Fake streams are distinct non-null addresses that are never dereferenced.
alignas(8) char s_stream_tokens[4];

void f_fullscreen(bool on) { g_fakes.calls.push_back(std::string("fullscreen ") + (on ? "1" : "0")); }
void f_reset_size() { g_fakes.calls.push_back("reset_size"); }
void f_vsync(int i) { g_fakes.calls.push_back("vsync " + std::to_string(i)); }
void f_configure(const char* shader, int aspect, int smooth) {
    g_fakes.calls.push_back("configure " + std::string(shader) + " " + std::to_string(aspect) + " " +
                            std::to_string(smooth));
}
void f_apply() { g_fakes.calls.push_back("apply"); }
void f_widescreen(bool on) { g_fakes.calls.push_back(std::string("widescreen ") + (on ? "1" : "0")); }
// The value is read when the call arrives, not passed in, so the log shows the setting in force at
// the moment of the bind.
void f_hd() { g_fakes.calls.push_back("hd_mode7_bind " + std::to_string(settings_current()->hd_mode7)); }
SDL_AudioStream* f_audio_open(int rate) {
    g_fakes.calls.push_back("audio_open " + std::to_string(rate));
    // A refused open is logged too but leaves the stream count alone, so the count returns to 0
    // once successful opens and closes balance.
    if (g_fakes.audio_fails) {
        SDL_SetError("no playback device");
        return nullptr;
    }
    ++g_fakes.audio_streams;
    return reinterpret_cast<SDL_AudioStream*>(&s_stream_tokens[0]);
}
void f_audio_close(SDL_AudioStream*) {
    g_fakes.calls.push_back("audio_close");
    --g_fakes.audio_streams;
}
bool f_open_url(const char* url) {
    g_fakes.urls.push_back(url);
    return !g_fakes.url_fails;
}
const MenuItemOps k_fake_ops = {f_fullscreen, f_reset_size,  f_vsync,       f_configure, f_apply,
                                f_hd,         f_audio_open, f_audio_close, f_open_url};
// The renderer's switch, told by settings_apply.
const SettingsOwnersLink k_fake_owners = {.widescreen_enable = f_widescreen};
}  // namespace

void MenuItems::SetUp() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
    ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    g_fakes = MenuFakes{};
    menu_items_set_ops(&k_fake_ops);
    // The temporary editor applies the defaults at the end of this statement, before the owners
    // link is set, so this reset logs no widescreen call.
    settings_reset_defaults(SettingsEdit().get());
    settings_set_owners_link(&k_fake_owners);
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = scratch_dir((std::string("menu_items_") + t->name()).c_str());
    ini_path_ = dir_ + "/zep_sdl.ini";
    settings_set_path(ini_path_.c_str());
    loop_state()->running = 1;
    loop_state()->pacing = 1;
    loop_state()->menu_open = 0;
    loop_state()->binding_capture = -1;
    loop_state()->about_shown = 0;
    loop_state()->audio = nullptr;
    loop_state()->window = nullptr;
    menu_port()->level_choice = 0;
    menu_port()->invul_choice = 0;
    menu_port()->gl_running = true;
    menu_port()->imgui_running = false;
    menu_port()->booted = false;
    input_clear_keyboard();
    menu_items_prepare();
    ASSERT_TRUE(menu_create());
}

void MenuItems::TearDown() {
    menu_free();
    loop_state()->audio = nullptr;
    menu_items_set_ops(&k_menu_sdl_ops);
    settings_set_owners_link(nullptr);
    SDL_Quit();
}

void MenuItems::select(int row) {
    SettingsMenu* menu = m();
    settings_menu_open(menu);
    const char* path = menu_port()->items[row].path;
    size_t cat = 0;
    while (cat < menu->category_count && strcmp(menu->categories[cat], path) != 0) ++cat;
    ASSERT_LT(cat, menu->category_count) << path;
    settings_menu_select_category(menu, cat);
    // Walks back to the first row of the page, which relies on rows with one path being adjacent:
    // if rows 5 to 7 share a path, row 7 gives first 5 and cursor 2.
    int first = row;
    while (first > 0 && !strcmp(menu_port()->items[first - 1].path, path)) --first;
    menu->cursor = static_cast<size_t>(row - first);
    char name[8];
    // Confirms that the menu's own row order agrees with that arithmetic.
    ASSERT_EQ(settings_menu_row(menu, menu->cursor, name, sizeof name), &menu_port()->items[row]);
}

// Only a dir of 0 sets the third argument, which makes the call an accept.
void MenuItems::step(int dir) { settings_menu_activate(m(), dir, dir == 0, 0); }
void MenuItems::accept() { settings_menu_input(m(), SETTINGS_INPUT_ACCEPT, 1, 0); }

int MenuItems::value(int row) {
    int v = -1;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
    // void.
    EXPECT_TRUE(port_get_value(nullptr, &menu_port()->items[row], &v)) << row;
    return v;
}

std::string MenuItems::row_label(int row) { return menu_port()->items[row].label; }

int MenuItems::count(const std::string& call) const {
    int n = 0;
    // Whole strings are compared, so "vsync 1" does not count "vsync 10".
    for (const std::string& c : g_fakes.calls) n += c == call;
    return n;
}

std::string MenuItems::ini() const { return file_exists(ini_path_) ? read_text(ini_path_) : std::string(); }

void push_key(SDL_Keycode key, bool down, bool repeat) {
    SDL_Event e = {};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.key = key;
    e.key.down = down;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
    // Pumping here lets a test look at the effects as soon as this function returns.
    events_pump();
}

void push_button(int button) {
    SDL_Event e = {};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = static_cast<Uint8>(button);
    e.gbutton.down = true;
    SDL_PushEvent(&e);
    events_pump();
}
