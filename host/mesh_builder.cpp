// MeshBuilder: growable record arrays with deduplication, and the
// serialiser that writes them as a mesh blob field by field.
#include "host/mesh_builder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/host_mesh_internal.h"

namespace {

// The loader refuses more than this many words in the texel or rotation
// store, since the blob would pass 64 MiB.
constexpr uint32_t MAX_STORE_WORDS = uint32_t(MESH_MAX_BLOB / 4);

// The pixels live in the builder's shared texel store; this record keeps their position, which
// stays right when the store is moved by a realloc.
struct BuilderTexture {
    uint16_t width, height;
    uint8_t wrap_s, wrap_t, mask_s, mask_t;
    uint32_t offset;  // words into the texel store
};

struct BuilderPose {
    char name[MESH_NAME_SIZE];
    float vector[3];
    uint32_t rotation_offset;  // words into the rotation store
    // Rotations per pose, three floats each; mesh_builder_finish requires one for each limb.
    uint32_t triples;
};

// Grown with realloc, so T must be a type that can be moved as plain bytes. A pointer or reference
// to an element is good until the next reserve on the same array.
template <typename T>
struct Array {
    T* data;
    uint32_t count, capacity;
};

}  // namespace

struct MeshBuilder {
    Array<BuilderTexture> textures;
    Array<MeshMaterial> materials;
    Array<MeshTriangle> triangles;
    Array<MeshDisplayList> display_lists;
    Array<MeshLimb> limbs;
    Array<BuilderPose> poses;
    Array<uint32_t> texels;
    Array<float> rotations;
    // The display list that receives new triangles, or -1 before the first one is begun.
    int32_t current_list;
    float scale;
    // Set when reserve fails and not cleared again: from then on mesh_builder_finish refuses the
    // mesh, even if the caller ignored the failed add.
    int out_of_memory;
};

namespace {

// Makes room for `extra` more elements, doubling from 16. Past `limit`
// elements (what the loader accepts) the array stops growing: the doubling
// runs in 64 bits, so it cannot wrap and spin.
template <typename T>
bool reserve(MeshBuilder* b, Array<T>* a, uint64_t extra, uint64_t limit) {
    const uint64_t need = uint64_t(a->count) + extra;
    if (need > limit) {
        b->out_of_memory = 1;
        return false;
    }
    if (need <= a->capacity) return true;
    // An array of 16 that needs one more element goes to 32. Cutting the capacity back to limit
    // below still leaves room, because need was checked against limit first.
    uint64_t cap = a->capacity ? a->capacity : 16;
    while (cap < need) cap *= 2;
    if (cap > limit) cap = limit;
    // On failure realloc leaves the old block alone, so the data stays owned by the array and is
    // released by mesh_builder_free.
    T* grown = static_cast<T*>(realloc(a->data, size_t(cap) * sizeof(T)));
    if (!grown) {
        b->out_of_memory = 1;
        return false;
    }
    a->data = grown;
    a->capacity = uint32_t(cap);
    return true;
}

// Compared as the loader looks names up: at most 32 bytes.
bool name_taken(const char* stored, size_t stride, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; ++i)
        if (strncmp(stored + i * stride, name, MESH_NAME_SIZE) == 0) return true;
    return false;
}

// Zeroes the whole field first, so the last byte remains a NUL and the unused bytes, which go into
// the blob, have a fixed value.
void store_name(char out[MESH_NAME_SIZE], const char* name) {
    memset(out, 0, MESH_NAME_SIZE);
    strncpy(out, name, MESH_NAME_SIZE - 1);
}

}  // namespace

// calloc gives empty arrays with null data, which realloc and free both accept; just the fields
// whose start value is not zero are set here.
MeshBuilder* mesh_builder_create() {
    MeshBuilder* b = static_cast<MeshBuilder*>(calloc(1, sizeof(MeshBuilder)));
    if (!b) return nullptr;
    b->current_list = -1;
    b->scale = 1.0f;
    return b;
}

