/*
 * Holds the one shared texture set, zero-initialised on first call.
 */
#include "launcher/ui/launcher_textures.h"

LauncherTextures& launcher_textures() {
    static LauncherTextures textures{};
    return textures;
}
