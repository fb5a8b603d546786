// S-DD1: bank mapping, registers, DMA observation and arming, DMA-time and
// CPU-read decompression, the state block and the buffer operations.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coproc/sdd1_internal.h"

// Maps ROM through four bank registers and hands out decompressed data to DMA and to CPU reads. A
// channel counts as enabled when its bit is set in both r4800 and r4801. For DMA, sdd1_dma_arm
// records the source and size, then sdd1_dma_decompress returns one byte per call; for CPU reads,
// sdd1_observe_dma_register collects an address and count that sdd1_cpu_read matches. Both paths
// decode a whole block on the first byte into a heap buffer owned by the chip, and clear the
// channel's r4801 bit after the last. The buffer operations at the end decode straight into the
// caller's memory.
Sdd1* sdd1_create(uint8_t* rom, uint32_t rom_size, uint8_t*, uint32_t) {
    // Zeroed memory makes all buffer pointers null, so the release functions work from the start.
    // The bank registers get their values 0, 1, 2, 3 from sdd1_reset.
    Sdd1* c = static_cast<Sdd1*>(std::calloc(1, sizeof(Sdd1)));
    if (!c) return nullptr;
    c->rom = rom;
    // A missing ROM gets size 0, so offset checks fail. The ROM stays the caller's: sdd1_free does
    // not release it.
    c->rom_size = rom ? rom_size : 0;
    return c;
}

// Drops only the buffer. The armed, valid, cursor and remaining fields keep their values, so
// callers set those themselves.
static void release_channel(Sdd1Channel* ch) {
    std::free(ch->buffer);
    ch->buffer = nullptr;
    ch->size = 0;
    ch->pos = 0;
}

// Keeps the address, count and enabled fields, so a window can be decoded again without the
// registers being rewritten.
static void release_window(Sdd1Window* w) {
    std::free(w->buffer);
    w->buffer = nullptr;
    w->size = 0;
    w->pos = 0;
}

void sdd1_free(Sdd1* c) {
    if (!c) return;
    for (int i = 0; i < 8; ++i) {
        release_channel(&c->ch[i]);
        release_window(&c->win[i]);
    }
    std::free(c);
}

void sdd1_reset(Sdd1* c) {
    if (!c) return;
    c->r4800 = c->r4801 = 0;
    c->r4804 = 0;
    // With 0, 1, 2, 3 the four 1 MB slots show the first 4 MB of ROM in order.
    c->r4805 = 1;
    c->r4806 = 2;
    c->r4807 = 3;
    for (int i = 0; i < 8; ++i) {
        // Buffers are freed before the structures are overwritten below, as that would lose the
        // pointers.
        release_channel(&c->ch[i]);
        release_window(&c->win[i]);
        c->ch[i] = Sdd1Channel{};
        c->win[i] = Sdd1Window{};
    }
}

// Nothing here depends on time; decoding happens inside the calls that ask for data.
void sdd1_run(Sdd1*, uint64_t) {}

// --- mapping ------------------------------------------------------------------------------

static inline uint8_t bank_register(const Sdd1* c, uint32_t w) {
    const uint8_t r[4] = {c->r4804, c->r4805, c->r4806, c->r4807};
    return r[w & 3];
}

// Address bits 20 and 21 pick the register, whose low four bits replace the megabyte number. With
// r4805 = 6, address 0xD23456 becomes 0x623456.
static inline uint32_t mmc_linear(const Sdd1* c, uint32_t addr24) {
    return uint32_t(bank_register(c, addr24 >> 20) & 0x0F) << 20 | (addr24 & 0xFFFFF);
}

uint32_t sdd1_mmc_offset(Sdd1* c, uint32_t addr24) {
    if (!c || !c->rom || !c->rom_size) return SDD1_NO_OFFSET;
    addr24 &= 0xFFFFFF;
    const uint32_t off = mmc_linear(c, addr24);
    const uint32_t page = addr24 & 0xFFF000;
    if (sdd1_mmc_map_trace() && (page == 0xC20000 || page == 0xC2D000 || page == 0xCA6000))
        std::fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n", addr24, off, c->r4804,
                     c->r4805, c->r4806, c->r4807);
    return off < c->rom_size ? off : SDD1_NO_OFFSET;
}

