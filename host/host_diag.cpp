// The host shell's environment switches, each read once through
// core/env_switch.h.
//
//   ORVIK_RUNAHEAD    number   run-ahead depth, clamped to 0..4 (runahead.cpp, at runahead_init_from_env)
//   ORVIK_CRASH_TEST  text     any non-empty value arms the crash drill; "die" takes the fatal exit (crash_report_drill.cpp)
//   APPIMAGE          path     the AppImage the program runs from, for its data paths (host_paths.cpp)
//   ORVIK_SCREEN      text     screen colour filter: "crt", "composite" or "trinitron"; read afresh at every
//                              screen_filter_init_from_env (screen_filter.cpp)
//   SNES_NETPLAY, SNES_NET_*, SNES_RB_PREDICTION   netplay settings read by netplay_settings.cpp
#include "core/env_switch.h"
