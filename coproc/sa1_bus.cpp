// SA-1: its own bus as its core sees it, and the two register files.
#include "coproc/sa1_internal.h"

// Decodes each 24-bit address from the SA-1 core to I-RAM, BW-RAM, the bitmap view, ROM or
// registers. Extra cycles gather in c->wait, which sa1_run clears before a step and charges after
// it. Register accesses on that bus go through sa1_reg_read and sa1_reg_write, while
// sa1_scpu_reg_write takes the S-CPU's writes. The two sides meet in the flag bytes of c->reg,
// where one side raises a request and the other acknowledges it. c->bus keeps the last byte moved,
// which is the answer where nothing is mapped.
static inline bool is_vector(uint32_t a) {
    return (a & 0xFFFE) == 0xFFEA || (a & 0xFFFE) == 0xFFEE || (a & 0xFFFE) == 0xFFFA || (a & 0xFFFE) == 0xFFFE;
}

// Block 5 and address 0x7010 give 0xA000 + 0x1010 = 0xB010. With the bitmap window on, callers use
// the same number as a pixel index instead of a byte offset.
static inline uint32_t sa1_window_offset(const Sa1* c, uint32_t a) {
    return uint32_t(c->reg[SA1R_SA1_BW_BLOCK]) * 0x2000 + (a & 0x1FFF);
}

uint8_t sa1_core_read(void* user, uint32_t addr24) {
    Sa1* c = static_cast<Sa1*>(user);
    const uint32_t bank = (addr24 >> 16) & 0xFF, a = addr24 & 0xFFFF;
    uint8_t v;
    // While sa1_run has marked an interrupt for this step, vector fetches come from the registers
    // the S-CPU filled, not from ROM. The low address bit picks the low or high byte.
    if (bank == 0 && c->override && is_vector(a)) {
        v = c->reg[(c->override == 1 ? SA1R_NMI_VEC : SA1R_IRQ_VEC) + (a & 1)];
    } else if (!(bank & 0x40)) {
        if (a < 0x0800 || (a >= 0x3000 && a < 0x3800)) {
            v = c->iram[a & 0x7FF];
        } else if (a >= 0x8000) {
            // The bool adds one cycle when the S-CPU's last access was to ROM, and nothing
            // otherwise.
            c->wait += sa1_snes_on_rom(c);
            v = sa1_mmc_read(c, addr24, c->bus);
        } else if (a >= 0x6000) {
            c->wait += 1;
            v = c->reg[SA1R_BITMAP_WIN] ? sa1_bitmap_read(c, sa1_window_offset(c, a))
                                        : sa1_bw_read(c, sa1_window_offset(c, a));
        } else if (a >= 0x2200 && a < 0x2400) {
            v = sa1_reg_read(c, uint16_t(a));
        } else {
            c->wait += sa1_snes_on_rom(c);
            v = c->bus;
        }
    } else if (bank < 0x60) {
        c->wait += 1;
        v = sa1_bw_read(c, addr24 - 0x400000);
    } else if (bank < 0x70) {
        c->wait += 1;
        v = sa1_bitmap_read(c, addr24 - 0x600000);
    } else if (bank >= 0xC0) {
        c->wait += sa1_snes_on_rom(c);
        v = sa1_mmc_read(c, addr24, c->bus);
    } else {
        c->wait += sa1_snes_on_rom(c);
        v = c->bus;
    }
    // Stored last because the ROM reads and unmapped cases above still need the previous byte as
    // open bus.
    c->bus = v;
    return v;
}

void sa1_core_write(void* user, uint32_t addr24, uint8_t value) {
    Sa1* c = static_cast<Sa1*>(user);
    const uint32_t bank = (addr24 >> 16) & 0xFF, a = addr24 & 0xFFFF;
    // The byte reaches the bus even if the write is then refused or hits nothing.
    c->bus = value;
    if (!(bank & 0x40)) {
        if (a < 0x0800 || (a >= 0x3000 && a < 0x3800)) {
            // Each enable bit guards 256 bytes: 0x3456 is page 4, so bit 4 must be set for
            // iram[0x456] to change. A refused write is dropped silently.
            if (c->reg[SA1R_SA1_IRAM_WE] >> ((a >> 8) & 7) & 1) c->iram[a & 0x7FF] = value;
        } else if (a >= 0x8000) {
            // ROM ignores the write, but the access can still cost the wait.
            c->wait += sa1_snes_on_rom(c);
        } else if (a >= 0x6000) {
            c->wait += 1;
            if (c->reg[SA1R_BITMAP_WIN]) sa1_bitmap_write(c, sa1_window_offset(c, a), value);
            else sa1_bw_protected_write(c, sa1_window_offset(c, a), value);
        } else if (a >= 0x2200 && a < 0x2400) {
            sa1_reg_write(c, uint16_t(a), value);
        }
    } else if (bank < 0x60) {
        c->wait += 1;
        sa1_bw_protected_write(c, addr24 - 0x400000, value);
    } else if (bank < 0x70) {
        c->wait += 1;
        sa1_bitmap_write(c, addr24 - 0x600000, value);
    } else if (bank >= 0xC0) {
        c->wait += sa1_snes_on_rom(c);
    }
}

