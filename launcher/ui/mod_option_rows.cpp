// Mod option rows: a switch, a choice, a whole number or a short text,
// each committed to the provider as a value text. The integer editor keeps
// what the user types per widget until the provider's value changes; the
// text editors share one buffer owned by the field being edited.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/page_shared.h"

namespace {

constexpr float LABEL_COLUMN = 260.0f;
constexpr float CONTROL_WIDTH = 230.0f;

struct IntegerEntry {
    int64_t value = 0;
    std::string source;
};

// Keyed by the ImGui id of the field; lives for the process.
std::unordered_map<ImGuiID, IntegerEntry>& integer_cache() {
    static auto* cache = new std::unordered_map<ImGuiID, IntegerEntry>();
    return *cache;
}

char g_text_buffer[128];
ImGuiID g_text_owner = 0;

void label_column(const VarnLauncherCModOption* o) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o->label);
    ImGui::SameLine(LABEL_COLUMN);
    ImGui::SetNextItemWidth(CONTROL_WIDTH);
}

// The lower bound is applied last and wins when the bounds are crossed: 5 in the range 10 to 3
// becomes 3, then 10.
int64_t clamp_range(int64_t v, int64_t lo, int64_t hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

// Base-10 strtoll that must consume the whole text; an empty text is 0.
bool parse_whole(const char* text, int64_t* out) {
    // strtoll sets errno on overflow but does not clear it, so an older error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || !end || *end != 0) return false;
    *out = v;
    return true;
}

// The first choice whose value is `value`: its label, or its value when
// the label is empty; else the value itself.
std::string choice_preview(const VarnLauncherCModOption* o, const ModChoiceSource& choices, const char* value) {
    const int n = mod_item_count(int32_t(o->choice_count));
    VarnLauncherCModChoice c;
    for (int i = 0; i < n; ++i) {
        if (!choices.read(o->option_id, i, &c)) continue;
        if (std::strcmp(c.value, value) == 0) return c.label[0] ? c.label : c.value;
    }
    return value;
}

bool choice_control(const VarnLauncherCModOption* o, const ModChoiceSource& choices, char value[128], bool* hovered) {
    label_column(o);
    const std::string preview = choice_preview(o, choices, value);
    // EndCombo belongs only to an open list, so the closed case leaves here, while the combo is
    // still the last item and its hover can be read.
    if (!ImGui::BeginCombo("##choice", preview.c_str())) {
        *hovered = ImGui::IsItemHovered();
        return false;
    }
    *hovered = false;
    bool changed = false;
    const int n = mod_item_count(int32_t(o->choice_count));
    VarnLauncherCModChoice c;
    for (int i = 0; i < n; ++i) {
        if (!choices.read(o->option_id, i, &c)) continue;
        const bool selected = std::strcmp(c.value, value) == 0;
        ImGui::PushID(i);
        if (ImGui::Selectable(c.label, selected)) {
            mod_copy_cut(value, 128, c.value);
            changed = true;
        }
        if (selected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return changed;
}

}  // namespace

// A null feature_id selects the package-level callback, any other the feature's own. `out` is
// cleared first, so a missing callback leaves an empty record.
bool ModChoiceSource::read(const char* option_id, int index, VarnLauncherCModChoice* out) const {
    std::memset(out, 0, sizeof *out);
    const LauncherModProvider* p = provider;
    if (!p) return false;
    int ok = 0;
    if (feature_id) {
        if (!p->get_choice) return false;
        ok = p->get_choice(p->user, package_id, feature_id, option_id, index, out);
    } else {
        if (!p->get_package_option_choice) return false;
        ok = p->get_package_option_choice(p->user, package_id, option_id, index, out);
    }
    if (!ok) return false;
    mod_seal_choice(out);
    return true;
}

bool draw_mod_integer_option(const VarnLauncherCModOption* o, char value[128]) {
    label_column(o);
    int64_t parsed = 0;
    if (!parse_whole(o->current_value, &parsed)) parsed = o->min;
    // Must be the id that InputScalar gives the field below, so the caller has to push the
    // option's id first; otherwise integer rows would share one cache entry.
    const ImGuiID id = ImGui::GetID("##integer");
    IntegerEntry& e = integer_cache()[id];
    // Reload only when the provider's text changes; while it stays the same, digits being typed
    // survive from frame to frame. A text that is no number counts as min.
    if (e.source != o->current_value) {
        e.value = clamp_range(parsed, o->min, o->max);
        e.source = o->current_value;
    }
    // At least 1, since the rounding below divides by it.
    const int64_t step = o->step < 1 ? 1 : o->step;
    const int64_t before = e.value;
    ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value, &step, nullptr, nullptr, 0);
    // Sent when the field is left after an edit, or when the value changed without the field being
    // active. A half-typed number is neither, so it stays in the cache.
    const bool commit = ImGui::IsItemDeactivatedAfterEdit() || (e.value != before && !ImGui::IsItemActive());
    if (!commit) return false;
    int64_t v = clamp_range(e.value, o->min, o->max);
    // Down onto the grid that starts at min; the distance fits only unsigned.
    const uint64_t from_min = uint64_t(v) - uint64_t(o->min);
    // With min 5 and step 10, 27 lies 22 above min; 22 % 10 is 2, which gives 25. Rounding down
    // cannot go below min, but max is reached only if it lies on the grid: 0 to 10 by 4 ends at 8.
    v = int64_t(uint64_t(v) - from_min % uint64_t(step));
    e.value = v;
    std::snprintf(value, 128, "%lld", static_cast<long long>(v));
    // Remembers the text sent. If the provider takes it, the next frame sees no change; if it
    // keeps its old one, the texts differ and the field goes back to the provider's value.
    e.source = value;
    return true;
}

bool draw_mod_text_option(const VarnLauncherCModOption* o, char value[128]) {
    label_column(o);
    const ImGuiID id = ImGui::GetID("##text");
    // A field that does not own the buffer loads its own text just before it is drawn, which is
    // how one buffer serves all text rows. The owner skips this load.
    if (id != g_text_owner) mod_copy_cut(g_text_buffer, sizeof g_text_buffer, o->current_value);
    ImGui::InputText("##text", g_text_buffer, sizeof g_text_buffer);
    if (ImGui::IsItemActivated()) g_text_owner = id;
    bool committed = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        mod_copy_cut(value, 128, g_text_buffer);
        committed = true;
    }
    // Released last, and only by the field that holds it, so a claim made by another field earlier
    // in the same frame stands.
    if (ImGui::IsItemDeactivated() && g_text_owner == id) g_text_owner = 0;
    return committed;
}

