// The DMA unit's register file, general-purpose DMA and its state block.
// HDMA lives in core/hdma.cpp.
#include "core/dma.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "coproc/sdd1.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/core_internal.h"
#include "core/snes.h"
#include "ppu/ppu.h"

const uint8_t DMA_UNIT_BYTES[8] = {1, 2, 2, 4, 4, 4, 2, 4};
// Modes with a one- or two-byte unit repeat their pattern to fill four entries, so dma_step can
// cycle its index through 0 to 3 in every mode without consulting DMA_UNIT_BYTES.
const uint8_t DMA_UNIT_OFFSETS[8][4] = {
    {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
    {0, 1, 2, 3}, {0, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 1, 1},
};

// Shared by all units and left alone by dma_reset: the counters cap each kind of debug output for
// the whole process, and the hook survives a reset.
static struct {
    uint32_t cfg_lo_lines, cfg_hi_lines, cfg_bank_lines;
    uint32_t sdd1_arm_lines, channel_lines;
    uint32_t sdd1_byte_lines, cgram_lines;
    bool not_rom_reported;
    DmaVramHook vram_hook;
} s_dma;

static bool dma_debug() { return core_env_dma_debug(); }

DmaUnit* dma_create(Snes* s) {
    DmaUnit* d = static_cast<DmaUnit*>(std::calloc(1, sizeof(DmaUnit)));
    if (!d) return nullptr;
    d->owner = s;
    dma_reset(d);
    return d;
}

void dma_free(DmaUnit* d) { std::free(d); }

// Leaves owner untouched, so a unit can be reset while attached to its system. Clearing each
// channel first drops the active flags and the unit index; the register fields then go to all
// ones, which makes $43x0 read back as $FF.
void dma_reset(DmaUnit* d) {
    if (!d) return;
    d->hdma_pending = 0;
    d->countdown = 0;
    d->busy = 0;
    for (DmaChannel& c : d->channel) {
        c = DmaChannel{};
        c.b_addr = c.a_bank = c.ind_bank = c.rep_count = c.unused_byte = 0xFF;
        c.a_addr = c.size = c.table_addr = 0xFFFF;
        c.mode = 7;
        c.fixed = c.decrement = c.indirect = c.from_b = c.unused_bit = 1;
    }
}

// --- registers -----------------------------------------------------------------

uint8_t dma_read_register(DmaUnit* d, uint16_t addr) {
    // Bits 4-6 of the address pick the channel and bits 0-3 the register: $4325 is channel 2,
    // register 5, the low byte of size.
    const DmaChannel& c = d->channel[(addr >> 4) & 7];
    switch (addr & 0xF) {
    case 0x0:
        return uint8_t(c.mode | c.fixed << 3 | c.decrement << 4 | c.unused_bit << 5 | c.indirect << 6 |
                       c.from_b << 7);
    case 0x1: return c.b_addr;
    case 0x2: return uint8_t(c.a_addr);
    case 0x3: return uint8_t(c.a_addr >> 8);
    case 0x4: return c.a_bank;
    case 0x5: return uint8_t(c.size);
    case 0x6: return uint8_t(c.size >> 8);
    case 0x7: return c.ind_bank;
    case 0x8: return uint8_t(c.table_addr);
    case 0x9: return uint8_t(c.table_addr >> 8);
    case 0xA: return c.rep_count;
    case 0xB:
    case 0xF: return c.unused_byte;
    default: return 0;
    }
}

void dma_write_register(DmaUnit* d, uint16_t addr, uint8_t v) {
    const int k = (addr >> 4) & 7;
    const int r = addr & 0xF;
    DmaChannel& c = d->channel[k];
    switch (r) {
    case 0x0:
        c.mode = v & 7;
        c.fixed = (v >> 3) & 1;
        c.decrement = (v >> 4) & 1;
        c.unused_bit = (v >> 5) & 1;
        c.indirect = (v >> 6) & 1;
        c.from_b = (v >> 7) & 1;
        break;
    case 0x1: c.b_addr = v; break;
    case 0x2:
        // Each half of a 16-bit register is replaced on its own, so the two bytes can be written
        // in either order and the other half keeps its value.
        c.a_addr = uint16_t((c.a_addr & 0xFF00) | v);
        if (dma_debug() && s_dma.cfg_lo_lines < 40) {
            s_dma.cfg_lo_lines++;
            std::fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_lo)=$%02X -> aAdr=$%04X\n", k, r, v, c.a_addr);
        }
        break;
    case 0x3:
        c.a_addr = uint16_t((c.a_addr & 0x00FF) | v << 8);
        if (dma_debug() && s_dma.cfg_hi_lines < 40) {
            s_dma.cfg_hi_lines++;
            std::fprintf(stderr, "[DMA_CFG] ch%d $43%01X(aAdr_hi)=$%02X -> aAdr=$%04X\n", k, r, v, c.a_addr);
        }
        break;
    case 0x4: {
        uint8_t was = c.a_bank;
        c.a_bank = v;
        if (dma_debug() && s_dma.cfg_bank_lines < 40) {
            s_dma.cfg_bank_lines++;
            std::fprintf(stderr, "[DMA_CFG] ch%d $43%01X(bank)=$%02X (was $%02X) src=$%02X:%04X\n", k, 4, v, was, v,
                         c.a_addr);
        }
        break;
    }
    case 0x5: c.size = uint16_t((c.size & 0xFF00) | v); break;
    case 0x6: c.size = uint16_t((c.size & 0x00FF) | v << 8); break;
    case 0x7: c.ind_bank = v; break;
    case 0x8: c.table_addr = uint16_t((c.table_addr & 0xFF00) | v); break;
    case 0x9: c.table_addr = uint16_t((c.table_addr & 0x00FF) | v << 8); break;
    case 0xA: c.rep_count = v; break;
    case 0xB:
    case 0xF: c.unused_byte = v; break;
    default: break;  // $43xC-$43xE
    }
}

