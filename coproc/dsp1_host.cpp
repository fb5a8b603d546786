// The firmware-free model's side of the two ports: command byte, 16-bit
// parameters, busy countdowns, results, Raster's continuation and the stop.
#include <cstdio>
#include <cstring>

#include "coproc/dsp1_internal.h"

// Plays the chip's side of the data port as a state machine that goes from idle through parameters
// to results and back, or to stopped. Written bytes are gathered into words, and
// dsp1_hle_finish_command computes the answer at once when the last one arrives. The time the real
// chip would need is imitated by lowering RQM and setting busy, which dsp1_run counts down. Each
// data access also goes into the transfer ring, which dsp1_hle_stop prints.
void dsp1_hle_reset(Dsp1* d) {
    std::memset(&d->hle, 0, sizeof d->hle);
    d->r.drc = 1;
    d->r.drs = 0;
    d->r.rqm = 1;
}

void dsp1_hle_record(Dsp1* d, uint8_t value, bool write) {
    Dsp1HostTransfer& t = d->ring[d->ring_count % 32];
    t.master = d->last_time;
    t.value = value;
    t.write = write ? 1 : 0;
    // Keeps just the RQM, DRS and DRC bits. A write is recorded before it changes the state and a
    // read after it, so the two kinds of entry show different sides of the access.
    t.status = uint8_t((dsp1_status_word(d) >> 8) & 0x94);
    t.phase = d->hle.phase;
    t.command = d->hle.command;
    t.input_byte = d->hle.param_index;
    t.output_byte = d->hle.result_index;
    t.spare = 0;
    d->ring_count++;
}

void dsp1_hle_stop(Dsp1* d, uint8_t command) {
    if (!d) return;
    // In this phase writes start nothing and reads return 0. The write that led here is already in
    // the ring, so the report includes it.
    d->hle.phase = DSP1_HLE_STOPPED;
    d->hle.stopped_command = command;
    d->r.drc = 1;
    d->r.drs = 0;
    d->r.rqm = 0;
    Dsp1HostTransfer hist[32];
    const uint32_t n = dsp1_copy_transfers(d, hist, 32);
    for (uint32_t i = 0; i < n; ++i) {
        const Dsp1HostTransfer& t = hist[i];
        std::fprintf(stderr,
                     "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x input_byte=%u output_byte=%u\n",
                     (unsigned long long)t.master, t.write ? 'W' : 'R', t.value, t.status, unsigned(t.phase),
                     t.command, unsigned(t.input_byte), unsigned(t.output_byte));
    }
    std::fprintf(stderr, "[dsp1] HLE stopped on unsupported or invalid command %02x; provide DSP-1 firmware to continue\n",
                 command);
}

// Returns to idle with a short busy time. The projection and saved_params are kept, because later
// commands still need them.
static void end_command(Dsp1* d) {
    Dsp1Hle& h = d->hle;
    h.written_during_output = 0;
    h.param_index = h.result_index = 0;
    h.phase = DSP1_HLE_IDLE;
    h.command = 0;
    h.param_count = h.result_count = 0;
    d->r.drc = 1;
    h.busy = 3;
    d->r.rqm = 0;
}

void dsp1_hle_finish_command(Dsp1* d) {
    if (!d) return;
    Dsp1Hle& h = d->hle;
    // Command 0x06 chooses its busy time from the parameters of the last 0x02, and h.params is
    // cleared when the next command starts.
    if (h.command == 0x02) std::memcpy(h.saved_params, h.params, sizeof h.params);
    uint8_t n = 0;
    if (!dsp1_hle_command(&h.proj, h.command, h.params, h.param_count, h.results, 4, &n)) {
        dsp1_hle_stop(d, h.command);
        return;
    }
    h.result_index = 0;
    h.written_during_output = 0;
    h.result_count = n;
    if (n) {
        h.phase = DSP1_HLE_RESULTS;
        d->r.drc = 0;
        d->r.drs = 0;
        d->r.rqm = 1;
    } else {
        h.phase = DSP1_HLE_IDLE;
        h.command = 0;
        h.param_count = h.result_count = 0;
        h.param_index = 0;
        d->r.drc = 1;
        d->r.drs = 0;
        d->r.rqm = 1;
    }
}

// Cycles from the last parameter byte until RQM rises. Commands 0x02 and 0x06 depend on their
// values: with a saved first parameter of 0x0800, command 0x06 takes 336 cycles for y = 0x0B00 and
// 334 for y = 0x0B10. The casts to unsigned matter, since a negative int16_t would never equal
// 0x8000.
uint32_t dsp1_hle_busy_for(const Dsp1* d, uint8_t command) {
    const Dsp1Hle& h = d->hle;
    switch (command) {
    case 0x00:
    case 0x20:
    case 0x04:
    case 0x0C: return 4;
    case 0x10: return 40;
    case 0x08:
    case 0x18: return 6;
    case 0x28: return 65;
    case 0x0A: return 130;
    case 0x02: {
        const uint16_t fx = uint16_t(h.params[0]), aas = uint16_t(h.params[5]);
        if (fx == 0x0880) return 529;
        if (fx == 0x0800) return 483;
        if (fx == 0x0EE0) return aas == 0x8000 ? 505 : aas == 0x00C0 ? 517 : 521;
        return 503;
    }
    case 0x06: {
        const uint16_t fx = uint16_t(h.saved_params[0]), aas = uint16_t(h.saved_params[5]);
        const uint16_t x = uint16_t(h.params[0]), y = uint16_t(h.params[1]);
        if (fx == 0x0800) return y < 0x0B10 ? 336 : 334;
        if (fx == 0x0EE0 && x <= 0x0430) return aas == 0x00C0 ? 327 : aas == 0x8000 ? 339 : 334;
        if (fx == 0x0EE0 && x == 0x0E60) {
            if (aas == 0x00C0) return (y & 0x80) ? 351 : 353;
            return aas == 0x8000 ? 353 : 356;
        }
        if (fx == 0x0EE0 && x == 0x0EE0) {
            if (aas == 0x00C0) return (y == 0x0B10 || y == 0x0BD0) ? 346 : y == 0x0A50 ? 342 : 344;
            if (aas == 0x8000) return 321;
            return y == 0x0BD0 ? 298 : 338;
        }
        return 338;
    }
    default: return 2;
    }
}