void mesh_builder_free(MeshBuilder* b) {
    if (!b) return;
    free(b->textures.data);
    free(b->materials.data);
    free(b->triangles.data);
    free(b->display_lists.data);
    free(b->limbs.data);
    free(b->poses.data);
    free(b->texels.data);
    free(b->rotations.data);
    free(b);
}

// Returns the index of an identical texture if one exists, comparing size, modes and every texel,
// so callers may add the same image repeatedly. Bad arguments return -1 without spoiling the
// builder, while running out of room also sets out_of_memory.
int32_t mesh_builder_add_texture(MeshBuilder* b, uint16_t width, uint16_t height, uint8_t wrap_s, uint8_t wrap_t,
                                 uint8_t mask_s, uint8_t mask_t, const uint32_t* texels) {
    if (!b || !texels || width < 1 || width > 1024 || height < 1 || height > 1024) return -1;
    const size_t words = size_t(width) * height;
    for (uint32_t i = 0; i < b->textures.count; ++i) {
        const BuilderTexture& t = b->textures.data[i];
        if (t.width == width && t.height == height && t.wrap_s == wrap_s && t.wrap_t == wrap_t &&
            t.mask_s == mask_s && t.mask_t == mask_t && memcmp(b->texels.data + t.offset, texels, words * 4) == 0)
            return int32_t(i);
    }
    // Both stores get their room before either is changed, so a failure leaves no half-added
    // texture. The reference below is taken afterwards because reserve may move the array.
    if (!reserve(b, &b->textures, 1, MESH_MAX_COUNT) || !reserve(b, &b->texels, words, MAX_STORE_WORDS)) return -1;
    BuilderTexture& t = b->textures.data[b->textures.count];
    // The offset counts 32-bit words: after a first texture of 32 by 32, the next one starts at
    // 1024.
    t = {width, height, wrap_s, wrap_t, mask_s, mask_t, b->texels.count};
    memcpy(b->texels.data + b->texels.count, texels, words * 4);
    b->texels.count += uint32_t(words);
    return int32_t(b->textures.count++);
}

int32_t mesh_builder_add_material(MeshBuilder* b, uint32_t flags, int32_t texture, const uint8_t* colour_a,
                                  const uint8_t* colour_b) {
    if (!b) return -1;
    MeshMaterial m;
    // Materials are compared with memcmp, so bytes that no field sets must be equal too.
    memset(&m, 0, sizeof m);
    m.flags = flags;
    if (flags & MESH_TEXTURED) {
        // A texture has to be added before a material can refer to it.
        if (texture < 0 || uint32_t(texture) >= b->textures.count) return -1;
        m.texture = texture;
    } else {
        // The caller's index is ignored for an untextured material; one fixed value lets otherwise
        // equal materials match.
        m.texture = -1;
    }
    static const uint8_t k_white[4] = {255, 255, 255, 255};
    memcpy(m.colour_a, colour_a ? colour_a : k_white, 4);
    memcpy(m.colour_b, colour_b ? colour_b : k_white, 4);
    for (uint32_t i = 0; i < b->materials.count; ++i)
        if (memcmp(&b->materials.data[i], &m, sizeof m) == 0) return int32_t(i);
    if (!reserve(b, &b->materials, 1, MESH_MAX_COUNT)) return -1;
    b->materials.data[b->materials.count] = m;
    return int32_t(b->materials.count++);
}

// There is no call to end a list: beginning the next one does that. A refused call leaves
// current_list as it was, so triangles added after it go to the earlier list.
int32_t mesh_builder_begin_display_list(MeshBuilder* b, const char* name) {
    if (!b || !name || !*name) return -1;
    if (name_taken(b->display_lists.data ? b->display_lists.data[0].name : nullptr, sizeof(MeshDisplayList),
                   b->display_lists.count, name))
        return -1;
    if (!reserve(b, &b->display_lists, 1, MESH_MAX_COUNT)) return -1;
    MeshDisplayList& d = b->display_lists.data[b->display_lists.count];
    store_name(d.name, name);
    // A list is a run of the triangle array. If the first list received 3 triangles, the second
    // starts at 3; as new triangles go to the newest list, the runs stay unbroken and do not
    // overlap.
    d.first = b->triangles.count;
    d.count = 0;
    b->current_list = int32_t(b->display_lists.count);
    return int32_t(b->display_lists.count++);
}