// --- starting transfers ----------------------------------------------------------

static bool lorom_board(const Snes* s) {
    return s && s->cart && (s->cart->type == CART_LOROM || s->cart->type == CART_DSP1);
}

bool dma_source_not_rom(uint8_t board_type, uint8_t from_b, uint8_t bank, uint16_t addr) {
    return (board_type == CART_LOROM || board_type == CART_DSP1) && !from_b && bank >= 0x80 && addr < 0x8000;
}

void dma_set_vram_hook(DmaVramHook hook) { s_dma.vram_hook = hook; }

// A channel becomes pending only when its bit goes from 0 to 1, so writing the same mask twice
// does not ask for the table start again. Clearing a bit also withdraws a pending start. The test
// has to read hdma_active before the end of the loop body overwrites it.
static void run_hdmaen(DmaUnit* d, uint8_t m) {
    for (int k = 0; k < 8; ++k) {
        DmaChannel& c = d->channel[k];
        const uint8_t bit = uint8_t(1u << k);
        if (m & bit) {
            if (!c.hdma_active) d->hdma_pending |= bit;
        } else {
            d->hdma_pending &= uint8_t(~bit);
        }
        c.hdma_active = (m & bit) ? 1 : 0;
    }
}

// For general DMA this only arms the channels and sets the timing; the bytes move in later
// dma_run_step calls. The channel registers must hold their final values by now, because the S-DD1
// and the VRAM hook are given them here.
void dma_run_channel(DmaUnit* d, uint8_t m, int hdma) {
    if (!d) return;
    if (hdma) {
        run_hdmaen(d, m);
        return;
    }
    Snes* s = d->owner;
    // Diagnostic only: the transfer still goes ahead. The flag limits it to one message per
    // process, for the first selected channel that matches.
    if (!s_dma.not_rom_reported && lorom_board(s)) {
        for (int k = 0; k < 8; ++k) {
            const DmaChannel& c = d->channel[k];
            if (!(m & (1 << k)) || c.from_b || c.a_bank < 0x80 || c.a_addr >= 0x8000) continue;
            s_dma.not_rom_reported = true;
            std::fprintf(stderr,
                         "[dma] channel %d armed from $%02X:%04X, which is not ROM on this cartridge (%u bytes to "
                         "$21%02X)\n",
                         k, c.a_bank, c.a_addr, unsigned(c.size), c.b_addr);
            break;
        }
    }
    // The mask replaces the earlier selection, so a channel missing from m stops being active. A
    // mask of 0 leaves the unit idle.
    for (int k = 0; k < 8; ++k) d->channel[k].dma_active = (m >> k) & 1;
    d->busy = m != 0;
    if (m) d->countdown += 16;

    Sdd1* sdd1 = (s && s->cart && s->cart->type == CART_SDD1) ? s->cart->sdd1 : nullptr;
    if (sdd1 && dma_debug() && s_dma.sdd1_arm_lines < 20) {
        s_dma.sdd1_arm_lines++;
        for (int k = 0; k < 8; ++k) {
            const DmaChannel& c = d->channel[k];
            if (!(m & (1 << k))) continue;
            std::fprintf(stderr,
                         "[DMA_SDD1_ARM] ch%d mode=%d bAdr=$%02X src=%02X:%04X size=$%04X r4800=$%02X r4801=$%02X\n",
                         k, c.mode, c.b_addr, c.a_bank, c.a_addr, c.size, sdd1_read_register(sdd1, 0x4800),
                         sdd1_read_register(sdd1, 0x4801));
        }
    }
    // Must happen before the first step, since dma_transfer_byte asks for each byte whether its
    // channel is armed. Only A-to-B transfers from banks $C0 and up qualify; others read the bus
    // normally.
    if (sdd1) {
        for (int k = 0; k < 8; ++k) {
            const DmaChannel& c = d->channel[k];
            if ((m & (1 << k)) && !c.from_b && c.a_bank >= 0xC0)
                sdd1_dma_arm(sdd1, uint8_t(k), uint32_t(c.a_bank) << 16 | c.a_addr, c.size);
        }
    }
    if (m && s && s->ppu) {
        for (int k = 0; k < 8; ++k) {
            const DmaChannel& c = d->channel[k];
            if (!(m & (1 << k))) continue;
            // Runs before any byte moves, so the hook sees the VRAM address from before the
            // transfer. A size of 0 is passed on as 65,536.
            if ((c.b_addr == 0x18 || c.b_addr == 0x19) && s_dma.vram_hook)
                s_dma.vram_hook(c.a_bank, c.a_addr, ppu_vram_address(s->ppu), c.size ? c.size : 65536u);
            bool watched = c.b_addr == 0x18 || c.b_addr == 0x19 || c.b_addr == 0x21 || c.b_addr == 0x22;
            if (watched && dma_debug() && s_dma.channel_lines < 50) {
                s_dma.channel_lines++;
                std::fprintf(stderr,
                             "[DMA_CH%d] mode=%d bAdr=$%02X src=%02X:%04X size=$%04X vmadd=$%04X fixed=%d dec=%d "
                             "fromB=%d\n",
                             k, c.mode, c.b_addr, c.a_bank, c.a_addr, c.size, ppu_vram_address(s->ppu), c.fixed,
                             c.decrement, c.from_b);
            }
        }
    }
}

