// System object lifecycle and the scan-line timing engine.
#include "core/core_internal.h"
#include "core/snes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "core/cart.h"
#include "core/dma.h"
#include "core/pads.h"
#include "core/frame_marks.h"
#include "ppu/ppu.h"

Snes* g_snes = nullptr;
uint8_t g_ram[SNES_WRAM_SIZE];

// Engine state of the process rather than of one Snes record; snes_reset assigns none of it, so
// the switches, hooks and run totals set here outlive a console.
static struct {
    uint8_t field_parity;    // toggled at every line 262
    uint8_t irq_timing_off;  // 1: no H/V IRQ checks
    uint8_t nmi_pending;     // NMI enabled during V-blank with the flag set
    uint32_t catch_up_hold;  // non-zero: snes_catch_up does nothing
    SnesDmaTimeHook dma_time_hook;
    SnesWramWriteHook wram_write_hook;
    uint64_t apu_calls;
    uint64_t apu_clocks;
} s_eng;

// The record borrows `wram`, which must outlive it. g_snes is not set here, so beam_position and
// snes_dot_at do not see the new console until the caller stores it there.
Snes* snes_create(uint8_t* wram) {
    core_wire_apu();
    Snes* s = static_cast<Snes*>(core_zalloc(sizeof(Snes)));
    s->wram = wram;
    s->cpu = cpu_regfile_create();
    s->apu = apu_create();
    s->dma = dma_create(s);
    s->ppu = ppu_create();
    s->cart = cart_create(s);
    if (!s->ppu || !s->dma) {
        std::fprintf(stderr, "fatal: %s\n", "out of memory");
        std::exit(1);
    }
    core_wire_ppu(s);
    return s;
}

// Work RAM is left to its owner. g_snes is cleared only when it names this console, so freeing
// another one leaves the active console in place.
void snes_free(Snes* s) {
    if (!s) return;
    cpu_regfile_free(s->cpu);
    apu_free(s->apu);
    dma_free(s->dma);
    ppu_free(s->ppu);
    cart_free(s->cart);
    if (g_snes == s) g_snes = nullptr;
    std::free(s);
}

void snes_reset(Snes* s, bool hard) {
    cart_reset(s->cart);
    cpu_regfile_reset(s->cpu);
    apu_reset(s->apu);
    dma_reset(s->dma);
    ppu_reset(s->ppu);
    ppu_replay_reset();
    if (hard && s->wram) std::memset(s->wram, 0, SNES_WRAM_SIZE);
    s->hirq_enable = s->virq_enable = s->nmi_enable = 0;
    s->wram_port_addr = 0;
    s->hpos = 0;
    s->vline = 0;
    s->apu_owed = 0.0;
    s->nmi_flag = 0;
    s->in_nmi = 0;
    s->irq_flag = 0;
    s->vblank = 0;
    s->auto_joypad_enable = 0;
    s->auto_joypad_busy = 0;
    s->joypad_latch = 0;
    s->serial_count[0] = s->serial_count[1] = 0;
    s->serial_word[0] = s->serial_word[1] = 0;
    s->htime = s->vtime = 0x1FF;
    pads_reset();
    s->wrio_latch = 0;
    s->wrmpya = 0xFF;
    s->rdmpy = 0xFE01;
    s->wrdiv = 0xFFFF;
    s->rddiv = 0x0101;
}

// The audio unit's frame is the console's; one value, two names.
static_assert(APU_FIXED_FRAME_MASTER == SNES_FRAME_CYCLES);

// Line 240 of an odd field is four cycles short unless the PPU interlaces.
static inline uint32_t line_length(const Snes* s, uint32_t line, uint8_t parity) {
    // Only line 240 of an odd field asks the PPU, once a frame.
    if (line != SNES_SHORT_LINE || !parity) [[likely]] return SNES_LINE_CYCLES;
    // Without a PPU the field counts as not interlaced, which gives 1360 cycles.
    return snes_line_cycles(line, true, s->ppu && ppu_interlace(s->ppu));
}

uint32_t snes_line_length(const Snes* s, uint32_t line) {
    return line_length(s, line, s_eng.field_parity);
}

static void record_miss(Snes* s, uint32_t point, uint32_t start) {
    uint32_t key = uint32_t(s->vline) << 16 | point;
    if (s->irq_fired_this_frame || s->irq_missed_key == key) return;
    s->irq_missed_key = key;
    s->irq_missed++;
    s->irq_missed_line = s->vline;
    s->irq_missed_late = uint16_t(start - point);
}

