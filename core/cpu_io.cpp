// The 65816's own registers ($4016/$4017, $4200-$421F), the beam queries and
// the CPU register file that heads the system stream.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/core_internal.h"
#include "core/deadline.h"
#include "core/dma.h"
#include "core/exec_link.h"
#include "core/pads.h"
#include "core/frame_marks.h"
#include "core/shell_link.h"
#include "core/snes.h"
#include "ppu/ppu.h"

// Counts of trace lines already printed, which stop the register trace at 20 NMITIMEN and 30
// MDMAEN lines.
static struct {
    uint32_t nmitimen_lines;
    uint32_t mdmaen_lines;
} s_io;

// Only the short line in a field with nonzero parity can differ from the usual length, so the
// picture unit is asked about interlace just for that case. Without a picture unit the field
// counts as non-interlaced.
static uint32_t line_len(const Snes* s, uint32_t line, uint8_t parity) {
    if (line != SNES_SHORT_LINE || !parity) return SNES_LINE_CYCLES;
    return snes_line_cycles(line, true, s->ppu && ppu_interlace(s->ppu));
}

// A guest loop polling HVBJOY inside an interrupt handler must see the beam
// move even though no CPU time is charged: step it 64 cycles with the line
// rules of the engine, leaving `time` alone.
static void hvbjoy_poll_step(Snes* s) {
    uint32_t r = 64;
    while (r > 0) {
        uint8_t parity = snes_field_parity();
        uint32_t len = line_len(s, s->vline, parity);
        // Pulls a beam position beyond the line's end back inside it. Without this, the unsigned
        // `len - s->hpos` could wrap or be zero, and a zero step would never end the loop.
        if (s->hpos >= len) s->hpos = uint16_t(len - 1);
        uint32_t step = len - s->hpos < r ? len - s->hpos : r;
        // Tested at the start of each piece, so a step that crosses into V-blank with cycles left
        // starts the automatic pad read in the same call.
        if (s->vline == SNES_VBLANK_LINE && s->hpos == 0 && s->auto_joypad_enable) {
            s->auto_joypad_busy = SNES_AUTO_JOYPAD_CYCLES;
            pads_auto_read(s);
        }
        s->auto_joypad_busy = s->auto_joypad_busy > step ? uint16_t(s->auto_joypad_busy - step) : 0;
        s->hpos = uint16_t(s->hpos + step);
        r -= step;
        if (s->hpos >= len) {
            s->hpos = 0;
            s->vline++;
            if (s->vline == SNES_VBLANK_LINE) {
                s->nmi_flag = 1;
                ppu_replay_finish_frame();
            } else if (s->vline >= SNES_LINES) {
                s->vline = 0;
                snes_set_field_parity(parity ^ 1);
                s->nmi_flag = 0;
                s->irq_fired_this_frame = 0;
            }
        }
    }
    s->vblank = s->vline > 224;
}

// Reads are not passive: $4210 and $4211 clear their flags, and $4212 may move the beam. A
// debugger or trace that calls this changes what the guest sees next.
uint8_t snes_read_cpu_io(Snes* s, uint16_t addr) {
    switch (addr) {
    case 0x4016:
    case 0x4017:
        return pads_serial_read(s, addr & 1);
    case 0x4210: {
        // Bit 7 is set by either the pending flag or `in_nmi`, and both are cleared, so a second
        // read returns $02 until another NMI arrives.
        uint8_t v = s->nmi_flag ? 0x82 : uint8_t(s->in_nmi << 7 | 0x02);
        s->nmi_flag = 0;
        s->in_nmi = 0;
        return v;
    }
    case 0x4211: {
        uint8_t v = uint8_t(s->irq_flag << 7);
        s->irq_flag = 0;
        return v;
    }
    case 0x4212:
        // The step comes before the value is built, so this same read already reports the new
        // position.
        if (g_exec.interp_active() == 0 && interrupt_depth > 0) hvbjoy_poll_step(s);
        return uint8_t((s->auto_joypad_busy ? 0x01 : 0) | (s->hpos > 1023 ? 0x40 : 0) |
                       ((s->vblank || s->vline > 224) ? 0x80 : 0));
    case 0x4213:
        return pads_read_rdio();
    case 0x4214:
        return uint8_t(s->rddiv);
    case 0x4215:
        return uint8_t(s->rddiv >> 8);
    case 0x4216:
        // The product and the remainder share this register, so the last multiply or divide
        // decides what is read.
        return uint8_t(s->rdmpy);
    case 0x4217:
        return uint8_t(s->rdmpy >> 8);
    default:
        if (addr >= 0x4218 && addr <= 0x421F) return pads_read_joy_register(s, addr);
        return 0;
    }
}