// --- moving bytes ------------------------------------------------------------------

void dma_transfer_byte(DmaUnit* d, uint16_t a_addr, uint8_t a_bank, uint8_t b_reg, int channel) {
    Snes* s = d->owner;
    if (!s) return;
    Sdd1* sdd1 = (s->cart && s->cart->type == CART_SDD1) ? s->cart->sdd1 : nullptr;
    uint8_t v;
    // An armed channel takes its byte from the decompressor and ignores the A-bus address, though
    // dma_step still advances the address and count as for a plain copy.
    if (sdd1 && sdd1_dma_armed(sdd1, uint8_t(channel))) {
        v = sdd1_dma_decompress(sdd1, uint8_t(channel));
        if (dma_debug() && s_dma.sdd1_byte_lines < 30) {
            s_dma.sdd1_byte_lines++;
            std::fprintf(stderr, "[SDD1_DMA] ch%d bAdr=$%02X val=$%02X\n", channel, b_reg, v);
        }
    } else {
        const uint32_t full = uint32_t(a_bank) << 16 | a_addr;
        v = snes_read(s, full);
        if ((b_reg == 0x21 || b_reg == 0x22) && dma_debug() && s_dma.cgram_lines < 30) {
            s_dma.cgram_lines++;
            std::fprintf(stderr, "[DMA_CGRAM] ch%d bAdr=$%02X val=$%02X src=%02X:%04X fullAddr=%06X\n", channel, b_reg,
                         v, a_bank, a_addr, full);
        }
    }
    snes_bbus_write(s, b_reg, v);
}

