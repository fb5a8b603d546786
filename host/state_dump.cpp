// The debug state dump and its thirteen files.
#include "host/state_dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "apu/audio_trace.h"
#include "core/bmp_file.h"
#include "core/bus.h"
#include "core/cart.h"
#include "core/dma.h"
#include "core/util/file_io.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "host/trace_hooks.h"
#include "ppu/ppu.h"

namespace {

// Writes a snapshot of the emulated machine as a group of files that share a directory and base
// name: picture, memories, registers, event traces and a short summary. state_dump passes one Dump
// record to each writer, and open_file and close_file keep a file's AtomicFile in that record from
// opening to commit. A failed picture or memory file sets the result to -1, yet the remaining
// files are still tried. Problems with the text files leave the result alone, and parts whose
// source does not exist are mostly left out.
constexpr int32_t FB_W = 256;
constexpr size_t FB_ROW = FB_W * 4;
constexpr int REG_TRACE_MAX = 65536;    // 786,432 bytes of entries
constexpr size_t DMA_EVENTS_MAX = 4096; // 81,920 bytes
constexpr int PORT_EVENTS_MAX = 65536;

// result starts at 0 and can only move to -1, so a later success does not hide an earlier failure.
// The unique_ptr keeps each AtomicFile at a fixed address while the vector grows or shrinks.
struct Dump {
    const char* dir;
    const char* base;
    int result = 0;
    // The files being written, each through the crash-safe writer: a cut
    // file never takes the name, and a link planted at the temporary name
    // is not followed.
    std::vector<std::unique_ptr<AtomicFile>> open;
};

// Opens one of the dump's files; a name that does not fit is reported like
// one that cannot be opened, never opened cut.
FILE* open_file(Dump& d, const char* suffix) {
    char path[4096];
    // A null or empty dir must not add the slash, or the files would land in the root directory.
    // With dir "out" and base "f1" the path is "out/f1.wram.bin"; without dir it is "f1.wram.bin",
    // relative to the working directory.
    const bool in_dir = d.dir && *d.dir;
    const int n = snprintf(path, sizeof path, "%s%s%s%s", in_dir ? d.dir : "", in_dir ? "/" : "", d.base, suffix);
    auto file = std::make_unique<AtomicFile>();
    if (n <= 0 || size_t(n) >= sizeof path || !atomic_file_open(file.get(), path, nullptr, 0)) {
        fprintf(stderr, "state_dump: cannot open '%s'\n", path);
        return nullptr;
    }
    // The Dump owns the file from here on. Callers get a borrowed FILE* and must hand it to
    // close_file, not to fclose, so that it is committed.
    d.open.push_back(std::move(file));
    return d.open.back()->f;
}

// Finishes a file from open_file; false when any of it failed.
bool close_file(Dump& d, FILE* f, bool ok) {
    // The FILE* serves as the key for finding its AtomicFile. The commit result is saved before
    // the erase, because erasing destroys the object; a handle that is not in the list gives
    // false.
    for (auto it = d.open.begin(); it != d.open.end(); ++it) {
        if ((*it)->f != f) continue;
        const bool done = atomic_file_commit(it->get(), ok, nullptr, 0);
        d.open.erase(it);
        return done;
    }
    return false;
}

// A file whose failure changes the result.
void data_file(Dump& d, const char* suffix, const void* bytes, size_t size) {
    FILE* f = open_file(d, suffix);
    if (!f) {
        d.result = -1;
        return;
    }
    const bool ok = fwrite(bytes, 1, size, f) == size;
    if (!close_file(d, f, ok)) d.result = -1;
}

// The stream's error flag is sticky, so one ferror here covers all the earlier prints and the
// writers need not check each of them. The outcome is dropped, which is why text files cannot
// change the dump's result.
void text_close(Dump& d, FILE* f) { close_file(d, f, !ferror(f)); }

// pitch counts bytes while first counts pixels: with first = 0 the pitch must be at least 1024,
// with first = 8 at least 1056. lines must be above 0, which state_dump checks before calling.
void write_picture(Dump& d, const uint32_t* pixels, int32_t pitch, int32_t first, int32_t lines) {
    // Every line's 256 pixels must lie inside its row.
    if (first < 0 || pitch < 0 || int64_t(first) * 4 + int64_t(FB_ROW) > int64_t(pitch)) {
        d.result = -1;
        return;
    }
    // Packs the picture into rows of exactly 1,024 bytes, without the source's pitch or left
    // offset; both picture files are made from this copy.
    uint8_t* copy = static_cast<uint8_t*>(malloc(size_t(lines) * FB_ROW));
    if (!copy) {
        d.result = -1;
        return;
    }
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    for (int64_t y = 0; y < lines; ++y) memcpy(copy + y * FB_ROW, src + y * pitch + int64_t(first) * 4, FB_ROW);
    data_file(d, ".fb.bgrx", copy, size_t(lines) * FB_ROW);

    FILE* f = open_file(d, ".fb.bmp");
    if (!f) {
        d.result = -1;
    } else {
        uint8_t hdr[BMP_HEADER_SIZE];
        bmp_header(hdr, FB_W, lines, 24, false);
        bool ok = fwrite(hdr, 1, sizeof hdr, f) == sizeof hdr;
        uint8_t row[FB_W * 3];
        // The rows go out last line first, the bottom-up order of a BMP. A row of 256 * 3 = 768
        // bytes is already a multiple of 4, so the padding that the format asks for is not needed.
        for (int64_t y = lines - 1; ok && y >= 0; --y) {
            const uint8_t* s = copy + y * FB_ROW;
            // Takes the first three of every four bytes and drops the fourth, which turns 32-bit
            // pixels into 24-bit ones without reordering.
            for (int x = 0; x < FB_W; ++x) memcpy(row + 3 * x, s + 4 * x, 3);
            ok = fwrite(row, 1, sizeof row, f) == sizeof row;
        }
        if (!close_file(d, f, ok)) d.result = -1;
    }
    free(copy);
}

void write_regs(Dump& d, const Ppu* ppu, uint32_t frame) {
    FILE* f = open_file(d, ".regs.json");
    if (!f) return;
    if (!ppu) {
        // Without a PPU there is nothing to list, but the file stays JSON.
        fputs("{}\n", f);
        text_close(d, f);
        return;
    }
    const PpuRegs& r = *ppu_regs(ppu);
    // Packs three byte registers into one number, w12sel lowest: 0x01, 0x02 and 0x03 give
    // 0x030201.
    const unsigned windowsel = unsigned(r.w12sel) | unsigned(r.w34sel) << 8 | unsigned(r.wobjsel) << 16;
    fprintf(f, "{\n  \"frame\": %u,\n", unsigned(frame));
    fprintf(f, "  \"inidisp\": %u, \"obsel\": %u, \"bgmode\": %u, \"mosaic\": %u,\n", unsigned(r.inidisp),
            unsigned(r.obsel), unsigned(r.bgmode), unsigned(r.mosaic));
    fprintf(f, "  \"bgsc\": [%u, %u, %u, %u], \"bg_tile_adr\": %u,\n", unsigned(r.bgsc[0]), unsigned(r.bgsc[1]),
            unsigned(r.bgsc[2]), unsigned(r.bgsc[3]), unsigned(r.bg12nba) | unsigned(r.bg34nba) << 8);
    fprintf(f, "  \"hscroll\": [%u, %u, %u, %u], \"vscroll\": [%u, %u, %u, %u],\n", unsigned(r.bg_hofs[0]),
            unsigned(r.bg_hofs[1]), unsigned(r.bg_hofs[2]), unsigned(r.bg_hofs[3]), unsigned(r.bg_vofs[0]),
            unsigned(r.bg_vofs[1]), unsigned(r.bg_vofs[2]), unsigned(r.bg_vofs[3]));
    // The last four values pass through int16_t so that they print signed: 0xFFFF comes out as -1,
    // not 65535.
    fprintf(f, "  \"m7sel\": %u, \"setini\": %u, \"m7matrix\": [%d, %d, %d, %d, %d, %d, %d, %d],\n",
            unsigned(r.m7sel), unsigned(r.setini), int(r.m7a), int(r.m7b), int(r.m7c), int(r.m7d),
            int(int16_t(r.m7x)), int(int16_t(r.m7y)), int(int16_t(r.m7hofs)), int(int16_t(r.m7vofs)));
    fprintf(f, "  \"fixed_color\": %u, \"windowsel\": %u, \"wbgobjlog\": %u,\n", unsigned(r.coldata), windowsel,
            unsigned(r.wbglog) | unsigned(r.wobjlog) << 8);
    fprintf(f, "  \"window\": [%u, %u, %u, %u],\n", unsigned(r.wh[0]), unsigned(r.wh[1]), unsigned(r.wh[2]),
            unsigned(r.wh[3]));
    fprintf(f, "  \"tm\": %u, \"ts\": %u, \"tmw\": %u, \"tsw\": %u,\n", unsigned(r.tm), unsigned(r.ts),
            unsigned(r.tmw), unsigned(r.tsw));
    fprintf(f, "  \"cgwsel\": %u, \"cgadsub\": %u,\n", unsigned(r.cgwsel), unsigned(r.cgadsub));
    fprintf(f, "  \"hdmaen_last\": %u,\n  \"dma\": [\n", unsigned(bus_last_hdmaen()));
    const DmaUnit* dma = g_snes ? g_snes->dma : nullptr;
    // Always lists eight channels; without a DMA unit they are all zeros, so a reader can rely on
    // the array's length. The comma is left off after channel 7 because JSON does not allow a
    // trailing one.
    for (int ch = 0; ch < 8; ++ch) {
        DmaChannel c{};
        if (dma) c = dma->channel[ch];
        fprintf(f,
                "    {\"ch\": %d, \"mode\": %u, \"indirect\": %d, \"fromB\": %d, \"bAdr\": %u, \"aBank\": %u, "
                "\"aAdr\": %u, \"indBank\": %u, \"size\": %u, \"hdmaActive\": %d}%s\n",
                ch, unsigned(c.mode), int(c.indirect), int(c.from_b), unsigned(c.b_addr), unsigned(c.a_bank),
                unsigned(c.a_addr), unsigned(c.ind_bank), unsigned(c.size), int(c.hdma_active), ch < 7 ? "," : "");
    }
    fputs("  ]\n}\n", f);
    text_close(d, f);
}

// Added to the end of a trace's header line to tell the reader that rows of this frame are
// missing.
const char* evicted_note(bool evicted) { return evicted ? "\t(ring evicted part of this frame)" : ""; }

void write_ppu_writes(Dump& d, uint32_t frame) {
    auto* entries = static_cast<RegTraceEntry*>(malloc(sizeof(RegTraceEntry) * REG_TRACE_MAX));
    // Without the buffer no file is made at all, unlike write_apu, which then still writes its
    // header.
    if (!entries) return;
    int32_t evicted = 0;
    const uint32_t n = reg_trace_read_frame(frame, entries, REG_TRACE_MAX, &evicted);
    FILE* f = open_file(d, ".ppuw.tsv");
    if (!f) {
        free(entries);
        return;
    }
    // Indexed by the entry's source number; a number from 4 up prints as "?" and does not reach
    // the array.
    static const char* const k_src[] = {"cpu", "dma", "hdma", "replay"};
    fprintf(f, "# frame\tline\taddr\tvalue\tsource%s\n", evicted_note(evicted != 0));
    // Bounded by the buffer's capacity as well as by n, so a count larger than what fits cannot
    // lead past the end.
    for (uint32_t i = 0; i < n && i < uint32_t(REG_TRACE_MAX); ++i) {
        const RegTraceEntry& e = entries[i];
        fprintf(f, "%u\t%d\t%04X\t%02X\t%s\n", unsigned(e.frame), int(e.line), unsigned(e.addr), unsigned(e.value),
                e.source < 4 ? k_src[e.source] : "?");
    }
    text_close(d, f);
    free(entries);
}

void write_dma_events(Dump& d, uint32_t frame) {
    auto* events = static_cast<ProbeDmaEvent*>(malloc(sizeof(ProbeDmaEvent) * DMA_EVENTS_MAX));
    if (!events) return;
    uint8_t evicted = 0;
    const size_t n = probe_dma_events(frame, events, DMA_EVENTS_MAX, &evicted);
    FILE* f = open_file(d, ".dma.tsv");
    if (!f) {
        free(events);
        return;
    }
    fprintf(f, "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize%s\n", evicted_note(evicted != 0));
    for (size_t i = 0; i < n && i < DMA_EVENTS_MAX; ++i) {
        const ProbeDmaEvent& e = events[i];
        // The B-bus register is a single byte on the page at 0x2100, so the fixed "21" completes
        // its address: 0x18 prints as 2118. The source is written as bank:address.
        fprintf(f, "%d\t%d\t%s\t%u\t%s\t%02X:%04X\t21%02X\t%04X\t%u\n", int(e.frame), int(e.line),
                e.raster ? "raster" : "cpu", unsigned(e.channel), e.direction ? "B2A" : "A2B",
                unsigned(e.source_bank), unsigned(e.source_address), unsigned(e.b_register),
                unsigned(e.dest_address), unsigned(e.size));
    }
    text_close(d, f);
    free(events);
}

// The SuperFX in this build keeps no start log, so the file holds only its
// header; the rows follow the start log once the chip records one.
void write_gsu(Dump& d) {
    if (!g_snes || !g_snes->cart || !g_snes->cart->gsu) return;
    FILE* f = open_file(d, ".gsu.tsv");
    if (!f) return;
    fputs("# start_master\tstop_master\tclocks\tpc24\n", f);
    text_close(d, f);
}

void write_apu(Dump& d) {
    auto* events = static_cast<AudioTracePortEvent*>(malloc(sizeof(AudioTracePortEvent) * PORT_EVENTS_MAX));
    uint64_t first = 0, total = 0;
    // No frame number is passed here, unlike in the two traces above, so rows may belong to
    // different frames and each prints its own. If the buffer could not be allocated, n is 0 and
    // the file holds just its header; free then gets a null pointer, which is allowed.
    const int n = events ? audio_trace_copy_port_events(0, PORT_EVENTS_MAX, events, &first, &total) : 0;
    FILE* f = open_file(d, ".apu.tsv");
    if (!f) {
        free(events);
        return;
    }
    fputs("# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n", f);
    for (int i = 0; i < n && i < PORT_EVENTS_MAX; ++i) {
        const AudioTracePortEvent& e = events[i];
        // An event type without a name below keeps "?", so its row is still written.
        const char* name = "?";
        switch (e.type) {
        case 4: name = "cpu_wr"; break;
        case 5: name = "spc_rd"; break;
        case 6: name = "spc_wr"; break;
        case 7: name = "cpu_rd"; break;
        case 8: name = "cpu_ap"; break;
        default: break;
        }
        fprintf(f, "%u\t%u\t%u\t%s\t%u\t%02X\t%llu\n", unsigned(e.frame), unsigned(e.note0), unsigned(e.note1), name,
                unsigned(e.port), unsigned(e.value), static_cast<unsigned long long>(e.sample));
    }
    text_close(d, f);
    free(events);
}

}  // namespace

