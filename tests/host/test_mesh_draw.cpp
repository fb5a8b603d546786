// The mesh software renderer on small targets with an orthographic
// projection (screen x, y = view x, y): every expectation follows from
// where the triangles lie and which sample centres they cover.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "mesh_test_util.h"

namespace {

constexpr uint32_t GUARD = 0xA5A5A5A5u;

struct Ortho {
    float dx = 0, dy = 0;
};
void ortho(void* user, float* sx, float* sy, float x, float y, float) {
    const Ortho* o = static_cast<const Ortho*>(user);
    *sx = x + o->dx;
    *sy = y + o->dy;
}

// A model of one limb drawing one display list, and a target with a
// one-pixel guard frame around it (and a wider pitch than its width).
struct Scene {
    MeshBuilder* b = mesh_builder_create();
    HostMesh* m = nullptr;
    int w, h;
    int stride;  // words per row of the whole buffer
    std::vector<uint32_t> buf;
    Ortho proj;
    MeshDrawStats stats{};
    int32_t limb_list = 0;

    Scene(int width = 16, int height = 16, uint32_t fill = 0xFF000000u) : w(width), h(height), stride(width + 3) {
        buf.assign(size_t(stride) * (h + 2), GUARD);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) at(x, y) = fill;
        mesh_builder_begin_display_list(b, "main");
    }
    ~Scene() {
        mesh_builder_free(b);
        host_mesh_free(m);
    }
    uint32_t& at(int x, int y) { return buf[size_t(y + 1) * stride + x + 1]; }
    int32_t material(uint32_t flags, int32_t tex = -1, const uint8_t* a = nullptr, const uint8_t* c = nullptr) {
        return mesh_builder_add_material(b, flags, tex, a, c);
    }
    void tri(int32_t mat, const MeshVertex& v0, const MeshVertex& v1, const MeshVertex& v2) {
        ASSERT_EQ(mesh_builder_add_triangle(b, uint32_t(mat), &v0, &v1, &v2), 1);
    }
    // Two triangles over x0..x1, y0..y1 at depth z, texture coordinates
    // equal to the position plus (ds, dt).
    void quad(int32_t mat, float x0, float y0, float x1, float y1, float z, const uint8_t* colour = nullptr,
              float ds = 0, float dt = 0) {
        const MeshVertex a = mesh_vertex(x0, y0, z, x0 + ds, y0 + dt, colour);
        const MeshVertex c = mesh_vertex(x1, y0, z, x1 + ds, y0 + dt, colour);
        const MeshVertex d = mesh_vertex(x1, y1, z, x1 + ds, y1 + dt, colour);
        const MeshVertex e = mesh_vertex(x0, y1, z, x0 + ds, y1 + dt, colour);
        tri(mat, a, c, d);
        tri(mat, a, d, e);
    }
    void load() {
        mesh_builder_add_limb(b, -1, limb_list, 0, 0, 0, 0, 0, 0);
        const std::vector<uint8_t> blob = mesh_finish(b);
        const char* why = nullptr;
        m = host_mesh_load(blob.data(), blob.size(), &why);
        ASSERT_NE(m, nullptr) << (why ? why : "");
    }
    MeshDrawParams params() {
        MeshDrawParams p;
        host_mesh_draw_params_default(&p);
        p.model = m;
        p.project = ortho;
        p.project_user = &proj;
        p.target = &at(0, 0);
        p.pitch = uint64_t(stride) * 4;
        p.width = w;
        p.height = h;
        p.stats = &stats;
        return p;
    }
    int draw() {
        const MeshDrawParams p = params();
        return host_mesh_draw(&p);
    }
    bool guard_intact() {
        for (int y = -1; y <= h; ++y)
            for (int x = -1; x < stride - 1; ++x)
                if ((x < 0 || x >= w || y < 0 || y >= h) && buf[size_t(y + 1) * stride + x + 1] != GUARD) return false;
        return true;
    }
};

const uint8_t k_red[4] = {255, 0, 0, 255};
const uint8_t k_green[4] = {0, 255, 0, 255};

TEST(MeshDraw, InvisibleModelLeavesTheTargetAlone) {
    Scene s;
    s.quad(s.material(0), 2, 2, 6, 6, 5);
    s.limb_list = -1;
    s.load();
    const std::vector<uint32_t> before = s.buf;
    EXPECT_EQ(s.draw(), 0);
    EXPECT_EQ(s.buf, before);
    EXPECT_EQ(s.stats.triangles_submitted, 0);
    EXPECT_EQ(s.stats.pixels_written, 0);
}

