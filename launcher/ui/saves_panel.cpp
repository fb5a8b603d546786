// The saves panel: the battery save row with its password line, the two
// PS1 memory card slots, and the Transfer Pak body of a pak slot card.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/util/file_io.h"
#include "imgui.h"
#include "launcher/launcher_console_ops.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_textures.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/page_shared.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Draws the saves panel and the Transfer Pak card body with immediate-mode calls, reading the
// model afresh on each draw. draw_saves_panel chooses between the battery save row and one or two
// memory card slots by the console's save_panel mode. Buttons either call a launcher operation at
// once or open a picker whose completion carries the slot or player. The password edit lives in
// file-level state between frames, and the compact_saves flag of the dashboard state passes the
// tall layout from the panel to the card slots.
const char* T(const char* s) { return launcher_text(s); }

// Set by Edit and cleared by Save or Cancel; it must outlive a frame because the row is rebuilt on
// each draw.
bool g_pw_editing = false;
// Typing changes this copy only, so Cancel has nothing to undo in the model. It holds 127 bytes
// and the terminator.
char g_pw_edit[128];

const char* const MEMCARD_PATTERNS[] = {"*.mcd", "*.mcr", "*.mc"};

// The first non-empty label wins; the fallback keeps the line from being drawn without a name.
const char* password_label(const LauncherModel* m) {
    for (const char* l : m->password_labels)
        if (l && *l) return l;
    return "Password";
}

std::vector<std::string> patterns(const char* const* list, int n) { return std::vector<std::string>(list, list + n); }

// Without a texture a blank of the same size is laid out, so what follows does not shift.
void draw_picture(const LauncherTexture& t, float w, float h) {
    if (t.name)
        ImGui::Image(ImTextureRef(ImTextureID(t.name)), ImVec2(w, h));
    else
        ImGui::Dummy(ImVec2(w, h));
}

void image_fit_at(const LauncherTexture& t, float bw, float bh) {
    if (t.name && t.width > 0 && t.height > 0) {
        // The smaller ratio keeps the proportions and stays inside the box: a 44x28 picture in an
        // 88x112 box has ratios 2 and 4, so it is drawn at 88x56.
        const float s = std::min(bw / float(t.width), bh / float(t.height));
        ImGui::Image(ImTextureRef(ImTextureID(t.name)), ImVec2(float(t.width) * s, float(t.height) * s));
    } else {
        ImGui::Dummy(ImVec2(bw, bh));
    }
}

}  // namespace

// Either a password file or a password save path is enough; a null model or descriptor counts as
// no password.
bool save_password_present(const LauncherModel* m) {
    const LauncherDescriptor* d = m ? m->descriptor : nullptr;
    return d && ((d->password_file && *d->password_file) || (d->password_save_path && *d->password_save_path));
}

bool battery_save_exists(const char* path) {
    if (!path || !*path) return false;
    // Non-blocking and regular files only: a folder or a FIFO named as the
    // save is no save, and never stalls the frame.
    const int fd = file_open_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (fd < 0) return false;
    // Opening was the whole test. draw_save_row asks on each draw, so a descriptor left open here
    // would soon use up the process's limit.
    close(fd);
    return true;
}

// Keeps the start of the name and drops its end when it is too wide. A null name is treated as
// empty, and a zero size leaves the output untouched.
void save_name_prefix(const char* name, float width, char* out, size_t size) {
    if (!out || size == 0) return;
    static const char DOTS[] = "\xE2\x80\xA6";
    const char* s = name ? name : "";
    const size_t len = std::strlen(s);
    if (ImGui::CalcTextSize(s, s + len).x <= width) {
        ellipsize_front(s, out, size, width);  // it fits: copied whole (cut to the buffer)
        return;
    }
    // The longest prefix, on a character boundary, that fits with "…".
    char buf[512];
    size_t best = 0;
    bool found = false;
    // The whole name has already failed, so the search starts at len - 1 at most. The other limit
    // is 508 bytes, which leaves room in the 512-byte buffer for the three bytes of the ellipsis
    // and the terminator. Each round steps back to an earlier character boundary, so the first
    // prefix that fits is the longest.
    for (size_t cut = utf8_cut(s, len, std::min(len - 1, sizeof buf - 4));; cut = utf8_cut(s, cut, cut - 1)) {
        if (cut == 0) break;
        const size_t n = cut;
        std::memcpy(buf, s, n);
        std::memcpy(buf + n, DOTS, 3);
        buf[n + 3] = 0;
        if (ImGui::CalcTextSize(buf, buf + n + 3).x <= width) {
            best = n;
            found = true;
            break;
        }
    }
    // When not even one character fits, the result is the ellipsis alone.
    if (!found) best = 0;
    std::memcpy(buf, s, best);
    std::memcpy(buf + best, DOTS, 3);
    // The caller's buffer may be smaller than the working one, so the text is cut again, on a
    // boundary that also keeps the three-byte ellipsis from being split.
    const size_t total = utf8_cut(buf, best + 3, size - 1);
    std::memcpy(out, buf, total);
    out[total] = 0;
}

