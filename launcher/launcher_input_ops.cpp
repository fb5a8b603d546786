// Input sources, capture and the Controller page's texts.
#include "launcher/launcher_input_ops.h"

#include <cstdio>
#include <cstring>

#include "launcher/launcher_model.h"

// Edits the input part of the model's settings and keeps the state of a running key or pad
// capture. A start function sets the capture flags, a store function writes the pressed code to
// the place they name, and a cancel function drops them. Storing doesn't end a capture: the caller
// must cancel it or, while mapping all, call launcher_capture_walk_next, which follows this table.
// The table holds each input index from 0 to 23 once. Player numbers out of range are clamped to
// 0..7, not refused.
const int32_t launcher_map_all_order[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                            20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

namespace {

int clamp_player(int p) { return p < 0 ? 0 : p > 7 ? 7 : p; }

// Without a console the count is 12, the number of names launcher_input_name knows. The cap of 24
// is the width of a player's binding row.
int console_inputs(const LauncherModel* m) {
    if (!m->console) return 12;
    const int n = m->console->input_count;
    return n < 0 ? 0 : n > 24 ? 24 : n;
}

// Tests against the console's count; store tests again with the count of the player's own device
// kind, which may differ.
bool valid_input(const LauncherModel* m, int i) { return i >= 0 && i < console_inputs(m); }

// A null source gives an empty text, and a long one is cut to fit with its terminator kept. size
// must not be 0.
void copy(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }

// Keyboard players get the D-Pad kind and pad players the analog one, where
// the port offers both choices and the console lists no kinds of its own.
void device_kind_rule(LauncherModel* m, int p) {
    if (!m->device_kinds_offered || !m->multitap_offered) return;
    if (m->console && m->console->device_kind_count > 0) return;
    const int s = m->settings.input_source[p];
    // Source 0 matches neither line, so a player set to none keeps the earlier kind.
    if (s == 1) m->settings.device_kind[p] = 2;
    if (s == 2) m->settings.device_kind[p] = 1;
}

// Clears the camera, shortcut and hotkey captures so that they don't compete with this one.
// capture_pad is left alone, so each caller sets it; anything else that differs from these
// defaults must be set after the call, or it is overwritten.
void arm(LauncherModel* m, int input) {
    m->capture_active = 1;
    m->capture_input = input;
    m->capture_alternate = 0;
    m->capture_mouse = 1;
    m->camera_capture = 0;
    m->shortcut_capture = 0;
    m->hotkey_capture = 0;
    m->capture_wait_release = 0;
}

bool pad_player(const LauncherModel* m) {
    const int p = clamp_player(m->configured_player);
    // A pad source without a GUID doesn't count, so mapping all inputs then listens to the
    // keyboard.
    return m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0];
}

}  // namespace

int launcher_player_input_count(const LauncherModel* m, int player) {
    if (!m) return 0;
    if (!m->console) return 12;
    int n = m->console->input_count;
    const ConsoleDescriptor* c = m->console;
    if (c->device_kind_list && c->device_kind_count > 0) {
        int p = clamp_player(player);
        // Only the kinds of players 0 and 1 are consulted: player 5 gets the count for player 1's
        // kind.
        if (p > 1) p = 1;
        const int kind = m->settings.device_kind[p];
        for (int i = 0; i < c->device_kind_count; ++i)
            if (c->device_kind_list[i].id == kind) {
                // The first entry with a matching id wins; if none matches, the console's own
                // count stays.
                n = c->device_kind_list[i].input_count;
                break;
            }
    }
    return n < 0 ? 0 : n > 24 ? 24 : n;
}

void launcher_player_source_cycle(LauncherModel* m, int player) {
    if (!m) return;
    const int p = clamp_player(player);
    int s = m->settings.input_source[p];
    // Brings a stored value of any size or sign into 0..2 before stepping: -1 becomes 2, and the
    // next source is then 0.
    s = ((s % 3) + 3) % 3;
    m->settings.input_source[p] = (s + 1) % 3;
    // Must follow the assignment, since the rule reads the new source.
    device_kind_rule(m, p);
}