TEST(MeshDraw, StatisticsRectangle) {
    Scene s;
    s.quad(s.material(0), 2, 3, 6, 7, 5, k_red);
    s.load();
    // Centres x + 0.5 from 2.5 to 5.5 and y + 0.5 from 3.5 to 6.5 are in.
    EXPECT_EQ(s.draw(), 16);
    EXPECT_EQ(s.stats.pixels_written, 16);
    EXPECT_EQ(s.stats.triangles_submitted, 2);
    EXPECT_EQ(s.stats.triangles_rasterised, 2);
    EXPECT_EQ(s.stats.limbs_drawn, 1);
    EXPECT_EQ(s.stats.min_x, 2);
    EXPECT_EQ(s.stats.min_y, 3);
    EXPECT_EQ(s.stats.max_x, 5);
    EXPECT_EQ(s.stats.max_y, 6);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const bool in = x >= 2 && x <= 5 && y >= 3 && y <= 6;
            EXPECT_EQ(s.at(x, y), in ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    EXPECT_TRUE(s.guard_intact());
}

TEST(MeshDraw, NearPlane) {
    {
        Scene s;
        s.quad(s.material(0), 2, 2, 6, 6, 0.5f);  // wholly in front of near = 1
        s.load();
        EXPECT_EQ(s.draw(), 0);
        EXPECT_EQ(s.stats.triangles_rasterised, 0);
    }
    // z = x / 4 across the triangle (0,0) (8,0) (8,8): the part x >= 4 is
    // in front of the near plane, a quadrilateral drawn as two triangles.
    Scene s;
    const int32_t mat = s.material(0);
    s.tri(mat, mesh_vertex(0, 0, 0), mesh_vertex(8, 0, 2), mesh_vertex(8, 8, 2));
    s.load();
    EXPECT_GT(s.draw(), 0);
    EXPECT_EQ(s.stats.triangles_rasterised, 2);
    EXPECT_EQ(s.at(2, 0), 0xFF000000u);  // behind the plane
    EXPECT_EQ(s.at(3, 1), 0xFF000000u);
    EXPECT_EQ(s.at(5, 1), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(7, 6), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(5, 6), 0xFF000000u);  // below the diagonal
}

// (0,0) (4,0) (0,4) has a positive area in the renderer's formula; the
// reversed order a negative one, which the facing test calls true.
struct FacingCase {
    uint32_t flags;
    int32_t flip;
    bool positive_drawn, negative_drawn;
};
const FacingCase k_facing[] = {
    {0, 0, true, true},
    {MESH_DRAW_FACING, 0, false, true},
    {MESH_DRAW_NOT_FACING, 0, true, false},
    {MESH_DRAW_FACING, 1, true, false},
    {MESH_DRAW_NOT_FACING, 1, false, true},
    {MESH_DRAW_FACING | MESH_DRAW_NOT_FACING, 0, false, false},
    {MESH_DRAW_FACING | MESH_DRAW_NOT_FACING, 1, false, false},
};

TEST(MeshDraw, FacingTest) {
    for (const FacingCase& c : k_facing) {
        Scene s;
        const int32_t mat = s.material(c.flags);
        s.tri(mat, mesh_vertex(0, 0, 5), mesh_vertex(4, 0, 5), mesh_vertex(0, 4, 5));
        s.tri(mat, mesh_vertex(8, 0, 5), mesh_vertex(8, 4, 5), mesh_vertex(12, 0, 5));
        s.load();
        MeshDrawParams p = s.params();
        p.flip_winding = c.flip;
        host_mesh_draw(&p);
        EXPECT_EQ(s.at(1, 1) == 0xFFFFFFFFu, c.positive_drawn) << c.flags << " flip " << c.flip;
        EXPECT_EQ(s.at(9, 1) == 0xFFFFFFFFu, c.negative_drawn) << c.flags << " flip " << c.flip;
    }
}

// Two triangles share the diagonal (0,0)-(8,8); pixel centres with x == y
// lie exactly on it and belong to both. The later (green) one wins there
// when its depth is less than or equal.
TEST(MeshDraw, SharedEdgeAndDepth) {
    struct Case {
        float green_z;
        uint32_t on_edge;
    };
    for (const Case& c : {Case{5, 0xFF00FF00u}, Case{4, 0xFF00FF00u}, Case{6, 0xFFFF0000u}}) {
        Scene s;
        const int32_t mat = s.material(MESH_VERTEX_COLOUR);
        s.tri(mat, mesh_vertex(0, 0, 5, 0, 0, k_red), mesh_vertex(8, 0, 5, 0, 0, k_red), mesh_vertex(8, 8, 5, 0, 0, k_red));
        s.tri(mat, mesh_vertex(0, 0, c.green_z, 0, 0, k_green), mesh_vertex(8, 8, c.green_z, 0, 0, k_green),
              mesh_vertex(0, 8, c.green_z, 0, 0, k_green));
        s.load();
        s.draw();
        SCOPED_TRACE(c.green_z);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(s.at(k, k), c.on_edge) << k;
        EXPECT_EQ(s.at(5, 2), 0xFFFF0000u);
        EXPECT_EQ(s.at(2, 5), 0xFF00FF00u);
    }
    // Without depth testing the later one wins everywhere it covers.
    Scene s;
    const int32_t near_red = s.material(MESH_VERTEX_COLOUR);
    const int32_t far_green = s.material(MESH_VERTEX_COLOUR | MESH_NO_DEPTH_TEST);
    s.quad(near_red, 0, 0, 4, 4, 2, k_red);
    s.quad(far_green, 0, 0, 4, 4, 9, k_green);
    s.load();
    s.draw();
    EXPECT_EQ(s.at(1, 1), 0xFF00FF00u);
}

// An opaque red quad from x = 3.5: with S = 2 the samples of pixel 3 sit at
// x 3.25 and 3.75, so half of them are covered; from y = 3.5 too, pixel
// (3, 3) has one covered sample in four.
TEST(MeshDraw, SupersampledEdges) {
    {
        Scene s;
        s.quad(s.material(MESH_VERTEX_COLOUR), 3.5f, 3.5f, 8, 8, 5, k_red);
        s.load();
        MeshDrawParams p = s.params();
        p.supersample = 2;
        host_mesh_draw(&p);
        EXPECT_EQ(s.at(3, 5), 0xFF800000u);  // half of 255 over black
        EXPECT_EQ(s.at(5, 5), 0xFFFF0000u);
        EXPECT_EQ(s.at(3, 3), 0xFF400000u);  // a quarter: 63.75 rounds to 64
        EXPECT_EQ(s.at(2, 5), 0xFF000000u);
    }
    // Over an all-zero target the cutout draws half-covered pixels unblended
    // and leaves the quarter-covered one.
    Scene s(16, 16, 0);
    s.quad(s.material(MESH_VERTEX_COLOUR), 3.5f, 3.5f, 8, 8, 5, k_red);
    s.load();
    MeshDrawParams p = s.params();
    p.supersample = 2;
    p.empty_cutout = 1;
    host_mesh_draw(&p);
    EXPECT_EQ(s.at(3, 5), 0xFFFF0000u);
    EXPECT_EQ(s.at(3, 3), 0u);
    EXPECT_EQ(s.at(5, 5), 0xFFFF0000u);
    EXPECT_TRUE(s.guard_intact());
}

TEST(MeshDraw, SupersampleFactorIsClamped) {
    auto picture = [](int32_t factor) {
        Scene s;
        const int32_t mat = s.material(MESH_VERTEX_COLOUR);
        s.tri(mat, mesh_vertex(1.3f, 0.7f, 5, 0, 0, k_red), mesh_vertex(13.1f, 4.2f, 5, 0, 0, k_red),
              mesh_vertex(5.5f, 12.9f, 5, 0, 0, k_red));
        s.load();
        MeshDrawParams p = s.params();
        p.supersample = factor;
        host_mesh_draw(&p);
        return s.buf;
    };
    EXPECT_EQ(picture(9), picture(4));
    EXPECT_EQ(picture(0), picture(1));
    EXPECT_EQ(picture(-3), picture(1));
    EXPECT_NE(picture(4), picture(1));  // the edges do differ
}

TEST(MeshDraw, TranslucentSampleStillWritesDepth) {
    // Tint alpha 0.001: the blended quad in front writes no colour (its
    // alpha byte rounds to 0) but its depth keeps the opaque one behind out.
    struct Case {
        uint32_t front_flags;
        bool back_drawn;
    };
    for (const Case& c : {Case{MESH_BLEND, false}, Case{MESH_BLEND | MESH_NO_DEPTH_WRITE, true}}) {
        Scene s;
        const int32_t front = s.material(c.front_flags);
        const int32_t back = s.material(0);
        s.quad(front, 0, 0, 4, 4, 2);
        s.quad(back, 0, 0, 4, 4, 5);
        s.load();
        MeshDrawParams p = s.params();
        p.tint[3] = 0.001f;
        host_mesh_draw(&p);
        EXPECT_EQ(s.at(1, 1), c.back_drawn ? 0xFFFFFFFFu : 0xFF000000u) << c.front_flags;
    }
}

// One pixel through a material: the first quad (if any) sets the sample, the
// second is drawn over it. (Samples on an edge two triangles share belong
// to both, so a blended mesh blends twice along such edges.)
struct CombineCase {
    const char* why;
    uint32_t first_flags;  // 0: no first quad
    uint8_t first[4];
    uint32_t flags;
    uint8_t vertex[4], a[4], b[4];
    uint32_t want;
};
const CombineCase k_combine[] = {
    {"colour A multiplies", 0, {}, MESH_MUL_A, {9, 9, 9, 255}, {255, 128, 0, 255}, {0, 0, 0, 0}, 0xFFFF8000u},
    {"colour B multiplies", 0, {}, MESH_MUL_B, {}, {0, 0, 0, 0}, {0, 0, 255, 255}, 0xFF0000FFu},
    {"both multiply", 0, {}, MESH_MUL_A | MESH_MUL_B, {}, {255, 255, 0, 255}, {0, 255, 255, 255}, 0xFF00FF00u},
    {"vertex colour", 0, {}, MESH_VERTEX_COLOUR, {10, 20, 30, 255}, {}, {}, 0xFF0A141Eu},
    {"lerp at 0 gives B", 0, {}, MESH_LERP_B_A | MESH_VERTEX_COLOUR, {0, 0, 0, 255}, {200, 100, 50, 255},
     {10, 20, 30, 255}, 0xFF0A141Eu},
    {"lerp at 1 gives A", 0, {}, MESH_LERP_B_A | MESH_VERTEX_COLOUR | MESH_MUL_B, {255, 255, 255, 255},
     {200, 100, 50, 255}, {10, 20, 30, 255}, 0xFFC86432u},
    {"alpha test refuses 0.4", 0, {}, MESH_ALPHA_TEST | MESH_VERTEX_COLOUR, {255, 255, 255, 102}, {}, {},
     0xFF000000u},
    {"alpha test keeps 0.6, opaque", 0, {}, MESH_ALPHA_TEST | MESH_VERTEX_COLOUR, {255, 255, 255, 153}, {}, {},
     0xFFFFFFFFu},
    {"A's alpha zero hides an opaque draw", 0, {}, MESH_MUL_A_ALPHA, {}, {255, 255, 255, 0}, {}, 0xFF000000u},
    {"blend half green over red", MESH_VERTEX_COLOUR, {200, 0, 0, 255}, MESH_BLEND | MESH_VERTEX_COLOUR,
     {0, 255, 0, 128}, {}, {}, 0xFF648000u},  // 200 + (0 - 200) x 128/255, 255 x 128/255
    {"additive", MESH_VERTEX_COLOUR, {100, 0, 0, 255}, MESH_ADDITIVE | MESH_VERTEX_COLOUR, {100, 50, 0, 255}, {}, {},
     0xFFC83200u},
    {"additive saturates", MESH_VERTEX_COLOUR, {200, 0, 0, 255}, MESH_ADDITIVE | MESH_VERTEX_COLOUR,
     {100, 0, 0, 255}, {}, {}, 0xFFFF0000u},
};

TEST(MeshDraw, ColourCombining) {
    for (const CombineCase& c : k_combine) {
        Scene s;
        if (c.first_flags) s.quad(s.material(c.first_flags), 0, 0, 4, 4, 6, c.first);
        // Each case's colours make its own material; any white A or B the
        // case leaves at zero is given explicitly.
        s.quad(s.material(c.flags, -1, c.a, c.b), 0, 0, 4, 4, 5, c.vertex);
        s.load();
        s.draw();
        // Off the quad's diagonal, which both of its triangles cover.
        EXPECT_EQ(s.at(2, 1), c.want) << c.why;
    }
}

TEST(MeshDraw, Lighting) {
    MeshDrawParams p;
    host_mesh_draw_params_default(&p);
    p.ambient = 0.25f;
    p.diffuse = 0.5f;
    const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const float turn_y180[12] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0};
    struct Case {
        int8_t nz;
        const float* m;
        float want;
    };
    // The light shines along -z: a normal along -z faces it fully.
    const Case k_cases[] = {{-127, identity, 0.75f}, {127, identity, 0.25f}, {127, turn_y180, 0.75f}, {0, identity, 0.25f}};
    for (const Case& c : k_cases) {
        const uint8_t col[4] = {9, 9, 9, 51};
        const MeshVertex v = mesh_vertex(0, 0, 0, 0, 0, col, 0, 0, c.nz);
        float rgba[4];
        host_mesh_shade_vertex(&p, MESH_LIT, c.m, &v, rgba);
        EXPECT_NEAR(rgba[0], c.want, 1e-6) << int(c.nz);
        EXPECT_EQ(rgba[0], rgba[2]);
        EXPECT_NEAR(rgba[3], 0.2f, 1e-6);
        host_mesh_shade_vertex(&p, 0, c.m, &v, rgba);
        EXPECT_NEAR(rgba[0], 9 / 255.0f, 1e-6);
    }
    // Intensity is clamped to 1.
    p.ambient = 0.9f;
    float rgba[4];
    const MeshVertex v = mesh_vertex(0, 0, 0, 0, 0, nullptr, 0, 0, -127);
    host_mesh_shade_vertex(&p, MESH_LIT, identity, &v, rgba);
    EXPECT_EQ(rgba[1], 1.0f);
}

