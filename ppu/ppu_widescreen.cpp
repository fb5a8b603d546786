// Widescreen configuration: the extra columns on each side, the HUD sprite
// anchoring, sprite ranges and sets, the per-layer fill settings, the pixel
// capture and the extension planes. Only these setters write the fields;
// the renderers read them.
#include <cstring>

#include "ppu/ppu_internal.h"

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
static bool layer_ok(int layer) { return layer >= 0 && layer < 4; }

// Everything a new width invalidates: the fills and bands were set up for
// the old picture.
static void clear_tables(Ppu* p) {
    // The background mask, the BG3 wide line, the HUD anchor and the sprite ranges and sets are
    // not touched here. They survive a change of width, and only their own setters change them.
    p->ws_bg_native_mask = p->ws_bg_mirror_mask = p->ws_bg_wrap_mask = 0;
    std::memset(p->ws_rows_native, 0, sizeof p->ws_rows_native);
    std::memset(p->ws_rows_wrap, 0, sizeof p->ws_rows_wrap);
    std::memset(p->ws_rows_stretch, 0, sizeof p->ws_rows_stretch);
    std::memset(p->ws_edge_shift, 0, sizeof p->ws_edge_shift);
    std::memset(p->ws_hook_clip, 0, sizeof p->ws_hook_clip);
    std::memset(p->ws_strip_top, 0, sizeof p->ws_strip_top);
    std::memset(p->ws_strip_bottom, 0, sizeof p->ws_strip_bottom);
    std::memset(p->ws_strip_left, 0, sizeof p->ws_strip_left);
    std::memset(p->ws_strip_right, 0, sizeof p->ws_strip_right);
    std::memset(p->ws_mirror_top, 0, sizeof p->ws_mirror_top);
    std::memset(p->ws_mirror_bottom, 0, sizeof p->ws_mirror_bottom);
    std::memset(p->ws_mirror_x0, 0, sizeof p->ws_mirror_x0);
    std::memset(p->ws_mirror_x1, 0, sizeof p->ws_mirror_x1);
    std::memset(p->ws_stretch_top, 0, sizeof p->ws_stretch_top);
    std::memset(p->ws_stretch_bottom, 0, sizeof p->ws_stretch_bottom);
    std::memset(p->ws_stretch_count, 0, sizeof p->ws_stretch_count);
    std::memset(p->ws_stretch_rects, 0, sizeof p->ws_stretch_rects);
    p->ws_window_stretch_mask = p->ws_window_stretch_which = 0;
}

// A negative width would wrap to tens of thousands of columns in the u16
// fields and run every line buffer over, so widths are kept to 0..272.
void ppu_ws_configure(Ppu* p, int width) {
    if (!p) return;
    const uint16_t w = uint16_t(clamp_int(width, 0, PPU_WS_MAX));
    p->ws_extra = p->ws_left = p->ws_right = w;
    clear_tables(p);
}

// Reserves the columns but leaves both sides closed; ppu_ws_set_sides opens them later, up to this
// width. The clear here also means that fills have to be set after the width, not before it.
void ppu_ws_configure_max(Ppu* p, int width) {
    if (!p) return;
    p->ws_extra = uint16_t(clamp_int(width, 0, PPU_WS_MAX));
    p->ws_left = p->ws_right = 0;
    clear_tables(p);
}

// The limits come from the configured width, so a width has to be set first: with ws_extra at 0
// both sides end up 0. The fill tables stay as they are, including stretch lists already built
// from the previous sides.
void ppu_ws_set_sides(Ppu* p, int left, int right) {
    if (!p) return;
    const int e = ppu_ws_extra(p);
    p->ws_left = uint16_t(clamp_int(left, 0, e));
    p->ws_right = uint16_t(clamp_int(right, 0, e));
}

// --- HUD sprites, ranges and sets -------------------------------------------

