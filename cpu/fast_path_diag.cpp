// The switches of the idle detectors and the decompression fast paths
// (the poll gate's ORVIK_NO_POLLGATE is read by the bridge loop and listed
// in bridge_diag.cpp). Each is read once, on first use, through
// core/env_switch.h.
//
//   ORVIK_NO_D9FF        flag     set: the D9 wait is interpreted (idle_detect.cpp)
//   ORVIK_NO_VBLANK_FF   flag     set: no vertical-blank skip (idle_detect.cpp)
//   ORVIK_VFF_LOG        flag     "[VFF] entry" and "[VFF] fire" lines on stderr (idle_detect.cpp)
//   ORVIK_INTERP_NOAPU   present  a skip's APU cycles are dropped, not paid (idle_detect.cpp)
//   ZEP_NATIVE_DECOMP    text     set and non-empty: "0..." off, anything else on (native_decomp.cpp)
//   ORVIK_LLE_BOUNCE     text     with ZEP_NATIVE_DECOMP unset or empty, "0..." turns the fast
//                                 paths off too (native_decomp.cpp)
#include "core/env_switch.h"