void launcher_player_source_set(LauncherModel* m, int player, int source, int32_t id, const char* name,
                                const char* guid) {
    if (!m) return;
    const int p = clamp_player(player);
    // Out-of-range sources go to the nearest end, so 5 selects a gamepad and -1 selects none.
    source = source < 0 ? 0 : source > 2 ? 2 : source;
    m->settings.input_source[p] = source;
    if (source == 2) {
        m->pad_instance[p] = id;
        m->nes_pad[p] = id + 1;
        // Slots count from 1, which leaves 0 for no pad: device id 0 is stored as slot 1.
        m->settings.pad_slot[p] = id + 1;
        copy(m->pad_name[p], sizeof m->pad_name[p], name ? name : "Gamepad");
        copy(m->settings.pad_guid[p], sizeof m->settings.pad_guid[p], guid);
    } else {
        // Clears everything about the former pad, so that its name and GUID don't linger behind a
        // keyboard or an empty seat.
        m->pad_instance[p] = 0;
        m->nes_pad[p] = 0;
        m->settings.pad_slot[p] = 0;
        m->pad_name[p][0] = 0;
        m->settings.pad_guid[p][0] = 0;
    }
    device_kind_rule(m, p);
}

// Does nothing where no mouse is offered, even for with_mouse = false.
void launcher_player1_keyboard_set(LauncherModel* m, bool with_mouse) {
    if (!m || !m->mouse_offered) return;
    launcher_player_source_set(m, 0, 1, 0, nullptr, nullptr);
    m->settings.mouse_enabled = with_mouse ? 1 : 0;
}

void launcher_deadzone_set(LauncherModel* m, int player, int value) {
    if (!m) return;
    m->settings.deadzone[clamp_player(player)] = value < 0 ? 0 : value > 100 ? 100 : value;
}

void launcher_deadzone_adjust(LauncherModel* m, int player, int delta) {
    if (!m) return;
    const long v = static_cast<long>(m->settings.deadzone[clamp_player(player)]) + delta;
    // The sum is clamped before it is narrowed to int: 95 plus 10 gives 105 and is stored as 100.
    launcher_deadzone_set(m, player, v < 0 ? 0 : v > 100 ? 100 : static_cast<int>(v));
}

// Returns the value actually stored, so the caller can show the clamped figure: 0.9 comes back as
// 0.5. A null model gives 0.
float launcher_mouse_sensitivity_set(LauncherModel* m, float value) {
    if (!m) return 0.0f;
    if (!(value >= 0.01f)) value = 0.01f;  // NaN too
    if (value > 0.5f) value = 0.5f;
    m->settings.mouse_sensitivity = value;
    return value;
}

void launcher_mouse_invert_x_toggle(LauncherModel* m) {
    if (m) m->settings.mouse_invert_x = !m->settings.mouse_invert_x;
}
void launcher_mouse_invert_y_toggle(LauncherModel* m) {
    if (m) m->settings.mouse_invert_y = !m->settings.mouse_invert_y;
}

void launcher_mouse_button_set(LauncherModel* m, int button, int input) {
    if (!m || button < 0 || button > 2) return;
    m->settings.mouse_buttons[button] = input < 0 ? -1 : input;
}

float launcher_gyro_sensitivity_set(LauncherModel* m, float value) {
    if (!m) return 0.0f;
    // Where no gyro is offered the setting stays untouched and its current value is returned.
    if (!m->gyro_offered) return m->settings.gyro_sensitivity;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at
    // 0.25.
    if (!(value >= 0.25f)) value = 0.25f;
    if (value > 4.0f) value = 4.0f;
    m->settings.gyro_sensitivity = value;
    return value;
}

// Turning the option off takes effect at once. Turning it on only raises the question;
// launcher_skip_launcher_confirm writes the setting.
void launcher_skip_launcher_toggle(LauncherModel* m) {
    if (!m) return;
    if (m->settings.skip_launcher)
        m->settings.skip_launcher = 0;
    else
        m->skip_launcher_confirm = 1;
}
void launcher_skip_launcher_confirm(LauncherModel* m) {
    if (!m) return;
    m->settings.skip_launcher = 1;
    m->skip_launcher_confirm = 0;
}
void launcher_skip_launcher_cancel(LauncherModel* m) {
    if (m) m->skip_launcher_confirm = 0;
}

// A bad index leaves any running capture as it was.
void launcher_capture_key_start(LauncherModel* m, int input) {
    if (!m || !valid_input(m, input)) return;
    arm(m, input);
    m->capture_pad = 0;
}

void launcher_capture_start(LauncherModel* m, int input, int slot) {
    if (!m || !valid_input(m, input)) return;
    arm(m, input);
    // Comes after arm, which resets it to 0. Any slot other than 1 means the first.
    m->capture_alternate = slot == 1 ? 1 : 0;
    m->capture_pad = 0;
}

void launcher_capture_pad_start(LauncherModel* m, int input) {
    if (!m) return;
    if (valid_input(m, input)) {
        arm(m, input);
        m->capture_pad = 1;
    } else if (m->capture_active) {
        m->capture_pad = 1;
    }
}

