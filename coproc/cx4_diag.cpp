// CX4 environment switches.
#include <cstdlib>

#include "coproc/cx4_internal.h"
#include "core/util/env_switch.h"

static const EnvSwitch k_rom = {"ORVIK_CX4_ROM", EnvKind::value, "unset",
                                "path: a CX4 data ROM dump, compared with the computed table; empty: unset"};

// The data ROM dump the user named; an empty value counts as unset.
const char* cx4_rom_env() {
    const char* v = env_text(&k_rom);
    return v && v[0] ? v : nullptr;
}
