// The fake bridge, the PPU replay and APU entry points the frame runner
// calls beyond the core's shared fakes, and the frame fixture.
#include "test_frame_runner_fakes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "apu/apu.h"
#include "apu/audio_output.h"
#include "core/cart.h"
#include "core/deadline.h"
#include "core/exec_link.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "cpu/fiber.h"
#include "cpu/varn_stack.h"

// Stands in for the interpreter bridge and the PPU and APU calls around the frame runner, so that
// tests can script a run and read back what happened. The run entry points log an event, raise the
// depth counters and hand over to a replaceable body, while the PPU replay calls append to a text
// log. All of this state sits in one global, which the fixture resets before each test. The
// default bodies move the CPU clock forward and let the console catch up. The fixture then builds
// a small cartridge and measures frames by that clock.
FakeBridge g_bridge;

void fake_bridge_reset() {
    g_bridge = FakeBridge();
    g_bridge.st.bounce_owner_level = -1;
    // A fresh FakeBridge holds empty std::function objects, and calling one throws, so both
    // default bodies must go back in on each reset.
    g_bridge.main_loop = fake_run_to_deadline;
    g_bridge.vector = fake_vector_rti;
}

// Moves in steps of at most 40 cycles and shortens the last one to land exactly on the deadline:
// from 100 with a deadline of 190 the clock reads 140, 180, 190. A deadline of 0 means none is
// set, and the call returns without using any time.
int32_t fake_run_to_deadline(CpuRegs* r, uint32_t pc) {
    const uint64_t dl = g_bridge.st.yield_deadline;
    while (dl && r->master < dl) {
        if (r->i == 0 && g_snes->irq_flag) break;  // the scheduler run stops on a deliverable IRQ
        r->master += std::min<uint64_t>(40, dl - r->master);
        snes_catch_up(g_snes, r->master);
    }
    g_bridge.st.last_resume_pc = pc;
    return 1;
}

// S is raised before each read and wraps at 16 bits, so the bytes come off as P, PC low, PC high,
// PB and S ends four higher. The PC bytes are pulled only to keep S right; the caller's return
// ends the run.
void fake_rti(CpuRegs* r) {
    auto pull = [r] {
        r->S = uint16_t(r->S + 1);
        return r->ram[r->S];
    };
    r->P = pull();
    unpack_p(r);
    const uint8_t lo = pull(), hi = pull();
    r->PB = pull();
    (void)lo;
    (void)hi;
}

void fake_vector_rti(CpuRegs* r, uint32_t) {
    r->master += 100;
    snes_catch_up(g_snes, r->master);
    fake_rti(r);
}

// --- the bridge ----------------------------------------------------------------

int32_t bridge_interp_active() { return 0; }
uint64_t bridge_yield_deadline() { return g_bridge.st.yield_deadline; }
int32_t yield_deadline_armed() { return 0; }
void mark_deadline_fired() { g_bridge.st.deadline_fired = 1; }

// The event is logged before the body runs, so it holds the entry registers. If the body suspends
// on a fiber, the two decrements wait until that body is resumed or discarded and returns.
int32_t interp_run_scheduled(CpuRegs* r, uint32_t pc) {
    g_bridge.events.push_back({'m', pc, r->master, r->i, r->d, r->e, r->S, {}});
    g_bridge.st.run_depth += 1;
    g_bridge.st.sched_depth += 1;
    const int32_t res = g_bridge.main_loop(r, pc);
    g_bridge.st.sched_depth -= 1;
    g_bridge.st.run_depth -= 1;
    return res;
}

void interp_run_vector(CpuRegs* r, uint32_t pc) {
    BridgeEvent ev{'v', pc, r->master, r->i, r->d, r->e, r->S, {}};
    // The cast wraps the address within bank 0: with S at 0xFFFF the first byte comes from 0x0000.
    for (int k = 0; k < 4; ++k) ev.stack[k] = r->ram[uint16_t(r->S + 1 + k)];
    g_bridge.events.push_back(ev);
    g_bridge.st.run_depth += 1;
    g_bridge.vector(r, pc);
    g_bridge.st.run_depth -= 1;
}

uint32_t interp_resume_pc() { return g_bridge.st.last_resume_pc; }
// Reading consumes the flag, so a second call returns 0 until it is set again.
uint32_t interp_take_wai() {
    const uint32_t w = g_bridge.st.wai_flag;
    g_bridge.st.wai_flag = 0;
    return w;
}
void bridge_set_yield_deadline(uint64_t time) {
    g_bridge.st.yield_deadline = time;
    next_deadline = 0;
}
void clear_deadline_fired() { g_bridge.st.deadline_fired = 0; }
// Keeps the 24-bit address only, so 0x01008123 is logged as 0x008123.
void resume_log_deadline(uint32_t pc, uint16_t s) { g_bridge.deadline_log.push_back({pc & 0xFFFFFF, s}); }
void lle_apu_flush_pending(CpuRegs*) {}
uint32_t interp_call(CpuRegs*, uint32_t, uint32_t, uint8_t, uint32_t*) { return NORMAL; }

