// CX4 environment switches.
#include <cstdlib>

#include "coproc/cx4_internal.h"

// The data ROM dump the user named; an empty value counts as unset.
const char* cx4_rom_env() {
    const char* v = std::getenv("ORVIK_CX4_ROM");
    return v && v[0] ? v : nullptr;
}
