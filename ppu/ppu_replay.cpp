// The register-write log and the replay pass. The guest runs a whole frame
// before any line of it is drawn, so the PPU logs the frame's register writes
// stamped with their scan line, and the picture is drawn afterwards by
// setting the registers back to their values at the frame's start and
// applying the logged writes line by line in step with the renderer.
//
// Lines are counted from the start of V-blank (frame-relative): scan line v
// is v - 225 for v >= 225 (0-36) and v + 37 otherwise (37-261).
//
// The memories (VRAM, CGRAM, OAM) and their address ports are not logged:
// every line is drawn from them as they are when the frame has finished.
// Drawing has no lasting effect on the registers: the pass ends with the
// register file, the write latches and the OAM address state exactly as the
// guest's writes left them.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ppu/ppu_internal.h"

namespace {

constexpr int REPLAY_CAPACITY = 4096;
constexpr uint16_t HDMAEN_ADDR = 0x420C;

struct PpuReplayEntry {
    uint16_t line;  // frame-relative
    uint16_t addr;  // $2100-$2133 or $420C
    uint8_t value;
};

struct PpuReplayBuffer {
    PpuRegs base;
    uint8_t base_bgofs_latch, base_hofs_latch, base_m7_latch;
    uint8_t base_hdmaen;  // HDMA enable mask in force when recording started
    int32_t count;
    uint32_t dropped;
    PpuReplayEntry entries[REPLAY_CAPACITY];
};

// The live port state a pass borrows and hands back.
struct LiveState {
    PpuRegs regs;
    uint8_t bgofs_latch, hofs_latch, m7_latch;
    uint8_t oam_addr, oam_high_table, oam_phase, oam_latch;
};

}  // namespace

static struct {
    bool armed;
    PpuReplayBuffer buffers[2];
    int recording;
    bool have_completed;
    bool replaying;
    PpuReplayBuffer* source;
    int32_t cursor;
    bool pending_hdmaen;
    uint8_t pending_hdmaen_value;
    uint8_t last_hdmaen;  // last HDMAEN value the CPU wrote
    LiveState saved;
} s_rp;

static inline uint16_t frame_relative(uint32_t scan_line) {
    return uint16_t(scan_line >= 225 ? scan_line - 225 : scan_line + 37);
}

// Recorded: $2100-$2133 except the memory ports (OAMDATA, VMAIN, VMADD,
// VMDATA, CGADD, CGDATA), plus HDMAEN.
static inline bool recorded(uint16_t addr) {
    if (addr == HDMAEN_ADDR) return true;
    if (addr < 0x2100 || addr > 0x2133) return false;
    switch (addr & 0xFF) {
    case 0x04: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x21: case 0x22: return false;
    default: return true;
    }
}

static void start_buffer(PpuReplayBuffer* b, const Ppu* ppu) {
    b->base = ppu->regs;
    b->base_bgofs_latch = ppu->bgofs_latch;
    b->base_hofs_latch = ppu->hofs_latch;
    b->base_m7_latch = ppu->m7_latch;
    b->base_hdmaen = s_rp.last_hdmaen;
    b->count = 0;
    b->dropped = 0;
}

static void apply(Ppu* ppu, const PpuReplayEntry& e) {
    if (e.addr == HDMAEN_ADDR) {
        s_rp.pending_hdmaen_value = e.value;  // a later one replaces one not yet taken
        s_rp.pending_hdmaen = true;
        return;
    }
    const uint8_t was = reg_write_source;
    reg_write_source = REG_SRC_REPLAY;
    ppu_write_register(ppu, uint8_t(e.addr), e.value);
    reg_write_source = was;
}

void ppu_replay_arm(Ppu* ppu) {
    s_rp.replaying = false;
    if (s_rp.armed || !ppu) return;
    s_rp.armed = true;
    s_rp.recording = 0;
    s_rp.have_completed = false;
    start_buffer(&s_rp.buffers[0], ppu);
}

