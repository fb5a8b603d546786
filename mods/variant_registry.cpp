// The variant registry: builtin and package variants, the frame-driver
// table, readiness, save folders and the last selection.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/util/file_io.h"
#include "core/run/runtime.h"
#include "core/run/saves.h"
#include "mods/mods.h"
#include "mods/variant.h"

namespace {

// Holds the process-wide table of game variants and switches the console from one to another.
// Builtin variants are entered directly. Package variants are rebuilt from the selected mod
// manifests by register_mod_variants, which drops the old ones first and passes each candidate
// through register_package_variant. Refreshing readiness and activating both go through
// build_variant_image for package entries, while builtins run the launched image as it is.
// Activation then sets module, boot policy, frame driver and save folder, and records the choice
// for the next start. Everything works on s_reg without a lock, and the pointers handed out point
// into its fixed array.
struct DriverRow {
    char module[VARIANT_TEXT];
    PortDescriptor* driver;
};

// Entries 0 to count - 1 are in use, builtin and package variants mixed in order of registration.
// active is null or points into v, so whatever moves entries must also reseat it.
struct {
    Variant v[VARIANT_MAX];
    uint32_t count;
    Variant* active;
    int profile = 1;
    DriverRow drivers[VARIANT_FRAME_DRIVERS_MAX];
    uint32_t driver_count;
    // Empty until an activation first needs it, then never changed, because the current saves
    // folder is redirected with each variant.
    char saves_root[VARIANT_SAVE_DIR];
} s_reg;

// Cuts src to size - 1 bytes and terminates it; a null src gives an empty string.
void put(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

// Out of range goes to the nearer end: 0 becomes 1 and 7 becomes 3.
int clamp_profile(int p) { return p < 1 ? 1 : p > 3 ? 3 : p; }

const char* root_or_default(const char* root) { return root && *root ? root : "saves"; }

// Every folder on the way, then the path itself; existing ones are fine.
void make_dirs(const std::string& path) {
    // Starting at 1 skips a leading slash, which would give an empty name. For
    // "saves/variants/x/p2" the loop makes "saves", "saves/variants" and "saves/variants/x", and
    // the last call makes the whole path. Results are ignored, so a real failure only shows when
    // something is written there.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' || path[i] == '\\') mkdir(path.substr(0, i).c_str(), 0755);
    mkdir(path.c_str(), 0755);
}

void refuse_full(const char* id) {
    std::fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n", VARIANT_MAX, id);
}

void set_error(char* error, size_t size, const char* text) {
    if (error && size) put(error, size, text);
}

int hex_nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 when the text is exactly 64 hex digits (either case), decoded into out.
uint32_t decode_sha256(const std::string& text, uint8_t out[32]) {
    // The length test also keeps the indexes 2 * i and 2 * i + 1, at most 63, inside the text.
    if (text.size() != 64) return 0;
    // Decoded here first, so that a bad digit halfway leaves the caller's hash untouched.
    uint8_t d[32];
    for (size_t i = 0; i < 32; ++i) {
        const int h = hex_nibble(text[2 * i]), l = hex_nibble(text[2 * i + 1]);
        if (h < 0 || l < 0) return 0;
        // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
        d[i] = uint8_t(h << 4 | l);
    }
    std::memcpy(out, d, 32);
    return 1;
}

std::string path_join(const std::string& dir, const std::string& rel) {
    // Must come before the back() tests, which are undefined on an empty string.
    if (dir.empty()) return rel;
    if (dir.back() == '/' || dir.back() == '\\') return dir + rel;
    return dir + "/" + rel;
}

// Copies a package text that must fit whole; false (with a line) when it
// would be cut, since a cut id or folder could merge two variants.
bool fits(const char* vid, const char* what, const std::string& text, size_t size) {
    // Strictly less, since the terminating NUL needs a byte too: a size of 64 takes at most 63
    // characters.
    if (text.size() < size) return true;
    std::fprintf(stderr, "[variant] package variant '%s': %s is too long; ignored\n", vid, what);
    return false;
}

}  // namespace

uint32_t variant_count() { return s_reg.count; }
Variant* variant_at(uint32_t index) { return index < s_reg.count ? &s_reg.v[index] : nullptr; }
Variant* active_variant() { return s_reg.active; }
int active_profile() { return s_reg.profile; }

// Exact, case-sensitive match. Builtin registration refuses an id that is already present and
// package registration reuses its entry, so this lookup is what keeps ids apart.
Variant* find_variant(const char* id) {
    if (!id) return nullptr;
    for (uint32_t i = 0; i < s_reg.count; ++i)
        if (std::strcmp(s_reg.v[i].id, id) == 0) return &s_reg.v[i];
    return nullptr;
}

// Only the id is required; an empty display name falls back to the id, the module to "main" and
// the group to "default". The save namespace is the id itself, which register_package_variant
// later protects from packages. Returns null for an empty or duplicate id or a full table.
Variant* register_builtin_variant(const char* id, const char* display_name, const char* module_id,
                                  const char* selector_group, int32_t selector_order, int32_t selector_set,
                                  uint32_t selector_address, uint8_t selector_value) {
    if (!id || !*id) return nullptr;
    if (find_variant(id)) {
        std::fprintf(stderr, "[variant] duplicate builtin id '%s'\n", id);
        return nullptr;
    }
    if (s_reg.count == VARIANT_MAX) {
        refuse_full(id);
        return nullptr;
    }
    Variant* v = &s_reg.v[s_reg.count++];
    *v = Variant{};
    put(v->id, sizeof v->id, id);
    put(v->display_name, sizeof v->display_name, display_name && *display_name ? display_name : id);
    put(v->module, sizeof v->module, module_id && *module_id ? module_id : "main");
    put(v->save_namespace, sizeof v->save_namespace, id);
    put(v->selector_group, sizeof v->selector_group, selector_group && *selector_group ? selector_group : "default");
    v->selector_order = selector_order;
    v->selector_wram = {selector_set, selector_address, selector_value};
    v->builtin = 1;
    v->ready = 1;
    // The first builtin registered is the active variant until something is activated. Package
    // registration never sets the active pointer.
    if (!s_reg.active) s_reg.active = v;
    return v;
}

// Adds a package's variant or refreshes the one it registered before. All refusals come before the
// entry is touched, so a rejected image leaves the table as it was. The returned pointer holds
// only until remove_package_variants compacts the table.
Variant* register_package_variant(const Variant* image) {
    if (!image || !image->id[0]) return nullptr;
    Variant* v = find_variant(image->id);
    if (v && v->builtin) {
        std::fprintf(stderr, "[variant] package variant '%s' collides with the title's builtin variant; ignored\n",
                     image->id);
        return nullptr;
    }
    // A package must not take over another package's variant, nor write
    // into the saves of the title's own variants or of another package's.
    const char* owner = image->package_id;
    if (v && std::strncmp(v->package_id, owner, sizeof v->package_id) != 0) {
        std::fprintf(stderr,
                     "[variant] package variant '%s' of package '%s' is already registered by package '%s'; "
                     "ignored\n",
                     image->id, owner, v->package_id);
        return nullptr;
    }
    // The folder name the variant will really use, with the same fallback to the id as the stored
    // entry gets below, so the clash test compares like with like.
    char ns[VARIANT_TEXT];
    put(ns, sizeof ns, image->save_namespace[0] ? image->save_namespace : image->id);
    for (uint32_t i = 0; i < s_reg.count; ++i) {
        const Variant& other = s_reg.v[i];
        // A variant being registered again must not clash with its own earlier entry.
        if (&other == v) continue;
        // A builtin blocks both its id and its namespace. Another package blocks only its
        // namespaces, and variants of one package may share a save folder.
        const bool builtin_clash =
            other.builtin && (std::strcmp(other.id, ns) == 0 || std::strcmp(other.save_namespace, ns) == 0);
        const bool package_clash = !other.builtin && std::strcmp(other.package_id, owner) != 0 &&
                                   std::strcmp(other.save_namespace, ns) == 0;
        if (builtin_clash || package_clash) {
            std::fprintf(stderr,
                         "[variant] package variant '%s' of package '%s': save namespace '%s' belongs to %s '%s'; "
                         "ignored\n",
                         image->id, owner, ns, other.builtin ? "the title's variant" : "package",
                         other.builtin ? other.id : other.package_id);
            return nullptr;
        }
    }
    // An entry registered again keeps its last readiness until the next refresh or activation; a
    // new one starts as not ready.
    uint32_t ready = 0;
    if (v) {
        ready = v->ready;
    } else {
        if (s_reg.count == VARIANT_MAX) {
            refuse_full(image->id);
            return nullptr;
        }
        v = &s_reg.v[s_reg.count++];
    }
    const Variant copy = *image;   // the image may be the entry itself
    *v = Variant{};
    // Copies just the fields declared before builtin. Those from builtin on belong to the registry
    // and are set below, so a field added to Variant before builtin is taken from the package, and
    // one after it is not.
    std::memcpy(v, &copy, offsetof(Variant, builtin));
    // The memcpy takes the id as it came, and the string calls here need it terminated.
    v->id[sizeof v->id - 1] = 0;
    if (!v->display_name[0]) put(v->display_name, sizeof v->display_name, v->id);
    if (!v->save_namespace[0]) put(v->save_namespace, sizeof v->save_namespace, v->id);
    if (!v->selector_group[0]) put(v->selector_group, sizeof v->selector_group, "default");
    // The image's count is not trusted to fit the pokes array, so it is capped at the array's
    // size.
    if (v->boot.poke_count > VARIANT_BOOT_POKES_MAX) v->boot.poke_count = VARIANT_BOOT_POKES_MAX;
    v->builtin = 0;
    v->ready = ready;
    v->program_module = nullptr;
    put(v->status, sizeof v->status, "not yet checked");
    return v;
}

// Squeezes the builtins together at the front, in their old order, and clears the rest. With
// builtin A, package P and active builtin B, B moves from slot 2 to slot 1, slot 2 is cleared and
// count becomes 2. Variant pointers taken earlier may then name another variant or an empty entry.
void remove_package_variants() {
    const bool reseat = !s_reg.active || !s_reg.active->builtin;
    const char* keep = s_reg.active && s_reg.active->builtin ? s_reg.active->id : nullptr;
    // The id is copied out because the loop may overwrite the entry that active points to.
    char keep_id[VARIANT_TEXT] = "";
    if (keep) put(keep_id, sizeof keep_id, keep);
    uint32_t n = 0;
    for (uint32_t i = 0; i < s_reg.count; ++i)
        if (s_reg.v[i].builtin) {
            if (n != i) s_reg.v[n] = s_reg.v[i];
            ++n;
        }
    for (uint32_t i = n; i < s_reg.count; ++i) s_reg.v[i] = Variant{};
    s_reg.count = n;
    // Entries moved down: the active pointer follows its variant.
    s_reg.active = reseat ? (n ? &s_reg.v[0] : nullptr) : find_variant(keep_id);
}

// Starts from the builtins alone, so variants of packages no longer selected disappear. A variant
// that fails a check is skipped with a line on stderr and the others still register. If a package
// variant was active, the active pointer moves to the first builtin, or to null when there is
// none.
void register_mod_variants(ModRuntime& rt) {
    remove_package_variants();
    for (const auto& [package_id, versions] : rt.catalog) {
        (void)versions;
        const PackageManifest* m = mods_selected_manifest(rt, package_id);
        if (!m) continue;
        for (const ModVariant& mv : m->variants) {
            const char* vid = mv.id.c_str();
            // Checked in its effective form, because an empty namespace makes the id the folder
            // name.
            const std::string ns = mv.save_namespace.empty() ? mv.id : mv.save_namespace;
            std::string patch_path;
            const ModPatch* patch = nullptr;
            if (!mv.patch.empty())
                for (const ModPatch& p : m->patches)
                    if (p.feature == mv.feature && p.id == mv.patch) {
                        patch = &p;
                        break;
                    }
            if (patch) patch_path = path_join(m->package_dir, patch->file);
            if (!fits(vid, "its id", mv.id, VARIANT_TEXT) || !fits(vid, "its module", mv.module, VARIANT_TEXT) ||
                !fits(vid, "its save namespace", ns, VARIANT_TEXT) ||
                !fits(vid, "its patch path", patch_path, VARIANT_PATH))
                continue;
            // The namespace becomes one path component in variant_save_dir, so a name that is not
            // a single folder could lead outside the variants folder.
            if (!mods_safe_save_namespace(ns)) {
                std::fprintf(stderr, "[variant] package variant '%s': save namespace '%s' is not one folder name; "
                             "ignored\n", vid, ns.c_str());
                continue;
            }
            Variant img{};
            put(img.id, sizeof img.id, vid);
            put(img.display_name, sizeof img.display_name, mv.display_name.c_str());
            put(img.module, sizeof img.module, mv.module.c_str());
            put(img.save_namespace, sizeof img.save_namespace, mv.save_namespace.c_str());
            put(img.selector_group, sizeof img.selector_group, mv.selector_group.c_str());
            img.selector_order = int32_t(mv.selector_order);
            img.selector_wram = {mv.selector_wram_set ? 1 : 0, mv.selector_wram_address, mv.selector_wram_value};
            put(img.package_id, sizeof img.package_id, m->id.c_str());
            put(img.feature, sizeof img.feature, mv.feature.c_str());
            put(img.source_rom, sizeof img.source_rom, mv.source_rom.c_str());
            if (!mv.source_rom.empty())
                for (const ModResource& r : m->resources)
                    if (r.feature == mv.feature && r.id == mv.source_rom) {
                        // The flag stays 0 when the manifest's text is not 64 hex digits, and the
                        // hash bytes then stay zero.
                        img.has_source_sha256 = decode_sha256(r.sha256, img.source_sha256);
                        break;
                    }
            if (patch) {
                put(img.patch, sizeof img.patch, patch_path.c_str());
                img.has_target_sha256 = decode_sha256(patch->target_sha256, img.target_sha256);
            }
            for (const ModBootPoke& p : mv.boot_pokes) {
                // Pokes past the array's size are dropped, and the earlier ones keep their order.
                if (img.boot.poke_count == VARIANT_BOOT_POKES_MAX) break;
                img.boot.pokes[img.boot.poke_count++] = {p.address, p.value};
            }
            img.boot.entry = mv.boot_entry;
            register_package_variant(&img);
        }
    }
}

// One row per module, where a later call replaces the driver. Registering null keeps the row but
// makes frame_driver_for pass over it to the generic driver. When the table is full, a new module
// is dropped without a message.
void register_frame_driver(const char* module_id, PortDescriptor* driver) {
    if (!module_id || !*module_id) return;
    for (uint32_t i = 0; i < s_reg.driver_count; ++i)
        if (std::strcmp(s_reg.drivers[i].module, module_id) == 0) {
            s_reg.drivers[i].driver = driver;
            return;
        }
    if (s_reg.driver_count == VARIANT_FRAME_DRIVERS_MAX) return;
    DriverRow& row = s_reg.drivers[s_reg.driver_count++];
    put(row.module, sizeof row.module, module_id);
    row.driver = driver;
}

PortDescriptor* frame_driver_for(Variant* v) {
    if (!v) return nullptr;
    for (uint32_t i = 0; i < s_reg.driver_count; ++i)
        if (s_reg.drivers[i].driver && std::strcmp(s_reg.drivers[i].module, v->module) == 0)
            return s_reg.drivers[i].driver;
    return generic_frame_driver(v);
}

// Brings every entry's ready flag in line with the given image. Builtins are always ready and only
// get their program module looked up.
void refresh_variant_readiness(const uint8_t* image, uint64_t size) {
    for (uint32_t i = 0; i < s_reg.count; ++i) {
        Variant* v = &s_reg.v[i];
        if (v->builtin) {
            v->program_module = find_program_module(v->module);
            v->ready = 1;
            v->status[0] = 0;
        } else {
            // A trial build: with null outputs only the success result is kept here.
            v->ready = uint32_t(build_variant_image(v, image, size, nullptr, nullptr));
        }
    }
}

// With the root "saves", a builtin in profile 1 uses "saves" itself, in profile 2
// "saves/variants/<namespace>/p2", and a package variant in profile 1
// "saves/variants/<namespace>/p1". Returns snprintf's count, so a result of size or more tells the
// caller that the path was cut.
int variant_save_dir(const Variant* v, int profile, const char* root, char* buffer, size_t size) {
    root = root_or_default(root);
    if (!v || (v->builtin && profile < 2)) return std::snprintf(buffer, size, "%s", root);
    return std::snprintf(buffer, size, "%s/variants/%s/p%d", root, v->save_namespace, clamp_profile(profile));
}

// Returns 1 only when the stored id is registered now. An unknown id still fills id and profile
// but returns 0; a missing file or an empty first line returns 0 and leaves both alone.
int read_last_selection(const char* root, char* id, size_t size, int* profile) {
    const std::string path = std::string(root_or_default(root)) + "/variants/last-selection.txt";
    FILE* f = file_fopen_regular(path.c_str(), 1u << 20, nullptr, nullptr, 0);
    if (!f) return 0;
    char line[128] = "";
    char second[128] = "";
    const bool got = std::fgets(line, sizeof line, f) != nullptr;
    if (got && !std::strchr(line, '\n')) {
        // A first line longer than 127 characters: drop the rest of it.
        int c;
        // Without this the second fgets would read the tail of the long id instead of the profile.
        while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    }
    const bool got2 = got && std::fgets(second, sizeof second, f) != nullptr;
    std::fclose(f);
    size_t n = std::strlen(line);
    while (n && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
    if (!got || n == 0 || !id || size == 0) return 0;
    put(id, size, line);
    if (profile) {
        char* end = nullptr;
        // A missing or non-numeric second line gives 0, which becomes profile 1. Out of range also
        // means 1 here, so a stored 7 is read as 1, not 3 as clamp_profile would make it.
        const long p = got2 ? std::strtol(second, &end, 10) : 0;
        *profile = p >= 1 && p <= 3 ? int(p) : 1;
    }
    return find_variant(line) ? 1 : 0;
}

// Writes the id and the profile on two lines, the form read_last_selection expects. A null variant
// writes an empty first line, which reads back as no selection.
int write_last_selection(const char* root, const Variant* v, int profile) {
    const std::string dir = std::string(root_or_default(root)) + "/variants";
    make_dirs(dir);
    char text[VARIANT_TEXT + 16];
    const int n = std::snprintf(text, sizeof text, "%s\n%d\n", v ? v->id : "", profile);
    const std::string path = dir + "/last-selection.txt";
    return file_write_atomic(path.c_str(), text, size_t(n), nullptr, 0) ? 1 : 0;
}

// The three outputs are written only on success. *out_owned is 1 when the image was built here and
// the caller must free it, and 0 when it is the caller's own image handed back. A failed call
// leaves the running module, driver, saves folder and active variant in place.
int activate_variant(const char* id, int profile, const uint8_t* image, uint64_t size, const uint8_t** out_image,
                     uint64_t* out_size, int* out_owned, char* error, size_t error_size) {
    if (error && error_size) error[0] = 0;
    if (!id || !out_image || !out_size || !out_owned) {
        set_error(error, error_size, "invalid variant request");
        return 0;
    }
    Variant* v = find_variant(id);
    if (!v) {
        set_error(error, error_size, "unknown variant");
        return 0;
    }
    const uint8_t* run = image;
    uint64_t run_size = size;
    uint8_t* built = nullptr;
    if (v->builtin) {
        v->program_module = find_program_module(v->module);
        if (!image || size == 0) {
            set_error(error, error_size, "no launched ROM");
            return 0;
        }
    } else {
        uint64_t built_size = 0;
        if (!build_variant_image(v, image, size, &built, &built_size)) {
            // The earlier readiness may come from another image, so the failure is recorded and
            // the entry's status becomes the caller's error text.
            v->ready = 0;
            set_error(error, error_size, v->status);
            return 0;
        }
        run = built;
        run_size = built_size;
    }
    profile = clamp_profile(profile);

    // The saves root is taken once, before any variant redirects the
    // saves folder, so that save folders never nest.
    if (!s_reg.saves_root[0]) {
        const char* now = saves_dir();
        put(s_reg.saves_root, sizeof s_reg.saves_root, now && *now ? now : "saves");
    }
    char folder[VARIANT_SAVE_DIR];
    const int n = variant_save_dir(v, profile, s_reg.saves_root, folder, sizeof folder);
    // snprintf returns the full length it wanted, so a value equal to the buffer size already
    // means a cut.
    if (n < 0 || size_t(n) >= sizeof folder) {
        // Cut, the folder would lose its profile and profiles would share it.
        std::free(built);
        v->ready = 0;
        put(v->status, sizeof v->status, "variant save folder is too long");
        set_error(error, error_size, v->status);
        return 0;
    }
    v->ready = 1;

    // The last failure return is above this point; from here on the switch runs to the end.
    set_current_module(v->program_module);
    // Only package variants carry boot pokes and an entry, so null clears the policy of a package
    // variant that ran before.
    set_boot_policy(v->builtin ? nullptr : &v->boot);
    // The old driver stops before the new descriptor is installed. The new driver's own stop hook,
    // where it has one, is then called as well.
    frame_driver_stop();
    PortDescriptor* driver = frame_driver_for(v);
    set_port_descriptor(driver);
    if (driver && driver->stop) driver->stop();

    make_dirs(folder);
    saves_set_dir(folder);
    saves_make_dirs();

    s_reg.active = v;
    s_reg.profile = profile;
    // Written under the fixed root, not the variant's folder, so that one file serves all
    // variants. A failed write does not undo the activation.
    write_last_selection(s_reg.saves_root, v, profile);
    std::fprintf(stderr, "[variant] active '%s' (module %s) profile %d saves=%s\n", v->id,
                 v->program_module && v->program_module->id ? v->program_module->id : "default", profile, folder);
    *out_image = run;
    *out_size = run_size;
    *out_owned = built ? 1 : 0;
    return 1;
}
