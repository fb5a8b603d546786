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

struct FakeModOption {
    VarnLauncherCModOption rec{};
    std::vector<VarnLauncherCModChoice> choices;
};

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
    int pick_answer = 1;

    static FakeModData& self(void* u) { return *static_cast<FakeModData*>(u); }
    static std::string key(const char* a, const char* b = nullptr) {
        return std::string(a ? a : "") + (b ? std::string("/") + b : "");
    }

    FakeModData() {
        table.user = this;
        table.package_count = [](void* u) { return int(self(u).packages.size()); };
        table.get_package = [](void* u, int i, VarnLauncherCModPackage* out) {
            auto& f = self(u);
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
            return it == f.versions.end() ? 1 : int(it->second.size());
        };
        table.get_package_version = [](void* u, const char* pkg, int i, VarnLauncherCModVersion* out) {
            auto& f = self(u);
            auto it = f.versions.find(key(pkg));
            if (it == f.versions.end() || i < 0 || size_t(i) >= it->second.size()) return 0;
            *out = it->second[size_t(i)];
            return 1;
        };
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
            return self(u).call("package_option:" + key(pkg, opt) + "=" + v);
        };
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
            const int n = f.enable_calls++;
            f.calls.push_back("enabled:" + key(pkg, feat) + "=" + std::to_string(on));
            if (n == f.fail_enable_call) return 0;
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
    bool called(const std::string& what) const {
        for (const auto& c : calls)
            if (c == what) return true;
        return false;
    }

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
        std::snprintf(f.package_name, sizeof f.package_name, "%s package", pkg);
        features.push_back(f);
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
    for (size_t i = 0; i < links.size() && i < 8; ++i) {
        auto* l = reinterpret_cast<VarnLauncherCModAuthorLink*>(block + i * 320);
        std::snprintf(l->name, sizeof l->name, "%s", links[i].first.c_str());
        std::snprintf(l->url, sizeof l->url, "%s", links[i].second.c_str());
    }
    std::memcpy(block + 2560, &count, 4);
}
inline void fake_set_source(uint8_t* block, const char* label, const char* url) {
    std::snprintf(reinterpret_cast<char*>(block), 128, "%s", label);
    std::snprintf(reinterpret_cast<char*>(block + 128), 256, "%s", url);
}
inline void fake_set_stage(VarnLauncherCModFeature& f, int32_t stage) { std::memcpy(f.reserved_d, &stage, 4); }
inline void fake_set_camera(VarnLauncherCModFeature& f, int32_t on) { std::memcpy(f.reserved_c, &on, 4); }
inline void fake_set_locked(VarnLauncherCModOption& o, int32_t on) {
    std::memcpy(reinterpret_cast<uint8_t*>(&o) + sizeof o - 4, &on, 4);
}
