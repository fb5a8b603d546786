// host_mesh_draw: extent, per-draw buffers, vertex shading, near clipping,
// projection and the supersampled resolve onto the target.
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "host/host_mesh_internal.h"

namespace {

// Renders a posed mesh in software onto a 32-bit pixel target. host_mesh_draw evaluates the limb
// matrices, then goes over the visible limbs and the instances twice: extent_list finds the
// rectangle to allocate, and draw_list shades, near-clips, projects and rasterises into depth,
// colour and coverage buffers of that size. resolve runs last, averaging the samples and blending
// them onto the target. The drawing steps share a MeshDrawContext, whose copy of the parameters
// holds the normalised light direction and the current instance's tint.
constexpr float INT_SAFE = 1073741824.0f;  // 2^30
inline int64_t floor_to_int(float v) { return int64_t(std::floor(std::fmax(std::fmin(v, INT_SAFE), -INT_SAFE))); }
inline int64_t ceil_to_int(float v) { return int64_t(std::ceil(std::fmax(std::fmin(v, INT_SAFE), -INT_SAFE))); }

// Buffers past this many samples count as an allocation that failed.
constexpr uint64_t MAX_SAMPLES = uint64_t(1) << 28;

struct Extent {
    float min_x, min_y, max_x, max_y;
    bool seen;
};

// Grows e by one display list's projected vertices and counts its triangles as submitted. dl is
// used as an index unchecked, so callers pass visible limbs or instances that instance_ok
// accepted.
void extent_list(const MeshDrawParams* p, const float m[12], int32_t dl, float near_z, Extent* e, MeshDrawStats* st) {
    const HostMesh* model = p->model;
    const MeshDisplayList& d = model->display_lists[dl];
    st->triangles_submitted += int32_t(d.count);
    for (uint32_t t = d.first; t < d.first + d.count; ++t)
        for (const MeshVertex& v : model->triangles[t].v) {
            float w[3];
            mesh_mat34_point(m, v.pos, w);
            // A vertex nearer than near_z is projected as if it lay on the near plane, with x and
            // y kept, so the callback is not handed a zero or negative depth.
            if (w[2] < near_z) w[2] = near_z;
            float sx = NAN, sy = NAN;
            p->project(p->project_user, &sx, &sy, w[0], w[1], w[2]);
            if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
            if (!e->seen) {
                e->min_x = e->max_x = sx;
                e->min_y = e->max_y = sy;
                e->seen = true;
                continue;
            }
            e->min_x = std::fmin(e->min_x, sx);
            e->max_x = std::fmax(e->max_x, sx);
            e->min_y = std::fmin(e->min_y, sy);
            e->max_y = std::fmax(e->max_y, sy);
        }
}

void draw_list(MeshDrawContext* ctx, const float m[12], int32_t dl, float near_z, MeshDrawStats* st) {
    const HostMesh* model = ctx->params.model;
    const MeshDisplayList& d = model->display_lists[dl];
    for (uint32_t t = d.first; t < d.first + d.count; ++t) {
        const MeshTriangle& tri = model->triangles[t];
        const MeshMaterial& mat = model->materials[tri.material];
        MeshClipVertex in[3];
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = tri.v[k];
            float w[3];
            mesh_mat34_point(m, v.pos, w);
            float rgba[4];
            host_mesh_shade_vertex(&ctx->params, mat.flags, m, &v, rgba);
            in[k] = {w[0], w[1], w[2], v.s, v.t, rgba[0], rgba[1], rgba[2], rgba[3]};
        }
        MeshClipVertex out[4];
        const int n = host_mesh_clip_near(in, out, near_z);
        if (n < 3) continue;
        MeshProjVertex pv[4];
        for (int k = 0; k < n; ++k) host_mesh_project(ctx, &out[k], &pv[k]);
        host_mesh_raster_triangle(ctx, &mat, &pv[0], &pv[1], &pv[2], st);
        // A clipped quad keeps its corner order, so the fan 0-1-2 and 0-2-3 covers it with the
        // same winding as the source triangle.
        if (n == 4) host_mesh_raster_triangle(ctx, &mat, &pv[0], &pv[2], &pv[3], st);
    }
}

inline float byte_f(uint32_t word, int shift) { return float((word >> shift) & 0xFF) * (1.0f / 255.0f); }
// Rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128. The negated test also sends a NaN to 0 before
// it can reach the integer cast.
inline uint32_t to_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint32_t(int(v * 255.0f + 0.5f));
}