// A data access at the same master time as the last one, while busy,
// costs the chip 6 cycles of its countdown.
static void repeat_charge(Dsp1* d) {
    Dsp1Hle& h = d->hle;
    // Callers must do this before they update last_access. A countdown of 40 drops to 34, while
    // one of 2 ends and raises RQM before the access is handled.
    if (!h.last_access_valid || d->last_time != h.last_access || !h.busy) return;
    if (h.busy > 6) {
        h.busy -= 6;
    } else {
        h.busy = 0;
        d->r.rqm = 1;
    }
}

void dsp1_hle_write_data(Dsp1* d, uint8_t v) {
    Dsp1Hle& h = d->hle;
    repeat_charge(d);
    dsp1_hle_record(d, v, true);
    h.last_access = d->last_time;
    h.last_access_valid = 1;
    switch (h.phase) {
    case DSP1_HLE_IDLE: {
        d->command_counts[v]++;
        uint8_t np = 0, nr = 0;
        if (!dsp1_hle_command_shape(v, &np, &nr)) {
            dsp1_hle_stop(d, v);
            return;
        }
        std::memset(h.params, 0, sizeof h.params);
        h.param_index = h.result_index = 0;
        h.command = v;
        h.param_count = np;
        h.result_count = nr;
        h.written_during_output = 0;
        if (np) {
            h.phase = DSP1_HLE_PARAMS;
            d->r.drc = 0;
            d->r.drs = 0;
        } else {
            dsp1_hle_finish_command(d);
            // Setting busy after a stop would let dsp1_run raise RQM again.
            if (h.phase == DSP1_HLE_STOPPED) return;
        }
        d->r.rqm = 0;
        h.busy = 2;
        return;
    }
    case DSP1_HLE_PARAMS: {
        const uint8_t i = h.param_index;
        if (i >= 2 * h.param_count) return;  // cannot happen from a valid state
        uint16_t w = uint16_t(h.params[i >> 1]);
        // The index counts bytes, and its lowest bit selects the half: 0x34 then 0x12 gives
        // 0x1234. After the low byte RQM stays up and no busy time is charged.
        if (!(i & 1)) {
            h.params[i >> 1] = int16_t((w & 0xFF00) | v);
            h.param_index++;
            d->r.drs = 1;
            return;
        }
        h.params[i >> 1] = int16_t((w & 0x00FF) | v << 8);
        h.param_index++;
        d->r.drs = 0;
        if (h.param_index == 2 * h.param_count) {
            // Saved because finishing a command without results clears h.command, while its
            // parameters stay readable for the busy time.
            const uint8_t cmd = h.command;
            dsp1_hle_finish_command(d);
            if (h.phase == DSP1_HLE_STOPPED) return;
            h.busy = dsp1_hle_busy_for(d, cmd);
        } else {
            h.busy = 2;
        }
        d->r.rqm = 0;
        return;
    }
    case DSP1_HLE_RESULTS: {
        const uint8_t i = h.result_index;
        // A write during output uses up one result byte unread, and the mark keeps command 0x0A
        // from continuing after its last byte.
        h.written_during_output = 1;
        h.result_index++;
        if (!(i & 1)) {
            d->r.drs = 1;
            return;
        }
        if (h.result_index >= 2 * h.result_count) {
            end_command(d);
        } else {
            h.busy = 2;
            d->r.rqm = 0;
        }
        return;
    }
    default:
        return;
    }
}

uint8_t dsp1_hle_read_data(Dsp1* d) {
    Dsp1Hle& h = d->hle;
    repeat_charge(d);
    h.last_access = d->last_time;
    h.last_access_valid = 1;
    uint8_t out = 0;
    // A read while RQM is low, or outside the results, returns 0 and uses up nothing.
    if (h.phase == DSP1_HLE_RESULTS && d->r.rqm && h.result_index < 2 * h.result_count) {
        const uint8_t i = h.result_index;
        const uint16_t w = uint16_t(h.results[i >> 1]);
        h.result_index++;
        if (!(i & 1)) {
            out = uint8_t(w);
            d->r.drs = 1;
        } else {
            out = uint8_t(w >> 8);
            d->r.drs = 0;
            if (h.result_index < 2 * h.result_count) {
                d->r.rqm = 0;
                h.busy = 2;
            } else if (h.command == 0x0A && !h.written_during_output) {
                // Command 0x0A repeats by itself: once its last byte is read, the first parameter
                // goes up by one, say from 10 to 11, and the next results are computed without a
                // new command. This goes on until a write arrives during output. A repeat takes
                // 121 cycles, against 130 for the first result.
                h.params[0] = int16_t(h.params[0] + 1);
                dsp1_hle_finish_command(d);
                if (h.phase != DSP1_HLE_STOPPED) {
                    d->r.rqm = 0;
                    h.busy = 121;
                }
            } else {
                end_command(d);
            }
        }
    }
    dsp1_hle_record(d, out, false);
    return out;
}
