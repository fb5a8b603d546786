// Shared by the save-state files of core/ (savestate.cpp, savestate_file.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "apu/dsp.h"
#include "core/run/savestate.h"

inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The live system stream, kept so that a failed load can be undone.
struct MachineSnapshot {
    std::vector<uint8_t> system;
};
bool machine_snapshot_take(MachineSnapshot* snap);
void machine_snapshot_put_back(const MachineSnapshot* snap);

// Loads the system stream (header included, guarded or plain) into the live
// machine, undoing everything on failure. `keep`, when given, receives the
// snapshot taken before the load so the caller can still undo it.
bool savestate_load_system(const uint8_t* bytes, uint64_t length, uint32_t* version_out, uint8_t* guard_out,
                           MachineSnapshot* keep);
// The common tail of a successful load.
void savestate_after_load(uint32_t version);

// The S-DSP output ring swapped for an empty one while a neutral state is
// written, and put back after.
struct NeutralRing {
    std::vector<uint8_t> saved;  // a DspRingSnapshot
    bool active;
};
void neutral_ring_begin(NeutralRing* r);
void neutral_ring_end(NeutralRing* r);

// The CX4's 8-byte clock behind the runtime block in stream form (eight zero
// bytes without a CX4); false when the stream failed.
bool runtime_block_cx4_clock(StateStream* s);