int state_dump(const char* dir, const char* base, const uint32_t* pixels, int32_t pitch, int32_t first_column,
               int32_t lines, uint32_t frame) {
    // A null base becomes an empty string, which leaves just the suffix as the file name, such as
    // ".wram.bin". A null dir is kept, since open_file handles it.
    Dump d{dir, base ? base : ""};
    const bool picture = pixels && lines > 0;
    if (picture) write_picture(d, pixels, pitch, first_column, lines);

    // Written whether or not g_snes exists, unlike the video memories below, which need its PPU.
    data_file(d, ".wram.bin", g_ram, SNES_WRAM_SIZE);
    const Ppu* ppu = g_snes ? g_snes->ppu : nullptr;
    if (ppu) {
        data_file(d, ".vram.bin", ppu_vram(ppu), 65536);
        data_file(d, ".cgram.bin", ppu_cgram(ppu), 512);
        uint8_t oam[PPU_OAM_BYTES];
        ppu_copy_oam(ppu, oam);
        data_file(d, ".oam.bin", oam, sizeof oam);
    }
    const Cartridge* cart = g_snes ? g_snes->cart : nullptr;
    // Stays 0 without a cartridge or without save memory. The .sram.bin file is then skipped
    // without counting as a failure, and the summary reports the same 0.
    const uint32_t sram_size = cart && cart->sram ? cart->sram_size : 0;
    if (sram_size > 0) data_file(d, ".sram.bin", cart->sram, sram_size);

    write_regs(d, ppu, frame);
    write_ppu_writes(d, frame);
    write_dma_events(d, frame);
    write_gsu(d);
    write_apu(d);

    // The summary also appears without a picture or a machine: fb_height is 0 in the first case,
    // vpos and hpos are 0 in the second.
    FILE* f = open_file(d, ".info.json");
    if (f) {
        fprintf(f,
                "{\"frame\": %u, \"fb_width\": 256, \"fb_height\": %d, \"pixel_format\": \"BGRX8888\", \"source\": "
                "\"orvik\", \"layer_mask\": %u, \"sram_size\": %u, \"master_clock\": %llu, \"vpos\": %u, \"hpos\": "
                "%u}\n",
                unsigned(frame), picture ? int(lines) : 0, unsigned(layer_mask), unsigned(sram_size),
                static_cast<unsigned long long>(g_cpu.master), g_snes ? unsigned(g_snes->vline) : 0u,
                g_snes ? unsigned(g_snes->hpos) : 0u);
        text_close(d, f);
    }
    return d.result;
}
