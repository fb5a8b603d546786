// host_mesh_load: every check of a mesh blob, in order, before any of it
// is used; the model keeps its own copies of everything.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/host_mesh_internal.h"

namespace {

// Parses a binary mesh blob into a HostMesh, or refuses it with one of these fixed texts.
// host_mesh_load copies the blob, checks the header and section bounds, then calls load_records,
// which allocates the arrays, decodes and checks each kind of record and sorts the limbs parents
// first. A failure at any stage goes through host_mesh_free, which accepts a half-filled model. On
// success rest_bounds poses the model once to measure it, so it has to come after the limbs are
// ordered. The find and bounds queries then just read the finished arrays.
const char k_size[] = "host_mesh: blob missing or implausible size";
const char k_oom[] = "host_mesh: out of memory";
const char k_magic[] = "host_mesh: bad magic";
const char k_version[] = "host_mesh: unsupported version";
const char k_count[] = "host_mesh: count out of range";
const char k_total[] = "host_mesh: total_size mismatch";
const char k_scale[] = "host_mesh: bad model_scale";
const char k_section[] = "host_mesh: section out of bounds";
const char k_empty[] = "host_mesh: empty mesh";
const char k_texture[] = "host_mesh: invalid texture record";
const char k_material[] = "host_mesh: invalid material texture";
const char k_tri_material[] = "host_mesh: triangle material out of range";
const char k_vertex[] = "host_mesh: non-finite vertex";
const char k_dl_range[] = "host_mesh: display list range out of bounds";
const char k_limb[] = "host_mesh: invalid limb record";
const char k_cycle[] = "host_mesh: limb parent cycle";
const char k_pose[] = "host_mesh: invalid pose record";
const char k_pose_rot[] = "host_mesh: non-finite pose rotation";

constexpr float VERTEX_LIMIT = 1000000.0f;

struct Header {
    uint32_t counts[6];  // textures, materials, triangles, display lists, limbs, poses
    float scale;
    uint32_t off[6];  // the six record sections, in the same order
    uint32_t texel_off, texel_size, rot_off, rot_size, total;
};

// These index counts, off and k_record alike, so the three arrays and this list must keep one
// order.
enum { TEX, MAT, TRI, DL, LIMB, POSE };
const uint32_t k_record[6] = {MESH_TEXTURE_RECORD, MESH_MATERIAL_RECORD, MESH_TRIANGLE_RECORD,
                              MESH_DISPLAY_LIST_RECORD, MESH_LIMB_RECORD, MESH_POSE_RECORD};

// The fields lie back to back after eight magic bytes and the version word, the last one ending at
// byte 84, so the blob's size must be checked against MESH_HEADER_SIZE first.
void read_header(const uint8_t* b, Header* h) {
    for (int i = 0; i < 6; ++i) h->counts[i] = mesh_rd_u32(b + 12 + 4 * i);
    h->scale = mesh_rd_f32(b + 36);
    for (int i = 0; i < 6; ++i) h->off[i] = mesh_rd_u32(b + 40 + 4 * i);
    h->texel_off = mesh_rd_u32(b + 64);
    h->texel_size = mesh_rd_u32(b + 68);
    h->rot_off = mesh_rd_u32(b + 72);
    h->rot_size = mesh_rd_u32(b + 76);
    h->total = mesh_rd_u32(b + 80);
}

// Offset and size in 64 bits: a section must lie inside the blob.
bool section_ok(uint64_t off, uint64_t bytes, uint64_t len) { return off % 4 == 0 && off + bytes <= len; }

bool finite_limited(float v) { return std::isfinite(v) && std::fabs(v) <= VERTEX_LIMIT; }

// The last byte is overwritten, so a name that fills the field loses its final character but can
// be compared as a C string.
void read_name(const uint8_t* p, char name[MESH_NAME_SIZE]) {
    memcpy(name, p, MESH_NAME_SIZE);
    name[MESH_NAME_SIZE - 1] = '\0';
}

// A vertex takes 28 bytes: five floats, three signed normal bytes, one byte at 23 that is not
// read, and four colour bytes.
void read_vertex(const uint8_t* p, MeshVertex* v) {
    for (int i = 0; i < 3; ++i) v->pos[i] = mesh_rd_f32(p + 4 * i);
    v->s = mesh_rd_f32(p + 12);
    v->t = mesh_rd_f32(p + 16);
    for (int i = 0; i < 3; ++i) v->normal[i] = int8_t(p[20 + i]);
    memcpy(v->colour, p + 24, 4);
}

// Asks for one element when count is 0, since calloc may return null for a zero size and the
// caller takes null as out of memory.
template <typename T>
T* alloc_array(uint32_t count) {
    return static_cast<T*>(calloc(count ? count : 1, sizeof(T)));
}

// Places the limbs parents first, in the order that repeated passes in
// index order would give (a limb lands in the pass after its parent's
// unless its parent has a lower index, when it lands in the same pass),
// but in linear time: each limb's pass is found once along its parent
// chain, then a counting sort by pass. False on a cycle.
bool order_limbs(const MeshLimb* limbs, uint32_t n, uint32_t* order) {
    // Expects parents already checked to be -1 or a valid index. With parents {2, -1, 1}, limb 1
    // is a root in pass 1, limb 2 follows its lower-numbered parent in pass 1, and limb 0 has to
    // wait for the higher-numbered 2 until pass 2, so order becomes 1, 2, 0.
    uint32_t* pass = static_cast<uint32_t*>(calloc(n, sizeof(uint32_t)));  // 0 unknown, else 1-based pass
    uint32_t* stack = static_cast<uint32_t*>(malloc(size_t(n) * sizeof(uint32_t)));
    uint8_t* walking = static_cast<uint8_t*>(calloc(n, 1));
    uint32_t* start = static_cast<uint32_t*>(calloc(size_t(n) + 2, sizeof(uint32_t)));
    bool ok = pass && stack && walking && start;
    uint32_t max_pass = 0;
    for (uint32_t i = 0; ok && i < n; ++i) {
        if (pass[i]) continue;
        uint32_t depth = 0;
        uint32_t at = i;
        // Climb until a root or a limb whose pass is known.
        while (true) {
            // walking marks the limbs on the current climb and is cleared as they get a pass, so
            // meeting a marked one means the chain has come back on itself.
            if (walking[at]) {
                ok = false;
                break;
            }
            walking[at] = 1;
            stack[depth++] = at;
            const int32_t parent = limbs[at].parent;
            if (parent < 0 || pass[parent]) break;
            at = uint32_t(parent);
        }
        if (!ok) break;
        // Unwinds from the top of the chain down, so a parent's pass is already set when its child
        // reads it.
        while (depth > 0) {
            const uint32_t limb = stack[--depth];
            const int32_t parent = limbs[limb].parent;
            uint32_t p = 1;
            if (parent >= 0) p = pass[parent] + (uint32_t(parent) < limb ? 0 : 1);
            pass[limb] = p;
            walking[limb] = 0;
            if (p > max_pass) max_pass = p;
        }
    }
    if (ok) {
        // A chain cannot take more passes than there are limbs.
        for (uint32_t i = 0; i < n; ++i) ++start[pass[i] + 1];
        // Counts were stored one slot above their pass, so after this sum start[p] is the first
        // place for pass p. Two limbs in pass 1 and one in pass 2 give starts 0 and 2. Taking i in
        // rising order below then keeps index order within a pass.
        for (uint32_t p = 1; p <= max_pass; ++p) start[p + 1] += start[p];
        for (uint32_t i = 0; i < n; ++i) order[start[pass[i]]++] = i;
    }
    free(pass);
    free(stack);
    free(walking);
    free(start);
    return ok;
}

}  // namespace

