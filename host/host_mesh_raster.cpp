// Triangle rasterisation into the supersampled buffers, and texel
// addressing.
#include <cmath>

#include "host/host_mesh_internal.h"

namespace {

// Floats far outside any buffer become ints without undefined behaviour;
// NaN goes to the low end.
constexpr float INT_SAFE = 1073741824.0f;  // 2^30
// The comparison is negated because NaN fails every comparison and so takes this branch too.
// Stopping at 2^30 also leaves room for a caller to add 1 to the result without overflow.
inline int32_t clamp_to_int(float v) {
    if (!(v > -INT_SAFE)) return -int32_t(INT_SAFE);
    if (v > INT_SAFE) return int32_t(INT_SAFE);
    return int32_t(v);
}

// floor(v) as an int, clamped like clamp_to_int. Floats of magnitude 2^23
// and more are whole, so the truncation is exact there.
inline int32_t floor_to_int(float v) {
    const int32_t i = clamp_to_int(v);
    // Truncation rounds toward zero, so a negative fraction comes out one too high: -1.25
    // truncates to -1, which is above v, and becomes -2.
    return i - (float(i) > v ? 1 : 0);
}

// Rounds to the nearest step rather than truncating: 0.5 gives 127.5 + 0.5 = 128. Values outside
// 0..1 are pinned first, so the result fits eight bits and can be shifted into a packed colour
// unmasked.
inline uint32_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 255;
    return uint32_t(int(v * 255.0f + 0.5f));
}

// NaN fails the first comparison and gives 0.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 32-bit arithmetic suffices for any coordinate: periods are at most 2^20.
// Power-of-two periods (every non-zero mask) wrap with a mask, not a
// division.
inline int32_t wrap_axis(int32_t c, uint32_t n, uint8_t mode, uint8_t mask) {
    const int32_t size = int32_t(n);
    // Clamping ignores the mask: coordinates stop at the texture's own edge.
    if (mode == MESH_WRAP_CLAMP) return c < 0 ? 0 : (c >= size ? size - 1 : c);
    // The cap at 20 keeps twice the period inside 32 bits in the mirrored case.
    const int32_t period = mask ? int32_t(1) << (mask < 20 ? mask : 20) : size;
    int32_t index;
    if (mode == MESH_WRAP_MIRROR) {
        const int32_t twice = 2 * period;
        // Masking a negative number already gives a non-negative remainder, while % keeps the sign
        // of c; the correction below matters only for %.
        int32_t m = (twice & (twice - 1)) == 0 ? c & (twice - 1) : c % twice;
        if (m < 0) m += twice;
        // The second half of the doubled period runs backwards. With period 4, coordinates 0..7
        // give 0 1 2 3 3 2 1 0: c = 5 gives 7 - 5 = 2, and c = -1 becomes 7 and gives 0.
        index = m < period ? m : twice - 1 - m;
    } else {
        index = (period & (period - 1)) == 0 ? c & (period - 1) : c % period;
        if (index < 0) index += period;
    }
    // A mask may describe a period longer than the texture. With period 8 and size 6, coordinate 7
    // is pinned to 5, so the index stays inside the row or column.
    return index < size ? index : size - 1;
}

constexpr float INV_255 = 1.0f / 255.0f;

// Texels are packed with alpha in the top byte, then red, green and blue; the output order is red,
// green, blue, alpha.
void unpack(uint32_t texel, float out[4]) {
    out[0] = float((texel >> 16) & 0xFF) * INV_255;
    out[1] = float((texel >> 8) & 0xFF) * INV_255;
    out[2] = float(texel & 0xFF) * INV_255;
    out[3] = float(texel >> 24) * INV_255;
}