static void set_anchor(Ppu* p, int line, int left_x, int right_x, bool masked) {
    // The columns are cut to their low byte before the check, so 256 counts as 0 and makes the
    // anchor invalid.
    const uint8_t l = uint8_t(left_x), r = uint8_t(right_x);
    const bool valid = l > 0 && l < r;
    p->hud_obj_line = valid ? uint8_t(masked ? line & 127 : line) : 0;
    p->hud_obj_left_x = l;
    p->hud_obj_right_x = r;
    // The low seven bits repeat the line because the BG3 top strips and the output stage read
    // their line count from here. Bit 7 is the separate full-width switch and has to be carried
    // over.
    if (masked) p->hud_obj_flags = uint8_t((p->hud_obj_flags & 0x80) | (p->hud_obj_line & 0x7F));
}

void ppu_ws_set_hud_anchor(Ppu* p, int line, int left_x, int right_x) {
    if (p) set_anchor(p, line, left_x, right_x, true);
}

// Keeps all eight bits of the line, so lines above 127 are possible, and leaves hud_obj_flags
// alone: a BG3 strip height set by the masked call stays in force.
void ppu_ws_set_hud_anchor_raw(Ppu* p, int line, int left_x, int right_x) {
    if (p) set_anchor(p, line, left_x, right_x, false);
}

// Changes bit 7 only; the BG3 strip line count in the low bits is kept.
void ppu_ws_set_hud_anchor_full(Ppu* p, int on) {
    if (!p) return;
    p->hud_obj_flags = uint8_t((p->hud_obj_flags & 0x7F) | (on ? 0x80 : 0));
}

void ppu_ws_set_obj_range_a_count(Ppu* p, int count) {
    if (!p) return;
    p->obj_range_a_first = 0;
    p->obj_range_a_count = uint8_t(clamp_int(count, 0, 128));
}

// A range that starts inside the 128 sprites but runs past the end is shortened: first 120 with
// count 20 stores 8. A bad start or an empty count stores 0 for both. Comparing against 128 -
// first avoids adding two caller values that could overflow.
static void set_range(uint8_t* first_out, uint8_t* count_out, int first, int count) {
    if (first < 0 || first >= 128 || count <= 0) {
        *first_out = *count_out = 0;
        return;
    }
    *first_out = uint8_t(first);
    *count_out = uint8_t(count < 128 - first ? count : 128 - first);
}

void ppu_ws_set_obj_range_a(Ppu* p, int first, int count) {
    if (p) set_range(&p->obj_range_a_first, &p->obj_range_a_count, first, count);
}

void ppu_ws_set_obj_range_b(Ppu* p, int first, int count) {
    if (p) set_range(&p->obj_range_b_first, &p->obj_range_b_count, first, count);
}

// Copies 16 bytes, so the caller's array need not outlive the call. An all-zero set is not the
// same as null: it leaves the set switched on with nothing in it.
static void set_obj_set(uint8_t* set, uint8_t* on, const uint8_t* src) {
    if (src) std::memcpy(set, src, 16);
    else std::memset(set, 0, 16);
    *on = src ? 1 : 0;
}

void ppu_ws_set_obj_set_a(Ppu* p, const uint8_t* set16) {
    if (p) set_obj_set(p->obj_set_a, &p->obj_set_a_on, set16);
}

void ppu_ws_set_obj_set_b(Ppu* p, const uint8_t* set16) {
    if (p) set_obj_set(p->obj_set_b, &p->obj_set_b_on, set16);
}

void ppu_ws_set_bg3_wide_line(Ppu* p, uint8_t line) {
    if (p) p->bg3_wide_line = line;
}

void ppu_ws_set_bg_mask(Ppu* p, uint8_t mask) {
    // A mask of 0 means no restriction in ppu_ws_layer_may_widen, while a non-zero one admits just
    // the layers named. Dropping the upper bits keeps a value such as $10 from becoming a non-zero
    // mask that shuts out all four layers.
    if (p) p->ws_bg_mask = mask & 15;
}

// --- pixel capture -----------------------------------------------------------

void ppu_set_pixel_plane_mode(Ppu* p, int mode) {
    // Stored one higher than the argument, so that 0 can stand for off: mode 0 becomes 1, mode 1
    // becomes 2.
    if (p) p->pixel_plane_mode = uint8_t(mode == 0 || mode == 1 ? mode + 1 : 0);
}

const uint8_t* ppu_pixel_plane_a(const Ppu* p) {
    return p && p->pixel_plane_mode ? p->pixel_plane_a : nullptr;
}

