// Execution-mode policy: whether optimized replacements of guest code may
// run instead of the faithful floor (translated routines plus the
// interpreter), and whose results count. Decided once per process from the
// build default and the environment; a registry names the optimizations a
// build offers and counts its fallbacks to the floor.
#pragma once

#include <cstdint>

enum ExecutionMode : int32_t {
    EXEC_MODE_OFF = 0,
    EXEC_MODE_ON = 1,
    EXEC_MODE_FORCE = 2,
    EXEC_MODE_VERIFY = 3,
    EXEC_MODE_AUTO = 4,
};

// Decides on the first call (ORVIK_EXECUTION_MODE, then ORVIK_FORCE_FLOOR),
// prints the report to standard error and caches it; later calls return the
// cached policy whatever their argument.
int32_t execution_mode(int32_t build_default);
const char* execution_mode_name(int32_t policy);  // "off" for unknown values
bool execution_mode_allows_optimized(int32_t policy);
bool execution_mode_publishes_floor(int32_t policy);
bool execution_mode_is_force(int32_t policy);

// The caller keeps `name` alive. Only the first 32 are stored; all count.
void execution_mode_register(const char* name);
uint32_t execution_mode_registered_count();
uint32_t execution_mode_note_floor_fallback(const char* name);
uint32_t execution_mode_floor_fallbacks();
