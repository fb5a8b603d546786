// HDMA: per-line table walks of the channels enabled in HDMAEN, and the
// pointer-based walker of the generic frame driver.
#include <cstring>

#include "core/bus.h"
#include "core/cart.h"
#include "core/dma.h"
#include "core/guest_helpers.h"
#include "core/snes.h"
#include "ppu/ppu.h"

// Table reads go through the bus, so a table may lie in any mapped memory. With no owner the
// result is 0, which fetch_entry takes as the end of the table.
static uint8_t table_byte(DmaUnit* d, uint8_t bank, uint16_t addr) {
    return d->owner ? snes_read(d->owner, uint32_t(bank) << 16 | addr) : 0;
}

// Loads the next table entry and leaves table_addr just past its header. In direct mode the data
// bytes follow there; in indirect mode the next entry does, and size holds the data address. A
// zero count ends the channel until its table is started again, and no indirect address is read
// for it.
static void fetch_entry(DmaUnit* d, DmaChannel& c) {
    c.rep_count = table_byte(d, c.a_bank, c.table_addr);
    c.table_addr = uint16_t(c.table_addr + 1);
    c.terminated = c.rep_count == 0;
    if (c.indirect && c.rep_count != 0) {
        uint8_t lo = table_byte(d, c.a_bank, c.table_addr);
        uint8_t hi = table_byte(d, c.a_bank, uint16_t(c.table_addr + 1));
        c.size = uint16_t(lo | hi << 8);
        c.table_addr = uint16_t(c.table_addr + 2);
    }
    c.do_transfer = !c.terminated;
}

// The channel's unit for this line, from the indirect address or the table.
static void write_unit(DmaUnit* d, DmaChannel& c, int k) {
    const uint8_t mode = c.mode & 7;
    const uint8_t n = DMA_UNIT_BYTES[mode];
    // Tags the register writes of this unit as HDMA; the tag must go back to the CPU afterwards,
    // or later CPU writes would carry it.
    reg_write_source = REG_SRC_HDMA;
    for (uint8_t j = 0; j < n; ++j) {
        const uint8_t b = uint8_t(c.b_addr + DMA_UNIT_OFFSETS[mode][j]);
        if (c.indirect) {
            dma_transfer_byte(d, c.size, c.ind_bank, b, k);
            c.size = uint16_t(c.size + 1);
        } else {
            dma_transfer_byte(d, c.table_addr, c.a_bank, b, k);
            c.table_addr = uint16_t(c.table_addr + 1);
        }
    }
    reg_write_source = REG_SRC_CPU;
}

// Clears the pending bit first, so a channel enabled in mid-frame spends one line here and
// transfers from the next.
static void start_table(DmaUnit* d, DmaChannel& c, int k) {
    d->hdma_pending &= uint8_t(~(1u << k));
    c.table_addr = c.a_addr;
    fetch_entry(d, c);
    c.unit_index = 0;
}

void hdma_init_frame(DmaUnit* d) {
    if (!d) return;
    for (int k = 0; k < 8; ++k) {
        DmaChannel& c = d->channel[k];
        if (c.hdma_active) start_table(d, c, k);
    }
}

void hdma_run_line(DmaUnit* d) {
    if (!d) return;
    for (int k = 0; k < 8; ++k) {
        DmaChannel& c = d->channel[k];
        if (!c.hdma_active) continue;
        if (d->hdma_pending & (1u << k)) {
            // Enabled since the last line: this line only loads the table start.
            start_table(d, c, k);
            continue;
        }
        if (c.terminated) continue;
        if (c.do_transfer) write_unit(d, c, k);
        // Bit 7 of the decremented count decides whether the next line transfers. Count $03 writes
        // once and then idles for two lines; $83 writes on three lines, passing $82 and $81 before
        // $80 ends the entry. Count $80 drops to $7F, so it writes once and lasts 128 lines.
        c.rep_count = uint8_t(c.rep_count - 1);
        c.do_transfer = (c.rep_count >> 7) & 1;
        // The next entry is loaded at the end of this line, and fetch_entry overrides the
        // do_transfer value set just above.
        if ((c.rep_count & 0x7F) == 0) fetch_entry(d, c);
    }
}

// Repeats the writes the channels are due to make at their present position without advancing
// them. write_unit moves the data address, so the whole channel is restored from a copy
// afterwards.
void hdma_replay_line(DmaUnit* d) {
    if (!d) return;
    for (int k = 0; k < 8; ++k) {
        DmaChannel& c = d->channel[k];
        if (!c.hdma_active || c.terminated || !c.do_transfer) continue;
        const DmaChannel saved = c;
        write_unit(d, c, k);
        c = saved;
    }
}

// An estimate from the channel setup alone: each active channel is charged a full unit on all 224
// lines, whatever its table says. One direct channel with a one-byte unit costs (8 + 8) * 224 +
// 4160 = 7744.
uint32_t hdma_frame_cost(const DmaUnit* d) {
    if (!d) return 0;
    uint32_t per_line = 0;
    bool any = false;
    for (const DmaChannel& c : d->channel) {
        if (!c.hdma_active) continue;
        any = true;
        per_line += 8u * DMA_UNIT_BYTES[c.mode & 7] + 16u * (c.indirect ? 1u : 0u);
    }
    if (!any) return 0;
    return (per_line + 8) * 224 + 4160;
}