// `value` carries the current text in and the new text out. A type other than 0, 1 or 3 gets the
// integer field. A locked option is drawn disabled and never reports a change.
bool mod_option_control(const VarnLauncherCModOption* o, const ModChoiceSource& choices, bool honour_lock,
                        char value[128]) {
    const bool locked = honour_lock && mod_option_locked(*o) != 0;
    if (locked) ImGui::BeginDisabled();
    bool changed = false, hovered = false;
    switch (o->type) {
        case 0: {
            // Only the exact text "true" ticks the box; "1" or an empty text does not.
            bool ticked = std::strcmp(value, "true") == 0;
            if (ImGui::Checkbox(o->label, &ticked)) {
                mod_copy_cut(value, 128, ticked ? "true" : "false");
                changed = true;
            }
            hovered = ImGui::IsItemHovered();
            break;
        }
        case 1: changed = choice_control(o, choices, value, &hovered); break;
        case 3:
            changed = draw_mod_text_option(o, value);
            hovered = ImGui::IsItemHovered();
            break;
        default:
            changed = draw_mod_integer_option(o, value);
            hovered = ImGui::IsItemHovered();
            break;
    }
    if (locked) ImGui::EndDisabled();
    if (hovered && o->description[0]) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(420.0f);
        ImGui::TextUnformatted(o->description);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    return changed && !locked;
}

void draw_mod_option_row(LauncherModel* m, const VarnLauncherCModFeature* feature, const VarnLauncherCModOption* option) {
    if (!m || !feature || !option) return;
    const LauncherModProvider* p = m->mod_provider;
    // Provider records may come unsealed from a caller: work on sealed copies.
    VarnLauncherCModOption o = *option;
    o.option_id[sizeof o.option_id - 1] = 0, o.label[sizeof o.label - 1] = 0;
    o.description[sizeof o.description - 1] = 0, o.group[sizeof o.group - 1] = 0;
    o.current_value[sizeof o.current_value - 1] = 0;
    const std::string package_id = mod_field(feature->package_id), feature_id = mod_field(feature->feature_id);
    // Rows use the same widget names, such as "##integer"; this id keeps them, and their entries
    // in the integer cache, apart.
    ImGui::PushID(o.option_id);
    char value[128];
    mod_copy_cut(value, sizeof value, o.current_value);
    const ModChoiceSource choices{p, package_id.c_str(), feature_id.c_str()};
    if (mod_option_control(&o, choices, true, value)) {
        // A missing callback is reported just like a refused value.
        if (!p || !p->set_option_text ||
            !p->set_option_text(p->user, package_id.c_str(), feature_id.c_str(), o.option_id, value))
            mod_failure_report(m);
    }
    ImGui::PopID();
}

void draw_mod_package_option_row(LauncherModel* m, const VarnLauncherCModPackage* package,
                                 const VarnLauncherCModOption* option) {
    if (!m || !package || !option) return;
    const LauncherModProvider* p = m->mod_provider;
    ImGui::PushID(option->option_id);
    char value[128];
    mod_copy_cut(value, sizeof value, option->current_value);
    // The null feature id makes the choices come from the package-level callback, and the `false`
    // below leaves the option's lock out of account.
    const ModChoiceSource choices{p, package->id, nullptr};
    if (mod_option_control(option, choices, false, value)) {
        if (!p || !p->set_package_option || !p->set_package_option(p->user, package->id, option->option_id, value))
            mod_failure_report(m);
    }
    ImGui::PopID();
}