// Reads past the ROM's end give 0. The chip pointer must not be null here; sdd1_mmc_read makes
// that check for outside callers.
uint8_t sdd1_mmc_byte(Sdd1* c, uint32_t addr24) {
    const uint32_t off = mmc_linear(c, addr24);
    const bool inside = c->rom && off < c->rom_size;
    const uint8_t v = inside ? c->rom[off] : 0;
    if (sdd1_debug() && sdd1_trace_take(SDD1T_MMC_READ))
        std::fprintf(stderr,
                     "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X r4805=%02X "
                     "r4806=%02X r4807=%02X)\n",
                     addr24, off, c->rom_size, inside ? v : 0xFF, c->r4804, c->r4805, c->r4806, c->r4807);
    return v;
}

uint8_t sdd1_source_byte(Sdd1* c, uint32_t addr24) { return sdd1_mmc_byte(c, addr24); }

uint8_t sdd1_mmc_read(Sdd1* c, uint32_t addr24) { return c ? sdd1_mmc_byte(c, addr24 & 0xFFFFFF) : 0; }

uint32_t sdd1_lorom_offset(Sdd1* c, uint8_t bank, uint16_t addr) {
    // Only the upper half of banks with bit 6 clear is mapped this way.
    if (!c || !c->rom || !c->rom_size || addr < 0x8000 || (bank & 0x40)) return SDD1_NO_OFFSET;
    uint32_t b = bank & 0x7F;
    const uint8_t control = (bank & 0x80) ? c->r4807 : c->r4805;
    // Bit 7 of r4805, or of r4807 for banks 0x80 and up, folds banks 0x20-0x3F onto 0x00-0x1F.
    // Address 0x8010 in bank 0x25 then gives 0x28010 instead of 0x128010.
    if ((bank & 0x20) && (control & 0x80)) b = bank & 0x1F;
    const uint32_t off = b << 15 | (addr & 0x7FFF);
    return off < c->rom_size ? off : SDD1_NO_OFFSET;
}

// --- registers ----------------------------------------------------------------------------

uint8_t sdd1_read_register(Sdd1* c, uint16_t addr) {
    if (!c) return 0;
    switch (addr & 0x0F) {
    case 0: return c->r4800;
    case 1: return c->r4801;
    case 4: return c->r4804;
    case 5: return c->r4805;
    case 6: return c->r4806;
    case 7: return c->r4807;
    default: return 0;
    }
}

void sdd1_write_register(Sdd1* c, uint16_t addr, uint8_t v) {
    if (!c || (addr & 8)) return;
    const uint32_t r = addr & 7;
    if (r <= 1 && sdd1_debug() && sdd1_trace_take(SDD1T_WRITE))
        std::fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", int(r), v, addr);
    switch (r) {
    case 0:
        c->r4800 = v;
        break;
    case 1:
        c->r4801 = v;
        // Window state follows a write to r4801 only; r4800 has to be set beforehand to count
        // here.
        for (int i = 0; i < 8; ++i) {
            Sdd1Window* w = &c->win[i];
            if ((c->r4800 & c->r4801) >> i & 1) {
                w->enabled = 1;
            } else if (w->enabled) {
                // Losing the enable discards a partly read buffer, so the next enable decodes from
                // the start of the stream.
                w->enabled = 0;
                release_window(w);
            }
        }
        break;
    // Keeps the bank number and the fold bit. sdd1_state relies on bits 4 to 6 being clear and
    // refuses a block where they are set.
    case 4: c->r4804 = v & 0x8F; break;
    case 5: c->r4805 = v & 0x8F; break;
    case 6: c->r4806 = v & 0x8F; break;
    case 7: c->r4807 = v & 0x8F; break;
    default: break;
    }
}

