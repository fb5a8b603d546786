// The coverage capture's environment switches. The capture word and the
// journal request are read once per process; the paths afresh each time a
// capture forms them.
#include "cpu/coverage_internal.h"

// Declares the capture's six environment switches as one constant table and gives a text accessor
// for the five that hold values. The sixth, tier2_verbose, is a flag, read through an inline
// helper that keeps its answer in the caller's cache. Nothing here weighs one switch against
// another: callers test the text for null and empty and settle which one decides.
const CoverageSwitches g_coverage_sw = {
    .tier2_capture = {"ORVIK_TIER2_CAPTURE", EnvKind::value, "unset",
                      "boolean word: coverage capture on or off; unset or empty: ORVIK_TIER2 decides"},
    .tier2 = {"ORVIK_TIER2", EnvKind::value, "unset", "the capture word when ORVIK_TIER2_CAPTURE is unset or empty"},
    .tier2_journal = {"ORVIK_TIER2_JOURNAL", EnvKind::value, "unset",
                      "path: capture with this journal (\"0\" or empty: none), unless the word above decides"},
    .tier2_manifest = {"ORVIK_TIER2_MANIFEST", EnvKind::value, "unset", "path: a fixed checkpoint manifest"},
    .tier2_verbose = {"ORVIK_TIER2_VERBOSE", EnvKind::flag, "off", "print each checkpoint's path"},
    .coverage_dir = {"ORVIK_COVERAGE_DIR", EnvKind::value, "$XDG_STATE_HOME or $HOME",
                     "base directory of the capture files"},
};

const char* coverage_env_capture() { return env_text(&g_coverage_sw.tier2_capture); }
const char* coverage_env_tier2() { return env_text(&g_coverage_sw.tier2); }
// form_paths takes null, empty text and "0" alike as no journal named, and then derives the
// journal path from the manifest.
const char* coverage_env_journal() { return env_text(&g_coverage_sw.tier2_journal); }
const char* coverage_env_manifest() { return env_text(&g_coverage_sw.tier2_manifest); }
const char* coverage_env_dir() { return env_text(&g_coverage_sw.coverage_dir); }
