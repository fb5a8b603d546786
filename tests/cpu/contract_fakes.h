// Recording fakes of everything a translated routine calls outside the
// contract itself: the bus (work RAM plus a flat 16 MiB for the rest), the
// deadline test, the fibers, trap-yield, dispatch, the interpreter
// fallbacks, the bounce queries, the watchdog and the write log. Each fake
// records its call and answers what the test configured. They sit in the
// routine and call-stack links (cpu/routine.h, cpu/varn_stack.h); the real
// CPU library and board are linked beside them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cpu/routine.h"

struct FakeAccess {
    char kind;  // 'r' read, 'w' write, 'p' peek
    uint8_t bank;
    uint16_t addr;
    uint16_t value;
    uint8_t width;  // bytes
};

// One call into dispatch, the interpreter or yields: the function's name
// and its arguments in order (targets, sites, S values, kinds).
struct FakeCall {
    std::string fn;
    std::vector<uint32_t> args;
    int32_t depth;  // call-stack depth when the call was made
};

struct ContractFakes {
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000);
    std::vector<uint8_t> flat = std::vector<uint8_t>(0x1000000);
    std::vector<FakeAccess> bus;

    // deadline_check: answers come from `deadline_answers` in order, then 0.
    std::vector<uint32_t> deadline_answers;
    std::vector<uint64_t> deadline_checks;  // master time at each call
    // fiber_suspend: 1 = fibers off (not suspended), 0 = suspended, resumed.
    uint32_t suspend_answer = 1;
    std::vector<uint32_t> suspend_pcs;
    std::vector<uint32_t> yield_pcs;
    int32_t sched_active = 0;
    int32_t poll_answer = -1;

    int watchdog_calls = 0;
    std::function<void(CpuRegs*)> on_watchdog;  // e.g. a refresh stall
    std::vector<std::string> entry_hooks;

    // Dispatch and fallbacks.
    std::vector<uint32_t> compiled;   // targets has_compiled_entry answers 1 for
    uint32_t fallback_result = 0;     // what every dispatch/interp fake returns
    std::vector<FakeCall> calls;
    int32_t owner_frame = 0;          // bounce_owner_frame
    int32_t crosses_owner = 0;        // bounce_return_crosses_owner

    // Write log.
    bool wlog_wants = false;
    std::vector<std::string> wlog_events;
};

extern ContractFakes* g_fake;
// What the fake bus_memsel answers (the fast-ROM bit).
extern uint8_t fake_memsel;

// Installs the fakes into both links (fakes_reset does it too).
void fakes_install();
// Fresh fakes installed, an empty call stack, g_cpu initialised over the fake work
// RAM with the deadline far away, PB = $C0, DB = 0.
void fakes_reset();
// The calls to `fn` recorded so far.
std::vector<FakeCall> fake_calls(const std::string& fn);
// Writes a return address the way a JSR (size 2) or JSL (size 3) pushed it
// at S and lowers S; `ret` is the address of the call's last byte.
void fake_push_return(CpuRegs* r, uint32_t ret24, int size);