// The fired mark lasts until the frame wraps; it keeps record_miss and the idle-frame count from
// reporting a point that did fire.
static void fire_irq(Snes* s) {
    s->irq_count++;
    s->irq_flag = 1;
    s->irq_fired_this_frame = 1;
}

static void end_of_line(Snes* s) {
    s->hpos = 0;
    s->vline++;
    if (s->vline == SNES_VBLANK_LINE) {
        s->nmi_flag = 1;
        ppu_replay_finish_frame();
    } else if (s->vline == SNES_LINES) {
        s_eng.field_parity ^= 1;
        s->nmi_flag = 0;
        if (!s->hdma_deferred) hdma_init_frame(s->dma);
        // A timer was enabled at the frame's end but no IRQ came. This must be tested before the
        // fired mark is cleared below.
        if ((s->hirq_enable || s->virq_enable) && !s->irq_fired_this_frame) {
            s->irq_idle_frames++;
            s->irq_idle_vtime = s->vtime;
        }
        s->irq_fired_this_frame = 0;
        s->vline = 0;
    }
}

uint32_t snes_advance(Snes* s, uint32_t n) {
    uint32_t consumed = 0;
    while (n > 0) {
        uint32_t len_line = snes_line_length(s, s->vline);
        if (s->hpos >= len_line) s->hpos = uint16_t(len_line - 1);  // left over from a longer line
        uint32_t start = s->hpos;
        // Summed in 64 bits, as snes_catch_up may pass n = 0xFFFFFFFF and a wrapped sum would look
        // like a short stretch.
        uint64_t end64 = uint64_t(start) + n;
        uint32_t end = end64 < len_line ? uint32_t(end64) : len_line;
        bool hdma_chunk = false;
        // A piece that starts on dot 1024 fails the test, so the stop made there is not repeated
        // and each line's HDMA runs once.
        if (s->vline < SNES_VBLANK_LINE && start < SNES_HDMA_DOT && end >= SNES_HDMA_DOT) {
            end = SNES_HDMA_DOT;
            hdma_chunk = true;
        }
        uint32_t len = end - start;

        // Stands before the timer check because a V-IRQ on this line returns with the beam on dot
        // 1, and the next call would no longer start at dot 0.
        if (s->vline == SNES_VBLANK_LINE && start == 0 && s->auto_joypad_enable) {
            s->auto_joypad_busy = SNES_AUTO_JOYPAD_CYCLES;
            pads_auto_read(s);
        }
        s->auto_joypad_busy = s->auto_joypad_busy > len ? uint16_t(s->auto_joypad_busy - len) : 0;

        if (!s_eng.irq_timing_off) {
            // With both timers enabled the H point counts on line vtime only; with H alone it
            // counts on every line.
            if (s->hirq_enable && (!s->virq_enable || s->vline == s->vtime)) {
                // An htime of 341 or more gives a point at or past 1364, which is never reached
                // and never counted as missed.
                uint32_t point = uint32_t(s->htime) * 4;
                if (point < SNES_LINE_CYCLES) {
                    if (point < start) {
                        record_miss(s, point, start);
                    } else if (point < end) {
                        fire_irq(s);
                        // The beam stops one cycle past the point so that the next call cannot
                        // fire it again: from dot 390 with the point at 400, 11 cycles are
                        // consumed and hpos becomes 401. HDMA due later in the piece is left to
                        // the next call.
                        consumed += point + 1 - start;
                        s->hpos = uint16_t(point + 1);
                        if (s->hpos >= len_line) end_of_line(s);
                        s->vblank = s->vline > 224;
                        return consumed;
                    }
                }
            } else if (s->virq_enable && !s->hirq_enable && s->vline == s->vtime) {
                // A V-only timer fires as the beam leaves dot 0; a piece that starts later on the
                // line means that vtime or the enable came too late.
                if (start == 0) {
                    fire_irq(s);
                    consumed += 1;
                    s->hpos = 1;
                    s->vblank = s->vline > 224;
                    return consumed;
                }
                record_miss(s, 0, start);
            }
        }

        s->hpos = uint16_t(end);
        n -= len;
        consumed += len;
        if (hdma_chunk && !s->hdma_deferred) hdma_run_line(s->dma);
        if (end >= len_line) end_of_line(s);
    }
    s->vblank = s->vline > 224;
    return consumed;
}

