// DSP-1 object: lifecycle, firmware file, clock, the S-CPU ports in firmware
// mode, the state block and the accessors.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "coproc/dsp1_internal.h"
#include "core/util/file_io.h"

// Turns elapsed master time into DSP cycles and spends them either in the instruction interpreter
// or in the busy countdown of the firmware-free model. dsp1_find_firmware picks one of the two
// through hle_mode, and dsp1_run and the data port branch on that flag. The caller brings the chip
// up to the current time before a port access, so that RQM and the data register show what the
// spent cycles produced. The state block holds RAM, registers, flags and the clock fraction but
// not last_time, so dsp1_set_time has to follow a load.
Dsp1* dsp1_create() { return static_cast<Dsp1*>(std::calloc(1, sizeof(Dsp1))); }

void dsp1_free(Dsp1* d) { std::free(d); }

// Registers, flags and the clock back to power-on; ROMs, data RAM, the
// mode flags and the counters stay.
static void clear_core(Dsp1* d, uint64_t master_time) {
    std::memset(&d->r, 0, sizeof d->r);
    std::memset(&d->fa, 0, sizeof d->fa);
    std::memset(&d->fb, 0, sizeof d->fb);
    d->owed = 0;
    d->remainder = 0;
    d->last_time = master_time;
}

void dsp1_reset(Dsp1* d, uint64_t master_time) {
    if (!d) return;
    clear_core(d, master_time);
    // clear_core zeroed DRC and RQM, while the idle model needs both at 1, so this has to come
    // second.
    if (d->hle_mode) dsp1_hle_reset(d);
}

void dsp1_set_time(Dsp1* d, uint64_t master_time) {
    if (d) d->last_time = master_time;
}

int dsp1_load_firmware_file(Dsp1* d, const char* path) {
    if (!d || !path || !path[0]) return 0;
    FILE* f = file_fopen_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (!f) return 0;
    // One byte longer than a firmware, so that a longer file reads as 8193 bytes and fails the
    // size test.
    static uint8_t buf[DSP1_FIRMWARE_SIZE + 1];
    size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    if (got != DSP1_FIRMWARE_SIZE) {
        std::fprintf(stderr, "[dsp1] %s is %u bytes, expected 8192 - ignoring\n", path, unsigned(got));
        return 0;
    }
    // The first program word decides the byte order: bytes 00 C0 97 match as low byte first, 97 C0
    // 00 as high byte first. Without a match, top bits of 3 (the immediate-load class in step)
    // decide, and low byte first is the fallback.
    const uint32_t le = uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16;
    const uint32_t be = uint32_t(buf[0]) << 16 | uint32_t(buf[1]) << 8 | uint32_t(buf[2]);
    bool big;
    if (le == 0x97C000) big = false;
    else if (be == 0x97C000) big = true;
    else if ((le >> 22) == 3) big = false;
    else if ((be >> 22) == 3) big = true;
    else big = false;
    // 2048 words of 3 bytes fill the first 6144 bytes; the 1024 data words of 2 bytes take the
    // remaining 2048, in the same byte order.
    for (int i = 0; i < 2048; ++i) {
        const uint8_t* p = buf + i * 3;
        d->prog[i] = big ? (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])
                         : (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    }
    for (int i = 0; i < 1024; ++i) {
        const uint8_t* p = buf + 6144 + i * 2;
        d->drom[i] = int16_t(big ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8));
    }
    d->firmware_loaded = 1;
    clear_core(d, d->last_time);
    if (d->hle_mode) dsp1_hle_reset(d);
    std::fprintf(stderr, "[dsp1] loaded %s (%s firmware byte order)\n", path, big ? "reversed" : "native");
    return 1;
}

