// A data-driven mod provider for the Mods page tests: packages, features,
// options, choices, resources, conflicts and versions held in vectors,
// every slot switched on, each call recorded as one text.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "launcher/ui/mod_pages_internal.h"

// Serves package, feature, option and resource records from memory and logs the changes asked for.
// A test fills the vectors and maps and hands out `table`, whose slots find the data again through
// `table.user`. Data of one package or feature is filed under the text that key() makes, so test
// data and lookups must use the same ids. Changes are logged in `calls`, but only
// set_feature_enabled and pick_resource alter stored records. The writers near the end put values
// at fixed places in reserved blocks, and the demo function combines the builders and writers into
// a full set of contents.
struct FakeModOption {
    VarnLauncherCModOption rec{};
    std::vector<VarnLauncherCModChoice> choices;
};

// The slots capture nothing and reach this object through `table.user`, so it must stay at one
// address while the table is in use; a copy's table would still answer from the source.
struct FakeModData {
    LauncherModProvider table{};
    std::vector<VarnLauncherCModPackage> packages;
    std::vector<VarnLauncherCModFeature> features;
    std::map<std::string, std::vector<FakeModOption>> options;  // "pkg/feat" or "pkg"
    std::map<std::string, std::vector<VarnLauncherCModResource>> resources;  // "pkg/feat"
    std::map<std::string, std::vector<VarnLauncherCModConflict>> conflicts;  // "pkg/feat"
    std::map<std::string, std::vector<VarnLauncherCModVersion>> versions;    // "pkg"
    std::vector<std::string> calls;
    std::string last_error;
    int answer = 1;            // result of every change
    int fail_enable_call = -1; // the nth set_feature_enabled (0-based) answers 0
    int enable_calls = 0;
    // Result of pick_resource, kept apart from `answer`; 0 acts as a pick that failed and leaves
    // the stored path unchanged.
    int pick_answer = 1;

    static FakeModData& self(void* u) { return *static_cast<FakeModData*>(u); }
    // Null `a` gives an empty part and null `b` drops the slash, so "hud_plus" with "counters"
    // gives "hud_plus/counters", while the package alone gives "hud_plus". That lets package and
    // feature options share one map.
    static std::string key(const char* a, const char* b = nullptr) {
        return std::string(a ? a : "") + (b ? std::string("/") + b : "");
    }

