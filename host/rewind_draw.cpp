// The rewind screen, 512 x 176.
#include <cstdio>
#include <cstring>

#include "host/overlay_draw.h"
#include "host/rewind_internal.h"

namespace {

// Paints the rewind picture into the ring's own surface: title, time back, timeline bar,
// thumbnails and button hints. `rewind_draw` reads the ring's position and snapshots and leaves
// them as they are, and hands each visible thumbnail to `draw_cell`. The background fill has to
// come first, because the rest is painted over it.
constexpr int32_t W = REWIND_SURFACE_W;
constexpr int32_t H = REWIND_SURFACE_H;

void draw_cell(RewindRing* r, int32_t k, int32_t offset) {
    uint32_t* px = r->surface;
    const int32_t x = 11 + 78 * k;
    const RewindSlot& slot = r->slots[rewind_slot_index(r, offset)];
    if (slot.has_thumb)
        host_blit_scaled(px + 42 * W + x + 1, W * 4, 72, 63, slot.thumb, HOST_THUMB_W * 4, HOST_THUMB_W,
                         HOST_THUMB_H);
    else
        host_fill_rect(px, W, H, x + 1, 42, 72, 63, 0xFF202028);
    if (offset == r->offset) {
        host_outline_rect(px, W, H, x, 41, 74, 65, 0xFFFFFFFF);
        host_outline_rect(px, W, H, x + 1, 42, 72, 63, 0xFFFFFFFF);
    } else {
        host_outline_rect(px, W, H, x, 41, 74, 65, 0xFF404048);
    }
}

}  // namespace

void rewind_draw(RewindRing* r) {
    uint32_t* px = r->surface;
    host_fill_rect(px, W, H, 0, 0, W, H, 0xE0101014);
    host_draw_text(px, W, H, 12, 10, "REWIND", 0xFFFFD24D, 2);

    const float s = float(r->offset) * float(r->interval) / 60.0f;
    int whole = int(s);
    // Rounding can give ten tenths, which carry over: offset 59 at interval 1 is 0.983 s and reads
    // 1.0, not 0.10.
    int tenths = int((s - float(whole)) * 10.0f + 0.5f);
    if (tenths >= 10) {
        ++whole;
        tenths = 0;
    }
    char when[32];
    snprintf(when, sizeof when, "-%d.%dS", whole, tenths);
    host_draw_text(px, W, H, 500 - 16 * int32_t(strlen(when)), 10, when, 0xFFE2E5EB, 2);

    host_fill_rect(px, W, H, 12, 30, 488, 4, 0xFF303030);
    if (r->filled > 1) {
        // The bar shrinks with age: offset 30 of 61 snapshots gives v = 244 and half the bar; the
        // oldest keeps 2 pixels.
        const int32_t v = int32_t(int64_t(r->offset) * 488 / (r->filled - 1));
        host_fill_rect(px, W, H, 12, 30, v > 486 ? 2 : 488 - v, 4, 0xFFE0E0E0);
    }

    if (r->slots) {
        int32_t first = r->offset - 3;
        if (first < 0) first = 0;
        if (first + 6 > r->filled) first = r->filled - 6;
        if (first < 0) first = 0;
        for (int32_t k = 0; k < 6; ++k) {
            // Older snapshots lie to the left. Offset 10 of 60 gives first = 7, so the cells run
            // 12 to 7; with four snapshots the two leftmost cells stay empty.
            const int32_t o = first + 5 - k;
            if (o < r->filled) draw_cell(r, k, o);
        }
    }

    host_fill_rect(px, W, H, 0, 132, W, 44, 0xFF171B25);
    host_draw_badge(px, W, H, 12, 145, 'A', 0xFF6BE06B);
    host_draw_text(px, W, H, 36, 150, "SELECT", 0xFFE2E5EB, 1);
    host_draw_badge(px, W, H, 120, 145, 'B', 0xFFFF6B6B);
    host_draw_text(px, W, H, 144, 150, "BACK", 0xFFE2E5EB, 1);
}