// Reads one filtered colour at texel coordinates s, t. Without bilinear filtering it takes the
// texel containing the point; otherwise it mixes the four texels whose centres surround it.
void sample(const MeshTexture* tex, float s, float t, bool bilinear, float out[4]) {
    if (!bilinear) {
        const uint32_t texel = host_mesh_texel(tex->width, tex->height, tex->wrap_s, tex->wrap_t, tex->mask_s,
                                               tex->mask_t, tex->texels, floor_to_int(s), floor_to_int(t));
        unpack(texel, out);
        return;
    }
    // Texel centres lie at half coordinates, hence the shift. For s = 2.25 the shifted value is
    // 1.75, so i = 1 and fs = 0.75: a quarter of texel 1 and three quarters of texel 2.
    const int32_t i = floor_to_int(s - 0.5f), j = floor_to_int(t - 0.5f);
    // Fractions in 0..1; past the clamp (or NaN) they are pinned.
    float fs = (s - 0.5f) - float(i), ft = (t - 0.5f) - float(j);
    fs = fs >= 0.0f ? (fs < 1.0f ? fs : 1.0f) : 0.0f;
    ft = ft >= 0.0f ? (ft < 1.0f ? ft : 1.0f) : 0.0f;
    // Each axis is wrapped once for both of its neighbours.
    const int32_t s0 = wrap_axis(i, tex->width, tex->wrap_s, tex->mask_s);
    const int32_t s1 = wrap_axis(i + 1, tex->width, tex->wrap_s, tex->mask_s);
    // The row is turned into an offset here, so each fetch below only adds a column.
    const size_t t0 = size_t(wrap_axis(j, tex->height, tex->wrap_t, tex->mask_t)) * tex->width;
    const size_t t1 = size_t(wrap_axis(j + 1, tex->height, tex->wrap_t, tex->mask_t)) * tex->width;
    float c[4][4];
    unpack(tex->texels[t0 + s0], c[0]);
    unpack(tex->texels[t0 + s1], c[1]);
    unpack(tex->texels[t1 + s0], c[2]);
    unpack(tex->texels[t1 + s1], c[3]);
    for (int ch = 0; ch < 4; ++ch) {
        const float top = c[0][ch] + (c[1][ch] - c[0][ch]) * fs;
        const float bottom = c[2][ch] + (c[3][ch] - c[2][ch]) * fs;
        out[ch] = top + (bottom - top) * ft;
    }
}

}  // namespace

// Wraps both coordinates before indexing, so they may be negative or beyond the texture. Absent
// texels or a zero dimension give 0, which is transparent black.
uint32_t host_mesh_texel(uint32_t width, uint32_t height, uint8_t wrap_s, uint8_t wrap_t, uint8_t mask_s,
                         uint8_t mask_t, const uint32_t* texels, int32_t s, int32_t t) {
    if (!texels || width == 0 || height == 0) return 0;
    const int32_t si = wrap_axis(s, width, wrap_s, mask_s);
    const int32_t ti = wrap_axis(t, height, wrap_t, mask_t);
    return texels[size_t(ti) * width + size_t(si)];
}

