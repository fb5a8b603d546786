// The launcher's patch appliers: IPS, its 32-bit-offset form IPS32, and
// BPS, applied to an image held in memory. Each returns 1 with a fresh
// malloc'd output the caller frees, or 0 having freed everything it
// allocated and left the outputs untouched. No result codes: the caller
// decides what to report.
//
// This is a separate unit from the variant build's applier (rom_patch.h),
// which has numbered results, a caller's size limit and stricter IPS rules.
#pragma once

#include <cstddef>
#include <cstdint>

// No applier builds an output larger than this, here or in the variant
// build (rom_patch.h): the console's images end at 16 MiB, plus the
// 512-byte copier header some copies carry. A patch that asks for more
// fails before anything that size is allocated (a 19-byte IPS32 or BPS
// patch can otherwise name gigabytes).
constexpr uint64_t PATCH_OUTPUT_MAX_BYTES = (16ull << 20) + 512;

enum PatchKind : int {
    PATCH_KIND_NONE = 0,
    PATCH_KIND_IPS = 1,     // "PATCH", 3-byte offsets, ends at "EOF"
    PATCH_KIND_IPS32 = 2,   // "IPS32", 4-byte offsets, ends at "EEOF"
    PATCH_KIND_BPS = 3,     // "BPS1"
};

// PATCH_KIND_NONE for a null patch, fewer than 4 bytes or no known magic.
int patch_kind(const uint8_t* patch, size_t size);

// IPS or IPS32 (told apart by the magic). Records may grow the output past
// the source (zero-filled gap); a run count of 0 writes nothing. Bytes after
// the end marker are ignored; a patch without one is refused, as the variant
// build's applier refuses it (a cut download must not apply in part).
int ips_apply(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              uint64_t* out_size);

// BPS with every read, write and number checked (at most 10 bytes per
// number, values must fit in 64 bits); the patch, source and target
// CRC-32s must all match. Meant to be called after bps_apply_checked's
// tests; it still refuses what those tests would.
int bps_apply(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
              uint64_t* out_size);

// bps_apply when both outputs are given, the source is non-null or empty,
// and the patch is longer than 18 bytes and begins "BPS1"; else 0.
int bps_apply_checked(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                      uint64_t* out_size);

// The dispatcher: "BPS1" goes to bps_apply_checked, everything else to
// ips_apply (which refuses what is not IPS or IPS32).
int patch_apply(const uint8_t* src, size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out,
                uint64_t* out_size);
