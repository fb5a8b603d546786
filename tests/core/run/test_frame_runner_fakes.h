// A recording fake of the interpreter bridge for the frame-runner, fiber and
// watchdog tests: the scheduler run and the vector run are scripted per test,
// and the bridge's run bookkeeping is a plain record the fibers swap.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cpu/bridge.h"
#include "core/fakes/fixture.h"

struct BridgeEvent {
    char kind;        // 'm' main-loop run, 'v' vector run, 't' coverage tick (pc: frame counter)
    uint32_t pc;
    uint64_t master;  // CPU master clock at the start of the run
    uint8_t i, d, e;  // flags at the start of the run
    uint16_t s;
    uint8_t stack[4]; // vector runs: the four bytes above S, lowest first
};

struct FakeBridge {
    // Bodies of the runs; the defaults run to the yield deadline (stopping
    // early on an IRQ with I clear) and return from the vector with RTI.
    std::function<int32_t(CpuRegs*, uint32_t)> main_loop;
    std::function<void(CpuRegs*, uint32_t)> vector;
    std::vector<BridgeEvent> events;
    BridgeState st{};
    uint32_t suspend_calls = 0;
    std::vector<std::pair<uint32_t, uint16_t>> deadline_log;  // resume_log_deadline
    std::vector<std::string> replay;  // PPU replay and render calls, in order
};
extern FakeBridge g_bridge;

void fake_bridge_reset();
// What the default bodies do, for scripted ones to reuse.
int32_t fake_run_to_deadline(CpuRegs* r, uint32_t pc);
void fake_vector_rti(CpuRegs* r, uint32_t pc);
// Pulls P and the return address as the floor's RTI does (four bytes).
void fake_rti(CpuRegs* r);

// A console on the recording fakes with a 32 KiB LoROM whose reset, NMI
// and IRQ vectors point at $8000, $9000 and $A000, booted as far as the
// frame runner needs (port descriptor installed, frame runner reset).
struct FrameFixture : CoreFixture {
    static constexpr uint16_t RESET = 0x8000, NMI = 0x9000, IRQ = 0xA000;
    void SetUp() override;
    void TearDown() override;
    uint64_t run_frame(uint32_t pad = 0);  // one frame_entry; its length in master cycles
};
