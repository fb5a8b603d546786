// The routine write log and the address write log (see core/write_log.h).
#include "core/write_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/core_internal.h"
#include "core/exec_link.h"
#include "core/frame_marks.h"
#include "core/cpu_regs.h"

uint8_t g_wlog_active = 0;

namespace {

constexpr uint8_t ACTIVE_ADDR = 1;
constexpr uint8_t ACTIVE_SCOPE = 2;

// State of the routine log. The register fields and name are captured at entry and printed later,
// if the routine stores anything. The counter advances only for calls that did store, so silent
// routines do not use up max_calls.
struct RoutineLog {
    FILE* file = nullptr;
    bool initialised = false;
    bool enabled = false;
    int64_t max_calls = 3;
    int32_t counter = 0;
    bool open = false, active = false, wrote = false;
    uint16_t a = 0, x = 0, y = 0;
    uint8_t m = 0, xf = 0, db = 0, pb = 0;
    char name[80] = "";
};

// State of the address log. The default range has low above high and so matches no address. The
// halt address is a WRAM offset, with bank 7F starting at 0x10000, and -1 turns the halt off.
struct AddrLog {
    int32_t state = -1;  // -1 not read, 0 off, 1 on
    FILE* file = nullptr;
    uint16_t low = 0xFFFF, high = 0;
    int64_t cap = 2000000;
    int64_t count = 0;
    bool dump_state = false;
    int64_t halt_addr = -1;
    uint32_t halt_min = 0;
};

RoutineLog s_rl;
AddrLog s_al;

void routine_log_init() {
    if (s_rl.initialised) return;
    // Set before the open, so a missing or unopenable path is not tried again on every call.
    s_rl.initialised = true;
    const char* path = core_env_wlog();
    if (path && *path) s_rl.file = std::fopen(path, "w");
    s_rl.enabled = s_rl.file != nullptr;
    const char* max = core_env_wlog_maxcalls();
    if (max && *max) s_rl.max_calls = std::strtoll(max, nullptr, 10);
}

const char* routine_name() {
    const char* n = g_exec.routine_name();
    return n ? n : "?";
}

void set_scope_active(bool on) {
    s_rl.active = on;
    // Only the scope bit changes; the address log may still need the bus to report stores after a
    // routine ends.
    g_wlog_active = uint8_t(on ? (g_wlog_active | ACTIVE_SCOPE) : (g_wlog_active & ~ACTIVE_SCOPE));
}

void routine_log_write(uint8_t bank, uint16_t addr, uint32_t value, int width) {
    if (!s_rl.file) return;
    // The CALL line waits for the first store, which keeps routines without stores out of the log.
    // It prints the saved entry registers, since the live ones may have changed by now.
    if (!s_rl.wrote) {
        s_rl.wrote = true;
        std::fprintf(s_rl.file, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n", int(s_rl.counter),
                     s_rl.name, s_rl.a, s_rl.x, s_rl.y, s_rl.m, s_rl.xf, s_rl.db, s_rl.pb);
    }
    std::fprintf(s_rl.file, "%02X:%04X=%0*X w%d\n", bank, addr, 2 * width, unsigned(value), width);
}

// Bank-0 values relative to the direct page, read as bus_peek8 reads: no
// I/O register is touched and the open-bus byte stays as it was.
uint8_t dp8(CpuRegs* r, uint16_t off) { return bus_peek8(r, uint16_t(r->D + off)); }
uint16_t dp16(CpuRegs* r, uint16_t off) { return uint16_t(dp8(r, off) | dp8(r, uint16_t(off + 1)) << 8); }

// Ends the program when a store puts at least halt_min into the chosen WRAM byte. The bank and
// address are first turned into a WRAM offset: 7F:0010 becomes 0x10010, and addresses below 0x2000
// in banks 00-3F and 80-BF map to the start of WRAM. Stores elsewhere are ignored.
void halt_rule(uint8_t bank, uint16_t addr, uint32_t value, int width) {
    int64_t off;
    if (bank == 0x7E) off = addr;
    else if (bank == 0x7F) off = int64_t(addr) + 0x10000;
    else if (!(bank & 0x40) && addr < 0x2000) off = addr;
    else return;
    uint32_t candidate;
    if (off == s_al.halt_addr) candidate = value & 0xFF;
    else if (width == 2 && off + 1 == s_al.halt_addr) candidate = (value >> 8) & 0xFF;
    else return;
    if (candidate < s_al.halt_min) return;
    std::fprintf(stderr,
                 "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- exiting for "
                 "post-mortem\n",
                 candidate, long(s_al.halt_addr), int(frame_counter), routine_name(), g_exec.interp_pc() & 0xFFFFFF);
    if (PostmortemFn dump = wlog_postmortem_hook()) dump(512, stderr);
    // Null flushes every open output stream, so the routine log is written out along with the
    // dump.
    std::fflush(nullptr);
    std::exit(42);
}

}  // namespace

bool wlog_wants_call() {
    routine_log_init();
    return s_rl.enabled && s_rl.counter < s_rl.max_calls;
}

void wlog_call_begin(const char* name) {
    routine_log_init();
    if (!s_rl.file) return;
    // Once the quota is used up, the scope bit is dropped so that the bus stops reporting stores
    // for this log.
    if (s_rl.counter >= s_rl.max_calls) {
        set_scope_active(false);
        return;
    }
    const CpuRegs& r = g_cpu;
    s_rl.a = r.A;
    s_rl.x = r.X;
    s_rl.y = r.Y;
    s_rl.m = r.m;
    s_rl.xf = r.x;
    s_rl.db = r.DB;
    s_rl.pb = r.PB;
    std::snprintf(s_rl.name, sizeof s_rl.name, "%s", name ? name : "?");
    s_rl.open = true;
    s_rl.wrote = false;
    set_scope_active(true);
}