// --- pointer walker ------------------------------------------------------------------

// Host pointer of bank:addr with the extent of the memory it lies in; null
// when it is neither work RAM nor the ROM image.
static const uint8_t* host_pointer(uint8_t bank, uint16_t addr, const uint8_t** begin, const uint8_t** end) {
    const uint8_t* p;
    if ((bank & 0xFE) == 0x7E) p = &g_ram[(uint32_t(bank & 1) << 16) | addr];
    else if (!(bank & 0x40) && addr <= 0x1FFF) p = &g_ram[addr];
    else p = snes_rom_pointer(uint32_t(bank) << 16 | addr);
    // The range is found from the pointer itself, because snes_rom_pointer can also answer memory
    // outside the ROM image, such as its zero page; that ends in null here.
    if (p >= g_ram && p < g_ram + SNES_WRAM_SIZE) {
        *begin = g_ram;
        *end = g_ram + SNES_WRAM_SIZE;
        return p;
    }
    const Cartridge* c = g_snes ? g_snes->cart : nullptr;
    if (c && c->rom && p >= c->rom && p < c->rom + c->rom_size) {
        *begin = c->rom;
        *end = c->rom + c->rom_size;
        return p;
    }
    return nullptr;
}

// Leaves a null ptr, which hdma_cursor_line reads as an ended channel, when the channel is off or
// its table has no host memory.
void hdma_cursor_init(HdmaCursor* cur, const DmaChannel* ch) {
    if (!cur) return;
    *cur = HdmaCursor{};
    if (g_snes) snes_set_hdma_in_engine(g_snes, false);
    if (!ch || !ch->hdma_active) return;
    const uint8_t* begin = nullptr;
    cur->ptr = host_pointer(ch->a_bank, ch->a_addr, &begin, &cur->ptr_end);
    // Zero lines left makes the first hdma_cursor_line call fetch an entry.
    cur->count = 0;
    cur->flags = uint8_t((ch->indirect ? 0x40 : 0) | (ch->mode & 7));
    cur->b_addr = ch->b_addr;
    cur->ind_bank = ch->ind_bank;
}

// Next byte of a walker pointer; false (and the channel ended) past its memory.
static bool take(HdmaCursor* cur, const uint8_t** p, const uint8_t* end, uint8_t* out) {
    // Clearing cur->ptr ends the channel even when the pointer that ran out is the indirect one.
    if (!*p || *p >= end) {
        cur->ptr = nullptr;
        return false;
    }
    *out = **p;
    ++*p;
    return true;
}

void hdma_cursor_line(HdmaCursor* cur) {
    if (!cur || !cur->ptr) return;
    uint8_t count = uint8_t(cur->count);
    // A non-repeating entry with lines left only counts down. Count $03 writes on its first line
    // and stores 2, then two calls pass through here before the next fetch.
    if ((count & 0x7F) != 0 && !(count & 0x80)) {
        cur->count = int8_t(count - 1);
        return;
    }
    // Unlike hdma_run_line, the walker fetches an entry at the start of the line that first uses
    // it.
    if ((count & 0x7F) == 0) {
        if (!take(cur, &cur->ptr, cur->ptr_end, &count)) return;
        if (count == 0) {
            cur->ptr = nullptr;
            return;
        }
        if (cur->flags & 0x40) {
            uint8_t lo, hi;
            if (!take(cur, &cur->ptr, cur->ptr_end, &lo) || !take(cur, &cur->ptr, cur->ptr_end, &hi)) return;
            cur->ind_ptr = host_pointer(cur->ind_bank, uint16_t(lo | hi << 8), &cur->ind_begin, &cur->ind_end);
            if (!cur->ind_ptr) {
                cur->ptr = nullptr;
                return;
            }
        }
    }
    const uint8_t mode = cur->flags & 7;
    Ppu* ppu = g_snes ? g_snes->ppu : nullptr;
    reg_write_source = REG_SRC_HDMA;
    for (uint8_t j = 0; j < DMA_UNIT_BYTES[mode]; ++j) {
        uint8_t v;
        bool ok = (cur->flags & 0x40) ? take(cur, &cur->ind_ptr, cur->ind_end, &v)
                                      : take(cur, &cur->ptr, cur->ptr_end, &v);
        if (!ok) break;
        // The byte is consumed even without a PPU, so the cursor keeps its place in the table.
        if (ppu) ppu_write_register(ppu, uint8_t(cur->b_addr + DMA_UNIT_OFFSETS[mode][j]), v);
    }
    reg_write_source = REG_SRC_CPU;
    // A channel that ended during the unit keeps its old count, which no longer matters once ptr
    // is null.
    if (cur->ptr) cur->count = int8_t(count - 1);
}
