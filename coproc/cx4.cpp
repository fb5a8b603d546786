// CX4 object: lifecycle, the S-CPU's view (data RAM, register window,
// vectors while busy), the state block and the accessors.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coproc/cx4_internal.h"

// Keeps the chip's registers and memory and decodes the S-CPU's accesses to $6000-$7FFF: address
// bits 10 and 11 both set select the register window, other combinations the data RAM. Window
// writes carry out no transfer; they set fields, raise pending flags or clear the halt flag, and
// cx4_busy and the status byte report the result. Create and reset share init_chip, which leaves
// the memory pointers, start log and counters alone. Save states pass through a local block, so a
// rejected load leaves the chip as it was. The public functions accept a null chip.
static void init_chip(Cx4* c, uint64_t master_time) {
    std::memset(c->cache, 0, sizeof c->cache);
    std::memset(c->dram, 0, sizeof c->dram);
    std::memset(&c->g, 0, sizeof c->g);
    std::memset(&c->k, 0, sizeof c->k);
    std::memset(c->stack, 0, sizeof c->stack);
    c->k.halted = 1;
    c->k.rom_config = 1;
    c->k.rom_wait = 3;
    c->k.ram_wait = 3;
    c->irq_line = 0;
    c->last_time = master_time;
    c->owed = 0;
    c->remainder = 0;
}

Cx4* cx4_create(uint8_t* rom, uint32_t rom_size, uint8_t* ram, uint32_t ram_size) {
    // Zeroed memory matters here: init_chip does not set the start log, its count or the
    // instruction count.
    Cx4* c = static_cast<Cx4*>(std::calloc(1, sizeof(Cx4)));
    if (!c) return nullptr;
    // A pointer and its size are kept or dropped together, so a null pointer goes with size 0. The
    // chip borrows both memories; cx4_free releases only the object.
    c->rom = rom_size ? rom : nullptr;
    c->rom_size = rom ? rom_size : 0;
    c->ram = ram_size ? ram : nullptr;
    c->ram_size = ram ? ram_size : 0;
    init_chip(c, 0);
    return c;
}

void cx4_free(Cx4* c) { std::free(c); }

void cx4_reset(Cx4* c, uint64_t master_time) {
    if (c) init_chip(c, master_time);
}

void cx4_set_time(Cx4* c, uint64_t master_time) {
    // Moves the time mark without running the chip; owed and remainder keep their values.
    if (c) c->last_time = master_time;
}

bool cx4_busy(const Cx4* c) { return c && (c->k.cache_load_pending || c->k.dma_pending || c->k.bus_enable); }

// Bit 6 is set while the chip runs or is busy, bit 7 only while busy. A halted chip with a DMA
// pending and the other flags clear reads $C0.
static uint8_t status_byte(const Cx4* c) {
    const bool busy = cx4_busy(c);
    return uint8_t((c->k.suspend ? 1 : 0) | (c->g.irq_flag ? 2 : 0) | ((!c->k.halted || busy) ? 0x40 : 0) |
                   (busy ? 0x80 : 0));
}

static uint8_t byte_of(uint32_t v, uint32_t i) { return uint8_t(v >> (8 * i)); }
// Replaces byte i and keeps the others: set_byte(0x123456, 1, 0xAB) gives 0x12AB56. i must stay
// within 0 to 3.
static uint32_t set_byte(uint32_t v, uint32_t i, uint8_t b) {
    return (v & ~(0xFFu << (8 * i))) | uint32_t(b) << (8 * i);
}

