// The port's 38 menu rows, their values, what each change and action does,
// and the labels built at run time.
#include "frontend/menu_items.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstring>

#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/menu_links.h"
#include "frontend/menu_texts.h"

// The index is the value of the shader row, and the path is what the settings store. Entry 0 is
// the off state, which shader_choice_of handles before it compares paths.
const ShaderChoice k_shader_choices[SHADER_PRESET_COUNT] = {
    {"", "off"},
    {"assets/shaders/crt-soft.glslp", "CRT"},
    {"assets/shaders/lcd-grid.glslp", "LCD grid"},
    {"assets/shaders/sharp.glslp", "Sharpen"},
    {"assets/shaders/warm-composite.glslp", "Composite"},
};

// Holds the items together with the label buffers they point to. Static storage keeps those
// pointers valid for the whole run.
static MenuPort s_menu_port;
MenuPort* menu_port() { return &s_menu_port; }

// Both addresses are put together at compile time from the source folder's path, so they name the
// folder the program was built from.
const char k_menu_author_url[] = "file://" ZEP_PROGRAM_SOURCE_DIR "/README.md";
const char k_menu_source_url[] = "file://" ZEP_PROGRAM_SOURCE_DIR;

namespace {

// In these tables the position of a label is the row's value, so reordering one changes what a
// stored setting means. The HD table is the exception: port_get_value and port_set_value convert
// between its index and the stored factor.
const char* const k_aspect_labels[] = {"4:3 TV", "8:7 pixel", "1:1"};
const char* const k_hd_labels[] = {"off", "2x", "3x", "4x"};
const char* const k_widescreen_labels[] = {"off", "16:9", "21:9", "fit window"};
const char* const k_hud_labels[] = {"in place", "at the edges"};
const char* const k_enemy_labels[] = {"as the game", "out of view"};
const char* const k_invul_labels[] = {"Off", "Infinite health", "Infinite lives"};
// Same order as the binding rows and the bits of the controller word: index 4 is Up, which
// input_poll_pad sets as bit 4. Turbo comes last and has no bit in that word.
const char* const k_row_names[SETTINGS_BINDING_ROWS] = {"B", "Y",    "Select", "Start", "Up", "Down", "Left",
                                                        "Right", "A", "X", "L", "R", "Turbo"};
// Indexed by SDL's gamepad button number, starting with the four face buttons by position.
// binding_button_label asks SDL for numbers past the end.
const char* const k_button_labels[] = {"Bottom", "Right", "Left",  "Top",  "Back",   "Guide",  "Start",  "L3",
                                       "R3",     "LB",    "RB",    "D-Up", "D-Down", "D-Left", "D-Right"};

constexpr const char* k_bind_help = "Enter, then the new key or button.";
constexpr const char* k_now_start = "Now Enter/A on Start";
constexpr const char* k_cannot_write = "Cannot write the ini";

// A toggle is stored as a number from 0 to 1 with step 1 and has no label table.
SettingsMenuItem toggle(const char* id, const char* path, const char* label, const char* help) {
    return {id, path, label, help, SETTINGS_ITEM_TOGGLE, 0, 1, 1, nullptr, 0, nullptr};
}
SettingsMenuItem range(const char* id, const char* path, const char* label, const char* help, int lo, int hi,
                       int step) {
    return {id, path, label, help, SETTINGS_ITEM_RANGE, lo, hi, step, nullptr, 0, nullptr};
}
// N comes from the array itself, so the highest value follows the table: three labels give 0 to 2.
// The item keeps a pointer to the labels, so the array must outlive it.
template <size_t N>
SettingsMenuItem choice(const char* id, const char* path, const char* label, const char* help,
                        const char* const (&labels)[N]) {
    return {id, path, label, help, SETTINGS_ITEM_CHOICE, 0, int32_t(N) - 1, 1, labels, N, nullptr};
}
SettingsMenuItem action(const char* id, const char* path, const char* label, const char* help) {
    return {id, path, label, help, SETTINGS_ITEM_ACTION, 0, 0, 0, nullptr, 0, nullptr};
}

// Identifies a row by its address inside the item array, so a copy of an item is not recognised.
// Null or a foreign pointer gives -1, which matches no row in the switches below.
int row_of(const SettingsMenuItem* item) {
    if (!item || item < s_menu_port.items || item >= s_menu_port.items + MENU_ITEM_COUNT) return -1;
    return static_cast<int>(item - s_menu_port.items);
}

// Paths are compared exactly. One that matches no preset gives SHADER_PRESET_COUNT, the index of
// the extra "custom" label.
int shader_choice_of(const char* shader) {
    if (!shader[0]) return 0;
    for (int i = 1; i < SHADER_PRESET_COUNT; ++i)
        if (!strcmp(shader, k_shader_choices[i].path)) return i;
    return SHADER_PRESET_COUNT;
}

// The setting counts only while the loop's pacing flag is set as well.
int effective_vsync() { return (settings_current()->vsync && loop_state()->pacing) ? 1 : 0; }

void menu_notice(const char* text) { settings_menu_notice(s_menu_port.menu, text); }

// Reads the current record, so settings_apply must have run before this for a change to reach the
// presenter.
void reconfigure_presenter() {
    const FrontendSettings* s = settings_current();
    menu_items_ops()->presenter_configure(s->shader, s->aspect, s->smooth);
}

// Turning sound on or off from the menu; 0 when the stream could not open.
int apply_audio(int on) {
    // The wish is recorded before the stream is opened, and taken back if opening fails, so the
    // toggle then shows off again. The stream pointer decides whether there is anything to open or
    // close, so asking for the present state again does neither.
    FrontendSettings next = *settings_current();
    next.audio = on;
    settings_apply(&next);
    if (on && !loop_state()->audio) {
        loop_state()->audio = menu_items_ops()->audio_open(settings_current()->audio_rate);
        if (!loop_state()->audio) {
            fprintf(stderr, "audio: %s\n", SDL_GetError());
            next.audio = 0;
            settings_apply(&next);
            return 0;
        }
    } else if (!on && loop_state()->audio) {
        menu_items_ops()->audio_close(loop_state()->audio);
        loop_state()->audio = nullptr;
    }
    return 1;
}

}  // namespace