void ppu_replay_finish_frame() {
    const Ppu* ppu = ppu_link().ppu;
    if (!ppu || !s_rp.armed) return;
    s_rp.replaying = false;
    s_rp.have_completed = true;
    s_rp.recording ^= 1;
    start_buffer(&s_rp.buffers[s_rp.recording], ppu);
}

void ppu_replay_reset() {
    s_rp.armed = false;
    s_rp.have_completed = false;
    s_rp.replaying = false;
    s_rp.pending_hdmaen = false;
    s_rp.source = nullptr;
    s_rp.last_hdmaen = 0;
}

// After a state load: both logs restart from the loaded registers, so no
// later pass draws (or leaves live) the register file from before the load.
void ppu_replay_rebase(Ppu* ppu, uint8_t hdmaen) {
    s_rp.last_hdmaen = hdmaen;
    if (!s_rp.armed || !ppu) return;
    s_rp.replaying = false;
    s_rp.pending_hdmaen = false;
    s_rp.source = nullptr;
    start_buffer(&s_rp.buffers[0], ppu);
    start_buffer(&s_rp.buffers[1], ppu);
}

void ppu_replay_record(uint16_t addr, uint16_t scan_line, uint8_t value) {
    if (reg_write_source == REG_SRC_REPLAY || !recorded(addr)) return;
    if (addr == HDMAEN_ADDR) s_rp.last_hdmaen = value;
    if (!s_rp.armed || s_rp.replaying) return;
    PpuReplayBuffer& b = s_rp.buffers[s_rp.recording];
    if (b.count >= REPLAY_CAPACITY) {
        b.dropped++;
        return;
    }
    b.entries[b.count++] = PpuReplayEntry{frame_relative(scan_line), addr, value};
}

void ppu_replay_begin(Ppu* ppu) {
    if (!s_rp.armed || !ppu) return;
    PpuReplayBuffer* src = &s_rp.buffers[s_rp.have_completed ? s_rp.recording ^ 1 : s_rp.recording];
    s_rp.source = src;
    s_rp.cursor = 0;
    LiveState& l = s_rp.saved;
    l.regs = ppu->regs;
    l.bgofs_latch = ppu->bgofs_latch;
    l.hofs_latch = ppu->hofs_latch;
    l.m7_latch = ppu->m7_latch;
    l.oam_addr = ppu->oam_addr;
    l.oam_high_table = ppu->oam_high_table;
    l.oam_phase = ppu->oam_phase;
    l.oam_latch = ppu->oam_latch;
    ppu->regs = src->base;
    ppu->bgofs_latch = src->base_bgofs_latch;
    ppu->hofs_latch = src->base_hofs_latch;
    ppu->m7_latch = src->base_m7_latch;
    // The HDMA unit starts the pass with the enable mask of the frame's start;
    // an HDMAEN write logged before the first line replaces it.
    s_rp.pending_hdmaen = true;
    s_rp.pending_hdmaen_value = src->base_hdmaen;
    s_rp.replaying = true;
}

void ppu_replay_to_line(Ppu* ppu, int line) {
    if (!s_rp.armed || !s_rp.source || !ppu || line < 0) return;
    const uint16_t limit = frame_relative(uint32_t(line));
    const PpuReplayBuffer& b = *s_rp.source;
    while (s_rp.cursor < b.count && b.entries[s_rp.cursor].line <= limit) apply(ppu, b.entries[s_rp.cursor++]);
}

int ppu_replay_take_hdmaen(uint8_t* value) {
    if (!s_rp.pending_hdmaen) return 0;
    s_rp.pending_hdmaen = false;
    if (value) *value = s_rp.pending_hdmaen_value;
    return 1;
}

