// Reading the mod provider's records safely: each record is zeroed before
// the call and every text is cut at its field's end afterwards, so nothing
// a provider writes can make a page read past a field. Also the record
// fields the runtime keeps in its reserved blocks, the failure report and
// the links the Mods pages draw.
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_misc.h>

#include <cstring>
#include <strings.h>

#include "imgui.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/ui_internal.h"

namespace {

// Only a text that fills its field loses a character: with N = 64 the 64th byte becomes the
// terminator, and a shorter text keeps its own. The array reference supplies N, so a bare pointer
// does not compile.
template <size_t N>
void seal(char (&a)[N]) {
    a[N - 1] = 0;
}
// The same cut for a text inside a raw byte block, where no type carries the width: offset 64 with
// width 256 clears byte 319.
void seal_bytes(uint8_t* block, size_t at, size_t width) { block[at + width - 1] = 0; }

// Author links (8 x 320) and their count open the first reserved block;
// the source label (128) and url (256) fill the second.
constexpr size_t LINK_COUNT_AT = MOD_LINK_LIMIT * sizeof(VarnLauncherCModAuthorLink);
// The links take 8 * 320 = 2560 bytes and the count the next four. Any change to the record that
// breaks this layout stops the build instead of shifting the reads.
static_assert(LINK_COUNT_AT + 4 == sizeof(VarnLauncherCModFeature::reserved_a));
static_assert(128 + 256 == sizeof(VarnLauncherCModFeature::reserved_b));
// seal_links and view get bare byte pointers from both record types, so the blocks have to agree
// in size.
static_assert(sizeof(VarnLauncherCModFeature::reserved_a) == sizeof(VarnLauncherCModPackage::reserved_a));
static_assert(sizeof(VarnLauncherCModFeature::reserved_b) == sizeof(VarnLauncherCModPackage::reserved_b));
// The locked flag sits in the option record's last four bytes.
constexpr size_t OPTION_LOCKED_AT = offsetof(VarnLauncherCModOption, choice_count) + 4;
// If the record grows behind choice_count, this fails rather than letting mod_option_locked read
// another field.
static_assert(OPTION_LOCKED_AT + 4 == sizeof(VarnLauncherCModOption));

// Cuts all eight link slots whatever count the provider wrote, so sealing never depends on that
// number. Entry i starts at i * 320, its name first and its url 64 bytes in: for i = 1 the
// terminators land on bytes 383 and 639.
void seal_links(uint8_t* a, uint8_t* b) {
    for (size_t i = 0; i < MOD_LINK_LIMIT; ++i) {
        seal_bytes(a, i * 320, 64);
        seal_bytes(a, i * 320 + 64, 256);
    }
    seal_bytes(b, 0, 128);
    seal_bytes(b, 128, 256);
}

// The view points into the record and copies no text, so it is valid only while that record lives
// and is not read anew. The record has to be sealed first, since the texts are handed on as plain
// C strings.
ModRecordView view(const char* authors, const uint8_t* a, const uint8_t* b) {
    ModRecordView v{};
    v.authors = authors;
    v.links = reinterpret_cast<const VarnLauncherCModAuthorLink*>(a);
    int32_t n = 0;
    // Copied because a byte block promises no alignment for an int32_t.
    std::memcpy(&n, a + LINK_COUNT_AT, sizeof n);
    // A stored count of -1 gives 0 and 20 gives 8, which keeps loops over the links inside the
    // table.
    v.link_count = n < 0 ? 0 : n > MOD_LINK_LIMIT ? MOD_LINK_LIMIT : n;
    v.source_label = reinterpret_cast<const char*>(b);
    v.source_url = reinterpret_cast<const char*>(b + 128);
    return v;
}

int32_t read_i32(const void* at) {
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void seal_package(VarnLauncherCModPackage* p) {
    seal(p->id), seal(p->version), seal(p->name), seal(p->author), seal(p->description), seal(p->license),
        seal(p->status);
    seal_links(p->reserved_a, p->reserved_b);
}

void seal_feature(VarnLauncherCModFeature* f) {
    seal(f->feature_id), seal(f->package_id), seal(f->package_version), seal(f->package_name),
        seal(f->feature_name), seal(f->package_author), seal(f->description), seal(f->group), seal(f->status);
    seal_links(f->reserved_a, f->reserved_b);
}

// Only the texts are cut. choice_count stays as the provider wrote it, so loops over choices need
// mod_item_count.
void seal_option(VarnLauncherCModOption* o) {
    seal(o->option_id), seal(o->label), seal(o->description), seal(o->group), seal(o->current_value),
        seal(o->default_value);
}

bool ui_thread_opener(const char* url) { return SDL_OpenURL(url); }
// Null selects SDL_OpenURL. There is no lock, as both the setter and the links run on the UI
// thread.
ModUrlOpener g_opener = nullptr;

}  // namespace

// For example -5 gives 0 and 5000 gives 2048.
int mod_count(int n) { return n < 0 ? 0 : n > MOD_COUNT_LIMIT ? MOD_COUNT_LIMIT : n; }
int mod_item_count(int n) { return n < 0 ? 0 : n > MOD_ITEM_LIMIT ? MOD_ITEM_LIMIT : n; }

// Zeroing comes before the checks, so a missing provider or slot leaves an empty record, not the
// previous one. When the slot itself fails, `out` may hold unsealed text, so use the record only
// after true. The other readers follow the same order.
bool mod_read_package(const LauncherModProvider* p, int index, VarnLauncherCModPackage* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_package || !p->get_package(p->user, index, out)) return false;
    seal_package(out);
    return true;
}