// Works on a partly built model because the struct is zeroed when allocated and free ignores null.
// Texture texels and pose rotations point into texel_words and rotation_words, so they are not
// freed on their own.
void host_mesh_free(HostMesh* m) {
    if (!m) return;
    free(m->textures);
    free(m->materials);
    free(m->triangles);
    free(m->display_lists);
    free(m->limbs);
    free(m->poses);
    free(m->limb_order);
    free(m->blob);
    free(m->texel_words);
    free(m->rotation_words);
    free(m);
}

namespace {

// The checks after the header's, on the model's own copy; null or a text.
const char* load_records(HostMesh* m, const Header& h) {
    const uint8_t* b = m->blob;
    m->textures = alloc_array<MeshTexture>(m->texture_count);
    m->materials = alloc_array<MeshMaterial>(m->material_count);
    m->triangles = alloc_array<MeshTriangle>(m->triangle_count);
    m->display_lists = alloc_array<MeshDisplayList>(m->display_list_count);
    m->limbs = alloc_array<MeshLimb>(m->limb_count);
    m->poses = alloc_array<MeshPose>(m->pose_count);
    m->limb_order = alloc_array<uint32_t>(m->limb_count);
    m->texel_word_count = h.texel_size / 4;
    // Rounds down to whole triples: 28 bytes hold seven floats, of which six are kept.
    m->rotation_word_count = uint64_t(h.rot_size / 12) * 3;
    m->texel_words = static_cast<uint32_t*>(calloc(m->texel_word_count ? m->texel_word_count : 1, 4));
    m->rotation_words = static_cast<float*>(calloc(m->rotation_word_count ? m->rotation_word_count : 1, 4));
    if (!m->textures || !m->materials || !m->triangles || !m->display_lists || !m->limbs || !m->poses ||
        !m->limb_order || !m->texel_words || !m->rotation_words)
        return k_oom;
    for (uint64_t i = 0; i < m->texel_word_count; ++i) m->texel_words[i] = mesh_rd_u32(b + h.texel_off + 4 * i);
    for (uint64_t i = 0; i < m->rotation_word_count; ++i)
        m->rotation_words[i] = mesh_rd_f32(b + h.rot_off + 4 * i);

    for (uint32_t i = 0; i < m->texture_count; ++i) {
        const uint8_t* r = b + h.off[TEX] + uint64_t(i) * MESH_TEXTURE_RECORD;
        MeshTexture& t = m->textures[i];
        t.width = mesh_rd_u16(r);
        t.height = mesh_rd_u16(r + 2);
        t.wrap_s = r[4];
        t.wrap_t = r[5];
        t.mask_s = r[6];
        t.mask_t = r[7];
        // Widened to 64 bits so the end of the texel range cannot wrap. A 32 by 32 texture
        // starting at word 1000 needs 2024 words.
        const uint64_t first = mesh_rd_u32(r + 8);
        if (t.width < 1 || t.width > 1024 || t.height < 1 || t.height > 1024 || t.wrap_s > 2 || t.wrap_t > 2 ||
            t.mask_s > 10 || t.mask_t > 10 || first + uint64_t(t.width) * t.height > m->texel_word_count)
            return k_texture;
        t.texels = m->texel_words + first;
    }
    for (uint32_t i = 0; i < m->material_count; ++i) {
        const uint8_t* r = b + h.off[MAT] + uint64_t(i) * MESH_MATERIAL_RECORD;
        MeshMaterial& mt = m->materials[i];
        mt.flags = mesh_rd_u32(r);
        mt.texture = mesh_rd_i32(r + 4);
        memcpy(mt.colour_a, r + 8, 4);
        memcpy(mt.colour_b, r + 12, 4);
        // Texture -1 means none and is refused for a material flagged MESH_TEXTURED. The count is
        // cast to a signed type because -1 compared with an unsigned count would turn into a huge
        // value.
        if (mt.texture < -1 || mt.texture >= int64_t(m->texture_count) || (mt.texture == -1 && (mt.flags & MESH_TEXTURED)))
            return k_material;
    }
    for (uint32_t i = 0; i < m->triangle_count; ++i) {
        const uint8_t* r = b + h.off[TRI] + uint64_t(i) * MESH_TRIANGLE_RECORD;
        MeshTriangle& t = m->triangles[i];
        t.material = mesh_rd_u32(r);
        // draw_list indexes the materials with this number and does no test of its own.
        if (t.material >= m->material_count) return k_tri_material;
        for (int k = 0; k < 3; ++k) {
            read_vertex(r + 4 + 28 * k, &t.v[k]);
            const MeshVertex& v = t.v[k];
            if (!finite_limited(v.pos[0]) || !finite_limited(v.pos[1]) || !finite_limited(v.pos[2]) ||
                !finite_limited(v.s) || !finite_limited(v.t))
                return k_vertex;
        }
    }
    for (uint32_t i = 0; i < m->display_list_count; ++i) {
        const uint8_t* r = b + h.off[DL] + uint64_t(i) * MESH_DISPLAY_LIST_RECORD;
        MeshDisplayList& d = m->display_lists[i];
        read_name(r, d.name);
        d.first = mesh_rd_u32(r + 32);
        d.count = mesh_rd_u32(r + 36);
        // The sum is taken in 64 bits here so that later loops can run to first + count in 32
        // bits. A list with count 0 may start right at triangle_count.
        if (uint64_t(d.first) + d.count > m->triangle_count) return k_dl_range;
    }
    for (uint32_t i = 0; i < m->limb_count; ++i) {
        const uint8_t* r = b + h.off[LIMB] + uint64_t(i) * MESH_LIMB_RECORD;
        MeshLimb& l = m->limbs[i];
        l.parent = mesh_rd_i32(r);
        l.display_list = mesh_rd_i32(r + 4);
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            l.translation[k] = mesh_rd_f32(r + 8 + 4 * k);
            l.rotation[k] = mesh_rd_f32(r + 20 + 4 * k);
            finite = finite && std::isfinite(l.translation[k]) && std::isfinite(l.rotation[k]);
        }
        if (l.parent < -1 || l.parent >= int64_t(m->limb_count) || l.parent == int64_t(i) || l.display_list < -1 ||
            l.display_list >= int64_t(m->display_list_count) || !finite)
            return k_limb;
    }
    // Has to follow the loop above, since order_limbs uses each parent as an index.
    if (!order_limbs(m->limbs, m->limb_count, m->limb_order)) return k_cycle;
    for (uint32_t i = 0; i < m->pose_count; ++i) {
        const uint8_t* r = b + h.off[POSE] + uint64_t(i) * MESH_POSE_RECORD;
        MeshPose& p = m->poses[i];
        read_name(r, p.name);
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            p.vector[k] = mesh_rd_f32(r + 32 + 4 * k);
            finite = finite && std::isfinite(p.vector[k]);
        }
        p.rotation_offset = mesh_rd_u32(r + 44);
        // The offset counts floats, not bytes, and must start a triple. A pose needs three angles
        // per limb: 20 limbs from offset 60 need 120 values.
        if (p.rotation_offset % 3 != 0 || uint64_t(p.rotation_offset) + 3ull * m->limb_count > m->rotation_word_count ||
            !finite)
            return k_pose;
        p.rotations = m->rotation_words + p.rotation_offset;
        for (uint64_t k = 0; k < 3ull * m->limb_count; ++k)
            if (!std::isfinite(p.rotations[k])) return k_pose_rot;
    }
    return nullptr;
}