void menu_address_lines(const char* url, char* out, size_t size) {
    if (!size) return;
    size_t n = 0, col = 0;
    // Keeps one byte back for the terminator. Once the buffer is full further characters are
    // dropped, while the loop still runs to the end of the address.
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    // Pieces end after each slash; a piece that does not fit the line starts
    // the next one, and a piece longer than a whole line is cut.
    for (const char* p = url; *p;) {
        const char* slash = strchr(p, '/');
        size_t piece = slash ? size_t(slash - p) + 1 : strlen(p);
        if (col > 0 && col + piece > MENU_ADDRESS_LINE) {
            put('\n');
            col = 0;
        }
        for (; piece > 0; --piece, ++p) {
            // Reached only inside a piece longer than a whole line, since a shorter one has
            // already been moved to a fresh line. Testing before the character is written avoids a
            // line break with nothing after it.
            if (col == MENU_ADDRESS_LINE) {
                put('\n');
                col = 0;
            }
            put(*p);
            ++col;
        }
    }
    out[n] = '\0';
}

// Returns 1 when the hook reports success, and then also clears an address left in the box by an
// earlier failure. A missing hook counts as a failure.
int menu_open_address(const char* url) {
    SettingsMenu* menu = s_menu_port.menu;
    if (menu_items_ops()->open_url && menu_items_ops()->open_url(url)) {
        if (menu) settings_menu_set_overlay(menu, "", "");
        return 1;
    }
    // The address is all the user needs to open it by hand; the notice has
    // no room for it, the box above the menu does (until the menu closes).
    menu_notice("Cannot open the browser");
    // The 20 bytes held back cover the 17 characters of the heading and its line break, so the
    // address lines are not cut a second time when the body is put together.
    char body[SETTINGS_MENU_OVERLAY_BODY_CAP], lines[SETTINGS_MENU_OVERLAY_BODY_CAP - 20];
    menu_address_lines(url, lines, sizeof lines);
    snprintf(body, sizeof body, "Open it by hand:\n%s", lines);
    if (menu) settings_menu_set_overlay(menu, "Cannot open the browser", body);
    fprintf(stderr, "Cannot open the browser; open %s by hand\n", url);
    return 0;
}

