// What the translation patcher's files share; nothing outside mods/ uses it.
#pragma once

#include <cstdint>
#include <string>

#include "mods/xlate.h"

// A language chain held in place, so that the passes can rebuild it on
// every call without allocating once the texts have grown to their size.
struct XlateChain {
    std::string langs[XLATE_CHAIN_MAX];
    size_t count = 0;
};

// The first glyph (table order) for each one-byte character, -1 for none;
// the passes build it once per call so that encoding stays linear.
struct XlateGlyphIndex {
    int32_t first[256];
};
void xlate_glyph_index_build(const XlateState& st, XlateGlyphIndex* out);

void xlate_chain_build(const XlateState& st, const std::string& language, XlateChain* out);
// The replacement along an already built chain (see xlate_patch_bytes).
const XlateBytes* xlate_patch_bytes_chain(XlateState& st, const XlatePatch& patch, const XlateChain& chain,
                                          XlateBytes* scratch);
// `index` may be null (every character is then looked up in table order).
int xlate_encode_with(const XlateState& st, const XlateGlyphIndex* index, std::string_view text, XlateBytes* out,
                      std::string* error);
