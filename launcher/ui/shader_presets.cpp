// The shader presets under the program's assets/shaders folder: the scan
// that lists them, the test that recognises a stored path as one of them,
// and the video panel's "Shader" row.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_ops.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/ui_internal.h"

namespace fs = std::filesystem;

namespace {

// Keeps one sorted list of shader presets, which scan_shader_presets refills from disk and
// draw_shader_row shows as a combo. The row rescans on each draw, so files added while the
// launcher runs appear without a restart. A preset carries a full path; stored_path_for shortens
// it when it is chosen, and shader_path_matches later compares files rather than strings to find
// it again. The root folder is resolved once into g_root, which the scan fills before the other
// helpers read it.
const char* T(const char* s) { return launcher_text(s); }

std::vector<ShaderPreset> g_presets;
// Empty until shader_presets_root has run; stored_path_for and open_shader_folder read it
// directly, so a scan has to come first.
std::string g_root;
bool g_root_known = false;

// Tests the file name as well as its folders: "crt/_lib/a.glsl" and "_common.glsl" are both
// hidden.
bool hidden_component(const fs::path& rel) {
    for (const fs::path& part : rel) {
        const std::string s = part.string();
        if (!s.empty() && (s[0] == '_' || s[0] == '.')) return true;
    }
    return false;
}

// Folders become part of the name: "crt/my-shader_v2.glsl" gives "Crt My Shader V2". Letters after
// the first of a word keep their case.
std::string display_name(const fs::path& rel) {
    fs::path stem = rel;
    stem.replace_extension();
    std::string name = stem.generic_string();
    for (char& c : name)
        if (c == '-' || c == '/' || c == '_') c = ' ';
    bool word_start = true;
    for (char& c : name) {
        const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (space) {
            word_start = true;
        } else if (word_start) {
            c = char(std::toupper(static_cast<unsigned char>(c)));
            word_start = false;
        }
    }
    return name;
}

std::string lower_extension(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The path the settings keep for a chosen preset: under "assets/shaders/"
// for the SNES runtime, which resolves it beside itself; relative to the
// working directory for the others; the full path when neither works.
std::string stored_path_for(const LauncherModel* m, const ShaderPreset& p) {
    std::error_code ec;
    fs::path rel;
    if (m->platform_name && std::strcmp(m->platform_name, "SUPER NINTENDO") == 0) {
        // A purely textual step that touches no file: root "/app/assets/shaders" and preset
        // "/app/assets/shaders/crt/a.glsl" leave "crt/a.glsl". It is empty when no relative form
        // exists, and the full path is then returned.
        rel = fs::path(p.path).lexically_relative(g_root);
        if (!rel.empty()) return "assets/shaders/" + rel.generic_string();
    } else {
        const fs::path cwd = fs::current_path(ec);
        // The result may climb with "..", as when the program sits in a sibling of the working
        // directory.
        if (!ec) rel = fs::path(p.path).lexically_relative(cwd);
        if (!ec && !rel.empty()) return rel.generic_string();
    }
    return p.path;
}

void open_shader_folder() {
    std::error_code ec;
    // Creates the folder first so that there is something to open; an error here is ignored.
    fs::create_directories(g_root, ec);
    ImGuiPlatformIO& io = ImGui::GetPlatformIO();
    if (io.Platform_OpenInShellFn) io.Platform_OpenInShellFn(ImGui::GetCurrentContext(), g_root.c_str());
}

}  // namespace

// The next scan replaces the contents, so references to single presets must not be kept across
// one.
const std::vector<ShaderPreset>& shader_presets() { return g_presets; }

const std::string& shader_presets_root() {
    if (!g_root_known) {
        g_root = launcher_asset_path("assets/shaders");
        g_root_known = true;
    }
    return g_root;
}

void scan_shader_presets() {
    g_presets.clear();
    const fs::path root = shader_presets_root();
    std::error_code ec;
    // A missing or unreadable root leaves the list empty.
    if (!fs::exists(root, ec) || ec) return;
    // Folder links are not followed, so a link loop cannot trap the walk.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    // The error_code forms do not throw on file system errors; a failed step ends the walk and
    // keeps what was found so far.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code fe;
        // Nothing under a "_" or "." folder is listed: the walk skips it.
        if (e.is_directory(fe) && !e.is_symlink(fe)) {
            const std::string n = e.path().filename().string();
            if (!n.empty() && (n[0] == '_' || n[0] == '.')) it.disable_recursion_pending();
            continue;
        }
        // Follows links, so a link to a shader file is listed although linked folders are not
        // entered.
        if (!e.is_regular_file(fe) || fe) continue;
        const std::string ext = lower_extension(e.path());
        if (ext != ".glsl" && ext != ".glslp") continue;
        const fs::path rel = e.path().lexically_relative(root);
        // Folders were filtered above; this catches files whose own name is hidden.
        if (rel.empty() || hidden_component(rel)) continue;
        g_presets.push_back({display_name(rel), (root / rel).generic_string()});
    }
    // Names can be equal ("a-b.glsl" and "a_b.glsl" both give "A B"); a stable sort keeps those in
    // walk order.
    std::stable_sort(g_presets.begin(), g_presets.end(),
                     [](const ShaderPreset& a, const ShaderPreset& b) { return a.name < b.name; });
}