// Fills the item table from the current settings, so those must be loaded first. The position in
// the table is the row number used by the MENU_ROW constants; a row that is moved needs its
// constant changed too. The start and binding rows point to text buffers, so formatting these
// again updates the menu without rebuilding the table.
void menu_items_prepare() {
    MenuPort& p = s_menu_port;
    SettingsMenuItem* t = p.items;
    t[0] = range("display.window_scale", "Display", "Window scale", "Window height, times 224 pixels.", 1, 8, 1);
    t[1] = toggle("zep.fullscreen", "Display", "Fullscreen", "Also F11 or Alt+Enter.");
    t[2] = toggle("zep.vsync", "Display", "Vsync", "Pace to the display, not the 60.1 Hz clock.");
    t[3] = choice("zep.aspect", "Display", "Aspect", "Picture shape: a TV, or square pixels.", k_aspect_labels);
    t[4] = range("display.menu_dim", "Display", "Game dimming", "How dark the game is behind the menu.", 0, 100, 10);
    t[5] = range("display.menu_opacity", "Display", "Menu opacity", "How solid the menu's background is.", 0, 100,
                 10);
    // The HD labels are a placeholder that gives the row its type; the table, count and maximum
    // are all replaced further down.
    t[6] = choice("zep.shader", "Graphics", "Shader", "Presets in assets/shaders.", k_hd_labels);  // labels below
    // Widescreen wins where both apply, so each help says so.
    t[7] = choice("zep.hd_mode7", "Graphics", "HD Mode 7",
                  "Mode 7 drawn finer. Not shown while Widescreen is on.", k_hd_labels);
    t[8] = choice("zep.widescreen", "Graphics", "Widescreen",
                  "Experimental. Levels drawn wider, others 4:3. HD Mode 7 not shown.",
                  k_widescreen_labels);
    t[9] = choice("zep.widescreen_hud", "Graphics", "Widescreen HUD", "Health, roar and lives in widescreen.",
                  k_hud_labels);
    t[10] = choice("zep.widescreen_enemies", "Graphics", "Widescreen enemies",
                   "Out of view: created beyond the wider picture. Changes the game.", k_enemy_labels);
    t[11] = toggle("graphics.linear_filter", "Graphics", "Smooth", "Bilinear filtering.");
    t[12] = toggle("graphics.integer_scale", "Graphics", "Integer scaling", "Whole multiples of the game's pixels.");
    t[13] = toggle("audio.enabled", "Audio", "Audio", "Sound on or off.");
    t[14] = range("audio.volume", "Audio", "Volume", "Percent.", 0, 100, 10);
    t[15] = choice("zep.level", "Level select", "Level", "Nothing happens until Start below.", k_level_names);
    t[16] = choice("zep.invul", "Level select", "Invulnerable", "The game's debug option. Applies on Start below.",
                   k_invul_labels);
    t[17] = action("zep.start_level", "Level select", p.start_label,
                   "Press Enter/A: restarts the game at that level.");
    t[18] = toggle("zep.practice", "Practice", "Practice mode", "Timer, lag, inputs, best times. F9 restarts.");
    // These rows fill the gap between 18 and 32. They share one id, so port_run_action tells them
    // apart by position.
    for (int r = 0; r < SETTINGS_BINDING_ROWS; ++r)
        t[MENU_ROW_BIND_FIRST + r] = action("zep.bind", "Controls", p.binding_labels[r], k_bind_help);
    t[32] = action("zep.reset_bindings", "Controls", "Reset defaults", "Default keys and gamepad buttons.");
    t[33] = action("system.resume", "System", "Resume", "Back to the game.");
    t[34] = action("system.quit", "System", "Quit", "Close the game. Press twice.");
    t[35] = action("zep.about", "About", k_menu_about_title, "Enter/A to read.");
    t[36] = action("zep.author", "About", k_menu_author_label, "Opens README.md of the source folder.");
    t[37] = action("zep.source", "About", "Source code", "Opens the folder it was built from.");

    // The shader choices: the presets, plus the configured path when it is none of them.
    for (int i = 0; i < SHADER_PRESET_COUNT; ++i) p.shader_labels[i] = k_shader_choices[i].label;
    p.shader_labels[SHADER_PRESET_COUNT] = "custom";
    size_t labels = SHADER_PRESET_COUNT;
    p.custom_shader[0] = '\0';
    // The extra choice exists only if the configured path was no preset when the table was built.
    // Its path is kept aside, so the user can try a preset and still go back to it.
    if (shader_choice_of(settings_current()->shader) == SHADER_PRESET_COUNT) {
        snprintf(p.custom_shader, sizeof p.custom_shader, "%s", settings_current()->shader);
        labels = SHADER_PRESET_COUNT + 1;
    }
    t[MENU_ROW_SHADER].choices = p.shader_labels;
    t[MENU_ROW_SHADER].choice_count = labels;
    // The maximum must follow the count: five presets give 4, and the custom entry makes it 5.
    t[MENU_ROW_SHADER].max = static_cast<int32_t>(labels) - 1;

    bindings_format_labels();
    start_label_format();
}

