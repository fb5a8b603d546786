// The translated program of this build: its built-in tables and the two
// start-up steps its initialiser runs before main, in this order.
#pragma once

#include <cstdint>

struct DispatchRow;
struct RamGuardRow;

const DispatchRow* generated_dispatch_rows(uint32_t* count);
const RamGuardRow* generated_guard_rows(uint32_t* count);
// Registers the program module "main" with the runtime's registry, whose
// boot installs its rows into dispatch.
bool register_generated_module();
// Installs the interpreter's post-mortem dump as the write log's halt hook.
void install_interp_postmortem_hook();
