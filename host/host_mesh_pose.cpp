// Posing a mesh: one world matrix per limb, parents first, and the 3x4
// matrix helpers.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/host_mesh_internal.h"

namespace {

// Builds one world matrix per limb from the rest data or a pose, with an optional callback
// changing limbs on the way. host_mesh_pose_eval goes through limb_order and multiplies each
// limb's local matrix onto its parent's finished one, or onto the root. Matrices are row-major 3x4
// with the translation in elements 3, 7 and 11. host_mesh_limb_position runs the same evaluation
// to read one limb's origin.
constexpr float DEG_TO_RAD = 0.017453292f;

// acc = acc x r, where r is a pure 3x3 rotation (no translation).
void mul_rotation(float acc[12], const float r[9]) {
    float out[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i * 4 + j] = acc[i * 4] * r[j] + acc[i * 4 + 1] * r[3 + j] + acc[i * 4 + 2] * r[6 + j];
        out[i * 4 + 3] = acc[i * 4 + 3];
    }
    memcpy(acc, out, sizeof out);
}

// T x Rz x Ry x Rx, built on an accumulator that starts as T.
void local_matrix(const float t[3], const float rot_deg[3], float out[12]) {
    mesh_mat34_identity(out);
    out[3] = t[0];
    out[7] = t[1];
    out[11] = t[2];
    const float ax = rot_deg[0] * DEG_TO_RAD, ay = rot_deg[1] * DEG_TO_RAD, az = rot_deg[2] * DEG_TO_RAD;
    const float cz = std::cos(az), sz = std::sin(az);
    const float cy = std::cos(ay), sy = std::sin(ay);
    const float cx = std::cos(ax), sx = std::sin(ax);
    const float rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
    const float ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
    const float rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
    // A vertex is thus turned about x first, then y, then z, then moved. With rotation (0, 0, 90)
    // and translation (5, 0, 0), the point (1, 0, 0) turns to (0, 1, 0) and ends at (5, 1, 0).
    mul_rotation(out, rz);
    mul_rotation(out, ry);
    mul_rotation(out, rx);
}

}  // namespace

void mesh_mat34_identity(float out[12]) {
    static const float k_identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    memcpy(out, k_identity, sizeof k_identity);
}

// Treats both inputs as 4x4 with a last row of 0 0 0 1, so only column 3 adds a's translation. out
// may be a or b, as the result is built aside.
void mat34_mul(float out[12], const float a[12], const float b[12]) {
    float r[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
        r[i * 4 + 3] += a[i * 4 + 3];
    }
    memcpy(out, r, sizeof r);
}

// scale applies to the rotation part alone; the translation is taken as given, or as zero when
// null.
void mat34_from_rotation(float out[12], const float rotation[9], const float* translation, float scale) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 4 + j] = rotation[i * 3 + j] * scale;
        out[i * 4 + 3] = translation ? translation[i] : 0.0f;
    }
}

// Ambient 1 with diffuse 0 shows lit materials at full brightness whatever their normals. model,
// target and project stay null, and host_mesh_draw returns 0 until they are set.
void host_mesh_draw_params_default(MeshDrawParams* p) {
    if (!p) return;
    memset(p, 0, sizeof *p);
    p->pose = -1;
    mesh_mat34_identity(p->root);
    p->near_z = 1.0f;
    p->supersample = 1;
    p->light_dir[2] = -1.0f;
    p->ambient = 1.0f;
    p->diffuse = 0.0f;
    for (float& t : p->tint) t = 1.0f;
}

void host_mesh_pose_eval(const MeshDrawParams* p, MeshLimbWorld* out) {
    if (!p || !p->model || !out) return;
    const HostMesh* m = p->model;
    const MeshPose* pose = p->pose >= 0 && uint32_t(p->pose) < m->pose_count ? &m->poses[p->pose] : nullptr;
    for (uint32_t k = 0; k < m->limb_count; ++k) {
        const uint32_t i = m->limb_order[k];
        const MeshLimb& limb = m->limbs[i];
        int32_t dl = limb.display_list;
        float t[3], r[3];
        memcpy(t, limb.translation, sizeof t);
        // A pose replaces the limb's own rotation and does not add to it; the translation still
        // comes from the limb.
        memcpy(r, pose ? pose->rotations + 3 * uint64_t(i) : limb.rotation, sizeof r);
        MeshLimbWorld& w = out[i];
        if (p->limb_callback) {
            const int draw = p->limb_callback(p->limb_user, int32_t(i), &dl, t, r);
            if (dl < -1 || dl >= int64_t(m->display_list_count)) {
                dl = -1;
                w.visible = 0;
            } else {
                w.visible = draw != 0 && dl != -1;
            }
        } else {
            w.visible = dl >= 0;
        }
        w.display_list = dl;
        float local[12];
        local_matrix(t, r, local);
        // Hidden limbs get a matrix too, since their children are placed relative to it.
        mat34_mul(w.m, limb.parent < 0 ? p->root : out[limb.parent].m, local);
    }
}

// Poses the whole model on each call, running the limb callback for every limb, so several
// positions are cheaper from one host_mesh_pose_eval.
int host_mesh_limb_position(const MeshDrawParams* p, int32_t limb, float* x, float* y, float* z) {
    if (!p || !p->model || limb < 0 || uint32_t(limb) >= p->model->limb_count) return 0;
    MeshLimbWorld* world = static_cast<MeshLimbWorld*>(malloc(size_t(p->model->limb_count) * sizeof(MeshLimbWorld)));
    if (!world) return 0;
    host_mesh_pose_eval(p, world);
    if (x) *x = world[limb].m[3];
    if (y) *y = world[limb].m[7];
    if (z) *z = world[limb].m[11];
    free(world);
    return 1;
}