TEST(MeshDraw, NearClipInterpolatesEveryValue) {
    const MeshClipVertex in[3] = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 0, 4, 8, 4, 1, 1, 1, 1}, {0, 4, 4, 0, 8, 1, 0, 1, 0}};
    MeshClipVertex out[4];
    ASSERT_EQ(host_mesh_clip_near(in, out, 1), 4);
    // Edge 0 -> 1 crosses z = 1 a quarter of the way along.
    EXPECT_FLOAT_EQ(out[0].x, 1);
    EXPECT_FLOAT_EQ(out[0].s, 2);
    EXPECT_FLOAT_EQ(out[0].r, 0.25f);
    EXPECT_FLOAT_EQ(out[1].x, 4);
    EXPECT_FLOAT_EQ(out[2].y, 4);
    EXPECT_FLOAT_EQ(out[3].y, 1);
    EXPECT_FLOAT_EQ(out[3].t, 2);
    EXPECT_FLOAT_EQ(out[3].b, 0.25f);
    EXPECT_EQ(host_mesh_clip_near(in, out, 5), 0);
    EXPECT_EQ(host_mesh_clip_near(in, out, 0), 3);
}

TEST(MeshDraw, TexelAddressing) {
    uint32_t row[8];
    for (uint32_t i = 0; i < 8; ++i) row[i] = i;
    struct Case {
        uint32_t width;
        uint8_t mode, mask;
        int32_t s;
        uint32_t want;
    };
    const Case k_cases[] = {
        {8, MESH_WRAP_CLAMP, 0, -3, 0},   {8, MESH_WRAP_CLAMP, 0, 9, 7},    {8, MESH_WRAP_CLAMP, 2, 6, 6},
        {8, MESH_WRAP_REPEAT, 0, -1, 7},  {8, MESH_WRAP_REPEAT, 0, 8, 0},   {8, MESH_WRAP_REPEAT, 0, -17, 7},
        {8, MESH_WRAP_REPEAT, 2, 5, 1},   {8, MESH_WRAP_REPEAT, 2, -1, 3},  // mask 2: every 4 texels
        {8, MESH_WRAP_MIRROR, 0, -1, 0},  {8, MESH_WRAP_MIRROR, 0, 8, 7},   {8, MESH_WRAP_MIRROR, 0, 9, 6},
        {8, MESH_WRAP_MIRROR, 0, -9, 7},  {8, MESH_WRAP_MIRROR, 2, 4, 3},   {8, MESH_WRAP_MIRROR, 2, 5, 2},
        {8, MESH_WRAP_MIRROR, 2, 8, 0},   {8, MESH_WRAP_MIRROR, 2, -1, 0},
        {6, MESH_WRAP_REPEAT, 3, 7, 5},   // period 8 on 6 texels: limited to the last
        {6, MESH_WRAP_MIRROR, 3, 9, 5},
        {8, MESH_WRAP_REPEAT, 0, std::numeric_limits<int32_t>::min(), 0},
        {8, MESH_WRAP_MIRROR, 0, std::numeric_limits<int32_t>::max(), 0},
    };
    for (const Case& c : k_cases)
        EXPECT_EQ(host_mesh_texel(c.width, 1, c.mode, MESH_WRAP_CLAMP, c.mask, 0, row, c.s, 0), c.want)
            << "width " << c.width << " mode " << int(c.mode) << " mask " << int(c.mask) << " s " << c.s;
    // Rows: t picks the row, with its own mode.
    uint32_t grid[6] = {0, 1, 2, 10, 11, 12};
    EXPECT_EQ(host_mesh_texel(3, 2, MESH_WRAP_REPEAT, MESH_WRAP_REPEAT, 0, 0, grid, 4, 3), 11u);
    EXPECT_EQ(host_mesh_texel(3, 2, MESH_WRAP_REPEAT, MESH_WRAP_MIRROR, 0, 0, grid, -1, 2), 12u);
    EXPECT_EQ(host_mesh_texel(3, 2, 0, 0, 0, 0, nullptr, 0, 0), 0u);
}

