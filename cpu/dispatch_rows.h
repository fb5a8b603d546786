// The rows of a translated program's tables: dispatch rows by guest address
// and the RAM guards of work-RAM routines. The family's tables are written
// against this layout, so it is pinned here.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuRegs;

using TranslatedRoutine = uint32_t (*)(CpuRegs* r);

struct DispatchRow {
    uint32_t address;               // 24-bit guest address
    TranslatedRoutine variant[4];   // by EntryMx = (M << 1) | X; null: none
    uint8_t flags;
};

struct RamGuardRow {
    uint32_t address;  // 24-bit, banks $7E/$7F
    uint32_t count;
    uint32_t fnv1a;    // digest of the bytes the translation assumed
};

static_assert(offsetof(DispatchRow, address) == 0);
static_assert(offsetof(DispatchRow, variant) == 8);
static_assert(offsetof(DispatchRow, flags) == 40);
static_assert(offsetof(RamGuardRow, count) == 4 && offsetof(RamGuardRow, fnv1a) == 8);
static_assert(sizeof(RamGuardRow) == 12);
