// The RAM guard over work-RAM variants, with its rate-limited messages.
#include "cpu/ram_guard.h"

#include <cstdio>

#include "core/cart.h"
#include "core/snes.h"
#include "cpu/dispatch.h"
#include "cpu/routine.h"

namespace {

constexpr uint32_t k_fnv_basis = 0x811C9DC5u;
constexpr uint32_t k_fnv_prime = 0x01000193u;
constexpr uint32_t k_message_slots = 32;

struct GuardMessages {
    uint32_t addr[k_message_slots];
    uint64_t count[k_message_slots];
    uint32_t used;
};
GuardMessages s_msg;

inline bool is_power_of_two(uint64_t v) { return v && !(v & (v - 1)); }

// Counts one refusal of `target`; true when its message is due (counts 1,
// 2, 4, 8 ...). Past 32 distinct addresses the first slot counts for all.
bool message_due(uint32_t target) {
    for (uint32_t i = 0; i < s_msg.used; ++i)
        if (s_msg.addr[i] == target) return is_power_of_two(++s_msg.count[i]);
    if (s_msg.used < k_message_slots) {
        s_msg.addr[s_msg.used] = target;
        s_msg.count[s_msg.used] = 1;
        s_msg.used++;
        return true;
    }
    // A 33rd address raises the first slot's count, so that slot's own address then reaches its
    // next message sooner.
    return is_power_of_two(++s_msg.count[0]);
}

// Call it after message_due, which has already counted the current refusal; an address without a
// slot reads the first slot, as it does there.
uint64_t message_count(uint32_t target) {
    for (uint32_t i = 0; i < s_msg.used; ++i)
        if (s_msg.addr[i] == target) return s_msg.count[i];
    return s_msg.count[0];
}

// Bank $7E maps to the first 64 KB and $7F to the second. The offset wraps without carrying into
// the bank: target $7FFFFF with j = 1 gives index 0x10000.
inline uint32_t wram_index(uint32_t target, uint32_t j) {
    const uint32_t off = (target + j) & 0xFFFF;
    return ((target >> 16) & 1) << 16 | off;
}

}  // namespace

const RamGuardRow* ram_guard_find(const RamGuardRow* rows, uint32_t count, uint32_t target) {
    if (!rows) return nullptr;
    // The search keeps the half-open range [lo, hi), so a count of 0 falls straight through to
    // null.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (rows[mid].address == target) return &rows[mid];
        if (rows[mid].address < target) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// The order, XOR first and then multiply modulo 2^32, must stay the same as in ram_guard_check, or
// equal bytes give different digests. A count of 0 returns the basis.
uint32_t ram_guard_digest(const uint8_t* wram, uint32_t target, uint32_t count) {
    uint32_t h = k_fnv_basis;
    for (uint32_t j = 0; j < count; ++j) h = (h ^ wram[wram_index(target, j)]) * k_fnv_prime;
    return h;
}

// A work-RAM target without a guard row is refused just like one whose bytes changed, and both
// kinds of refusal share one message count per address.
int ram_guard_check(CpuRegs* r, uint32_t target) {
    target &= 0xFFFFFF;
    const uint8_t bank = uint8_t(target >> 16);
    // $7E and $7F differ only in bit 0, which the mask drops.
    if ((bank & 0xFE) != 0x7E) return 0;
    uint32_t count;
    const RamGuardRow* rows = dispatch_active_guards(&count);
    const RamGuardRow* g = ram_guard_find(rows, count, target);
    if (!g) {
        if (message_due(target)) {
            std::fprintf(stderr,
                         "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running "
                         "interpreter floor [x%llu]\n",
                         target, (unsigned long long)message_count(target));
            std::fflush(stderr);
        }
        return 1;
    }
    Cartridge* cart = g_snes ? g_snes->cart : nullptr;
    uint32_t h = k_fnv_basis;
    // This is the hash of ram_guard_digest with bus effects added: the cartridge, when there is
    // one, is told of each access before the byte is read, and mdr takes each byte. Calling the
    // digest function here instead would lose both effects.
    for (uint32_t j = 0; j < g->count; ++j) {
        const uint16_t off = uint16_t(target + j);
        if (cart) cart_note_access(cart, bank, off);
        const uint8_t v = r->ram[wram_index(target, j)];
        r->mdr = v;
        h = (h ^ v) * k_fnv_prime;
    }
    // A match returns before any counting, so only refusals move the message counts.
    if (h == g->fnv1a) return 0;
    if (message_due(target)) {
        std::fprintf(stderr,
                     "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot (expected FNV "
                     "%08X, got %08X); running interpreter floor [x%llu]\n",
                     target, g->fnv1a, h, (unsigned long long)message_count(target));
        std::fflush(stderr);
    }
    return 1;
}