// Needs a begun display list and an existing material. The vertices are copied, and the result is
// 1 or 0, not an index.
int mesh_builder_add_triangle(MeshBuilder* b, uint32_t material, const MeshVertex* v0, const MeshVertex* v1,
                              const MeshVertex* v2) {
    if (!b || !v0 || !v1 || !v2 || b->current_list < 0 || material >= b->materials.count) return 0;
    if (!reserve(b, &b->triangles, 1, MESH_MAX_COUNT)) return 0;
    MeshTriangle& t = b->triangles.data[b->triangles.count++];
    t.material = material;
    t.v[0] = *v0;
    t.v[1] = *v1;
    t.v[2] = *v2;
    ++b->display_lists.data[b->current_list].count;
    return 1;
}

// The parent is not checked here, which lets a limb name one that is added later;
// mesh_builder_finish checks it. The display list must already exist, or be -1.
int32_t mesh_builder_add_limb(MeshBuilder* b, int32_t parent, int32_t display_list, float tx, float ty, float tz,
                              float rx, float ry, float rz) {
    // The count is widened to a signed 64-bit value, so the comparison with display_list stays
    // signed.
    if (!b || display_list < -1 || display_list >= int64_t(b->display_lists.count)) return -1;
    if (!reserve(b, &b->limbs, 1, MESH_MAX_COUNT)) return -1;
    b->limbs.data[b->limbs.count] = {parent, display_list, {tx, ty, tz}, {rx, ry, rz}};
    return int32_t(b->limbs.count++);
}

// Reads three floats for each triple. The triple count is compared with the limb count in
// mesh_builder_finish, so poses may be added before the limbs.
int32_t mesh_builder_add_pose(MeshBuilder* b, const char* name, const float* rotations, uint32_t triple_count,
                              float vx, float vy, float vz) {
    if (!b || !name || !rotations || triple_count < 1) return -1;
    if (name_taken(b->poses.data ? b->poses.data[0].name : nullptr, sizeof(BuilderPose), b->poses.count, name))
        return -1;
    // 3ull makes the product 64-bit, so a huge triple_count meets the limit instead of wrapping to
    // a small number. Once it has passed, the 32-bit sum further down cannot overflow.
    if (!reserve(b, &b->poses, 1, MESH_MAX_COUNT) || !reserve(b, &b->rotations, 3ull * triple_count, MAX_STORE_WORDS))
        return -1;
    BuilderPose& p = b->poses.data[b->poses.count];
    store_name(p.name, name);
    p.vector[0] = vx;
    p.vector[1] = vy;
    p.vector[2] = vz;
    // Counted in floats: with 5 limbs the first pose starts at 0 and the second at 15.
    p.rotation_offset = b->rotations.count;
    p.triples = triple_count;
    memcpy(b->rotations.data + b->rotations.count, rotations, size_t(triple_count) * 12);
    b->rotations.count += 3 * triple_count;
    return int32_t(b->poses.count++);
}

void mesh_builder_set_scale(MeshBuilder* b, float scale) {
    // Zero, negative and NaN values fail the comparison and leave the earlier scale in place.
    if (b && scale > 0.0f) b->scale = scale;
}

uint32_t mesh_builder_texture_count(const MeshBuilder* b) { return b ? b->textures.count : 0; }
uint32_t mesh_builder_material_count(const MeshBuilder* b) { return b ? b->materials.count : 0; }
uint32_t mesh_builder_triangle_count(const MeshBuilder* b) { return b ? b->triangles.count : 0; }
uint32_t mesh_builder_display_list_count(const MeshBuilder* b) { return b ? b->display_lists.count : 0; }
uint32_t mesh_builder_limb_count(const MeshBuilder* b) { return b ? b->limbs.count : 0; }

namespace {

// The output buffer: starts at 4096 bytes and doubles.
struct Writer {
    uint8_t* data = nullptr;
    uint64_t size = 0, capacity = 0;
    bool failed = false;

