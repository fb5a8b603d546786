// Extra columns: how a layer that is not drawn into the columns left of 0
// and right of 255 is continued there (stretch, wrap, mirror, level-edge
// reflection, stretch rectangles), and the span-list rules that move parts
// of a line outwards (side strips, BG3 top strips, edge shifts).
#include <emmintrin.h>

#include "ppu/ppu_internal.h"

namespace {
// Callers keep x and src inside -ws_extra..255 + ws_extra, the range
// the line buffers and the scratch line are cleared over.
inline void put(uint16_t* dst, const uint16_t* scratch, int x, int src) {
    const uint16_t v = scratch[src + PPU_LINE_ORIGIN];
    uint16_t& d = dst[x + PPU_LINE_ORIGIN];
    if (v > d) d = v;
}

inline int side(int v, int cap) { return v < cap ? v : cap; }

// Columns [from, to) of dst take the greater of their entry and the
// scratch entry at the same column: unsigned max, eight at a time.
void merge_same(uint16_t* dst, const uint16_t* scratch, int from, int to) {
    int i = from + PPU_LINE_ORIGIN;
    const int end = to + PPU_LINE_ORIGIN;
    for (; i + 8 <= end; i += 8) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scratch + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(_mm_subs_epu16(v, d), d));
    }
    for (; i < end; i++)
        if (scratch[i] > dst[i]) dst[i] = scratch[i];
}
} // namespace

void ppu_wide_line_stretch(const Ppu* p, uint16_t* dst, const uint16_t* scratch) {
    const int k = ppu_ws_extra(p), w = 256 + 2 * k;
    for (int j = 0; j < w; j++) {
        const int src = j * 256 / w;
        put(dst, scratch, j - k, src > 255 ? 255 : src);
    }
}

void ppu_wide_edge_fill(const Ppu* p, uint16_t* dst, const uint16_t* scratch, bool wrap, bool wrap_band) {
    const int e = ppu_ws_extra(p);
    merge_same(dst, scratch, 0, 256);
    const int n = wrap_band ? e : side(p->ws_left, e);
    const int m = wrap_band ? e : side(p->ws_right, e);
    // Sources stay inside -e..255 + e: k is at most e on either side.
    if (wrap || wrap_band) {
        for (int k = 1; k <= n; k++) put(dst, scratch, -k, 256 - k);
        for (int k = 1; k <= m; k++) put(dst, scratch, 255 + k, k - 1);
    } else {
        for (int k = 1; k <= n; k++) put(dst, scratch, -k, k);
        for (int k = 1; k <= m; k++) put(dst, scratch, 255 + k, 255 - k);
    }
}

void ppu_wide_range_mirror(const Ppu* p, uint16_t* dst, const uint16_t* scratch, int x0, int x1, int hofs) {
    const int e = ppu_ws_extra(p);
    const int lo = -side(p->ws_left, e), hi = 255 + side(p->ws_right, e);
    // Column x shows x inside [a, b), 2a - 1 - x left of a and 2b - 1 - x
    // from b on; a source is used only inside [a, b) and lo..hi. Each of the
    // three runs is one loop with its bounds worked out beforehand.
    const int a = x0 - hofs, b = x1 - hofs;
    const int mid_from = a > lo ? a : lo, mid_to = b - 1 < hi ? b - 1 : hi;
    if (mid_from <= mid_to) merge_same(dst, scratch, mid_from, mid_to + 1);
    int from = lo;
    if (2 * a - b > from) from = 2 * a - b;           // source below b
    if (2 * a - 1 - hi > from) from = 2 * a - 1 - hi; // source at most hi
    for (int x = from, to = a - 1 < hi ? a - 1 : hi; x <= to; x++) put(dst, scratch, x, 2 * a - 1 - x);
    int to = hi;
    if (2 * b - 1 - a < to) to = 2 * b - 1 - a;   // source at least a
    if (2 * b - 1 - lo < to) to = 2 * b - 1 - lo; // source at least lo
    for (int x = b > lo ? b : lo; x <= to; x++) put(dst, scratch, x, 2 * b - 1 - x);
}

void ppu_wide_rect_stretch(const Ppu* p, uint16_t* dst, const uint16_t* scratch, const int16_t (*rects)[4],
                           int count) {
    const int e = ppu_ws_extra(p);
    const int lo = -side(p->ws_left, e), hi = 256 + side(p->ws_right, e);
    for (int i = 0; i < count && i < 8; i++) {
        const int sx0 = rects[i][0], sx1 = rects[i][1], dx0 = rects[i][2], dx1 = rects[i][3];
        if (sx0 >= sx1 || dx0 >= dx1) continue;
        const int from = dx0 > lo ? dx0 : lo, to = dx1 < hi ? dx1 : hi;
        // Nearest source column at the destination pixel's centre.
        const int64_t sw = sx1 - sx0, dw2 = 2 * int64_t(dx1 - dx0);
        for (int x = from; x < to; x++) {
            const int64_t src = sx0 + (2 * int64_t(x - dx0) + 1) * sw / dw2;
            if (src >= 0 && src <= 255) put(dst, scratch, x, int(src));
        }
    }
}