void wlog_call_end() {
    if (!s_rl.open) return;
    s_rl.open = false;
    set_scope_active(false);
    // A call without stores printed no CALL line, so it gets no EXIT line and keeps its number
    // free for the next call.
    if (!s_rl.wrote) return;
    s_rl.wrote = false;
    const CpuRegs& r = g_cpu;
    std::fprintf(s_rl.file, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", int(s_rl.counter), r.A, r.X, r.Y,
                 r.m, r.x, r.DB);
    s_rl.counter += 1;
    std::fflush(s_rl.file);
}

bool wlog_parse_addr_spec(const char* spec, uint16_t* low, uint16_t* high, char path[512]) {
    unsigned lo = 0, hi = 0;
    path[0] = '\0';
    // The path takes the rest of the line, so it may itself contain colons or spaces.
    // "100:1FF:a:b.txt" gives 0x100, 0x1FF and "a:b.txt". On failure low and high are left
    // untouched.
    if (std::sscanf(spec, "%x:%x:%511[^\n]", &lo, &hi, path) != 3 || !path[0]) return false;
    *low = uint16_t(lo);
    *high = uint16_t(hi);
    return true;
}

void wlog_addr_init() {
    if (s_al.state >= 0) return;
    // Marked as read and off first; each early return or failed open below then leaves the log
    // off, and later calls do not retry.
    s_al.state = 0;
    const char* spec = core_env_wlog_addr();
    if (!spec || !*spec) return;
    uint16_t lo = 0, hi = 0;
    char path[512] = "";
    if (wlog_parse_addr_spec(spec, &lo, &hi, path)) {
        s_al.file = std::fopen(path, "w");
        if (s_al.file) {
            // Unbuffered, so lines already logged survive a crash. It has to come before the first
            // output to the file.
            std::setvbuf(s_al.file, nullptr, _IONBF, 0);
            s_al.low = lo;
            s_al.high = hi;
            s_al.state = 1;
            g_wlog_active |= ACTIVE_ADDR;
        }
    }
    const char* cap = core_env_wlog_addr_cap();
    // Base 0 accepts a 0x prefix, unlike the decimal call limit of the routine log.
    if (cap && *cap) s_al.cap = std::strtoll(cap, nullptr, 0);
    s_al.dump_state = core_env_wlog_state_set();
    const char* halt = core_env_wlog_addr_halt();
    unsigned ha = 0, hm = 0;
    if (halt && *halt && std::sscanf(halt, "%x:%x", &ha, &hm) == 2) {
        s_al.halt_addr = int64_t(ha);
        s_al.halt_min = hm;
    }
}

void wlog_addr(uint8_t bank, uint16_t addr, uint32_t value, int width, const char* via) {
    if (!s_al.file) return;
    std::fprintf(s_al.file, "f%-6d %02X:%04X=%0*X w%d %s%s%s", int(frame_counter), bank, addr, 2 * width,
                 unsigned(value), width, routine_name(), via ? " via=" : "", via ? via : "");
    if (s_al.dump_state) {
        CpuRegs* r = &g_cpu;
        // p34 is a 24-bit value: the byte at 0x36 is printed ahead of the word at 0x34. The peeks
        // leave the guest's bus state alone, so the dump does not disturb the run.
        std::fprintf(s_al.file,
                     " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X "
                     "p3C=%04X p3E=%04X p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X p56=%02X "
                     "p57=%02X",
                     r->A, r->X, r->Y, r->S, r->D, r->DB, r->m, r->x, g_exec.interp_pc() & 0xFFFFFF, dp8(r, 0x36),
                     dp16(r, 0x34), dp16(r, 0x38), dp16(r, 0x3C), dp16(r, 0x3E), dp8(r, 0x42), dp8(r, 0x46),
                     dp8(r, 0x4A), dp8(r, 0x4E), dp8(r, 0x52), dp8(r, 0x53), dp16(r, 0x54), dp8(r, 0x56),
                     dp8(r, 0x57));
    }
    std::fputc('\n', s_al.file);
    if (s_al.halt_addr >= 0) halt_rule(bank, addr, value, width);
}

void wlog_addr_hook(uint32_t offset, uint8_t value, const char* name) {
    if (s_al.state != 1) return;
    // Splits the flat WRAM offset into bank and address: 0x12345 becomes 7F:2345. The range test
    // below sees only the low 16 bits, so one range covers both banks.
    const uint8_t bank = offset > 0xFFFF ? 0x7F : 0x7E;
    const uint16_t addr = uint16_t(offset);
    if (addr < s_al.low || addr > s_al.high) return;
    // The count is shared with wlog_bus_write, so the cap limits the lines of both paths together.
    if (s_al.count++ < s_al.cap) wlog_addr(bank, addr, value, 1, name);
}

// Feeds both logs independently, so one store can appear in each. The address range is compared
// with the store's first address, whatever its width.
void wlog_bus_write(CpuRegs*, uint8_t bank, uint16_t addr, uint32_t value, int width) {
    if (s_rl.active) routine_log_write(bank, addr, value, width);
    if (s_al.state == 1 && addr >= s_al.low && addr <= s_al.high) {
        if (s_al.count++ < s_al.cap) wlog_addr(bank, addr, value, width, nullptr);
    }
}


void wlog_reset_for_test() {
    // Close the files first, because the assignments below overwrite the only pointers to them.
    if (s_rl.file) std::fclose(s_rl.file);
    if (s_al.file) std::fclose(s_al.file);
    s_rl = RoutineLog{};
    s_al = AddrLog{};
    g_wlog_active = 0;
}
