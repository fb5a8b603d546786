// The launcher's own file and folder browser, drawn with Dear ImGui.
//
// The folder is listed, filtered and sorted again on every frame: the
// listing follows the folder field as the user types, and a cache would
// show files that are gone.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_theme.h"
#include "launcher/ui/launcher_ui.h"

namespace {

// Only ASCII letters are folded, whatever the locale; bytes of 0x80 and up pass through unchanged,
// so UTF-8 names compare byte by byte.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Does not stop at a NUL, so the caller must make sure that both sides hold n bytes. With n of 0
// it returns true.
bool same_folded(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Returns a pointer into path itself, usable only as long as that string is. A path that ends in a
// slash gives an empty name.
const char* file_name(const char* path) {
    const char* s = strrchr(path, '/');
    return s ? s + 1 : path;
}

// stat follows symbolic links, so a link to a folder counts as a folder. Null and empty paths are
// false.
bool is_dir(const char* p) {
    struct stat st;
    return p && *p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes go first, so "/a/b/" gives "/a" rather than "/a/b". The root is its own parent,
// and a path without any slash gives "", which means there is no parent.
std::string parent_of(const char* p) {
    std::string s(p);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    const size_t k = s.find_last_of('/');
    if (k == std::string::npos) return "";
    if (k == 0) return "/";
    return s.substr(0, k);
}

ImVec4 col(const LauncherColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Cuts the text to size - 1 characters and always ends it with a NUL. The "%s" format keeps
// percent signs in a path as plain text.
void set_text(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src); }

// A null path reports that the user cancelled. Confirming callers pass a string of their own
// rather than a buffer of the browser state, so the pointer stays good whatever delivery does to
// that state.
void deliver(bool close_popup, const char* path) {
    if (close_popup) ImGui::CloseCurrentPopup();
    picker_deliver_result(path);
}

}  // namespace

// Confirm pressed: true when the request was delivered.
bool browser_confirm(bool close_popup) {
    BrowserState& b = browser_state();
    struct stat st;
    if (b.kind == PICKER_FOLDER) {
        // 511 characters and the NUL fill 512 bytes. A longer path is refused with a message,
        // because a shortened one would name a different folder.
        if (is_dir(b.folder) && strlen(b.folder) > 511) {
            set_text(b.message, sizeof b.message, "That path is too long.");
            return false;
        }
        if (is_dir(b.folder)) {
            const std::string chosen = b.folder;
            deliver(close_popup, chosen.c_str());
            return true;
        }
        set_text(b.message, sizeof b.message, "Open an existing folder first.");
        return false;
    }
    if (b.kind == PICKER_SAVE) {
        const size_t n = strlen(b.name);
        // These names stand for a folder or for nothing, never for a file to write. The last part
        // is tested because the field may hold a path, so "sub/.." is refused as well.
        if (n == 0 || b.name[n - 1] == '/' || !strcmp(file_name(b.name), ".") || !strcmp(file_name(b.name), "..")) {
            set_text(b.message, sizeof b.message, "Type a file name to save as.");
            return false;
        }
        // With "/home/u" shown, "a.sav" becomes "/home/u/a.sav", while a name that starts with a
        // slash is used as it stands.
        std::string target = b.name[0] == '/' ? std::string(b.name) : std::string(b.folder) + "/" + b.name;
        std::string dir = parent_of(target.c_str());
        if (dir.empty()) dir = b.folder;
        // Tests the folder of the target rather than the one shown, since a typed name such as
        // "sub/a.sav" points below it.
        if (!is_dir(dir.c_str())) {
            set_text(b.message, sizeof b.message, "That folder does not exist.");
            return false;
        }
        if (target.size() > 511) {
            set_text(b.message, sizeof b.message, "That path is too long.");
            return false;
        }
        if (stat(target.c_str(), &st) != 0 || b.overwrite_pending) {
            deliver(close_popup, target.c_str());
            return true;
        }
        // The first press on an existing file only arms the flag. The button then reads Overwrite,
        // and the next press passes the test above and delivers.
        b.overwrite_pending = 1;
        set_text(b.message, sizeof b.message, "That file already exists. Press Overwrite to replace it.");
        return false;
    }
    // Open: a relative name is taken from the folder shown, like Save.
    std::string chosen = b.name[0] == '/' || !b.name[0] ? std::string(b.name) : std::string(b.folder) + "/" + b.name;
    // A typed name has to pass the same filter as the listing, and must be a regular file once
    // links are followed. An empty name fails in stat and ends at the message below.
    if (stat(chosen.c_str(), &st) == 0 && S_ISREG(st.st_mode) && browser_entry_matches(chosen.c_str())) {
        if (chosen.size() > 511) {
            set_text(b.message, sizeof b.message, "That path is too long.");
            return false;
        }
        deliver(close_popup, chosen.c_str());
        return true;
    }
    if (!b.label.empty())
        snprintf(b.message, sizeof b.message, "Select an existing file matching: %s", b.label.c_str());
    else
        set_text(b.message, sizeof b.message, "Select an existing file of the right type.");
    return false;
}

namespace {

int name_edited(ImGuiInputTextCallbackData* data) {
    // The edited name may belong to another existing file, which needs its own confirmation.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) browser_state().overwrite_pending = 0;
    return 0;
}

}  // namespace

// Changes only the message. The folder field already holds the typed text, and the listing reads
// that field directly.
void browser_folder_entered() {
    BrowserState& b = browser_state();
    if (is_dir(b.folder))
        b.message[0] = 0;
    else
        set_text(b.message, sizeof b.message, "That folder does not exist or cannot be opened.");
}

void browser_go_up() {
    BrowserState& b = browser_state();
    const std::string up = parent_of(b.folder);
    // A relative folder such as "games" has no parent here, so the view stays where it is.
    if (up.empty()) return;
    set_text(b.folder, sizeof b.folder, up.c_str());
    // A relative name left in the field would now point into the new folder, so it is dropped on
    // every move.
    b.name[0] = 0;
    b.message[0] = 0;
}

void browser_go_home() {
    BrowserState& b = browser_state();
    const char* home = getenv("HOME");
    // Without HOME in the environment the button does nothing.
    if (!home) return;
    set_text(b.folder, sizeof b.folder, home);
    b.name[0] = 0;
    b.message[0] = 0;
}

void browser_pick_entry(const BrowserEntry& e) {
    BrowserState& b = browser_state();
    if (e.is_folder) {
        set_text(b.folder, sizeof b.folder, e.path.c_str());
        b.name[0] = 0;
    } else {
        // The entry's folder and name both go into the field. browser_confirm then takes a path
        // that starts with a slash as it is, and the row is highlighted because its path equals
        // the field.
        set_text(b.name, sizeof b.name, e.path.c_str());
    }
    b.message[0] = 0;
}

bool browser_entry_matches(const char* path) {
    const BrowserState& b = browser_state();
    // An empty pattern list accepts everything, and is tested before path is, so even a null path
    // matches then.
    if (b.patterns.empty()) return true;
    if (!path) return false;
    // Compared byte by byte with ASCII case folded, without copies: the
    // listing runs this for every entry on every frame.
    const char* name = file_name(path);
    const size_t n = strlen(name);
    for (const std::string& p : b.patterns) {
        // "*.*" means every file here, also one without a dot in its name.
        if (p.empty() || p == "*" || p == "*.*") return true;
        if (p[0] == '*') {
            // Only a leading star is a wildcard; the rest is compared as a literal tail. For
            // "*.sfc" k is 4, so the last four bytes of "Game.SFC" are compared with ".sfc".
            // Testing n >= k first keeps the pointer from landing before the start of a short
            // name.
            const size_t k = p.size() - 1;
            if (n >= k && same_folded(name + n - k, p.data() + 1, k)) return true;
        } else if (p.size() == n && same_folded(name, p.data(), n)) {
            return true;
        }
    }
    return false;
}

namespace {

bool names_less(uint8_t folder_a, const char* a, uint8_t folder_b, const char* b) {
    // The flag is 1 for folders, so the reversed comparison puts them ahead of files.
    if (folder_a != folder_b) return folder_a > folder_b;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        if (*x == *y) {  // the common case in a folder of similar names
            // Both names ended together, so neither is less. Names that differ only in case, such
            // as "A" and "a", also end here and count as equal, which keeps the ordering valid for
            // std::sort.
            if (!*x) return false;
            continue;
        }
        const unsigned char p = fold(*x), q = fold(*y);
        if (p != q) return p < q;  // a prefix (its NUL) sorts first
    }
}

}  // namespace

// Gives the order browser_list produces, for callers that hold whole entries.
bool picker_entry_less(const BrowserEntry& a, const BrowserEntry& b) {
    return names_less(a.is_folder, file_name(a.path.c_str()), b.is_folder, file_name(b.path.c_str()));
}

bool browser_list(const char* folder, PickerKind kind, std::vector<BrowserEntry>* out) {
    out->clear();
    DIR* d = opendir(folder);
    // A folder the user may not read counts as listed but empty. Any other failure returns false,
    // and builtin_picker_draw turns that into a message.
    if (!d) return errno == EACCES;
    const std::string base = folder;
    const bool slash = !base.empty() && base.back() == '/';
    // Every entry's name starts here in its path.
    const size_t name_at = base.size() + (slash ? 0 : 1);
    std::string path = slash ? base : base + "/";
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        // Some file systems report no type, and a link's own type says nothing of its target, so
        // both go through stat below.
        const bool typed = e->d_type != DT_UNKNOWN && e->d_type != DT_LNK;
        // Filtered out by its name alone: no path is built for it.
        if (typed && e->d_type != DT_DIR && (kind == PICKER_FOLDER || !browser_entry_matches(e->d_name))) continue;
        // Cuts the shared buffer back to the folder and its slash. For "/roms" name_at is 6, which
        // leaves "/roms/" for the next name.
        path.resize(name_at);
        path += e->d_name;
        bool folder_entry = e->d_type == DT_DIR;
        if (!typed) {
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;  // a dangling link among them
            folder_entry = S_ISDIR(st.st_mode);
            if (kind == PICKER_FOLDER && !folder_entry) continue;
            if (!folder_entry && !browser_entry_matches(path.c_str())) continue;
        }
        out->push_back({path, static_cast<uint8_t>(folder_entry)});
    }
    closedir(d);
    // picker_entry_less's order over compact keys: the first 16 folded
    // bytes of each name as two big-endian words decide most comparisons
    // without touching the paths.
    struct Key {
        uint64_t k0, k1;
        // Points into a path held by out, so out must stay untouched until the sort is done.
        const char* name;
        uint32_t index;
        uint8_t folder;
    };
    std::vector<Key> keys(out->size());
    for (size_t i = 0; i < out->size(); ++i) {
        const char* name = (*out)[i].path.c_str() + name_at;
        uint64_t k[2] = {0, 0};
        // The first byte lands in the top bits, so comparing integers equals comparing bytes: "Ab"
        // gives 0x6162000000000000. Byte 8 starts the second word at shift 56 again. Unused bytes
        // stay zero, which sorts a short name before a longer one that begins with it.
        for (size_t j = 0; j < 16 && name[j]; ++j)
            k[j / 8] |= static_cast<uint64_t>(fold(static_cast<unsigned char>(name[j]))) << (56 - 8 * (j % 8));
        keys[i] = {k[0], k[1], name, static_cast<uint32_t>(i), (*out)[i].is_folder};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.folder != b.folder) return a.folder > b.folder;
        if (a.k0 != b.k0) return a.k0 < b.k0;
        if (a.k1 != b.k1) return a.k1 < b.k1;
        // Reached only when the first 16 folded bytes agree, so the whole names decide.
        return names_less(a.folder, a.name, b.folder, b.name);
    });
    std::vector<BrowserEntry> sorted;
    sorted.reserve(keys.size());
    // Moving the paths may invalidate the name pointers in the keys, so it waits until sorting has
    // finished.
    for (const Key& k : keys) sorted.push_back(std::move((*out)[k.index]));
    out->swap(sorted);
    return true;
}