bool shader_path_matches(const std::string& preset_path, const char* stored) {
    if (!stored || !*stored) return false;
    std::error_code ec;
    // Asks the file system whether both name the same file, so "./x" and "x" match. A stored path
    // is tried from the working directory, then as a program asset.
    if (fs::equivalent(preset_path, stored, ec) && !ec) return true;
    ec.clear();
    const std::string beside = launcher_asset_path(stored);
    return fs::equivalent(preset_path, beside, ec) && !ec;
}

void draw_shader_row(LauncherModel* m, const LauncherTheme& theme) {
    if (!m || !m->shader_offered) return;
    const char* stored = m->settings.shader_path;
    ImGui::AlignTextToFramePadding();
    text_in(theme.text_dim, T("Shader"));
    ImGui::SameLine(0, theme.space[2]);
    const float s = theme.space[1];
    const float w = ImGui::GetContentRegionAvail().x;
    scan_shader_presets();
    std::string preview = stored[0] ? T("Custom") : T("None");
    // Stays true when the stored path matches no listed preset.
    bool custom = stored[0] != 0;
    for (const ShaderPreset& p : g_presets)
        if (shader_path_matches(p.path, stored)) {
            preview = p.name;
            custom = false;
            break;
        }
    // Leaves room for the three buttons (78, 72 and 64 wide) and their gaps: with 500 available
    // and gaps of 8, the combo gets 262.
    ImGui::SetNextItemWidth(std::max(120.0f, w - 78 - 72 - 64 - 3 * s));
    if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
        scan_shader_presets();
        if (ImGui::Selectable(T("None"), stored[0] == 0)) launcher_shader_clear(m);
        for (size_t i = 0; i < g_presets.size(); ++i) {
            const ShaderPreset& p = g_presets[i];
            // The rows share the "##preset" id, so the index tells them apart.
            ImGui::PushID(int(i));
            const bool chosen = id_selectable("##preset", p.name.c_str(), shader_path_matches(p.path, stored));
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) ImGui::SetTooltip("%s", p.path.c_str());
            ImGui::PopID();
            if (chosen) {
                const std::string path = stored_path_for(m, p);
                launcher_shader_set(m, path.c_str());
            }
        }
        // Shows the current choice in the list as a greyed entry, since a file outside the folder
        // has no row to select.
        if (stored[0] && custom) {
            ImGui::BeginDisabled();
            ImGui::Selectable(T("Custom"), true);
            ImGui::EndDisabled();
        }
        ImGui::EndCombo();
    }
    if (m->settings.shader_path[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal))
        ImGui::SetTooltip("%s", m->settings.shader_path);
    ImGui::SameLine(0, s);
    if (ui_button(T("Browse##shader"), ImVec2(78, 30)))
        launcher_pick_file(m, T("Select GLSL shader"), {"*.glsl", "*.glslp"}, T("GLSL shader (.glsl .glslp)"),
                           picked_path_completion(m, PICKED_SHADER));
    ImGui::SameLine(0, s);
    if (ui_button(T("Folder##shader"), ImVec2(72, 30))) open_shader_folder();
    item_tooltip(T("Open assets/shaders to add presets."));
    ImGui::SameLine(0, s);
    ImGui::BeginDisabled(m->settings.shader_path[0] == 0);
    if (ui_button(T("Clear##shader"), ImVec2(64, 30))) launcher_shader_clear(m);
    ImGui::EndDisabled();
}
