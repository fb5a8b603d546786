// The coverage settings a host shell's command line gives: whether the
// coverage mod is offered, the configured value and a launch override
// (-1 none, 0 off, 1 on).
#pragma once

#include <cstdint>

void coverage_set_cli(int32_t expose_mod, int32_t config_value, int32_t launch_override);
int32_t coverage_mod_exposed();
// Capture as the command line decides it: the launch override when it is 0
// or 1, else the configured value when it is 0 or 1, else -1 (undecided).
int32_t coverage_cli_capture();