uint8_t sa1_reg_read(Sa1* c, uint16_t addr) {
    switch (addr) {
    case 0x2301:
        // The flags are stored as 0 or 1, so the shifts drop them into bits 4 to 7. Message 3 with
        // only the timer flag up reads as 0x43.
        return uint8_t((c->reg[SA1R_MSG_IN] & 15) | c->reg[SA1R_F_NMI] << 4 | c->reg[SA1R_F_DMA] << 5 |
                       c->reg[SA1R_F_TIMER] << 6 | c->reg[SA1R_F_SA1_IRQ] << 7);
    case 0x2302:
        // Reading this register freezes both counters, so the reads of 0x2303 to 0x2305 that
        // follow belong to one moment. H is latched in dots, four ticks each: h = 1000 gives 250.
        sa1_w16(c, SA1R_LATCH_H, uint16_t(c->h >> 2));
        sa1_w16(c, SA1R_LATCH_V, c->v);
        return c->reg[SA1R_LATCH_H];
    case 0x2303:
        return c->reg[SA1R_LATCH_H + 1];
    case 0x2304:
        return c->reg[SA1R_LATCH_V];
    case 0x2305:
        return c->reg[SA1R_LATCH_V + 1];
    case 0x2306:
    case 0x2307:
    case 0x2308:
    case 0x2309:
    case 0x230A:
        return c->reg[SA1R_MATH_RESULT + (addr - 0x2306)];
    case 0x230B:
        return uint8_t(c->reg[SA1R_MATH_OVER] << 7);
    case 0x230C:
    case 0x230D:
        return sa1_vbd_read(c, addr);
    default:
        return 0xFF;
    }
}

static void reset_release(Sa1* c) {
    CpuCore* k = c->core;
    // Must come first, so that the start address and cleared state set below are not overwritten
    // by the core's own reset.
    cpu_reset(k);
    k->pc = sa1_r16(c, SA1R_RESET_VEC);
    k->pb = 0;
    k->db = 0;
    k->waiting = 0;
    k->stopped = 0;
    // The SA-1 program starts with all of I-RAM write-protected against itself and has to open
    // pages through 0x222A.
    c->reg[SA1R_SA1_IRAM_WE] = 0;
}

void sa1_scpu_reg_write(Sa1* c, uint16_t addr, uint8_t v) {
    switch (addr) {
    case 0x2200: {
        // Compares against the old hold bit, so it has to run before the next line replaces it.
        // Only the change from held to released restarts the core; writing 0 twice resets once.
        if (c->reg[SA1R_HOLD] && !(v & 0x20)) reset_release(c);
        c->reg[SA1R_HOLD] = (v >> 5) & 1;
        c->reg[SA1R_MSG_IN] = v & 15;
        c->reg[SA1R_NMI_BIT] = (v >> 4) & 1;
        c->reg[SA1R_WAIT] = (v >> 6) & 1;
        c->reg[SA1R_IRQ_BIT] = v >> 7;
        // Only ever raises the flag. Writing bit 7 as 0 leaves a pending request up until the SA-1
        // clears it through 0x220B.
        if (v & 0x80) c->reg[SA1R_F_SA1_IRQ] = 1;
        // One NMI per rising flag: the core takes a pending NMI before any
        // instruction, so a request left up would never let the handler
        // reach the write that clears the flag.
        if ((v & 0x10) && !c->reg[SA1R_F_NMI]) {
            c->reg[SA1R_F_NMI] = 1;
            // With NMI disabled the flag stays up, and the write to 0x220A that enables it
            // delivers the request.
            if (c->reg[SA1R_NMI_EN]) c->core->nmi_request = 1;
        }
        break;
    }
    case 0x2201:
        c->reg[SA1R_SCPU_IRQ_EN] = v >> 7;
        c->reg[SA1R_CDMA_IRQ_EN] = (v >> 5) & 1;
        break;
    case 0x2202:
        if (v & 0x80) c->reg[SA1R_F_SCPU_IRQ] = 0;
        if (v & 0x20) c->reg[SA1R_F_CDMA_IRQ] = 0;
        break;
    case 0x2203:
    case 0x2204:
    case 0x2205:
    case 0x2206:
    case 0x2207:
    case 0x2208:
        // The reset, NMI and IRQ vectors lie next to each other in the block, so one index serves
        // all six bytes: 0x2206 lands on the high byte of the NMI vector.
        c->reg[SA1R_RESET_VEC + (addr - 0x2203)] = v;
        break;
    case 0x2220:
    case 0x2221:
    case 0x2222:
    case 0x2223:
        c->reg[SA1R_PROJ + (addr - 0x2220)] = v >> 7;
        c->reg[SA1R_BLOCK + (addr - 0x2220)] = v & 7;
        break;
    case 0x2224:
        c->reg[SA1R_SCPU_BW_BLOCK] = v & 0x1F;
        break;
    case 0x2226:
        c->reg[SA1R_SCPU_BW_WE] = v >> 7;
        break;
    case 0x2228:
        c->reg[SA1R_PROTECT] = v & 15;
        break;
    case 0x2229:
        c->reg[SA1R_SCPU_IRAM_WE] = v;
        break;
    default:
        // The DMA registers can be written from both sides and share one handler.
        if (addr >= 0x2231 && addr <= 0x2237) sa1_write_dma_register(c, addr, v);
        break;
    }
}