static void write_nmitimen(Snes* s, uint8_t v) {
    s->auto_joypad_enable = v & 1;
    if (!(v & 1)) s->auto_joypad_busy = 0;
    s->hirq_enable = (v >> 4) & 1;
    s->virq_enable = (v >> 5) & 1;
    if (core_env_reg_trace() && s_io.nmitimen_lines < 20) {
        s_io.nmitimen_lines++;
        std::fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", v, (v >> 7) & 1,
                     (v >> 4) & 1, (v >> 5) & 1, v & 1);
    }
    // The old enable is kept so that only a change from off to on can raise the owed NMI. Writing
    // $80 twice in V-blank does not raise a second one here.
    uint8_t was = s->nmi_enable;
    s->nmi_enable = (v >> 7) & 1;
    if (!was && s->nmi_enable && s->nmi_flag && s->vline > 224) {
        // Enabled inside V-blank with the flag up: the NMI is still owed.
        snes_set_nmi_pending(1);
        g_exec.set_yield_deadline(1);
    }
    // With both timer sources off, an IRQ already flagged is withdrawn.
    if (!s->hirq_enable && !s->virq_enable) s->irq_flag = 0;
}

// Master cycles a general DMA started now has before HDMA next runs: a
// line's transfer at SNES_HDMA_DOT on lines 0-224, or else the frame's
// set-up at line 0, dot 0 (at line 0, dot 0 itself the set-up has just run).
// DRAM refresh stalls the transfer as it stalls the CPU, REFRESH_STALL
// cycles at REFRESH_DOT of each line, so the refresh points on the way are
// not transfer time.
static uint64_t dma_cycles_before_hdma(const Snes* s) {
    const uint32_t v = s->vline, h = s->hpos;
    const uint32_t here = h < REFRESH_DOT ? 1 : 0;  // this line's refresh is still ahead
    if (v < SNES_VBLANK_LINE && h < SNES_HDMA_DOT) return SNES_HDMA_DOT - h - REFRESH_STALL * here;
    if (v + 1 < SNES_VBLANK_LINE) return SNES_LINE_CYCLES - h + SNES_HDMA_DOT - REFRESH_STALL;
    const uint64_t points = here + (SNES_LINES - 1 - v);  // and one on each line up to 261
    return snes_cycles_to_line(s, 0) - REFRESH_STALL * points;
}

static void write_mdmaen(Snes* s, uint8_t m) {
    DmaUnit* d = s->dma;
    if (m && core_env_reg_trace() && s_io.mdmaen_lines < 30) {
        s_io.mdmaen_lines++;
        for (int k = 0; k < 8; ++k) {
            if (!(m & (1 << k))) continue;
            const DmaChannel& c = d->channel[k];
            std::fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", k, c.b_addr, c.a_bank,
                         c.a_addr, c.size);
        }
    }
    for (int k = 0; k < 8; ++k) {
        if (!(m & (1 << k))) continue;
        const DmaChannel& c = d->channel[k];
        core_trace_dma_line(uint8_t(k), c.from_b, c.a_bank, c.a_addr, c.b_addr, c.size);
    }
    // HDMA is drawn after the frame, so whether it takes a channel back is
    // decided here, from where the beam stands at the write.
    DmaGeneralPlan plan;
    // The plan must be made before any time passes, because the budget comes from the beam
    // position that snes_advance is about to move.
    dma_plan_general(d, m, dma_cycles_before_hdma(s), &plan);
    uint64_t cost = plan.cost;
    // An installed hook takes over charging the whole cost; `time` is then not advanced here.
    if (SnesDmaTimeHook hook = snes_dma_time_hook()) {
        hook(s, cost);
    } else {
        while (cost > 0) {
            uint32_t chunk = cost > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(cost);
            // The advance may cover less than asked, so only the cycles moved are charged and the
            // rest is retried. A move of zero ends the loop, which would otherwise spin.
            uint32_t moved = snes_advance(s, chunk);
            s->time += moved;
            cost -= moved;
            if (moved == 0) break;
        }
    }
    dma_run_general(d, &plan);
}