// Averages each ss by ss block of samples into one target pixel. rect_w and rect_h count pixels,
// while buf_w counts samples.
int resolve(const MeshDrawContext* ctx, int32_t rect_w, int32_t rect_h, MeshDrawStats* st) {
    // Locals: the target stores could alias the context's fields.
    const int32_t ss = ctx->ss, left = ctx->left, top = ctx->top;
    const size_t buf_w = size_t(ctx->buf_w);
    const uint32_t* const colour = ctx->colour;
    const uint8_t* const coverage = ctx->coverage;
    uint8_t* const target = reinterpret_cast<uint8_t*>(ctx->params.target);
    const uint64_t pitch = ctx->params.pitch;
    const bool cutout = ctx->params.empty_cutout != 0;
    int32_t min_x = st->min_x, min_y = st->min_y, max_x = st->max_x, max_y = st->max_y;
    const float inv_samples = 1.0f / float(ss * ss);
    int written = 0;
    for (int32_t py = 0; py < rect_h; ++py) {
        uint32_t* row = reinterpret_cast<uint32_t*>(target + uint64_t(top + py) * pitch) + left;
        for (int32_t px = 0; px < rect_w; ++px) {
            float sum_a = 0.0f, sum_r = 0.0f, sum_g = 0.0f, sum_b = 0.0f;
            bool any = false;
            for (int32_t sy = 0; sy < ss; ++sy) {
                const size_t at = size_t(py * ss + sy) * buf_w + size_t(px * ss);
                for (int32_t sx = 0; sx < ss; ++sx) {
                    if (!coverage[at + sx]) continue;
                    const uint32_t c = colour[at + sx];
                    const float a = float(c >> 24) * (1.0f / 255.0f);
                    any = true;
                    sum_a += a;
                    // Colours are weighted by alpha, so a faint sample shifts the pixel's colour
                    // less than an opaque one.
                    sum_r += byte_f(c, 16) * a;
                    sum_g += byte_f(c, 8) * a;
                    sum_b += byte_f(c, 0) * a;
                }
            }
            // Covered samples that all have zero alpha leave the target as it is, and the
            // divisions by sum_a below never see a zero.
            if (!any || !(sum_a > 0.0f)) continue;
            // Uncovered samples count as alpha 0: with ss 2, two opaque samples out of four give 2
            // * 0.25 = 0.5.
            const float cover = sum_a * inv_samples;
            const float col[3] = {sum_r / sum_a, sum_g / sum_a, sum_b / sum_a};
            uint32_t& dst = row[px];
            float out[3];
            // With empty_cutout set, a target word of 0 is taken as having no background to blend
            // with: the pixel is skipped below half cover and otherwise takes the full mesh
            // colour. Blending it would darken the edge with black.
            if (dst == 0 && cutout) {
                if (cover < 0.5f) continue;
                memcpy(out, col, sizeof out);
            } else {
                const float tc[3] = {byte_f(dst, 16), byte_f(dst, 8), byte_f(dst, 0)};
                for (int k = 0; k < 3; ++k) out[k] = tc[k] + (col[k] - tc[k]) * cover;
            }
            dst = 0xFF000000u | to_byte(out[0]) << 16 | to_byte(out[1]) << 8 | to_byte(out[2]);
            ++written;
            const int32_t x = left + px, y = top + py;
            if (x < min_x) min_x = x;
            if (y < min_y) min_y = y;
            if (x > max_x) max_x = x;
            if (y > max_y) max_y = y;
        }
    }
    st->min_x = min_x;
    st->min_y = min_y;
    st->max_x = max_x;
    st->max_y = max_y;
    return written;
}

}  // namespace

