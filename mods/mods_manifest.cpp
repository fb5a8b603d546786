// The manifest.toml grammar: sections, fields, and the checks after the
// last line.
#include "mods/mods_manifest.h"

#include <map>
#include <set>
#include <utility>

#include "mods/mods_feature.h"
#include "mods/mods_internal.h"
#include "mods/mods_toml.h"

namespace {

// Turns manifest text into a PackageManifest in two passes. The scan takes one line at a time: a
// header appends an empty entry to its list and becomes the current section, and a key line then
// fills the last entry of that list. Plugins have no list here, so their two fields wait in the
// Parser until the section closes and the id is attached to its feature. Checks that compare
// entries, such as unique ids and references, run after the last line, when the lists are
// complete. The first failure ends the parse and leaves its message in Parser::error.
enum Section : uint8_t { SEC_PACKAGE, SEC_TARGET, SEC_FEATURE, SEC_OPTION, SEC_CHOICE, SEC_PLUGIN, SEC_RESOURCE, SEC_VARIANT, SEC_PATCH };

// State of one parse. It borrows the manifest and must not outlive it.
struct Parser {
    PackageManifest* m;
    // Fields before the first header belong to the package, so the scan starts in this section. No
    // header leads back to it, which means package fields must come first.
    Section section = SEC_PACKAGE;
    // The fields of the open plugin section; both are empty whenever no plugin waits to be
    // attached.
    std::string pending_feature, pending_plugin;
    // Plugin sections opened so far, counted here because there is no list whose size room() could
    // test.
    size_t plugins = 0;
    // Feature id -> index of its first declaration, over the features
    // [0, indexed) whose sections have closed.
    std::map<std::string, size_t, std::less<>> feature_index;
    // Grows monotonically, so each feature is indexed once however many plugin sections follow.
    size_t indexed = 0;
    std::string error;
};

// One more entry for `list`, unless it already holds the most a manifest
// may declare.
template <class List>
bool room(Parser& p, const List& list, const char* what) {
    // Called before the append: with 4095 entries the next one is still accepted, with 4096 it is
    // refused and the list stays as it was.
    if (list.size() < MOD_MANIFEST_MAX_ENTRIES) return true;
    p.error = "manifest has more than " + std::to_string(MOD_MANIFEST_MAX_ENTRIES) + " " + what;
    return false;
}

// (feature id, entry id): options, resources and patches are unique per
// feature.
using FeatureKey = std::pair<std::string_view, std::string_view>;

// Attaches a [[plugin]] section to a feature declared before it.
bool manifest_commit_plugin(Parser& p) {
    // The final call in mods_parse_manifest_text comes whatever the last section was, so having
    // nothing pending must count as success.
    if (p.pending_feature.empty() && p.pending_plugin.empty()) return true;
    // A plugin section closes every feature before it.
    for (; p.indexed < p.m->features.size(); ++p.indexed)
        p.feature_index.emplace(p.m->features[p.indexed].id, p.indexed);
    // emplace keeps the first of two features with the same id; such a manifest is refused later
    // by check_manifest anyway.
    const auto found = p.feature_index.find(p.pending_feature);
    // Points into the features vector, so it must not be kept across the next [[feature]], whose
    // append may move the elements.
    ModFeature* target = found == p.feature_index.end() ? nullptr : &p.m->features[found->second];
    const bool ok = target && mods_valid_id(p.pending_plugin);
    if (ok) target->plugin_ids.push_back(p.pending_plugin);
    // Cleared once attached, or the next commit would attach this plugin a second time.
    p.pending_feature.clear();
    p.pending_plugin.clear();
    if (!ok) p.error = "plugin has an invalid feature or id";
    return ok;
}

// Closes the current section and opens the named one. Each branch appends its entry before
// switching `section`, which is what lets set_field call back() on the matching list without
// testing for empty.
bool open_section(Parser& p, std::string_view name) {
    // Must run before the append below: when a [[feature]] follows a [[plugin]], the new feature
    // still has an empty id and would be indexed under it.
    if (p.section == SEC_PLUGIN && !manifest_commit_plugin(p)) return false;
    PackageManifest& m = *p.m;
    if (name == "target") {
        if (!room(p, m.targets, "targets")) return false;
        m.targets.emplace_back();
        p.section = SEC_TARGET;
    } else if (name == "feature") {
        if (!room(p, m.features, "features")) return false;
        m.features.emplace_back();
        p.section = SEC_FEATURE;
    } else if (name == "option") {
        if (!room(p, m.options, "options")) return false;
        m.options.emplace_back();
        p.section = SEC_OPTION;
    } else if (name == "option.choice") {
        // A choice joins the most recent option, even when sections of another kind stand between
        // them.
        if (m.options.empty()) {
            p.error = "option.choice appears before option";
            return false;
        }
        if (!room(p, m.options.back().choices, "choices in one option")) return false;
        m.options.back().choices.emplace_back();
        p.section = SEC_CHOICE;
    } else if (name == "plugin") {
        // Tested before the increment, so the count never passes the limit.
        if (p.plugins == MOD_MANIFEST_MAX_ENTRIES) {
            p.error = "manifest has more than " + std::to_string(MOD_MANIFEST_MAX_ENTRIES) + " plugins";
            return false;
        }
        ++p.plugins;
        p.section = SEC_PLUGIN;
    } else if (name == "resource" || name == "external_rom") {
        // Both spellings fill the same list, so the ids of the two kinds share one namespace per
        // feature.
        if (!room(p, m.resources, "resources")) return false;
        m.resources.emplace_back();
        p.section = SEC_RESOURCE;
    } else if (name == "variant") {
        if (!room(p, m.variants, "variants")) return false;
        m.variants.emplace_back();
        p.section = SEC_VARIANT;
    } else if (name == "patch") {
        if (!room(p, m.patches, "patches")) return false;
        m.patches.emplace_back();
        p.section = SEC_PATCH;
    } else {
        p.error = "unsupported manifest section [[" + std::string(name) + "]]";
        return false;
    }
    return true;
}

// Reads "address=value", split at the first "=". With a maximum address of 0x1FFFF, "16=5" gives
// address 16 and value 5, while "16=256" is refused because the value must fit a byte. The outputs
// are written only after both halves have passed.
bool read_wram_pair(std::string_view text, uint32_t max_address, uint32_t* address, uint8_t* value) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) return false;
    uint32_t a = 0, v = 0;
    if (!toml_read_u32(text.substr(0, eq), &a) || !toml_read_u32(text.substr(eq + 1), &v)) return false;
    if (a > max_address || v > 255) return false;
    *address = a;
    *value = uint8_t(v);
    return true;
}