void draw_save_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    const float s8 = theme.space[1], s16 = theme.space[2], s24 = theme.space[3];
    const bool pw = save_password_present(m);
    if (pw) {
        // Measured before the label is drawn, since the Edit button is placed from the right end
        // of the full line, not from what the label leaves.
        const float line_start = ImGui::GetCursorPosX();
        const float line_avail = ImGui::GetContentRegionAvail().x;
        ImGui::AlignTextToFramePadding();
        text_in(theme.text_dim, T(password_label(m)));
        ImGui::SameLine(0, s24);
        if (g_pw_editing) {
            // 168 is the width of the two 84-wide buttons and s8 the gap before each; the field
            // takes the rest but never drops below 80.
            ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * s8));
            ImGui::InputText("##pwedit", g_pw_edit, sizeof g_pw_edit);
            ImGui::SameLine(0, s8);
            if (ui_button(T("Save"), ImVec2(84, 30))) {
                password_store_write(m, g_pw_edit);
                g_pw_editing = false;
            }
            ImGui::SameLine(0, s8);
            if (ui_button(T("Cancel"), ImVec2(84, 30))) g_pw_editing = false;
        } else {
            ImGui::AlignTextToFramePadding();
            if (m->password[0])
                text_in(theme.text, m->password);
            else
                text_in(theme.text_dim, T("(Not set)"));
            ImGui::SameLine();
            ImGui::SetCursorPosX(line_start + line_avail - 84);
            if (ui_button(T("Edit"), ImVec2(84, 30))) {
                // Filled again on each Edit, so text abandoned with Cancel does not come back.
                std::snprintf(g_pw_edit, sizeof g_pw_edit, "%s", m->password);
                g_pw_editing = true;
            }
        }
        // With a password line above, the battery row appears only when a battery save is present.
        // Without one the row is drawn regardless and may read "no save yet".
        if (!m->battery_save_present) return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    const float start = ImGui::GetCursorPosX();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::AlignTextToFramePadding();
    text_in(theme.text_dim, T("Save"));
    ImGui::SameLine();
    ImGui::SetCursorPosX(start + 76);
    // Asked of the disk on each draw, so the name and the Clear button follow an import, a clear
    // or an outside change without further bookkeeping.
    const bool exists = battery_save_exists(m->battery_save_path);
    if (exists) {
        char shown[256];
        save_name_prefix(path_file_name(m->battery_save_path), avail - 168 - s8 - s16, shown, sizeof shown);
        ImGui::AlignTextToFramePadding();
        // The file name is outside text: drawn as it is.
        text_in(theme.text, shown);
    } else {
        ImGui::AlignTextToFramePadding();
        text_in(theme.text_dim, T("no save yet"));
    }
    ImGui::SameLine();
    // Import and Clear are placed from the right end: two buttons of 84 and one gap.
    ImGui::SetCursorPosX(start + avail - 168 - s8);
    if (ui_button(T("Import"), ImVec2(84, 30)))
        launcher_pick_file(m, T("Import SRAM save"), {"*.srm", "*.sav"}, T("Battery save (.srm .sav)"),
                           picked_path_completion(m, PICKED_BATTERY_SAVE));
    ImGui::SameLine(0, s8);
    // Clear stays in place but cannot be pressed without a file, so the row keeps its layout.
    ImGui::BeginDisabled(!exists);
    if (ui_button(T("Clear"), ImVec2(84, 30))) launcher_battery_save_clear(m);
    ImGui::EndDisabled();
}