// Must run after each change of level_choice, since the label carries the level's name. A choice
// out of range shows the first level.
void start_label_format() {
    MenuPort& p = s_menu_port;
    const int level = (p.level_choice >= 0 && p.level_choice < MENU_LEVEL_COUNT) ? p.level_choice : 0;
    snprintf(p.start_label, sizeof p.start_label, "Start %s  [Enter/A]", k_level_names[level]);
}

// A number that neither the table nor SDL can name, such as -1 for no button, shows as a dash.
const char* binding_button_label(int button) {
    if (button >= 0 && button < static_cast<int>(sizeof k_button_labels / sizeof *k_button_labels))
        return k_button_labels[button];
    const char* s = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(button));
    return (s && s[0]) ? s : "-";
}

// Rebuilds the binding labels from the settings and the capture state, so it has to follow a
// change to either. A row reads like "A:  X  /  Bottom", the key first and then the gamepad
// button; the row being captured shows the prompt instead.
void bindings_format_labels() {
    for (int r = 0; r < SETTINGS_BINDING_ROWS; ++r) {
        char* out = s_menu_port.binding_labels[r];
        if (loop_state()->binding_capture == r) {
            snprintf(out, MENU_BINDING_LABEL_CAP, "%s:  press a key or button", k_row_names[r]);
            continue;
        }
        const char* key = SDL_GetKeyName(static_cast<SDL_Keycode>(settings_current()->keys[r]));
        snprintf(out, MENU_BINDING_LABEL_CAP, "%s:  %s  /  %s", k_row_names[r], key ? key : "",
                 binding_button_label(settings_current()->pads[r]));
    }
}

// Returns 0 for rows without a value, such as the actions, and leaves out untouched. A null out is
// allowed and just tells whether the row has a value.
int port_get_value(void*, const SettingsMenuItem* item, int* out) {
    const FrontendSettings& s = *settings_current();
    const int row = row_of(item);
    int v = 0;
    switch (row) {
    case MENU_ROW_SCALE: v = s.scale; break;
    case MENU_ROW_FULLSCREEN: v = s.fullscreen; break;
    case MENU_ROW_VSYNC: v = s.vsync; break;
    // Guards the label table, which has three entries: a stored value outside 0 to 2 shows as the
    // first one.
    case MENU_ROW_ASPECT: v = (s.aspect >= 0 && s.aspect <= 2) ? s.aspect : 0; break;
    case MENU_ROW_DIM: v = s.menu_dim; break;
    case MENU_ROW_OPACITY: v = s.menu_opacity; break;
    case MENU_ROW_SHADER: v = shader_choice_of(s.shader); break;
    // Stored as the factor (0 off, 2..4); a value the loader would have clamped shows at its clamp.
    case MENU_ROW_HD_MODE7: v = s.hd_mode7 < 2 ? 0 : (s.hd_mode7 > 4 ? 3 : s.hd_mode7 - 1); break;
    case MENU_ROW_WIDESCREEN: v = s.widescreen; break;
    case MENU_ROW_WIDESCREEN_HUD: v = s.widescreen_hud; break;
    case MENU_ROW_WIDESCREEN_ENEMIES: v = s.widescreen_enemies; break;
    case MENU_ROW_SMOOTH: v = s.smooth; break;
    case MENU_ROW_INTEGER_SCALE: v = s.integer_scale; break;
    case MENU_ROW_AUDIO: v = s.audio; break;
    case MENU_ROW_VOLUME: v = s.volume; break;
    case MENU_ROW_LEVEL: v = s_menu_port.level_choice; break;
    case MENU_ROW_INVUL: v = s_menu_port.invul_choice; break;
    case MENU_ROW_PRACTICE: v = s.speedrun; break;
    default: return 0;
    }
    if (out) *out = v;
    return 1;
}