    FakeModData() {
        table.user = this;
        table.package_count = [](void* u) { return int(self(u).packages.size()); };
        table.get_package = [](void* u, int i, VarnLauncherCModPackage* out) {
            auto& f = self(u);
            // The sign is tested before the cast, since a negative index would turn into a huge
            // size_t. Out of range returns 0 and leaves `out` alone, as in the other getters.
            if (i < 0 || size_t(i) >= f.packages.size()) return 0;
            *out = f.packages[size_t(i)];
            return 1;
        };
        table.get_package_option = [](void* u, const char* pkg, int i, VarnLauncherCModOption* out) {
            return copy_option(self(u), key(pkg), i, out);
        };
        table.get_package_option_choice = [](void* u, const char* pkg, const char* opt, int i,
                                             VarnLauncherCModChoice* out) {
            return copy_choice(self(u), key(pkg), opt, i, out);
        };
        table.package_version_count = [](void* u, const char* pkg) {
            auto& f = self(u);
            auto it = f.versions.find(key(pkg));
            // A package without an entry reports one version, but get_package_version returns 0
            // for it; add entries when a test needs the records.
            return it == f.versions.end() ? 1 : int(it->second.size());
        };
        table.get_package_version = [](void* u, const char* pkg, int i, VarnLauncherCModVersion* out) {
            auto& f = self(u);
            auto it = f.versions.find(key(pkg));
            if (it == f.versions.end() || i < 0 || size_t(i) >= it->second.size()) return 0;
            *out = it->second[size_t(i)];
            return 1;
        };
        // Only logs the path; `packages` does not grow, so a test that expects the new package
        // must add it.
        table.install_package = [](void* u, const char* path) { return self(u).call("install:" + key(path)); };
        table.remove_package = [](void* u, const char* pkg, const char* v) {
            return self(u).call("remove:" + key(pkg, v));
        };
        table.set_package_enabled = [](void* u, const char* pkg, int on) {
            return self(u).call("package_enabled:" + key(pkg) + "=" + std::to_string(on));
        };
        table.select_package_version = [](void* u, const char* pkg, const char* v) {
            return self(u).call("select_version:" + key(pkg, v));
        };
        table.set_package_option = [](void* u, const char* pkg, const char* opt, const char* v) {
            // `v` is appended as C text, so it must not be null. The stored option keeps its old
            // current_value.
            return self(u).call("package_option:" + key(pkg, opt) + "=" + v);
        };
        // Failures don't fill this in; the test sets the text, and the pointer lasts until that
        // text changes.
        table.last_error = [](void* u) { return self(u).last_error.c_str(); };
        table.feature_count = [](void* u) { return int(self(u).features.size()); };
        table.get_feature = [](void* u, int i, VarnLauncherCModFeature* out) {
            auto& f = self(u);
            if (i < 0 || size_t(i) >= f.features.size()) return 0;
            *out = f.features[size_t(i)];
            return 1;
        };
        table.get_option = [](void* u, const char* pkg, const char* feat, int i, VarnLauncherCModOption* out) {
            return copy_option(self(u), key(pkg, feat), i, out);
        };
        table.get_choice = [](void* u, const char* pkg, const char* feat, const char* opt, int i,
                              VarnLauncherCModChoice* out) {
            return copy_choice(self(u), key(pkg, feat), opt, i, out);
        };
        table.set_feature_enabled = [](void* u, const char* pkg, const char* feat, int on) {
            auto& f = self(u);
            // The count before this call is its 0-based number: with fail_enable_call = 1 the
            // first call goes through, the second returns 0 and the third goes through again.
            const int n = f.enable_calls++;
            f.calls.push_back("enabled:" + key(pkg, feat) + "=" + std::to_string(on));
            if (n == f.fail_enable_call) return 0;
            // Updates the record whatever `answer` holds, so setting that to 0 changes the result
            // only; use fail_enable_call for a refusal that leaves the flag as it was.
            for (auto& rec : f.features)
                if (!std::strcmp(rec.package_id, pkg) && !std::strcmp(rec.feature_id, feat)) rec.enabled = on;
            return f.answer;
        };
        table.set_option_text = [](void* u, const char* pkg, const char* feat, const char* opt, const char* v) {
            return self(u).call("option:" + key(pkg, feat) + "/" + opt + "=" + v);
        };
        table.conflict_count = [](void* u, const char* pkg, const char* feat) {
            auto& f = self(u);
            auto it = f.conflicts.find(key(pkg, feat));
            // No entry means no conflicts, so a test lists only the features that have some.
            // resource_count works the same way.
            return it == f.conflicts.end() ? 0 : int(it->second.size());
        };
        table.get_conflict = [](void* u, const char* pkg, const char* feat, int i, VarnLauncherCModConflict* out) {
            auto& f = self(u);
            auto it = f.conflicts.find(key(pkg, feat));
            if (it == f.conflicts.end() || i < 0 || size_t(i) >= it->second.size()) return 0;
            *out = it->second[size_t(i)];
            return 1;
        };
        table.resource_count = [](void* u, const char* pkg, const char* feat) {
            auto& f = self(u);
            auto it = f.resources.find(key(pkg, feat));
            return it == f.resources.end() ? 0 : int(it->second.size());
        };
        table.get_resource = [](void* u, const char* pkg, const char* feat, int i, VarnLauncherCModResource* out) {
            auto& f = self(u);
            auto it = f.resources.find(key(pkg, feat));
            if (it == f.resources.end() || i < 0 || size_t(i) >= it->second.size()) return 0;
            *out = it->second[size_t(i)];
            return 1;
        };
        table.pick_resource = [](void* u, const char* pkg, const char* feat, const char* res, const char* path) {
            auto& f = self(u);
            f.calls.push_back("pick:" + key(pkg, feat) + "/" + res + "=" + path);
            if (!f.pick_answer) return 0;
            auto it = f.resources.find(key(pkg, feat));
            // Stores only the path, cut to fit; `ok` and `status` keep their values. An unknown
            // resource id still ends in the 1 below, with the call logged.
            if (it != f.resources.end())
                for (auto& r : it->second)
                    if (!std::strcmp(r.resource_id, res)) std::snprintf(r.path, sizeof r.path, "%s", path);
            return 1;
        };
    }

    int call(std::string what) {
        calls.push_back(std::move(what));
        return answer;
    }
    // Needs the whole text to match, such as "enabled:camera/free=1"; a prefix is not enough.
    bool called(const std::string& what) const {
        for (const auto& c : calls)
            if (c == what) return true;
        return false;
    }

    // Serves package and feature options alike, as only the key differs. It copies just the
    // record; the choices held beside it are fetched one at a time through copy_choice.
    static int copy_option(FakeModData& f, const std::string& k, int i, VarnLauncherCModOption* out) {
        auto it = f.options.find(k);
        if (it == f.options.end() || i < 0 || size_t(i) >= it->second.size()) return 0;
        *out = it->second[size_t(i)].rec;
        return 1;
    }
    static int copy_choice(FakeModData& f, const std::string& k, const char* opt, int i, VarnLauncherCModChoice* out) {
        auto it = f.options.find(k);
        if (it == f.options.end()) return 0;
        for (auto& o : it->second)
            if (!std::strcmp(o.rec.option_id, opt)) {
                // The first option with this id settles the result: a bad index returns 0 at once
                // instead of trying later duplicates.
                if (i < 0 || size_t(i) >= o.choices.size()) return 0;
                *out = o.choices[size_t(i)];
                return 1;
            }
        return 0;
    }

