// Dispatch of 24-bit guest targets to translated routines by entry mode.
// A lookup searches the installed dispatch table (or the translated
// program's built-in one when none is installed), tries the FastROM mirror
// of a ROM target once when its own address has no usable variant, and
// passes every work-RAM variant through the RAM guard. What cannot run as
// translated code goes to the interpreter fallbacks. Main thread only;
// nothing here allocates.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cpu/routine.h"

// --- tables -----------------------------------------------------------------
// Installs the four values unchanged; a null dispatch table selects the
// built-in tables (dispatch rows and guard rows alike).
void dispatch_install_tables(const DispatchRow* rows, uint32_t row_count, const RamGuardRow* guards,
                             uint32_t guard_count);
// A non-null table of zero rows and no guard rows: every lookup fails.
void dispatch_install_empty();
// The guard table lookups use now (the installed one while a dispatch
// table is installed, else the built-in one).
const RamGuardRow* dispatch_active_guards(uint32_t* count);

// --- lookups ----------------------------------------------------------------
// Exact search for the live mode; null without row, variant or guard pass.
RoutineFn dispatch_lookup(CpuRegs* r, uint32_t target);
// Flags byte of the target's (or its FastROM mirror's) row; 0 without one.
uint8_t dispatch_row_flags(uint32_t target);
// True when neither the target nor its FastROM mirror has a row, so that no
// mode, guard or policy can make it dispatch. The answer is remembered per
// address (the rows are fixed while a table is installed) until a table is
// installed or the cartridge changes; on boards whose ROM mapping moves at
// run time it is worked out every time.
bool dispatch_no_row(uint32_t target);

// --- continuing at a target -------------------------------------------------
// Continue the way a jump would; s_value is the S a balanced return would
// leave, source the asking routine's address ($FFFFFF: none).
uint32_t dispatch_pc24(CpuRegs* r, uint32_t target, uint16_t s_value, uint32_t source);
uint32_t dispatch_pc24_nosource(CpuRegs* r, uint32_t target, uint16_t s_value);
// The bridge's hand-over to translated code: the variant's result, or 0
// (and a counted fallback) when there is none. PB is left unchanged.
uint32_t dispatch_bounce(CpuRegs* r, uint32_t target, uint8_t hrv);
// Pushes source + 2 as a JSR at `source` would, then calls with HRV_JSR.
uint32_t dispatch_jsr(CpuRegs* r, uint32_t target, uint32_t source);

// Why a target has no usable variant in `mode` (taken modulo 4): one of
// "missing_entry", "missing_exact_variant", "ram_guard_missing",
// "ram_guard_mismatch" or "compiled_entry_available_check_policy".
// Reads work RAM directly and prints nothing.
const char* dispatch_fallback_reason(uint32_t target, uint8_t mode);

// --- log and counters -------------------------------------------------------
constexpr uint32_t DISPATCH_LOG_CAPACITY = 1024;

struct DispatchLogEntry {
    uint32_t pc24;
    uint32_t source_pc24;  // $FFFFFF when the caller gave none
    const char* func;      // routine current at the lookup, or null
    uint8_t mx;            // EntryMx of the lookup
    uint8_t found;         // a variant was found and used
    uint8_t mirror;        // ... through the FastROM mirror
    uint32_t frame;
};

uint32_t dispatch_log_total();
void dispatch_counters(uint64_t* compiled, uint64_t* fallbacks);
// The entry with sequence number i; null when not logged yet or overwritten.
const DispatchLogEntry* dispatch_log_entry(uint32_t i);
// One member `"dispatch_log": {...},` of an enclosing JSON object.
void dispatch_log_write_json(FILE* f);

// Whether the `count` (1-4) guest bytes at `address` (bank fixed, offset
// wrapping at 16 bits) are the ROM bytes from `rom_offset` on.
int cart_rom_span_matches(uint32_t address, uint32_t rom_offset, uint32_t count);