void draw_saves_panel(LauncherModel* m, const LauncherTheme& theme) {
    if (!m) return;
    DashboardState& st = dashboard_state();
    const ConsoleDescriptor* c = m->console;
    // Only mode 2 has memory cards; a missing console also takes the battery row branch.
    if (!c || c->save_panel != 2) {
        ImGui::BeginChild("save", ImVec2(0, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
        draw_section_header(T("SAVES"));
        draw_save_row(m, theme);
        ImGui::EndChild();
        st.compact_saves = false;
        return;
    }
    // A count of exactly 1 gives one card; other values give two, the most draw_memcard_slot
    // accepts.
    const int n = c->memcard_count == 1 ? 1 : 2;
    const float g = theme.space[1];
    const float A = ImGui::GetContentRegionAvail().x;
    // Counts how many 300-wide cards fit with a gap between them. The extra g stands for the last
    // card, which needs no gap: with g at 8, a width of 608 gives 616 / 308 = 2, while 607 gives
    // 1.
    int per_row = int((g + A) / (g + 300.0f));
    // At least one card per row even in a narrow window, and no more than there are cards, so a
    // single card is not given a share of an empty column.
    per_row = per_row < 1 ? 1 : per_row > n ? n : per_row;
    // Side by side, the cards share the row so that they end where the
    // panels above them end.
    float card_w = per_row > 1 ? (A - g * float(per_row - 1)) / float(per_row) : std::min(A, 300.0f);
    const float H = ImGui::GetContentRegionAvail().y;
    // The tall layout is given up when 180 or less of height remains. This must be settled before
    // the loop, because draw_memcard_slot reads the same flag.
    if (st.compact_saves) st.compact_saves = H > 180.0f;
    const bool tall = st.compact_saves;
    for (int i = 0; i < n; ++i) {
        if (i == 1) {
            if (per_row == 1)
                ImGui::Dummy(ImVec2(0, g));
            else
                ImGui::SameLine(0, g);
        }
        char outer[16], inner[16];
        std::snprintf(outer, sizeof outer, "mcc%d", i);
        std::snprintf(inner, sizeof inner, "mcp%d", i);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
        if (tall)
            ImGui::BeginChild(outer, ImVec2(card_w, H), ImGuiChildFlags_None);
        else
            ImGui::BeginChild(outer, ImVec2(card_w, 0), ImGuiChildFlags_AutoResizeY);
        // Popped before the inner child begins, so only the outer holder is transparent and the
        // bordered card gets the normal background.
        ImGui::PopStyleColor();
        if (tall)
            ImGui::BeginChild(inner, ImVec2(card_w, 0), ImGuiChildFlags_Borders,
                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        else
            ImGui::BeginChild(inner, ImVec2(card_w, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_AutoResizeY);
        draw_memcard_slot(m, theme, i);
        ImGui::EndChild();
        ImGui::EndChild();
    }
    // The request lasts for one draw: cleared only after the slots have read it, it has to be set
    // again before the next one.
    st.compact_saves = false;
}

void draw_memcard_slot(LauncherModel* m, const LauncherTheme& theme, int slot) {
    if (!m || slot < 0 || slot > 1) return;
    ImGui::PushID(slot);
    const bool compact = dashboard_state().compact_saves;
    const ImVec2 p0 = ImGui::GetCursorPos();
    const float A = ImGui::GetContentRegionAvail().x;
    // One reading decides both the push and the pop of the dimming style below, so they stay
    // paired whatever the controls in between change.
    const bool e = m->settings.memcard_enabled[slot] > 0;
    float ph = 108.0f, pw = 97.46341f;
    if (compact) {
        // The factor is height over width of the picture, so this is the height at which it fills
        // half the card, unless less remains once 110 is kept for the rest. With A at 300 and room
        // to spare, the height is about 166 and the width 150.
        ph = std::min(0.5f * A * 1.1081082f, ImGui::GetContentRegionAvail().y - 110.0f);
        // The compact height is held between 92 and 200, and the width follows at 0.902439 of it,
        // the same proportion as 97.46341 to 108.
        if (ph < 92.0f) {
            ph = 92.0f;
            pw = 83.02439f;
        } else {
            ph = std::min(ph, 200.0f);
            pw = 0.902439f * ph;
        }
    }
    draw_picture(launcher_textures().memcard, pw, ph);
    const float x1 = p0.x + pw + 14.0f;
    ImGui::SetCursorPos(ImVec2(x1, p0.y));
    bool on = e;
    if (ImGui::Checkbox(T("Enabled"), &on)) launcher_memcard_toggle(m, slot);
    ImGui::SetCursorPos(ImVec2(x1, p0.y + ImGui::GetFrameHeight() + 10.0f));
    const char* path = m->settings.memcard_path[slot];
    char name[40];
    if (path[0])
        std::snprintf(name, sizeof name, "%s", path_file_name(path));
    else
        std::snprintf(name, sizeof name, "%s %d", T("Memory Card"), slot + 1);
    text_in(e ? theme.accent : theme.text_dim, name);
    const uint16_t status = launcher_memcard_status(m, slot);
    int used = 0;
    // Each of the low 15 bits of the status stands for one block in use: a status of 0x0007 reads
    // "3 / 15" and fills the first three squares.
    for (int b = 0; b < 15; ++b)
        if (status & (1u << b)) ++used;
    ImGui::SetCursorPos(ImVec2(x1, p0.y + ImGui::GetFrameHeight() + 10.0f + ImGui::GetTextLineHeight() + 6.0f));
    char blocks[16];
    std::snprintf(blocks, sizeof blocks, "%d / 15", used);
    text_in(theme.text_dim, blocks);
    // Pushed after the checkbox, name and count, so on a disabled card only the squares and
    // buttons fade and the checkbox keeps full strength.
    if (!e) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.4f);
    ImGui::SetCursorPos(ImVec2(p0.x, p0.y + ph + 14.0f));
    // Fifteen squares have fourteen gaps of 4, which makes the 56. With A at 300 a square is about
    // 16.3 wide; from 326 on it stays at 18.
    const float b = std::min((A - 56.0f) / 15.0f, 18.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Shapes added straight to the draw list do not pick up the style's alpha, so it is passed
    // into the colours by hand.
    const float alpha = ImGui::GetStyle().Alpha;
    for (int i = 0; i < 15; ++i) {
        const ImVec2 a(at.x + float(i) * (b + 4.0f), at.y);
        const ImVec2 z(a.x + b, a.y + b);
        dl->AddRectFilled(a, z, ui_colour((status & (1u << i)) ? theme.accent : theme.control, alpha), 3.0f);
        dl->AddRect(a, z, ui_colour(theme.border, alpha), 3.0f, 0, 1.0f);
    }
    // Draw list shapes take no layout space; this reserves the area they cover so the buttons land
    // below them.
    ImGui::Dummy(ImVec2(15.0f * b + 56.0f, b));
    // In the compact layout the spacer takes the height left over but for the 32 of the button
    // row, which pushes the buttons to the bottom of the card.
    ImGui::Dummy(ImVec2(0, compact ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32.0f) : 16.0f));
    const float bw = (A - theme.space[1]) * 0.5f;
    if (ui_button(T("Browse"), ImVec2(bw, 32)))
        launcher_pick_file(m, T("Select memory card image"), patterns(MEMCARD_PATTERNS, 3),
                           T("PS1 memory card (.mcd .mcr .mc)"), picked_path_completion(m, PICKED_MEMCARD, slot));
    ImGui::SameLine(0, theme.space[1]);
    if (ui_button(T("New"), ImVec2(bw, 32))) {
        PickerRequest r;
        // A save dialog, as the chosen file need not exist yet; the completion then creates the
        // card for this slot.
        r.kind = PICKER_SAVE;
        r.title = T("Create new memory card");
        r.patterns = patterns(MEMCARD_PATTERNS, 3);
        r.label = T("PS1 memory card (.mcd)");
        r.completion = picked_path_completion(m, PICKED_MEMCARD_NEW, slot);
        picker_dispatch(m, r);
    }
    if (!e) ImGui::PopStyleVar();
    ImGui::PopID();
}

// Lays out one player's slot from the starting cursor p0: the picture on the left, the cartridge
// lines and buttons 100 to its right, the battery save across the bottom. Players run from 0 to 3.
void pak_body_transfer(LauncherModel* m, const LauncherTheme& theme, int player) {
    if (!m || player < 0 || player > 3) return;
    const LauncherTextures& tx = launcher_textures();
    const ImVec2 p0 = ImGui::GetCursorPos();
    const float W = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    image_fit_at(tx.tpak_empty, 88, 112);
    const float c = p0.x + 100.0f;
    const float tw = std::max(80.0f, W - 100.0f);
    const char* rom = m->settings.tpak_rom[player];
    const bool cart = rom[0] != 0;
    // The cartridge info is used only under this flag; a path that is set but not valid falls back
    // to its file name.
    const bool valid = cart && m->tpak_valid[player];
    const LauncherTpakInfo& info = m->tpak_info[player];
    // Keeps the index within 0 to 4: a colour of 7, or an invalid cartridge, gets picture 0.
    const int colour = valid && info.colour >= 1 && info.colour <= 4 ? info.colour : 0;
    ImGui::SetCursorPos(ImVec2(c, p0.y));
    image_fit_at(tx.cart[colour], 28, 28);
    const float lh = ImGui::GetTextLineHeight();
    char line[128];
    ImGui::SetCursorPos(ImVec2(c + 32, p0.y + 2));
    if (cart) {
        char t[64];
        std::snprintf(t, sizeof t, "%s", info.title);
        ellipsize_front(valid && t[0] ? t : path_file_name(rom), line, sizeof line, tw - 32);
        text_in(theme.text, line);
    } else {
        ellipsize_front(T("Empty"), line, sizeof line, tw - 32);
        text_in(theme.text_dim, line);
    }
    ImGui::SetCursorPos(ImVec2(c + 32, p0.y + 2 + lh + 4));
    char detail[96];
    // A valid cartridge with a save type shows the type, and the ID if there is one; an invalid
    // one reads "No save data", the same as a valid one without a type.
    if (valid && info.save_type[0]) {
        char type[32], id[16];
        std::snprintf(type, sizeof type, "%s", info.save_type);
        std::snprintf(id, sizeof id, "%s", info.id);
        if (id[0])
            std::snprintf(detail, sizeof detail, "%s  \xC2\xB7  ID %s", type, id);
        else
            std::snprintf(detail, sizeof detail, "%s", type);
    } else {
        std::snprintf(detail, sizeof detail, "%s", T(cart ? "No save data" : "No cartridge"));
    }
    ellipsize_front(detail, line, sizeof line, tw - 32);
    text_in(theme.text_dim, line);
    ImGui::SetCursorPos(ImVec2(c, p0.y + 48));
    if (ui_button(T(cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(tw, 28)))
        launcher_pick_file(m, T("Select Game Boy cartridge"), {"*.gb", "*.gbc"}, T("Game Boy cartridge (.gb .gbc)"),
                           picked_path_completion(m, PICKED_TPAK_ROM, player));
    if (!cart) {
        // The cursor goes below the 112-high picture, and the empty item makes the enclosing
        // window count that height although nothing is drawn there.
        ImGui::SetCursorPos(ImVec2(p0.x, p0.y + 122));
        ImGui::Dummy(ImVec2(0, 0));
        return;
    }
    ImGui::SetCursorPos(ImVec2(c, p0.y + 80));
    if (ui_button(T("Remove"), ImVec2(tw, 26))) {
        launcher_tpak_clear(m, player);
        // The kind is read again after the clear. If it is now 0 it is toggled, so taking out the
        // cartridge does not also take the Transfer Pak out of the slot.
        if (!launcher_pak_kind(m, player)) launcher_pak_kind_toggle(m, player);
    }
    ImGui::SetCursorPos(ImVec2(p0.x, p0.y + 122));
    text_in(theme.text_dim, T("Battery save"));
    const char* save = m->settings.tpak_save[player];
    char shown[160];
    ellipsize_front(save[0] ? path_file_name(save) : T("Default (runtime chooses)"), shown, sizeof shown, W);
    text_in(save[0] ? theme.text : theme.text_dim, shown);
    const float bw = (W - theme.space[1]) * 0.5f;
    if (ui_button(T("Browse save..."), ImVec2(bw, 26)))
        launcher_pick_file(m, T("Select battery save"), {"*.srm"}, T("Game Boy battery save (.srm)"),
                           picked_path_completion(m, PICKED_TPAK_SAVE, player));
    ImGui::SameLine(0, theme.space[1]);
    if (ui_button(T("Use default"), ImVec2(bw, 26))) launcher_tpak_set_save(m, player, "");
}
