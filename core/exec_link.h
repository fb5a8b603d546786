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
    // --- bus and scheduler ---
    // The bus charges no access time of its own while the interpreter times
    // its accesses.
    int32_t (*bus_timing_active)();
    // CPU I/O and the APU port read path behave differently while the bridge
    // interprets guest code (not in a bounce).
    int32_t (*interp_active)();
    // An APU port access or a deadline runs the APU by the cycles the bridge
    // owes it.
    void (*apu_flush_pending)();
    // Boot and the hardware log read the owed cycles that make a sync flush
    // the APU.
    int64_t (*apu_flush_threshold)();
    // A timer register write moves the bridge's yield deadline.
    void (*set_yield_deadline)(uint64_t master);
    // The deadline sync reads, tests and marks the bridge's yield deadline.
    uint64_t (*yield_deadline)();
    int32_t (*yield_deadline_armed)();
    void (*mark_deadline_fired)();
    // --- diagnostics: the board's logs name where guest code was ---
    uint32_t (*opcode_pc)();        // 24-bit address of the opcode last fetched by any core
    uint32_t (*interp_pc)();        // PC the interpreter is executing, 0 outside it
    const char* (*routine_name)();  // routine most recently entered or returned to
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