// The last HDMAEN value logged after the pass's last hand-over: the source's
// entries past the cursor, then what was recorded since the frame closed.
static bool trailing_hdmaen(uint8_t* value) {
    bool found = false;
    const PpuReplayBuffer* src = s_rp.source;
    if (src) {
        for (int32_t i = s_rp.cursor; i < src->count; ++i) {
            if (src->entries[i].addr == HDMAEN_ADDR) {
                *value = src->entries[i].value;
                found = true;
            }
        }
    }
    const PpuReplayBuffer& rec = s_rp.buffers[s_rp.recording];
    if (&rec != src) {
        for (int32_t i = 0; i < rec.count; ++i) {
            if (rec.entries[i].addr == HDMAEN_ADDR) {
                *value = rec.entries[i].value;
                found = true;
            }
        }
    }
    return found;
}

void ppu_replay_end(Ppu* ppu) {
    if (!s_rp.armed || !s_rp.replaying || !ppu) return;
    s_rp.replaying = false;
    // HDMAEN writes the pass has not handed over yet stay pending, so that
    // the caller can leave the HDMA unit as the guest's writes left it.
    uint8_t v = 0;
    if (trailing_hdmaen(&v)) {
        s_rp.pending_hdmaen = true;
        s_rp.pending_hdmaen_value = v;
    } else {
        s_rp.pending_hdmaen = false;
    }
    const LiveState& l = s_rp.saved;
    ppu->regs = l.regs;
    ppu->bgofs_latch = l.bgofs_latch;
    ppu->hofs_latch = l.hofs_latch;
    ppu->m7_latch = l.m7_latch;
    ppu->oam_addr = l.oam_addr;
    ppu->oam_high_table = l.oam_high_table ? 1 : 0;
    ppu->oam_phase = l.oam_phase ? 1 : 0;
    ppu->oam_latch = l.oam_latch;
}

// --- JSON dump ---------------------------------------------------------------

static int put(char* buf, size_t room, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static int put(char* buf, size_t room, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, room, fmt, ap);
    va_end(ap);
    if (n < 0) return 0;
    return size_t(n) < room ? n : (room ? int(room - 1) : 0);
}

static int dump_buffer(char* buf, size_t room, const char* name, const PpuReplayBuffer& b) {
    int n = put(buf, room,
                "\"%s\":{\"count\":%d,\"dropped\":%u,\"base\":{\"inidisp\":\"0x%02X\",\"tm\":\"0x%02X\",\"tmw\":"
                "\"0x%02X\",\"cgadsub\":\"0x%02X\",\"bg1h\":%u,\"bg1v\":%u},\"entries\":[",
                name, b.count, b.dropped, b.base.inidisp, b.base.tm, b.base.tmw, b.base.cgadsub,
                unsigned(b.base.bg_hofs[0]), unsigned(b.base.bg_vofs[0]));
    for (int32_t i = 0; i < b.count; ++i) {
        if (room - size_t(n) < 64) break;
        const PpuReplayEntry& e = b.entries[i];
        unsigned scan = e.line <= 36 ? e.line + 225u : e.line - 37u;
        n += put(buf + n, room - size_t(n), "%s{\"l\":%u,\"r\":\"0x%04X\",\"v\":\"0x%02X\"}", i ? "," : "", scan,
                 unsigned(e.addr), unsigned(e.value));
    }
    n += put(buf + n, room - size_t(n), "]}");
    return n;
}

int ppu_replay_dump_json(char* buf, size_t size) {
    if (!buf || size == 0) return 0;
    int n = put(buf, size, "{\"armed\":%d,\"have_completed\":%d,", s_rp.armed ? 1 : 0, s_rp.have_completed ? 1 : 0);
    size_t left = size - size_t(n);
    if (left < 264) return n;
    size_t half = left / 2 - 4;
    n += dump_buffer(buf + n, half, "completed", s_rp.buffers[s_rp.recording ^ 1]);
    n += put(buf + n, size - size_t(n), ",");
    left = size - size_t(n);
    n += dump_buffer(buf + n, left - 2, "recording", s_rp.buffers[s_rp.recording]);
    n += put(buf + n, size - size_t(n), "}");
    return n;
}
