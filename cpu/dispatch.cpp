// Target dispatch: table search, the FastROM mirror rule, the four ways of
// continuing at a target, the lookup log and the fallback reasons.
#include "cpu/dispatch.h"

#include "core/cart.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/ram_guard.h"

namespace {

// Turns a 24-bit guest address into a translated routine by binary search, live M/X mode and RAM
// guard, then runs it or falls back. dispatch_call, dispatch_jsr and dispatch_bounce share
// resolve_logged; dispatch_pc24 searches the rows itself because it must tell an address that has
// a row but no usable variant from one without a row. Both paths log the lookup before the routine
// or fallback runs, while the pure queries leave log and counters alone. Installing tables also
// empties the no-row cache, whose answers hold for one set of rows and one cartridge.
const RamGuardRow k_no_guard[] = {{0xFFFFFFFFu, 0, 0}};

// Only the pointers are kept, so installed arrays must stay alive and unchanged while they are in
// use.
struct DispatchTables {
    const DispatchRow* rows;  // null: the built-in tables
    uint32_t row_count;
    const RamGuardRow* guards;
    uint32_t guard_count;
};

// sequence is both the number of lookups logged and the number the next entry gets. Each logged
// lookup also bumps exactly one of compiled and fallbacks.
struct DispatchLog {
    DispatchLogEntry ring[DISPATCH_LOG_CAPACITY];
    uint32_t sequence;
    uint64_t compiled;
    uint64_t fallbacks;
};

DispatchTables s_tables;
DispatchLog s_log;

// Addresses known to have no row (dispatch_no_row), direct-mapped by their
// low bits; an entry holds address + 1 so that 0 is empty. A tight loop of
// jumps or calls into code without a translation asks once per address.
constexpr uint32_t NO_ROW_SLOTS = 4096;
struct NoRowCache {
    uint32_t entry[NO_ROW_SLOTS];
    const Cartridge* cart;
    const uint8_t* rom;
};
NoRowCache s_no_row;

void no_row_clear() {
    for (uint32_t& e : s_no_row.entry) e = 0;
}

// The rows the runtime installed from the current program module at boot;
// before that (or with no module) an empty table.
inline const DispatchRow* active_rows(uint32_t* count) {
    *count = s_tables.rows ? s_tables.row_count : 0;
    return s_tables.rows;
}

// Needs rows in ascending address order without duplicates. With a count of zero the loop never
// starts, so a null table is not read.
const DispatchRow* find_row(uint32_t target) {
    uint32_t count;
    const DispatchRow* rows = active_rows(&count);
    uint32_t lo = 0, hi = count;
    // The target, if present, lies in [lo, hi). Either branch drops mid from that range, so the
    // loop ends.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint32_t a = rows[mid].address;
        if (a == target) return &rows[mid];
        if (a < target) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// Whether a target without a usable variant may be tried at target ^ $800000:
// banks with bit 6 clear, offsets in the ROM half, and (when a cartridge
// exists) both banks showing the very same ROM byte.
bool mirror_applies(uint32_t target) {
    const uint8_t bank = uint8_t(target >> 16);
    const uint16_t off = uint16_t(target);
    if (bank & 0x40) return false;
    if (off < 0x8000) return false;
    Snes* s = g_snes;
    if (!s || !s->cart) return true;
    // Compares addresses inside the ROM image, not byte values, so equal bytes at different places
    // do not count. The bank subtraction wraps at 8 bits and so works both ways: $80 gives $00,
    // and $00 gives $80.
    const uint8_t* a = cart_rom_pointer(s->cart, bank, off);
    const uint8_t* b = cart_rom_pointer(s->cart, uint8_t(bank - 0x80), off);
    return a && a == b;
}

// A null row gives a null variant, so callers can pass find_row's result straight in. mx indexes
// as (M << 1) | X: M=1, X=0 picks variant 2.
inline RoutineFn variant_of(const DispatchRow* row, uint8_t mx) { return row ? row->variant[mx & 3] : nullptr; }

// Overwrites the oldest entry once the ring is full. func keeps the name pointer rather than a
// copy, so the name must outlive the entry.
void log_lookup(uint32_t target, uint32_t source, uint8_t mx, uint8_t found, uint8_t mirror) {
    DispatchLogEntry& e = s_log.ring[s_log.sequence % DISPATCH_LOG_CAPACITY];
    e.pc24 = target;
    e.source_pc24 = source & 0xFFFFFF;
    e.func = current_routine_name;
    e.mx = mx;
    e.found = found;
    e.mirror = mirror;
    e.frame = frame_counter;
    s_log.sequence++;
}

// Lookup with the mirror rule for the call-like entries; logs and counts.
RoutineFn resolve_logged(CpuRegs* r, uint32_t target, uint32_t source) {
    uint8_t mirror = 0;
    RoutineFn fn = dispatch_lookup(r, target);
    if (!fn && mirror_applies(target)) {
        // The second try goes through the full lookup again. Banks $7E and $7F have bit 6 set, so
        // a work-RAM routine refused by its guard never gets here.
        fn = dispatch_lookup(r, target ^ 0x800000);
        mirror = fn != nullptr;
    }
    log_lookup(target, source, entry_mx(r), fn != nullptr, mirror);
    if (fn) s_log.compiled++;
    else s_log.fallbacks++;
    return fn;
}

}  // namespace

void dispatch_install_tables(const DispatchRow* rows, uint32_t row_count, const RamGuardRow* guards,
                             uint32_t guard_count) {
    s_tables = {rows, row_count, guards, guard_count};
    // Remembered misses belong to the old rows; keeping them would hide addresses that the new
    // table does have.
    no_row_clear();
}

void dispatch_install_empty() {
    // The single dummy row exists only to give a non-null pointer, which marks a table as
    // installed. Its count of 0 keeps it from being searched.
    static const DispatchRow k_empty[1] = {};
    s_tables = {k_empty, 0, nullptr, 0};
    no_row_clear();
}

const RamGuardRow* dispatch_active_guards(uint32_t* count) {
    // The dispatch rows decide, not the guards: an installed table with null guards reports null
    // and its own count. The stand-by row's address exceeds 24 bits, so it equals no masked
    // target.
    if (s_tables.rows) {
        *count = s_tables.guard_count;
        return s_tables.guards;
    }
    *count = 1;
    return k_no_guard;
}

RoutineFn dispatch_lookup(CpuRegs* r, uint32_t target) {
    target &= 0xFFFFFF;
    // The guard runs only after a variant is found, so an address without one costs just the
    // search.
    RoutineFn fn = variant_of(find_row(target), entry_mx(r));
    if (!fn) return nullptr;
    return ram_guard_check(r, target) ? nullptr : fn;
}

// Answers for the current mode and guard state, so the result can change as the guest switches M/X
// or rewrites work RAM.
int has_compiled_entry(CpuRegs* r, uint32_t target) {
    target &= 0xFFFFFF;
    if (dispatch_lookup(r, target)) return 1;
    return mirror_applies(target) && dispatch_lookup(r, target ^ 0x800000) ? 1 : 0;
}

uint8_t dispatch_row_flags(uint32_t target) {
    target &= 0xFFFFFF;
    // The target's own row wins even if it has no variant for the current mode; the mirror's flags
    // count only when that row is absent.
    if (const DispatchRow* row = find_row(target)) return row->flags;
    if (mirror_applies(target))
        if (const DispatchRow* row = find_row(target ^ 0x800000)) return row->flags;
    return 0;
}

bool dispatch_no_row(uint32_t target) {
    target &= 0xFFFFFF;
    const Cartridge* cart = g_snes ? g_snes->cart : nullptr;
    // SA-1 and S-DD1 boards remap ROM banks at run time, which moves the
    // mirror rule's answer: nothing is remembered there.
    const bool moving = cart && (cart->type == CART_SA1 || cart->type == CART_SDD1);
    if (!moving) {
        // The cache is tied to both the cartridge object and its ROM pointer, since the mirror
        // rule depends on them. A change in either empties it before it is consulted.
        if (cart != s_no_row.cart || (cart && cart->rom != s_no_row.rom)) {
            no_row_clear();
            s_no_row.cart = cart;
            s_no_row.rom = cart ? cart->rom : nullptr;
        }
        // Addresses 4096 apart share a slot: $008000 and $009000 both use slot 0, holding $8001 or
        // $9001. The full comparison tells them apart, and a collision only costs a new search.
        if (s_no_row.entry[target % NO_ROW_SLOTS] == target + 1) return true;
    }
    if (find_row(target) || (mirror_applies(target) && find_row(target ^ 0x800000))) return false;
    // Only misses are stored; an address with a row is searched again on each query.
    if (!moving) s_no_row.entry[target % NO_ROW_SLOTS] = target + 1;
    return true;
}

uint32_t dispatch_pc24(CpuRegs* r, uint32_t target, uint16_t s_value, uint32_t source) {
    target &= 0xFFFFFF;
    const uint8_t mx = entry_mx(r);
    const DispatchRow* row = find_row(target);
    bool known = row != nullptr;
    uint8_t mirror = 0;
    RoutineFn fn = variant_of(row, mx);
    if (fn && ram_guard_check(r, target)) fn = nullptr;
    if (!fn && mirror_applies(target)) {
        // A mirror row makes the target known even without a variant for this mode, which sends it
        // to the interpreter instead of the return path below.
        if (const DispatchRow* m = find_row(target ^ 0x800000)) {
            known = true;
            fn = variant_of(m, mx);
            mirror = fn != nullptr;
        }
    }
    log_lookup(target, source, mx, fn != nullptr, mirror);
    const uint8_t bank = uint8_t(target >> 16);
    if (fn) {
        r->hrv = HRV_NONE;
        // PB takes the bank the guest asked for, even when the routine was found through the
        // mirror: a jump to $808000 served by the row at $008000 still runs with PB = $80.
        r->PB = bank;
        s_log.compiled++;
        return fn(r);
    }
    s_log.fallbacks++;
    if (known) {
        r->hrv = HRV_NONE;
        r->PB = bank;
        return interp_jump(r, target, source, s_value);
    }
    // No routine starts here: the calling routine returns to its caller.
    r->PB = bank;
    // The stack pointer is set to the balanced-return value, so the caller resumes as if the
    // routine had returned normally. This path also counts as a fallback.
    r->S = s_value;
    return NORMAL;
}

uint32_t dispatch_pc24_nosource(CpuRegs* r, uint32_t target, uint16_t s_value) {
    return dispatch_pc24(r, target, s_value, 0xFFFFFF);
}

// Leaves PB alone, and writes nothing to extra when a translated routine runs; only the
// interpreter call receives that pointer.
uint32_t dispatch_call(CpuRegs* r, uint32_t target, uint32_t source, uint8_t hrv, uint32_t* extra) {
    target &= 0xFFFFFF;
    if (RoutineFn fn = resolve_logged(r, target, source)) {
        r->hrv = hrv;
        return fn(r);
    }
    return interp_call(r, target, source, hrv, extra);
}

uint32_t dispatch_bounce(CpuRegs* r, uint32_t target, uint8_t hrv) {
    target &= 0xFFFFFF;
    if (RoutineFn fn = resolve_logged(r, target, 0xFFFFFF)) {
        r->hrv = hrv;
        return fn(r);
    }
    return 0;
}

uint32_t dispatch_jsr(CpuRegs* r, uint32_t target, uint32_t source) {
    target &= 0xFFFFFF;
    // The return address is that of the JSR's last byte, pushed high byte first. For source
    // $808123 it is $8125: $81 goes to S, $25 to S-1, and S drops by 2.
    const uint16_t ret = uint16_t(source + 2);
    bus_write8(r, 0, r->S, uint8_t(ret >> 8));
    bus_write8(r, 0, uint16_t(r->S - 1), uint8_t(ret));
    r->S = uint16_t(r->S - 2);
    if (RoutineFn fn = resolve_logged(r, target, source)) {
        r->hrv = HRV_JSR;
        return fn(r);
    }
    // The return address is already on the stack here, hence the pushed variant; interp_call is
    // used where no push was made.
    return interp_call_pushed(r, target, source);
}

const char* dispatch_fallback_reason(uint32_t target, uint8_t mode) {
    target &= 0xFFFFFF;
    const DispatchRow* row = find_row(target);
    if (!row && mirror_applies(target)) row = find_row(target ^ 0x800000);
    if (!row) return "missing_entry";
    if (!row->variant[mode & 3]) return "missing_exact_variant";
    // Shifting by 17 drops the lowest bank bit, so $7E and $7F both give $3F and pass as work RAM.
    if ((target >> 17) != (0x7E >> 1)) return "compiled_entry_available_check_policy";
    uint32_t count;
    const RamGuardRow* guards = dispatch_active_guards(&count);
    const RamGuardRow* g = ram_guard_find(guards, count, target);
    if (!g) return "ram_guard_missing";
    const uint8_t* wram = g_cpu.ram ? g_cpu.ram : g_ram;
    // Hashes the bytes in work RAM now, so a routine that the guest has since overwritten shows up
    // as a mismatch.
    return ram_guard_digest(wram, target, g->count) == g->fnv1a ? "compiled_entry_available_check_policy"
                                                                  : "ram_guard_mismatch";
}

uint32_t dispatch_log_total() { return s_log.sequence; }

void dispatch_counters(uint64_t* compiled, uint64_t* fallbacks) {
    if (compiled) *compiled = s_log.compiled;
    if (fallbacks) *fallbacks = s_log.fallbacks;
}

const DispatchLogEntry* dispatch_log_entry(uint32_t i) {
    if (i >= s_log.sequence) return nullptr;
    // After 1500 lookups only numbers 476 to 1499 are still held; a lower one would read a newer
    // entry from the same slot.
    if (s_log.sequence > DISPATCH_LOG_CAPACITY && i < s_log.sequence - DISPATCH_LOG_CAPACITY) return nullptr;
    return &s_log.ring[i % DISPATCH_LOG_CAPACITY];
}

void dispatch_log_write_json(FILE* f) {
    const uint32_t total = s_log.sequence;
    const uint32_t shown = total < DISPATCH_LOG_CAPACITY ? total : DISPATCH_LOG_CAPACITY;
    std::fprintf(f, "  \"dispatch_log\": {\"total\": %u, \"shown\": %u, \"events\": [", total, shown);
    // Runs from the oldest surviving entry to the newest. The member ends in a comma, so the
    // caller must write another member after it.
    for (uint32_t i = total - shown; i < total; ++i) {
        const DispatchLogEntry& e = s_log.ring[i % DISPATCH_LOG_CAPACITY];
        std::fprintf(f,
                     "%s{\"i\":%u,\"pc24\":%u,\"source_pc24\":%u,\"func\":\"%s\",\"mx\":%u,\"found\":%u,"
                     "\"mirror\":%u,\"frame\":%u}",
                     i == total - shown ? "" : ",", i, e.pc24, e.source_pc24, e.func ? e.func : "(none)",
                     unsigned(e.mx), unsigned(e.found), unsigned(e.mirror), e.frame);
    }
    std::fprintf(f, "]},\n");
}

int cart_rom_span_matches(uint32_t address, uint32_t rom_offset, uint32_t count) {
    Snes* s = g_snes;
    if (!s || !s->cart || !s->cart->rom) return 0;
    Cartridge* c = s->cart;
    if (count < 1 || count > 4) return 0;
    // Subtracting only after the offset is known to be inside the ROM avoids the wrap that
    // rom_offset + count could suffer.
    if (rom_offset >= c->rom_size || c->rom_size - rom_offset < count) return 0;
    const uint8_t bank = uint8_t(address >> 16);
    for (uint32_t k = 0; k < count; ++k) {
        // The offset wraps inside the bank: the byte after $80FFFF is $800000, not $810000.
        const uint16_t off = uint16_t(address + k);
        if (cart_rom_pointer(c, bank, off) != c->rom + rom_offset + k) return 0;
    }
    return 1;
}
