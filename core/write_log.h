// Diagnostics of guest memory traffic, each off unless the environment
// turns it on:
// - the routine write log (ORVIK_WLOG): every store made by the first few
//   translated routines that store anything, framed "# CALL" / "# EXIT";
// - the address write log (ORVIK_WLOG_ADDR "lo:hi:path"): every store to a
//   range of 16-bit addresses, optionally with a register dump
//   (ORVIK_WLOG_STATE) and a halt with exit status 42 when a chosen WRAM
//   byte receives a large enough value (ORVIK_WLOG_ADDR_HALT "addr:min");
// - the pace log (ORVIK_PACELOG): accessors that charge each access's bus
//   time to the CPU clock first and print one line per access.
// The guest bus tests `g_wlog_active` alone on its write path; the address
// log's variables are read by `wlog_addr_init`, which boot calls.
#pragma once

#include <cstdint>
#include <cstdio>

struct CpuRegs;

// Bit 0: the address log is armed; bit 1: a routine-log scope is active.
extern uint8_t g_wlog_active;

// --- routine write log ---
// Opens the log on first use; true while its file is open and fewer than
// ORVIK_WLOG_MAXCALLS (default 3) routines have been logged.
bool wlog_wants_call();
void wlog_call_begin(const char* name);
void wlog_call_end();

// --- address write log ---
void wlog_addr_init();
// Parses ORVIK_WLOG_ADDR's "lo:hi:path" (hex, path at most 511 bytes);
// false unless all three fields are there and the path is not empty.
bool wlog_parse_addr_spec(const char* spec, uint16_t* low, uint16_t* high, char path[512]);
// One line for a store (width 1 or 2) and the halt rule; `via` names the
// general-path operation, null for guest stores.
void wlog_addr(uint8_t bank, uint16_t addr, uint32_t value, int width, const char* via);
// The WRAM write hook boot installs (offset 0-0x1FFFF).
void wlog_addr_hook(uint32_t offset, uint8_t value, const char* name);
// A guest store seen by the bus entry points while `g_wlog_active` is set.
void wlog_bus_write(CpuRegs* r, uint8_t bank, uint16_t addr, uint32_t value, int width);

// The halt calls this with (512, stderr) before it exits; the program
// installs the interpreter's post-mortem dump before main.
using PostmortemFn = void (*)(int n, FILE* f);
void wlog_set_postmortem_hook(PostmortemFn fn);
PostmortemFn wlog_postmortem_hook();  // null when none is installed

// Closes both logs and forgets every setting, so that the next use reads
// the environment again (tests).
void wlog_reset_for_test();

// --- pace log ---
uint8_t pace_read8(CpuRegs* r, uint8_t bank, uint16_t addr);
uint16_t pace_read16(CpuRegs* r, uint8_t bank, uint16_t addr);
void pace_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value);
void pace_write16(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value);
