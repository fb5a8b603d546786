// The mesh blob loader's checks, lookups, bounds and posing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mesh_test_util.h"

namespace {

using Blob = std::vector<uint8_t>;

// The MH_ constants are byte offsets into the blob, so a test can pass one straight to
// blob_put_u32. The header is read afresh on each call, and widening to size_t keeps record's sum
// from wrapping in 32 bits.
size_t field(const Blob& b, MeshHeaderField f) { return blob_u32(b, f); }
// Start of record i of the section whose offset the header keeps at f.
size_t record(const Blob& b, MeshHeaderField f, size_t size, size_t i) { return field(b, f) + size * i; }

// Hands the loader a pointer preset to "unset", so a load that never writes the pointer shows up
// as that word, while a null written on success becomes "". The caller owns the returned mesh and
// frees it with host_mesh_free.
HostMesh* load(const Blob& b, std::string* why) {
    const char* text = "unset";
    HostMesh* m = host_mesh_load(b.data(), b.size(), &text);
    *why = text ? text : "";
    return m;
}

TEST(MeshLoad, BuilderBlobsLoad) {
    const Blob minimal = mesh_minimal_blob();
    // 260 = 84 + 16 + 88 + 40 + 32: the header, then one material, one triangle, one display list
    // and one limb, at the record sizes the mutation table uses.
    ASSERT_EQ(minimal.size(), 260u);
    std::string why;
    HostMesh* m = load(minimal, &why);
    ASSERT_NE(m, nullptr) << why;
    EXPECT_EQ(why, "");  // the error pointer receives null
    EXPECT_EQ(m->texture_count, 0u);
    EXPECT_EQ(m->pose_count, 0u);
    EXPECT_EQ(m->limb_count, 1u);
    host_mesh_free(m);

    const Blob full = mesh_full_blob();
    m = load(full, &why);
    ASSERT_NE(m, nullptr) << why;
    EXPECT_EQ(m->textures[0].texels[3], 0xFFFFFFFFu);
    // A pose holds a pointer to its first rotation triple, so index 2 is the z angle of limb 0.
    EXPECT_EQ(m->poses[0].rotations[2], 45.0f);
    // Nothing points into the caller's buffer.
    const uint8_t* lo = full.data();
    const uint8_t* hi = lo + full.size();
    // The range is half open, hi being one past the last byte. Callers rely on the copy:
    // load(chain_blob(...)) passes a temporary blob, and ArmModel lets its blob die when its
    // constructor ends, yet both go on using the mesh.
    for (const void* p : {static_cast<const void*>(m->textures[0].texels), static_cast<const void*>(m->poses[0].rotations)})
        EXPECT_FALSE(p >= static_cast<const void*>(lo) && p < static_cast<const void*>(hi));
    host_mesh_free(m);
    // Freeing null has to be harmless, because MutatedBlobs frees whatever load returned,
    // including the null of a refused blob.
    host_mesh_free(nullptr);
}

// One change to the full blob and the exact message it must produce. The mutators are plain
// function pointers, so their lambdas capture nothing and find their target through the header of
// the blob they are given.
struct Mutation {
    const char* why;
    void (*mutate)(Blob&);
    const char* text;  // null: still loads
};

// Values are stored low byte first: bytes 0x01, 0x04 make the texture width 0x0401 = 1025. A
// triangle is a 4-byte material index and three 28-byte vertices, 4 + 3 * 28 = 88, so + 60 is its
// third vertex. The wrapping cases pick values whose 32-bit sum would land back in range: pose
// offset 0xFFFFFFFF plus the 6 words of two limbs gives 5. Each message also fixes which check
// must report first; cutting the blob to 84 bytes, for instance, has to fail on the total before a
// section is looked at.
const Mutation k_mutations[] = {
    {"83 bytes", [](Blob& b) { b.resize(83); }, "host_mesh: blob missing or implausible size"},
    {"64 MiB + 1", [](Blob& b) { b.resize((64u << 20) + 1); }, "host_mesh: blob missing or implausible size"},
    {"84 bytes pass the size test", [](Blob& b) { b.resize(84); }, "host_mesh: total_size mismatch"},
    {"magic", [](Blob& b) { b[7] = 'C'; }, "host_mesh: bad magic"},
    {"version 2", [](Blob& b) { blob_put_u32(b, MH_VERSION, 2); }, "host_mesh: unsupported version"},
    {"too many poses", [](Blob& b) { blob_put_u32(b, MH_POSES, 0x100001); }, "host_mesh: count out of range"},
    {"total one short", [](Blob& b) { blob_put_u32(b, MH_TOTAL, uint32_t(b.size() - 1)); },
     "host_mesh: total_size mismatch"},
    {"scale 0", [](Blob& b) { blob_put_f32(b, MH_SCALE, 0); }, "host_mesh: bad model_scale"},
    {"scale NaN", [](Blob& b) { blob_put_f32(b, MH_SCALE, NAN); }, "host_mesh: bad model_scale"},
    {"scale infinite", [](Blob& b) { blob_put_f32(b, MH_SCALE, INFINITY); }, "host_mesh: bad model_scale"},
    {"unaligned section", [](Blob& b) { blob_put_u32(b, MH_LIMB_OFF, blob_u32(b, MH_LIMB_OFF) + 2); },
     "host_mesh: section out of bounds"},
    {"section past the end", [](Blob& b) { blob_put_u32(b, MH_LIMBS, 100); }, "host_mesh: section out of bounds"},
    {"section offset wraps in 32 bits", [](Blob& b) { blob_put_u32(b, MH_TRI_OFF, 0xFFFFFFFCu); },
     "host_mesh: section out of bounds"},
    {"texel size unaligned", [](Blob& b) { blob_put_u32(b, MH_TEXEL_SIZE, 2); }, "host_mesh: section out of bounds"},
    {"sections may overlap the header", [](Blob& b) { blob_put_u32(b, MH_POSE_OFF, 0); blob_put_u32(b, MH_POSES, 0); },
     nullptr},
    {"no materials", [](Blob& b) { blob_put_u32(b, MH_MATERIALS, 0); }, "host_mesh: empty mesh"},
    {"no limbs", [](Blob& b) { blob_put_u32(b, MH_LIMBS, 0); }, "host_mesh: empty mesh"},
    {"zero textures and poses are valid",
     [](Blob& b) {
         // Only the counts drop to 0. The sections' bytes stay where they are, so the stored total
         // still equals the blob's size and the other offsets still hold.
         blob_put_u32(b, MH_TEXTURES, 0);
         blob_put_u32(b, MH_POSES, 0);
         // With no textures left, material 0 can no longer be textured: its first byte is cleared
         // here and its texture index becomes -1 on the next line. Leaving it textured would be
         // refused as an invalid material texture.
         b[record(b, MH_MAT_OFF, 16, 0)] = 0;  // untextured
         blob_put_u32(b, record(b, MH_MAT_OFF, 16, 0) + 4, 0xFFFFFFFFu);
     },
     nullptr},
    {"texture width 0", [](Blob& b) { b[record(b, MH_TEX_OFF, 12, 0)] = 0; }, "host_mesh: invalid texture record"},
    {"texture width 1025",
     [](Blob& b) { b[record(b, MH_TEX_OFF, 12, 0)] = 0x01; b[record(b, MH_TEX_OFF, 12, 0) + 1] = 0x04; },
     "host_mesh: invalid texture record"},
    {"wrap mode 3", [](Blob& b) { b[record(b, MH_TEX_OFF, 12, 0) + 5] = 3; }, "host_mesh: invalid texture record"},
    {"mask 11", [](Blob& b) { b[record(b, MH_TEX_OFF, 12, 0) + 6] = 11; }, "host_mesh: invalid texture record"},
    {"texels past the section", [](Blob& b) { blob_put_u32(b, record(b, MH_TEX_OFF, 12, 0) + 8, 1); },
     "host_mesh: invalid texture record"},
    {"texel offset wraps in 32 bits", [](Blob& b) { blob_put_u32(b, record(b, MH_TEX_OFF, 12, 0) + 8, 0xFFFFFFFFu); },
     "host_mesh: invalid texture record"},
    {"textured without a texture", [](Blob& b) { blob_put_u32(b, record(b, MH_MAT_OFF, 16, 0) + 4, 0xFFFFFFFFu); },
     "host_mesh: invalid material texture"},
    {"untextured without a texture", [](Blob& b) { blob_put_u32(b, record(b, MH_MAT_OFF, 16, 1) + 4, 0xFFFFFFFFu); },
     nullptr},
    {"texture index past the count", [](Blob& b) { blob_put_u32(b, record(b, MH_MAT_OFF, 16, 0) + 4, 1); },
     "host_mesh: invalid material texture"},
    {"texture index -2", [](Blob& b) { blob_put_u32(b, record(b, MH_MAT_OFF, 16, 1) + 4, 0xFFFFFFFEu); },
     "host_mesh: invalid material texture"},
    {"triangle material", [](Blob& b) { blob_put_u32(b, record(b, MH_TRI_OFF, 88, 1), 2); },
     "host_mesh: triangle material out of range"},
    {"vertex at 1,000,000", [](Blob& b) { blob_put_f32(b, record(b, MH_TRI_OFF, 88, 0) + 4, 1000000.0f); }, nullptr},
    {"vertex past 1,000,000",
     [](Blob& b) { blob_put_f32(b, record(b, MH_TRI_OFF, 88, 0) + 4 + 28 + 8, std::nextafter(1000000.0f, 2e6f)); },
     "host_mesh: non-finite vertex"},
    {"vertex -1,000,000.1", [](Blob& b) { blob_put_f32(b, record(b, MH_TRI_OFF, 88, 1) + 60, -1000000.1f); },
     "host_mesh: non-finite vertex"},
    {"texture coordinate NaN", [](Blob& b) { blob_put_f32(b, record(b, MH_TRI_OFF, 88, 1) + 60 + 16, NAN); },
     "host_mesh: non-finite vertex"},
    {"display list past the triangles", [](Blob& b) { blob_put_u32(b, record(b, MH_DL_OFF, 40, 1) + 36, 2); },
     "host_mesh: display list range out of bounds"},
    {"display list range wraps in 32 bits",
     [](Blob& b) {
         // First triangle 0xFFFFFFFF plus count 2 is 1 in 32 bits, which would look like a range
         // inside the section. The sum has to be checked in a wider type, or without adding.
         blob_put_u32(b, record(b, MH_DL_OFF, 40, 1) + 32, 0xFFFFFFFFu);
         blob_put_u32(b, record(b, MH_DL_OFF, 40, 1) + 36, 2);
     },
     "host_mesh: display list range out of bounds"},
    {"limb is its own parent", [](Blob& b) { blob_put_u32(b, record(b, MH_LIMB_OFF, 32, 1), 1); },
     "host_mesh: invalid limb record"},
    {"limb parent -2", [](Blob& b) { blob_put_u32(b, record(b, MH_LIMB_OFF, 32, 1), 0xFFFFFFFEu); },
     "host_mesh: invalid limb record"},
    {"limb display list past the count", [](Blob& b) { blob_put_u32(b, record(b, MH_LIMB_OFF, 32, 1) + 4, 2); },
     "host_mesh: invalid limb record"},
    {"limb rotation infinite", [](Blob& b) { blob_put_f32(b, record(b, MH_LIMB_OFF, 32, 0) + 28, INFINITY); },
     "host_mesh: invalid limb record"},
    {"two limbs parent each other", [](Blob& b) { blob_put_u32(b, record(b, MH_LIMB_OFF, 32, 0), 1); },
     "host_mesh: limb parent cycle"},
    {"pose offset not a whole triple", [](Blob& b) { blob_put_u32(b, record(b, MH_POSE_OFF, 48, 0) + 44, 1); },
     "host_mesh: invalid pose record"},
    {"pose one triple too far", [](Blob& b) { blob_put_u32(b, record(b, MH_POSE_OFF, 48, 0) + 44, 3); },
     "host_mesh: invalid pose record"},
    {"pose offset wraps in 32 bits",
     [](Blob& b) { blob_put_u32(b, record(b, MH_POSE_OFF, 48, 0) + 44, 0xFFFFFFFFu); },  // a multiple of 3
     "host_mesh: invalid pose record"},
    {"pose vector NaN", [](Blob& b) { blob_put_f32(b, record(b, MH_POSE_OFF, 48, 0) + 36, NAN); },
     "host_mesh: invalid pose record"},
    {"pose rotation NaN", [](Blob& b) { blob_put_f32(b, field(b, MH_ROT_OFF) + 4 * 5, NAN); },
     "host_mesh: non-finite pose rotation"},
};

TEST(MeshLoad, MutatedBlobs) {
    const Blob base = mesh_full_blob();
    // The mutators index into the blob and read offsets from its header, so an empty base must
    // stop the test before one of them runs.
    ASSERT_FALSE(base.empty());
    for (const Mutation& c : k_mutations) {
        // Each case damages its own copy, so one mutation never hides or causes the failure
        // expected of the next.
        Blob b = base;
        c.mutate(b);
        std::string why;
        HostMesh* m = load(b, &why);
        if (c.text) {
            EXPECT_EQ(m, nullptr) << c.why;
            // The whole message is compared, so a blob refused by a different check than the
            // intended one still fails the case.
            EXPECT_EQ(why, c.text) << c.why;
        } else {
            EXPECT_NE(m, nullptr) << c.why << ": " << why;
        }
        // m is null for a refused blob, and also gets freed here if a blob that should have been
        // refused loads after all.
        host_mesh_free(m);
    }
    std::string why;
    const char* text = nullptr;
    // The size 260 is plausible, so the refusal has to come from the null data pointer.
    EXPECT_EQ(host_mesh_load(nullptr, 260, &text), nullptr);
    EXPECT_STREQ(text, "host_mesh: blob missing or implausible size");
    // The error pointer is optional: a caller that passes null learns of the failure from the null
    // result alone.
    EXPECT_EQ(host_mesh_load(base.data(), 10, nullptr), nullptr);
}

// The rotation section may end in words that do not fill a triple: they
// are dropped, and a pose that would need them is refused.
TEST(MeshLoad, PoseAgainstTheEndOfTheRotations) {
    Blob b = mesh_full_blob();
    // Two limbs: one pose needs 6 words. The section (last in the blob)
    // grows to 10 words: three whole triples and one stray word.
    b.resize(b.size() + 16, 0);
    // The stored total must follow the resize, or the loader would stop at "total_size mismatch"
    // before reaching the rotations.
    blob_put_u32(b, MH_TOTAL, uint32_t(b.size()));
    // The header keeps this size in bytes: the original 24 bytes (two triples) plus the 16 added
    // give 40.
    blob_put_u32(b, MH_ROT_SIZE, 40);  // 10 words: three triples and one spare
    std::string why;
    // With 9 usable words and 6 per pose, offset 0 ends at word 6 and offset 3 ends exactly at
    // word 9, so 3 is the last offset that fits. Offset 6, tried after the loop, would end at word
    // 12.
    for (uint32_t offset : {0u, 3u}) {
        blob_put_u32(b, record(b, MH_POSE_OFF, 48, 0) + 44, offset);
        HostMesh* m = load(b, &why);
        EXPECT_NE(m, nullptr) << offset << why;  // ends 3 x limbs words before the section's whole triples
        if (m) {
            // 10 / 3 is 3 whole triples, so the count kept is 3 * 3 = 9, not the 10 words stored.
            EXPECT_EQ(m->rotation_word_count, 9u);
        }
        host_mesh_free(m);
    }
    blob_put_u32(b, record(b, MH_POSE_OFF, 48, 0) + 44, 6);  // would run past the whole triples
    EXPECT_EQ(load(b, &why), nullptr);
    EXPECT_EQ(why, "host_mesh: invalid pose record");
}

// Builds a model with the given parents, one empty-ish list shared.
Blob chain_blob(const std::vector<int32_t>& parents) {
    // Each limb draws list 0, has no rotation and sits at (1, 0, 0) from its parent, so a limb's x
    // equals the number of limbs on its path to the root, itself included.
    MeshBuilder* b = mesh_builder_create();
    mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
    mesh_builder_begin_display_list(b, "seg");
    const MeshVertex a = mesh_vertex(0, 0, 1), c = mesh_vertex(1, 0, 1), d = mesh_vertex(0, 1, 1);
    mesh_builder_add_triangle(b, 0, &a, &c, &d);
    // Parents go in exactly as given, even when they point to later limbs or form a cycle, because
    // judging them is the loader's job in these tests.
    for (int32_t p : parents) mesh_builder_add_limb(b, p, 0, 1, 0, 0, 0, 0, 0);
    Blob out = mesh_finish(b);
    // The finished blob stands on its own, so the builder can be freed before the blob is
    // returned.
    mesh_builder_free(b);
    return out;
}

TEST(MeshLoad, LimbOrderPutsParentsFirst) {
    // Limb i hangs from limb i + 1; the last is the root.
    const uint32_t n = 5000;
    std::vector<int32_t> parents(n);
    // For n = 5000, limb 0 gets parent 1, limb 4998 gets 4999, and limb 4999 gets -1, which marks
    // a root.
    for (uint32_t i = 0; i < n; ++i) parents[i] = i + 1 < n ? int32_t(i + 1) : -1;
    std::string why;
    HostMesh* m = load(chain_blob(parents), &why);
    ASSERT_NE(m, nullptr) << why;
    // This is the worst order for passes by rising index: each pass can place just one limb, first
    // 4999, then 4998, and so on down to 0.
    for (uint32_t k = 0; k < n; ++k) EXPECT_EQ(m->limb_order[k], n - 1 - k);
    // Every limb lies one unit further along x than its parent.
    float x = 0, y = 0, z = 0;
    MeshDrawParams p;
    host_mesh_draw_params_default(&p);
    // The params borrow the mesh, so p must not be evaluated again once m is freed below.
    p.model = m;
    ASSERT_EQ(host_mesh_limb_position(&p, 0, &x, &y, &z), 1);
    // Limb 0 is the deepest, 5000 steps of 1 from the origin. If a limb were evaluated before its
    // parent, the sum would come out wrong.
    EXPECT_FLOAT_EQ(x, float(n));
    host_mesh_free(m);

    // Passes in index order: 2 follows its parent 0 in the first pass, 1
    // waits for 2 (a later index) until the second pass.
    m = load(chain_blob({-1, 2, 0, 0, 1}), &why);
    ASSERT_NE(m, nullptr) << why;
    // The first pass places 0, then 2 and 3, which hang from 0. The second places 1, now that 2 is
    // done, and then 4, whose parent 1 has just been placed in the same pass.
    const uint32_t want[5] = {0, 2, 3, 1, 4};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(m->limb_order[k], want[k]) << k;
    host_mesh_free(m);

    // No root at all, and a cycle hanging off a valid root.
    for (const std::vector<int32_t>& bad : {std::vector<int32_t>{1, 0}, std::vector<int32_t>{-1, 3, 1, 2}}) {
        // In {-1, 3, 1, 2} limb 0 can be placed, but 1 waits for 3, 3 for 2 and 2 for 1. Each
        // parent index is in range and none names its own limb, so checking the records one by one
        // cannot find this; it shows when limbs are left over that cannot be placed.
        EXPECT_EQ(load(chain_blob(bad), &why), nullptr);
        EXPECT_EQ(why, "host_mesh: limb parent cycle");
    }
}

TEST(MeshLoad, LookupsByName) {
    MeshBuilder* b = mesh_builder_create();
    mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
    // Lengths on both sides of the 31-character limit: 31 fits whole, 32 loses its last character,
    // and n40 is 31 c's followed by eight more letters that must be cut off.
    const std::string n31(31, 'a'), n32(32, 'b'), n40 = std::string(31, 'c') + "overflow";
    for (const std::string& name : {std::string("short"), n31, n32, n40}) {
        ASSERT_GE(mesh_builder_begin_display_list(b, name.c_str()), 0) << name;
        const MeshVertex a = mesh_vertex(0, 0, 1), c = mesh_vertex(1, 0, 1), d = mesh_vertex(0, 1, 1);
        mesh_builder_add_triangle(b, 0, &a, &c, &d);
    }
    mesh_builder_add_limb(b, -1, 0, 0, 0, 0, 0, 0, 0);
    // A pose needs one rotation triple per limb, and this model has a single limb.
    const float rot[3] = {0, 0, 0};
    mesh_builder_add_pose(b, n31.c_str(), rot, 1, 0, 0, 0);
    mesh_builder_add_pose(b, n40.c_str(), rot, 1, 0, 0, 0);
    std::string why;
    HostMesh* m = load(mesh_finish(b), &why);
    mesh_builder_free(b);
    ASSERT_NE(m, nullptr) << why;
    EXPECT_EQ(host_mesh_find_display_list(m, "short"), 0);
    EXPECT_EQ(host_mesh_find_display_list(m, n31.c_str()), 1);
    // Stored names keep 31 characters: longer queries never match.
    EXPECT_EQ(host_mesh_find_display_list(m, n32.c_str()), -1);
    EXPECT_EQ(host_mesh_find_display_list(m, n40.c_str()), -1);
    // The 32 b's were stored as 31, so the cut form is what finds list 2.
    EXPECT_EQ(host_mesh_find_display_list(m, std::string(31, 'b').c_str()), 2);
    // A prefix of a stored name is no match; the whole name must be equal.
    EXPECT_EQ(host_mesh_find_display_list(m, "shor"), -1);
    EXPECT_EQ(host_mesh_find_pose(m, n31.c_str()), 0);
    EXPECT_EQ(host_mesh_find_pose(m, n40.c_str()), -1);
    EXPECT_EQ(host_mesh_find_pose(m, std::string(31, 'c').c_str()), 1);
    // A null model or a null name gives -1, the same answer as an unknown name.
    EXPECT_EQ(host_mesh_find_pose(nullptr, "x"), -1);
    EXPECT_EQ(host_mesh_find_display_list(m, nullptr), -1);
    host_mesh_free(m);
}

TEST(MeshLoad, Bounds) {
    MeshBuilder* b = mesh_builder_create();
    mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
    mesh_builder_begin_display_list(b, "a");
    // Taking the smallest and largest value on each axis gives x -2 to 4, y -5 to 7 and z -8 to 6.
    // No single vertex supplies a whole corner, so the axes must be handled separately.
    const MeshVertex v0 = mesh_vertex(-2, 1, 3), v1 = mesh_vertex(4, -5, 6), v2 = mesh_vertex(0, 7, -8);
    mesh_builder_add_triangle(b, 0, &v0, &v1, &v2);
    mesh_builder_begin_display_list(b, "empty");
    mesh_builder_add_limb(b, -1, 0, 10, 0, 0, 0, 0, 0);  // moved 10 along x
    // A limb with display list -1 draws nothing and must add nothing to the model's bounds.
    mesh_builder_add_limb(b, 0, -1, 0, 0, 0, 0, 0, 0);
    std::string why;
    HostMesh* m = load(mesh_finish(b), &why);
    mesh_builder_free(b);
    ASSERT_NE(m, nullptr) << why;
    // 99 lies outside the expected box, so an output the call fails to write is noticed.
    float lo[3] = {99, 99, 99}, hi[3] = {99, 99, 99};
    ASSERT_EQ(host_mesh_display_list_bounds(m, 0, lo, hi), 1);
    const float want_lo[3] = {-2, -5, -8}, want_hi[3] = {4, 7, 6};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lo[k], want_lo[k]);
        EXPECT_EQ(hi[k], want_hi[k]);
        // The rest pose carries the list by its limb's translation.
        EXPECT_EQ(m->bounds_min[k], want_lo[k] + (k == 0 ? 10 : 0));
        EXPECT_EQ(m->bounds_max[k], want_hi[k] + (k == 0 ? 10 : 0));
    }
    // lo[0] is set back to 99 to show that the refused calls below leave the caller's array alone.
    // A caller has to look at the return value before using lo and hi.
    lo[0] = 99;
    EXPECT_EQ(host_mesh_display_list_bounds(m, 1, lo, hi), 0);  // empty list
    EXPECT_EQ(host_mesh_display_list_bounds(m, 2, lo, hi), 0);
    EXPECT_EQ(host_mesh_display_list_bounds(m, -1, lo, hi), 0);
    EXPECT_EQ(lo[0], 99);
    host_mesh_free(m);

    // The only limb draws nothing: all bounds are 0.
    Blob one = mesh_minimal_blob();
    // Byte 4 of a limb record is its display list index; 0xFFFFFFFF reads as -1, meaning no list.
    blob_put_u32(one, blob_u32(one, MH_LIMB_OFF) + 4, 0xFFFFFFFFu);
    m = load(one, &why);
    ASSERT_NE(m, nullptr) << why;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m->bounds_min[k] + m->bounds_max[k], 0.0f);
    host_mesh_free(m);
}

