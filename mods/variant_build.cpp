// A package variant's image: its source (the launched image or the ROM a
// resource names), patched when the variant has a patch, and accepted only
// when it is exactly the image its program module was translated from.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "core/run/runtime.h"
#include "mods/mods_analysis.h"
#include "mods/mods_feature.h"
#include "mods/rom_patch.h"
#include "mods/variant.h"

namespace {

// Turns a package variant into the exact image its program module expects, or leaves the reason in
// the variant's status. build_variant_image first tests that the feature is enabled and the module
// exists, then picks the source bytes, checks their digest if one is declared, patches or copies
// them into a new buffer, and compares that buffer with the module. File reads and hashing start
// only after the first two tests pass, and status is emptied only once the last check has passed.
void status(Variant* v, const char* text) { std::snprintf(v->status, sizeof v->status, "%s", text); }

bool digest_is(const uint8_t* data, size_t size, const uint8_t want[32]) {
    uint8_t d[32];
    sha256(data, size, d);
    return std::memcmp(d, want, 32) == 0;
}

}  // namespace

int build_variant_image(Variant* v, const uint8_t* image, uint64_t size, uint8_t** out, uint64_t* out_size) {
    if (!v) return 0;
    const ProgramModule* module = find_program_module(v->module);
    // Stored before the checks, so a variant that fails to build still has its module, or null
    // when the lookup finds none.
    v->program_module = module;
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    if (!mods_feature_enabled(v->package_id, v->feature)) {
        status(v, "enable it in Mods");
        return 0;
    }
    if (!module) {
        std::snprintf(v->status, sizeof v->status, "module '%s' is not part of this build", v->module);
        return 0;
    }

    ModBytes rom;   // owns a source read from a resource
    const uint8_t* src = image;
    uint64_t src_size = size;
    if (v->source_rom[0]) {
        char path[1024] = "";
        if (!mods_resource_path(v->package_id, v->feature, v->source_rom, path, sizeof path) || !path[0]) {
            status(v, "select the required ROM in Mods");
            return 0;
        }
        if (!mods_read_file(path, &rom, nullptr)) {
            status(v, "ROM file not found");
            return 0;
        }
        src = rom.begin();
        src_size = rom.size;
        // A file of 1049088 bytes leaves 512 after division by 1024, so its image is the last
        // 1048576 bytes. The launched image is not trimmed this way.
        if (src_size % 1024 == 512) {   // a copier header
            src += 512;
            src_size -= 512;
        }
    }
    if (!src || src_size == 0) {
        status(v, "no source ROM");
        return 0;
    }
    if (v->has_source_sha256 && !digest_is(src, size_t(src_size), v->source_sha256)) {
        status(v, "ROM does not match the required image");
        return 0;
    }

    uint8_t* built = nullptr;
    size_t built_size = 0;
    if (v->patch[0]) {
        ModBytes patch;
        if (!mods_read_file(v->patch, &patch, nullptr)) {
            status(v, "patch file missing");
            return 0;
        }
        const RomPatchResult r = apply_rom_patch(src, size_t(src_size), patch.begin(), patch.size,
                                                 ROM_PATCH_VARIANT_LIMIT, &built, &built_size);
        // Nothing is handed out on failure, so built is still null and needs no free.
        if (r != ROM_PATCH_OK) {
            status(v, patch_result_text(r));
            return 0;
        }
        if (v->has_target_sha256 && !digest_is(built, built_size, v->target_sha256)) {
            std::free(built);
            status(v, "patched ROM does not match its declared digest");
            return 0;
        }
    } else {
        // Copied even without a patch, so the caller gets a buffer it can free whichever branch
        // ran.
        built = static_cast<uint8_t*>(std::malloc(size_t(src_size)));
        if (!built) {
            status(v, "out of memory");
            return 0;
        }
        std::memcpy(built, src, size_t(src_size));
        built_size = size_t(src_size);
    }
    if (!module_image_matches(module, built, built_size)) {
        std::free(built);
        std::snprintf(v->status, sizeof v->status, "image does not match module '%s'", v->module);
        return 0;
    }
    v->status[0] = 0;
    if (out) {
        *out = built;
        // Without out, the size stays 0 as set at the start.
        if (out_size) *out_size = built_size;
    } else {
        std::free(built);
    }
    return 1;
}