// A 4 x 1 strip of greys 0, 64, 128, 192 (clamped), one texel per pixel.
struct Strip : Scene {
    Strip(uint32_t flags, float ds) {
        const uint32_t texels[4] = {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u};
        const int32_t tex = mesh_builder_add_texture(b, 4, 1, MESH_WRAP_CLAMP, MESH_WRAP_CLAMP, 0, 0, texels);
        quad(material(MESH_TEXTURED | flags, tex), 0, 0, 4, 1, 3, nullptr, ds, 0);
        load();
        draw();
    }
    int red(int x) { return int(at(x, 0) >> 16 & 0xFF); }
};

TEST(MeshDraw, NearestAndBilinearSampling) {
    {
        Strip s(0, 0);  // centres hit texel centres
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.red(x), 64 * x) << x;
    }
    {
        Strip s(0, 0.75f);  // s = x + 1.25: nearest takes the next texel
        const int want[4] = {64, 128, 192, 192};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.red(x), want[x]) << x;
    }
    {
        Strip s(MESH_BILINEAR, 0);  // at texel centres bilinear is exact
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.red(x), 64 * x) << x;
    }
    {
        Strip s(MESH_BILINEAR, 0.5f);  // midpoints: the mean of two texels
        const int want[4] = {32, 96, 160, 192};
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.red(x), want[x]) << x;
    }
}