void launcher_capture_map_all(LauncherModel* m) {
    if (!m || !m->console || !m->console->id || strcmp(m->console->id, "psx") != 0) return;
    m->map_all = 1;
    m->map_all_pad = 0;
    m->map_all_step = 0;
    m->capture_wait_release = 0;
    // With no inputs the walk is marked as started but nothing is armed.
    const bool has_inputs = console_inputs(m) > 0;
    if (pad_player(m)) {
        // Input 0 is the table's first entry, so this arms step 0; launcher_capture_walk_next
        // takes over from step 1.
        if (has_inputs) arm(m, 0);
        m->capture_pad = 1;
    } else if (has_inputs) {
        arm(m, 0);
        m->capture_pad = 0;
    }
}

void launcher_capture_walk_next(LauncherModel* m) {
    if (!m || !m->map_all) return;
    m->map_all_step += 1;
    // Steps run from 0 to 23, so the call that raises the step to 24 ends the walk and clears its
    // state.
    if (m->map_all_step > 23) {
        m->map_all_pad = 0;
        m->map_all_step = 0;
        m->capture_active = 0;
        m->capture_pad = 0;
        m->map_all = 0;
        m->capture_wait_release = 0;
        return;
    }
    // The step is a place in the table, not an input: step 4 asks for input 16.
    const int input = launcher_map_all_order[m->map_all_step];
    // Asked again at each step, so a source changed during the walk changes the device listened
    // to.
    if (pad_player(m)) {
        m->map_all_pad = 1;
        if (valid_input(m, input)) arm(m, input);
        m->capture_pad = 1;
        // The press that ended the last step must be let go first.
        m->capture_wait_release = 1;
    } else {
        m->map_all_pad = 0;
        if (valid_input(m, input)) {
            arm(m, input);
            m->capture_pad = 0;
        }
    }
}

// capture_input holds a shortcut index here, not an input; shortcut_capture tells store which of
// the two it is.
void launcher_capture_shortcut_start(LauncherModel* m, int shortcut, bool pad) {
    if (!m || shortcut < 0 || shortcut >= m->shortcut_count) return;
    m->capture_active = 1;
    m->shortcut_capture = 1;
    m->hotkey_capture = 0;
    m->capture_pad = pad ? 1 : 0;
    m->capture_input = shortcut;
    m->capture_alternate = 0;
    m->capture_wait_release = 0;
}

namespace {

// Shared by keys and pads: the caller passes the matching pair of arrays, one with a code per
// shortcut and one with a row of 24 per player. An index outside its range drops the code
// silently.
void store(LauncherModel* m, int32_t code, int32_t* shortcuts, int32_t (*per_player)[24]) {
    const int i = m->capture_input;
    if (m->shortcut_capture) {
        // The fixed limit of 8 holds even if shortcut_count is larger.
        if (i >= 0 && i < m->shortcut_count && i < 8) shortcuts[i] = code;
        return;
    }
    const int p = clamp_player(m->configured_player);
    // The limit depends on the player's device kind: with a kind of 14 inputs, a code for input 20
    // is dropped.
    if (i >= 0 && i < launcher_player_input_count(m, p)) per_player[p][i] = code;
}

}  // namespace

// Ignored while a pad is being captured, just as launcher_capture_store_pad ignores codes during a
// key capture. A caller may therefore offer both kinds of press.
void launcher_capture_store_key(LauncherModel* m, int32_t key_code) {
    if (!m || !m->capture_active || m->capture_pad) return;
    store(m, key_code, m->settings.shortcut_keys, m->settings.key_bindings);
}

void launcher_capture_store_pad(LauncherModel* m, BindingCode code) {
    if (!m || !m->capture_active || !m->capture_pad) return;
    store(m, code, m->settings.shortcut_pads, m->settings.pad_bindings);
}

// Also stops a walk through all inputs, but bindings stored by its earlier steps remain. Hotkey
// and camera captures have their own cancel functions.
void launcher_capture_cancel(LauncherModel* m) {
    if (!m) return;
    m->capture_active = 0;
    m->shortcut_capture = 0;
    m->capture_pad = 0;
    m->map_all = 0;
    m->map_all_pad = 0;
    m->map_all_step = 0;
    m->capture_wait_release = 0;
}

void launcher_hotkey_capture_start(LauncherModel* m, int action) {
    // The limit matches the 18 names in launcher_hotkey_name; a new action needs both changed.
    if (!m || action < 0 || action > 17) return;
    m->capture_active = 0;
    m->camera_capture = 0;
    m->capture_wait_release = 0;
    m->hotkey_capture = 1;
    m->hotkey_action = action;
}
void launcher_hotkey_capture_cancel(LauncherModel* m) {
    if (m) m->hotkey_capture = 0;
}