int dsp1_find_firmware(Dsp1* d, const char* image_path) {
    if (!d) return 0;
    // Both flags are cleared first, so a failed search cannot leave an earlier firmware marked as
    // loaded, and a loaded one is not bypassed by the firmware-free mode.
    d->firmware_loaded = 0;
    d->hle_mode = 0;
    const char* env = dsp1_rom_env();
    if (env && dsp1_load_firmware_file(d, env)) return 1;
    static const char* const k_names[] = {"dsp1b.rom",          "dsp1.rom",          "dsp1.bin",
                                          "firmware/dsp1b.rom", "firmware/dsp1.rom", "firmware/dsp1.bin"};
    for (const char* n : k_names)
        if (dsp1_load_firmware_file(d, n)) return 1;
    // The folder part is at most 1003 characters, so it fits dir, and path still has room for the
    // longest of the three names.
    if (image_path && std::strlen(image_path) < 1004) {
        char dir[1024];
        size_t cut = 0;
        // cut ends just past the last separator: games/a.sfc gives 6 and the folder games/.
        // Without a separator it is 0 and the names are tried in the working directory again.
        for (size_t i = 0; image_path[i]; ++i)
            if (image_path[i] == '/' || image_path[i] == '\\') cut = i + 1;
        std::memcpy(dir, image_path, cut);
        for (int i = 0; i < 3; ++i) {
            char path[1040];
            std::snprintf(path, sizeof path, "%.*s%s", int(cut), dir, k_names[i]);
            if (dsp1_load_firmware_file(d, path)) return 1;
        }
    }
    d->hle_mode = 1;
    clear_core(d, 0);
    dsp1_hle_reset(d);
    std::fprintf(stderr, "[dsp1] no firmware found; using firmware-free HLE. Unverified commands stop execution "
                         "and request firmware.\n");
    return 0;
}

void dsp1_run(Dsp1* d, uint64_t t) {
    if (!d || d->running) return;
    // Time that stands still or goes back runs nothing; the next gap is counted from the earlier
    // point.
    if (t <= d->last_time) {
        d->last_time = t;
        return;
    }
    // 128-bit intermediate: a gap of any length converts without overflow.
    const unsigned __int128 x = (unsigned __int128)(t - d->last_time) * DSP1_HZ + d->remainder;
    d->last_time = t;
    // The fraction of a cycle carries over, so many short calls add up to the same count as one
    // long call. A gap of DSP1_MASTER_HZ ticks gives exactly 7600000 cycles and leaves the
    // remainder as it was.
    d->remainder = uint32_t(x % DSP1_MASTER_HZ);
    const unsigned __int128 whole128 = x / DSP1_MASTER_HZ;
    const uint64_t whole = whole128 > (unsigned __int128)INT64_MAX ? uint64_t(INT64_MAX) : uint64_t(whole128);
    if (d->hle_mode) {
        // No instruction runs in this mode. The cycles count busy down, and RQM rises when it
        // reaches 0; with busy already at 0, RQM is left alone.
        if (d->hle.busy) {
            if (whole >= d->hle.busy) {
                d->hle.busy = 0;
                d->r.rqm = 1;
            } else {
                d->hle.busy -= uint32_t(whole);
            }
        }
        return;
    }
    // Saturating: a stream of huge gaps cannot wrap the count.
    d->owed = d->owed > INT64_MAX - int64_t(whole) ? INT64_MAX : d->owed + int64_t(whole);
    // A loaded state may owe as little as -64, and new cycles pay that off first: from -10, 4 new
    // cycles give -6 and nothing runs.
    if (d->owed <= 0) return;
    d->running = 1;
    if (!d->firmware_loaded) {
        if (d->missing_count++ == 0)
            std::fprintf(stderr, "[dsp1] firmware missing; DSP-1 will not execute. Set ORVIK_DSP1_ROM or place "
                                 "dsp1b.rom/dsp1.rom nearby.\n");
        d->owed = 0;
    } else {
        // Every instruction takes one cycle, so the owed count is the
        // number of steps and the loop always converges: the guard of
        // owed + 4096 steps cannot run out.
        dsp1_core_run(d, d->owed);
        d->owed = 0;
    }
    d->running = 0;
}

uint16_t dsp1_status_word(const Dsp1* d) {
    if (!d) return 0;
    const Dsp1Regs& r = d->r;
    // Each flag has to be 0 or 1, or it would spill into its neighbour. DRS reads as 0 in 8-bit
    // mode. With only RQM and DRC set the word is 0x8400.
    return uint16_t(r.rqm << 15 | r.usf1 << 14 | r.usf0 << 13 | (r.drc ? 0 : r.drs << 12) | r.dma << 11 |
                    r.drc << 10 | r.soc << 9 | r.sic << 8 | r.ei << 7 | r.p1 << 1 | r.p0);
}

