// The assets directory (menu font, shader presets). The program carries a copy
// of every file it reads there; when no assets/ directory sits next to the
// program, the copies are written to the user's preference directory and used
// from there.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedAsset {
    const char* path;  // relative, "assets/..."
    const uint8_t* bytes;
    size_t size;
};

// The table of embedded files, in a fixed order.
const EmbeddedAsset* embedded_assets(size_t* count);

// The directory prefix (empty or ending in '/') under which "assets/..." paths
// are found. Decided on the first call; the text lives for the whole process.
const char* assets_prepare();

// Assets base + relative path into `buffer` (cut to `size`); snprintf's result.
int asset_path(const char* relative, char* buffer, size_t size);

// The preparation itself, for a given program directory and preference
// directory (either may be null); the result is written into `out`. Exposed so
// that the refresh can be checked without touching the user's directories.
void assets_prepare_in(const char* base, const char* pref, char* out, size_t out_size);