TEST(MeshDraw, WholePixelShiftShiftsThePicture) {
    auto picture = [](float dx, float dy) {
        std::vector<uint32_t> out;
        Scene s(24, 24);
        const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        const int32_t tex = mesh_builder_add_texture(s.b, 2, 2, MESH_WRAP_REPEAT, MESH_WRAP_MIRROR, 0, 0, texels);
        const int32_t mat = s.material(MESH_TEXTURED | MESH_BILINEAR, tex);
        s.tri(mat, mesh_vertex(1.2f, 0.6f, 4, 0, 0), mesh_vertex(11.7f, 2.1f, 4, 5, 0), mesh_vertex(3.3f, 9.8f, 6, 0, 7));
        s.load();
        s.proj = {dx, dy};
        MeshDrawParams p = s.params();
        p.supersample = 2;
        host_mesh_draw(&p);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) out.push_back(s.at(x, y));
        return out;
    };
    const std::vector<uint32_t> a = picture(0, 0);
    const std::vector<uint32_t> b = picture(5, 3);
    int drawn = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t want = x >= 5 && y >= 3 ? a[size_t(y - 3) * 24 + x - 5] : 0xFF000000u;
            EXPECT_EQ(b[size_t(y) * 24 + x], want) << x << "," << y;
            drawn += want != 0xFF000000u;
        }
    EXPECT_GT(drawn, 20);
}

