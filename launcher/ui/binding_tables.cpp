// The "cfg_binds" section: one player's bindings as a table of buttons, a
// click starting the capture. The PS1 console has fixed keyboard and
// gamepad tables with Map All; every other console a table laid out from
// its descriptor, with Auto Map walking its inputs one capture a frame.
#include <SDL3/SDL_keyboard.h>
#include <SDL3/SDL_scancode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui.h"
#include "launcher/bindings/binds.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/controller_page_internal.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the binding controls immediate-mode: each call rebuilds the table from the labels and
// codes in LauncherModel, and a click only opens a capture there. The capture code then records
// the input and closes the capture, which a later draw sees in the model's capture fields.
// draw_binding_tables picks the table; psx_grid and GenericLayout decide which input each cell
// holds, wrapping columns on narrow pages. Auto Map keeps its place in the AutoMapState shared
// with the capture code, so both sides can end the walk. Player indexes are 0-based here, while
// the binds_ calls that take a player get p + 1.
const char* T(const char* s) { return launcher_text(s); }

// Rows of the PS1 tables, column by column; read in that order it is also
// the Map All walk.
const int PSX_LAYOUT[3][8] = {
    {0, 1, 2, 3, 16, 17, 18, 19},
    {6, 5, 7, 4, 20, 21, 22, 23},
    {8, 9, 10, 11, 14, 15, 12, 13},
};

// Moments on ImGui's clock, in seconds, up to which each table shows its saved message. Both start
// at zero, so nothing shows before a save, and keeping two stops a gamepad save from being
// announced under the keyboard table.
struct {
    double psx_pad_saved_until;
    double psx_keys_saved_until;
} s_tables;

// The clamp to 24 matches the 24 entries per player that the label loops below walk, so a
// descriptor with a larger count cannot lead past them. Without a console there are no inputs.
int input_count(const LauncherModel* m) { return m->console ? std::clamp(m->console->input_count, 0, 24) : 0; }

// Yields "?" for an index outside the console's inputs or an input without a name, so callers may
// pass a layout entry unchecked and still get a printable string.
const char* input_name(const LauncherModel* m, int i) {
    if (i < 0 || i >= input_count(m) || !m->console->inputs || !m->console->inputs[i].name) return "?";
    return m->console->inputs[i].name;
}

// Measures the first n names with the current font and adds 20 pixels of room, so the result must
// be computed while that font is active. With no names it falls back to `least`.
float label_width(const LauncherModel* m, int n, float least) {
    float w = 0;
    for (int i = 0; i < n; ++i) w = std::max(w, ImGui::CalcTextSize(input_name(m, i)).x);
    return std::max(least, w + 20);
}

// Leaves the cursor on the same line at an offset that is equal for every name, so the buttons
// line up down a column. With w at 90, a name 50 wide is followed by a gap of 40; a name too wide
// for w still gets 6.
void cell_name(const LauncherModel* m, const LauncherTheme& t, int input, float w) {
    const char* name = input_name(m, input);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ui_vec(t.text_dim), "%s", name);
    ImGui::SameLine(0, std::max(w - ImGui::CalcTextSize(name).x, 6.0f));
}

// How many table columns of `width` fit beside each other (cell padding
// included), between 1 and `most`: a table that does not fit the page
// wraps into fewer, longer columns rather than run past its edge.
int fitting_columns(float width, int most) {
    // For example, a width of 300 with 4 pixels of padding a side needs 308, so 700 available
    // pixels hold 2 columns. The result never drops below 1, even when a single column is wider
    // than the page.
    const float per = width + 2.0f * ImGui::GetStyle().CellPadding.x;
    const int fit = per > 0 ? int(ImGui::GetContentRegionAvail().x / per) : most;
    return std::clamp(fit, 1, most);
}