bool mod_read_version(const LauncherModProvider* p, const char* package_id, int index, VarnLauncherCModVersion* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_package_version || !p->get_package_version(p->user, package_id, index, out)) return false;
    seal(out->version);
    return true;
}

bool mod_read_feature(const LauncherModProvider* p, int index, VarnLauncherCModFeature* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_feature || !p->get_feature(p->user, index, out)) return false;
    seal_feature(out);
    return true;
}

bool mod_read_option(const LauncherModProvider* p, const char* package_id, const char* feature_id, int index,
                     VarnLauncherCModOption* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_option || !p->get_option(p->user, package_id, feature_id, index, out)) return false;
    seal_option(out);
    return true;
}

// Package options share the record type and seal_option with feature options; just the slot
// differs, as it takes no feature id.
bool mod_read_package_option(const LauncherModProvider* p, const char* package_id, int index,
                             VarnLauncherCModOption* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_package_option || !p->get_package_option(p->user, package_id, index, out)) return false;
    seal_option(out);
    return true;
}

bool mod_read_resource(const LauncherModProvider* p, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModResource* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_resource || !p->get_resource(p->user, package_id, feature_id, index, out)) return false;
    mod_seal_resource(out);
    return true;
}

bool mod_read_conflict(const LauncherModProvider* p, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModConflict* out) {
    std::memset(out, 0, sizeof *out);
    if (!p || !p->get_conflict || !p->get_conflict(p->user, package_id, feature_id, index, out)) return false;
    seal(out->subject), seal(out->message), seal(out->other_package_id), seal(out->other_feature_id);
    return true;
}

// For code that calls a choice slot itself: seal after the call and before any text is read as a
// string.
void mod_seal_choice(VarnLauncherCModChoice* c) { seal(c->value), seal(c->label); }

void mod_seal_resource(VarnLauncherCModResource* r) {
    seal(r->resource_id), seal(r->label), seal(r->description), seal(r->path), seal(r->status),
        seal(r->file_patterns), seal(r->file_description), seal(r->format);
}

int mod_feature_total(const LauncherModProvider* p) {
    return p && p->feature_count ? mod_count(p->feature_count(p->user)) : 0;
}

int mod_package_total(const LauncherModProvider* p) {
    return p && p->package_count ? mod_count(p->package_count(p->user)) : 0;
}

// A feature's authors text is its package_author field, while a package uses its own author field.
ModRecordView mod_feature_view(const VarnLauncherCModFeature& f) {
    return view(f.package_author, f.reserved_a, f.reserved_b);
}

ModRecordView mod_package_view(const VarnLauncherCModPackage& p) { return view(p.author, p.reserved_a, p.reserved_b); }

