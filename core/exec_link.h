// What the console board itself must call of guest code execution. The board
// sits below the interpreter and the bridge (cpu/), so it reaches them only
// through this table, which the execution layer installs when a program
// wires itself. The frame runner, boot and save states sit above the
// execution layer (core/run/) and call it by name. Every entry left unset
// behaves as a console with no guest code running: nothing is owed or armed
// and no routine is known.
#pragma once

#include <cstdint>

struct CoreExecLink {
    // Each entry with the board's reason to call it.
    int32_t (*bus_timing_active)();         // bus: no own access time while the interpreter times its accesses
    int32_t (*interp_active)();             // CPU I/O, APU host: the bridge interprets (not in a bounce)
    void (*apu_flush_pending)();            // bus, deadline sync: run the APU by the cycles the bridge owes it
    int64_t (*apu_flush_threshold)();       // hardware log: owed cycles that make a sync flush the APU
    void (*set_yield_deadline)(uint64_t);   // CPU I/O: a timer register write moves the bridge's yield deadline
    uint64_t (*yield_deadline)();           // deadline sync: the bridge's yield deadline, 0 = none
    int32_t (*yield_deadline_armed)();      // deadline sync: whether that deadline is armed
    void (*mark_deadline_fired)();          // deadline sync: the deadline was reached
    uint32_t (*interp_pc)();                // logs: PC the interpreter is executing, 0 outside it
    const char* (*routine_name)();          // logs: routine most recently entered or returned to
};

// Copies the table; null entries (or a null table) take the do-nothing
// defaults.
void core_set_exec_link(const CoreExecLink* link);
// The installed table, every entry callable.
extern CoreExecLink g_exec;

// Values the execution layer keeps current and the board reads on its hot
// paths; they live here so that reading them is a load, not a call.
// Master cycles of the bus accesses of the instruction being executed by
// translated code (internal cycles not counted).
extern uint32_t insn_bus_cost;
// Master cycles the bridge has charged and not yet run on the APU.
extern uint64_t apu_owed_cycles;
