// The mod runtime record and the rules every mod component shares.
#include "mods/mods.h"

#include <cstdio>
#include <filesystem>

// Holds the one runtime record and the small checks on ids, digests, text and paths that the mod
// code shares. Apart from the record itself, the functions keep no state: they judge or convert
// what they are given, and the lookups return pointers into the caller's manifest or catalog,
// valid only while that entry lives.
ModRuntime& mods_runtime() {
    // A function-local static: created once even when two threads race to
    // the first call, destroyed at exit.
    static ModRuntime rt;
    return rt;
}

// Accepts 1 to 96 characters of lower-case letters, digits, '-', '.' and '_', with no dot at
// either end: "a.b" passes, while "A.b" and ".a" do not.
bool mods_valid_id(std::string_view id) {
    if (id.empty() || id.size() > 96) return false;
    if (id.front() == '.' || id.back() == '.') return false;
    for (char ch : id) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

// The high half of a byte comes first: 0x3f at index 1 puts '3' at position 2 and 'f' at position
// 3.
std::string mods_hex_lower(const uint8_t digest[32]) {
    static const char k_digits[] = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 0; i < 32; ++i) {
        out[size_t(2 * i)] = k_digits[digest[i] >> 4];
        out[size_t(2 * i + 1)] = k_digits[digest[i] & 15];
    }
    return out;
}

bool mods_is_hex_lower(std::string_view text, size_t n) {
    if (text.size() != n) return false;
    for (char ch : text)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

static bool is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The result points into the caller's characters and must not outlive them; text that is all
// blanks gives an empty view.
std::string_view mods_trim_view(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b])) ++b;
    while (e > b && is_space(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string mods_trim(std::string text) {
    const std::string_view v = mods_trim_view(text);
    // The offset is taken before the first erase, which would leave the view stale. The tail goes
    // first so that start still holds: for "  ab " start is 2, erase(4) leaves "  ab", and
    // erase(0, 2) leaves "ab".
    const size_t start = size_t(v.data() - text.data());
    text.erase(start + v.size());
    text.erase(0, start);
    return text;
}

const ModFeature* manifest_find_feature(const PackageManifest& m, std::string_view feature_id) {
    for (const ModFeature& f : m.features)
        if (f.id == feature_id) return &f;
    return nullptr;
}

// A selected version that is empty or no longer in the catalog falls back to the greatest one, by
// bytes and not by number: "1.9" beats "1.10". Null means the package has no version at all.
PackageManifest* mods_selected_manifest(ModRuntime& rt, const std::string& package_id) {
    auto pkg = rt.catalog.find(package_id);
    if (pkg == rt.catalog.end() || pkg->second.empty()) return nullptr;
    auto st = rt.package_states.find(package_id);
    if (st != rt.package_states.end() && !st->second.selected_version.empty()) {
        auto v = pkg->second.find(st->second.selected_version);
        if (v != pkg->second.end()) return &v->second;
    }
    // std::map<std::string> orders by byte comparison: the last is greatest.
    return &pkg->second.rbegin()->second;
}

bool resource_is_folder(const ModResource& r) { return r.format == "directory" || r.format == "folder"; }

// The name must work as a single path component, hence no separators and no dot names. The
// unsigned cast keeps UTF-8 bytes of 0x80 and above from counting as control bytes.
bool mods_safe_save_namespace(std::string_view ns) {
    if (ns.empty() || ns == "." || ns == "..") return false;
    for (char ch : ns)
        if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) return false;
    return true;
}

bool mods_safe_relative_path(std::string_view path) {
    if (path.empty() || path.size() > 512) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    const unsigned char c0 = static_cast<unsigned char>(path[0]);
    if (path.size() >= 2 && path[1] == ':' && ((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z'))) return false;
    // A NUL would cut the name the operating system sees; other control
    // bytes make names that no listing shows faithfully.
    for (char ch : path)
        if (static_cast<unsigned char>(ch) < 0x20) return false;
    // Normalising first lets inner steps cancel: "a/../b" becomes "b" and passes, while
    // "a/../../b" becomes "../b" and is refused. A trailing slash leaves an empty last part and is
    // refused too.
    const std::filesystem::path normal = std::filesystem::path(std::string(path)).lexically_normal();
    for (const std::filesystem::path& part : normal) {
        const std::string& s = part.native();
        if (s.empty() || s == "." || s == "..") return false;
    }
    return true;
}

// Text that does not fit is cut and still terminated; null text is written as an empty string.
void copy_error_text(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    std::snprintf(buffer, size, "%s", text ? text : "");
}
