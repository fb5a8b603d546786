// The output stage's decisions for lines with extra columns: whether the
// frame row can hold them at all, which lines are widened to the whole
// row, and which pixels of a widened line stay visible past the sides.
#include <cstdio>
#include <cstring>

#include "ppu/ppu_internal.h"

namespace {
struct {
    bool row_warned;
} s_out;
} // namespace

uint32_t* ppu_output_row(Ppu* p, int line) {
    if (!p->out_pixels || line < 1) return nullptr;
    const uint32_t have = p->out_pitch / 4;
    const uint32_t need = 256 + 2 * uint32_t(ppu_ws_extra(p));
    uint32_t* row = p->out_pixels + size_t(line - 1) * have;
    if (have >= need) return row;
    // The bound rows are narrower than the picture: drawing would run into
    // the next row or past the buffer.
    if (have) std::memset(row, 0, size_t(have) * 4);
    if (!s_out.row_warned) {
        s_out.row_warned = true;
        std::fprintf(stderr, "[ppu] output rows of %u pixels cannot hold %u widescreen columns\n", have, need);
    }
    return nullptr;
}

void ppu_wide_output_spans(const Ppu* p, int line, LineSpans* win, PpuWidePlan* plan) {
    *plan = PpuWidePlan{false, -1, false, false};
    const int e = ppu_ws_extra(p);
    const int top_lines = p->hud_obj_flags & 0x7F;
    const bool top = top_lines && line < top_lines;
    const bool full = p->hud_obj_flags & 0x80;
    if (full && e) {
        const bool hud = p->hud_obj_line && (line < p->hud_obj_line || line >= 224) &&
                         (p->obj_range_a_count || p->obj_range_b_count);
        int b = -1;
        for (int layer = 0; layer < 4 && b < 0; layer++)
            if (ppu_ws_strip_set(p, layer, line) >= 0) b = layer;
        if (b >= 0 || top || hud) {
            ppu_window_spans(win, p, 5, line, e, e);
            *plan = PpuWidePlan{true, int8_t(b), hud, top};
            return;
        }
        ppu_window_spans(win, p, 5, line, p->ws_left, p->ws_right);
        return;
    }
    ppu_window_spans(win, p, 5, line, p->ws_left, p->ws_right);
    bool band = false;
    for (int layer = 0; layer < 4; layer++)
        band |= ppu_ws_in_band(p->ws_rows_wrap[layer], line) || ppu_ws_in_band(p->ws_rows_stretch[layer], line);
    if ((band || (!full && top)) && win->count == 1 && e) {
        win->edges[0] = int16_t(-e);
        win->edges[1] = int16_t(256 + e);
        plan->widened = true;
    }
}

// The layer a line entry's key names: 0-3 BG1-BG4, 4 OBJ, 5 backdrop.
static int entry_layer(uint16_t entry) {
    const int key = entry >> 8;
    switch (key & 15) {
    case 0: return 0;
    case 1: return (key == 0x11 || key == 0x31) ? 3 : 1;
    case 2: return 2;
    case 4:
    case 6: return 4;
    default: return 5;
    }
}

void ppu_wide_output_finish(const Ppu* p, const PpuWidePlan& plan, uint32_t* row) {
    if (!plan.widened) return;
    const int e = ppu_ws_extra(p);
    const int lo = -(p->ws_left < e ? int(p->ws_left) : e);
    const int hi = 255 + (p->ws_right < e ? int(p->ws_right) : e);
    for (int x = -e; x < 256 + e; x++) {
        if (x == lo) x = hi + 1; // the columns between are drawn as they are
        if (x >= 256 + e) break;
        const int layer = entry_layer(p->main_line[x + PPU_LINE_ORIGIN]);
        const bool keep = layer == plan.keep_bg || (plan.keep_obj && layer == 4) || (plan.keep_bg3 && layer == 2);
        if (!keep) row[x + e] = 0;
    }
}
