// What the mesh loader, posing, builder and renderer share inside host/.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/host_mesh.h"

// Little-endian field access, byte by byte.
inline uint16_t mesh_rd_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t mesh_rd_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t mesh_rd_i32(const uint8_t* p) { return int32_t(mesh_rd_u32(p)); }
inline float mesh_rd_f32(const uint8_t* p) {
    const uint32_t u = mesh_rd_u32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}
inline void mesh_wr_u32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void mesh_wr_f32(uint8_t* p, float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    mesh_wr_u32(p, u);
}

void mesh_mat34_identity(float out[12]);
// out = m x (x, y, z, 1).
inline void mesh_mat34_point(const float m[12], const float in[3], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = m[r * 4] * in[0] + m[r * 4 + 1] * in[1] + m[r * 4 + 2] * in[2] + m[r * 4 + 3];
}

// The draw context: one draw's working state.
struct MeshDrawContext {
    MeshDrawParams params;  // a copy, light direction normalised
    int32_t ss;             // supersampling factor 1..4
    int32_t left, top;      // the draw rectangle's origin in pixels
    int32_t buf_w, buf_h;   // in samples
    float* depth;
    uint32_t* colour;
    uint8_t* coverage;
};

struct MeshProjVertex {
    float vx, vy, vz;  // view space
    float x, y;        // sample space
    float iz;          // 1/z
    float s, t, r, g, b, a;  // each times 1/z
};

void host_mesh_project(const MeshDrawContext* ctx, const MeshClipVertex* in, MeshProjVertex* out);
void host_mesh_raster_triangle(MeshDrawContext* ctx, const MeshMaterial* material, const MeshProjVertex* v0,
                               const MeshProjVertex* v1, const MeshProjVertex* v2, MeshDrawStats* stats);