// Draws one projected triangle: it culls by winding, limits the work to the buffer, then walks
// rows and tests each sample centre against the three edges. A sample inside is depth tested,
// shaded and merged into the colour, coverage and depth buffers. Later triangles depend on what
// earlier ones left in those buffers, so draw order matters for translucent materials.
void host_mesh_raster_triangle(MeshDrawContext* ctx, const MeshMaterial* mat, const MeshProjVertex* v0,
                               const MeshProjVertex* v1, const MeshProjVertex* v2, MeshDrawStats* stats) {
    const MeshDrawParams& p = ctx->params;
    // Twice the signed area; the sign gives the winding. Vertices (0,0), (4,0), (0,4) give 4 * 4 -
    // 0 = 16, which counts as not facing unless flip_winding is set.
    float area = (v2->y - v0->y) * (v1->x - v0->x) - (v1->y - v0->y) * (v2->x - v0->x);
    // A zero area would make the division for inv_area meaningless, and a non-finite one would
    // spoil every weight.
    if (area == 0.0f || !std::isfinite(area)) return;
    bool facing = area < 0.0f;
    if (p.flip_winding) facing = !facing;
    const uint32_t flags = mat->flags;
    const uint32_t cull = flags & (MESH_DRAW_FACING | MESH_DRAW_NOT_FACING);
    // With both cull flags set, neither winding is drawn.
    if (cull == (MESH_DRAW_FACING | MESH_DRAW_NOT_FACING)) return;
    if (cull == MESH_DRAW_FACING && !facing) return;
    if (cull == MESH_DRAW_NOT_FACING && facing) return;
    // Swapping two vertices makes the area positive, so inside samples have non-negative edge
    // values for either winding. This has to follow the facing test, which needs the original
    // sign.
    if (area < 0.0f) {
        const MeshProjVertex* t = v1;
        v1 = v2;
        v2 = t;
        area = -area;
    }
    const float min_x = std::fmin(v0->x, std::fmin(v1->x, v2->x)), max_x = std::fmax(v0->x, std::fmax(v1->x, v2->x));
    const float min_y = std::fmin(v0->y, std::fmin(v1->y, v2->y)), max_y = std::fmax(v0->y, std::fmax(v1->y, v2->y));
    int32_t x0 = clamp_to_int(std::floor(min_x)), x1 = clamp_to_int(std::ceil(max_x));
    int32_t y0 = clamp_to_int(std::floor(min_y)), y1 = clamp_to_int(std::ceil(max_y));
    // These limits are what keep every buffer index below in range; the row narrowing later only
    // shrinks them.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > ctx->buf_w - 1) x1 = ctx->buf_w - 1;
    if (y1 > ctx->buf_h - 1) y1 = ctx->buf_h - 1;
    if (x0 > x1 || y0 > y1) return;
    // Counts triangles that survive culling and whose box meets the buffer, even if no sample
    // centre ends up inside.
    ++stats->triangles_rasterised;

    MeshTexture tex_copy;
    const MeshTexture* tex = nullptr;
    if ((flags & MESH_TEXTURED) && mat->texture >= 0) {
        tex_copy = p.model->textures[mat->texture];
        tex = &tex_copy;
    }
    const bool bilinear = flags & MESH_BILINEAR;
    // Dividing an edge value by the area gives the weight of the vertex opposite that edge.
    const float inv_area = 1.0f / area;
    float ca[4], cb[4];
    for (int k = 0; k < 4; ++k) {
        ca[k] = mat->colour_a[k] * INV_255;
        cb[k] = mat->colour_b[k] * INV_255;
    }
    const bool blend = flags & MESH_BLEND, additive = flags & MESH_ADDITIVE;
    const bool depth_test = !(flags & MESH_NO_DEPTH_TEST), depth_write = !(flags & MESH_NO_DEPTH_WRITE);

    // Locals rather than reads through the context: the buffer stores
    // below could otherwise alias them and force reloads per sample.
    const MeshProjVertex q0 = *v0, q1 = *v1, q2 = *v2;
    const float tint[4] = {p.tint[0], p.tint[1], p.tint[2], p.tint[3]};
    float* const depth = ctx->depth;
    uint32_t* const colour = ctx->colour;
    uint8_t* const coverage = ctx->coverage;
    const size_t buf_w = size_t(ctx->buf_w);

    // Edge a -> b: e(p) = (py - ay)(bx - ax) - (by - ay)(px - ax); each is
    // the area when p is the opposite vertex.
    const MeshProjVertex* ea[3] = {&q1, &q2, &q0};
    // Edge k leaves out vertex k, so e0, e1 and e2 below weigh q0, q1 and q2 in that order.
    const MeshProjVertex* eb[3] = {&q2, &q0, &q1};
    float edge_ax[3], edge_ay[3], edge_dx[3];
    for (int k = 0; k < 3; ++k) {
        edge_ax[k] = ea[k]->x;
        edge_ay[k] = ea[k]->y;
        edge_dx[k] = eb[k]->x - ea[k]->x;
    }
    float edge_dy[3], edge_inv_dy[3];
    for (int k = 0; k < 3; ++k) {
        edge_dy[k] = eb[k]->y - ea[k]->y;
        // The 0 is only a placeholder: rows skip the division for horizontal edges.
        edge_inv_dy[k] = edge_dy[k] != 0.0f ? 1.0f / edge_dy[k] : 0.0f;
    }
    for (int32_t y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f;
        float row[3];
        // This part of the edge function does not change along a row, so it is computed once per
        // row.
        for (int k = 0; k < 3; ++k) row[k] = (py - edge_ay[k]) * edge_dx[k];
        // Narrow the row to where each edge can be non-negative, with a
        // margin on both sides; the exact test below still decides, so edge
        // samples are judged the same way as without the narrowing. A NaN
        // bound narrows nothing.
        float lo = float(x0), hi = float(x1);
        bool empty = false;
        for (int k = 0; k < 3; ++k) {
            // A horizontal edge has the same value at every x, so it either rules out the whole
            // row or restricts nothing.
            if (edge_dy[k] == 0.0f) {
                empty |= !(row[k] >= 0.0f);
                continue;
            }
            // The margin grows with the magnitudes whose rounding the
            // bound inherits (vertices far off the buffer).
            const float term = row[k] * edge_inv_dy[k];
            // Solves the edge function for x, with 0.5 taken off because samples sit at x + 0.5.
            // For the edge (4,0) to (0,4) on row 0, row is 0.5 * -4 = -2 and term is -0.5, so the
            // bound is 4 - 0.5 - 0.5 = 3. At x = 3 the edge value is exactly 0 and at x = 4 it is
            // -4.
            const float bound = edge_ax[k] + term - 0.5f;
            const float margin = 1.0f + (std::fabs(edge_ax[k]) + std::fabs(term)) * (1.0f / 65536.0f);
            // A rising dy makes the edge value fall as x grows, so the bound limits the right end;
            // a negative dy limits the left.
            if (edge_dy[k] > 0.0f) {
                const float h = std::floor(bound) + margin;
                if (h < hi) hi = h;
            } else {
                const float l = std::ceil(bound) - margin;
                if (l > lo) lo = l;
            }
        }
        if (empty || !(lo <= hi)) continue;
        // Both ends lie within x0..x1 and are not negative, so truncation rounds down: it can add
        // a sample on the left but not lose one.
        const int32_t xa = int32_t(lo), xb = int32_t(hi);
        const size_t base = size_t(y) * buf_w;
        for (int32_t x = xa; x <= xb; ++x) {
            const float px = float(x) + 0.5f;
            const float e0 = row[0] - edge_dy[0] * (px - edge_ax[0]);
            const float e1 = row[1] - edge_dy[1] * (px - edge_ax[1]);
            const float e2 = row[2] - edge_dy[2] * (px - edge_ax[2]);
            // Inclusive: a centre exactly on an edge belongs to both
            // triangles sharing it, so a translucent mesh blends twice there.
            if (!(e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f)) continue;
            const float b0 = e0 * inv_area, b1 = e1 * inv_area, b2 = e2 * inv_area;
            // 1/z varies linearly across the screen where z does not. Halfway between depths 1 and
            // 4, w is (1 + 0.25) / 2 = 0.625 and z is 1.6, not 2.5.
            const float w = b0 * q0.iz + b1 * q1.iz + b2 * q2.iz;
            if (!(w > 0.0f)) continue;
            const float z = 1.0f / w;
            const size_t at = base + size_t(x);
            // An equal depth passes, so of two coincident surfaces the later one is drawn.
            if (depth_test && z > depth[at]) continue;

            float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (tex) {
                // The vertex attributes must already be multiplied by iz; multiplying the
                // interpolated sum by z undoes that and gives perspective-correct values.
                const float s = (b0 * q0.s + b1 * q1.s + b2 * q2.s) * z;
                const float t = (b0 * q0.t + b1 * q1.t + b2 * q2.t) * z;
                sample(tex, s, t, bilinear, c);
            }
            if (flags & MESH_VERTEX_COLOUR) {
                c[0] *= (b0 * q0.r + b1 * q1.r + b2 * q2.r) * z;
                c[1] *= (b0 * q0.g + b1 * q1.g + b2 * q2.g) * z;
                c[2] *= (b0 * q0.b + b1 * q1.b + b2 * q2.b) * z;
                c[3] *= (b0 * q0.a + b1 * q1.a + b2 * q2.a) * z;
            }
            // Uses the colour so far as a per-channel mix, 0 giving colour B and 1 giving colour
            // A. The two multiply flags for colour are ignored in this mode, but those for alpha
            // still apply.
            if (flags & MESH_LERP_B_A) {
                for (int k = 0; k < 3; ++k) c[k] = cb[k] + (ca[k] - cb[k]) * c[k];
            } else {
                if (flags & MESH_MUL_A)
                    for (int k = 0; k < 3; ++k) c[k] *= ca[k];
                if (flags & MESH_MUL_B)
                    for (int k = 0; k < 3; ++k) c[k] *= cb[k];
            }
            if (flags & MESH_MUL_A_ALPHA) c[3] *= ca[3];
            if (flags & MESH_MUL_B_ALPHA) c[3] *= cb[3];
            for (int k = 0; k < 4; ++k) c[k] *= tint[k];
            // Alpha is left unclamped here because each mode below treats it differently.
            for (int k = 0; k < 3; ++k) c[k] = clamp01(c[k]);

            float a = c[3];
            // A cutout: alpha 0.5 is kept and 0.49 is dropped, leaving colour, coverage and depth
            // untouched.
            if (flags & MESH_ALPHA_TEST) {
                if (a < 0.0f) continue;
                if (a > 1.0f) a = 1.0f;
                if (!(a >= 0.5f)) continue;
            } else if (blend || additive) {
                a = clamp01(a);
            } else {
                // Opaque materials still drop samples whose alpha is zero, negative or NaN, before
                // anything is stored.
                if (!(a > 0.0f)) continue;
                if (a > 1.0f) a = 1.0f;
            }

            const bool covered = coverage[at] != 0;
            // Mixing needs an earlier colour, and coverage tells whether there is one. With 0.5
            // present, a new 1.0 at alpha 0.5 blends to 0.75 and adds to 1.0; additive wins if
            // both flags are set.
            if ((blend || additive) && covered) {
                const uint32_t present = colour[at];
                float out[3];
                const float pc[3] = {float((present >> 16) & 0xFF) * INV_255, float((present >> 8) & 0xFF) * INV_255,
                                     float(present & 0xFF) * INV_255};
                for (int k = 0; k < 3; ++k)
                    out[k] = additive ? std::fmin(pc[k] + c[k] * a, 1.0f) : pc[k] + (c[k] - pc[k]) * a;
                colour[at] = 0xFF000000u | to_byte(out[0]) << 16 | to_byte(out[1]) << 8 | to_byte(out[2]);
                coverage[at] = 1;
            } else if (blend || additive) {
                // Nothing lies beneath, so the colour is stored unmixed with its alpha kept in the
                // top byte. An alpha that rounds to 0 leaves the sample uncovered.
                const uint32_t ab = to_byte(a);
                if (ab != 0) {
                    colour[at] = ab << 24 | to_byte(c[0]) << 16 | to_byte(c[1]) << 8 | to_byte(c[2]);
                    coverage[at] = 1;
                }
            } else {
                colour[at] = 0xFF000000u | to_byte(c[0]) << 16 | to_byte(c[1]) << 8 | to_byte(c[2]);
                coverage[at] = 1;
            }
            if (depth_write) depth[at] = z;
        }
    }
}
