// Recording fakes of the console around the bridge: the bus beyond work
// RAM (a flat 16 MiB image, so ROM code can be poked in place), the APU
// (each catch-up records the CPU master time), the beam and the
// coprocessor sync (no-ops that count), deadlines, fibers, the watchdog,
// the write log and coverage (recorded). Work RAM goes through the real
// inline bus path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cart.h"
#include "core/snes.h"
#include "cpu/bridge.h"

struct CoverageCall {
    std::string fn;  // "observe" or "outcome"
    uint32_t site, target;
    uint8_t mode, kind;
    int32_t value;   // pending flag or outcome
};

struct BridgeFakes {
    std::vector<uint8_t> flat = std::vector<uint8_t>(0x1000000);
    std::vector<uint64_t> apu_catch_ups;  // g_cpu.master at each apu_catch_up
    std::vector<double> apu_owed_runs;    // Snes::apu_owed at each snes_apu_run_owed
    std::vector<uint32_t> slow_reads;     // addresses read beyond work RAM
    uint64_t catch_up_calls = 0;
    bool clock_sync = false;              // apu_clock_sync_active
    std::vector<CoverageCall> coverage;
    // Cartridge mapping for cart_rom_pointer: 0 every bank pair $00/$80
    // shows the same byte, 1 banks $80-$FF show a second image.
    int rom_split = 0;
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x100000);
    std::vector<uint8_t> rom_hi = std::vector<uint8_t>(0x100000);
    // The timer: a catch-up of the system object to this master time or
    // later raises its IRQ flag (0: never).
    uint64_t irq_at = 0;
    // Called with the target of every catch-up of the system object.
    void (*on_catch_up)(uint64_t t) = nullptr;
    // fiber_suspend_interp: null answers 1 (no fiber); a test's callback
    // may play a suspension (answer 0) and move the registers meanwhile.
    uint32_t (*suspend)(CpuRegs* r, uint32_t pc) = nullptr;
    uint32_t suspends = 0;
};

extern BridgeFakes* g_bf;
extern Snes g_fake_snes;
extern Cartridge g_fake_cart;

// Fresh fakes, a cleared BridgeState, an empty call stack, g_cpu over the
// real g_ram with S = $01F0, PB = $C0, M = X = 1, E = 0. No system object
// unless `with_snes`.
void bridge_fakes_reset(bool with_snes = false);
// Writes bytes into the flat image at a 24-bit address.
void poke(uint32_t addr, std::initializer_list<uint8_t> bytes);
// Pushes a return address as a JSR (2) or JSL (3) at S would.
void push_return(uint32_t ret24, int size);
