// Whether a host shell's command line offers the coverage mod, apart from
// the capture itself: the mod system's package listing asks only this and
// must not pull the capture (and with it the console) into its programs.
#include "cpu/coverage_internal.h"

int32_t g_coverage_mod_exposed = 0;

int32_t coverage_mod_exposed() { return g_coverage_mod_exposed; }