// Matrices are 3 x 4, row by row, with the translation at indices 3, 7 and 11. The tolerance is
// needed because the cosine of 90 degrees does not come out as exactly 0 in floating point.
void expect_matrix(const float got[12], const float want[12], const char* what) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " [" << i << "]";
}

// A two-limb arm: the shoulder turns 90 degrees about z; the elbow, two
// units out along the shoulder's x, turns 90 about x then 90 about y.
// Rz90 = [0 -1 0; 1 0 0; 0 0 1], Ry90 = [0 0 1; 0 1 0; -1 0 0],
// Rx90 = [1 0 0; 0 0 -1; 0 1 0], so the elbow's Ry90 Rx90 = [0 1 0; 0 0 -1;
// -1 0 0] and its world linear part Rz90 Ry90 Rx90 = [0 0 1; 0 1 0; -1 0 0].
struct ArmModel {
    // Owned by the struct and freed in its destructor; null if the load failed, so the tests
    // assert on it first. The params made by params() only borrow it and must not outlive the
    // struct.
    HostMesh* m = nullptr;
    ArmModel() {
        MeshBuilder* b = mesh_builder_create();
        mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
        mesh_builder_begin_display_list(b, "upper");
        const MeshVertex a = mesh_vertex(0, 0, 1), c = mesh_vertex(1, 0, 1), d = mesh_vertex(0, 1, 1);
        mesh_builder_add_triangle(b, 0, &a, &c, &d);
        mesh_builder_begin_display_list(b, "lower");
        mesh_builder_add_triangle(b, 0, &a, &c, &d);
        // After the parent and the display list come the translation x, y, z and then the rotation
        // x, y, z in degrees: here (1, 0, 0) and 90 about z.
        mesh_builder_add_limb(b, -1, 0, 1, 0, 0, 0, 0, 90);
        mesh_builder_add_limb(b, 0, 1, 2, 0, 0, 90, 90, 0);
        // Two limbs times three angles, all 0.
        const float straight[6] = {0, 0, 0, 0, 0, 0};
        mesh_builder_add_pose(b, "straight", straight, 2, 0, 0, 0);
        std::vector<uint8_t> blob = mesh_finish(b);
        m = host_mesh_load(blob.data(), blob.size(), nullptr);
        mesh_builder_free(b);
    }
    ~ArmModel() { host_mesh_free(m); }
    MeshDrawParams params() const {
        MeshDrawParams p;
        host_mesh_draw_params_default(&p);
        p.model = m;
        return p;
    }
};