// Reads a comma-separated list inside one string: "16=5, 17=6," gives two pokes, as the empty
// piece after the last comma is skipped. An empty string gives no pokes. On failure the pokes read
// so far stay in `v`, which is fine only because the whole manifest is then dropped.
bool read_boot_pokes(std::string_view value, ModVariant* v) {
    std::string list;
    if (!toml_read_string(value, &list)) return false;
    // Repeating the key replaces the earlier list instead of adding to it.
    v->boot_pokes.clear();
    std::string_view rest = list;
    while (true) {
        const size_t comma = rest.find(',');
        // Without a comma `comma` is npos, and substr then takes all that is left, so the last
        // piece needs no special case.
        const std::string_view piece = mods_trim_view(rest.substr(0, comma));
        if (!piece.empty()) {
            ModBootPoke poke{};
            if (!read_wram_pair(piece, 0xFFFFFF, &poke.address, &poke.value)) return false;
            // Tested before the push, so the list can hold exactly MOD_MAX_BOOT_POKES entries and
            // one more refuses the manifest.
            if (v->boot_pokes.size() == MOD_MAX_BOOT_POKES) return false;
            v->boot_pokes.push_back(poke);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return true;
}

// False for an unknown key as well as for a bad value; the caller turns both into the same
// message, so a misspelt key refuses the manifest instead of being ignored.
bool set_package_field(PackageManifest& m, std::string_view key, std::string_view value) {
    // The value is stored only when it is 1, and check_manifest tests for 1 again, which catches a
    // manifest that leaves the key out.
    if (key == "format_version") {
        int64_t n = 0;
        if (!toml_read_integer(value, &n) || n != 1) return false;
        m.format_version = 1;
        return true;
    }
    if (key == "id") return toml_read_string_into(value, &m.id);
    if (key == "version") return toml_read_string_into(value, &m.version);
    if (key == "name") return toml_read_string_into(value, &m.name);
    if (key == "author") return toml_read_string_into(value, &m.author);
    if (key == "description") return toml_read_string_into(value, &m.description);
    if (key == "license") return toml_read_string_into(value, &m.license);
    std::string text;
    // Accepted with this one value and not stored.
    if (key == "resolver") return toml_read_string(value, &text) && text == "declarative";
    // Must be a string, but its text is dropped, so nothing later can depend on it.
    if (key == "save_compatibility") return toml_read_string(value, &text);
    return false;
}

bool set_option_field(ModOption& o, std::string_view key, std::string_view value) {
    if (key == "feature") return toml_read_string_into(value, &o.feature);
    if (key == "id") return toml_read_string_into(value, &o.id);
    if (key == "label") return toml_read_string_into(value, &o.label);
    if (key == "description") return toml_read_string_into(value, &o.description);
    if (key == "group") return toml_read_string_into(value, &o.group);
    if (key == "type") {
        std::string t;
        if (!toml_read_string(value, &t)) return false;
        if (t == "boolean") o.type = MOD_OPTION_BOOLEAN;
        else if (t == "choice") o.type = MOD_OPTION_CHOICE;
        else if (t == "integer") o.type = MOD_OPTION_INTEGER;
        else return false;
        return true;
    }
    // The default is kept as text whatever its TOML type: true becomes "true" and 42 becomes "42".
    // Whether it suits the option's type is decided in check_options, since `type`, `min` or `max`
    // may come on a later line.
    if (key == "default") {
        bool b = false;
        int64_t n = 0;
        if (toml_read_string(value, &o.default_value)) return true;
        if (toml_read_bool(value, &b)) {
            o.default_value = b ? "true" : "false";
            return true;
        }
        if (toml_read_integer(value, &n)) {
            o.default_value = std::to_string(n);
            return true;
        }
        return false;
    }
    if (key == "min") return toml_read_integer(value, &o.min);
    if (key == "max") return toml_read_integer(value, &o.max);
    if (key == "step") return toml_read_integer(value, &o.step);
    return false;
}

// Text fields go through a table of member pointers, so a new one needs a single row; numbers and
// flags are handled after it.
bool set_resource_field(ModResource& r, std::string_view key, std::string_view value) {
    struct Text { const char* key; std::string ModResource::*field; };
    static const Text k_texts[] = {
        {"feature", &ModResource::feature}, {"id", &ModResource::id},
        {"label", &ModResource::label}, {"description", &ModResource::description},
        {"format", &ModResource::format}, {"identity", &ModResource::identity},
        {"normalized_sha1", &ModResource::normalized_sha1}, {"sha256", &ModResource::sha256},
        {"normalized_sha256", &ModResource::normalized_sha256}, {"shared_key", &ModResource::shared_key},
        {"file_patterns", &ModResource::file_patterns}, {"file_description", &ModResource::file_description},
    };
    for (const Text& t : k_texts)
        if (key == t.key) return toml_read_string_into(value, &(r.*t.field));
    if (key == "size") {
        int64_t n = 0;
        // Zero and negative sizes are refused here, so a declared size is at least 1.
        if (!toml_read_integer(value, &n) || n <= 0) return false;
        r.size = n;
        return true;
    }
    if (key == "required") return toml_read_bool(value, &r.required);
    return false;
}

// Built like set_resource_field: text keys from the table first, then the fields that need
// parsing.
bool set_variant_field(ModVariant& v, std::string_view key, std::string_view value) {
    struct Text { const char* key; std::string ModVariant::*field; };
    static const Text k_texts[] = {
        {"feature", &ModVariant::feature}, {"id", &ModVariant::id},
        {"display_name", &ModVariant::display_name}, {"module", &ModVariant::module},
        {"save_namespace", &ModVariant::save_namespace}, {"selector_group", &ModVariant::selector_group},
        {"source_rom", &ModVariant::source_rom}, {"patch", &ModVariant::patch},
    };
    for (const Text& t : k_texts)
        if (key == t.key) return toml_read_string_into(value, &(v.*t.field));
    if (key == "selector_order") return toml_read_integer(value, &v.selector_order);
    if (key == "selector_wram") {
        std::string pair;
        if (!toml_read_string(value, &pair)) return false;
        // 0x1FFFF is the last offset of the console's 128 KiB work RAM, so the address counts from
        // the start of that memory and is not a CPU bus address.
        if (!read_wram_pair(pair, 0x1FFFF, &v.selector_wram_address, &v.selector_wram_value)) return false;
        // Address 0 with value 0 is a valid pair, so a separate flag has to tell it from a missing
        // one.
        v.selector_wram_set = true;
        return true;
    }
    if (key == "boot_pokes") return read_boot_pokes(value, &v);
    if (key == "boot_entry") {
        uint32_t n = 0;
        // Keeps the entry within the 24-bit address space: 0xFFFFFF passes, 0x1000000 does not.
        if (!toml_read_u32(value, &n) || n >= (1u << 24)) return false;
        v.boot_entry = n;
        return true;
    }
    return false;
}

// Sends one field to the entry opened last in the current section.
bool set_field(Parser& p, std::string_view key, std::string_view value) {
    PackageManifest& m = *p.m;
    switch (p.section) {
    case SEC_PACKAGE: return set_package_field(m, key, value);
    case SEC_TARGET: {
        ModTarget& t = m.targets.back();
        if (key == "game_id") return toml_read_string_into(value, &t.game_id);
        if (key == "rom_sha256") return toml_read_string_into(value, &t.rom_sha256);
        return false;
    }
    case SEC_FEATURE: {
        ModFeature& f = m.features.back();
        if (key == "id") return toml_read_string_into(value, &f.id);
        if (key == "name") return toml_read_string_into(value, &f.name);
        if (key == "description") return toml_read_string_into(value, &f.description);
        if (key == "group") return toml_read_string_into(value, &f.group);
        if (key == "default_enabled") return toml_read_bool(value, &f.default_enabled);
        if (key == "presentation_only") return toml_read_bool(value, &f.presentation_only);
        return false;
    }
    case SEC_OPTION: return set_option_field(m.options.back(), key, value);
    case SEC_CHOICE: {
        // Both back() calls hold because a choice section opens only after an option exists, and a
        // new option would change the section.
        ModChoice& c = m.options.back().choices.back();
        if (key == "value") return toml_read_string_into(value, &c.value);
        if (key == "label") return toml_read_string_into(value, &c.label);
        return false;
    }
    // Held in the parser because `feature` and `id` may come in either order;
    // manifest_commit_plugin uses them once the section ends.
    case SEC_PLUGIN:
        if (key == "feature") return toml_read_string_into(value, &p.pending_feature);
        if (key == "id") return toml_read_string_into(value, &p.pending_plugin);
        return false;
    case SEC_RESOURCE: return set_resource_field(m.resources.back(), key, value);
    case SEC_VARIANT: return set_variant_field(m.variants.back(), key, value);
    case SEC_PATCH: {
        ModPatch& pt = m.patches.back();
        if (key == "feature") return toml_read_string_into(value, &pt.feature);
        if (key == "id") return toml_read_string_into(value, &pt.id);
        if (key == "file") return toml_read_string_into(value, &pt.file);
        if (key == "target_sha256") return toml_read_string_into(value, &pt.target_sha256);
        return false;
    }
    }
    return false;
}

// The ids of the manifest's features, checked unique before the other
// lists are.
using FeatureSet = std::set<std::string_view>;

// The keys in `seen` are views of strings inside the manifest, so the options must not be moved or
// have their ids changed while it is in use.
bool check_options(PackageManifest& m, const FeatureSet& features, std::string* error) {
    std::set<FeatureKey> seen;
    for (size_t i = 0; i < m.options.size(); ++i) {
        const ModOption& o = m.options[i];
        bool ok = features.count(o.feature) && mods_valid_id(o.id) && !o.label.empty();
        // Two features may each have an option "speed"; the same feature may not have it twice.
        // Tested last so that an invalid option is not entered.
        if (ok && !seen.emplace(o.feature, o.id).second) ok = false;
        if (!ok) {
            *error = "manifest has an invalid option";
            return false;
        }
        std::string msg;
        // Also applies to an option that gave no default, whose default_value is then whatever
        // ModOption starts with.
        if (!mods_validate_option_value(o, o.default_value, &msg)) {
            *error = msg.empty() ? "manifest has an invalid option" : msg;
            return false;
        }
        if (o.type == MOD_OPTION_CHOICE) {
            ok = !o.choices.empty();
            for (const ModChoice& c : o.choices)
                if (c.value.empty() || c.label.empty()) ok = false;
            if (!ok) {
                *error = "choice option has no valid choices";
                return false;
            }
        }
    }
    return true;
}

// Checks the resources and also fills in missing file dialog texts, which is why the manifest is
// not const here.
bool check_resources(PackageManifest& m, const FeatureSet& features, std::string* error) {
    std::set<FeatureKey> seen;
    for (size_t i = 0; i < m.resources.size(); ++i) {
        ModResource& r = m.resources[i];
        if ((!r.shared_key.empty() && !mods_valid_id(r.shared_key)) ||
            (!r.normalized_sha256.empty() && !mods_is_hex_lower(r.normalized_sha256, 64))) {
            *error = "manifest has an invalid shared resource key or sha256";
            return false;
        }
        bool ok = features.count(r.feature) && mods_valid_id(r.id) && !r.label.empty();
        if (ok && !seen.emplace(r.feature, r.id).second) ok = false;
        if (!ok) {
            *error = "manifest has an invalid resource";
            return false;
        }
        // An empty hash means none was declared. A declared SHA-1 must be 40 lower-case hex
        // digits, two for each of its 20 bytes.
        if (!r.normalized_sha1.empty() && !mods_is_hex_lower(r.normalized_sha1, 40)) {
            *error = "manifest has an invalid resource sha1";
            return false;
        }
        if (!r.sha256.empty() && !mods_is_hex_lower(r.sha256, 64)) {
            *error = "manifest has an invalid resource sha256";
            return false;
        }
        // Must come before the general defaults below, which fill only empty fields and would
        // otherwise claim these with "*".
        if (r.format == "n64") {
            if (r.file_patterns.empty()) r.file_patterns = "*.z64,*.v64,*.n64";
            if (r.file_description.empty()) r.file_description = "Nintendo 64 ROM";
        }
        if (!resource_is_folder(r)) {
            if (r.file_patterns.empty()) r.file_patterns = "*";
            if (r.file_description.empty()) r.file_description = "Owner resource";
        }
    }
    return true;
}

bool check_patches(const PackageManifest& m, const FeatureSet& features, std::string* error) {
    std::set<FeatureKey> seen;
    for (size_t i = 0; i < m.patches.size(); ++i) {
        const ModPatch& pt = m.patches[i];
        // The path must stay relative to the package. The test is strict: ".." is refused
        // anywhere, so "a..b" fails too, and a colon is refused wherever it stands, which covers
        // drive prefixes. The empty test comes first because file[0] is read after it.
        bool ok = !pt.file.empty() && pt.file.find("..") == std::string::npos && pt.file[0] != '/' &&
                  pt.file[0] != '\\' && pt.file.find(':') == std::string::npos && features.count(pt.feature) &&
                  mods_valid_id(pt.id);
        if (ok && !seen.emplace(pt.feature, pt.id).second) ok = false;
        if (!ok) {
            *error = "manifest has an invalid patch";
            return false;
        }
        if (!pt.target_sha256.empty() && !mods_is_hex_lower(pt.target_sha256, 64)) {
            *error = "manifest has an invalid patch target_sha256";
            return false;
        }
    }
    return true;
}

// Runs last, as a variant refers to resources and patches by id. Ids are unique across the whole
// manifest here, not per feature as for the other lists.
bool check_variants(PackageManifest& m, const FeatureSet& features, std::string* error) {
    std::set<FeatureKey> resources, patches;
    for (const ModResource& r : m.resources) resources.emplace(r.feature, r.id);
    for (const ModPatch& pt : m.patches) patches.emplace(pt.feature, pt.id);
    std::set<std::string_view> seen;
    for (size_t i = 0; i < m.variants.size(); ++i) {
        ModVariant& v = m.variants[i];
        bool ok = features.count(v.feature) && mods_valid_id(v.id) && !v.module.empty();
        if (ok && !seen.insert(v.id).second) ok = false;
        // Missing names fall back to the id. The namespace has to be filled in before its check
        // below, so a defaulted one is tested like a declared one.
        if (v.display_name.empty()) v.display_name = v.id;
        if (v.save_namespace.empty()) v.save_namespace = v.id;
        // The namespace becomes a folder under the saves tree, also for a
        // package a netplay host sent.
        if (!ok || !mods_safe_save_namespace(v.save_namespace)) {
            *error = "manifest has an invalid or duplicate variant";
            return false;
        }
        if (!v.source_rom.empty()) {
            // The key includes the feature, so a resource with the right id under another feature
            // does not count.
            if (!resources.count(FeatureKey(v.feature, v.source_rom))) {
                *error = "variant '" + v.id + "' names a source_rom that is not an external_rom of its feature";
                return false;
            }
        }
        if (!v.patch.empty()) {
            if (!patches.count(FeatureKey(v.feature, v.patch))) {
                *error = "variant '" + v.id + "' names a patch that is not declared by its feature";
                return false;
            }
        }
    }
    return true;
}

// Feature ids come before the lists that refer to them, because the set built here is what those
// checks look names up in.
bool check_manifest(PackageManifest& m, std::string* error) {
    if (m.format_version != 1 || !mods_valid_id(m.id) || m.version.empty() || m.name.empty() ||
        m.targets.empty() || m.features.empty()) {
        *error = "manifest is missing required package fields";
        return false;
    }
    for (const ModTarget& t : m.targets)
        if (t.game_id.empty() || !mods_is_hex_lower(t.rom_sha256, 64)) {
            *error = "manifest has an invalid target";
            return false;
        }
    FeatureSet features;
    for (const ModFeature& f : m.features) {
        const bool ok = mods_valid_id(f.id) && !f.name.empty() && features.insert(f.id).second;
        if (!ok) {
            *error = "manifest has an invalid or duplicate feature";
            return false;
        }
    }
    // Stops at the first check that fails, so `error` holds a single message and later lists may
    // lack their defaults.
    return check_options(m, features, error) && check_resources(m, features, error) &&
           check_patches(m, features, error) && check_variants(m, features, error);
}

}  // namespace

bool mods_parse_manifest_text(std::string_view text, PackageManifest* m, std::string* error) {
    Parser p{m};
    TomlScanner scan;
    toml_scan_begin(&scan, text);
    TomlLine line;
    bool ok = true;
    while (ok && toml_scan_next(&scan, &line)) {
        if (line.kind == TOML_HEADER) {
            ok = open_section(p, line.name);
        } else if (line.kind == TOML_BARE) {
            p.error = "invalid manifest line " + std::to_string(line.number);
            ok = false;
        } else if (!set_field(p, line.key, line.value)) {
            p.error = "invalid or unsupported manifest field '" + std::string(line.key) + "' on line " +
                      std::to_string(line.number);
            ok = false;
        }
    }
    // A plugin section at the end of the text has no following header to close it, so it is
    // attached here, before the checks.
    ok = ok && manifest_commit_plugin(p) && check_manifest(*m, &p.error);
    if (!ok && error) *error = p.error;
    return ok;
}

// Reads the file under the size limit, then parses it from memory.
bool mods_parse_manifest(const std::string& path, PackageManifest* m, std::string* error) {
    ModBytes bytes;
    const ModReadStatus st = mods_read_bounded(path, MOD_MANIFEST_MAX_BYTES, &bytes);
    if (st != MOD_READ_OK) {
        // Statuses other than too large share one message, including a path that is not a regular
        // file.
        if (error) *error = (st == MOD_READ_TOO_LARGE ? "manifest is too large: " : "cannot open manifest: ") + path;
        return false;
    }
    // The text is a view of `bytes`, which therefore has to live until the parse returns; the
    // manifest keeps its own string copies.
    return mods_parse_manifest_text(bytes.view(), m, error);
}
