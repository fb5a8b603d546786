#pragma once

#include "core/run/runtime.h"
#include "cpu/routine.h"

struct ModuleFakes {
    int registrations;
    const ProgramModule* module;
    PostmortemFn hook_at_registration;
    bool accept;
};

// Zero-initialised, so valid before any dynamic initialiser runs.
extern ModuleFakes g_module_fakes;
