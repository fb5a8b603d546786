// Mesh blobs ("N64MESHB" version 1): one textured model made of a tree of
// rigid limbs. host_mesh_load validates a blob completely and builds a
// HostMesh that owns copies of everything; posing turns a pose into one
// world matrix per limb; host_mesh_draw rasterises a posed model into a
// caller's 32-bit pixels in software. mesh_builder.h writes such blobs.
//
// A blob is outside input: the loader never reads outside it and reports
// every refusal with one static "host_mesh: " text (never freed). A loaded
// model is immutable; any number of MeshDrawParams may refer to it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MESH_HEADER_SIZE = 84;
constexpr uint32_t MESH_VERSION = 1;
constexpr uint64_t MESH_MAX_BLOB = 64ull << 20;  // bytes
constexpr uint32_t MESH_MAX_COUNT = 0x100000;    // of each record kind
constexpr uint32_t MESH_MAX_INSTANCES = 8;       // drawn per call
// Record sizes in the blob.
constexpr uint32_t MESH_TEXTURE_RECORD = 12, MESH_MATERIAL_RECORD = 16, MESH_TRIANGLE_RECORD = 88,
                   MESH_DISPLAY_LIST_RECORD = 40, MESH_LIMB_RECORD = 32, MESH_POSE_RECORD = 48,
                   MESH_VERTEX_RECORD = 28;
constexpr uint32_t MESH_NAME_SIZE = 32;  // stored names keep at most 31 characters

// Material flags.
constexpr uint32_t MESH_TEXTURED = 0x0001, MESH_VERTEX_COLOUR = 0x0002, MESH_LIT = 0x0004,
                   MESH_MUL_A = 0x0008, MESH_MUL_A_ALPHA = 0x0010, MESH_MUL_B = 0x0020,
                   MESH_MUL_B_ALPHA = 0x0040, MESH_BLEND = 0x0080, MESH_ALPHA_TEST = 0x0100,
                   MESH_DRAW_FACING = 0x0200, MESH_DRAW_NOT_FACING = 0x0400, MESH_BILINEAR = 0x0800,
                   MESH_NO_DEPTH_WRITE = 0x1000, MESH_NO_DEPTH_TEST = 0x2000, MESH_ADDITIVE = 0x4000,
                   MESH_LERP_B_A = 0x8000;
// Wrap modes.
constexpr uint8_t MESH_WRAP_REPEAT = 0, MESH_WRAP_MIRROR = 1, MESH_WRAP_CLAMP = 2;

struct MeshVertex {
    float pos[3];
    float s, t;         // texture coordinates in texels
    int8_t normal[3];   // 127 is 1.0
    uint8_t colour[4];  // red, green, blue, alpha
};

struct MeshTexture {
    uint16_t width, height;  // 1..1024
    uint8_t wrap_s, wrap_t;
    uint8_t mask_s, mask_t;  // 0: the period is the size; n: 2^n texels
    const uint32_t* texels;  // width x height words 0xAARRGGBB, row by row
};

struct MeshMaterial {
    uint32_t flags;
    int32_t texture;  // -1 for none
    uint8_t colour_a[4], colour_b[4];  // red, green, blue, alpha
};
static_assert(sizeof(MeshMaterial) == 16, "materials are compared as 16 bytes");

struct MeshTriangle {
    uint32_t material;
    MeshVertex v[3];
};

struct MeshDisplayList {
    char name[MESH_NAME_SIZE];
    uint32_t first, count;  // triangles first .. first + count - 1
};

struct MeshLimb {
    int32_t parent;        // -1 for a root
    int32_t display_list;  // -1 for none
    float translation[3];
    float rotation[3];  // rest rotation about x, y, z in degrees
};

struct MeshPose {
    char name[MESH_NAME_SIZE];
    float vector[3];           // carried for the tools that write it
    uint32_t rotation_offset;  // in words of the rotation section
    const float* rotations;    // limb count triples (x, y, z degrees)
};

struct HostMesh {
    uint32_t texture_count, material_count, triangle_count, display_list_count, limb_count, pose_count;
    MeshTexture* textures;
    MeshMaterial* materials;
    MeshTriangle* triangles;
    MeshDisplayList* display_lists;
    MeshLimb* limbs;
    MeshPose* poses;
    uint32_t* limb_order;  // every parent before its children
    float model_scale;     // carried for the caller; posing and drawing ignore it
    float bounds_min[3], bounds_max[3];  // rest pose, model space
    uint8_t* blob;
    uint64_t blob_size;
    uint32_t* texel_words;
    uint64_t texel_word_count;
    float* rotation_words;
    uint64_t rotation_word_count;  // whole triples only
};