// A transfer completed: the timing trace moves to its next stage.
static void trace_stage(Dsp1* d) {
    if (!dsp1_timing_trace_on()) return;
    d->trace.stage++;
    d->trace.stamp = d->cycles;
}

uint8_t dsp1_read(Dsp1* d, int select) {
    if (!d) return 0;
    d->reads++;
    if (select & 1) return uint8_t(dsp1_status_word(d) >> 8);
    if (d->hle_mode) return dsp1_hle_read_data(d);
    Dsp1Regs& r = d->r;
    // In 8-bit mode one read completes the transfer. RQM then stays low until the firmware uses DR
    // again through source 8 or destination 6.
    if (r.drc) {
        r.rqm = 0;
        trace_stage(d);
        return uint8_t(r.dr);
    }
    // 16-bit mode hands out the low byte first: 0x1234 reads as 0x34, then 0x12. RQM drops only
    // after the second byte.
    if (!r.drs) {
        r.drs = 1;
        return uint8_t(r.dr);
    }
    r.drs = 0;
    r.rqm = 0;
    trace_stage(d);
    return uint8_t(r.dr >> 8);
}

void dsp1_write(Dsp1* d, int select, uint8_t value) {
    if (!d || (select & 1)) return;
    d->writes++;
    if (d->hle_mode) {
        dsp1_hle_write_data(d, value);
        return;
    }
    Dsp1Regs& r = d->r;
    if (r.drc) {
        // An 8-bit write while RQM is set counts as a command byte and restarts the trace. With
        // RQM clear the byte still goes into DR but is not counted.
        if (r.rqm) {
            d->command_counts[value]++;
            d->trace.command = value;
            d->trace.stage = 0;
            d->trace.input_count = 0;
        }
        r.rqm = 0;
        r.dr = uint16_t((r.dr & 0xFF00) | value);
        trace_stage(d);
        return;
    }
    if (!r.drs) {
        r.dr = uint16_t((r.dr & 0xFF00) | value);
        r.drs = 1;
        return;
    }
    r.dr = uint16_t((r.dr & 0x00FF) | value << 8);
    r.drs = 0;
    r.rqm = 0;
    if (dsp1_timing_trace_on() && d->trace.input_count < 7) d->trace.inputs[d->trace.input_count++] = r.dr;
    trace_stage(d);
}

// --- state ------------------------------------------------------------------------------

void dsp1_pack_state(const Dsp1* d, uint8_t* out) {
    // The pieces add up to 512 + 76 + 6 + 6 + 8 + 4 + 104 = 716 bytes, and dsp1_unpack_state reads
    // them in this same order. ROMs, counters and mode flags are not in the block.
    uint8_t* p = out;
    std::memcpy(p, d->dram, 512), p += 512;
    std::memcpy(p, &d->r, 76), p += 76;
    std::memcpy(p, &d->fa, 6), p += 6;
    std::memcpy(p, &d->fb, 6), p += 6;
    std::memcpy(p, &d->owed, 8), p += 8;
    std::memcpy(p, &d->remainder, 4), p += 4;
    std::memcpy(p, &d->hle, 104);
}

// Checks n neighbouring bytes from the first flag on, so it depends on the flags lying next to
// each other in their struct.
static bool flags_valid(const uint8_t* f, int n) {
    for (int i = 0; i < n; ++i)
        if (f[i] > 1) return false;
    return true;
}

