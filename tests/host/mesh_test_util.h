// Small models for the mesh tests, made with the builder, and the field
// access the tests use to mutate blobs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_mesh.h"
#include "host/mesh_builder.h"

// Builds small meshes through the real builder and edits the resulting bytes in place.
// mesh_minimal_blob and mesh_full_blob make vertices with mesh_vertex, feed them to a builder and
// take the bytes out through mesh_finish. A test can then read or overwrite a header field by
// passing a MeshHeaderField offset to blob_u32, blob_put_u32 or blob_put_f32.
inline MeshVertex mesh_vertex(float x, float y, float z, float s = 0, float t = 0,
                              const uint8_t colour[4] = nullptr, int8_t nx = 0, int8_t ny = 0, int8_t nz = 0) {
    MeshVertex v;
    // Clears any padding too, so equal arguments give equal bytes.
    memset(&v, 0, sizeof v);
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    v.s = s;
    v.t = t;
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
    static const uint8_t k_white[4] = {255, 255, 255, 255};
    memcpy(v.colour, colour ? colour : k_white, 4);
    return v;
}

// Returns an empty vector when finishing fails and drops the reason. The builder's blob is copied
// and freed here, but b stays with the caller, who must free it.
inline std::vector<uint8_t> mesh_finish(MeshBuilder* b) {
    uint8_t* blob = nullptr;
    size_t size = 0;
    const char* why = nullptr;
    std::vector<uint8_t> out;
    if (mesh_builder_finish(b, &blob, &size, &why)) {
        out.assign(blob, blob + size);
        free(blob);
    }
    return out;
}

// One material, one display list with one triangle, one root limb: the
// smallest blob the builder makes.
inline std::vector<uint8_t> mesh_minimal_blob() {
    MeshBuilder* b = mesh_builder_create();
    mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
    mesh_builder_begin_display_list(b, "body");
    const MeshVertex a = mesh_vertex(0, 0, 1), c = mesh_vertex(1, 0, 1), d = mesh_vertex(0, 1, 1);
    mesh_builder_add_triangle(b, 0, &a, &c, &d);
    // Parent -1 makes this limb a root, and list 0 is the "body" list begun above.
    mesh_builder_add_limb(b, -1, 0, 0, 0, 0, 0, 0, 0);
    std::vector<uint8_t> blob = mesh_finish(b);
    mesh_builder_free(b);
    return blob;
}

// Every section present: a 2x2 texture, two materials, two display lists
// of one triangle each, two limbs (the second a child), one pose.
inline std::vector<uint8_t> mesh_full_blob() {
    MeshBuilder* b = mesh_builder_create();
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    mesh_builder_add_texture(b, 2, 2, MESH_WRAP_REPEAT, MESH_WRAP_CLAMP, 0, 0, texels);
    mesh_builder_add_material(b, MESH_TEXTURED, 0, nullptr, nullptr);
    mesh_builder_add_material(b, MESH_VERTEX_COLOUR, -1, nullptr, nullptr);
    mesh_builder_begin_display_list(b, "head");
    const MeshVertex a = mesh_vertex(-1, -1, 2, 0, 0), c = mesh_vertex(1, -1, 2, 2, 0), d = mesh_vertex(-1, 1, 2, 0, 2);
    mesh_builder_add_triangle(b, 0, &a, &c, &d);
    mesh_builder_begin_display_list(b, "arm");
    // Same corners as the head triangle with the last two swapped, so it winds the other way.
    mesh_builder_add_triangle(b, 1, &a, &d, &c);
    mesh_builder_add_limb(b, -1, 0, 0, 0, 0, 0, 0, 0);
    // Parent 0 is the limb added just before, and list 1 is "arm".
    mesh_builder_add_limb(b, 0, 1, 1, 0, 0, 0, 0, 0);
    // Three values for each of the two limbs: 0, 0, 45 for limb 0 and 0, 0, -45 for limb 1.
    const float rot[6] = {0, 0, 45, 0, 0, -45};
    mesh_builder_add_pose(b, "wave", rot, 2, 1, 2, 3);
    std::vector<uint8_t> blob = mesh_finish(b);
    mesh_builder_free(b);
    return blob;
}

// Little-endian and read byte by byte, so at needs no alignment, but at + 3 must lie inside the
// blob. Bytes 50 01 00 00 (hex) give 0x150, which is 336.
inline uint32_t blob_u32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The inverse of blob_u32: 0x01020304 is stored as 04 03 02 01. The blob never grows, so all four
// bytes must already exist.
inline void blob_put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Stores the bit pattern, not a converted integer: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
inline void blob_put_f32(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    blob_put_u32(b, at, u);
}
// Header field offsets.
enum MeshHeaderField : size_t {
    // Byte offsets, 4 apart from 8 to 80, so each field is one 32-bit word. The size_t base lets
    // them serve directly as the at argument.
    MH_VERSION = 8, MH_TEXTURES = 12, MH_MATERIALS = 16, MH_TRIANGLES = 20, MH_DISPLAY_LISTS = 24, MH_LIMBS = 28,
    MH_POSES = 32, MH_SCALE = 36, MH_TEX_OFF = 40, MH_MAT_OFF = 44, MH_TRI_OFF = 48, MH_DL_OFF = 52,
    MH_LIMB_OFF = 56, MH_POSE_OFF = 60, MH_TEXEL_OFF = 64, MH_TEXEL_SIZE = 68, MH_ROT_OFF = 72, MH_ROT_SIZE = 76,
    MH_TOTAL = 80,
};