// Changes a copy of the settings and applies it as a whole, then runs the hooks that belong to the
// row. Returns 1 when the change took effect in the settings, and 0 for the level and
// invulnerability choices, for unknown rows and for audio that could not open.
int port_set_value(void*, const SettingsMenuItem* item, int v) {
    FrontendSettings s = *settings_current();
    MenuPort& p = s_menu_port;
    const int row = row_of(item);
    switch (row) {
    case MENU_ROW_SCALE: s.scale = v; break;
    case MENU_ROW_FULLSCREEN: s.fullscreen = v; break;
    case MENU_ROW_VSYNC: s.vsync = v; break;
    case MENU_ROW_ASPECT: s.aspect = v; break;
    case MENU_ROW_DIM: s.menu_dim = v; break;
    case MENU_ROW_OPACITY: s.menu_opacity = v; break;
    case MENU_ROW_SHADER: {
        // The index just past the presets is the custom entry, so it takes the path kept by
        // menu_items_prepare.
        const char* path = (v >= 0 && v < SHADER_PRESET_COUNT) ? k_shader_choices[v].path : p.custom_shader;
        // Stops one byte short of the field, so a path that is too long is cut and the terminator
        // still fits.
        const size_t n = strnlen(path, sizeof s.shader - 1);
        memcpy(s.shader, path, n);
        s.shader[n] = '\0';
        break;
    }
    // Turns the index back into a factor: 0 stays off, 1 becomes 2 and 3 becomes 4. A factor of 1
    // is not produced, and port_get_value reads one as off.
    case MENU_ROW_HD_MODE7: s.hd_mode7 = v <= 0 ? 0 : v + 1; break;
    case MENU_ROW_WIDESCREEN: s.widescreen = v; break;  // settings_apply turns the renderer on or off
    case MENU_ROW_WIDESCREEN_HUD: s.widescreen_hud = v; break;
    case MENU_ROW_WIDESCREEN_ENEMIES: s.widescreen_enemies = v; break;
    case MENU_ROW_INTEGER_SCALE: s.integer_scale = v; break;
    case MENU_ROW_VOLUME: s.volume = v; break;
    case MENU_ROW_SMOOTH: s.smooth = v; break;
    case MENU_ROW_PRACTICE: s.speedrun = v; break;
    // Returns at once because apply_audio has applied its own copy. Going on to settings_apply
    // below would put the old audio value back from s.
    case MENU_ROW_AUDIO: return apply_audio(v);
    case MENU_ROW_LEVEL:
    case MENU_ROW_INVUL:
        // Only remembered for the Start row: nothing is saved, so "Saved" does not replace the hint.
        (row == MENU_ROW_LEVEL ? p.level_choice : p.invul_choice) = v;
        // The Start row names the chosen level, so its label is rebuilt before the notice points
        // to it.
        start_label_format();
        menu_notice(k_now_start);
        return 0;
    default: return 0;
    }
    settings_apply(&s);

    // Then the parts outside the record that follow the row; they read the record.
    switch (row) {
    case MENU_ROW_SCALE:
    case MENU_ROW_WIDESCREEN:
        // The window is resized only outside fullscreen; widescreen shares this case with the
        // scale.
        if (!s.fullscreen) menu_items_ops()->reset_size();
        break;
    case MENU_ROW_FULLSCREEN: menu_items_ops()->set_fullscreen(v != 0); break;
    // Passes the effective value, not v: with pacing off, switching the row on still sends 0.
    case MENU_ROW_VSYNC: menu_items_ops()->set_vsync(effective_vsync()); break;
    case MENU_ROW_ASPECT:
        reconfigure_presenter();
        if (!s.fullscreen) menu_items_ops()->reset_size();
        break;
    case MENU_ROW_DIM:
    // The rows hold percent and the menu takes fractions, so 30 becomes 0.3.
    case MENU_ROW_OPACITY: settings_menu_set_style(p.menu, s.menu_dim / 100.0f, s.menu_opacity / 100.0f); break;
    case MENU_ROW_SHADER:
        reconfigure_presenter();
        // Without a running GL presenter the new values are handed over but not applied here.
        if (p.gl_running) menu_items_ops()->presenter_apply();
        break;
    case MENU_ROW_HD_MODE7: menu_items_ops()->hd_mode7_bind(); break;
    case MENU_ROW_SMOOTH: reconfigure_presenter(); break;
    case MENU_ROW_PRACTICE:
        // Starts practice only when the row is switched on and the game has booted; switching it
        // off needs no call here.
        if (v && p.booted) practice_start();
        break;
    default: break;
    }
    return 1;
}

