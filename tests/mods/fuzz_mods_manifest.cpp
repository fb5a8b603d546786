// The manifest reader over arbitrary text: every input ends in a verdict,
// and a passing manifest holds what the checks promise.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "mods/mods_manifest.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    PackageManifest m;
    std::string error;
    const bool ok = mods_parse_manifest_text(std::string_view(reinterpret_cast<const char*>(data), size), &m, &error);
    if (ok) {
        if (!error.empty() || m.format_version != 1 || !mods_valid_id(m.id) || m.targets.empty() || m.features.empty())
            std::abort();
        for (const ModVariant& v : m.variants)
            if (v.boot_pokes.size() > MOD_MAX_BOOT_POKES || v.boot_entry >= (1u << 24) ||
                v.selector_wram_address > 0x1FFFF || v.save_namespace.find('/') != std::string::npos)
                std::abort();
    } else if (error.empty()) {
        std::abort();   // every refusal names its reason
    }
    return 0;
}
