// The mesh builder: deduplication, its refusals, finishing and a round
// trip through the loader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mesh_test_util.h"

namespace {

// Drives the mesh builder through its C interface and, where a case needs it, hands the finished
// blob to the mesh loader to see what each side accepts. One wrapper holds a builder for a scope,
// adds the smallest mesh that finishes and turns a finishing result into text to compare. Parts
// refer to each other by index, so materials and lists go in before the triangles and limbs that
// use them; limb parents alone may point ahead and are checked on finishing. The builder refuses
// bad indices and counts, while parent cycles and bad stored values surface only at load time.
struct Builder {
    MeshBuilder* b = mesh_builder_create();
    // Frees the builder on each way out of a test, including the early return of a failed ASSERT.
    // The setup functions take the wrapper by reference so that a single owner does this.
    ~Builder() { mesh_builder_free(b); }
    // One material, list and triangle, one root limb.
    void minimal() {
        // The triangle needs material 0 and an open list, and the limb draws list 0, so this order
        // matters. The fixed zeros suit a builder that has no material or list yet; textures may
        // already be there.
        mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
        mesh_builder_begin_display_list(b, "body");
        triangle(0);
        mesh_builder_add_limb(b, -1, 0, 0, 0, 0, 0, 0, 0);
    }
    // Returns 1 when the triangle is accepted and 0 when it is refused, unlike the other add
    // calls, which return an index or -1. It lands in the list begun last.
    int triangle(uint32_t material) {
        const MeshVertex v0 = mesh_vertex(0, 0, 1), v1 = mesh_vertex(1, 0, 1), v2 = mesh_vertex(0, 1, 1);
        return mesh_builder_add_triangle(b, material, &v0, &v1, &v2);
    }
    // Gives an empty string on success and the builder's text on failure. The reason starts as
    // "unset" so that a successful finish has to set it to null; otherwise "not reset" comes back
    // and the comparison fails. The blob stays null unless finishing fills it, and freeing null
    // does nothing.
    std::string finish_error() {
        uint8_t* blob = nullptr;
        size_t size = 0;
        const char* why = "unset";
        const int ok = mesh_builder_finish(b, &blob, &size, &why);
        free(blob);
        return ok ? (why ? "not reset" : "") : why;
    }
};

TEST(MeshBuilder, TexturesAreStoredOnce) {
    Builder t;
    uint32_t texels[16];
    for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xFF000000u | i;
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 4, 0, 0, 0, 0, texels), 0);
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 4, 0, 0, 0, 0, texels), 0);
    EXPECT_EQ(mesh_builder_texture_count(t.b), 1u);
    // Another wrap mode, mask, shape or texel makes a new texture.
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 4, 1, 0, 0, 0, texels), 1);
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 4, 0, 0, 0, 2, texels), 2);
    EXPECT_EQ(mesh_builder_add_texture(t.b, 8, 2, 0, 0, 0, 0, texels), 3);
    // Only the last texel changes, from 0xFF00000F to 0xFF00000E, so a comparison that stopped
    // short of the end would wrongly return index 0.
    texels[15] ^= 1;
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 4, 0, 0, 0, 0, texels), 4);
    // Sizes outside 1..1024 and a null texel pointer are refused.
    EXPECT_EQ(mesh_builder_add_texture(t.b, 0, 4, 0, 0, 0, 0, texels), -1);
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 1025, 0, 0, 0, 0, texels), -1);
    EXPECT_EQ(mesh_builder_add_texture(t.b, 4, 4, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(mesh_builder_texture_count(t.b), 5u);

    t.minimal();
    // The refused textures above leave no mark on the builder: it still finishes once it has the
    // minimal parts.
    const std::vector<uint8_t> blob = mesh_finish(t.b);
    ASSERT_FALSE(blob.empty());
    // The size is in bytes: five textures of 16 texels each (8 x 2 holds as many as 4 x 4) at 4
    // bytes a texel make 320. The repeated add would have made it 384.
    EXPECT_EQ(blob_u32(blob, MH_TEXEL_SIZE), 5u * 16 * 4);  // the first texture's texels once
}

TEST(MeshBuilder, MaterialsAndTheirTextureIndex) {
    Builder t;
    const uint32_t texel = 0xFFFFFFFFu;
    ASSERT_EQ(mesh_builder_add_texture(t.b, 1, 1, 0, 0, 0, 0, &texel), 0);
    const uint8_t white[4] = {255, 255, 255, 255}, red[4] = {255, 0, 0, 255};
    // Without the textured flag the index is stored as -1, whatever it was.
    EXPECT_EQ(mesh_builder_add_material(t.b, MESH_MUL_A, 3, nullptr, nullptr), 0);
    // This matches material 0 only because null colours are stored as opaque white and the unused
    // index 3 became -1. Deduplication thus compares the stored form, not the arguments.
    EXPECT_EQ(mesh_builder_add_material(t.b, MESH_MUL_A, -1, white, white), 0);
    EXPECT_EQ(mesh_builder_add_material(t.b, MESH_MUL_A, 0, red, nullptr), 1);
    EXPECT_EQ(mesh_builder_add_material(t.b, MESH_TEXTURED, 0, nullptr, nullptr), 2);
    // One texture exists, so 0 is the only index a textured material may name; both 1 and -1 are
    // refused and the count stays at 3.
    EXPECT_EQ(mesh_builder_add_material(t.b, MESH_TEXTURED, 1, nullptr, nullptr), -1);
    EXPECT_EQ(mesh_builder_add_material(t.b, MESH_TEXTURED, -1, nullptr, nullptr), -1);
    EXPECT_EQ(mesh_builder_material_count(t.b), 3u);
    EXPECT_EQ(mesh_builder_add_material(nullptr, 0, -1, nullptr, nullptr), -1);
}

TEST(MeshBuilder, DisplayListsTrianglesLimbsAndPoses) {
    Builder t;
    EXPECT_EQ(t.triangle(0), 0);  // no display list yet
    ASSERT_EQ(mesh_builder_add_material(t.b, 0, -1, nullptr, nullptr), 0);
    // A material now exists, so the missing display list is the only reason left for the refusal.
    EXPECT_EQ(t.triangle(0), 0);
    EXPECT_EQ(mesh_builder_begin_display_list(t.b, ""), -1);
    EXPECT_EQ(mesh_builder_begin_display_list(t.b, nullptr), -1);
    const std::string n31(31, 'x'), n40(40, 'y');
    EXPECT_EQ(mesh_builder_begin_display_list(t.b, n31.c_str()), 0);
    EXPECT_EQ(mesh_builder_begin_display_list(t.b, n31.c_str()), -1);
    // Stored cut to 31 characters, so never taken for a duplicate.
    EXPECT_EQ(mesh_builder_begin_display_list(t.b, n40.c_str()), 1);
    EXPECT_EQ(mesh_builder_begin_display_list(t.b, n40.c_str()), 2);
    EXPECT_EQ(t.triangle(1), 0);  // material out of range
    EXPECT_EQ(t.triangle(0), 1);
    EXPECT_EQ(mesh_builder_triangle_count(t.b), 1u);
    EXPECT_EQ(mesh_builder_display_list_count(t.b), 3u);
    // With three lists the valid indices are 0 to 2, plus -1 for a limb that draws nothing. The
    // value 3 is one past the end and -2 is below the marker.
    EXPECT_EQ(mesh_builder_add_limb(t.b, -1, 3, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(mesh_builder_add_limb(t.b, -1, -2, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(mesh_builder_add_limb(t.b, 5, 2, 0, 0, 0, 0, 0, 0), 0);  // the parent waits for finish
    EXPECT_EQ(mesh_builder_limb_count(t.b), 1u);
    const float rot[6] = {};
    // The number after the rotations is the limb count, with three floats for each limb. Zero
    // limbs, null rotations and a name already used are each refused.
    EXPECT_EQ(mesh_builder_add_pose(t.b, "p", rot, 0, 0, 0, 0), -1);
    EXPECT_EQ(mesh_builder_add_pose(t.b, "p", nullptr, 1, 0, 0, 0), -1);
    EXPECT_EQ(mesh_builder_add_pose(t.b, "p", rot, 1, 0, 0, 0), 0);
    EXPECT_EQ(mesh_builder_add_pose(t.b, "p", rot, 1, 0, 0, 0), -1);
    // The null pointer is given its type here, and each call must answer with its usual failure
    // value: -1 where an index is expected, 0 for a count.
    for (MeshBuilder* none : {static_cast<MeshBuilder*>(nullptr)}) {
        EXPECT_EQ(mesh_builder_begin_display_list(none, "a"), -1);
        EXPECT_EQ(mesh_builder_add_limb(none, -1, -1, 0, 0, 0, 0, 0, 0), -1);
        EXPECT_EQ(mesh_builder_add_pose(none, "a", rot, 1, 0, 0, 0), -1);
        EXPECT_EQ(mesh_builder_triangle_count(none), 0u);
        EXPECT_EQ(mesh_builder_limb_count(none), 0u);
    }
}

struct FinishCase {
    const char* why;
    void (*setup)(Builder&);
    const char* text;  // "" when it finishes
};

// Finish picks the cycle case by its position, k_finish[6], so new cases belong after it or that
// index must change too.
const FinishCase k_finish[] = {
    {"nothing added", [](Builder&) {}, "builder: empty mesh"},
    {"no limb",
     [](Builder& t) {
         mesh_builder_add_material(t.b, 0, -1, nullptr, nullptr);
         mesh_builder_begin_display_list(t.b, "a");
         t.triangle(0);
     },
     "builder: empty mesh"},
    {"minimal", [](Builder& t) { t.minimal(); }, ""},
    {"limb that is its own parent",
     [](Builder& t) {
         t.minimal();
         // The minimal limb is 0, so this one becomes limb 1 and names itself.
         mesh_builder_add_limb(t.b, 1, 0, 0, 0, 0, 0, 0, 0);
     },
     "builder: limb parent out of range"},
    {"parent past the last limb",
     [](Builder& t) {
         t.minimal();
         // This is limb 1 of two, so parent 2 is the first index out of range.
         mesh_builder_add_limb(t.b, 2, 0, 0, 0, 0, 0, 0, 0);
     },
     "builder: limb parent out of range"},
    {"pose added before the last limb",
     [](Builder& t) {
         t.minimal();
         const float rot[3] = {};
         // The pose records one limb, but two exist by the time of finishing. The later limb has a
         // valid parent, which leaves the count mismatch as the only fault.
         mesh_builder_add_pose(t.b, "early", rot, 1, 0, 0, 0);
         mesh_builder_add_limb(t.b, 0, 0, 0, 0, 0, 0, 0, 0);
     },
     "builder: pose limb count mismatch"},
    {"a cycle is left to the loader",
     [](Builder& t) {
         t.minimal();
         // Limb 1 points to 2 and limb 2 points back to 1. Both indices are in range and neither
         // limb is its own parent, so the builder's per-limb check passes.
         mesh_builder_add_limb(t.b, 2, 0, 0, 0, 0, 0, 0, 0);
         mesh_builder_add_limb(t.b, 1, 0, 0, 0, 0, 0, 0, 0);
     },
     ""},
};

TEST(MeshBuilder, Finish) {
    for (const FinishCase& c : k_finish) {
        Builder t;
        c.setup(t);
        EXPECT_EQ(t.finish_error(), c.text) << c.why;
    }
    Builder t;
    t.minimal();
    uint8_t* blob = nullptr;
    size_t size = 0;
    const char* why = nullptr;
    EXPECT_EQ(mesh_builder_finish(nullptr, &blob, &size, &why), 0);
    EXPECT_STREQ(why, "builder: bad arguments");
    EXPECT_EQ(mesh_builder_finish(t.b, nullptr, &size, &why), 0);
    EXPECT_EQ(mesh_builder_finish(t.b, &blob, nullptr, nullptr), 0);
    // The failed calls above have not used up the builder, and the reason pointer is optional. The
    // blob now belongs to the caller, who releases it with free.
    ASSERT_EQ(mesh_builder_finish(t.b, &blob, &size, nullptr), 1);
    // The terms are an 84-byte fixed part, then one material, one triangle, one display list and
    // one limb, 260 bytes in all. A change to a record's size shows up here.
    EXPECT_EQ(size, 84u + 16 + 88 + 40 + 32);
    const char* load_why = "unset";
    HostMesh* m = host_mesh_load(blob, size, &load_why);
    EXPECT_NE(m, nullptr) << load_why;
    host_mesh_free(m);
    free(blob);

    // The cycle the builder lets through is the loader's to refuse.
    Builder cyc;
    k_finish[6].setup(cyc);
    const std::vector<uint8_t> cb = mesh_finish(cyc.b);
    load_why = nullptr;
    EXPECT_EQ(host_mesh_load(cb.data(), cb.size(), &load_why), nullptr);
    EXPECT_STREQ(load_why, "host_mesh: limb parent cycle");
}

TEST(MeshBuilder, ScaleAndWhatTheLoaderStillRefuses) {
    Builder t;
    t.minimal();
    mesh_builder_set_scale(t.b, 2.5f);
    // Zero and negative scales are ignored rather than stored, so 2.5 is still the scale after
    // loading.
    mesh_builder_set_scale(t.b, 0);
    mesh_builder_set_scale(t.b, -1);
    std::vector<uint8_t> blob = mesh_finish(t.b);
    HostMesh* m = host_mesh_load(blob.data(), blob.size(), nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->model_scale, 2.5f);
    host_mesh_free(m);

    // Values the builder stores unchecked come back as the loader's texts.
    struct Refused {
        const char* why;
        void (*add)(Builder&);
        const char* text;
    };
    // Each case adds one bad record to a minimal mesh that would otherwise load, so the text can
    // come only from that record. The bad texture is refused even though no material uses it.
    const Refused k_refused[] = {
        {"bad wrap mode",
         [](Builder& b) {
             const uint32_t texel = 0;
             mesh_builder_add_texture(b.b, 1, 1, 3, 0, 0, 0, &texel);
         },
         "host_mesh: invalid texture record"},
        {"NaN vertex",
         [](Builder& b) {
             const MeshVertex v = mesh_vertex(NAN, 0, 1);
             mesh_builder_add_triangle(b.b, 0, &v, &v, &v);
         },
         "host_mesh: non-finite vertex"},
        {"infinite limb translation",
         [](Builder& b) { mesh_builder_add_limb(b.b, 0, -1, INFINITY, 0, 0, 0, 0, 0); },
         "host_mesh: invalid limb record"},
    };
    for (const Refused& r : k_refused) {
        Builder b;
        b.minimal();
        r.add(b);
        const std::vector<uint8_t> out = mesh_finish(b.b);
        // The blob must exist first: this shows that the builder let the value through and that
        // the refusal below is the loader's.
        ASSERT_FALSE(out.empty()) << r.why;
        const char* why = nullptr;
        EXPECT_EQ(host_mesh_load(out.data(), out.size(), &why), nullptr) << r.why;
        EXPECT_STREQ(why, r.text) << r.why;
    }
}

// Everything added comes back from the loader as it went in.
TEST(MeshBuilder, RoundTrip) {
    Builder t;
    uint32_t tex_a[6], tex_b[4];
    // The bytes within a texel differ, for example 0x80050A0F for the last one, so swapped
    // channels would show. The 3 x 2 shape likewise exposes width and height exchanged.
    for (uint32_t i = 0; i < 6; ++i) tex_a[i] = 0x80000000u | (i * 0x010203u);
    for (uint32_t i = 0; i < 4; ++i) tex_b[i] = 0xFF00FF00u ^ i;
    ASSERT_EQ(mesh_builder_add_texture(t.b, 3, 2, 1, 2, 0, 1, tex_a), 0);
    ASSERT_EQ(mesh_builder_add_texture(t.b, 2, 2, 0, 0, 1, 0, tex_b), 1);
    const uint8_t ca[4] = {1, 2, 3, 4}, cb[4] = {250, 251, 252, 253};
    ASSERT_EQ(mesh_builder_add_material(t.b, MESH_TEXTURED | MESH_BLEND, 1, ca, cb), 0);
    ASSERT_EQ(mesh_builder_add_material(t.b, MESH_LIT | MESH_LERP_B_A, -1, cb, nullptr), 1);
    const uint8_t col[4] = {10, 20, 30, 40};
    // The corners cover both ends of the signed-byte normals, a null colour, large coordinates and
    // omitted arguments. Corners 0, 3 and 5 are used again by the third triangle.
    const MeshVertex v[6] = {
        mesh_vertex(1, 2, 3, 0.5f, 1.5f, col, 127, -127, 0), mesh_vertex(-4, 5, -6, 2, 3, col, 0, 1, -1),
        mesh_vertex(7, -8, 9, -1, -2, nullptr, -128, 0, 127), mesh_vertex(1e6f, -1e6f, 0, 1e6f, -1e6f),
        mesh_vertex(0.25f, 0.125f, 0.0625f), mesh_vertex(3, 3, 3, 3, 3, col, 5, 6, 7),
    };
    ASSERT_EQ(mesh_builder_begin_display_list(t.b, "first"), 0);
    ASSERT_EQ(mesh_builder_add_triangle(t.b, 0, &v[0], &v[1], &v[2]), 1);
    ASSERT_EQ(mesh_builder_add_triangle(t.b, 1, &v[3], &v[4], &v[5]), 1);
    ASSERT_EQ(mesh_builder_begin_display_list(t.b, "second"), 1);
    ASSERT_EQ(mesh_builder_add_triangle(t.b, 1, &v[5], &v[0], &v[3]), 1);
    ASSERT_EQ(mesh_builder_add_limb(t.b, -1, 1, 1, 2, 3, 10, 20, 30), 0);
    ASSERT_EQ(mesh_builder_add_limb(t.b, 0, -1, -1, -2, -3, -10, -20, -30), 1);
    ASSERT_EQ(mesh_builder_add_limb(t.b, 0, 0, 0.5f, 0, 0, 0, 0, 0), 2);
    const float rot_a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, rot_b[9] = {-1, -2, -3, -4, -5, -6, -7, -8, -9};
    // Poses come after the last limb because finishing demands that their limb counts agree: three
    // limbs take nine floats.
    ASSERT_EQ(mesh_builder_add_pose(t.b, "a", rot_a, 3, 0.5f, 1.5f, 2.5f), 0);
    ASSERT_EQ(mesh_builder_add_pose(t.b, "b", rot_b, 3, -1, -2, -3), 1);
    mesh_builder_set_scale(t.b, 0.75f);

    const std::vector<uint8_t> blob = mesh_finish(t.b);
    const char* why = nullptr;
    HostMesh* m = host_mesh_load(blob.data(), blob.size(), &why);
    ASSERT_NE(m, nullptr) << why;
    ASSERT_EQ(m->texture_count, 2u);
    const MeshTexture& ta = m->textures[0];
    EXPECT_EQ(ta.width, 3);
    EXPECT_EQ(ta.height, 2);
    EXPECT_EQ(ta.wrap_s, 1);
    EXPECT_EQ(ta.wrap_t, 2);
    EXPECT_EQ(ta.mask_s, 0);
    EXPECT_EQ(ta.mask_t, 1);
    EXPECT_EQ(memcmp(ta.texels, tex_a, sizeof tex_a), 0);
    EXPECT_EQ(memcmp(m->textures[1].texels, tex_b, sizeof tex_b), 0);
    EXPECT_EQ(m->textures[1].mask_s, 1);
    ASSERT_EQ(m->material_count, 2u);
    EXPECT_EQ(m->materials[0].flags, MESH_TEXTURED | MESH_BLEND);
    EXPECT_EQ(m->materials[0].texture, 1);
    EXPECT_EQ(memcmp(m->materials[0].colour_a, ca, 4), 0);
    EXPECT_EQ(memcmp(m->materials[0].colour_b, cb, 4), 0);
    EXPECT_EQ(m->materials[1].texture, -1);
    // The null second colour was stored as white, so its alpha reads 255.
    EXPECT_EQ(m->materials[1].colour_b[3], 255);
    ASSERT_EQ(m->triangle_count, 3u);
    // Repeats the corners and materials of the three add calls above, in the order they were made;
    // keep the two in step.
    const int order[3][3] = {{0, 1, 2}, {3, 4, 5}, {5, 0, 3}};
    const uint32_t mats[3] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m->triangles[i].material, mats[i]);
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& got = m->triangles[i].v[k];
            const MeshVertex& want = v[order[i][k]];
            // Positions are compared as bytes, so the floats must survive bit for bit.
            EXPECT_EQ(memcmp(got.pos, want.pos, 12), 0) << i << k;
            EXPECT_EQ(got.s, want.s);
            EXPECT_EQ(got.t, want.t);
            EXPECT_EQ(memcmp(got.normal, want.normal, 3), 0) << i << k;
            EXPECT_EQ(memcmp(got.colour, want.colour, 4), 0) << i << k;
        }
    }
    ASSERT_EQ(m->display_list_count, 2u);
    EXPECT_STREQ(m->display_lists[0].name, "first");
    EXPECT_EQ(m->display_lists[0].first, 0u);
    EXPECT_EQ(m->display_lists[0].count, 2u);
    // The second list starts where the first ends: triangles 0 and 1 belong to "first", and
    // triangle 2 to "second".
    EXPECT_EQ(m->display_lists[1].first, 2u);
    EXPECT_EQ(m->display_lists[1].count, 1u);
    ASSERT_EQ(m->limb_count, 3u);
    EXPECT_EQ(m->limbs[1].parent, 0);
    EXPECT_EQ(m->limbs[1].display_list, -1);
    EXPECT_EQ(m->limbs[0].translation[2], 3.0f);
    EXPECT_EQ(m->limbs[1].rotation[1], -20.0f);
    EXPECT_EQ(m->limbs[2].translation[0], 0.5f);
    ASSERT_EQ(m->pose_count, 2u);
    EXPECT_STREQ(m->poses[1].name, "b");
    EXPECT_EQ(m->poses[0].vector[2], 2.5f);
    EXPECT_EQ(m->poses[1].vector[0], -1.0f);
    EXPECT_EQ(memcmp(m->poses[0].rotations, rot_a, sizeof rot_a), 0);
    EXPECT_EQ(memcmp(m->poses[1].rotations, rot_b, sizeof rot_b), 0);
    // The offset counts floats, not limbs or bytes: pose "a" takes 3 limbs x 3 floats, so "b"
    // starts at 9.
    EXPECT_EQ(m->poses[1].rotation_offset, 9u);
    EXPECT_EQ(m->model_scale, 0.75f);
    host_mesh_free(m);
}

// Sixteen distinct 1024 x 1024 textures fill the texel store to exactly
// 64 MiB: the layout passes the loader's limit, so finishing refuses it;
// a seventeenth would pass the store's own limit.
TEST(MeshBuilder, LayoutPastTheLoadersLimit) {
    Builder t;
    std::vector<uint32_t> texels(1024 * 1024, 0x11223344u);
    for (uint32_t i = 0; i < 16; ++i) {
        // A different first texel keeps deduplication from folding the textures into one. Each
        // takes 4 MiB.
        texels[0] = i;
        ASSERT_EQ(mesh_builder_add_texture(t.b, 1024, 1024, 0, 0, 0, 0, texels.data()), int32_t(i));
    }
    t.minimal();
    EXPECT_EQ(t.finish_error(), "builder: size");
    // The value 99 has not been used, so this is a new texture and not a match for a stored one.
    texels[0] = 99;
    EXPECT_EQ(mesh_builder_add_texture(t.b, 1024, 1024, 0, 0, 0, 0, texels.data()), -1);
    EXPECT_EQ(mesh_builder_texture_count(t.b), 16u);
    // Running out of room is remembered, unlike a refused argument: the count stays at 16, but the
    // builder can no longer finish, and this error now comes ahead of the size error seen before.
    EXPECT_EQ(t.finish_error(), "builder: out of memory during construction");
}

}  // namespace