bool dma_a_bus_unreachable(uint8_t bank, uint16_t addr) {
    if (bank & 0x40) return false;  // banks $40-$7F and $C0-$FF hold no registers
    return (addr >= 0x2100 && addr <= 0x21FF) || (addr >= 0x4300 && addr <= 0x437F) || addr == 0x420B ||
           addr == 0x420C;
}

// Each call either takes 2 off the countdown or moves one byte. A byte adds 6, so three waiting
// steps follow it and a byte comes every fourth step. A countdown of 1 goes to 0 rather than
// wrapping.
void dma_step(DmaUnit* d) {
    if (d->countdown != 0) {
        d->countdown = d->countdown >= 2 ? d->countdown - 2 : 0;
        return;
    }
    // The lowest active channel is found afresh each time, so it runs to its end before a higher
    // one starts. Finding none is what clears busy.
    int k = 0;
    while (k < 8 && !d->channel[k].dma_active) ++k;
    if (k == 8) {
        d->busy = 0;
        return;
    }
    DmaChannel& c = d->channel[k];
    // The sum wraps within 8 bits, which keeps it inside $21xx. In mode 1 with b_addr $18 the
    // bytes go to $18, $19, $18, $19.
    const uint8_t b = uint8_t(c.b_addr + DMA_UNIT_OFFSETS[c.mode & 7][c.unit_index & 3]);
    c.unit_index = uint8_t((c.unit_index + 1) & 3);
    // Marks register writes made during this byte as coming from DMA; it must return to the CPU
    // value afterwards, or later CPU writes would carry the wrong source.
    reg_write_source = REG_SRC_DMA;
    if (!c.from_b) {
        dma_transfer_byte(d, c.a_addr, c.a_bank, b, k);
    } else if (Snes* s = d->owner) {
        const uint8_t v = snes_bbus_read(s, b);
        // The A bus does not reach the B-bus window or the DMA registers
        // during a transfer: a write there is dropped. Without this a
        // transfer aimed at MDMAEN would start itself again from inside.
        if (!dma_a_bus_unreachable(c.a_bank, c.a_addr)) snes_write(s, uint32_t(c.a_bank) << 16 | c.a_addr, v);
    }
    reg_write_source = REG_SRC_CPU;
    d->countdown += 6;
    // Only the 16-bit address moves, never the bank: stepping up from $7E:FFFF continues at
    // $7E:0000.
    if (!c.fixed) c.a_addr = uint16_t(c.decrement ? c.a_addr - 1 : c.a_addr + 1);
    // Decrementing before the test gives size 0 its meaning of 65,536: the first byte wraps it to
    // 65,535 and the channel ends when it reaches 0 again.
    c.size = uint16_t(c.size - 1);
    if (c.size == 0) {
        c.unit_index = 0;
        c.dma_active = 0;
        d->countdown += 8;
    }
}