uint32_t bridge_snapshot_size() { return sizeof(BridgeSnapshot); }
// The values are matched to the snapshot by position, so their order must follow the struct's
// fields. The sixteenth is a constant 0, which the restore does not read back.
void bridge_snapshot(BridgeSnapshot* o) {
    const BridgeState& b = g_bridge.st;
    *o = {b.sched_depth,  b.nested_yield_pc,    b.nested_flag_addr, b.nested_flag_want, b.unwind_armed,
          b.unwind_pc,    b.unwind_depth,       b.unwind_fired,     b.deadline_fired,   b.run_depth,
          b.bounce_owner_depth, b.run_exit_s,   b.run_exit_s_valid, b.run_has_yield,    b.bounce_owner_level,
          0,              b.interp_active,      b.sched_run_depth};
}
// The yield deadline, last resume PC and WAI flag are not part of the swap and keep their current
// values.
void bridge_restore(const BridgeSnapshot* i) {
    BridgeState& b = g_bridge.st;
    b.sched_depth = i->sched_depth;
    b.nested_yield_pc = i->nested_yield_pc;
    b.nested_flag_addr = i->nested_flag_addr;
    b.nested_flag_want = i->nested_flag_want;
    b.unwind_armed = i->unwind_armed;
    b.unwind_pc = i->unwind_pc;
    b.unwind_depth = i->unwind_depth;
    b.unwind_fired = i->unwind_fired;
    b.deadline_fired = i->deadline_fired;
    b.run_depth = i->run_depth;
    b.bounce_owner_depth = i->bounce_owner_depth;
    b.run_exit_s = i->run_exit_s;
    b.run_exit_s_valid = i->run_exit_s_valid;
    b.run_has_yield = i->run_has_yield;
    b.bounce_owner_level = i->bounce_owner_level;
    b.interp_active = i->interp_active;
    b.sched_run_depth = i->sched_run_depth;
}
static BridgeBus s_bus;
BridgeBus* bridge_bus() { return &s_bus; }

// --- PPU replay pass, APU, host hooks -------------------------------------------

void ppu_vblank_reload(Ppu*) { g_bridge.replay.push_back("reload"); }
void ppu_replay_arm(Ppu*) { g_bridge.replay.push_back("arm"); }
void ppu_replay_begin(Ppu*) { g_bridge.replay.push_back("begin"); }
void ppu_replay_to_line(Ppu*, int line) { g_bridge.replay.push_back("to" + std::to_string(line)); }
int ppu_replay_take_hdmaen(uint8_t*) { return 0; }
void ppu_replay_end(Ppu*) { g_bridge.replay.push_back("end"); }
void ppu_render_line(Ppu*, int line) { g_bridge.replay.push_back("line" + std::to_string(line)); }

uint64_t apu_spc_rate() { return APU_DEFAULT_SPC_HZ; }
bool apu_fixed_ratio_enabled() { return false; }
uint8_t apu_frame_sync_suspended() { return 0; }
bool apu_sync_to(Apu*, uint64_t, uint32_t) { return true; }
void audio_trace_apu_cycles(int, uint64_t) {}
AudioOutputState g_audio_output;
void audio_output_restart(AudioOutputState*, bool) {}

// The coverage tick the frame runner calls by name, recorded with the frame
// counter it saw.
void coverage_checkpoint_tick() { g_bridge.events.push_back({'t', frame_counter, g_cpu.master}); }

// The board's link to this fake bridge, installed before main as the
// execution layer's own installer does. The frame runner above calls the
// fake bridge, the real fibers and the call stack by name.
namespace {
int64_t flush_threshold() { return 1024; }

struct Install {
    Install() {
        // Zeroed first, so any link entry not assigned below stays null.
        CoreExecLink l = {};
        l.interp_active = bridge_interp_active;
        l.apu_flush_threshold = flush_threshold;
        l.set_yield_deadline = bridge_set_yield_deadline;
        l.yield_deadline = bridge_yield_deadline;
        l.yield_deadline_armed = yield_deadline_armed;
        l.mark_deadline_fired = mark_deadline_fired;
        core_set_exec_link(&l);
    }
};
const Install s_install;
}  // namespace

// --- the fixture ------------------------------------------------------------------

// The port descriptor the frame runner reads, kept here: the run library's
// own keeper sits with boot, whose calls into coverage capture and dispatch
// would bring the real bridge into this program.
static const PortDescriptor* s_installed_port;
// Keeps the pointer, not a copy, so the descriptor must outlive its installation.
int set_port_descriptor(PortDescriptor* port) {
    s_installed_port = port;
    return 0;
}
const PortDescriptor* port_descriptor() { return s_installed_port; }

static PortDescriptor s_port = {
    .name = "test",
    .on_boot = nullptr,
    .run_frame = port_run_frame,
    .render_frame = port_render_frame,
    .reserved = 0,
    .save_prefix = "test",
};

void FrameFixture::SetUp() {
    CoreFixture::SetUp();
    std::vector<uint8_t> rom(32768, 0xEA);
    // Stores low byte first: 0x8000 at 0x7FFC becomes 00 then 80.
    auto put = [&rom](uint32_t at, uint16_t v) {
        rom[at] = uint8_t(v);
        rom[at + 1] = uint8_t(v >> 8);
    };
    // LoROM maps file offset 0 to $8000, so $FFFC lies at 0x7FFC. The other two are the
    // native-mode vectors $FFEA and $FFEE.
    put(0x7FFC, RESET);
    put(0x7FEA, NMI);
    put(0x7FEE, IRQ);
    cart_load(s->cart, CART_LOROM, rom.data(), uint32_t(rom.size()), 0);
    set_port_descriptor(&s_port);
    fake_bridge_reset();
    frame_runner_reset();
    varn_stack_reset();
    frame_counter = 0;
    frame_started = 0;
    g_fail = 0;
    // Starts console time level with the CPU clock, so the first catch-up has no earlier gap to
    // cover.
    s->time = g_cpu.master;
}

void FrameFixture::TearDown() {
    set_port_descriptor(nullptr);
    CoreFixture::TearDown();
}

uint64_t FrameFixture::run_frame(uint32_t pad) {
    const uint64_t before = g_cpu.master;
    frame_entry(pad);
    return g_cpu.master - before;
}