// Unlike plane A, this one is returned whether or not capture is running.
const uint8_t* ppu_pixel_plane_b(const Ppu* p) { return p ? p->pixel_plane_b : nullptr; }

// --- per-layer fills -----------------------------------------------------------

void ppu_ws_set_bg_native_mask(Ppu* p, uint8_t mask) {
    // A bit set here keeps the layer from widening even when ws_bg_mask names it.
    if (p) p->ws_bg_native_mask = mask;
}
void ppu_ws_set_bg_mirror_mask(Ppu* p, uint8_t mask) {
    if (p) p->ws_bg_mirror_mask = mask;
}
void ppu_ws_set_bg_wrap_mask(Ppu* p, uint8_t mask) {
    if (p) p->ws_bg_wrap_mask = mask;
}

void ppu_ws_set_window_stretch(Ppu* p, uint8_t mask, uint8_t which) {
    if (!p) return;
    p->ws_window_stretch_mask = mask & 63;
    p->ws_window_stretch_which = which & 3;
}

// The order of top and bottom is not checked, since an inverted band simply matches no line.
static void set_band(uint16_t band[2], uint16_t top, uint16_t bottom) {
    band[0] = top;
    band[1] = bottom;
}

void ppu_ws_set_rows_native(Ppu* p, int layer, uint16_t top, uint16_t bottom) {
    if (p && layer_ok(layer)) set_band(p->ws_rows_native[layer], top, bottom);
}
// A line inside one layer's wrap or stretch band can have its whole output row widened by
// ppu_wide_output_spans, not just that layer.
void ppu_ws_set_rows_wrap(Ppu* p, int layer, uint16_t top, uint16_t bottom) {
    if (p && layer_ok(layer)) set_band(p->ws_rows_wrap[layer], top, bottom);
}
void ppu_ws_set_rows_stretch(Ppu* p, int layer, uint16_t top, uint16_t bottom) {
    if (p && layer_ok(layer)) set_band(p->ws_rows_stretch[layer], top, bottom);
}

// The left shift is subtracted from the scroll offset of spans left of column 0, the right one
// added from column 256 on. With left = 8, column -1 shows what would otherwise be at column -9.
// Nothing moves while both sides are 0.
void ppu_ws_set_edge_shift(Ppu* p, int layer, uint8_t left, uint8_t right) {
    if (!p || !layer_ok(layer)) return;
    p->ws_edge_shift[layer][0] = left;
    p->ws_edge_shift[layer][1] = right;
}

void ppu_ws_set_hook_clip(Ppu* p, int layer, uint8_t left, uint8_t right) {
    if (!p || !layer_ok(layer)) return;
    p->ws_hook_clip[layer][0] = left;
    p->ws_hook_clip[layer][1] = right;
}

// A strip or mirror set: a row band and two columns, all four stored as 0
// when the set is not valid.
template <class T>
static void store_set(uint16_t* top, uint16_t* bottom, T* c0, T* c1, bool valid, uint16_t t, uint16_t b, T v0,
                      T v1) {
    *top = valid ? t : 0;
    *bottom = valid ? b : 0;
    *c0 = valid ? v0 : T(0);
    *c1 = valid ? v1 : T(0);
}

void ppu_ws_set_strip_in(Ppu* p, int set, int layer, uint16_t top, uint16_t bottom, uint8_t left,
                         uint8_t right) {
    if (!p || set < 0 || set > 1 || !layer_ok(layer)) return;
    store_set(&p->ws_strip_top[set][layer], &p->ws_strip_bottom[set][layer], &p->ws_strip_left[set][layer],
              &p->ws_strip_right[set][layer], left > 0 && left < right && top < bottom, top, bottom, left, right);
}

// Set 0 is searched first, so where the bands of two sets overlap, this strip wins.
void ppu_ws_set_strip(Ppu* p, int layer, uint16_t top, uint16_t bottom, uint8_t left, uint8_t right) {
    ppu_ws_set_strip_in(p, 0, layer, top, bottom, left, right);
}