// Adds what was really consumed, so `time` stays in step with the beam when an IRQ cuts the
// advance short.
void snes_advance_time(Snes* s, uint32_t n) { s->time += snes_advance(s, n); }

// What snes_advance does with a stretch that stays inside the line, short
// of its end, the HDMA dot and the timer IRQ point, and starts past the
// line's first dot (where the V-IRQ and the auto-joypad read begin): the
// dot moves and the auto-joypad busy count runs down. False (nothing
// done) for any other stretch. Most catch-ups are such stretches (an I/O
// access, an instruction end): bench_carts apu_poll, callgrind, ~108 host
// instructions a catch-up through the general walk.
static inline bool advance_quiet(Snes* s, uint64_t n) {
    const uint32_t start = s->hpos;
    // Dot 0 needs the general walk, and the bound on n makes the 32-bit cast below lossless.
    if (start == 0 || n >= SNES_LINE_CYCLES) return false;
    const uint32_t line = s->vline;
    const uint32_t end = start + uint32_t(n);
    // Reaching the exact line length is refused too, since end_of_line must then run. This also
    // sends a dot left over from a longer line to snes_advance, which pulls it back.
    if (end >= line_length(s, line, s_eng.field_parity)) return false;
    if (line < SNES_VBLANK_LINE && start < SNES_HDMA_DOT && end >= SNES_HDMA_DOT) return false;
    if (!s_eng.irq_timing_off) {
        if (s->hirq_enable && (!s->virq_enable || line == s->vtime)) {
            const uint32_t point = uint32_t(s->htime) * 4;
            if (point < SNES_LINE_CYCLES && point < end) return false;  // fires, or was missed
        } else if (s->virq_enable && !s->hirq_enable && line == s->vtime) {
            return false;
        }
    }
    s->auto_joypad_busy = s->auto_joypad_busy > n ? uint16_t(s->auto_joypad_busy - n) : 0;
    s->hpos = uint16_t(end);
    s->vblank = line > 224;
    s->time += n;
    return true;
}

// Tries the quiet path first, then the general walk. When a timer IRQ cuts the walk short, `time`
// stays below `target` and a later catch-up continues from there.
void snes_catch_up(Snes* s, uint64_t target) {
    // While held, `time` stands still as well, so the first catch-up after the hold covers the
    // whole gap.
    if (s_eng.catch_up_hold) return;
    if (target <= s->time) {
        s->time = target;  // the beam never moves back
        return;
    }
    uint64_t diff = target - s->time;
    if (advance_quiet(s, diff)) [[likely]] return;
    while (diff > 0) {
        uint32_t chunk = diff > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(diff);
        uint32_t moved = snes_advance(s, chunk);
        s->time += moved;
        diff -= moved;
        if (moved < chunk) break;  // cut short by a timer IRQ
    }
}

// Works out the dot without moving the beam. Forward, from dot 1300 of a 1364-cycle line, 100
// cycles on is dot 36 of the next line; backward, from dot 50, 100 cycles earlier is dot 1314 of
// the line before.
uint64_t snes_dot_at(uint64_t t, uint32_t* line_length_out) {
    const Snes* s = g_snes;
    if (!s) {
        if (line_length_out) *line_length_out = SNES_LINE_CYCLES;
        return t % SNES_LINE_CYCLES;
    }
    uint32_t line = s->vline;
    uint32_t len = snes_line_length(s, line);
    uint64_t pos = s->hpos;
    uint64_t dot;
    if (t >= s->time) {
        uint64_t rem = t - s->time;
        int walked = 0;
        for (;;) {
            if (pos + rem < len) {
                dot = pos + rem;
                break;
            }
            // Only four line ends are walked with their own lengths; the remainder is folded by
            // the current line's length, which bounds the work for a distant t.
            if (walked == 4) {
                dot = (pos + rem) % len;
                break;
            }
            rem -= len - pos;
            pos = 0;
            line = line + 1 == SNES_LINES ? 0 : line + 1;
            len = snes_line_length(s, line);
            ++walked;
        }
    } else {
        uint64_t back = s->time - t;
        if (back <= pos) {
            dot = pos - back;
        } else {
            uint64_t rem = back - pos;  // cycles before the start of `line`
            int walked = 0;
            for (;;) {
                if (walked == 4) {
                    len = SNES_LINE_CYCLES;
                    dot = (SNES_LINE_CYCLES - rem % SNES_LINE_CYCLES) % SNES_LINE_CYCLES;
                    break;
                }
                line = line == 0 ? SNES_LINES - 1 : line - 1;
                len = snes_line_length(s, line);
                ++walked;
                if (rem <= len) {
                    dot = len - rem;
                    if (dot == len) dot = 0;
                    break;
                }
                rem -= len;
            }
        }
    }
    if (line_length_out) *line_length_out = len;
    return dot;
}

