// The writing side of mesh blobs: a converter feeds textures, materials,
// named display lists with their triangles, limbs and poses, and
// mesh_builder_finish serialises them into one blob that host_mesh_load
// accepts. Identical textures and materials are stored once. Failures of
// the final step are static "builder: " texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_mesh.h"

struct MeshBuilder;

MeshBuilder* mesh_builder_create();
void mesh_builder_free(MeshBuilder* b);
// Each adder returns the new (or the matching existing) index, or -1 (0 for
// triangles) on a null argument, a refused value or a failed allocation
// (which also makes finish fail).
int32_t mesh_builder_add_texture(MeshBuilder* b, uint16_t width, uint16_t height, uint8_t wrap_s, uint8_t wrap_t,
                                 uint8_t mask_s, uint8_t mask_t, const uint32_t* texels);
// Colours are red, green, blue, alpha bytes; null means all 255.
int32_t mesh_builder_add_material(MeshBuilder* b, uint32_t flags, int32_t texture, const uint8_t* colour_a,
                                  const uint8_t* colour_b);
int32_t mesh_builder_begin_display_list(MeshBuilder* b, const char* name);
// Adds to the display list begun last.
int mesh_builder_add_triangle(MeshBuilder* b, uint32_t material, const MeshVertex* v0, const MeshVertex* v1,
                              const MeshVertex* v2);
int32_t mesh_builder_add_limb(MeshBuilder* b, int32_t parent, int32_t display_list, float tx, float ty, float tz,
                              float rx, float ry, float rz);
// rotations: triple_count triples (x, y, z degrees), one per limb.
int32_t mesh_builder_add_pose(MeshBuilder* b, const char* name, const float* rotations, uint32_t triple_count,
                              float vx, float vy, float vz);
void mesh_builder_set_scale(MeshBuilder* b, float scale);
// 1 with a malloc'd blob (the caller frees it) and its size; 0 with the
// failure text. The builder is unchanged either way.
int mesh_builder_finish(MeshBuilder* b, uint8_t** blob, size_t* size, const char** error);
uint32_t mesh_builder_texture_count(const MeshBuilder* b);
uint32_t mesh_builder_material_count(const MeshBuilder* b);
uint32_t mesh_builder_triangle_count(const MeshBuilder* b);
uint32_t mesh_builder_display_list_count(const MeshBuilder* b);
uint32_t mesh_builder_limb_count(const MeshBuilder* b);