void sdd1_observe_dma_register(Sdd1* c, uint16_t addr, uint8_t v) {
    if (!c || addr < 0x4300 || addr >= 0x4380) return;
    const int n = (addr >> 4) & 7, r = addr & 0x0F;
    // Registers 2 to 4 hold the source address, low byte first, and 5 and 6 the count; the rest do
    // not matter for decoding.
    if (r < 2 || r > 6) return;
    if (sdd1_debug() && sdd1_trace_take(SDD1T_CH_WRITE))
        std::fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", n, addr, v);
    Sdd1Window* w = &c->win[n];
    if (r <= 4) {
        const int shift = (r - 2) * 8;
        w->address = (w->address & ~(0xFFu << shift)) | uint32_t(v) << shift;
    } else if (r == 5) {
        w->count = uint16_t((w->count & 0xFF00) | v);
    } else {
        w->count = uint16_t((w->count & 0x00FF) | v << 8);
    }
}

// --- DMA ----------------------------------------------------------------------------------

void sdd1_dma_arm(Sdd1* c, uint8_t channel, uint32_t source24, uint32_t size) {
    // Unless the channel is enabled in both registers and a ROM exists, arming does nothing and
    // the channel keeps its former state.
    if (!c || channel > 7 || !((c->r4800 & c->r4801) >> channel & 1) || !c->rom || !c->rom_size) return;
    Sdd1Channel* ch = &c->ch[channel];
    release_channel(ch);
    ch->armed = 1;
    // source stays as given for sdd1_dma_source, while cursor moves on past the input once the
    // block is decoded.
    ch->source = ch->cursor = source24 & 0xFFFFFF;
    ch->valid = 0;
    ch->remaining = size ? size : 65536;
}

// A 0 from sdd1_dma_decompress can be real data or an idle channel; this call tells them apart.
bool sdd1_dma_armed(Sdd1* c, uint8_t channel) {
    return c && channel <= 7 && c->ch[channel].armed && c->ch[channel].remaining;
}

uint32_t sdd1_dma_source(const Sdd1* c, uint8_t channel) { return c && channel <= 7 ? c->ch[channel].source : 0; }

// Also clears the enable bit, so software sees the channel as finished and must set it again
// before another transfer can be armed.
static void disarm(Sdd1* c, uint8_t channel) {
    c->ch[channel].armed = 0;
    c->r4801 &= uint8_t(~(1u << channel));
}

uint8_t sdd1_dma_decompress(Sdd1* c, uint8_t channel) {
    if (!c || channel > 7) return 0;
    Sdd1Channel* ch = &c->ch[channel];
    if (!ch->armed || !ch->remaining) return 0;
    // A buffer released by a state load is decoded afresh.
    if (!ch->valid || !ch->buffer) {
        const uint32_t n = ch->remaining < 65536 ? ch->remaining : 65536;
        Sdd1Decoder d;
        sdd1_decoder_init(&d, c, nullptr, 0, ch->cursor, n);
        uint8_t* buf = static_cast<uint8_t*>(std::calloc(n, 1));
        if (!buf) {
            // Disarming makes later calls stop at the armed test instead of trying the allocation
            // again for each byte.
            disarm(c, channel);
            return 0;
        }
        sdd1_decompress_into(&d, buf, n);
        // Has to come before the new fields are set, because it resets the buffer, size and
        // position.
        release_channel(ch);
        ch->buffer = buf;
        ch->size = n;
        ch->pos = 0;
        ch->valid = 1;
        ch->cursor = d.cursor & 0xFFFFFF;
        if (sdd1_debug() && sdd1_trace_take(SDD1T_DECOMP)) {
            std::fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u first16: ", channel, ch->source,
                         ch->remaining, n);
            sdd1_trace_bytes(buf, n);
        }
    }
    const uint8_t v = ch->pos < ch->size ? ch->buffer[ch->pos++] : 0;
    // The byte is already taken, so the last one is still delivered when the channel goes idle.
    if (--ch->remaining == 0) disarm(c, channel);
    return v;
}