TEST(MeshDraw, ScissorAndInstances) {
    Scene s;
    s.quad(s.material(0), 0, 0, 16, 16, 5);
    mesh_builder_begin_display_list(s.b, "dot");
    s.quad(s.material(MESH_VERTEX_COLOUR), 0, 0, 2, 2, 5, k_red);
    s.load();
    MeshDrawParams p = s.params();
    p.scissor_x = 4;
    p.scissor_y = 5;
    p.scissor_w = 3;
    p.scissor_h = 100;  // clipped to the target
    EXPECT_EQ(host_mesh_draw(&p), 3 * 11);
    EXPECT_EQ(s.at(3, 6), 0xFF000000u);
    EXPECT_EQ(s.at(4, 5), 0xFFFFFFFFu);
    EXPECT_EQ(s.at(7, 6), 0xFF000000u);

    // Instances: the "dot" list placed by its own matrices; nine given,
    // eight drawn, and one with an invalid list skipped.
    Scene t;
    t.quad(t.material(MESH_VERTEX_COLOUR), 0, 0, 2, 2, 5, k_red);
    t.limb_list = -1;
    t.load();
    MeshInstance inst[9];
    for (int i = 0; i < 9; ++i) {
        inst[i].display_list = i == 2 ? 5 : 0;
        const float m[12] = {1, 0, 0, float(i) * 2, 0, 1, 0, 0, 0, 0, 1, 0};
        memcpy(inst[i].m, m, sizeof m);
        inst[i].opacity = 1;
    }
    inst[0].m[7] = 4;
    inst[8].m[3] = 0;  // the ninth would land inside at (0, 8)
    inst[8].m[7] = 8;
    MeshDrawParams q = t.params();
    q.instances = inst;
    q.instance_count = 9;
    const int written = host_mesh_draw(&q);
    EXPECT_EQ(written, 7 * 4);
    EXPECT_EQ(t.at(0, 4), 0xFFFF0000u);
    EXPECT_EQ(t.at(4, 0), 0xFF000000u);  // instance 2 names no list
    EXPECT_EQ(t.at(14, 0), 0xFFFF0000u);
    EXPECT_EQ(t.at(0, 8), 0xFF000000u);
    EXPECT_EQ(t.stats.triangles_submitted, 7 * 2);
    EXPECT_EQ(t.stats.limbs_drawn, 0);
    // Opacity scales the tint's alpha: a translucent instance blends.
    Scene u;
    u.quad(u.material(MESH_VERTEX_COLOUR | MESH_BLEND), 0, 0, 2, 2, 5, k_red);
    u.limb_list = -1;
    u.load();
    inst[0].m[7] = 0;
    inst[0].opacity = 0.5f;
    MeshDrawParams r = u.params();
    r.instances = inst;
    r.instance_count = 1;
    host_mesh_draw(&r);
    EXPECT_EQ(u.at(1, 0), 0xFF800000u);  // off the diagonal both triangles cover
}

