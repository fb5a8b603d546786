// CX4 environment switches.
#include <cstdlib>

#include "coproc/cx4_internal.h"
#include "core/env_switch.h"

// The data ROM dump the user named; an empty value counts as unset.
const char* cx4_rom_env() {
    const char* v = env_value("ORVIK_CX4_ROM");
    return v && v[0] ? v : nullptr;
}
