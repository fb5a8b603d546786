// What the translation patcher's files share; nothing outside mods/ uses it.
#pragma once

#include <string>

#include "mods/xlate.h"

// A language chain held in place, so that the passes can rebuild it on
// every call without allocating once the texts have grown to their size.
struct XlateChain {
    std::string langs[XLATE_CHAIN_MAX];
    size_t count = 0;
};

void xlate_chain_build(const XlateState& st, const std::string& language, XlateChain* out);
// The replacement along an already built chain (see xlate_patch_bytes).
const XlateBytes* xlate_patch_bytes_chain(XlateState& st, const XlatePatch& patch, const XlateChain& chain,
                                          XlateBytes* scratch);
int xlate_encode_with(const XlateState& st, std::string_view text, XlateBytes* out, std::string* error);