// --- CPU reads ----------------------------------------------------------------------------

bool sdd1_cpu_read(Sdd1* c, uint32_t addr24, uint8_t* out) {
    if (!c) return false;
    addr24 &= 0xFFFFFF;
    const uint8_t en = c->r4800 & c->r4801;
    if (sdd1_debug() && sdd1_trace_take(SDD1T_CPU_READ))
        std::fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", addr24, en, c->r4800,
                     c->r4801);
    // False means no decompressed byte was produced, and *out is left untouched.
    if (!en || !out) return false;
    for (uint8_t i = 0; i < 8; ++i) {
        Sdd1Window* w = &c->win[i];
        // The match is on the exact start address: repeated reads of that one address step through
        // the output. If two enabled channels share it, the lower number is tried first.
        if (!(en >> i & 1) || (w->address & 0xFFFFFF) != addr24) continue;
        if (!w->buffer) {
            // A count of 0 means 65536, as for DMA.
            const uint32_t n = w->count ? w->count : 65536;
            uint8_t* buf = static_cast<uint8_t*>(std::calloc(n, 1));
            if (!buf) return false;
            Sdd1Decoder d;
            sdd1_decoder_init(&d, c, nullptr, 0, addr24, n);
            sdd1_decompress_into(&d, buf, n);
            w->buffer = buf;
            w->size = n;
            w->pos = 0;
            if (sdd1_debug() && sdd1_trace_take(SDD1T_CPU_DECOMP)) {
                std::fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u first16: ", i, addr24, n);
                sdd1_trace_bytes(buf, n);
            }
        }
        if (w->pos < w->size) {
            *out = w->buffer[w->pos++];
            if (w->pos >= w->size) {
                // After the last byte the channel switches itself off, so a further read of this
                // address is no longer answered by it. The byte was copied to *out before the
                // buffer is freed.
                release_window(w);
                w->enabled = 0;
                c->r4801 &= uint8_t(~(1u << i));
            }
            return true;
        }
    }
    return false;
}

// --- state --------------------------------------------------------------------------------

int sdd1_state(Sdd1* c, StateStream* s) {
    if (!c || !s) return 1;
    // Six registers and eight channels of 14 bytes make 118 bytes. The block is filled before the
    // stream call in both directions; a load then overwrites it. Decoded buffers and window fields
    // are not part of it.
    uint8_t block[SDD1_STATE_SIZE];
    uint8_t* p = block;
    const uint8_t regs[6] = {c->r4800, c->r4801, c->r4804, c->r4805, c->r4806, c->r4807};
    std::memcpy(p, regs, 6), p += 6;
    for (const Sdd1Channel& ch : c->ch) {
        *p++ = ch.armed;
        std::memcpy(p, &ch.source, 4), p += 4;
        std::memcpy(p, &ch.cursor, 4), p += 4;
        std::memcpy(p, &ch.remaining, 4), p += 4;
        *p++ = ch.valid;
    }
    state_bytes(s, block, sizeof block);
    // A save ends here, as does a load whose stream has already failed, with the chip unchanged.
    if (s->saving || !state_ok(s)) return state_ok(s);
    for (int i = 2; i < 6; ++i)
        if (block[i] & 0x70) {
            state_stream_fail(s);
            return 0;
        }
    // Channels are unpacked and checked in a temporary array, so a rejected block leaves the
    // running chip as it was. Their buffer pointers are null.
    Sdd1Channel loaded[8] = {};
    p = block + 6;
    for (Sdd1Channel& ch : loaded) {
        ch.armed = *p++;
        std::memcpy(&ch.source, p, 4), p += 4;
        std::memcpy(&ch.cursor, p, 4), p += 4;
        std::memcpy(&ch.remaining, p, 4), p += 4;
        ch.valid = *p++;
        // These are the limits that normal use keeps: flags of 0 or 1, 24-bit addresses and at
        // most 65536 bytes left.
        if (ch.armed > 1 || ch.valid > 1 || ch.source > 0xFFFFFF || ch.cursor > 0xFFFFFF || ch.remaining > 65536) {
            state_stream_fail(s);
            return 0;
        }
    }
    c->r4800 = block[0];
    c->r4801 = block[1];
    c->r4804 = block[2];
    c->r4805 = block[3];
    c->r4806 = block[4];
    c->r4807 = block[5];
    // Nothing decoded before the load is served after it.
    for (int i = 0; i < 8; ++i) {
        // The old buffers must be freed first, since the assignment below replaces their pointers
        // with null.
        release_channel(&c->ch[i]);
        release_window(&c->win[i]);
        c->ch[i] = loaded[i];
    }
    return 1;
}