// Only values that a running chip can hold are taken; anything else leaves
// the object untouched.
bool dsp1_unpack_state(Dsp1* d, const uint8_t* in) {
    Dsp1Regs r;
    Dsp1Flags fa, fb;
    int64_t owed;
    uint32_t rem;
    Dsp1Hle h;
    const uint8_t* p = in + 512;
    std::memcpy(&r, p, 76), p += 76;
    std::memcpy(&fa, p, 6), p += 6;
    std::memcpy(&fb, p, 6), p += 6;
    std::memcpy(&owed, p, 8), p += 8;
    std::memcpy(&rem, p, 4), p += 4;
    std::memcpy(&h, p, 104);
    if (r.pc >= 2048 || r.rp >= 1024 || r.dp >= 256 || r.sp >= 16) return false;
    // M and N always hold the product of K and L.
    const int32_t kl = int32_t(r.k) * int32_t(r.l);
    // The interpreter recomputes M and N only when K or L is written, so a wrong pair would
    // persist.
    if (r.m != int16_t(kl >> 15) || r.n != int16_t(uint32_t(kl) << 1)) return false;
    for (uint16_t e : r.stack)
        if (e >= 2048) return false;
    if (!flags_valid(&r.p0, 13) || !flags_valid(&fa.ov0, 6) || !flags_valid(&fb.ov0, 6)) return false;
    if (rem >= DSP1_MASTER_HZ || owed < -64 || owed > int64_t(DSP1_MASTER_HZ)) return false;
    if (h.phase > DSP1_HLE_STOPPED || h.param_count > 7 || h.result_count > 4 || h.param_index > 2 * h.param_count ||
        h.result_index > 2 * h.result_count || h.written_during_output > 1 || h.last_access_valid > 1 ||
        h.proj.valid > 1 || h.busy > 0xFFFF)
        return false;
    std::memcpy(d->dram, in, 512);
    d->r = r;
    d->fa = fa;
    d->fb = fb;
    d->owed = owed;
    d->remainder = rem;
    d->hle = h;
    return true;
}

int dsp1_state(Dsp1* d, StateStream* s) {
    if (!d || !s) return 1;
    uint8_t block[DSP1_STATE_SIZE];
    dsp1_pack_state(d, block);
    state_bytes(s, block, sizeof block);
    if (s->saving || !state_ok(s)) return state_ok(s);
    if (!dsp1_unpack_state(d, block)) state_stream_fail(s);
    return state_ok(s);
}

// --- accessors --------------------------------------------------------------------------

uint8_t dsp1_ram_read8(const Dsp1* d, uint32_t a) {
    if (!d) return 0;
    // The 256 words appear as 512 bytes, low byte at the even address, and addresses wrap: 0x201
    // reads the high byte of word 0.
    const uint16_t w = uint16_t(d->dram[(a >> 1) & 255]);
    return uint8_t(a & 1 ? w >> 8 : w);
}

void dsp1_ram_write8(Dsp1* d, uint32_t a, uint8_t v) {
    if (!d) return;
    uint16_t w = uint16_t(d->dram[(a >> 1) & 255]);
    w = a & 1 ? uint16_t((w & 0x00FF) | v << 8) : uint16_t((w & 0xFF00) | v);
    d->dram[(a >> 1) & 255] = int16_t(w);
}

int dsp1_firmware_loaded(const Dsp1* d) { return d ? int(d->firmware_loaded) : 0; }
int dsp1_hle_active(const Dsp1* d) { return d ? int(d->hle_mode) : 0; }
int dsp1_hle_stopped(const Dsp1* d) { return d && d->hle.phase == DSP1_HLE_STOPPED; }
uint8_t dsp1_hle_stopped_command(const Dsp1* d) { return d ? d->hle.stopped_command : 0; }
uint64_t dsp1_cycle_count(const Dsp1* d) { return d ? d->cycles : 0; }
uint64_t dsp1_read_count(const Dsp1* d) { return d ? d->reads : 0; }
uint64_t dsp1_write_count(const Dsp1* d) { return d ? d->writes : 0; }
uint64_t dsp1_command_count(const Dsp1* d, uint8_t command) { return d ? d->command_counts[command] : 0; }
uint32_t dsp1_hle_busy(const Dsp1* d) { return d ? d->hle.busy : 0; }

uint32_t dsp1_copy_transfers(const Dsp1* d, Dsp1HostTransfer* out, uint32_t n) {
    if (!d || !out) return 0;
    uint64_t have = d->ring_count < 32 ? d->ring_count : 32;
    if (n < have) have = n;
    // ring_count is a running total, not a slot. With a count of 40 and n = 3 this copies slots 5,
    // 6 and 7.
    for (uint64_t i = 0; i < have; ++i) out[i] = d->ring[(d->ring_count - have + i) % 32];
    return uint32_t(have);
}