// Unlit vertices use their stored colour; lit ones get a grey from ambient plus diffuse and keep
// just the stored alpha. p must carry a unit light_dir, as the context's copy does, because only
// the normal's length is divided out. With ambient 0.25, diffuse 0.5 and a cosine of 0.5 the grey
// is 0.5.
void host_mesh_shade_vertex(const MeshDrawParams* p, uint32_t flags, const float m[12], const MeshVertex* v,
                            float rgba[4]) {
    if (!(flags & MESH_LIT)) {
        for (int k = 0; k < 4; ++k) rgba[k] = v->colour[k] / 255.0f;
        return;
    }
    const float n0[3] = {v->normal[0] / 127.0f, v->normal[1] / 127.0f, v->normal[2] / 127.0f};
    float n[3];
    for (int r = 0; r < 3; ++r) n[r] = m[r * 4] * n0[0] + m[r * 4 + 1] * n0[1] + m[r * 4 + 2] * n0[2];
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    float d = 0.0f;
    if (len > 0.000001f) {
        d = (n[0] * p->light_dir[0] + n[1] * p->light_dir[1] + n[2] * p->light_dir[2]) / len;
        if (!(d > 0.0f)) d = 0.0f;
    }
    float i = p->ambient + p->diffuse * d;
    i = i > 0.0f ? (i < 1.0f ? i : 1.0f) : 0.0f;
    rgba[0] = rgba[1] = rgba[2] = i;
    rgba[3] = v->colour[3] / 255.0f;
}

// Walks the three edges, emitting each corner at or beyond near_z and a new point where an edge
// crosses it. One corner kept gives 3 vertices, two give 4, three give 3 and none gives 0, so out
// needs room for four.
int host_mesh_clip_near(const MeshClipVertex in[3], MeshClipVertex out[4], float near_z) {
    int n = 0;
    for (int k = 0; k < 3; ++k) {
        const MeshClipVertex& a = in[k];
        const MeshClipVertex& b = in[(k + 1) % 3];
        const bool a_in = near_z <= a.z, b_in = near_z <= b.z;
        if (a_in) out[n++] = a;
        if (a_in != b_in) {
            // The ends lie on opposite sides, so their depths differ and the divisor is not zero.
            // For near_z 1, a.z 3 and b.z 0, t is -2 / -3, two thirds of the way to b.
            const float t = (near_z - a.z) / (b.z - a.z);
            // Reads the vertex as nine consecutive floats from x to a, so adding or moving a field
            // of MeshClipVertex means changing this loop and the list below.
            const float* fa = &a.x;
            const float* fb = &b.x;
            float mix[9];
            for (int i = 0; i < 9; ++i) mix[i] = fa[i] + (fb[i] - fa[i]) * t;
            out[n++] = {mix[0], mix[1], mix[2], mix[3], mix[4], mix[5], mix[6], mix[7], mix[8]};
        }
    }
    return n;
}

void host_mesh_project(const MeshDrawContext* ctx, const MeshClipVertex* in, MeshProjVertex* out) {
    const MeshDrawParams& p = ctx->params;
    float sx = NAN, sy = NAN;
    p.project(p.project_user, &sx, &sy, in->x, in->y, in->z);
    const float iz = 1.0f / in->z;
    *out = {in->x, in->y, in->z,
            (sx - float(ctx->left)) * float(ctx->ss), (sy - float(ctx->top)) * float(ctx->ss),
            iz, in->s * iz, in->t * iz, in->r * iz, in->g * iz, in->b * iz, in->a * iz};
}

