// The launcher's pictures, loaded by the run loop before the first frame
// and read directly by the pages; a zero name means the picture is missing.
#pragma once

#include "launcher/launcher_platform.h"

struct LauncherTextures {
    LauncherTexture box_art;
    LauncherTexture pad;
    LauncherTexture pad_analog;
    LauncherTexture pad_digital;
    LauncherTexture brand_mark;
    LauncherTexture wordmark;
    LauncherTexture cart[5];  // empty, red, blue, yellow, green
    LauncherTexture tpak_empty;
    LauncherTexture verdict[4];  // ok, warn, bad, none
    LauncherTexture memcard;
};

LauncherTextures& launcher_textures();