// Takes over from an input or hotkey capture, since their flags are cleared before its own is set.
void launcher_camera_capture_start(LauncherModel* m, int action) {
    if (!m || action < 0 || action > 11) return;
    m->capture_active = 0;
    m->capture_pad = 0;
    m->hotkey_capture = 0;
    m->capture_wait_release = 0;
    m->camera_capture = 1;
    m->camera_action = action;
}
void launcher_camera_capture_cancel(LauncherModel* m) {
    if (m) m->camera_capture = 0;
}

BindingCode launcher_binding_code(const LauncherModel* m, int shortcut, int button) {
    // A chord mask holds buttons 0..30: bit 31 would overflow the code.
    if (button < 0 || button > 30) return 0;
    // A chord is a bit mask offset by 1000: button 3 gives 1000 + 8 = 1008. A negative
    // chord_shortcut matches nothing.
    if (m && m->chord_shortcut >= 0 && shortcut == m->chord_shortcut) return 1000 + (1 << button);
    // The shift by one keeps 0 free for no button, so button 3 becomes 4.
    return button + 1;
}

// Restores only this player's two rows, and only when the settings carry bindings and defaults
// were recorded.
void launcher_bindings_reset_player(LauncherModel* m, int player) {
    if (!m || !m->bindings_in_settings || !m->has_default_settings) return;
    const int p = clamp_player(player);
    memcpy(m->settings.key_bindings[p], m->default_settings.key_bindings[p], sizeof m->settings.key_bindings[p]);
    memcpy(m->settings.pad_bindings[p], m->default_settings.pad_bindings[p], sizeof m->settings.pad_bindings[p]);
}

// Puts back all shortcuts at once, keys and pads, without the conditions that the player reset
// has.
void launcher_shortcuts_reset(LauncherModel* m) {
    if (!m) return;
    memcpy(m->settings.shortcut_keys, m->default_shortcut_keys, sizeof m->settings.shortcut_keys);
    memcpy(m->settings.shortcut_pads, m->default_shortcut_pads, sizeof m->settings.shortcut_pads);
}

// The text lives in a static buffer that the next call overwrites, so copy it to keep it.
const char* launcher_window_scale_text(const LauncherModel* m) {
    static char buf[8];
    // Null, zero and negative scales all read as "1x".
    int s = m && m->settings.window_scale > 0 ? m->settings.window_scale : 1;
    if (s > 999999) s = 999999;  // the text holds 7 characters
    char text[16];
    const int n = snprintf(text, sizeof text, "%dx", s);
    const size_t len = n < 0 ? 0 : static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    memcpy(buf, text, len);
    buf[len] = 0;
    return buf;
}

const char* launcher_player_source_name(const LauncherModel* m, int player) {
    if (!m) return "";
    const int p = clamp_player(player);
    const int s = m->settings.input_source[p];
    if (s <= 0) return "None";
    // Only player 0 can have the mouse, so for others the mouse setting doesn't change the text.
    if (s == 1) return p == 0 && m->mouse_offered && m->settings.mouse_enabled ? "Keyboard + Mouse" : "Keyboard";
    if (m->pad_name[p][0] && strcmp(m->pad_name[p], "Gamepad") != 0) return m->pad_name[p];
    // A GUID is no name to show; a pad known only by it and not plugged in
    // (device id 0) says so.
    if (m->settings.pad_guid[p][0] && m->pad_instance[p] == 0) return "Gamepad (not connected)";
    return "Gamepad";
}

const char* launcher_input_name(int i) {
    static const char* const NAMES[] = {"Up", "Down", "Left", "Right", "A", "B",
                                        "X", "Y", "L", "R", "Start", "Select"};
    return i >= 0 && i < 12 ? NAMES[i] : "?";
}

// The order is fixed by the action numbers that launcher_hotkey_capture_start accepts.
const char* launcher_hotkey_name(int i) {
    static const char* const NAMES[] = {"Fullscreen", "Reset", "Pause", "Pause (dimmed)", "Fast-forward",
                                        "Window bigger", "Window smaller", "Volume up", "Volume down",
                                        "FPS readout", "Toggle renderer", "Solar level up", "Solar level down",
                                        "Resume live solar", "Rewind", "Save states menu", "Open launcher",
                                        "Fast-forward toggle"};
    return i >= 0 && i < 18 ? NAMES[i] : "?";
}

// Numbers outside 0..7 give "?" instead of reading past the table.
const char* launcher_view_name(int i) {
    static const char* const NAMES[] = {"Dashboard", "Settings", "Controller", "Netplay",
                                        "Mods", "Assist Tools", "Credits", "Lobby"};
    return i >= 0 && i < 8 ? NAMES[i] : "?";
}