// Reads have no side effects; reading the status leaves the interrupt flag set.
static uint8_t window_read(Cx4* c, uint32_t off) {
    const Cx4Control& k = c->k;
    // Sixteen 24-bit registers, three bytes each, low byte first, seen at $380 and again at $3C0.
    // Offset $3C4 gives i = 4, the middle byte of r[1].
    if (off >= 0x380 && off < 0x3F0 && (off & 0x3F) < 0x30) {
        const uint32_t i = off & 0x3F;
        return byte_of(c->g.r[i / 3], i % 3);
    }
    if (off >= 0x360 && off < 0x380) return k.vectors[off - 0x360];
    switch (off) {
    case 0x340: case 0x341: case 0x342: return byte_of(k.dma_source, off - 0x340);
    case 0x343: case 0x344: return byte_of(k.dma_length, off - 0x343);
    case 0x345: case 0x346: case 0x347: return byte_of(k.dma_target, off - 0x345);
    case 0x348: return k.cache_page;
    case 0x349: case 0x34A: case 0x34B: return byte_of(k.program_base, off - 0x349);
    case 0x34C: return uint8_t(k.page_lock[0] | k.page_lock[1] << 1);
    case 0x34D: return uint8_t(k.program_page);
    case 0x34E: return uint8_t(k.program_page >> 8);
    case 0x34F: return k.start_pc;
    case 0x350: return uint8_t(k.rom_wait << 4 | k.ram_wait);
    case 0x351: return k.irq_disable;
    case 0x352: return k.rom_config;
    case 0x358: case 0x35A: return 0;
    default:
        if (off >= 0x353 && off <= 0x35F) return status_byte(c);
        return 0;
    }
}

static void window_write(Cx4* c, uint32_t off, uint8_t v) {
    Cx4Control& k = c->k;
    if (off >= 0x380 && off < 0x3F0 && (off & 0x3F) < 0x30) {
        const uint32_t i = off & 0x3F;
        c->g.r[i / 3] = set_byte(c->g.r[i / 3], i % 3, v) & 0xFFFFFF;
        return;
    }
    if (off >= 0x360 && off < 0x380) {
        k.vectors[off - 0x360] = v;
        return;
    }
    switch (off) {
    case 0x340: case 0x341: case 0x342: k.dma_source = set_byte(k.dma_source, off - 0x340, v); break;
    case 0x343: case 0x344: k.dma_length = uint16_t(set_byte(k.dma_length, off - 0x343, v)); break;
    case 0x345: case 0x346: case 0x347:
        k.dma_target = set_byte(k.dma_target, off - 0x345, v);
        // The top byte of the target is the trigger, so source, length and the lower target bytes
        // must be written before it. While the chip runs, the value is stored but no DMA is
        // raised.
        if (off == 0x347 && k.halted) k.dma_pending = 1;
        break;
    case 0x348:
        k.cache_page = v & 1;
        if (k.halted) k.cache_load_pending = 1;
        break;
    case 0x349: case 0x34A: case 0x34B: k.program_base = set_byte(k.program_base, off - 0x349, v); break;
    case 0x34C:
        k.page_lock[0] = v & 1;
        k.page_lock[1] = (v >> 1) & 1;
        break;
    case 0x34D: k.program_page = uint16_t((k.program_page & 0x7F00) | v); break;
    // Pages are 15 bits wide; the mask keeps the value within the limit state_valid checks.
    case 0x34E: k.program_page = uint16_t((k.program_page & 0x00FF) | (v & 0x7F) << 8); break;
    case 0x34F:
        k.start_pc = v;
        // A running chip only stores the new start_pc; its pc and page do not move and no start is
        // logged.
        if (k.halted) {
            k.halted = 0;
            c->g.pc = v;
            c->g.page = k.program_page;
            // The log is a ring of the latest 4,096 starts; sequence holds the count before this
            // start.
            Cx4StartRecord& s = c->starts[c->start_count % 4096];
            s.sequence = c->start_count;
            s.page = k.program_page;
            s.pc = v;
            s.spare = 0;
            s.base = k.program_base;
            c->start_count++;
        }
        break;
    case 0x350:
        k.ram_wait = v & 7;
        k.rom_wait = (v >> 4) & 7;
        break;
    case 0x351:
        k.irq_disable = v & 1;
        // Disabling drops both the flag and the line. Elsewhere they clear separately: $35E clears
        // the flag alone, cx4_irq_acknowledge the line alone.
        if (v & 1) {
            c->g.irq_flag = 0;
            c->irq_line = 0;
        }
        break;
    case 0x352: k.rom_config = v & 1; break;
    case 0x353:
        // A DMA that locked the chip is abandoned with the lock; left
        // pending it would lock the chip again at once.
        if (k.lock) k.dma_pending = 0;
        // Must follow the test above, which needs the old lock value.
        k.lock = 0;
        k.halted = 1;
        break;
    case 0x355: case 0x356: case 0x357: case 0x358: case 0x359: case 0x35A: case 0x35B: case 0x35C:
        k.suspend = 1;
        // Eight steps of 32: $355 gives 0, $356 gives 32 and $35C gives 224, the largest value
        // state_valid accepts.
        k.suspend_duration = uint8_t((off - 0x355) * 32);
        break;
    case 0x35D: k.suspend = 0; break;
    case 0x35E: c->g.irq_flag = 0; break;
    default: break;
    }
}