void snes_write_cpu_io(Snes* s, uint16_t addr, uint8_t v) {
    switch (addr) {
    case 0x4016:
        pads_latch(s, v);
        break;
    case 0x4200:
        write_nmitimen(s, v);
        break;
    case 0x4201:
        if (s->wrio_latch && !(v & 0x80)) ppu_read_register(s->ppu, 0x37);  // falling edge latches H/V
        // Updated after the edge test, which needs the previous level of bit 7.
        s->wrio_latch = (v >> 7) & 1;
        pads_write_wrio(s, v);
        break;
    case 0x4202:
        s->wrmpya = v;
        break;
    case 0x4203:
        // Writing the second factor triggers the multiply, so $4202 has to be written first. The
        // largest product, 255 * 255 = 65025, fits in 16 bits.
        s->rdmpy = uint16_t(s->wrmpya * v);
        break;
    case 0x4204:
        s->wrdiv = uint16_t((s->wrdiv & 0xFF00) | v);
        break;
    case 0x4205:
        s->wrdiv = uint16_t((s->wrdiv & 0x00FF) | v << 8);
        break;
    case 0x4206:
        // Writing the divisor triggers the divide: 1000 by 7 leaves 142 in `rddiv` and 6 in
        // `rdmpy`. A zero divisor gives the quotient $FFFF and the dividend as remainder.
        if (v) {
            s->rddiv = uint16_t(s->wrdiv / v);
            s->rdmpy = uint16_t(s->wrdiv % v);
        } else {
            s->rddiv = 0xFFFF;
            s->rdmpy = s->wrdiv;
        }
        break;
    case 0x4207:
        // The timer targets are nine bits wide and written in halves, so between the two writes
        // the target mixes old and new bits.
        s->htime = uint16_t((s->htime & 0x100) | v);
        break;
    case 0x4208:
        s->htime = uint16_t((s->htime & 0xFF) | (v & 1) << 8);
        break;
    case 0x4209:
        s->vtime = uint16_t((s->vtime & 0x100) | v);
        // Only keeps a record of targets set to a line the beam has already passed; the timer
        // itself is unaffected.
        if (s->virq_enable && s->vtime < s->vline && s->vline <= 224) {
            s->vtime_late_writes++;
            s->vtime_late_value = s->vtime;
            s->vtime_late_line = s->vline;
        }
        break;
    case 0x420A:
        s->vtime = uint16_t((s->vtime & 0xFF) | (v & 1) << 8);
        break;
    case 0x420B:
        write_mdmaen(s, v);
        break;
    case 0x420C:
        bus_set_last_hdmaen(v);
        reg_trace_record(0x420C, v);
        ppu_replay_record(0x420C, s->vline, v);
        dma_run_channel(s->dma, v, 1);
        break;
    default:
        break;  // $420D-$421F: MEMSEL is taken by the guest I/O path
    }
}

// Returns 0 for a null system, a line above 261 or a beam already at the target's start. Part-way
// through the target line the answer is the way round to its next start, which is why the loop
// tests at the end.
uint32_t snes_cycles_to_line(const Snes* s, uint32_t target) {
    if (!s || target > 261) return 0;
    if (s->vline == target && s->hpos == 0) return 0;
    uint64_t sum = 0;
    uint32_t line = s->vline;
    uint8_t parity = snes_field_parity();
    do {
        sum += line_len(s, line, parity);
        if (++line == SNES_LINES) {
            line = 0;
            // The field changes on the wrap, so the short line is judged by the parity of the
            // field it falls in.
            parity ^= 1;
        }
    } while (line != target);
    sum -= s->hpos;
    return sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(sum);
}

bool snes_on_irq_point(const Snes* s) {
    if (s->hirq_enable) {
        // `hpos` counts four cycles per dot, so a target of 100 matches at 400 only. Targets above
        // 340 lie past the line and never match.
        if (s->htime > 340 || s->hpos != s->htime * 4) return false;
        return !s->virq_enable || s->vline == s->vtime;
    }
    return s->virq_enable && s->hpos == 0 && s->vline == s->vtime;
}