// Which pixels a flat triangle covers at S = 1, straight from the rule:
// after ordering the vertices so the area is positive, a centre belongs to
// the triangle when all three edge functions are at least 0.
std::vector<bool> covered_by_rule(const float x[3], const float y[3], int w, int h) {
    float ax = x[0], ay = y[0], bx = x[1], by = y[1], cx = x[2], cy = y[2];
    if ((cy - ay) * (bx - ax) - (by - ay) * (cx - ax) < 0) {
        std::swap(bx, cx);
        std::swap(by, cy);
    }
    auto edge = [](float px, float py, float sx, float sy, float ex, float ey) {
        return (py - sy) * (ex - sx) - (ey - sy) * (px - sx);
    };
    std::vector<bool> in(size_t(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const float px = i + 0.5f, py = j + 0.5f;
            in[size_t(j) * w + i] = edge(px, py, bx, by, cx, cy) >= 0 && edge(px, py, cx, cy, ax, ay) >= 0 &&
                                    edge(px, py, ax, ay, bx, by) >= 0;
        }
    return in;
}

// Vertices far off the target (up to 10^8 after the root's scale): every
// covered centre is drawn and no other.
TEST(MeshDraw, CoverageFollowsTheEdgeRuleFarFromTheTarget) {
    struct Case {
        float x[3], y[3];
        float scale;
    };
    const Case k_cases[] = {
        {{1.5f, 13.25f, 4.75f}, {0.5f, 6.5f, 14.125f}, 1},
        {{-1e6f, 1e6f, 7.3f}, {3.1f, 9.7f, -1e6f}, 1},
        {{-1e6f, 1e6f, 0.03f}, {0.07f, 0.11f, 0.13f}, 100},  // a sliver along the top rows
        {{-999999, 0.115f, 999999}, {999999, -0.0325f, 999999}, 100},  // a wedge under a tip at (11.5, -3.25)
        {{0.5f, 15.5f, 15.5f}, {0.5f, 0.5f, 15.5f}, 1},  // an edge through a row of centres
    };
    for (const Case& c : k_cases) {
        Scene s;
        const int32_t mat = s.material(0);
        s.tri(mat, mesh_vertex(c.x[0], c.y[0], 5), mesh_vertex(c.x[1], c.y[1], 5), mesh_vertex(c.x[2], c.y[2], 5));
        s.load();
        MeshDrawParams p = s.params();
        p.root[0] = p.root[5] = c.scale;
        host_mesh_draw(&p);
        const float sx[3] = {c.x[0] * c.scale, c.x[1] * c.scale, c.x[2] * c.scale};
        const float sy[3] = {c.y[0] * c.scale, c.y[1] * c.scale, c.y[2] * c.scale};
        const std::vector<bool> want = covered_by_rule(sx, sy, s.w, s.h);
        int drawn = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                EXPECT_EQ(s.at(x, y) == 0xFFFFFFFFu, want[size_t(y) * s.w + x]) << c.x[0] << ": " << x << "," << y;
                drawn += want[size_t(y) * s.w + x];
            }
        EXPECT_GT(drawn, 0) << c.x[0];
    }
}

// Projections that misbehave: non-finite or enormous screen positions.
void project_nan(void*, float* sx, float* sy, float, float, float) { *sx = *sy = NAN; }
void project_inf(void*, float* sx, float* sy, float x, float, float) { *sx = x > 1 ? INFINITY : 3; *sy = -INFINITY; }
void project_huge(void*, float* sx, float* sy, float x, float y, float) { *sx = x * 1e30f; *sy = y * 1e30f - 1e38f; }
void project_mixed(void*, float* sx, float* sy, float x, float y, float) {
    *sx = x < 1 ? NAN : x;
    *sy = y;
}