uint8_t cx4_snes_read(Cx4* c, uint16_t a) {
    if (!c || a < 0x6000 || a >= 0x8000) return 0;
    if ((a & 0x0C00) != 0x0C00) {
        // Bit 12 is dropped, so $7123 reaches the same byte as $6123.
        const uint32_t i = a & 0xFFF;
        return i < 3072 ? c->dram[i] : 0;
    }
    return window_read(c, a & 0x3FF);
}

void cx4_snes_write(Cx4* c, uint16_t a, uint8_t v) {
    if (!c || a < 0x6000 || a >= 0x8000) return;
    if ((a & 0x0C00) != 0x0C00) {
        const uint32_t i = a & 0xFFF;
        if (i < 3072) c->dram[i] = v;
        return;
    }
    window_write(c, a & 0x3FF, v);
}

// Gives direct access to a data RAM byte, valid until the chip is freed. Register addresses give
// null because they need the decoding in window_read and window_write.
uint8_t* cx4_ram_pointer(Cx4* c, uint16_t a) {
    if (!c || a < 0x6000 || a >= 0x8000 || (a & 0x0C00) == 0x0C00) return nullptr;
    const uint32_t i = a & 0xFFF;
    return i < 3072 ? &c->dram[i] : nullptr;
}

uint8_t cx4_read_vector(Cx4* c, uint16_t a) {
    if (!c) return 0;
    const uint32_t n = a & 0x3F;
    // The upper half of the 64 bytes comes from the vector table: an address ending in $EA gives n
    // = 42 and vectors[10]. The lower half reads the registers from $340 to $35F.
    if (n >= 32) return c->k.vectors[n & 0x1F];
    return window_read(c, 0x340 + n);
}

uint8_t cx4_irq_line(const Cx4* c) { return c ? c->irq_line : 0; }
void cx4_irq_acknowledge(Cx4* c) {
    if (c) c->irq_line = 0;
}

// --- state ------------------------------------------------------------------------------

static bool bits_ok(const uint8_t* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] > 1) return false;
    return true;
}

static bool state_valid(const Cx4Regs& g, const Cx4Control& k, const uint32_t* stack, uint8_t irq, int64_t owed,
                        uint32_t rem, const uint8_t* tail) {
    if (g.page > 0x7FFF || g.p > 0x7FFF || g.a > 0xFFFFFF || g.mul >> 48) return false;
    // Checks n and the four bytes after it in the struct, so the field order matters; the test
    // from k.lock below relies on it too.
    if (!bits_ok(&g.n, 5)) return false;
    const uint32_t words[] = {g.mdr, g.rom_data, g.ram_data, g.mar, g.dpr};
    for (uint32_t w : words)
        if (w > 0xFFFFFF) return false;
    for (uint32_t r : g.r)
        if (r > 0xFFFFFF) return false;
    for (int i = 0; i < 4; ++i)
        if (g.spare[i] || tail[i]) return false;
    if (!bits_ok(&k.lock, 4) || k.rom_wait > 7 || k.ram_wait > 7 || k.suspend > 1 || k.suspend_duration % 32 ||
        k.suspend_duration > 224 || k.cache_load_pending > 1 || k.cache_page > 1 || k.page_lock[0] > 1 ||
        k.page_lock[1] > 1 || k.program_base > 0xFFFFFF || k.program_page > 0x7FFF || k.dma_pending > 1 ||
        k.dma_source > 0xFFFFFF || k.dma_target > 0xFFFFFF || k.bus_enable > 1 || k.bus_reading > 1 ||
        k.bus_writing > 1 || k.bus_pending > 8 || k.bus_address > 0xFFFFFF)
        return false;
    for (int i = 0; i < 2; ++i)
        if (k.cached_address[i] > 0xFFFFFF) return false;
    for (int i = 0; i < 8; ++i)
        if (stack[i] > 0x7FFFFF) return false;
    return irq <= 1 && rem < CX4_MASTER_HZ && owed > -(int64_t(1) << 24) && owed <= int64_t(CX4_MASTER_HZ);
}

