// The host shell's environment switches, each read once through
// core/env_switch.h.
//
//   ORVIK_RUNAHEAD    number   run-ahead depth, clamped to 0..4 (runahead.cpp, at runahead_init_from_env)
//   ORVIK_CRASH_TEST  text     any non-empty value arms the crash drill; "die" takes the fatal exit (crash_report_drill.cpp)
#include "core/env_switch.h"