// Measures the mesh in its rest pose under an identity root; model_scale is not applied. If the
// limb matrices cannot be allocated or no visible limb has triangles, the bounds stay zero and the
// load still succeeds.
void rest_bounds(HostMesh* m) {
    for (int k = 0; k < 3; ++k) m->bounds_min[k] = m->bounds_max[k] = 0.0f;
    MeshLimbWorld* world = static_cast<MeshLimbWorld*>(malloc(size_t(m->limb_count) * sizeof(MeshLimbWorld)));
    if (!world) return;
    MeshDrawParams p;
    host_mesh_draw_params_default(&p);
    p.model = m;
    host_mesh_pose_eval(&p, world);
    bool seen = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < m->limb_count; ++i) {
        if (!world[i].visible) continue;
        const MeshDisplayList& d = m->display_lists[world[i].display_list];
        for (uint32_t t = d.first; t < d.first + d.count; ++t)
            for (const MeshVertex& v : m->triangles[t].v) {
                float w[3];
                mesh_mat34_point(world[i].m, v.pos, w);
                for (int k = 0; k < 3; ++k) {
                    // The first vertex sets both limits; starting from the zeros would pull the
                    // origin into the box.
                    if (!seen || w[k] < lo[k]) lo[k] = w[k];
                    if (!seen || w[k] > hi[k]) hi[k] = w[k];
                }
                seen = true;
            }
    }
    free(world);
    if (!seen) return;
    memcpy(m->bounds_min, lo, sizeof lo);
    memcpy(m->bounds_max, hi, sizeof hi);
}

}  // namespace

