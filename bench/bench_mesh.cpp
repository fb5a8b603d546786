// The mesh family: a 1,000-triangle textured, lit, depth-tested model made
// with the builder, covering about half of a 320x240 target, drawn at
// supersampling 1, 2 and 4 (triangles/s and written pixels/s; goals at
// least 250,000 triangles/s at S = 1 and 100,000 at S = 2), then again
// with bilinear filtering (the "bilinear_" figures), the heap
// allocations one draw makes (goal: the limb records and three buffers),
// and the load of a reversed chain of 1,048,576 limbs (goal: 0.5 s).
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/frontend_wire.h"
#include "host/host_mesh.h"
#include "host/mesh_builder.h"

#include "heap_calls.h"

namespace {

constexpr int W = 320, H = 240;

// Processor time of this thread: on a shared machine the wall clock also
// counts the time the scheduler gave to others.
double now_s() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void perspective(void*, float* sx, float* sy, float x, float y, float z) {
    *sx = W / 2 + x * 200.0f / z;
    *sy = H / 2 - y * 200.0f / z;
}

MeshVertex vertex(float x, float y, float z, float s, float t, float nx, float ny, float nz) {
    return MeshVertex{{x, y, z}, s, t, {int8_t(nx * 127), int8_t(ny * 127), int8_t(nz * 127)}, {255, 255, 255, 255}};
}

// A rippled 25 x 20 grid of quads (1,000 triangles), 14 x 10.5 units
// across, 13 units in front of the viewer: it covers about half of the
// target (printed as sN_coverage).
HostMesh* make_model(uint32_t filter) {
    MeshBuilder* b = mesh_builder_create();
    uint32_t texels[32 * 32];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) texels[y * 32 + x] = 0xFF000000u | uint32_t(((x ^ y) & 8) ? 0xC08040 : 0x4080C0);
    const int32_t tex = mesh_builder_add_texture(b, 32, 32, MESH_WRAP_REPEAT, MESH_WRAP_MIRROR, 0, 0, texels);
    const int32_t mat =
        mesh_builder_add_material(b, MESH_TEXTURED | MESH_LIT | MESH_VERTEX_COLOUR | filter, tex, nullptr, nullptr);
    mesh_builder_begin_display_list(b, "sheet");
    const int gx = 25, gy = 20;
    const float sx = 14.0f / gx, sy = 10.5f / gy;
    auto at = [&](int i, int j) {
        const float x = -7.0f + i * sx, y = -5.25f + j * sy;
        const float z = 0.6f * std::sin(x * 0.9f) * std::cos(y * 0.7f);
        const float dzdx = 0.54f * std::cos(x * 0.9f) * std::cos(y * 0.7f);
        const float dzdy = -0.42f * std::sin(x * 0.9f) * std::sin(y * 0.7f);
        const float len = std::sqrt(dzdx * dzdx + dzdy * dzdy + 1);
        return vertex(x, y, z, float(i) * 4, float(j) * 4, dzdx / len, dzdy / len, -1 / len);
    };
    for (int j = 0; j < gy; ++j)
        for (int i = 0; i < gx; ++i) {
            const MeshVertex a = at(i, j), c = at(i + 1, j), d = at(i + 1, j + 1), e = at(i, j + 1);
            mesh_builder_add_triangle(b, uint32_t(mat), &a, &c, &d);
            mesh_builder_add_triangle(b, uint32_t(mat), &a, &d, &e);
        }
    mesh_builder_add_limb(b, -1, 0, 0, 0, 13, 0, 0, 0);
    uint8_t* blob = nullptr;
    size_t size = 0;
    HostMesh* m = nullptr;
    if (mesh_builder_finish(b, &blob, &size, nullptr)) m = host_mesh_load(blob, size, nullptr);
    free(blob);
    mesh_builder_free(b);
    return m;
}

