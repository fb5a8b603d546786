// The RAM guard: a translated variant of a work-RAM routine is only valid
// while the live bytes are those the translator saw. Each check hashes the
// recorded range (FNV-1a 32) and compares it with the guard row's digest.
#pragma once

#include <cstdint>

struct CpuRegs;
struct RamGuardRow;

// 0 allows the variant, 1 refuses it (with a rate-limited message on
// standard error). Targets outside banks $7E/$7F are always allowed.
// Leaves the last hashed byte in the open-bus byte.
int ram_guard_check(CpuRegs* r, uint32_t target);

// Binary search over guard rows sorted by address; null when absent.
const RamGuardRow* ram_guard_find(const RamGuardRow* rows, uint32_t count, uint32_t target);

// FNV-1a 32 of `count` work-RAM bytes from target on (offsets wrap within
// the bank), read directly without touching the bus.
uint32_t ram_guard_digest(const uint8_t* wram, uint32_t target, uint32_t count);