void ppu_ws_set_mirror_in(Ppu* p, int set, int layer, uint16_t top, uint16_t bottom, uint16_t x0,
                          uint16_t x1) {
    // x0 and x1 are layer positions, not screen columns; the renderer subtracts the scroll. With
    // x0 = 256 and a scroll of 200 the left edge falls at column 56, and column 55 shows column
    // 56.
    if (!p || set < 0 || set > 1 || !layer_ok(layer)) return;
    store_set(&p->ws_mirror_top[set][layer], &p->ws_mirror_bottom[set][layer], &p->ws_mirror_x0[set][layer],
              &p->ws_mirror_x1[set][layer], top < bottom && x0 < x1, top, bottom, x0, x1);
}

void ppu_ws_set_mirror(Ppu* p, int layer, uint16_t top, uint16_t bottom, uint16_t x0, uint16_t x1) {
    ppu_ws_set_mirror_in(p, 0, layer, top, bottom, x0, x1);
}

// --- stretch lists -------------------------------------------------------------

static bool stretch_list_ok(uint16_t top, uint16_t bottom, const PpuStretchRect* rects, int count) {
    if (count < 1 || count > 8 || !rects || top >= bottom) return false;
    // The lowest int16 value, so the first rectangle may start at any negative output column.
    int prev_end = -32768;
    for (int i = 0; i < count; i++) {
        const int sx0 = rects[i][0], sx1 = rects[i][1], dx0 = rects[i][2], dx1 = rects[i][3];
        // Outputs may touch or leave gaps but not overlap; sources may repeat and come in any
        // order.
        if (sx0 >= sx1 || dx0 >= dx1 || sx0 < 0 || sx1 > 256 || dx0 < prev_end) return false;
        prev_end = dx1;
    }
    return true;
}

void ppu_ws_set_layer_stretch(Ppu* p, int set, int layer, uint16_t top, uint16_t bottom,
                              const PpuStretchRect* rects, int count) {
    if (!p || set < 0 || set > 5 || !layer_ok(layer)) return;
    // Cleared before the check, so a refused or shorter list leaves no old rectangles behind. For
    // the same reason `rects` must not point into this set.
    std::memset(p->ws_stretch_rects[set][layer], 0, sizeof p->ws_stretch_rects[set][layer]);
    if (!stretch_list_ok(top, bottom, rects, count)) {
        p->ws_stretch_count[set][layer] = 0;
        p->ws_stretch_top[set][layer] = p->ws_stretch_bottom[set][layer] = 0;
        return;
    }
    p->ws_stretch_count[set][layer] = uint8_t(count);
    p->ws_stretch_top[set][layer] = top;
    p->ws_stretch_bottom[set][layer] = bottom;
    std::memcpy(p->ws_stretch_rects[set][layer], rects, size_t(count) * sizeof(PpuStretchRect));
}

void ppu_ws_set_stretch(Ppu* p, int layer, uint16_t top, uint16_t bottom, const PpuStretchRect* rects,
                        int count) {
    ppu_ws_set_layer_stretch(p, 0, layer, top, bottom, rects, count);
}

int ppu_ws_set_layer_edges(Ppu* p, int set, int layer, uint16_t top, uint16_t bottom, int x0, int x1, int x2,
                           int x3) {
    if (!p || set < 0 || set > 5 || !layer_ok(layer)) return 0;
    // The sides are read now and baked into the list, so call this after ppu_ws_set_sides and
    // again whenever the sides change.
    const int l = p->ws_left, r = p->ws_right;
    PpuStretchRect rects[5];
    int n = 0;
    auto add = [&rects, &n](int a, int b, int c, int d) {
        rects[n][0] = int16_t(a);
        rects[n][1] = int16_t(b);
        rects[n][2] = int16_t(c);
        rects[n][3] = int16_t(d);
        n++;
    };
    if (x0 >= x1 && x2 >= x3) {
        // Both pairs empty: a single one-to-one rectangle, which puts nothing into the extra
        // columns.
        add(0, 256, 0, 256);
    } else if (x0 < x1 && x1 <= x2 && x2 < x3 && x3 <= 256 && x0 >= 0) {
        // With both sides 40 and edges 64, 96, 160, 192, the outputs are -40..23, 24..95, 96..159,
        // 160..231 and 232..295. They join without gaps, and each 32-column widening part grows to
        // 72. Empty parts are skipped because a zero-width rectangle would get the whole list
        // refused.
        if (x0 > 0) add(0, x0, -l, x0 - l);        // the left HUD part, moved out by L
        add(x0, x1, x0 - l, x1);                   // widens into the gap
        if (x1 < x2) add(x1, x2, x1, x2);          // the middle, unchanged
        add(x2, x3, x2, x3 + r);
        if (x3 != 256) add(x3, 256, x3 + r, 256 + r); // the right HUD part
    } else {
        // A null list is always refused, which clears the set.
        ppu_ws_set_layer_stretch(p, set, layer, 0, 0, nullptr, 0);
        return 0;
    }
    ppu_ws_set_layer_stretch(p, set, layer, top, bottom, rects, n);
    // A refused list leaves a count of 0 while n is at least 1, so a band with top >= bottom is
    // reported as 0 here.
    return p->ws_stretch_count[set][layer] == n ? 1 : 0;
}

