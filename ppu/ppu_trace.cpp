// The register trace: the most recent 131,072 writes to the PPU registers
// and HDMAEN, stamped with the frame, the picture line they took effect at
// and their source. Always recording; read one frame at a time.
#include "ppu/ppu_internal.h"

uint8_t reg_write_source = REG_SRC_CPU;

static struct {
    RegTraceEntry ring[REG_TRACE_CAPACITY];
    uint32_t count;         // entries ever appended (wraps silently)
    uint32_t render_frame;  // frame counter when the renderer last began a line
    int16_t render_line;    // that line + 1
} s_trace;

void reg_trace_set_render_position(uint32_t frame, int16_t line) {
    s_trace.render_frame = frame;
    s_trace.render_line = line;
}

// The guest runs a frame before its lines are drawn, so its own writes carry
// line 0; writes made while the renderer is on a line carry that line.
static int16_t line_stamp(uint32_t frame) {
    return s_trace.render_frame == frame ? s_trace.render_line : 0;
}

void reg_trace_record(uint16_t addr, uint8_t value) {
    uint32_t frame = uint32_t(ppu_link_frame());
    RegTraceEntry& e = s_trace.ring[s_trace.count % REG_TRACE_CAPACITY];
    e.frame = frame;
    e.line = line_stamp(frame);
    e.addr = addr;
    e.value = value;
    e.source = reg_write_source;
    s_trace.count++;
}

void reg_trace_position(uint32_t* frame, int16_t* line) {
    uint32_t f = uint32_t(ppu_link_frame());
    if (frame) *frame = f;
    if (line) *line = line_stamp(f);
}

uint32_t reg_trace_count() { return s_trace.count; }

uint32_t reg_trace_read_frame(uint32_t frame, RegTraceEntry* out, int capacity, int32_t* truncated) {
    const uint32_t n = s_trace.count;
    const uint32_t kept = n < REG_TRACE_CAPACITY ? n : REG_TRACE_CAPACITY;
    const uint32_t start = n - kept;
    const uint32_t prev = frame - 1;
    if (truncated) {
        *truncated = 0;
        if (n > REG_TRACE_CAPACITY - 1) {
            const RegTraceEntry& oldest = s_trace.ring[start % REG_TRACE_CAPACITY];
            if (oldest.frame > prev) *truncated = 1;
            else if (oldest.frame == prev) *truncated = oldest.line > 224 ? 1 : 0;
        }
    }
    if (!out || capacity <= 0) return 0;
    uint32_t copied = 0;
    for (uint32_t i = 0; i < kept && copied < uint32_t(capacity); i++) {
        const RegTraceEntry& e = s_trace.ring[(start + i) % REG_TRACE_CAPACITY];
        if (e.frame == prev && e.line > 224) {
            RegTraceEntry c = e;
            c.frame = frame;
            c.line = -1;
            out[copied++] = c;
        } else if (e.frame == frame && e.line <= 224) {
            out[copied++] = e;
        }
    }
    return copied;
}