bool snes_next_irq_time(const Snes* s, uint64_t now, uint64_t* out_time) {
    if (!s || (!s->hirq_enable && !s->virq_enable)) return false;
    uint32_t point = s->hirq_enable ? uint32_t(s->htime) * 4 : 0;
    if (point >= SNES_LINE_CYCLES) return false;
    // Beam position at `now`, every line counted as 1364 cycles.
    uint64_t ahead = now > s->time ? now - s->time : 0;
    uint64_t abs_pos = uint64_t(s->vline) * SNES_LINE_CYCLES + s->hpos + ahead;
    uint32_t line = uint32_t((abs_pos / SNES_LINE_CYCLES) % SNES_LINES);
    uint32_t dot = uint32_t(abs_pos % SNES_LINE_CYCLES);
    // The bound is inclusive so that the starting line is tried again one frame later, when its
    // point is already behind or exactly under the beam.
    for (uint32_t i = 0; i <= SNES_LINES; ++i) {
        uint32_t l = (line + i) % SNES_LINES;
        bool line_ok = !s->virq_enable || l == s->vtime;
        if (line_ok && (i > 0 || dot < point)) {
            uint64_t dist = uint64_t(i) * SNES_LINE_CYCLES + point - dot;
            if (out_time) *out_time = now + dist;
            return true;
        }
    }
    return false;
}

void beam_position(uint16_t* line, uint16_t* dot) {
    if (line) *line = g_snes ? g_snes->vline : 0;
    if (dot) *dot = g_snes ? g_snes->hpos : 0;
}

// Reading clears the flag, so one pending NMI is handed out once; snes_nmi_pending only looks.
uint8_t snes_take_nmi_pending() {
    uint8_t v = s_eng.nmi_pending;
    s_eng.nmi_pending = 0;
    return v;
}
uint8_t snes_nmi_pending() { return s_eng.nmi_pending; }
void snes_set_nmi_pending(uint8_t flag) { s_eng.nmi_pending = flag ? 1 : 0; }
uint8_t snes_field_parity() { return s_eng.field_parity; }
void snes_set_field_parity(uint8_t flag) { s_eng.field_parity = flag ? 1 : 0; }
// Off skips both the frame set-up in end_of_line and the line transfers, though snes_advance still
// splits its walk at the HDMA dot.
void snes_set_hdma_in_engine(Snes* s, bool on) { s->hdma_deferred = on ? 0 : 1; }
// Off means that points neither fire nor count as missed; end_of_line still counts idle frames for
// an enabled timer.
void snes_set_irq_timing(bool on) { s_eng.irq_timing_off = on ? 0 : 1; }
bool snes_irq_timing_enabled() { return !s_eng.irq_timing_off; }
void snes_set_catch_up_hold(uint32_t value) { s_eng.catch_up_hold = value; }
void snes_set_dma_time_hook(SnesDmaTimeHook hook) { s_eng.dma_time_hook = hook; }
SnesDmaTimeHook snes_dma_time_hook() { return s_eng.dma_time_hook; }
void snes_set_wram_write_hook(SnesWramWriteHook hook) { s_eng.wram_write_hook = hook; }
SnesWramWriteHook snes_wram_write_hook() { return s_eng.wram_write_hook; }

// Runs the whole clocks owed and keeps the fraction: a debt of 12.75 runs 12 and leaves 0.25. A
// debt below 1 still makes a run of 0 clocks and counts as a call.
void snes_apu_run_owed(Snes* s) {
    if (s->apu_owed > 10000.0) s->apu_owed = 10000.0;  // a larger debt is dropped, not carried
    uint32_t k = s->apu_owed >= 1.0 ? uint32_t(s->apu_owed) : 0;
    audio_trace_set_producer(1);
    apu_run_clocks(s->apu, k);
    audio_trace_set_producer(0);
    double left = s->apu_owed - double(k);
    s->apu_owed = left > 0.0 ? left : 0.0;
    s_eng.apu_calls++;
    s_eng.apu_clocks += k;
}

void snes_apu_run_stats(uint64_t* calls, uint64_t* clocks) {
    if (calls) *calls = s_eng.apu_calls;
    if (clocks) *clocks = s_eng.apu_clocks;
}