// Returns a model the caller releases with host_mesh_free, or null on failure. error may be null;
// otherwise it receives a static text that must not be freed, or null on success.
HostMesh* host_mesh_load(const void* blob, uint64_t size, const char** error) {
    const char* why = nullptr;
    HostMesh* m = nullptr;
    if (!blob || size < MESH_HEADER_SIZE || size > MESH_MAX_BLOB) {
        why = k_size;
    } else if (!(m = static_cast<HostMesh*>(calloc(1, sizeof(HostMesh)))) ||
               !(m->blob = static_cast<uint8_t*>(malloc(size)))) {
        why = k_oom;
    } else {
        // The checks run on the copy, so the bytes tested are the bytes used later and the caller
        // may release its blob after the call.
        memcpy(m->blob, blob, size);
        m->blob_size = size;
        const uint8_t* b = m->blob;
        Header h;
        read_header(b, &h);
        if (memcmp(b, "N64MESHB", 8) != 0) {
            why = k_magic;
        } else if (mesh_rd_u32(b + 8) != MESH_VERSION) {
            why = k_version;
        } else {
            for (uint32_t c : h.counts)
                if (c > MESH_MAX_COUNT) why = k_count;
            if (!why && h.total != size) why = k_total;
            if (!why && !(std::isfinite(h.scale) && h.scale > 0.0f)) why = k_scale;
            for (int i = 0; !why && i < 6; ++i)
                if (!section_ok(h.off[i], uint64_t(h.counts[i]) * k_record[i], size)) why = k_section;
            if (!why && (!section_ok(h.texel_off, h.texel_size, size) || h.texel_size % 4 != 0 ||
                         !section_ok(h.rot_off, h.rot_size, size) || h.rot_size % 4 != 0))
                why = k_section;
            // Textures and poses may be missing. host_mesh_find_display_list relies on there being
            // at least one display list.
            if (!why && (h.counts[MAT] == 0 || h.counts[TRI] == 0 || h.counts[DL] == 0 || h.counts[LIMB] == 0))
                why = k_empty;
            if (!why) {
                m->texture_count = h.counts[TEX];
                m->material_count = h.counts[MAT];
                m->triangle_count = h.counts[TRI];
                m->display_list_count = h.counts[DL];
                m->limb_count = h.counts[LIMB];
                m->pose_count = h.counts[POSE];
                m->model_scale = h.scale;
                why = load_records(m, h);
            }
        }
    }
    if (why) {
        host_mesh_free(m);
        if (error) *error = why;
        return nullptr;
    }
    rest_bounds(m);
    if (error) *error = nullptr;
    return m;
}

