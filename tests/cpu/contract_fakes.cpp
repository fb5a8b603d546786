/*
 * Replaces the machine around a translated routine, so that its memory accesses, dispatches,
 * interpreter fallbacks and scheduler calls end up in one ContractFakes object, reached through
 * g_fake. A test calls fakes_reset first, since g_fake is null until then, sets the answers it
 * wants in that object, runs its code and reads the logs back. The two link tables at the end are
 * what lead the routine and call-stack code to these functions.
 */
#include "tests/cpu/contract_fakes.h"

#include <algorithm>

ContractFakes* g_fake = nullptr;

uint8_t fake_memsel = 0;

namespace {

bool is_wram(uint8_t bank, uint16_t addr) {
    return bank == 0x7E || bank == 0x7F || (!(bank & 0x40) && addr < 0x2000);
}

// Finds the byte behind a bus address. Banks $7E and $7F are the two halves of wram, so $7F:0010
// is wram[0x10010]. Addresses below $2000 in banks $00-$3F and $80-$BF mirror its start, so
// $80:0010 is wram[0x10]. The rest indexes flat by the full 24-bit address.
uint8_t* cell(uint8_t bank, uint16_t addr) {
    if (bank == 0x7E || bank == 0x7F) return &g_fake->wram[uint32_t(bank - 0x7E) << 16 | addr];
    if (is_wram(bank, addr)) return &g_fake->wram[addr];
    return &g_fake->flat[uint32_t(bank) << 16 | addr];
}

uint32_t record(const char* fn, std::vector<uint32_t> args) {
    g_fake->calls.push_back({fn, std::move(args), varn_stack_depth()});
    return g_fake->fallback_result;
}

}  // namespace

void fakes_reset() {
    static ContractFakes storage;
    storage = ContractFakes{};
    g_fake = &storage;
    fakes_install();
    next_deadline = ~0ull;
    apu_flush_threshold = ~0ull;
    apu_owed_cycles = 0;
    fake_memsel = 0;
    frame_counter = 0;
    pc_hook = nullptr;
    tail_return_pc = 0xFFFFFFFFu;
    // Has to come after the assignment to storage, which replaces the wram vector's buffer; a
    // pointer taken earlier would dangle.
    cpu_regs_init(&g_cpu, g_fake->wram.data());
    g_cpu.PB = 0xC0;
    // An empty call stack with no write-log scope and no handshake.
    VarnCallStackSnapshot clean{};
    clean.current_name = "(none)";
    clean.wlog_scope_level = -1;
    varn_stack_restore(&clean);
    g_cpu.hrv = 0;
}

std::vector<FakeCall> fake_calls(const std::string& fn) {
    std::vector<FakeCall> out;
    for (const FakeCall& c : g_fake->calls)
        if (c.fn == fn) out.push_back(c);
    return out;
}

// S points at the next free byte. With S = $1FFF, $C01234 and size 3, $C0 goes to $1FFF, $12 to
// $1FFE and $34 to $1FFD, leaving S = $1FFC. The bytes go straight into wram, so the bus log shows
// no writes.
void fake_push_return(CpuRegs* r, uint32_t ret24, int size) {
    if (size == 3) {
        g_fake->wram[r->S] = uint8_t(ret24 >> 16);
        r->S = uint16_t(r->S - 1);
    }
    g_fake->wram[r->S] = uint8_t(ret24 >> 8);
    g_fake->wram[uint16_t(r->S - 1)] = uint8_t(ret24);
    r->S = uint16_t(r->S - 2);
}

