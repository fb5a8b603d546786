// The mesh loader over any bytes. Every blob it accepts is posed and drawn
// into a small target inside a guard frame: an accepted model must not
// make the renderer read or write outside what it owns. The last byte
// picks the supersampling factor, the pose and the projection's scale.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_entry.h"
#include "host/host_mesh.h"

namespace {

constexpr int W = 24, H = 20, STRIDE = W + 3;
constexpr uint32_t GUARD = 0x5AA55AA5u;

struct Camera {
    float scale;
};
void project(void* user, float* sx, float* sy, float x, float y, float z) {
    const float s = static_cast<const Camera*>(user)->scale;
    *sx = W / 2 + x * s / z;
    *sy = H / 2 - y * s / z;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    const char* why = "unset";
    HostMesh* m = host_mesh_load(data, size, &why);
    if (!m) {
        if (!why || strncmp(why, "host_mesh: ", 11) != 0) abort();
        return 0;
    }
    if (why) abort();
    const uint8_t knob = size ? data[size - 1] : 0;
    for (uint32_t i = 0; i < m->display_list_count; ++i) {
        float lo[3], hi[3];
        if (host_mesh_display_list_bounds(m, int32_t(i), lo, hi) && (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]))
            abort();
    }
    // Parents come before their children in the order.
    std::vector<uint8_t> placed(m->limb_count, 0);
    for (uint32_t k = 0; k < m->limb_count; ++k) {
        const uint32_t limb = m->limb_order[k];
        if (limb >= m->limb_count || placed[limb]) abort();
        const int32_t parent = m->limbs[limb].parent;
        if (parent >= 0 && !placed[parent]) abort();
        placed[limb] = 1;
    }

    std::vector<uint32_t> buf(size_t(STRIDE) * (H + 2), GUARD);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) buf[size_t(y + 1) * STRIDE + x + 1] = (x ^ y) & 1 ? 0 : 0xFF204060u;
    Camera cam{float(1 + (knob >> 4)) * 4.0f};
    MeshDrawParams p;
    host_mesh_draw_params_default(&p);
    p.model = m;
    p.pose = int32_t(knob & 3) - 1;
    p.root[11] = 8;  // in front of the viewer
    p.project = project;
    p.project_user = &cam;
    p.target = &buf[STRIDE + 1];
    p.pitch = STRIDE * 4;
    p.width = W;
    p.height = H;
    p.supersample = 1 + ((knob >> 2) & 3);
    p.diffuse = 0.5f;
    p.empty_cutout = knob & 1;
    MeshInstance inst = {0, {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 6}, 0.5f};
    p.instances = &inst;
    p.instance_count = 1;
    MeshDrawStats st;
    p.stats = &st;
    const int written = host_mesh_draw(&p);
    if (written < 0 || written > W * H || st.pixels_written != written) abort();
    if (written && (st.min_x < 0 || st.min_y < 0 || st.max_x >= W || st.max_y >= H)) abort();
    for (int y = -1; y <= H; ++y)
        for (int x = -1; x < STRIDE - 1; ++x)
            if ((x < 0 || x >= W || y < 0 || y >= H) && buf[size_t(y + 1) * STRIDE + x + 1] != GUARD) abort();
    float px, py, pz;
    if (!host_mesh_limb_position(&p, 0, &px, &py, &pz)) abort();
    host_mesh_free(m);
    return 0;
}