// --- extension planes ---------------------------------------------------------

void ppu_clear_plane_rects(Ppu* p) {
    if (p) std::memset(p->plane_rect, 0, sizeof p->plane_rect);
}

void ppu_clear_planes(Ppu* p) {
    if (!p) return;
    // Only the bindings are forgotten; the pixel memory belongs to the caller and is not freed.
    std::memset(p->plane_pixels, 0, sizeof p->plane_pixels);
    std::memset(p->plane_stride, 0, sizeof p->plane_stride);
    ppu_clear_plane_rects(p);
}

int ppu_bind_plane(Ppu* p, int index, uint32_t* pixels, uint32_t stride) {
    if (!p || index < 0 || index > 4) return 0;
    // Unbinding ignores the stride and succeeds even when nothing was bound.
    if (!pixels) {
        p->plane_pixels[index] = nullptr;
        p->plane_stride[index] = 0;
        std::memset(&p->plane_rect[index], 0, sizeof p->plane_rect[index]);
        return 1;
    }
    // Together with the multiple-of-4 test the upper limit is 3200 bytes, or 800 pixels: 256 plus
    // 272 on each side. A refusal leaves the earlier binding in place.
    if (stride < 1024 || stride > 3203 || stride % 4) return 0;
    p->plane_pixels[index] = pixels;
    p->plane_stride[index] = stride;
    return 1;
}

int ppu_set_plane_rect(Ppu* p, int index, int x, int y, int width, int height, int flags) {
    if (!p || index < 0 || index > 4 || width <= 0 || height <= 0) return 0;
    // The ends are formed in 64 bits: x + width must not overflow an int.
    const int64_t x0 = x > -PPU_LINE_ORIGIN ? x : -PPU_LINE_ORIGIN;
    const int64_t x1 = int64_t(x) + width < 528 ? int64_t(x) + width : 528;
    const int64_t y0 = y > 0 ? y : 0;
    const int64_t y1 = int64_t(y) + height < 240 ? int64_t(y) + height : 240;
    // A rectangle wholly outside the limits is refused and the previous one kept. One partly
    // outside is trimmed: x = -300 with width 100 is stored as -272..-201.
    if (x0 >= x1 || y0 >= y1) return 0;
    PpuPlaneRect& r = p->plane_rect[index];
    r.x0 = int16_t(x0);
    r.x1 = int16_t(x1);
    r.y0 = int16_t(y0);
    r.y1 = int16_t(y1);
    r.flags = uint8_t(flags & 1);
    r.obj_first = 0;
    // Plane 4 starts with all 128 sprites, so setting its rectangle again discards a narrower
    // range; ppu_set_plane_obj_range has to come afterwards.
    r.obj_count = index == 4 ? 128 : 0;
    return 1;
}

int ppu_set_plane_obj_range(Ppu* p, int first, int count) {
    // A range running past sprite 127 is refused here, not shortened as in set_range.
    if (!p || first < 0 || first >= 128 || count < 1 || count > 128 - first) return 0;
    PpuPlaneRect& r = p->plane_rect[4];
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return 0;
    r.obj_first = uint8_t(first);
    r.obj_count = uint8_t(count);
    return 1;
}