void sa1_reg_write(Sa1* c, uint16_t addr, uint8_t v) {
    if (addr >= 0x2240 && addr <= 0x224F) {
        sa1_type2_write(c, addr, v);
        return;
    }
    switch (addr) {
    case 0x2209:
        c->reg[SA1R_MSG_OUT] = v & 15;
        c->reg[SA1R_NMI_SUB] = (v >> 4) & 1;
        c->reg[SA1R_IRQ_SUB] = (v >> 6) & 1;
        c->reg[SA1R_TO_SCPU_BIT] = v >> 7;
        if (v & 0x80) c->reg[SA1R_F_SCPU_IRQ] = 1;
        break;
    case 0x220A: {
        const uint8_t was = c->reg[SA1R_NMI_EN];
        c->reg[SA1R_IRQ_EN] = v >> 7;
        c->reg[SA1R_TIMER_EN] = (v >> 6) & 1;
        c->reg[SA1R_DMA_EN_IRQ] = (v >> 5) & 1;
        c->reg[SA1R_NMI_EN] = (v >> 4) & 1;
        // Delivers an NMI that arrived while disabled. Testing the old enable keeps repeated
        // writes of the same value from requesting it again.
        if (!was && c->reg[SA1R_NMI_EN] && c->reg[SA1R_F_NMI]) c->core->nmi_request = 1;
        break;
    }
    case 0x220B:
        // Writing 1 acknowledges. Clearing the NMI flag also lets the next write to 0x2200 raise a
        // new NMI.
        if (v & 0x10) c->reg[SA1R_F_NMI] = 0;
        if (v & 0x20) c->reg[SA1R_F_DMA] = 0;
        if (v & 0x40) c->reg[SA1R_F_TIMER] = 0;
        if (v & 0x80) c->reg[SA1R_F_SA1_IRQ] = 0;
        break;
    case 0x220C:
    case 0x220D:
    case 0x220E:
    case 0x220F:
        c->reg[SA1R_SUB_NMI_VEC + (addr - 0x220C)] = v;
        break;
    case 0x2210:
        c->reg[SA1R_LINEAR] = v >> 7;
        c->reg[SA1R_V_EN] = (v >> 1) & 1;
        c->reg[SA1R_H_EN] = v & 1;
        break;
    case 0x2211:
        c->h = 0;
        c->v = 0;
        break;
    case 0x2212:
    case 0x2213:
    case 0x2214:
    case 0x2215:
        // V compare follows H compare in the block, so 0x2214 and 0x2215 reach SA1R_VCMP.
        c->reg[SA1R_HCMP + (addr - 0x2212)] = v;
        break;
    case 0x2225:
        c->reg[SA1R_BITMAP_WIN] = v >> 7;
        c->reg[SA1R_SA1_BW_BLOCK] = v & 0x7F;
        break;
    case 0x2227:
        c->reg[SA1R_SA1_BW_WE] = v >> 7;
        break;
    case 0x222A:
        c->reg[SA1R_SA1_IRAM_WE] = v;
        break;
    case 0x2230:
        c->reg[SA1R_DMA_ON] = v >> 7;
        c->reg[SA1R_DMA_PRIO] = (v >> 6) & 1;
        c->reg[SA1R_DMA_CONV] = (v >> 5) & 1;
        c->reg[SA1R_DMA_TYPE1] = (v >> 4) & 1;
        c->reg[SA1R_DMA_TO_BW] = (v >> 2) & 1;
        c->reg[SA1R_DMA_DEVICE] = v & 3;
        // Switching DMA off restarts type-2 conversion at the first row of the first tile.
        if (!(v & 0x80)) c->conv_line = 0;
        break;
    case 0x2238:
    case 0x2239:
        c->reg[SA1R_DMA_COUNT + (addr - 0x2238)] = v;
        break;
    case 0x223F:
        c->reg[SA1R_BITMAP_2BPP] = v >> 7;
        break;
    case 0x2250:
    case 0x2251:
    case 0x2252:
    case 0x2253:
    case 0x2254:
        sa1_math_write(c, addr, v);
        break;
    case 0x2258:
    case 0x2259:
    case 0x225A:
    case 0x225B:
        sa1_vbd_write(c, addr, v);
        break;
    default:
        if (addr >= 0x2231 && addr <= 0x2237) sa1_write_dma_register(c, addr, v);
        break;
    }
}