double chain_load_seconds() {
    MeshBuilder* b = mesh_builder_create();
    const uint8_t none[4] = {255, 255, 255, 255};
    mesh_builder_add_material(b, 0, -1, none, none);
    mesh_builder_begin_display_list(b, "seg");
    const MeshVertex v0 = vertex(0, 0, 1, 0, 0, 0, 0, -1), v1 = vertex(1, 0, 1, 0, 0, 0, 0, -1),
                     v2 = vertex(0, 1, 1, 0, 0, 0, 0, -1);
    mesh_builder_add_triangle(b, 0, &v0, &v1, &v2);
    const int32_t n = int32_t(MESH_MAX_COUNT);
    for (int32_t i = 0; i < n; ++i) mesh_builder_add_limb(b, i + 1 < n ? i + 1 : -1, -1, 0.001f, 0, 0, 0, 0, 0);
    uint8_t* blob = nullptr;
    size_t size = 0;
    const char* why = nullptr;
    double spent = -1;
    if (mesh_builder_finish(b, &blob, &size, &why)) {
        const double t0 = now_s();
        HostMesh* m = host_mesh_load(blob, size, &why);
        spent = now_s() - t0;
        if (!m) fprintf(stderr, "bench_mesh: chain refused: %s\n", why);
        host_mesh_free(m);
    } else {
        fprintf(stderr, "bench_mesh: chain not built: %s\n", why);
    }
    free(blob);
    mesh_builder_free(b);
    return spent;
}

// Draws at S = 1, 2 and 4, printing the figures under the prefix; the
// allocations of one draw at S = 2.
void draw_figures(HostMesh* m, const char* prefix) {
    std::vector<uint32_t> target(size_t(W) * H);
    MeshDrawParams p;
    host_mesh_draw_params_default(&p);
    p.model = m;
    p.project = perspective;
    p.target = target.data();
    p.pitch = W * 4;
    p.width = W;
    p.height = H;
    p.light_dir[0] = 0.3f;
    p.light_dir[1] = -0.4f;
    p.ambient = 0.3f;
    p.diffuse = 0.8f;
    MeshDrawStats st;
    p.stats = &st;
    for (int32_t ss : {1, 2, 4}) {
        p.supersample = ss;
        memset(target.data(), 0, target.size() * 4);
        host_mesh_draw(&p);
        const double coverage = double(st.pixels_written) / (W * H);
        long draws = 0;
        long pixels = 0;
        const double t0 = now_s();
        double t1 = t0;
        while (t1 - t0 < 0.5) {
            pixels += host_mesh_draw(&p);
            ++draws;
            t1 = now_s();
        }
        const double secs = t1 - t0;
        printf("%ss%d_coverage=%.2f\n", prefix, ss, coverage);
        printf("%ss%d_triangles_per_s=%.0f\n", prefix, ss, double(draws) * m->triangle_count / secs);
        printf("%ss%d_pixels_per_s=%.0f\n", prefix, ss, double(pixels) / secs);
        printf("%ss%d_draw_ms=%.3f\n", prefix, ss, secs * 1e3 / double(draws));
    }
    p.supersample = 2;
    const uint64_t before = g_heap_calls;
    host_mesh_draw(&p);
    printf("%sallocations_per_draw=%llu\n", prefix, (unsigned long long)(g_heap_calls - before));
}

}  // namespace

int main() {
    console_wire();
    // The model as stated (nearest texels), then the same with bilinear
    // filtering, which costs about a quarter more per sample.
    struct Variant {
        uint32_t filter;
        const char* prefix;
    };
    for (const Variant& v : {Variant{0, ""}, Variant{MESH_BILINEAR, "bilinear_"}}) {
        HostMesh* m = make_model(v.filter);
        if (!m) {
            fprintf(stderr, "bench_mesh: model refused\n");
            return 1;
        }
        if (!*v.prefix) printf("triangles=%u\n", m->triangle_count);
        draw_figures(m, v.prefix);
        host_mesh_free(m);
    }
    printf("goal_allocations_per_draw=4\n");
    printf("goal_s1_triangles_per_s=250000\ngoal_s2_triangles_per_s=100000\n");
    printf("reversed_chain_limbs=%u\n", MESH_MAX_COUNT);
    printf("reversed_chain_load_s=%.3f\n", chain_load_seconds());
    printf("goal_reversed_chain_load_s=0.5\n");
    return 0;
}
