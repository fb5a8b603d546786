// Test seam: stands in for the console core's bus header in the contract
// tests, which link recording fakes (tests/generated/contract_fakes.cpp)
// instead of the bus. The real header inlines the work-RAM fast path, which
// a fake could not observe; these are the same entry points, out of line.
#pragma once

#include <cstdint>

struct CpuRegs;

uint8_t bus_read8(CpuRegs* r, uint8_t bank, uint16_t addr);
uint16_t bus_read16(CpuRegs* r, uint8_t bank, uint16_t addr);
void bus_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value);
void bus_write16(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value);
uint8_t bus_peek8(CpuRegs* r, uint32_t addr24);
uint8_t bus_memsel();
void routine_entry_hook(const char* name);