void ppu_span_edge_offsets(const Ppu* p, int layer, LineSpans* s) {
    const int shl = p->ws_edge_shift[layer][0], shr = p->ws_edge_shift[layer][1];
    if (!(shl || shr) || !(p->ws_left || p->ws_right)) return;
    span_list_split(s, 0);
    span_list_split(s, 256);
    for (int i = 0; i < s->count; i++) {
        if (s->edges[i + 1] <= 0) s->offsets[i] = int16_t(s->offsets[i] - shl);
        else if (s->edges[i] >= 256) s->offsets[i] = int16_t(s->offsets[i] + shr);
    }
}

int ppu_ws_strip_set(const Ppu* p, int layer, int line) {
    for (int set = 0; set < 2; set++) {
        const uint16_t band[2] = {p->ws_strip_top[set][layer], p->ws_strip_bottom[set][layer]};
        const int l = p->ws_strip_left[set][layer], r = p->ws_strip_right[set][layer];
        if (ppu_ws_in_band(band, line) && l > 0 && l < r) return set;
    }
    return -1;
}

int ppu_ws_stretch_set(const Ppu* p, int layer, int line) {
    for (int set = 0; set < 6; set++) {
        const uint16_t band[2] = {p->ws_stretch_top[set][layer], p->ws_stretch_bottom[set][layer]};
        if (p->ws_stretch_count[set][layer] && ppu_ws_in_band(band, line)) return set;
    }
    return -1;
}

int ppu_ws_mirror_set(const Ppu* p, int layer, int line) {
    for (int set = 0; set < 2; set++) {
        const uint16_t band[2] = {p->ws_mirror_top[set][layer], p->ws_mirror_bottom[set][layer]};
        if (ppu_ws_in_band(band, line) && p->ws_mirror_x0[set][layer] < p->ws_mirror_x1[set][layer]) return set;
    }
    return -1;
}

bool ppu_ws_layer_may_widen(const Ppu* p, int layer, int line, bool bg3_rule) {
    const uint8_t bit = uint8_t(1 << layer);
    if (!(p->ws_left || p->ws_right)) return false;
    if (ppu_ws_in_band(p->ws_rows_native[layer], line) || (p->ws_bg_native_mask & bit)) return false;
    if (p->ws_bg_mask && !(p->ws_bg_mask & bit)) return false;
    if (bg3_rule && layer == 2 && (p->bg3_wide_line == 0 || p->bg3_wide_line > line)) return false;
    return true;
}

// Five spans: the part left of `left` drawn `l` columns further left, a gap,
// the middle in place, a gap, the part from `right` on drawn `r` further
// right. Offsets are added to the scroll, so +l shows native column x + l.
static void five_spans(LineSpans* s, int l, int left, int right, int r) {
    if (right < left) right = left;
    const int edges[6] = {-l, left - l, left, right, right + r, 256 + r};
    const int16_t offsets[5] = {int16_t(l), 0, 0, 0, int16_t(-r)};
    for (int i = 0; i < 6; i++) s->edges[i] = int16_t(edges[i]);
    for (int i = 0; i < 5; i++) s->offsets[i] = offsets[i];
    s->edges[6] = s->edges[7] = 0;
    s->offsets[5] = s->offsets[6] = s->offsets[7] = 0;
    s->count = 5;
    s->mask = 0x0A; // the two gaps
}

bool ppu_side_strips(const Ppu* p, int layer, int line, LineSpans* s) {
    if (s->count != 1 || (s->mask & 1)) return false;
    const int set = ppu_ws_strip_set(p, layer, line);
    if (set < 0) return false;
    int l, r;
    if ((p->hud_obj_flags & 0x80) && p->ws_extra) {
        l = r = ppu_ws_extra(p);
    } else if (p->ws_left || p->ws_right) {
        const int e = ppu_ws_extra(p);
        l = side(p->ws_left, e);
        r = side(p->ws_right, e);
    } else {
        return false;
    }
    // Stretch rectangles on the line take the extra columns instead.
    if ((p->ws_left || p->ws_right) && !ppu_bg_native_only(p, layer, line, false) &&
        ppu_ws_stretch_set(p, layer, line) >= 0)
        return false;
    five_spans(s, l, p->ws_strip_left[set][layer], p->ws_strip_right[set][layer], r);
    return true;
}

bool ppu_bg3_top_strips(const Ppu* p, int line, LineSpans* s) {
    const int top = p->hud_obj_flags & 0x7F;
    const int e = ppu_ws_extra(p);
    if (!top || line >= top || !e) return false;
    if (!(p->hud_obj_flags & 0x80) && s->count != 1) return false;
    five_spans(s, e, p->hud_obj_left_x, p->hud_obj_right_x, e);
    return true;
}