void builtin_picker_draw(const LauncherTheme& theme, bool close_popup) {
    BrowserState& b = browser_state();
    if (!b.open) return;
    if (!close_popup) ImGui::TextColored(col(theme.accent), "%s", b.title);  // a dialog has it in its title bar
    ImGui::TextColored(col(theme.text_dim), "%s",
                       launcher_text("Built-in browser (no desktop file-picker service required)"));
    if (!b.label.empty()) ImGui::TextColored(col(theme.text_dim), "Showing: %s", b.label.c_str());
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(launcher_text("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    // The return value is true only on Enter, but the buffer changes with each keystroke, so the
    // listing below follows the typing before the folder is checked.
    if (ImGui::InputText("##builtin_picker_directory", b.folder, sizeof b.folder,
                         ImGuiInputTextFlags_EnterReturnsTrue))
        browser_folder_entered();
    if (ui_button(launcher_text("Up"), ImVec2(82, 30))) browser_go_up();
    ImGui::SameLine();
    if (ui_button(launcher_text("Home"), ImVec2(82, 30))) browser_go_home();

    std::vector<BrowserEntry> entries;
    // Runs after the field and the buttons, so a move shows its new folder in the same frame. A
    // message already present is kept.
    if (!browser_list(b.folder, b.kind, &entries) && !b.message[0])
        set_text(b.message, sizeof b.message, "Unable to open this folder.");
    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), ImGuiChildFlags_Borders);
    const BrowserEntry* clicked = nullptr;
    // Every entry is listed; only the rows in view are submitted.
    ImGuiListClipper clipper;
    // The clipper works out positions from one row height, so rows must all stay a single text
    // line high.
    clipper.Begin(static_cast<int>(entries.size()));
    while (clipper.Step())
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
        const BrowserEntry& e = entries[static_cast<size_t>(row)];
        const char* name = file_name(e.path.c_str());
        ImGui::PushID(e.path.c_str());
        // The field must hold the entry's whole path; a bare typed name highlights nothing.
        const bool selected = !e.is_folder && e.path == b.name;
        // The label is id-only and the name is drawn over the row, so a
        // name holding "##" shows whole and rows never share an id.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // "##row" has no visible text to size the row from, so the width is measured from the text
        // drawn over it.
        const float w = ImGui::CalcTextSize(e.is_folder ? "[Folder] " : "").x + ImGui::CalcTextSize(name).x;
        if (ImGui::Selectable("##row", selected, ImGuiSelectableFlags_AllowDoubleClick,
                              ImVec2(w, ImGui::GetTextLineHeight()))) {
            clicked = &e;
        }
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImU32 tc = ImGui::GetColorU32(ImGuiCol_Text);
        if (e.is_folder) {
            dl->AddText(at, tc, "[Folder] ");
            dl->AddText(ImVec2(at.x + ImGui::CalcTextSize("[Folder] ").x, at.y), tc, name);
        } else {
            dl->AddText(at, tc, name);
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // Applied after the loop because picking rewrites the folder or name that the rows are
    // compared with. The pointer is still good, as entries lives until the function ends.
    if (clicked) browser_pick_entry(*clicked);

    if (b.kind != PICKER_FOLDER) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(launcher_text(b.kind == PICKER_SAVE ? "Save as" : "File"));
        ImGui::SameLine();
        // The focus request applies to the next widget, so it must come right before the name
        // field. Clearing the flag makes it happen once instead of pulling focus back every frame.
        if (b.focus_name) {
            ImGui::SetKeyboardFocusHere();
            b.focus_name = 0;
        }
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText("##builtin_picker_selected", b.name, sizeof b.name, ImGuiInputTextFlags_CallbackEdit,
                         name_edited);
    }
    if (b.message[0]) ImGui::TextColored(col(theme.warn), "%s", b.message);
    ImGui::Dummy(ImVec2(0, 6));
    const char* label = b.kind == PICKER_FOLDER ? "Use this folder"
                        : b.kind == PICKER_SAVE ? (b.overwrite_pending ? "Overwrite" : "Save here")
                                                : "Use selected file";
    // Leaving at once after a delivery means Cancel cannot deliver a second result in the same
    // frame. A refused confirm goes on, and its message appears on the next frame.
    if (ImGui::Button(launcher_text(label), ImVec2(180, 34)) && browser_confirm(close_popup)) return;
    ImGui::SameLine();
    if (ImGui::Button(launcher_text("Cancel"), ImVec2(110, 34))) deliver(close_popup, nullptr);
}