// The step that finds no active channel and clears busy still returns 1; the call after it returns
// 0.
uint8_t dma_run_step(DmaUnit* d) {
    if (!d || !d->busy) return 0;
    dma_step(d);
    return 1;
}

// Walks the channels in the order dma_step serves them, adding up when each one's turn comes,
// without changing the unit. With a null unit or an empty mask the cost is just the start.
void dma_plan_general(const DmaUnit* d, uint8_t m, uint64_t to_hdma, DmaGeneralPlan* plan) {
    *plan = DmaGeneralPlan{};
    uint64_t t = DMA_START_CYCLES;  // running time: when the next channel's turn comes
    for (int k = 0; d && k < 8; ++k) {
        const uint8_t bit = uint8_t(1u << k);
        if (!(m & bit)) continue;
        const DmaChannel& c = d->channel[k];
        uint32_t n = c.size ? c.size : 65536u;
        if (c.hdma_active) {
            if (t >= to_hdma) {
                // HDMA ended it before its turn: no time, no bytes.
                plan->cut |= bit;
                continue;
            }
            // Bytes that are over by the time HDMA runs.
            const uint64_t room = to_hdma - t;
            // With to_hdma 100 the first channel starts at 12 and has 88 cycles of room; 8 go to
            // the channel itself and 80 to bytes, so 10 fit. Less room than the channel overhead
            // gives 0 and avoids an unsigned wrap.
            const uint64_t fit = room >= DMA_CHANNEL_CYCLES ? (room - DMA_CHANNEL_CYCLES) / DMA_BYTE_CYCLES : 0;
            if (fit < n) {
                n = uint32_t(fit);
                plan->cut |= bit;
            }
        }
        plan->bytes[k] = n;
        if (n) plan->run |= bit;
        // A channel that got its turn pays its overhead even if no byte fitted, which delays the
        // channels after it.
        t += DMA_CHANNEL_CYCLES + uint64_t(DMA_BYTE_CYCLES) * n;
    }
    plan->cost = t;
}

// Carries out a plan from dma_plan_general in one go. The channel registers must not change
// between the two calls, because the remaining counts are worked out from the sizes found here.
void dma_run_general(DmaUnit* d, const DmaGeneralPlan* plan) {
    if (!d) return;
    // A cut channel runs with the count it gets to move and takes back
    // what is left afterwards.
    uint16_t left[8] = {};
    for (int k = 0; k < 8; ++k) {
        if (!(plan->cut & (1u << k))) continue;
        DmaChannel& c = d->channel[k];
        const uint32_t n = c.size ? c.size : 65536u;
        // Of 65,536 bytes with none moved, the remainder casts to 0, which again means 65,536. A
        // cut channel moves fewer than its full count, so the shortened size below always fits 16
        // bits.
        left[k] = uint16_t(n - plan->bytes[k]);
        if (plan->bytes[k]) c.size = uint16_t(plan->bytes[k]);
    }
    // The sizes must be shortened before this call, since arming hands them to the S-DD1 and the
    // VRAM hook.
    dma_run_channel(d, plan->run, 0);
    while (dma_run_step(d)) {
    }
    for (int k = 0; k < 8; ++k) {
        if (!(plan->cut & (1u << k))) continue;
        DmaChannel& c = d->channel[k];
        // Address registers are not restored, so they stay where the last moved byte left them,
        // while the count becomes the untransferred rest. Resetting unit_index makes a restarted
        // channel begin at the first unit offset.
        c.size = left[k];
        c.dma_active = 0;
        c.unit_index = 0;
    }
}

uint8_t dma_get_hdma_pending(DmaUnit* d) { return d ? d->hdma_pending : 0; }
void dma_set_hdma_pending(DmaUnit* d, uint8_t mask) {
    if (d) d->hdma_pending = mask;
}

// --- state block ---------------------------------------------------------------------