// Returns the number of target pixels written. Rejected parameters return 0 with the caller's
// stats untouched; after that the stats are reset before anything can fail.
int host_mesh_draw(const MeshDrawParams* params) {
    if (!params || !params->model || !params->target || !params->project || params->width < 1 ||
        params->height < 1 || params->pitch < uint64_t(params->width) * 4)
        return 0;
    MeshDrawStats local_stats;
    MeshDrawStats* st = params->stats ? params->stats : &local_stats;
    st->limbs_drawn = st->triangles_submitted = st->triangles_rasterised = st->pixels_written = 0;
    st->min_x = st->min_y = 2147483647;
    st->max_x = st->max_y = -2147483647 - 1;

    const HostMesh* model = params->model;
    MeshLimbWorld* world = static_cast<MeshLimbWorld*>(malloc(size_t(model->limb_count) * sizeof(MeshLimbWorld)));
    if (!world) return 0;
    host_mesh_pose_eval(params, world);

    // Zeroing leaves the buffer pointers null, so the frees at the end also work when nothing was
    // allocated.
    MeshDrawContext ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.params = *params;
    float* L = ctx.params.light_dir;
    const float len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    if (len > 0.000001f)
        for (int k = 0; k < 3; ++k) L[k] /= len;

    // A scissor with a side below 1 is ignored and the whole target is used. The sums are 64-bit
    // so offset plus size cannot wrap; x -5 with width 20 leaves columns 0 to 14.
    int64_t clip_l = 0, clip_t = 0, clip_r = params->width, clip_b = params->height;
    if (params->scissor_w >= 1 && params->scissor_h >= 1) {
        clip_l = std::max<int64_t>(params->scissor_x, 0);
        clip_t = std::max<int64_t>(params->scissor_y, 0);
        clip_r = std::min<int64_t>(params->width, int64_t(params->scissor_x) + params->scissor_w);
        clip_b = std::min<int64_t>(params->height, int64_t(params->scissor_y) + params->scissor_h);
    }
    const float near_z = params->near_z > 0.001f ? params->near_z : 0.001f;
    int32_t instance_count = params->instances && params->instance_count > 0 ? params->instance_count : 0;
    if (instance_count > int32_t(MESH_MAX_INSTANCES)) instance_count = MESH_MAX_INSTANCES;
    auto instance_ok = [&](int32_t i) {
        const int32_t dl = params->instances[i].display_list;
        return dl >= 0 && uint32_t(dl) < model->display_list_count;
    };

    int written = 0;
    if (clip_l < clip_r && clip_t < clip_b) {
        Extent e = {0, 0, 0, 0, false};
        for (uint32_t i = 0; i < model->limb_count; ++i)
            if (world[i].visible) extent_list(params, world[i].m, world[i].display_list, near_z, &e, st);
        for (int32_t i = 0; i < instance_count; ++i)
            if (instance_ok(i))
                extent_list(params, params->instances[i].m, params->instances[i].display_list, near_z, &e, st);
        int64_t left = 0, top = 0, right = 0, bottom = 0;
        if (st->triangles_submitted > 0 && e.seen) {
            // Left and top are inclusive, right and bottom exclusive. An extent of 10.3 to 20.2
            // gives 9 to 23 before clipping, so columns 9 to 22.
            left = std::max(floor_to_int(e.min_x) - 1, clip_l);
            top = std::max(floor_to_int(e.min_y) - 1, clip_t);
            right = std::min(ceil_to_int(e.max_x) + 2, clip_r);
            bottom = std::min(ceil_to_int(e.max_y) + 2, clip_b);
        }
        if (left < right && top < bottom) {
            const int32_t ss = params->supersample < 1 ? 1 : (params->supersample > 4 ? 4 : params->supersample);
            const uint64_t bw = uint64_t(right - left) * ss, bh = uint64_t(bottom - top) * ss;
            const uint64_t samples = bw * bh;  // each side is below 2^33: no wrap
            ctx.ss = ss;
            ctx.left = int32_t(left);
            ctx.top = int32_t(top);
            ctx.buf_w = int32_t(bw <= MAX_SAMPLES ? bw : 0);
            ctx.buf_h = int32_t(bh <= MAX_SAMPLES ? bh : 0);
            // A 1920 by 1080 rectangle at ss 4 has 33,177,600 samples, under the limit of
            // 268,435,456. Above it the pointers stay null and nothing is drawn.
            if (samples <= MAX_SAMPLES) {
                ctx.depth = static_cast<float*>(malloc(size_t(samples) * sizeof(float)));
                // Colour is read only where coverage is set, so it needs no
                // clearing.
                ctx.colour = static_cast<uint32_t*>(malloc(size_t(samples) * sizeof(uint32_t)));
                ctx.coverage = static_cast<uint8_t*>(calloc(size_t(samples), 1));
            }
            if (ctx.depth && ctx.colour && ctx.coverage) {
                for (uint64_t i = 0; i < samples; ++i) ctx.depth[i] = INFINITY;
                for (uint32_t i = 0; i < model->limb_count; ++i) {
                    if (!world[i].visible) continue;
                    ++st->limbs_drawn;
                    draw_list(&ctx, world[i].m, world[i].display_list, near_z, st);
                }
                const float tint_alpha = ctx.params.tint[3];
                for (int32_t i = 0; i < instance_count; ++i) {
                    if (!instance_ok(i)) continue;
                    // Computed from the saved alpha each time so opacities do not compound: with
                    // tint 0.8, two instances of opacity 0.5 both get 0.4.
                    ctx.params.tint[3] = tint_alpha * params->instances[i].opacity;
                    draw_list(&ctx, params->instances[i].m, params->instances[i].display_list, near_z, st);
                }
                ctx.params.tint[3] = tint_alpha;
                written = resolve(&ctx, int32_t(right - left), int32_t(bottom - top), st);
            }
            free(ctx.depth);
            free(ctx.colour);
            free(ctx.coverage);
        }
    }
    free(world);
    st->pixels_written = written;
    return written;
}
