// The execution layer's environment switches (the interpreter core's own
// are in cpu_core_diag.cpp). Each is read once, on first use, through
// core/env_switch.h; --lle and --interp-targets set theirs before any read.
//
//   ZEP_FIBER                 text     "0..." runs the main loop without a fiber (fiber.cpp)
//   ORVIK_LLE_BOUNCE          text     "0..." turns bounces and with them fibers off (fiber.cpp; --lle)
//   ZEP_FIBER_OFF             list     "aot", "interp", "poll": suspension points left out (fiber.cpp)
//   ZEP_FIBER_STATS           present  fiber counts at exit (fiber.cpp)
//   ZEP_FIBER_LOG             number   log suspensions from this frame on (fiber.cpp)
//   ZEP_RESUME_BOUNCE         default-on  bounce back to translated code at a resume (bridge_loop.cpp)
//   ZEP_JMP_BOUNCE            default-on  bounce at a jump into translated code (bridge_loop.cpp)
//   ORVIK_NO_POLLGATE         flag     set: the poll gate is off (bridge_loop.cpp)
//   ORVIK_WLOG_STATE          present  write-log the bridge state (bridge_loop.cpp)
//   ORVIK_OFFRAILS_STDERR     flag     the off-rails report prints the registers (bridge_loop.cpp)
//   ORVIK_INTERP_STEP_CAP     number   steps per run before the cap report, at least 1000 (bridge_loop.cpp)
//   ORVIK_INTERP_NOAPU        present  the bridge drops owed APU cycles (bridge_bus.cpp)
//   ORVIK_REGWRITE_DIAG       present  register writes from interpreted code (bridge_bus.cpp)
//   ORVIK_APU_PORT_DIAG       present  APU port traffic from interpreted code (bridge_bus.cpp)
//   ORVIK_LLE_APU_FLUSH_THRESH number  owed cycles that flush the APU, default 1024 (bridge_bus.cpp)
//   ORVIK_TRAP_YIELD          range    "lo-hi" hex PCs that yield by trap (bridge_yield.cpp)
//   ORVIK_DEADLINE_DIAG       present  suppressed past-deadline reports (bridge_yield.cpp)
//   ORVIK_WLOG_INTERP_TARGET  hex      the write log's interpreted target, default $BB8CB5 (bridge_entry.cpp)
//   ORVIK_WLOG_FUNC_PREFIX    text     routine-name prefix the write log scopes (varn_stack.cpp)
//   ORVIK_STACK_CAP_ABORT     present  abort at the 64-level call-stack cap (varn_stack.cpp)
//   ORVIK_TRAP_ANCESTOR       list     routine-name fragments that trap (varn_calls.cpp)
//   ORVIK_TRAP_ANCESTOR_FRAMES range   "lo-hi" frames the ancestor trap is armed (varn_calls.cpp)
//   ORVIK_EXECUTION_MODE      name     the execution-mode policy (exec_policy.cpp)
//   ORVIK_FORCE_FLOOR         flag     everything on the interpreter (exec_policy.cpp)
#include "core/env_switch.h"
