// The small input widgets: pad button and binding-code tokens, whether a
// shortcut table shows its Controller column, the input source list, the
// pak kind combo, the PS1 shortcut hint, and the open-gamepad table the
// run loop publishes for them.
#include <SDL3/SDL_gamepad.h>

#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"

namespace {

// Supplies the input widgets and the text they show, based on a table of open gamepads that the
// run loop publishes with launcher_open_gamepads_set. input_source_items turns that table, plus
// remembered PS1 pads, into rows; draw_input_source_combo draws the rows, stores a choice in the
// model and then refreshes profiles and labels as the console needs. binding_code_text turns
// stored binding numbers into readable names. The table is shared by all of these, so it must be
// set before they draw.
const char* T(const char* s) { return launcher_text(s); }

// Borrowed, not copied: the array belongs to whoever set it and must stay alive until the next
// set. When the count is 0 the pointer is null.
const GamepadInfo* g_pads = nullptr;
int g_pad_count = 0;

bool console_is(const LauncherModel* m, const char* id) {
    return m && m->console && m->console->id && std::strcmp(m->console->id, id) == 0;
}

// Empty text matches nothing, so two players without a stored pad do not count as sharing one.
bool same_text(const char* a, const char* b) { return a && b && *a && std::strcmp(a, b) == 0; }

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// A pad's name as the list shows it: "Controller" for SDL's placeholder.
const char* shown_pad_name(const char* name) {
    // An unnamed pad gets the same wording as the placeholder.
    return !name || !*name || std::strcmp(name, "Gamepad") == 0 ? "Controller" : name;
}

struct PadCandidate {
    char guid[40];
    char name[64];
    int32_t instance;
    bool connected;
};
constexpr int MAX_CANDIDATES = 32;

// Holds at most one row per GUID, and the first one added wins, so the order of the add calls
// decides which name and instance show. Two pads reporting the same GUID share a row. Entries
// without a GUID, or beyond 32, are dropped.
struct CandidateList {
    PadCandidate rows[MAX_CANDIDATES];
    int count = 0;
    bool add(const char* guid, const char* name, int32_t instance, bool connected) {
        if (!guid || !*guid || count >= MAX_CANDIDATES) return false;
        for (int i = 0; i < count; ++i)
            if (std::strcmp(rows[i].guid, guid) == 0) return false;
        PadCandidate& c = rows[count++];
        copy_text(c.guid, sizeof c.guid, guid);
        copy_text(c.name, sizeof c.name, name);
        c.instance = instance;
        c.connected = connected;
        return true;
    }
};

const GamepadInfo* open_pad_by_guid(const char* guid) {
    if (!guid || !*guid) return nullptr;
    for (int i = 0; i < g_pad_count; ++i)
        if (std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
    return nullptr;
}

// Collects rows in order of preference. PS1 starts with its remembered pads, then the player's
// stored pad, so that the current choice stays listed while unplugged; open pads come last and
// fill in only GUIDs not yet present. For other consoles the open pads are the whole list.
void build_candidates(LauncherModel* m, int p, CandidateList& list) {
    const bool psx = console_is(m, "psx");
    const bool on_pad = m->settings.input_source[p] == 2;
    if (psx) {
        const int known = binds_psx_known_pad_count();
        for (int i = 0; i < known && list.count < MAX_CANDIDATES; ++i) {
            char guid[40] = {}, name[64] = {};
            if (!binds_psx_known_pad_get(i, guid, sizeof guid, name, sizeof name)) continue;
            const GamepadInfo* open = open_pad_by_guid(guid);
            // Stays 0 for a remembered pad that is not open now.
            int32_t instance = 0;
            if (open) {
                instance = int32_t(open->instance);
                // A name the user gave the pad is kept; otherwise the live name replaces the
                // remembered one, unless it is SDL's placeholder.
                if (!binds_psx_pad_name_custom(guid) && open->name[0] && std::strcmp(open->name, "Gamepad") != 0)
                    copy_text(name, sizeof name, open->name);
            }
            list.add(guid, shown_pad_name(name), instance, open != nullptr);
        }
        if (on_pad && m->settings.pad_guid[p][0]) {
            const GamepadInfo* open = open_pad_by_guid(m->settings.pad_guid[p]);
            list.add(m->settings.pad_guid[p], shown_pad_name(m->pad_name[p]),
                     open ? int32_t(open->instance) : m->pad_instance[p], open != nullptr);
        }
    }
    for (int i = 0; i < g_pad_count; ++i)
        list.add(g_pads[i].guid, shown_pad_name(g_pads[i].name), int32_t(g_pads[i].instance), true);
}

void choose_none_or_keyboard(LauncherModel* m, int p, int source) {
    // Instance, name and GUID are all cleared with the source, and PS1 then reloads its binding
    // labels.
    launcher_player_source_set(m, p, source, 0, nullptr, nullptr);
    if (console_is(m, "psx")) binds_load_labels_all(m);
}

}  // namespace

void launcher_open_gamepads_set(const GamepadInfo* pads, int count) {
    g_pads = count > 0 ? pads : nullptr;
    // The count is capped at LAUNCHER_GAMEPAD_SLOTS and is 0 for a null table, so loops over it
    // need no null test.
    g_pad_count = pads && count > 0 ? (count > LAUNCHER_GAMEPAD_SLOTS ? LAUNCHER_GAMEPAD_SLOTS : count) : 0;
}

const GamepadInfo* launcher_open_gamepads(int* count) {
    if (count) *count = g_pad_count;
    return g_pads;
}

namespace {

// A button index outside SDL's list has no name (and no enum value).
const char* button_token(int index) {
    if (index < 0 || index >= int(SDL_GAMEPAD_BUTTON_COUNT)) return "button";
    return pad_button_token(SDL_GamepadButton(index));
}

const char* axis_name(int index) {
    if (index < 0 || index >= int(SDL_GAMEPAD_AXIS_COUNT)) return nullptr;
    return SDL_GetGamepadStringForAxis(SDL_GamepadAxis(index));
}

}  // namespace

const char* pad_button_token(SDL_GamepadButton button) {
    const char* name = SDL_GetGamepadStringForButton(button);
    if (!name || !*name) return "button";
    // SDL's names are swapped for PlayStation-style ones where they differ; names not listed here
    // pass through unchanged.
    if (std::strcmp(name, "back") == 0) return "select";
    if (std::strcmp(name, "leftstick") == 0) return "l3";
    if (std::strcmp(name, "rightstick") == 0) return "r3";
    if (std::strcmp(name, "leftshoulder") == 0) return "l1";
    if (std::strcmp(name, "rightshoulder") == 0) return "r1";
    return name;
}

// Codes come in three ranges. 1 to 99 is a button, stored as its SDL index plus one: 5 is index 4,
// SDL's "back", shown as "select". 100 to 999 is half an axis, and 1000 upward is a chord of
// buttons. Anything else reads "(unbound)".
void binding_code_text(int code, char* out, size_t size) {
    if (!out || size == 0) return;
    char buf[96];
    buf[0] = 0;
    if (code >= 1 && code <= 99) {
        std::snprintf(buf, sizeof buf, "%s", button_token(code - 1));
    } else if (code >= 100 && code <= 999) {
        // Each axis takes two codes, even for minus and odd for plus: 100 and 101 are axis 0, and
        // 103 gives 51 - 50 = axis 1 with a plus. Past SDL's last axis the name is just "axis".
        const char* axis = axis_name(code / 2 - 50);
        std::snprintf(buf, sizeof buf, "%s%s", axis && *axis ? axis : "axis", (code & 1) ? "+" : "-");
    } else if (code >= 1000) {
        // Each set bit is a button index, so 1080 leaves 80, bits 4 and 6, and reads "select +
        // start". A plain 1000 has no bits and falls through to unbound.
        const uint32_t mask = uint32_t(code - 1000);
        size_t len = 0;
        for (int i = 0; i < 32; ++i) {
            if (!(mask & (1u << i))) continue;
            const char* tok = button_token(i);
            const int n = std::snprintf(buf + len, sizeof buf - len, "%s%s", len ? " + " : "", tok);
            if (n < 0) break;
            // snprintf returns the length it wanted, not the length it wrote, so len can pass the
            // end of the buffer and has to be pulled back before it is used as an index.
            len += size_t(n);
            if (len >= sizeof buf - 1) {
                len = sizeof buf - 1;
                break;
            }
        }
        buf[len] = 0;
    }
    if (!buf[0]) std::snprintf(buf, sizeof buf, "%s", "(unbound)");
    std::snprintf(out, size, "%s", buf);
}

// Only PS1 ever hides the column: it shows when player 1 uses a gamepad and that pad is open,
// matched by instance or by GUID.
bool shortcut_pad_column_visible(LauncherModel* m) {
    if (!m || !m->console || !m->console->id) return true;
    if (std::strcmp(m->console->id, "psx") != 0) return true;
    if (m->settings.input_source[0] != 2) return false;
    for (int i = 0; i < g_pad_count; ++i) {
        // SDL gives 0 to no real pad, so 0 must not match an unset pad_instance.
        if (g_pads[i].instance != 0 && int32_t(g_pads[i].instance) == m->pad_instance[0]) return true;
        if (same_text(g_pads[i].guid, m->settings.pad_guid[0])) return true;
    }
    return false;
}

void draw_input_source_combo(LauncherModel* m, int player) {
    if (!m) return;
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    const int source = m->settings.input_source[p];
    if (ImGui::Selectable(T("None"), source == 0)) choose_none_or_keyboard(m, p, 0);
    // Only the first player can use the mouse, and then the keyboard entry splits in two, told
    // apart by mouse_enabled.
    if (p == 0 && m->mouse_offered) {
        if (ImGui::Selectable(T("Keyboard + Mouse"), source == 1 && m->settings.mouse_enabled))
            launcher_player1_keyboard_set(m, true);
        if (ImGui::Selectable(T("Keyboard"), source == 1 && !m->settings.mouse_enabled))
            launcher_player1_keyboard_set(m, false);
    } else if (ImGui::Selectable(T("Keyboard"), source == 1)) {
        choose_none_or_keyboard(m, p, 1);
    }
    InputSourceItem items[MAX_CANDIDATES];
    const int n = input_source_items(m, p, items, MAX_CANDIDATES);
    if (n == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable(T("(no gamepad connected)"), false);
        ImGui::EndDisabled();
        return;
    }
    const bool nes = console_is(m, "nes");
    for (int i = 0; i < n; ++i) {
        const InputSourceItem& c = items[i];
        // All rows use the id "##pad", so the pushed index keeps them distinct even when two pads
        // have the same name.
        ImGui::PushID(i);
        if (c.taken) ImGui::BeginDisabled();
        // The pad's name is outside text: drawn beside an id-only item.
        const bool chosen = id_selectable("##pad", c.label, c.selected);
        if (c.taken) ImGui::EndDisabled();
        ImGui::PopID();
        if (!chosen || c.taken) continue;
        // The source is stored first because the profile calls below receive only the model and a
        // player number, and the labels are reloaded last so they show the applied profile.
        launcher_player_source_set(m, p, 2, c.instance, c.name, c.guid);
        if (nes) continue;
        if (console_is(m, "psx")) {
            binds_psx_profile_apply(m, p);
            binds_load_labels_all(m);
        } else if (console_is(m, "n64")) {
            binds_load_labels_all(m);
        } else if (console_is(m, "snes")) {
            // This call counts players from 1, unlike the PS1 one above.
            binds_snes_profile_apply(m, p + 1);
            binds_load_labels_all(m);
        }
    }
}

int input_source_items(LauncherModel* m, int player, InputSourceItem* out, int max) {
    if (!m || !out || max <= 0) return 0;
    const int p = player < 0 ? 0 : player > 7 ? 7 : player;
    const bool on_pad = m->settings.input_source[p] == 2;
    int n = 0;
    if (console_is(m, "nes")) {
        // Holds instance + 1, so that 0 can mean none: instance 3 is stored as 4. With 0 the GUID
        // decides which row is selected.
        const int stored = m->nes_pad[p];
        // Each open pad gets its own row here, even when two report the same GUID, and none is
        // marked as taken.
        for (int i = 0; i < g_pad_count && n < max; ++i) {
            const GamepadInfo& pad = g_pads[i];
            InputSourceItem& c = out[n++];
            c = InputSourceItem{};
            copy_text(c.guid, sizeof c.guid, pad.guid);
            copy_text(c.name, sizeof c.name, pad.name);
            copy_text(c.label, sizeof c.label, pad.name);
            c.instance = int32_t(pad.instance);
            c.connected = true;
            if (on_pad)
                c.selected = stored != 0 ? stored == int(pad.instance) + 1 : same_text(m->settings.pad_guid[p], pad.guid);
        }
        return n;
    }
    CandidateList list;
    build_candidates(m, p, list);
    const int players = launcher_player_count(m);
    for (int i = 0; i < list.count && n < max; ++i) {
        const PadCandidate& pc = list.rows[i];
        InputSourceItem& c = out[n++];
        c = InputSourceItem{};
        copy_text(c.guid, sizeof c.guid, pc.guid);
        copy_text(c.name, sizeof c.name, pc.name);
        // The suffix goes into the label alone, so choosing the row stores the plain name.
        if (pc.connected)
            std::snprintf(c.label, sizeof c.label, "%s", pc.name);
        else
            std::snprintf(c.label, sizeof c.label, "%s %s", pc.name, T("(disconnected)"));
        c.instance = pc.instance;
        c.connected = pc.connected;
        // A pad is taken when another active player has a gamepad source with the same GUID; the
        // player's own pad stays selectable.
        for (int j = 0; j < players && j < 8; ++j)
            if (j != p && m->settings.input_source[j] == 2 && same_text(m->settings.pad_guid[j], pc.guid)) c.taken = true;
        c.selected = on_pad && same_text(m->settings.pad_guid[p], pc.guid);
    }
    return n;
}

void draw_pak_kind_combo(LauncherModel* m, int player, float width) {
    if (!m) return;
    int count = 0;
    const LauncherPakKind* kinds = launcher_pak_kinds(&count);
    const int current = launcher_pak_kind(m, player) ? 1 : 0;
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", T(current ? "Transfer Pak" : "None"))) {
        for (int i = 0; i < count; ++i) {
            // There is only a toggle to call, so choosing the kind already in use must do nothing,
            // or it would switch away from it.
            if (ImGui::Selectable(T(kinds[i].label), kinds[i].kind == current) && kinds[i].kind != current)
                launcher_pak_kind_toggle(m, player);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void draw_ps1_shortcut_hint(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || m->shortcut_count <= 0 || !m->console || !m->console->id) return;
    if (std::strcmp(m->console->id, "psx") != 0) return;
    const int n = m->shortcut_count > 8 ? 8 : m->shortcut_count;
    bool single = false;
    for (int i = 0; i < n; ++i) {
        const int code = m->settings.shortcut_pads[i];
        // Buttons and axes, 1 to 999, count as single; chords start at 1000 and 0 is unbound. One
        // single binding among the first eight shortcuts is enough to show the hint.
        if (code >= 1 && code <= 999) single = true;
    }
    if (!single) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(theme.text_dim.r, theme.text_dim.g, theme.text_dim.b, theme.text_dim.a));
    ImGui::TextUnformatted(
        T("Single-button shortcuts fire with Select held; capture two buttons together for a chord without Select."));
    ImGui::PopStyleColor();
}