TEST(MeshDraw, HostileParamsStayInsideTheTarget) {
    const float nan = NAN, inf = INFINITY;
    struct Case {
        const char* why;
        void (*tweak)(MeshDrawParams&);
    };
    const Case k_cases[] = {
        {"NaN root", [](MeshDrawParams& p) { p.root[3] = NAN; }},
        {"infinite root", [](MeshDrawParams& p) { p.root[0] = INFINITY; p.root[7] = -INFINITY; }},
        {"huge root", [](MeshDrawParams& p) { p.root[0] = 3e38f; p.root[5] = 3e38f; }},
        {"singular root", [](MeshDrawParams& p) { memset(p.root, 0, sizeof p.root); }},
        {"NaN projection", [](MeshDrawParams& p) { p.project = project_nan; }},
        {"infinite projection", [](MeshDrawParams& p) { p.project = project_inf; }},
        {"huge projection", [](MeshDrawParams& p) { p.project = project_huge; }},
        {"partly NaN projection", [](MeshDrawParams& p) { p.project = project_mixed; }},
        {"NaN near", [](MeshDrawParams& p) { p.near_z = NAN; }},
        {"huge near", [](MeshDrawParams& p) { p.near_z = 1e38f; }},
        {"NaN light and tint", [](MeshDrawParams& p) { p.light_dir[0] = NAN; p.tint[0] = NAN; p.tint[3] = NAN; }},
        {"huge tint", [](MeshDrawParams& p) { for (float& t : p.tint) t = 1e38f; }},
        {"infinite ambient", [](MeshDrawParams& p) { p.ambient = INFINITY; p.diffuse = -INFINITY; }},
        {"scissor outside", [](MeshDrawParams& p) { p.scissor_x = 2147483600; p.scissor_w = 2147483647; p.scissor_h = 5; }},
        {"scissor negative", [](MeshDrawParams& p) { p.scissor_x = -2147483647 - 1; p.scissor_y = -5; p.scissor_w = 2147483647; p.scissor_h = 9; }},
        {"huge supersample", [](MeshDrawParams& p) { p.supersample = 2147483647; }},
        {"instances with NaN matrices",
         [](MeshDrawParams& p) {
             static MeshInstance inst[2];
             inst[0].display_list = 0;
             for (float& f : inst[0].m) f = NAN;
             inst[1].display_list = 0;
             for (float& f : inst[1].m) f = 1e30f;
             inst[0].opacity = inst[1].opacity = NAN;
             p.instances = inst;
             p.instance_count = 2;
         }},
    };
    (void)nan;
    (void)inf;
    for (const Case& c : k_cases) {
        Scene s(12, 10);
        const uint32_t texels[4] = {0xFFFFFFFFu, 0, 0x80FF0000u, 0xFF00FF00u};
        const int32_t tex = mesh_builder_add_texture(s.b, 2, 2, MESH_WRAP_MIRROR, MESH_WRAP_REPEAT, 1, 0, texels);
        s.quad(s.material(MESH_TEXTURED | MESH_BILINEAR | MESH_LIT | MESH_BLEND, tex), -3, -2, 14, 11, 5, nullptr,
               1e5f, -1e5f);
        s.quad(s.material(MESH_ADDITIVE | MESH_VERTEX_COLOUR), 1, 1, 6, 6, 3);
        s.load();
        MeshDrawParams p = s.params();
        p.supersample = 3;
        c.tweak(p);
        const int written = host_mesh_draw(&p);
        EXPECT_GE(written, 0) << c.why;
        EXPECT_LE(written, 12 * 10) << c.why;
        EXPECT_TRUE(s.guard_intact()) << c.why;
    }
}

TEST(MeshDraw, UnusableParamsDrawNothing) {
    Scene s;
    s.quad(s.material(0), 0, 0, 4, 4, 5);
    s.load();
    const std::vector<uint32_t> before = s.buf;
    struct Case {
        const char* why;
        void (*tweak)(MeshDrawParams&);
    };
    const Case k_cases[] = {
        {"no model", [](MeshDrawParams& p) { p.model = nullptr; }},
        {"no target", [](MeshDrawParams& p) { p.target = nullptr; }},
        {"no projection", [](MeshDrawParams& p) { p.project = nullptr; }},
        {"zero width", [](MeshDrawParams& p) { p.width = 0; }},
        {"negative height", [](MeshDrawParams& p) { p.height = -4; }},
        {"pitch below the width", [](MeshDrawParams& p) { p.pitch = uint64_t(p.width) * 4 - 1; }},
        {"empty scissor intersection", [](MeshDrawParams& p) { p.scissor_x = 40; p.scissor_w = 4; p.scissor_h = 4; }},
    };
    for (const Case& c : k_cases) {
        MeshDrawParams p = s.params();
        s.stats.pixels_written = 77;
        c.tweak(p);
        EXPECT_EQ(host_mesh_draw(&p), 0) << c.why;
        EXPECT_EQ(s.buf, before) << c.why;
    }
    EXPECT_EQ(host_mesh_draw(nullptr), 0);
}

}  // namespace