namespace {

uint8_t fake_bus_memsel() { return fake_memsel; }

uint8_t fake_bus_read8(CpuRegs* r, uint8_t bank, uint16_t addr) {
    const uint8_t v = *cell(bank, addr);
    g_fake->bus.push_back({'r', bank, addr, v, 1});
    r->mdr = v;
    return v;
}

// Logged as one access of width 2. The second byte's address wraps within the bank, so a read at
// $7E:FFFF takes its high byte from $7E:0000. That high byte is what stays in mdr.
uint16_t fake_bus_read16(CpuRegs* r, uint8_t bank, uint16_t addr) {
    const uint16_t v = uint16_t(*cell(bank, addr) | *cell(bank, uint16_t(addr + 1)) << 8);
    g_fake->bus.push_back({'r', bank, addr, v, 2});
    r->mdr = uint8_t(v >> 8);
    return v;
}

void fake_bus_write8(CpuRegs* r, uint8_t bank, uint16_t addr, uint8_t value) {
    *cell(bank, addr) = value;
    g_fake->bus.push_back({'w', bank, addr, value, 1});
    r->mdr = value;
}

void fake_bus_write16(CpuRegs* r, uint8_t bank, uint16_t addr, uint16_t value) {
    *cell(bank, addr) = uint8_t(value);
    *cell(bank, uint16_t(addr + 1)) = uint8_t(value >> 8);
    g_fake->bus.push_back({'w', bank, addr, value, 2});
    r->mdr = uint8_t(value >> 8);
}

// A peek leaves mdr alone and is logged with value 0, whatever it returns. In banks $00-$3F and
// $80-$BF, $2000-$7FFF answers 0 without looking at flat.
uint8_t fake_bus_peek8(CpuRegs*, uint32_t addr24) {
    const uint8_t bank = uint8_t(addr24 >> 16);
    const uint16_t addr = uint16_t(addr24);
    g_fake->bus.push_back({'p', bank, addr, 0, 1});
    if (!(bank & 0x40) && addr >= 0x2000 && addr < 0x8000) return 0;
    return *cell(bank, addr);
}

// The call's position in the log picks its answer: with answers {0, 1} the second call gets 1 and
// the third, past the end, gets 0.
uint32_t fake_deadline_check(CpuRegs* r) {
    g_fake->deadline_checks.push_back(r->master);
    const size_t k = g_fake->deadline_checks.size() - 1;
    return k < g_fake->deadline_answers.size() ? g_fake->deadline_answers[k] : 0;
}

void fake_routine_entry_hook(const char* name) { g_fake->entry_hooks.push_back(name ? name : ""); }

void fake_watchdog_check() {
    g_fake->watchdog_calls += 1;
    if (g_fake->on_watchdog) g_fake->on_watchdog(&g_cpu);
}

void fake_watchdog_arm() {}

uint32_t fake_fiber_suspend(CpuRegs*, uint32_t pc) {
    g_fake->suspend_pcs.push_back(pc);
    return g_fake->suspend_answer;
}

uint32_t fake_trap_yield(CpuRegs*, uint32_t pc) {
    g_fake->yield_pcs.push_back(pc);
    hrv_take(nullptr, nullptr);
    return TRAP_YIELD;
}

int32_t fake_bridge_sched_active() { return g_fake->sched_active; }
// Logged among the calls but answered from poll_answer, not from fallback_result.
int32_t fake_fiber_poll_point(CpuRegs*, uint32_t pc) {
    record("fiber_poll_point", {pc});
    return g_fake->poll_answer;
}

uint32_t fake_dispatch_pc24(CpuRegs*, uint32_t target, uint16_t s_value, uint32_t source) {
    return record("dispatch_pc24", {target, s_value, source});
}
uint32_t fake_dispatch_call(CpuRegs*, uint32_t target, uint32_t source, uint8_t hrv, uint32_t*) {
    return record("dispatch_call", {target, source, hrv});
}
int fake_has_compiled_entry(CpuRegs*, uint32_t target) {
    const auto& c = g_fake->compiled;
    return std::find(c.begin(), c.end(), target) != c.end() ? 1 : 0;
}
uint32_t fake_interp_continue(CpuRegs*, uint32_t target, uint32_t site, uint16_t entry_s, uint8_t hrv,
                         uint8_t site_kind) {
    return record("interp_continue", {target, site, entry_s, hrv, site_kind});
}
uint32_t fake_interp_jump(CpuRegs*, uint32_t target, uint32_t site, uint16_t fallback_s) {
    return record("interp_jump", {target, site, fallback_s});
}
uint32_t fake_interp_at_return_target(CpuRegs*, uint32_t target, uint32_t site) {
    return record("interp_at_return_target", {target, site});
}
// S and hrv are copied from the registers at the moment of the call, so a test can check the state
// the routine handed over.
uint32_t fake_interp_call(CpuRegs* r, uint32_t target, uint32_t site, uint8_t ret_size, uint32_t*) {
    return record("interp_call", {target, site, ret_size, r->S, r->hrv});
}
uint32_t fake_interp_run_routine(CpuRegs*, uint32_t target) {
    return record("interp_run_routine", {target});
}
uint32_t fake_interp_indirect_dispatch(CpuRegs*, uint32_t target, uint32_t site, uint16_t entry_s,
                                  uint8_t hrv) {
    return record("interp_indirect_dispatch", {target, site, entry_s, hrv});
}
int32_t fake_bounce_owner_frame() { return g_fake->owner_frame; }
int32_t fake_bounce_return_crosses_owner(uint16_t s_return, uint16_t s_after) {
    record("bounce_return_crosses_owner", {s_return, s_after});
    return g_fake->crosses_owner;
}

bool fake_wlog_wants_call() { return g_fake->wlog_wants; }
void fake_wlog_call_begin(const char* name) { g_fake->wlog_events.push_back(std::string("begin ") + name); }
void fake_wlog_call_end() { g_fake->wlog_events.push_back("end"); }

}  // namespace

namespace {

// The entries are matched to the members of RoutineLink by position. Some share a signature, such
// as fake_fiber_suspend and fake_trap_yield, so swapping those two would still compile.
const RoutineLink k_fake_link = {
    fake_bus_read8, fake_bus_read16, fake_bus_write8, fake_bus_write16, fake_bus_peek8,
    fake_bus_memsel, fake_deadline_check, fake_routine_entry_hook, fake_watchdog_check,
    fake_fiber_suspend, fake_trap_yield, fake_bridge_sched_active,
    fake_fiber_poll_point, fake_dispatch_pc24, fake_dispatch_call, fake_has_compiled_entry,
    fake_interp_continue, fake_interp_jump, fake_interp_at_return_target, fake_interp_call,
    fake_interp_run_routine, fake_interp_indirect_dispatch, fake_bounce_owner_frame,
    fake_bounce_return_crosses_owner,
};
const VarnStackLink k_fake_stack_link = {fake_wlog_wants_call, fake_wlog_call_begin, fake_wlog_call_end,
                                         fake_watchdog_arm};

}  // namespace

void fakes_install() {
    routine_set_link(&k_fake_link);
    varn_set_stack_link(&k_fake_stack_link);
}