// Rows that act at once return 1. Those that wait for more input, open the About window or fail
// return 0.
int port_run_action(void*, const SettingsMenuItem* item) {
    const int row = row_of(item);
    if (row >= MENU_ROW_BIND_FIRST && row < MENU_ROW_BIND_FIRST + SETTINGS_BINDING_ROWS) {
        // Starts the capture and nothing else. The binding stays as it was until
        // binding_capture_finish stores the new one or binding_capture_cancel gives up.
        loop_state()->binding_capture = row - MENU_ROW_BIND_FIRST;
        bindings_format_labels();
        return 0;
    }
    switch (row) {
    case MENU_ROW_START:
        level_select(s_menu_port.level_choice);
        return 1;
    case MENU_ROW_RESET_BINDINGS: {
        FrontendSettings next = *settings_current();
        settings_reset_bindings(&next);
        settings_apply(&next);
        bindings_format_labels();
        // Saved here, so that a failed write is reported at once and the action returns 0. The
        // defaults are in force either way.
        if (settings_save()) return 1;
        menu_notice(k_cannot_write);
        return 0;
    }
    case MENU_ROW_RESUME:
        settings_menu_close(s_menu_port.menu);
        return 1;
    case MENU_ROW_QUIT:
        // The confirm call must agree before the running flag is cleared, so a first press leaves
        // the game going.
        if (!settings_menu_confirm(s_menu_port.menu, item, "Press again to quit")) return 0;
        loop_state()->running = 0;
        return 1;
    case MENU_ROW_ABOUT:
        // Sets a flag, which port_menu_open_changed clears whenever the menu opens or closes.
        loop_state()->about_shown = 1;
        return 0;
    case MENU_ROW_AUTHOR: return menu_open_address(k_menu_author_url);
    case MENU_ROW_SOURCE: return menu_open_address(k_menu_source_url);
    default: return 0;
    }
}

// Shader needs the GL presenter and About needs Dear ImGui, which draws its window. Other rows are
// enabled regardless.
int port_item_enabled(void*, const SettingsMenuItem* item) {
    const int row = row_of(item);
    if (row == MENU_ROW_SHADER) return s_menu_port.gl_running ? 1 : 0;
    if (row == MENU_ROW_ABOUT) return s_menu_port.imgui_running ? 1 : 0;
    return 1;
}

void port_settings_changed(void*) {
    if (!settings_save()) menu_notice(k_cannot_write);
}

void port_menu_open_changed(void*, int open) {
    loop_state()->menu_open = open;
    // A capture and the About window end with either change, so neither can carry over into the
    // next opening. The labels are formatted after this, or the row would keep its prompt.
    loop_state()->binding_capture = -1;
    loop_state()->about_shown = 0;
    bindings_format_labels();
    if (open) {
        input_clear_keyboard();  // nothing stays held behind the menu
        menu_host_keyboard_mode();
    } else {
        input_wait_release();  // the button that closed the menu must not reach the game
        // An address shown for opening by hand goes with the menu.
        if (s_menu_port.menu) settings_menu_set_overlay(s_menu_port.menu, "", "");
    }
}

// Stores a key or a gamepad button for the captured row and leaves the row's other binding alone.
// The same key may stay on several rows, since duplicates are not removed.
void binding_capture_finish(bool is_key, int32_t code) {
    const int row = loop_state()->binding_capture;
    // Cleared before the row is checked, so the capture is over even if the row is out of range
    // and nothing is stored.
    loop_state()->binding_capture = -1;
    if (row < 0 || row >= SETTINGS_BINDING_ROWS) return;
    FrontendSettings next = *settings_current();
    if (is_key) next.keys[row] = static_cast<uint32_t>(code);
    else next.pads[row] = code;
    settings_apply(&next);
    // Must come after settings_apply and before the notice, which shows this label as confirmation
    // of the new binding.
    bindings_format_labels();
    menu_notice(settings_save() ? s_menu_port.binding_labels[row] : k_cannot_write);
}

// Leaves the bindings as they were; the labels are rebuilt to take the prompt away.
void binding_capture_cancel() {
    loop_state()->binding_capture = -1;
    bindings_format_labels();
    menu_notice("Cancelled");
}