TEST(MeshPose, WorldMatricesOfATwoLimbArm) {
    ArmModel arm;
    ASSERT_NE(arm.m, nullptr);
    MeshDrawParams p = arm.params();
    // Index 11 is the z translation of the root matrix, which is applied above the root limb and
    // so reaches both limbs.
    p.root[11] = 5;  // the model sits 5 in front of the viewer
    // host_mesh_pose_eval fills one entry per limb, indexed by limb, so the array needs at least
    // limb_count entries.
    MeshLimbWorld w[2];
    host_mesh_pose_eval(&p, w);
    const float shoulder[12] = {0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 5};
    // Translation: shoulder's Rz90 x (2, 0, 0) + (1, 0, 5) = (1, 2, 5).
    const float elbow[12] = {0, 0, 1, 1, 0, 1, 0, 2, -1, 0, 0, 5};
    expect_matrix(w[0].m, shoulder, "shoulder");
    expect_matrix(w[1].m, elbow, "elbow");
    EXPECT_EQ(w[1].visible, 1);
    EXPECT_EQ(w[1].display_list, 1);

    // The pose replaces rotations, never translations.
    p.pose = host_mesh_find_pose(arm.m, "straight");
    ASSERT_EQ(p.pose, 0);
    host_mesh_pose_eval(&p, w);
    // Without rotations the offsets simply add: x = 1 + 2 = 3, y = 0, and z = 5 from the root
    // matrix.
    const float straight_elbow[12] = {1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 5};
    expect_matrix(w[1].m, straight_elbow, "straight elbow");
    // Any other index is the rest pose.
    for (int32_t pose : {1, -5}) {
        // The model has one pose, so 1 is just past the end and -5 lies below the usual -1;
        // neither may be used as an index.
        p.pose = pose;
        host_mesh_pose_eval(&p, w);
        expect_matrix(w[1].m, elbow, "rest elbow");
    }
    p.pose = -1;
    float x = 0, y = 0, z = 0;
    // The position is the translation column of the same limb's world matrix, (1, 2, 5) as in
    // elbow above.
    ASSERT_EQ(host_mesh_limb_position(&p, 1, &x, &y, &z), 1);
    EXPECT_NEAR(x, 1, 1e-5);
    EXPECT_NEAR(y, 2, 1e-5);
    EXPECT_NEAR(z, 5, 1e-5);
    // Index 2 equals the limb count. A bad index or null params return 0.
    EXPECT_EQ(host_mesh_limb_position(&p, 2, &x, &y, &z), 0);
    EXPECT_EQ(host_mesh_limb_position(&p, -1, &x, &y, &z), 0);
    EXPECT_EQ(host_mesh_limb_position(nullptr, 0, &x, &y, &z), 0);
}