    // ---- record builders
    VarnLauncherCModFeature& add_feature(const char* pkg, const char* id, const char* name, const char* group = "") {
        VarnLauncherCModFeature f{};
        std::snprintf(f.package_id, sizeof f.package_id, "%s", pkg);
        std::snprintf(f.feature_id, sizeof f.feature_id, "%s", id);
        std::snprintf(f.feature_name, sizeof f.feature_name, "%s", name);
        std::snprintf(f.group, sizeof f.group, "%s", group);
        // A filler name built from the id, such as "hud_plus package"; overwrite it when the
        // feature should carry the package's real name.
        std::snprintf(f.package_name, sizeof f.package_name, "%s package", pkg);
        features.push_back(f);
        // The reference may dangle after a later add_feature makes the vector grow, so finish with
        // one record before adding the next. add_package has the same rule.
        return features.back();
    }
    VarnLauncherCModPackage& add_package(const char* id, const char* name, const char* version = "1.0") {
        VarnLauncherCModPackage p{};
        std::snprintf(p.id, sizeof p.id, "%s", id);
        std::snprintf(p.name, sizeof p.name, "%s", name);
        std::snprintf(p.version, sizeof p.version, "%s", version);
        packages.push_back(p);
        return packages.back();
    }
    static VarnLauncherCModOption option(const char* id, const char* label, int type, const char* value,
                                         int64_t min = 0, int64_t max = 100, int64_t step = 1) {
        // The fields not set below stay zero, choice_count among them, so an option with choices
        // needs both that count and the `choices` of its FakeModOption filled by the caller.
        VarnLauncherCModOption o{};
        std::snprintf(o.option_id, sizeof o.option_id, "%s", id);
        std::snprintf(o.label, sizeof o.label, "%s", label);
        std::snprintf(o.current_value, sizeof o.current_value, "%s", value);
        o.type = type;
        o.min = min, o.max = max, o.step = step;
        return o;
    }
    static VarnLauncherCModResource resource(const char* id, const char* label, int required, const char* path = "",
                                             const char* kind = "file", const char* patterns = "*.bin") {
        VarnLauncherCModResource r{};
        std::snprintf(r.resource_id, sizeof r.resource_id, "%s", id);
        std::snprintf(r.label, sizeof r.label, "%s", label);
        std::snprintf(r.path, sizeof r.path, "%s", path);
        std::snprintf(r.format, sizeof r.format, "%s", kind);
        std::snprintf(r.file_patterns, sizeof r.file_patterns, "%s", patterns);
        r.required = uint32_t(required);
        return r;
    }
};

// Writers for the fields the runtime keeps in reserved blocks.
inline void fake_set_links(uint8_t* block, const std::vector<std::pair<std::string, std::string>>& links,
                           int32_t count) {
    // At most eight links fit: the slots are 320 bytes apart, so the eighth ends at 8 * 320 =
    // 2560, where the count is stored.
    for (size_t i = 0; i < links.size() && i < 8; ++i) {
        auto* l = reinterpret_cast<VarnLauncherCModAuthorLink*>(block + i * 320);
        std::snprintf(l->name, sizeof l->name, "%s", links[i].first.c_str());
        std::snprintf(l->url, sizeof l->url, "%s", links[i].second.c_str());
    }
    // The count is passed apart from the list, so a test can write one that differs from the links
    // stored. The block must hold at least 2564 bytes.
    std::memcpy(block + 2560, &count, 4);
}
inline void fake_set_source(uint8_t* block, const char* label, const char* url) {
    // The label takes the first 128 bytes and the URL the next 256, so the block needs 384; longer
    // texts are cut.
    std::snprintf(reinterpret_cast<char*>(block), 128, "%s", label);
    std::snprintf(reinterpret_cast<char*>(block + 128), 256, "%s", url);
}
// memcpy writes the four bytes without assuming that the reserved block is aligned for an int32_t.
inline void fake_set_stage(VarnLauncherCModFeature& f, int32_t stage) { std::memcpy(f.reserved_d, &stage, 4); }
inline void fake_set_camera(VarnLauncherCModFeature& f, int32_t on) { std::memcpy(f.reserved_c, &on, 4); }
inline void fake_set_locked(VarnLauncherCModOption& o, int32_t on) {
    // The flag sits in the last four bytes of the record, found from sizeof, so a field added at
    // the end of the struct would move it.
    std::memcpy(reinterpret_cast<uint8_t*>(&o) + sizeof o - 4, &on, 4);
}