// Packs the chip, passes the block through the stream, then on a load unpacks it into locals and
// checks them before changing the chip. The structs are copied as raw bytes, so their layout is
// part of the format. last_time travels separately, through cx4_state_clock.
int cx4_state(Cx4* c, StateStream* s) {
    if (!c || !s) return 1;
    uint8_t block[CX4_STATE_SIZE];
    uint8_t* p = block;
    const uint8_t zero[4] = {};
    std::memcpy(p, c->cache, 1024), p += 1024;
    std::memcpy(p, c->dram, 3072), p += 3072;
    std::memcpy(p, &c->g, 112), p += 112;
    std::memcpy(p, &c->k, 80), p += 80;
    std::memcpy(p, zero, 4), p += 4;
    std::memcpy(p, c->stack, 32), p += 32;
    *p++ = c->irq_line;
    // The single byte before it puts this 64-bit value at offset 4325, which is unaligned, hence
    // memcpy.
    std::memcpy(p, &c->owed, 8), p += 8;
    std::memcpy(p, &c->remainder, 4);
    state_bytes(s, block, sizeof block);
    if (s->saving || !state_ok(s)) return state_ok(s);
    Cx4Regs g;
    Cx4Control k;
    uint32_t stack[8];
    int64_t owed;
    uint32_t rem;
    // 4096 skips the cache (1,024 bytes) and data RAM (3,072), which may hold any values and need
    // no check.
    p = block + 4096;
    std::memcpy(&g, p, 112), p += 112;
    std::memcpy(&k, p, 80), p += 80;
    const uint8_t* tail = p;
    p += 4;
    std::memcpy(stack, p, 32), p += 32;
    const uint8_t irq = *p++;
    std::memcpy(&owed, p, 8), p += 8;
    std::memcpy(&rem, p, 4);
    if (!state_valid(g, k, stack, irq, owed, rem, tail)) {
        state_stream_fail(s);
        return 0;
    }
    std::memcpy(c->cache, block, 1024);
    std::memcpy(c->dram, block + 1024, 3072);
    c->g = g;
    c->k = k;
    std::memcpy(c->stack, stack, 32);
    c->irq_line = irq;
    c->owed = owed;
    c->remainder = rem;
    return 1;
}

void cx4_state_clock(Cx4* c, StateStream* s) {
    if (!c || !s) return;
    state_u64(s, &c->last_time);
}

// --- accessors --------------------------------------------------------------------------

int cx4_locked(const Cx4* c) { return c ? c->k.lock : 0; }
uint64_t cx4_instruction_count(const Cx4* c) { return c ? c->instructions : 0; }
uint32_t cx4_start_count(const Cx4* c) { return c ? c->start_count : 0; }

uint32_t cx4_copy_starts(const Cx4* c, Cx4StartRecord* out, uint32_t n) {
    if (!c || !out) return 0;
    // Copies the newest entries, oldest first. With 5,000 starts and n = 10 it returns sequences
    // 4990 to 4999, beginning at slot 894.
    uint32_t have = c->start_count < 4096 ? c->start_count : 4096;
    if (n < have) have = n;
    for (uint32_t i = 0; i < have; ++i) out[i] = c->starts[(c->start_count - have + i) % 4096];
    return have;
}