int32_t mod_feature_camera(const VarnLauncherCModFeature& f) { return read_i32(f.reserved_c); }
int32_t mod_feature_stage(const VarnLauncherCModFeature& f) { return read_i32(f.reserved_d); }
// The flag has no named member, so it is reached by offset from the start of the record.
int32_t mod_option_locked(const VarnLauncherCModOption& o) {
    return read_i32(reinterpret_cast<const uint8_t*>(&o) + OPTION_LOCKED_AT);
}

// A null `src` gives an empty text, and a null `dst` or zero size does nothing. With size 4,
// "abcdef" becomes "abc". The two buffers must not overlap.
void mod_copy_cut(char* dst, size_t size, const char* src) {
    if (!dst || !size) return;
    const size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

void mod_status_set(LauncherModel* m, const char* text) {
    if (m) mod_copy_cut(m->mod_status, sizeof m->mod_status, text);
}

void mod_failure_report(LauncherModel* m) {
    if (!m) return;
    const LauncherModProvider* p = m->mod_provider;
    // A missing slot, a null answer and an empty text all lead to the fixed message, so a failure
    // never leaves the status blank.
    const char* e = p && p->last_error ? p->last_error(p->user) : nullptr;
    mod_status_set(m, e && *e ? e : "The mod operation failed.");
}

void mod_text_wrapped(const ImVec4& colour, const char* text) {
    // Position 0 wraps at the end of the content region; a negative one would turn wrapping off.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

bool mod_url_is_web(const char* url) {
    return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

void mod_set_url_opener(ModUrlOpener opener) { g_opener = opener; }

// Takes the address as given; mod_draw_link tests it with mod_url_is_web before it calls this.
bool mod_open_url(const char* url) { return (g_opener ? g_opener : ui_thread_opener)(url); }

void mod_draw_link(const char* label, const char* url, const LauncherTheme& theme) {
    if (!mod_url_is_web(url)) {
        ImGui::TextColored(ui_vec(theme.text), "%s", label);
        return;
    }
    // The address is part of the ID, so links with equal labels but different targets do not
    // clash.
    ImGui::PushID(url);
    if (ImGui::TextLink(label)) mod_open_url(url);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", url);
    ImGui::PopID();
}

void draw_mod_authors_line(const char* authors, const VarnLauncherCModAuthorLink* links, int link_count,
                           const LauncherTheme& theme) {
    if (!authors || !*authors) return;
    const ImVec4 dim = ui_vec(theme.text_dim);
    ImGui::TextColored(dim, "%s", launcher_text("by: "));
    // No horizontal spacing, so the pieces joined by SameLine read as one text. Each way out from
    // here has to pop it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    const int n = links ? (link_count < 0 ? 0 : link_count > MOD_LINK_LIMIT ? MOD_LINK_LIMIT : link_count) : 0;
    const size_t len = std::strlen(authors);
    size_t p = 0;
    auto plain = [&](size_t from, size_t to) {
        if (to <= from) return;
        ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, dim);
        ImGui::TextUnformatted(authors + from, authors + to);
        ImGui::PopStyleColor();
    };
    if (n < 1) {
        plain(0, len);
        ImGui::PopStyleVar();
        return;
    }
    int guard = 0;
    // Each round links the nearest name at or after p and draws the text before it plain. With
    // links for "Bo" and "Ann", "Ann and Bo" gives the link "Ann", the plain " and " from 3 to 8,
    // then the link "Bo". The guard ends the walk after 64 links, and the rest is drawn plain
    // below.
    while (p < len && guard++ < 64) {
        int best = -1;
        size_t best_at = len;
        for (int i = 0; i < n; ++i) {
            const char* name = links[i].name;
            // strstr finds an empty name at once, which would hold p in place until the guard ran
            // out.
            if (!name[0] || !links[i].url[0]) continue;
            const char* hit = std::strstr(authors + p, name);
            // Strictly less, so when two names start at the same place the earlier table entry
            // wins.
            if (hit && size_t(hit - authors) < best_at) best = i, best_at = size_t(hit - authors);
        }
        if (best < 0) break;
        plain(p, best_at);
        ImGui::SameLine();
        ImGui::PushID(best);
        mod_draw_link(links[best].name, links[best].url, theme);
        ImGui::PopID();
        p = best_at + std::strlen(links[best].name);
    }
    plain(p, len);
    ImGui::PopStyleVar();
}