// The three PS1 columns of eight cells (fewer, longer columns when the page
// is narrow, read in the same order); `cell` draws a cell's buttons after
// its name, under the input's id.
template <class Cell>
void psx_grid(const LauncherModel* m, const LauncherTheme& t, const char* id, float buttons, Cell&& cell) {
    // The fixed 24 matches PSX_LAYOUT; should the console describe fewer inputs, the missing ones
    // are measured and drawn as "?".
    const float w = label_width(m, 24, 90);
    const float column = w + buttons + 16;
    const int columns = fitting_columns(column, 3);
    // Rounded up, so no cell is lost: 3 columns give 8 rows, 2 give 12 and 1 gives 24.
    const int rows = (24 + columns - 1) / columns;
    // ImGui wants EndTable only after a BeginTable that returned true, hence the return without
    // it.
    if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column);
    for (int r = 0; r < rows; ++r) {
        ImGui::TableNextRow();
        for (int c = 0; c < columns; ++c) {
            ImGui::TableNextColumn();
            // Places run down a column before moving right, although ImGui fills the table row by
            // row. With 2 columns of 12 rows, column 1 row 0 is place 12, which is
            // PSX_LAYOUT[1][4], input 20.
            const int at = c * rows + r;  // the place in the walk order
            if (at >= 24) continue;
            const int input = PSX_LAYOUT[at / 8][at % 8];
            // Many buttons carry the same label, such as "(unbound)", and ImGui derives a button's
            // identity from its label; the input's id keeps them apart.
            ImGui::PushID(input);
            cell_name(m, t, input, w);
            cell(input);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// Changes the text colour only. The click is kept in a local so that the pushed style is popped
// before returning, as ImGui's style stack has to balance.
bool coloured_button(const LauncherColor& text, const char* label, const ImVec2& size) {
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(text));
    const bool clicked = ui_button(label, size);
    ImGui::PopStyleColor();
    return clicked;
}

// True for any of the three kinds of capture, including a shortcut capture, which also runs under
// capture_active.
bool any_capture(const LauncherModel* m) { return m->capture_active || m->camera_capture || m->hotkey_capture; }

// Tells whether this cell is the one listening. A shortcut capture is excluded because it uses
// capture_input too, and its number could otherwise light up a player's cell.
bool player_capture(const LauncherModel* m, int input, bool pad) {
    return m->capture_active && !m->shortcut_capture && (m->capture_pad != 0) == pad && m->capture_input == input;
}

// After a click that starts a pad capture: a pad still held must be let go.
void wait_if_held(LauncherModel* m, int p) {
    const uint32_t id = static_cast<uint32_t>(m->pad_instance[p]);
    // Has to run after the capture has started, since it tests capture_active. The capture code
    // clears the flag once the pad is idle; without the wait, a stick still pushed over or a d-pad
    // button still down could be recorded at once. An instance of 0 means no pad to wait for.
    if (m->capture_active && id != 0 && !gamepad_idle(id)) m->capture_wait_release = 1;
}

// The line disappears by itself once ImGui's clock passes `until`; no state needs resetting.
void saved_line(const LauncherTheme& t, double until) {
    if (ImGui::GetTime() < until) ImGui::TextColored(ui_vec(t.brand), "%s", T("Input Profile Saved!"));
}

// ---- PS1 gamepad -------------------------------------------------------------

void psx_pad_table(LauncherModel* m, const LauncherTheme& t, int p) {
    ImGui::TextColored(ui_vec(t.brand), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    ImGui::Spacing();
    psx_grid(m, t, "psx_pad_binds", 140, [&](int input) {
        bool clicked;
        if (player_capture(m, input, true)) {
            clicked = controller_accent_button(
                t, m->capture_wait_release ? "[ release button... ]" : "[ press a button... ]", ImVec2(140, 0));
        } else {
            const char* label = m->pad_labels[p][input];
            clicked = ui_button(label[0] ? label : "(unbound)", ImVec2(140, 0));
        }
        if (clicked) {
            // Picking a single cell leaves any Map All walk. With map_all still set, the capture
            // code would go on to the next input after recording this one instead of stopping.
            m->map_all = 0;
            // Drops a wait left from an earlier capture; wait_if_held sets it afresh below if the
            // pad is held now.
            m->capture_wait_release = 0;
            launcher_capture_pad_start(m, input);
            wait_if_held(m, p);
        }
    });
    ImGui::Spacing();
    if (ImGui::Button(T("Map All Bindings"))) {
        launcher_capture_map_all(m);
        // The walk's first capture needs the same release check as a clicked cell.
        wait_if_held(m, p);
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Reset to Defaults"))) binds_reset_player(m, p + 1);
    controller_same_line_right(120);
    if (ui_button(T("Save Profile"), ImVec2(120, 0))) {
        binds_psx_profile_save(m, p + 1);
        // Shows the confirmation for two and a half seconds from the click.
        s_tables.psx_pad_saved_until = ImGui::GetTime() + 2.5;
    }
    // Shortcut captures are left out here because they do not belong to this player's table.
    if (m->capture_active && m->capture_pad && !m->shortcut_capture) {
        const char* walk = m->map_all ? " — Map All" : "";
        if (m->capture_wait_release)
            ImGui::TextColored(ui_vec(t.warn), "Release Button (Esc cancels, Backspace unbinds)%s", walk);
        else
            ImGui::TextColored(ui_vec(t.warn), "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                               m->capture_input > 23 ? "?" : input_name(m, m->capture_input), walk);
    }
    saved_line(t, s_tables.psx_pad_saved_until);
}

// ---- PS1 keyboard ------------------------------------------------------------

bool label_set(const char* label) { return label[0] && std::strcmp(label, "(unbound)") != 0; }

// Counts slots, not inputs: one key in both the primary and the alternate slot of the same input
// counts as 2 and is marked like a clash between two inputs. Labels are compared as text.
int label_uses(const LauncherModel* m, int p, const char* label) {
    int uses = 0;
    for (int i = 0; i < 24; ++i) {
        uses += std::strcmp(m->key_labels[p][i], label) == 0;
        uses += std::strcmp(m->alt_key_labels[p][i], label) == 0;
    }
    return uses;
}

// The other inputs bound to `label`, joined by ", ", stopping before the
// first name that does not fit in 159 characters.
void also_bound(const LauncherModel* m, int p, int input, int slot, const char* label, char out[160]) {
    size_t len = 0;
    out[0] = 0;
    for (int i = 0; i < 24; ++i) {
        // Only the slot being described is skipped. If the same input holds the label in its other
        // slot as well, its name is still listed.
        const bool primary = std::strcmp(m->key_labels[p][i], label) == 0 && !(slot == 0 && i == input);
        const bool alternate = std::strcmp(m->alt_key_labels[p][i], label) == 0 && !(slot == 1 && i == input);
        if (!primary && !alternate) continue;
        const char* name = input_name(m, i);
        // The separator's two characters are counted only when a name already stands before this
        // one.
        const size_t add = std::strlen(name) + (len ? 2 : 0);
        // 159 leaves the last byte for the terminator. At length 150, a name of 7 characters plus
        // the separator reaches 159 and fits, while one of 8 would make 160 and ends the list.
        if (len + add > 159) break;
        if (len) {
            std::memcpy(out + len, ", ", 2);
            len += 2;
        }
        std::memcpy(out + len, name, std::strlen(name));
        len += std::strlen(name);
        out[len] = 0;
    }
}

void psx_key_slot(LauncherModel* m, const LauncherTheme& t, int p, int input, int slot) {
    // Both slots of an input may show the same text, so the slot number is added to the input's id
    // to keep the two buttons distinct.
    ImGui::PushID(slot);
    const char* label = slot == 0 ? m->key_labels[p][input] : m->alt_key_labels[p][input];
    const bool set = label_set(label);
    // The slot's own label is one of the uses counted, so 2 means at least one other slot has it.
    const bool twice = set && label_uses(m, p, label) >= 2;
    const ImVec2 size(112, 0);
    bool clicked;
    // The order of these cases matters: a listening slot shows its prompt whatever it holds, and
    // an empty slot is settled before the clash colour. An empty alternate shows a dim dash, an
    // empty primary "(unbound)".
    if (m->capture_active && !m->capture_pad && !m->shortcut_capture && m->capture_input == input &&
        m->capture_alternate == slot)
        clicked = controller_accent_button(t, "[ press... ]", size);
    else if (!set)
        clicked = slot == 0 ? ui_button("(unbound)", size) : coloured_button(t.text_dim, "-", size);
    else if (twice)
        clicked = coloured_button(t.warn, label, size);
    else
        clicked = ui_button(label, size);
    if (clicked) {
        // As with the pad cells, a single click ends a Map All walk before its own capture starts.
        m->map_all = 0;
        launcher_capture_start(m, input, slot);
    }
    // ImGui answers for the item drawn last, so this has to follow the button directly, before
    // anything else is drawn.
    const bool hovered = ImGui::IsItemHovered();
    // A key capture with capture_mouse set can take mouse buttons as bindings, so while any
    // capture runs a right click must not also clear the slot under the pointer.
    if (hovered && set && !any_capture(m) && ImGui::IsMouseDown(ImGuiMouseButton_Right))
        binds_set_key_slot(m, p + 1, input, slot, 0);
    if (hovered) {
        const char* which = slot == 0 ? "Primary" : "Alternate";
        const char* shown = set ? label : "(unbound)";
        char also[160] = "";
        if (twice) also_bound(m, p, input, slot, label, also);
        if (also[0])
            ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear",
                              which, shown, also);
        else
            ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which, shown);
    }
    ImGui::PopID();
}

void psx_key_table(LauncherModel* m, const LauncherTheme& t, int p) {
    ImGui::TextColored(ui_vec(t.brand), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    ImGui::SameLine();
    ImGui::TextColored(ui_vec(t.text_dim), "%s",
                       T("  (click to rebind, right-click to clear; yellow = bound more than once)"));
    ImGui::Spacing();
    // Room for the two slots: twice the 112 pixel button of psx_key_slot plus the 6 pixel gap
    // between them. These numbers have to change together.
    psx_grid(m, t, "psx_key_binds", 224 + 6, [&](int input) {
        psx_key_slot(m, t, p, input, 0);
        ImGui::SameLine(0, 6);
        psx_key_slot(m, t, p, input, 1);
    });
    ImGui::Spacing();
    if (ImGui::Button(T("Map All Bindings"))) launcher_capture_map_all(m);
    ImGui::SameLine();
    if (ImGui::Button(T("Reset to Defaults"))) binds_reset_player(m, p + 1);
    controller_same_line_right(120);
    if (ui_button(T("Save Profile"), ImVec2(120, 0))) {
        binds_psx_keys_save(m, p + 1);
        s_tables.psx_keys_saved_until = ImGui::GetTime() + 2.5;
    }
    // The prompt follows capture_alternate, because the primary and alternate slots of an input
    // share its name and differ only in that flag.
    if (m->capture_active && !m->capture_pad && !m->shortcut_capture)
        ImGui::TextColored(ui_vec(t.warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                           m->capture_alternate ? "an alternate key / mouse button" : "a key",
                           m->capture_input > 23 ? "?" : input_name(m, m->capture_input),
                           m->map_all ? " — Map All" : "");
    saved_line(t, s_tables.psx_keys_saved_until);
}

// ---- every other console -------------------------------------------------------

// The groups of a console's binding layout, in the layout's order, that a
// narrow page must not split (a d-pad, the face buttons, a stick, the C
// buttons, a pair of shoulders); a layout without a row here keeps each of
// its columns whole.
struct LayoutGroups {
    // Compared with the descriptor's id as an exact, case-sensitive string.
    const char* console;
    int sizes[8];  // ends at the first 0
};
// A row takes effect only if its sizes add up to the number of cells in the console's layout, 12
// for "snes" and 18 for "n64"; after a change to a descriptor's layout its row here must be
// brought into line.
const LayoutGroups LAYOUT_GROUPS[] = {
    {"snes", {4, 4, 2, 2}},           // d-pad | A B X Y | L R | Start Select
    {"n64", {4, 2, 2, 4, 4, 2}},      // d-pad | A B | Z Start | stick | C buttons | L R
};

// Maps table slots to inputs. With a descriptor layout, inputs are stored column by column and
// start and length cut that sequence into the columns drawn; without one, slots are simply input
// indexes and rows, start and length stay unused. The layout pointer is borrowed from the
// descriptor.
struct GenericLayout {
    static constexpr int MAX_COLUMNS = 8;
    int columns = 1;
    int cells = 0;
    const int32_t* layout = nullptr;  // column-major input indexes, or null
    int rows = 0;
    // The columns as drawn: the descriptor's, or fewer and longer when they
    // do not fit, each a run of whole groups of the layout's order.
    int shown_columns = 1;
    int shown_rows = 0;
    int start[MAX_COLUMNS] = {};  // first layout place of each shown column
    int length[MAX_COLUMNS] = {};

    // With a layout this includes the blank slots under shorter columns, for which input_at gives
    // -1.
    int slots() const { return layout ? shown_columns * shown_rows : cells; }
    // The input in table slot `c` (row-major), or -1 for an empty slot.
    int input_at(int c) const {
        if (!layout) return c;
        // ImGui fills rows first while the layout runs down columns. With 3 shown columns, slot 7
        // is column 1, row 2, so it reads the layout at start[1] + 2.
        const int col = c % shown_columns, row = c / shown_columns;
        return row < length[col] ? layout[start[col] + row] : -1;
    }
    // The walk order for Auto Map. It ignores the shown columns, so narrowing the page during a
    // walk does not change which input comes next.
    int order(int i) const { return layout ? layout[i] : i; }
};

// Deals the layout's groups, in order, into `g.shown_columns` columns, as
// short as whole groups allow.
void pack_groups(GenericLayout& g, const char* console) {
    int sizes[24] = {};
    int count = 0;
    for (const LayoutGroups& lg : LAYOUT_GROUPS) {
        if (!console || std::strcmp(lg.console, console) != 0) continue;
        int sum = 0;
        for (int s : lg.sizes) {
            if (s <= 0) break;
            sizes[count++] = s;
            sum += s;
        }
        // Sizes that do not cover the cells exactly would leave inputs out or read past the
        // layout, so they are discarded and the fallback below is used.
        if (sum != g.cells) count = 0;  // not this layout's shape: whole columns
    }
    if (count == 0)
        for (int c = 0; c < g.columns && count < 24; ++c) sizes[count++] = g.rows;
    const int n = g.shown_columns;
    // Tries column heights from the even share, rounded up, and adds one until the groups fit. For
    // "snes" in 2 columns, 6 and 7 fail because 4, 4 and 2, 2 would need a third column; 8 gives
    // columns of 8 and 4. The loop ends at the latest when the target equals all cells, as
    // everything then fits in one column.
    for (int target = (g.cells + n - 1) / n;; ++target) {
        int col = 0, at = 0;
        bool fits = true;
        g.start[0] = 0;
        g.length[0] = 0;
        for (int i = 0; i < count && fits; ++i) {
            // An empty column accepts its first group even if that group is taller than the
            // target, so a group is never split and the search cannot stall on it.
            if (g.length[col] > 0 && g.length[col] + sizes[i] > target) {
                if (++col == n) {
                    fits = false;
                    break;
                }
                g.start[col] = at;
                g.length[col] = 0;
            }
            g.length[col] += sizes[i];
            at += sizes[i];
        }
        if (!fits) continue;
        // Columns that received no group are emptied, which also wipes values left by a failed
        // attempt at a smaller target.
        for (int c = col + 1; c < n; ++c) g.start[c] = g.length[c] = 0;
        g.shown_rows = 0;
        // Taken from the real lengths rather than the target, since a column may end up shorter
        // or, with one tall group, longer.
        for (int c = 0; c < n; ++c) g.shown_rows = std::max(g.shown_rows, g.length[c]);
        return;
    }
}

GenericLayout generic_layout(const LauncherModel* m, int n, float cell) {
    GenericLayout g;
    const ConsoleDescriptor* c = m->console;
    // The descriptor's layout is used only when its shape is within bounds and covers exactly the
    // n inputs this player has. Otherwise the inputs are laid out by index, left to right, in up
    // to 4 columns.
    if (c && c->binding_layout && c->layout_columns > 0 && c->layout_columns <= GenericLayout::MAX_COLUMNS &&
        c->layout_rows > 0 && c->layout_columns * c->layout_rows == n) {
        g.columns = c->layout_columns;
        g.rows = c->layout_rows;
        g.layout = c->binding_layout;
        g.cells = g.columns * g.rows;
        g.shown_columns = fitting_columns(cell, g.columns);
        if (g.shown_columns == g.columns) {
            g.shown_rows = g.rows;
            for (int k = 0; k < g.columns; ++k) {
                g.start[k] = k * g.rows;
                g.length[k] = g.rows;
            }
        } else {
            pack_groups(g, c->id);
        }
    } else {
        g.columns = g.shown_columns = fitting_columns(cell, 4);
        g.cells = n;
    }
    return g;
}

// The two stores number players differently: the settings block from 0, the binding files' calls
// from 1.
void reset_player(LauncherModel* m, int p, bool settings_held) {
    if (settings_held)
        launcher_bindings_reset_player(m, p);
    else
        binds_reset_player(m, p + 1);
}

// A negative step is what binding_walk_idle reports as no walk running.
void auto_map_stop(AutoMapState& a) {
    a.step = -1;
    a.player = -1;
}

void auto_map(LauncherModel* m, const LauncherTheme& t, int p, bool pad_mode, const GenericLayout& g, int n,
              bool settings_held) {
    AutoMapState& a = controller_auto_map();
    // Both branches describe the same set of inputs: a layout is accepted only when its cells
    // equal n.
    const int total = g.layout ? g.cells : n;
    const uint32_t id = static_cast<uint32_t>(m->pad_instance[p]);
    const bool held_pad = pad_mode && id != 0;
    // Handles Escape between captures, such as while waiting for the pad to be released. During a
    // capture the key goes to the capture code, which resets the same state itself.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
        auto_map_stop(a);
    } else if (!m->capture_active) {
        // Nothing starts until the pad is idle, so the button that answered one input is not taken
        // for the next as well.
        if (!held_pad || gamepad_idle(id)) {
            if (a.step >= total) {
                auto_map_stop(a);
            } else {
                const int input = g.order(a.step);
                // Advanced as the capture starts, so during a capture step is the 1-based number
                // of the input asked for. With 12 inputs the last capture runs at step 12, and the
                // first draw after it, with the pad released, finds 12 >= 12 and stops.
                a.step += 1;
                if (pad_mode)
                    launcher_capture_pad_start(m, input);
                else
                    launcher_capture_key_start(m, input);
            }
        }
    }
    if (ImGui::Button(T("Cancel Auto Map"))) auto_map_stop(a);
    ImGui::SameLine();
    if (ImGui::Button(T("Reset to Defaults"))) reset_player(m, p, settings_held);
    // The walk may have ended earlier in this call, in which case there is no progress to show.
    if (a.step < 0) return;
    // Step 0 occurs while a held pad delays the first capture; the first input stands in then, to
    // keep the index valid.
    const int i = a.step - 1 >= 0 && a.step - 1 < total ? a.step - 1 : 0;
    const char* name = input_name(m, g.order(i));
    if (held_pad && !m->capture_active && !gamepad_idle(id))
        ImGui::TextColored(ui_vec(t.warn), "%s", T("Auto Map - release the controller to continue"));
    else
        ImGui::TextColored(ui_vec(t.accent), "Auto Map %d/%d - press %s%s", a.step, total, name,
                           pad_mode ? " on the controller" : "");
}

void generic_table(LauncherModel* m, const LauncherTheme& t, int p) {
    const bool settings_held = m->bindings_in_settings != 0;
    // The settings block holds one key code per input, so such a port gets one button per cell
    // whatever the console's slot count.
    const int k = settings_held ? 1 : std::max(1, console_keyboard_slots(m->console));
    // Refreshes the label arrays before the cells below read them, each time the table is drawn.
    binds_load_labels_all(m);
    const bool input_title = settings_held || (m->console && m->console->gamepad_column);
    ImGui::TextColored(ui_vec(t.brand), input_title ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                       p + 1);
    ImGui::Spacing();
    // An input source of 2 selects the gamepad, but only where the table covers pads at all;
    // otherwise the cells stay keyboard cells.
    const bool pad_mode = input_title && m->settings.input_source[p] == 2;
    const int n = std::clamp(launcher_player_input_count(m, p), 0, 24);
    const float w = label_width(m, n, 70);
    // Must match the buttons drawn below: one of 160 pixels, or two of 118 with a gap of 6, plus
    // 16 to spare. The column fitting relies on this width.
    const float cell = k == 1 ? w + 160 + 16 : w + 118 + 6 + 118 + 16;
    const GenericLayout g = generic_layout(m, n, cell);
    if (ImGui::BeginTable("binds", g.shown_columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < g.shown_columns; ++c)
            ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
        for (int c = 0; c < g.slots(); ++c) {
            if (c % g.shown_columns == 0) ImGui::TableNextRow();
            // The column is advanced before the blank check, so an empty slot still takes up its
            // place and later cells keep their columns.
            ImGui::TableNextColumn();
            const int input = g.input_at(c);
            if (input < 0 || input >= 24) continue;
            ImGui::PushID(input);
            cell_name(m, t, input, w);
            // Tested ahead of pad_mode, so a console with two or more key slots shows its key
            // buttons whichever input source is chosen.
            if (k >= 2) {
                for (int s = 0; s < k; ++s) {
                    if (s) ImGui::SameLine(0, 6);
                    ImGui::PushID(s);
                    const char* label = s == 0 ? m->key_labels[p][input] : m->alt_key_labels[p][input];
                    bool clicked;
                    if (m->capture_active && !m->shortcut_capture && !m->capture_pad && m->capture_input == input &&
                        m->capture_alternate == s)
                        clicked = controller_accent_button(t, "[ press a key... ]", ImVec2(118, 0));
                    else
                        clicked = ui_button(label, ImVec2(118, 0));
                    if (clicked) launcher_capture_start(m, input, s);
                    ImGui::PopID();
                }
            } else if (pad_mode) {
                ImGui::PushID("pad");
                char text[48];
                if (settings_held) {
                    binding_code_text(m->settings.pad_bindings[p][input], text, sizeof text);
                } else {
                    const char* label = m->pad_labels[p][input];
                    snprintf(text, sizeof text, "%s", label[0] ? label : "(unbound)");
                }
                bool clicked;
                if (player_capture(m, input, true))
                    clicked = controller_accent_button(t, "[ press a button... ]", ImVec2(160, 0));
                else
                    clicked = ui_button(text, ImVec2(160, 0));
                if (clicked) launcher_capture_pad_start(m, input);
                ImGui::PopID();
            } else {
                const char* text = m->key_labels[p][input];
                if (settings_held) {
                    // The name is looked up only for a code inside SDL's scancode range. Zero, an
                    // out-of-range code and a scancode without a name all show as "(unbound)".
                    const int32_t code = m->settings.key_bindings[p][input];
                    const char* name =
                        code > 0 && code < SDL_SCANCODE_COUNT ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
                    text = name && *name ? name : "(unbound)";
                }
                bool clicked;
                if (player_capture(m, input, false))
                    clicked = controller_accent_button(t, "[ press a key... ]", ImVec2(160, 0));
                else
                    clicked = ui_button(text, ImVec2(160, 0));
                if (clicked) launcher_capture_key_start(m, input);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    AutoMapState& a = controller_auto_map();
    // The walk belongs to the player who started it; with another player selected the ordinary
    // buttons appear and the walk does not advance.
    if (a.step >= 0 && a.player == p) {
        auto_map(m, t, p, pad_mode, g, n, settings_held);
    } else {
        if (ImGui::Button(T("Auto Map All"))) {
            // Only arms the walk. The first capture starts from auto_map the next time this
            // player's table is drawn.
            a.step = 0;
            a.player = p;
        }
        ImGui::SameLine();
        if (ImGui::Button(T("Reset to Defaults"))) reset_player(m, p, settings_held);
    }
    if (any_capture(m)) ImGui::TextColored(ui_vec(t.warn), "%s", T("Listening... (Esc cancels, Backspace unbinds)"));
}

}  // namespace

// Used for the cell that is listening. Normal, hovered and pressed share one colour so that the
// highlight stays steady under the pointer; the pop count has to equal the four pushes.
bool controller_accent_button(const LauncherTheme& t, const char* label, const ImVec2& size) {
    ImGui::PushStyleColor(ImGuiCol_Button, ui_vec(t.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui_vec(t.accent));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui_vec(t.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, ui_vec(t.on_accent));
    const bool clicked = ui_button(label, size);
    ImGui::PopStyleColor(4);
    return clicked;
}

void draw_binding_tables(LauncherModel* m, const LauncherTheme& theme) {
    // Already clamped to 0..7, so the per-player arrays can be indexed with it directly.
    const int p = controller_player(m);
    if (controller_console_is(m, "psx")) {
        // The gamepad table needs both the gamepad source and a chosen pad; with the source set
        // but no pad GUID stored, the keyboard table is shown.
        if (m->settings.input_source[p] == 2 && m->settings.pad_guid[p][0])
            psx_pad_table(m, theme, p);
        else
            psx_key_table(m, theme, p);
        return;
    }
    generic_table(m, theme, p);
}