// 3x4 row-major matrix: rows x, y, z; columns 0-2 linear, 3 translation.
struct MeshLimbWorld {
    float m[12];
    int32_t display_list;  // -1 for none
    int32_t visible;       // 0 or 1
};

struct MeshInstance {
    int32_t display_list;
    float m[12];
    float opacity;
};

struct MeshDrawStats {
    int32_t limbs_drawn, triangles_submitted, triangles_rasterised, pixels_written;
    int32_t min_x, min_y, max_x, max_y;  // the written rectangle, inclusive
};

// Stores the screen position in pixels of a view-space point (z is the
// distance in front of the viewer).
using MeshProjectFn = void (*)(void* user, float* screen_x, float* screen_y, float x, float y, float z);
// May change a limb's display list, translation and rotation before it is
// posed; the result says whether to draw it.
using MeshLimbFn = int (*)(void* user, int32_t limb, int32_t* display_list, float translation[3],
                           float rotation[3]);

struct MeshDrawParams {
    const HostMesh* model;
    int32_t pose;    // outside 0..pose count - 1: the rest pose
    float root[12];  // model space to view space; the parent of every root limb
    MeshProjectFn project;
    void* project_user;
    float near_z;  // near clipping distance, at least 0.001
    MeshLimbFn limb_callback;
    void* limb_user;
    uint32_t* target;  // pixels 0xXXRRGGBB
    uint64_t pitch;    // bytes per row
    int32_t width, height;
    int32_t scissor_x, scissor_y, scissor_w, scissor_h;  // used when both sizes are >= 1
    int32_t supersample;  // clamped to 1..4
    int32_t flip_winding;
    float light_dir[3];
    float ambient, diffuse;
    float tint[4];  // red, green, blue, alpha multipliers
    int32_t empty_cutout;  // over all-zero target pixels: only half-covered ones, unblended
    const MeshInstance* instances;
    int32_t instance_count;  // at most 8 are drawn
    MeshDrawStats* stats;    // optional
};

// Loading and queries. *error receives the failure text, or null on success.
HostMesh* host_mesh_load(const void* blob, uint64_t size, const char** error);
void host_mesh_free(HostMesh* mesh);
int32_t host_mesh_find_display_list(const HostMesh* mesh, const char* name);
int32_t host_mesh_find_pose(const HostMesh* mesh, const char* name);
// 1 and the list's bounds in model space; 0 for a bad index or an empty
// list (outputs untouched).
int host_mesh_display_list_bounds(const HostMesh* mesh, int32_t display_list, float min_out[3], float max_out[3]);

// Posing. host_mesh_pose_eval fills limb count records (nothing for null
// params or model).
void host_mesh_draw_params_default(MeshDrawParams* p);
void host_mesh_pose_eval(const MeshDrawParams* p, MeshLimbWorld* out);
int host_mesh_limb_position(const MeshDrawParams* p, int32_t limb, float* x, float* y, float* z);
void mat34_mul(float out[12], const float a[12], const float b[12]);
void mat34_from_rotation(float out[12], const float rotation[9], const float* translation, float scale);

// Drawing. Returns the target pixels written; 0 when nothing was drawn or
// the params are unusable. Writes only inside the target and the scissor.
int host_mesh_draw(const MeshDrawParams* p);
// The vertex colour the rasteriser interpolates: the colour bytes, or with
// MESH_LIT a light intensity from the normal (p's light direction is used
// as given).
void host_mesh_shade_vertex(const MeshDrawParams* p, uint32_t flags, const float m[12], const MeshVertex* v,
                            float rgba[4]);
// A vertex between the view transform and projection.
struct MeshClipVertex {
    float x, y, z, s, t, r, g, b, a;
};
// Clips a triangle against z >= near; 0, 3 or 4 vertices.
int host_mesh_clip_near(const MeshClipVertex in[3], MeshClipVertex out[4], float near_z);
// The texel at integer coordinates under the wrap modes and masks; 0 for a
// null or empty texture.
uint32_t host_mesh_texel(uint32_t width, uint32_t height, uint8_t wrap_s, uint8_t wrap_t, uint8_t mask_s,
                         uint8_t mask_t, const uint32_t* texels, int32_t s, int32_t t);