namespace {

// Steps through records of stride bytes, names being the name field of the first. Duplicates
// resolve to the lowest index, and a name of MESH_NAME_SIZE or more characters matches nothing
// because stored names end earlier.
int32_t find_name(const char* names, size_t stride, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; ++i)
        if (strncmp(names + i * stride, name, MESH_NAME_SIZE) == 0) return int32_t(i);
    return -1;
}

}  // namespace

int32_t host_mesh_find_display_list(const HostMesh* m, const char* name) {
    if (!m || !name) return -1;
    return find_name(m->display_lists[0].name, sizeof(MeshDisplayList), m->display_list_count, name);
}

int32_t host_mesh_find_pose(const HostMesh* m, const char* name) {
    if (!m || !name || m->pose_count == 0) return -1;
    return find_name(m->poses[0].name, sizeof(MeshPose), m->pose_count, name);
}

// Bounds in the display list's own coordinates, with no limb matrix applied. A bad index or an
// empty list returns 0 and leaves the outputs alone; either output may be null.
int host_mesh_display_list_bounds(const HostMesh* m, int32_t index, float min_out[3], float max_out[3]) {
    if (!m || index < 0 || uint32_t(index) >= m->display_list_count) return 0;
    const MeshDisplayList& d = m->display_lists[index];
    if (d.count == 0) return 0;
    float lo[3], hi[3];
    // Needs the count test above, as an empty list's first may be one past the last triangle.
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = m->triangles[d.first].v[0].pos[k];
    for (uint32_t t = d.first; t < d.first + d.count; ++t)
        for (const MeshVertex& v : m->triangles[t].v)
            for (int k = 0; k < 3; ++k) {
                if (v.pos[k] < lo[k]) lo[k] = v.pos[k];
                if (v.pos[k] > hi[k]) hi[k] = v.pos[k];
            }
    if (min_out) memcpy(min_out, lo, sizeof lo);
    if (max_out) memcpy(max_out, hi, sizeof hi);
    return 1;
}
