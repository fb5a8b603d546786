// The netplay mod set: text, compare, adopt and the host's views of it.
#include "mods/mods_set.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "mods/mods_catalog.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"
#include "mods/mods_install.h"
#include "mods/mods_lookup.h"

namespace {

// Turns the enabled features and their option values into a line-based text, compares it with the
// host's text and changes the local selection to match. local_set writes the text and read_lines
// takes it apart again, so the two must agree on the format "package@version/feature
// option=value". mods_adopt_set runs mods_compare_set first, then switches features off, applies
// the host's lines and saves. The functions share the record from mods_runtime, and
// cosmetic_exempt decides which presentation features stay out of the set and are left alone by
// adoption.
bool is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Blanks separate tokens and '%' starts an escape, so both are written as %XX: "a b%" becomes
// "a%20b%25". An '=' needs no escape, because the reader splits at the first one only.
std::string encode_value(const std::string& v) {
    static const char k_hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : v) {
        if (is_space(ch) || ch == '%') {
            out.push_back('%');
            out.push_back(k_hex[static_cast<unsigned char>(ch) >> 4]);
            out.push_back(k_hex[static_cast<unsigned char>(ch) & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

// Takes both cases although encode_value writes capitals; -1 marks any other character.
int hex_digit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// %XX back to its byte; a "%" not followed by two hex digits stays.
std::string decode_value(std::string_view v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // Both digits must lie inside the text, so a "%2" at the very end is copied as it stands.
        if (v[i] == '%' && i + 2 < v.size()) {
            const int hi = hex_digit(v[i + 1]), lo = hex_digit(v[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(v[i]);
    }
    return out;
}

// raw keeps the token as received, for error messages; value is already decoded.
struct SetToken {
    std::string raw, option, value;
};

struct SetLine {
    std::string package_id, version, feature_id;
    std::vector<SetToken> tokens;
};

std::vector<SetLine> read_lines(std::string_view text) {
    std::vector<SetLine> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.empty() || line == "(none)") continue;
        const size_t at = line.find('@');
        if (at == std::string_view::npos) continue;
        const size_t slash = line.find('/', at + 1);
        if (slash == std::string_view::npos) continue;
        SetLine l;
        l.package_id = std::string(line.substr(0, at));
        l.version = std::string(line.substr(at + 1, slash - at - 1));
        const std::string_view rest = line.substr(slash + 1);
        const size_t space = rest.find(' ');
        // With no space on the line, the npos count takes all the rest as the feature id.
        l.feature_id = std::string(rest.substr(0, space));
        if (space != std::string_view::npos) {
            const std::string_view opts = rest.substr(space + 1);
            size_t i = 0;
            while (i < opts.size()) {
                while (i < opts.size() && is_space(opts[i])) ++i;
                size_t j = i;
                while (j < opts.size() && !is_space(opts[j])) ++j;
                if (j > i) {
                    const std::string_view tok = opts.substr(i, j - i);
                    // A token without '=' is dropped; one that starts with '=' is kept with an
                    // empty option name.
                    const size_t eq = tok.find('=');
                    if (eq != std::string_view::npos)
                        l.tokens.push_back({std::string(tok), std::string(tok.substr(0, eq)),
                                            decode_value(tok.substr(eq + 1))});
                }
                i = j;
            }
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// All three must hold: the feature is marked presentation-only, that claim is accepted, and the
// allowlist covers this package version. Otherwise an enabled feature counts in the set like any
// other, unless its package is engine-owned.
bool cosmetic_exempt(ModRuntime& rt, const PackageManifest& m, const ModFeature& f) {
    return f.presentation_only && mods_presentation_claim_ok(rt, m, f) && mods_cosmetic_allowed(rt, m);
}

// Decides what both players must have in common. local_set and mods_set_packages both use it, so
// the text and the package list cover the same features.
bool counted(ModRuntime& rt, const PackageManifest& m, const ModFeature& f) {
    return mods_effective_enabled(rt, m, f) && !m.engine_owned && !cosmetic_exempt(rt, m, f);
}

// The ids of the package states, taken first: edits may add states.
std::vector<std::string> state_ids(const ModRuntime& rt) {
    std::vector<std::string> ids;
    for (const auto& [id, ps] : rt.package_states) ids.push_back(id);
    return ids;
}

std::string local_set(ModRuntime& rt) {
    std::string out;
    if (rt.initialised) {
        for (const std::string& id : state_ids(rt)) {
            PackageManifest* m = mods_selected_manifest(rt, id);
            if (!m) continue;
            const std::string& version = rt.package_states[id].selected_version;
            for (const ModFeature& f : m->features) {
                if (!counted(rt, *m, f)) continue;
                // The map sorts by option id, so the text does not depend on the order in which
                // the manifest lists its options. That matters because the sets are compared as
                // plain strings.
                std::map<std::string, std::string> values;
                const ModFeatureState& st = mods_feature_state(rt, *m, f.id);
                for (const ModOption& o : m->options)
                    if (o.feature == f.id) values[o.id] = mods_option_current_value(st, o);
                out += id + "@" + version + "/" + f.id;
                for (const auto& [oid, value] : values) out += " " + oid + "=" + encode_value(value);
                out += "\n";
            }
        }
    }
    // An empty selection still gives a line, so two players without mods compare equal.
    return out.empty() ? "(none)\n" : out;
}

// Returns the full length even when the buffer was too small, so a result of size or more means
// the text was cut. A null buffer just asks for the length.
int hand_out(const std::string& text, char* buffer, size_t size) {
    copy_error_text(buffer, size, text.c_str());
    return int(text.size());
}

int answer(char* message, size_t size, const std::string& text, int code) {
    copy_error_text(message, size, text.c_str());
    return code;
}

// Looks for exactly this version, with none of the fallback mods_selected_manifest has, since the
// host's version must be matched.
const PackageManifest* installed(ModRuntime& rt, const std::string& id, const std::string& version) {
    auto pkg = rt.catalog.find(id);
    if (pkg == rt.catalog.end()) return nullptr;
    auto v = pkg->second.find(version);
    return v == pkg->second.end() ? nullptr : &v->second;
}

}  // namespace

// The allowlist is a ';' separated list of "id@version" or "id@version#digest", with blanks around
// the parts ignored. An empty list allows nothing.
bool mods_cosmetic_allowed(ModRuntime& rt, const PackageManifest& m) {
    if (rt.cosmetic_allowlist.empty() || m.id.empty() || m.version.empty()) return false;
    const std::string key = m.id + "@" + m.version;
    const std::string list = rt.cosmetic_allowlist;
    size_t pos = 0;
    while (pos <= list.size()) {
        const size_t semi = list.find(';', pos);
        const std::string item =
            mods_trim(list.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        // After the last item pos becomes size + 1, which ends the loop. A list ending in ';'
        // leaves pos equal to size, giving one more empty item that is skipped below.
        pos = semi == std::string::npos ? list.size() + 1 : semi + 1;
        if (item.empty()) continue;
        const size_t hash = item.find('#');
        const std::string item_key = mods_trim(item.substr(0, hash));
        if (item_key != key) continue;
        // An entry without a digest matches on id and version alone.
        if (hash == std::string::npos) return true;
        const std::string want = mods_trim(item.substr(hash + 1));
        std::string digest;
        // If the digest cannot be computed the answer is no at once, even if a later entry would
        // match without one.
        if (!mods_compute_package_digest(rt, m.id, m.version, &digest)) return false;
        // The lengths must agree first, as strncasecmp over want's length alone would accept a
        // mere prefix of the digest. Case is ignored.
        if (digest.size() == want.size() && strncasecmp(digest.c_str(), want.c_str(), want.size()) == 0) return true;
    }
    return false;
}

int mods_set_text(char* buffer, size_t size) { return hand_out(local_set(mods_runtime()), buffer, size); }

// Equality is decided on the exact text, including line order. Only when the texts differ are the
// host's lines walked, to report the first thing that cannot be matched here.
int mods_compare_set(const char* host_text, char* message, size_t size) {
    if (!host_text) return answer(message, size, "no set supplied", MOD_SET_DIFFERS);
    ModRuntime& rt = mods_runtime();
    const std::string local = local_set(rt);
    // A local set of 4095 bytes is still compared; from 4096 on the answer is MOD_SET_TOO_LARGE,
    // even if the host's text is the same.
    if (local.size() > 4095) return answer(message, size, "local mod set too large to compare", MOD_SET_TOO_LARGE);
    if (local == host_text) return answer(message, size, "", MOD_SET_EQUAL);
    for (const SetLine& l : read_lines(host_text)) {
        auto pkg = rt.catalog.find(l.package_id);
        if (pkg == rt.catalog.end() || pkg->second.empty())
            return answer(message, size, "missing mod: " + l.package_id, MOD_SET_MISSING_MOD);
        const PackageManifest* m = installed(rt, l.package_id, l.version);
        if (!m) return answer(message, size, l.package_id + " needs version " + l.version, MOD_SET_MISSING_VERSION);
        if (!manifest_find_feature(*m, l.feature_id))
            return answer(message, size, l.package_id + " has no feature " + l.feature_id, MOD_SET_DIFFERS);
        for (const SetToken& t : l.tokens) {
            const ModOption* opt = mods_lookup_option(*m, l.feature_id, t.option.c_str());
            if (!opt) return answer(message, size, l.package_id + " has no option " + t.option, MOD_SET_DIFFERS);
            // The host's value is checked against the locally installed option, as the same option
            // may not offer it here.
            if (!mods_validate_option_value(*opt, t.value, nullptr))
                return answer(message, size, t.option + "=" + t.value + " not available here", MOD_SET_DIFFERS);
        }
    }
    // Reaching this point means every parsed line can be met locally, so only the selection or its
    // values need changing.
    return answer(message, size, "your selection differs; match the host's", MOD_SET_DIFFERS);
}

int mods_adopt_set(const char* host_text, char* message, size_t size) {
    if (!host_text) return answer(message, size, "no set supplied", MOD_SET_DIFFERS);
    char why[96];
    const int code = mods_compare_set(host_text, why, sizeof why);
    // Only MOD_SET_DIFFERS goes on to edit. Equal sets need no change, and a missing mod, a
    // missing version or an oversized local set is handed back before any state is touched.
    if (code != MOD_SET_DIFFERS) return answer(message, size, code == MOD_SET_EQUAL ? "" : why, code);
    ModRuntime& rt = mods_runtime();
    for (const std::string& id : state_ids(rt)) {
        PackageManifest* m = mods_selected_manifest(rt, id);
        // Engine-owned packages are not part of the compared set, so adoption leaves their
        // switches alone.
        if (!m || m->engine_owned) continue;
        // Decided before any switch: switching one off changes no verdict,
        // but the ids keep the loop clear of the edits' state inserts.
        std::vector<std::string> off;
        // Exempt cosmetic features keep the player's own setting; the rest go off, and the host's
        // lines then turn the wanted ones back on.
        for (const ModFeature& f : m->features)
            if (!cosmetic_exempt(rt, *m, f)) off.push_back(f.id);
        for (const std::string& fid : off) mods_set_feature_enabled(nullptr, id.c_str(), fid.c_str(), 0);
    }
    for (const SetLine& l : read_lines(host_text)) {
        // The version must be chosen before the edits below, which name only a package and a
        // feature. The index operator also creates a state for a package that had none.
        if (installed(rt, l.package_id, l.version)) rt.package_states[l.package_id].selected_version = l.version;
        if (!mods_set_feature_enabled(nullptr, l.package_id.c_str(), l.feature_id.c_str(), 1))
            return answer(message, size, "could not enable " + l.package_id + "/" + l.feature_id, MOD_SET_DIFFERS);
        for (const SetToken& t : l.tokens)
            if (!mods_set_option(nullptr, l.package_id.c_str(), l.feature_id.c_str(), t.option.c_str(),
                                 t.value.c_str()))
                return answer(message, size, "could not set " + t.raw, MOD_SET_DIFFERS);
    }
    // The error lands in the runtime's last_error, which also supplies the message; the fixed text
    // covers a failure that left it empty.
    if (!mods_write_state(rt, &rt.last_error))
        return answer(message, size, rt.last_error.empty() ? "could not save the adopted settings" : rt.last_error,
                      MOD_SET_DIFFERS);
    return answer(message, size, "", MOD_SET_EQUAL);
}

// Fills one record per package with at least one counted feature and returns how many were
// written. Packages beyond the capacity are left out, and nothing in the result says so.
int mods_set_packages(ModSetPackage* records, int capacity) {
    ModRuntime& rt = mods_runtime();
    if (!records || capacity <= 0 || !rt.initialised) return 0;
    int n = 0;
    for (const std::string& id : state_ids(rt)) {
        if (n >= capacity) break;
        PackageManifest* m = mods_selected_manifest(rt, id);
        if (!m) continue;
        std::string features;
        for (const ModFeature& f : m->features)
            if (counted(rt, *m, f)) features += (features.empty() ? "" : ",") + f.id;
        if (features.empty()) continue;
        const std::string& version = rt.package_states[id].selected_version;
        // Id and version must fit with their terminating zero, so 95 and 31 characters are the
        // longest; a package over either limit is skipped, because a cut id would name another
        // one.
        if (id.size() + 1 > 96 || version.size() + 1 > 32) continue;
        ModSetPackage& r = records[n++];
        // The zero fill also terminates the strings copied with memcpy below.
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.package_id, id.data(), id.size());
        std::memcpy(r.version, version.data(), version.size());
        const std::string& name = mods_display_name(*m);
        // A name that does not fit is left empty, whereas the feature list below is cut to fit.
        if (name.size() + 1 <= sizeof r.name) std::memcpy(r.name, name.data(), name.size());
        std::snprintf(r.features, sizeof r.features, "%s", features.c_str());
    }
    return n;
}

// Lists enabled features whose presentation claim holds but whose package the allowlist does not
// cover, one "package@version/feature" per line. With none the text is empty, unlike local_set,
// which writes "(none)".
int mods_unlisted_cosmetic_features(char* buffer, size_t size) {
    ModRuntime& rt = mods_runtime();
    std::string out;
    if (rt.initialised) {
        for (const std::string& id : state_ids(rt)) {
            PackageManifest* m = mods_selected_manifest(rt, id);
            if (!m) continue;
            for (const ModFeature& f : m->features) {
                if (!mods_effective_enabled(rt, *m, f) || !f.presentation_only) continue;
                if (!mods_presentation_claim_ok(rt, *m, f) || mods_cosmetic_allowed(rt, *m)) continue;
                out += id + "@" + rt.package_states[id].selected_version + "/" + f.id + "\n";
            }
        }
    }
    return hand_out(out, buffer, size);
}

// The counterpart of counted: lists the packages with an enabled feature that is engine-owned or
// exempt, in the same "id@version#digest" form the allowlist reads.
int mods_cosmetic_packages_text(char* buffer, size_t size) {
    ModRuntime& rt = mods_runtime();
    std::string out;
    if (rt.initialised) {
        for (const std::string& id : state_ids(rt)) {
            PackageManifest* m = mods_selected_manifest(rt, id);
            if (!m) continue;
            for (const ModFeature& f : m->features) {
                if (!mods_effective_enabled(rt, *m, f) || !(m->engine_owned || cosmetic_exempt(rt, *m, f))) continue;
                std::string digest;
                // A package whose digest fails is still listed, with nothing after the '#'.
                if (!mods_compute_package_digest(rt, m->id, m->version, &digest)) digest.clear();
                out += m->id + "@" + m->version + "#" + digest + "\n";
                // One qualifying feature is enough, since the line names the package and would
                // otherwise repeat.
                break;
            }
        }
    }
    return hand_out(out, buffer, size);
}