// Demo contents for screenshots: three packages with grouped features,
// authors and links, a stage, a camera feature, files, options and two
// versions of one package.
inline void fake_mod_demo(FakeModData& f) {
    VarnLauncherCModPackage& hud = f.add_package("hud_plus", "HUD Plus", "2.1");
    std::snprintf(hud.author, sizeof hud.author, "Ada and Lin");
    fake_set_links(hud.reserved_a, {{"Lin", "https://example.org/lin"}, {"Ada", "https://example.org/ada"}}, 2);
    std::snprintf(hud.description, sizeof hud.description, "A cleaner heads-up display with larger counters.");
    std::snprintf(hud.license, sizeof hud.license, "MIT");
    fake_set_source(hud.reserved_b, "hud_plus on the web", "https://example.org/hud_plus");
    hud.user_package = 1;
    VarnLauncherCModVersion v1{}, v2{};
    std::snprintf(v1.version, sizeof v1.version, "2.1");
    // v2 keeps the zero it was created with, so just one of the two versions is selected.
    v1.selected = 1;
    std::snprintf(v2.version, sizeof v2.version, "2.0");
    f.versions["hud_plus"] = {v1, v2};
    f.add_package("sound_pack", "Orchestral Sound", "1.0").user_package = 1;
    f.add_package("camera", "Free Camera", "0.3").user_package = 1;

    VarnLauncherCModFeature& a = f.add_feature("hud_plus", "counters", "Large counters", "");
    std::snprintf(a.package_name, sizeof a.package_name, "HUD Plus");
    std::snprintf(a.package_version, sizeof a.package_version, "2.1");
    std::snprintf(a.package_author, sizeof a.package_author, "Ada and Lin");
    fake_set_links(a.reserved_a, {{"Lin", "https://example.org/lin"}, {"Ada", "https://example.org/ada"}}, 2);
    fake_set_source(a.reserved_b, "", "https://example.org/hud_plus");
    std::snprintf(a.description, sizeof a.description,
                  "Draws the score and lives counters at twice their size, with a dark outline.");
    a.enabled = 1;
    // Stored by hand rather than counted, so it must match the three options filed under
    // "hud_plus/counters" below.
    a.option_count = 3;
    // From 100 to 300 in steps of 25 gives nine values, and the current 200 is the fifth.
    FakeModOption scale{FakeModData::option("scale", "Scale (%)", 2, "200", 100, 300, 25)};
    std::snprintf(scale.rec.group, sizeof scale.rec.group, "Layout");
    FakeModOption outline{FakeModData::option("outline", "Outline", 0, "true")};
    std::snprintf(outline.rec.group, sizeof outline.rec.group, "Layout");
    FakeModOption corner{FakeModData::option("corner", "Corner", 1, "tl")};
    // Must equal the size of `choices`, filled below. The current value "tl" refers to the first
    // choice's value, not to its label.
    corner.rec.choice_count = 2;
    VarnLauncherCModChoice tl{}, br{};
    std::snprintf(tl.value, sizeof tl.value, "tl");
    std::snprintf(tl.label, sizeof tl.label, "Top left");
    std::snprintf(br.value, sizeof br.value, "br");
    std::snprintf(br.label, sizeof br.label, "Bottom right");
    corner.choices = {tl, br};
    // The map receives copies, so the options must be complete by this point.
    f.options["hud_plus/counters"] = {scale, outline, corner};
    f.resources["hud_plus/counters"] = {FakeModData::resource("font", "Counter font", 0, "/home/me/fonts/bold.ttf")};
    // resource() left `ok` and `status` zeroed, so both are set on the stored record. The 256 in
    // the next line is written by hand and must not exceed the size of `status`.
    f.resources["hud_plus/counters"][0].ok = 1;
    std::snprintf(f.resources["hud_plus/counters"][0].status, 256, "Font accepted");

    // `a` is finished with before this call, as adding a feature may move the earlier ones.
    VarnLauncherCModFeature& s1 = f.add_feature("sound_pack", "music", "Orchestral music", "Audio");
    std::snprintf(s1.package_name, sizeof s1.package_name, "Orchestral Sound");
    fake_set_stage(s1, 1);
    VarnLauncherCModFeature& s2 = f.add_feature("sound_pack", "sfx", "Softer effects", "Audio");
    std::snprintf(s2.package_name, sizeof s2.package_name, "Orchestral Sound");
    s2.enabled = 1;
    VarnLauncherCModFeature& c = f.add_feature("camera", "free", "Free camera", "Zeta");
    std::snprintf(c.package_name, sizeof c.package_name, "Free Camera");
    fake_set_camera(c, 1);
    c.needs_attention = 1;
    std::snprintf(c.status, sizeof c.status, "Needs the original map files");
}
