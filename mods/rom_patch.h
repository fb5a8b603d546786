// The variant image build's patch applier: IPS and BPS with a caller's
// output size limit, CRC-32 checks and numbered results with fixed
// messages; and a compact BPS applier that answers only with a buffer or
// null. Not the launcher's appliers (patch_apply.h): the IPS rules differ
// (a run count of 0, a missing "EOF" and stray bytes after it are errors,
// "EOF" may carry a truncation size) and BPS numbers are at most 9 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mods/patch_apply.h"

// What a variant build lets a patched image grow to: the one cap of every
// applier. A caller's larger limit is lowered to it.
constexpr size_t ROM_PATCH_VARIANT_LIMIT = size_t(PATCH_OUTPUT_MAX_BYTES);

typedef int RomPatchResult;
enum : int {
    ROM_PATCH_OK = 0,
    ROM_PATCH_INVALID = 1,       // malformed, unknown kind, or runs past its own data
    ROM_PATCH_WRONG_SOURCE = 2,  // BPS source size or CRC-32 differs
    ROM_PATCH_BAD_RESULT = 3,    // BPS target CRC-32 differs
    ROM_PATCH_TOO_LARGE = 4,     // the result would exceed the caller's limit or the cap
    ROM_PATCH_NO_MEMORY = 5,
};

// 1 IPS ("PATCH", more than 7 bytes), 2 BPS ("BPS1", more than 15 bytes),
// 0 anything else, a null pointer included.
int detect_rom_patch(const uint8_t* patch, size_t size);

// Clears the outputs, then patches. On ROM_PATCH_OK *out is a malloc'd
// buffer of at least *out_size bytes the caller frees; on any other result
// nothing is handed out.
RomPatchResult apply_rom_patch(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size,
                               size_t limit, uint8_t** out, size_t* out_size);

// "ok", the result's fixed message, or "unknown patch error".
const char* patch_result_text(RomPatchResult result);

// BPS only, with apply_rom_patch's bounds and the variant limit: the target
// (malloc'd, caller frees) or null. *out_size, when given, receives the
// target size as soon as it is read.
uint8_t* bps_apply_simple(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size,
                          size_t* out_size);