    // Reserves n bytes at the end and returns where to write them. The pointer is good until the
    // next take, which may move the buffer. After one failure all later calls return null, so
    // callers can write a whole mesh and test failed once.
    uint8_t* take(uint64_t n) {
        if (failed) return nullptr;
        if (size + n > capacity) {
            uint64_t cap = capacity ? capacity : 4096;
            while (cap < size + n) cap *= 2;
            uint8_t* grown = static_cast<uint8_t*>(realloc(data, size_t(cap)));
            if (!grown) {
                failed = true;
                return nullptr;
            }
            data = grown;
            capacity = cap;
        }
        uint8_t* p = data + size;
        size += n;
        return p;
    }
    void u32(uint32_t v) {
        if (uint8_t* p = take(4)) mesh_wr_u32(p, v);
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        if (uint8_t* p = take(4)) mesh_wr_f32(p, v);
    }
    void bytes(const void* src, uint64_t n) {
        if (uint8_t* p = take(n)) memcpy(p, src, size_t(n));
    }
    // Low byte first: 0x0140 is stored as 40 01.
    void u16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
};

// Emits fields one by one, so padding inside MeshVertex cannot reach the blob. A vertex takes 28
// bytes: 12 for the position, 8 for s and t, 4 for the normal with a zero byte to fill it up, and
// 4 for the colour.
void write_vertex(Writer* w, const MeshVertex& v) {
    for (float p : v.pos) w->f32(p);
    w->f32(v.s);
    w->f32(v.t);
    const uint8_t n[4] = {uint8_t(v.normal[0]), uint8_t(v.normal[1]), uint8_t(v.normal[2]), 0};
    w->bytes(n, 4);
    w->bytes(v.colour, 4);
}

const char k_bad_args[] = "builder: bad arguments";
const char k_oom_construction[] = "builder: out of memory during construction";
const char k_empty[] = "builder: empty mesh";
const char k_parent[] = "builder: limb parent out of range";
const char k_pose_count[] = "builder: pose limb count mismatch";
const char k_oom[] = "builder: out of memory";
const char k_size[] = "builder: size";

}  // namespace