// 0 means that no IRQ is to be expected: one is already flagged, both sources are off or the
// target is out of range. Uses the nominal line and frame lengths, without the short line.
uint32_t snes_cycles_to_irq(const Snes* s) {
    if (!s || s->irq_flag || (!s->hirq_enable && !s->virq_enable)) return 0;
    const int64_t L = SNES_LINE_CYCLES, F = SNES_FRAME_CYCLES;
    int64_t p = int64_t(s->htime) * 4, h = s->hpos, v = s->vline, vt = s->vtime;
    int64_t d;
    if (s->hirq_enable && !s->virq_enable) {
        if (p > 1363) return 0;
        // A beam exactly on the point gets a full line, so an IRQ point just reached is not
        // reported again. With the target at 400 and the beam at 500, the result is one line less
        // 100 cycles.
        d = h < p ? p - h : p - h + L;
    } else {
        if (!s->hirq_enable) p = 0;
        if (p > 1363 || vt > 261) return 0;
        if (v < vt) d = (vt - v) * L + p - h;
        else if (v > vt) d = (vt + 262 - v) * L + p - h;
        else if (s->hirq_enable) d = h < p ? p - h : p + F - h;
        else d = F - h;
    }
    if (d <= 0) return 0;
    return d > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(d);
}

uint16_t snes_pad_reverse(uint16_t word) { return pad_bit_reverse(word); }

// The caller owns the zeroed block and releases it with cpu_regfile_free.
CpuRegisterFile* cpu_regfile_create() {
    auto* f = static_cast<CpuRegisterFile*>(std::calloc(1, sizeof(CpuRegisterFile)));
    if (!f) {
        std::fprintf(stderr, "fatal: %s\n", "out of memory");
        std::exit(1);
    }
    return f;
}
void cpu_regfile_free(CpuRegisterFile* f) { std::free(f); }
// Power-on state: emulation mode, 8-bit registers, interrupts masked and the stack in page 1.
void cpu_regfile_reset(CpuRegisterFile* f) {
    std::memset(f, 0, sizeof(*f));
    f->s = 0x0100;
    f->i = f->xf = f->mf = f->e = 1;
}
// Sets native mode with 16-bit registers and leaves the fields not named here, such as X and Y, as
// they were.
void cpu_regfile_native_start(CpuRegisterFile* f) {
    f->s = 0x01FF;
    f->d = 0;
    f->i = 1;
    f->d_flag = 0;
    f->xf = f->mf = 0;
    f->e = 0;
}
int cpu_regfile_state(CpuRegisterFile* f, StateStream* s) {
    // The struct goes into the stream as raw bytes, so changing its layout changes the state
    // format.
    state_bytes(s, f, sizeof(*f));
    return state_ok(s);
}
// Flags are shifted without masking, so each must hold exactly 0 or 1. After cpu_regfile_reset the
// result is $34.
uint8_t cpu_regfile_get_p(const CpuRegisterFile* f) {
    return uint8_t(f->n << 7 | f->v << 6 | f->mf << 5 | f->xf << 4 | f->d_flag << 3 | f->i << 2 | f->z << 1 | f->c);
}
// The result depends on `e`, which must already be right. In emulation mode, M and X are forced on
// whatever `p` says, so writing $00 reads back as $30.
void cpu_regfile_set_p(CpuRegisterFile* f, uint8_t p) {
    f->c = p & 1;
    f->z = (p >> 1) & 1;
    f->i = (p >> 2) & 1;
    f->d_flag = (p >> 3) & 1;
    f->xf = (p >> 4) & 1;
    f->mf = (p >> 5) & 1;
    f->v = (p >> 6) & 1;
    f->n = (p >> 7) & 1;
    if (f->e) {
        f->s = uint16_t(0x0100 | (f->s & 0xFF));
        f->xf = f->mf = 1;
    }
    // 8-bit index registers lose their high bytes for good: X = $1234 becomes $0034 and stays so
    // after a return to 16 bits.
    if (f->e || f->xf) {
        f->x &= 0xFF;
        f->y &= 0xFF;
    }
}
