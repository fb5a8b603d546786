// The patch link filled with the mod system's appliers.
#include <type_traits>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_patch_cache.h"
#include "mods/patch_apply.h"

static_assert(std::is_same_v<size_t, uint64_t>, "the appliers' 64-bit sizes are the link's size_t");

const LauncherPatchLink* launcher_patch_default_link() {
    static const LauncherPatchLink link{patch_apply, ips_apply};
    return &link;
}