// Checks, lays out and then writes; the first problem found is kept in why and turns off the steps
// after it. The builder is not changed, so it can be extended and finished again, and it still has
// to be freed.
int mesh_builder_finish(MeshBuilder* b, uint8_t** blob, size_t* size, const char** error) {
    const char* why = nullptr;
    if (!b || !blob || !size) {
        why = k_bad_args;
    } else if (b->out_of_memory) {
        why = k_oom_construction;
    } else if (b->triangles.count == 0 || b->display_lists.count == 0 || b->limbs.count == 0 ||
               b->materials.count == 0) {
        why = k_empty;
    }
    for (uint32_t i = 0; !why && i < b->limbs.count; ++i) {
        const int32_t parent = b->limbs.data[i].parent;
        // Range and self-reference can be judged now that the number of limbs is final; -1 marks a
        // limb without a parent.
        if (parent < -1 || parent >= int64_t(b->limbs.count) || parent == int64_t(i)) why = k_parent;
    }
    for (uint32_t i = 0; !why && i < b->poses.count; ++i)
        if (b->poses.data[i].triples != b->limbs.count) why = k_pose_count;

    // Layout, in 64 bits: a blob the loader would refuse for its size is
    // refused here instead.
    uint64_t off[8] = {};
    uint64_t total = 0;
    if (!why) {
        // The order here must match the order in which the sections are written below, since the
        // offsets in the header are computed from it.
        const uint64_t sizes[8] = {
            uint64_t(b->textures.count) * MESH_TEXTURE_RECORD,   uint64_t(b->materials.count) * MESH_MATERIAL_RECORD,
            uint64_t(b->triangles.count) * MESH_TRIANGLE_RECORD, uint64_t(b->display_lists.count) * MESH_DISPLAY_LIST_RECORD,
            uint64_t(b->limbs.count) * MESH_LIMB_RECORD,         uint64_t(b->poses.count) * MESH_POSE_RECORD,
            uint64_t(b->texels.count) * 4,                       uint64_t(b->rotations.count) * 4,
        };
        total = MESH_HEADER_SIZE;
        for (int i = 0; i < 8; ++i) {
            // Offsets are in bytes from the start of the blob. An empty section gets the same
            // offset as the one after it.
            off[i] = total;
            total += sizes[i];
        }
        const uint32_t counts[6] = {b->textures.count, b->materials.count, b->triangles.count,
                                    b->display_lists.count, b->limbs.count, b->poses.count};
        for (uint32_t c : counts)
            if (c > MESH_MAX_COUNT) why = k_size;
        // Passing this limit is also what makes the casts to 32 bits in the header lossless.
        if (total > MESH_MAX_BLOB) why = k_size;
    }
    Writer w;
    if (!why) {
        w.bytes("N64MESHB", 8);
        w.u32(MESH_VERSION);
        for (uint32_t c : {b->textures.count, b->materials.count, b->triangles.count, b->display_lists.count,
                           b->limbs.count, b->poses.count})
            w.u32(c);
        w.f32(b->scale);
        for (int i = 0; i < 6; ++i) w.u32(uint32_t(off[i]));
        w.u32(uint32_t(off[6]));
        // The header gives the store sizes in bytes, while the offsets inside texture and pose
        // records count words.
        w.u32(b->texels.count * 4);
        w.u32(uint32_t(off[7]));
        w.u32(b->rotations.count * 4);
        w.u32(uint32_t(total));
        for (uint32_t i = 0; i < b->textures.count; ++i) {
            const BuilderTexture& t = b->textures.data[i];
            w.u16(t.width);
            w.u16(t.height);
            const uint8_t modes[4] = {t.wrap_s, t.wrap_t, t.mask_s, t.mask_t};
            w.bytes(modes, 4);
            w.u32(t.offset);
        }
        for (uint32_t i = 0; i < b->materials.count; ++i) {
            const MeshMaterial& m = b->materials.data[i];
            w.u32(m.flags);
            w.i32(m.texture);
            w.bytes(m.colour_a, 4);
            w.bytes(m.colour_b, 4);
        }
        for (uint32_t i = 0; i < b->triangles.count; ++i) {
            const MeshTriangle& t = b->triangles.data[i];
            w.u32(t.material);
            for (const MeshVertex& v : t.v) write_vertex(&w, v);
        }
        for (uint32_t i = 0; i < b->display_lists.count; ++i) {
            const MeshDisplayList& d = b->display_lists.data[i];
            w.bytes(d.name, MESH_NAME_SIZE);
            w.u32(d.first);
            w.u32(d.count);
        }
        for (uint32_t i = 0; i < b->limbs.count; ++i) {
            const MeshLimb& l = b->limbs.data[i];
            w.i32(l.parent);
            w.i32(l.display_list);
            for (float f : l.translation) w.f32(f);
            for (float f : l.rotation) w.f32(f);
        }
        for (uint32_t i = 0; i < b->poses.count; ++i) {
            const BuilderPose& p = b->poses.data[i];
            w.bytes(p.name, MESH_NAME_SIZE);
            for (float f : p.vector) w.f32(f);
            w.u32(p.rotation_offset);
        }
        // Texels go through the same integer writer as the other fields, not as one block copy, so
        // their byte order matches the rest of the blob.
        for (uint32_t i = 0; i < b->texels.count; ++i) w.u32(b->texels.data[i]);
        for (uint32_t i = 0; i < b->rotations.count; ++i) w.f32(b->rotations.data[i]);
        // The size test catches a record constant that no longer agrees with the fields written
        // above, which would make the header's offsets wrong.
        if (w.failed)
            why = k_oom;
        else if (w.size != total)
            why = k_size;
    }
    // On failure the partial buffer is freed and blob and size keep their old values. The message
    // is a constant string, not to be freed. On success the caller owns the buffer, which came
    // from realloc and is released with free.
    if (why) {
        free(w.data);
        if (error) *error = why;
        return 0;
    }
    *blob = w.data;
    *size = size_t(w.size);
    if (error) *error = nullptr;
    return 1;
}
