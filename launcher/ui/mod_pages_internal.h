// Internals of the Mods pages: the provider reads that zero, call and seal
// a record, views of the record fields the mod runtime keeps in its
// reserved blocks, the failure report, safe links and the shared pieces
// of the features and packages views. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "imgui.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_theme.h"

struct LauncherModel;

// One author link of a package or feature record.
struct VarnLauncherCModAuthorLink {
    char name[64];  // a text that occurs in the authors text
    char url[256];
};
static_assert(sizeof(VarnLauncherCModAuthorLink) == 320);

// Counts a provider reports are read as 0..limit: a negative count is none,
// and a runaway one cannot stall the frame. Packages and features use the
// larger limit; the lists of one package or feature (options, choices,
// versions, files, validation entries) the smaller, since they nest.
constexpr int MOD_COUNT_LIMIT = 2048;
constexpr int MOD_ITEM_LIMIT = 64;
constexpr int MOD_LINK_LIMIT = 8;
int mod_count(int n);
int mod_item_count(int n);

// ---- reads: zero the record, call the slot, cut every text at its field's
// end. False when the slot is missing or the call fails.
bool mod_read_package(const LauncherModProvider* p, int index, VarnLauncherCModPackage* out);
bool mod_read_version(const LauncherModProvider* p, const char* package_id, int index, VarnLauncherCModVersion* out);
bool mod_read_feature(const LauncherModProvider* p, int index, VarnLauncherCModFeature* out);
bool mod_read_option(const LauncherModProvider* p, const char* package_id, const char* feature_id, int index,
                     VarnLauncherCModOption* out);
bool mod_read_package_option(const LauncherModProvider* p, const char* package_id, int index,
                             VarnLauncherCModOption* out);
bool mod_read_resource(const LauncherModProvider* p, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModResource* out);
bool mod_read_conflict(const LauncherModProvider* p, const char* package_id, const char* feature_id, int index,
                       VarnLauncherCModConflict* out);
void mod_seal_choice(VarnLauncherCModChoice* c);
void mod_seal_resource(VarnLauncherCModResource* r);
// The slot counts, read through mod_count (0 when the slot is missing).
int mod_feature_total(const LauncherModProvider* p);
int mod_package_total(const LauncherModProvider* p);

// ---- fields the runtime's record header keeps in reserved blocks
struct ModRecordView {
    const char* authors;
    const VarnLauncherCModAuthorLink* links;  // MOD_LINK_LIMIT entries
    int link_count;                           // clamped to 0..MOD_LINK_LIMIT
    const char* source_label;
    const char* source_url;
};
ModRecordView mod_feature_view(const VarnLauncherCModFeature& f);
ModRecordView mod_package_view(const VarnLauncherCModPackage& p);
int32_t mod_feature_camera(const VarnLauncherCModFeature& f);
int32_t mod_feature_stage(const VarnLauncherCModFeature& f);  // 0, 1 or 2 as stored
int32_t mod_option_locked(const VarnLauncherCModOption& o);
// The removable flag of a package record.
inline bool mod_package_removable(const VarnLauncherCModPackage& p) { return p.user_package != 0; }

// A field as a string, never read past the field.
template <size_t N>
inline std::string mod_field(const char (&a)[N]) {
    return std::string(a, strnlen(a, N));
}
// Copies at most size-1 bytes of `src` (never read further) and terminates.
void mod_copy_cut(char* dst, size_t size, const char* src);

// ---- status line
// The provider's last error, or "The mod operation failed.", into mod_status.
void mod_failure_report(LauncherModel* m);
void mod_status_set(LauncherModel* m, const char* text);

// Text wrapped at the region's right edge in `colour` (never a format).
void mod_text_wrapped(const ImVec4& colour, const char* text);

// ---- links
// Only http:// and https:// (any case) addresses are links.
bool mod_url_is_web(const char* url);
// Opens an address the desktop handles; SDL_OpenURL unless a test swapped
// the opener. True when it opened.
bool mod_open_url(const char* url);
using ModUrlOpener = bool (*)(const char* url);
void mod_set_url_opener(ModUrlOpener opener);  // null: SDL_OpenURL
// A link for a web address; any other address draws `label` as plain text.
void mod_draw_link(const char* label, const char* url, const LauncherTheme& theme);
void draw_mod_authors_line(const char* authors, const VarnLauncherCModAuthorLink* links, int link_count,
                           const LauncherTheme& theme);

// ---- the features list
struct ModFeatureEntry {
    int index;
    VarnLauncherCModFeature feature;
};
bool launcher_mod_feature_suppressed(const LauncherModProvider* p, const VarnLauncherCModFeature* f);
bool mod_feature_matches(const char* query, const VarnLauncherCModFeature* f);
bool mod_feature_order_less(const ModFeatureEntry& a, const ModFeatureEntry& b);
bool mod_package_matches(const char* query, const VarnLauncherCModPackage* p);
// launcher_mod_package_listed for every package from one pass over the
// features, instead of one pass per package.
struct ModPackageListing {
    bool everything = true;
    std::unordered_map<std::string, uint8_t> seen;  // bit 0 any feature, bit 1 one not in progress
};
void mod_package_listing_build(const LauncherModProvider* p, ModPackageListing* out);
bool mod_package_listing_has(const ModPackageListing& listing, const char* package_id);
// "Disable all" on the model's provider.
void mod_disable_all(LauncherModel* m);

// ---- shared pieces of both views
// The install button, its picker and completion.
void draw_mod_install_button(LauncherModel* m);
// Feature mode: the provider has the five feature operations.
bool mod_feature_mode(const LauncherModProvider* p);

// ---- option rows
// Reads the choices of one option; the packages view and the features
// view differ only here and in the setter.
struct ModChoiceSource {
    const LauncherModProvider* provider;
    const char* package_id;
    const char* feature_id;  // null: package-level options
    bool read(const char* option_id, int index, VarnLauncherCModChoice* out) const;
};
// Draws one option's control; true when `value` holds a change to commit.
bool mod_option_control(const VarnLauncherCModOption* o, const ModChoiceSource& choices, bool honour_lock,
                        char value[128]);
// A package-level option row: drawn, then stored with set_package_option.
void draw_mod_package_option_row(LauncherModel* m, const VarnLauncherCModPackage* package,
                                 const VarnLauncherCModOption* option);
bool draw_mod_integer_option(const VarnLauncherCModOption* o, char value[128]);
bool draw_mod_text_option(const VarnLauncherCModOption* o, char value[128]);