struct CallbackLog {
    int calls = 0;
    // The display list the callback assigns to the elbow; the test changes it between evaluations.
    int32_t set_list = 1;
};

// Translation, rotation and display list arrive holding the values about to be used and are edited
// in place. The return value decides whether the limb is visible.
int limb_callback(void* user, int32_t limb, int32_t* dl, float t[3], float r[3]) {
    CallbackLog* log = static_cast<CallbackLog*>(user);
    ++log->calls;
    if (limb == 0) {
        // Replaces the shoulder's 90 degrees about z. The edit feeds the shoulder's world matrix,
        // so it moves the elbow as well.
        r[2] = 0;  // straighten the shoulder
        return 0;  // and hide it
    }
    // The elbow's translation changes from (2, 0, 0) to (0, 3, 0).
    t[0] = 0;
    t[1] = 3;
    *dl = log->set_list;
    return 1;
}

TEST(MeshPose, LimbCallbackChangesTranslationAndVisibility) {
    ArmModel arm;
    ASSERT_NE(arm.m, nullptr);
    MeshDrawParams p = arm.params();
    CallbackLog log;
    p.limb_callback = limb_callback;
    p.limb_user = &log;
    MeshLimbWorld w[2];
    host_mesh_pose_eval(&p, w);
    // One call for each of the two limbs in a single evaluation.
    EXPECT_EQ(log.calls, 2);
    // Hiding the shoulder does not hide the elbow: a hidden limb still passes its matrix down. Its
    // display list stays 0 because the callback left it alone.
    EXPECT_EQ(w[0].visible, 0);
    EXPECT_EQ(w[0].display_list, 0);
    EXPECT_EQ(w[1].visible, 1);
    // Shoulder at (1, 0, 0) unrotated; the elbow 3 up from it.
    EXPECT_NEAR(w[1].m[3], 1, 1e-5);
    // Had the shoulder kept its 90 degrees, the 3 along y would have turned into -3 along x and
    // put the elbow at (-2, 0, 0).
    EXPECT_NEAR(w[1].m[7], 3, 1e-5);
    // A list index outside the model becomes -1 and hides the limb.
    log.set_list = 7;
    host_mesh_pose_eval(&p, w);
    EXPECT_EQ(w[1].display_list, -1);
    EXPECT_EQ(w[1].visible, 0);
    // -1 means no list, so the limb is hidden even though the callback returns 1.
    log.set_list = -1;
    host_mesh_pose_eval(&p, w);
    EXPECT_EQ(w[1].visible, 0);
}