// --- buffer operations --------------------------------------------------------------------

uint32_t sdd1_decompress_buffer(uint8_t* out, const uint8_t* in, uint32_t in_len, uint32_t length) {
    if (!out) return 0;
    // The output must have room for this many bytes: a length of 0, or anything above 65536,
    // becomes 65536.
    const uint32_t n = length ? (length < 65536 ? length : 65536) : 65536;
    Sdd1Decoder d;
    // With no chip given, the decoder takes its input from the buffer alone; a null input is
    // passed as empty.
    sdd1_decoder_init(&d, nullptr, in, in ? in_len : 0, 0, n);
    sdd1_decompress_into(&d, out, n);
    if (sdd1_debug() && sdd1_trace_take(SDD1T_DECOMP_TEST)) {
        std::fprintf(stderr, "[SDD1_DECOMP_TEST] len=%d first16: ", int(n));
        sdd1_trace_bytes(out, n);
    }
    return n;
}

static uint32_t rom_count(uint32_t limit, uint32_t length) {
    uint32_t n = limit < length ? limit : length;
    // The ROM variants stop at 65535, one less than sdd1_decompress_buffer: limit 70000 and length
    // 80000 give 65535.
    return n > 65535 ? 65535 : n;
}

uint32_t sdd1_decompress_rom(Sdd1* c, uint32_t addr24, uint32_t limit, uint8_t* out, uint32_t length) {
    if (!c || !out || !limit || !length || !c->rom || !c->rom_size) return 0;
    const uint32_t n = rom_count(limit, length);
    Sdd1Decoder d;
    // The decoder is given the chip and a 24-bit address, the same way DMA and CPU reads start it,
    // but no channel or register changes.
    sdd1_decoder_init(&d, c, nullptr, 0, addr24 & 0xFFFFFF, n);
    sdd1_decompress_into(&d, out, n);
    return n;
}

uint32_t sdd1_decompress_rom_copy(Sdd1* c, uint32_t addr24, uint32_t limit, uint8_t* out, uint32_t length) {
    if (!c || !out || !limit || !length) return 0;
    // The bank registers are applied once, to the start address. From there the input is
    // consecutive ROM bytes, even where the stream runs beyond its 1 MB slot.
    const uint32_t off = sdd1_mmc_offset(c, addr24);
    if (off == SDD1_NO_OFFSET) return 0;
    const uint32_t n = rom_count(limit, length);
    // A stream can take a byte of input per output bit, plus the header and
    // the codeword look-ahead; the reader answers 0 past the ROM's end.
    const uint64_t want = uint64_t(n) * 8 + 256, left = c->rom_size - off;
    Sdd1Decoder d;
    // The smaller of the two keeps the input inside the ROM: 100 output bytes ask for 1056 input
    // bytes, or for whatever is left if that is less.
    sdd1_decoder_init(&d, nullptr, c->rom + off, uint32_t(want < left ? want : left), 0, n);
    sdd1_decompress_into(&d, out, n);
    return n;
}