static void zeros(StateStream* s, size_t n) {
    uint8_t z[8] = {};
    while (n > 0) {
        size_t k = n < sizeof z ? n : sizeof z;
        std::memset(z, 0, sizeof z);
        state_bytes(s, z, k);
        n -= k;
    }
}

// The order and the filler bytes follow the 26-byte record exactly; moving one call would shift
// every later field in existing states.
static void state_channel(DmaChannel* c, StateStream* s) {
    state_u8(s, &c->b_addr);
    zeros(s, 1);
    state_u16(s, &c->a_addr);
    state_u8(s, &c->a_bank);
    zeros(s, 1);
    state_u16(s, &c->size);
    state_u8(s, &c->ind_bank);
    zeros(s, 1);
    state_u16(s, &c->table_addr);
    state_u8(s, &c->rep_count);
    state_u8(s, &c->unused_byte);
    state_u8(s, &c->dma_active);
    state_u8(s, &c->hdma_active);
    state_u8(s, &c->mode);
    state_u8(s, &c->fixed);
    state_u8(s, &c->decrement);
    state_u8(s, &c->indirect);
    state_u8(s, &c->from_b);
    state_u8(s, &c->unused_bit);
    state_u8(s, &c->do_transfer);
    state_u8(s, &c->terminated);
    state_u8(s, &c->unit_index);
    zeros(s, 1);
}

// Loaded bytes index the unit tables and steer the walkers: keep each in
// its range, flags as 0 or 1.
static void clamp_channel(DmaChannel* c) {
    c->mode &= 7;
    c->unit_index &= 3;
    for (uint8_t* f : {&c->dma_active, &c->hdma_active, &c->fixed, &c->decrement, &c->indirect, &c->from_b,
                       &c->unused_bit, &c->do_transfer, &c->terminated})
        *f = *f ? 1 : 0;
    c->zero0 = c->zero1 = c->zero2 = c->zero3 = 0;
}

// Eight channels take 208 bytes; the tail adds 8 in the old form and 14 in the new, giving 216 and
// 222. Saving and loading run the same calls, so both directions keep one layout.
int dma_state_form(DmaUnit* d, StateStream* s, bool old_form) {
    // Loads go through a copy so that a short stream changes nothing.
    DmaUnit tmp = *d;
    for (DmaChannel& c : tmp.channel) state_channel(&c, s);
    if (old_form) {
        state_u32(s, &tmp.countdown);
        state_u8(s, &tmp.busy);
        zeros(s, 3);
    } else {
        zeros(s, 2);
        state_u32(s, &tmp.countdown);
        state_u8(s, &tmp.busy);
        zeros(s, 7);
    }
    // A save ends here, and so does a short load, before anything is copied back into the unit.
    if (s->saving || !state_ok(s)) return state_ok(s);
    for (DmaChannel& c : tmp.channel) clamp_channel(&c);
    tmp.busy = tmp.busy ? 1 : 0;
    // Neither form stores hdma_pending: an old-form load clears it, while a new-form load keeps
    // the value the unit already had. The owner pointer is not copied back either.
    if (old_form) tmp.hdma_pending = 0;
    for (int k = 0; k < 8; ++k) d->channel[k] = tmp.channel[k];
    d->countdown = tmp.countdown;
    d->busy = tmp.busy;
    d->hdma_pending = tmp.hdma_pending;
    return 1;
}

// Requires both the tag and the little-endian length that follows it. A new-form block written
// here has zero filler 216 bytes in, so it cannot match the tag. Saving, or a stream that cannot
// peek, selects the new form.
bool dma_state_is_old_form(StateStream* s) {
    if (s->saving || !s->peek) return false;
    uint8_t b[8];
    if (!s->peek(s, DMA_STATE_OLD_SIZE, b, sizeof b)) return false;
    uint32_t size = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    return std::memcmp(b, "PPU0", 4) == 0 && size == 66656;
}

int dma_state(DmaUnit* d, StateStream* s) { return dma_state_form(d, s, dma_state_is_old_form(s)); }