TEST(MeshPose, MatrixHelpersAndDefaults) {
    // A x B as 4x4 affine matrices: A rotates z 90 and moves (1, 2, 3), B
    // moves (1, 0, 0): the product moves (1, 0, 0) through A's rotation.
    const float a[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
    const float b[12] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};
    float out[12];
    // Row 1 of A is (1, 0, 0, 2), so B's move of 1 along x becomes 1 along y: 1 * 1 + 2 = 3 at
    // index 7.
    mat34_mul(out, a, b);
    const float want[12] = {0, -1, 0, 1, 1, 0, 0, 3, 0, 0, 1, 3};
    expect_matrix(out, want, "mul");
    // The product has to be finished before it is stored, or entries still to be read would
    // already be overwritten. Moving by B once more takes index 7 from 3 to 4.
    mat34_mul(out, out, b);  // the output may be an input
    EXPECT_NEAR(out[7], 4, 1e-6);

    const float rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const float t[3] = {7, 8, 9};
    // The scale multiplies the nine rotation entries, while the translation (7, 8, 9) goes in
    // unscaled.
    mat34_from_rotation(out, rot, t, 2);
    const float scaled[12] = {0, -2, 0, 7, 2, 0, 0, 8, 0, 0, 2, 9};
    expect_matrix(out, scaled, "from rotation");
    // A null translation stands for zero.
    mat34_from_rotation(out, rot, nullptr, 1);
    EXPECT_EQ(out[3] + out[7] + out[11], 0);

    MeshDrawParams p;
    // The 0x5A filling makes a field that the defaults forget hold garbage instead of a plausible
    // 0.
    memset(&p, 0x5A, sizeof p);
    host_mesh_draw_params_default(&p);
    EXPECT_EQ(p.model, nullptr);
    EXPECT_EQ(p.pose, -1);
    EXPECT_EQ(p.near_z, 1.0f);
    EXPECT_EQ(p.supersample, 1);
    EXPECT_EQ(p.light_dir[2], -1.0f);
    EXPECT_EQ(p.ambient, 1.0f);
    EXPECT_EQ(p.diffuse, 0.0f);
    EXPECT_EQ(p.tint[3], 1.0f);
    EXPECT_EQ(p.scissor_w, 0);
    EXPECT_EQ(p.root[0] + p.root[5] + p.root[10], 3.0f);
    host_mesh_draw_params_default(nullptr);
}

}  // namespace
