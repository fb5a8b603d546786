// Random builder calls, read from the bytes as a little program. Finishing
// ends in a blob the loader accepts, a "builder: " text, or one of the
// refusals the builder leaves to the loader (values it stores unchecked:
// parent cycles, non-finite numbers, wrap modes and masks).
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "host/mesh_builder.h"

namespace {

// Treats the fuzz bytes as a list of builder calls, then checks that finishing and loading agree
// about the result. zep_fuzz_one takes one byte per turn to pick a call, and that call draws its
// arguments from the same Reader, so earlier calls shape what later ones meet in the one shared
// builder. When the bytes run out the mesh is finished and, if that works, loaded; a broken
// expectation ends in abort.
struct Reader {
    const uint8_t* p;
    size_t left;
    // Past the end it gives 0 and leaves p alone, so a call begun on the last bytes still gets all
    // its arguments.
    uint8_t u8() {
        if (!left) return 0;
        --left;
        return *p++;
    }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    int32_t small() { return int32_t(int8_t(u8())); }
    float f32() {
        // Mostly tame numbers, sometimes raw bits (NaN, infinities, huge).
        const uint8_t kind = u8();
        // Kinds 0 to 223 give halves from -64 to 63.5; with no bytes left both reads are 0 and the
        // result is 0.0.
        if (kind < 224) return float(int8_t(u8())) * 0.5f;
        uint32_t bits = uint32_t(u16()) | uint32_t(u16()) << 16;
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
};

const char* const k_loader_may_refuse[] = {
    "host_mesh: bad model_scale",     "host_mesh: limb parent cycle",   "host_mesh: non-finite vertex",  "host_mesh: invalid limb record",
    "host_mesh: invalid pose record", "host_mesh: non-finite pose rotation", "host_mesh: invalid texture record",
};

// A null text matches nothing, so a failure without a reason makes the caller abort.
bool listed(const char* text, const char* const* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (text && !strcmp(text, list[i])) return true;
    return false;
}

const char* const k_builder_texts[] = {
    "builder: empty mesh", "builder: limb parent out of range", "builder: pose limb count mismatch",
    "builder: out of memory during construction", "builder: size",
};

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    MeshBuilder* b = mesh_builder_create();
    if (!b) return 0;
    Reader r{data, size};
    // Up to 8 x 8 texels from offset 0 or 1.
    uint32_t texels[65];
    // 65 entries, because 8 x 8 texels from offset 1 end at index 64.
    for (uint32_t i = 0; i < 65; ++i) texels[i] = 0x01000000u * i + i;
    float rot[3 * 16];
    while (r.left) {
        switch (r.u8() % 7) {
        case 0: {
            uint8_t v[7];
            for (uint8_t& x : v) x = r.u8();
            const uint16_t w = uint16_t(1 + v[0] % 8), h = uint16_t(1 + v[1] % 8);
            mesh_builder_add_texture(b, w, h, v[2] % 4, v[3] % 3, v[4] % 12, v[5] % 11, texels + v[6] % 2);
            break;
        }
        case 1: {
            uint8_t a[4];
            for (uint8_t& c : a) c = r.u8();
            const uint16_t flags = r.u16();
            const int32_t tex = r.small();
            // The four bytes of a are consumed even when null is passed, so this bit does not
            // shift the input that follows.
            const bool with_a = r.u8() & 1;
            mesh_builder_add_material(b, flags, tex, with_a ? a : nullptr, nullptr);
            break;
        }
        case 2: {
            char name[40] = {};
            // At most 35 letters go into 40 zeroed bytes, so the name stays terminated; length 0
            // gives an empty one.
            const size_t n = r.u8() % 36;
            for (size_t i = 0; i < n; ++i) name[i] = char('a' + r.u8() % 3);
            mesh_builder_begin_display_list(b, name);
            break;
        }
        case 3: {
            MeshVertex v[3];
            memset(v, 0, sizeof v);
            for (MeshVertex& x : v) {
                x.pos[0] = r.f32();
                x.pos[1] = r.f32();
                x.pos[2] = r.f32();
                x.s = r.f32();
                x.t = r.f32();
                x.normal[2] = int8_t(r.u8());
                x.colour[3] = r.u8();
            }
            mesh_builder_add_triangle(b, r.u8() % 4, &v[0], &v[1], &v[2]);
            break;
        }
        case 4: {
            const int32_t parent = r.small(), list = r.small();
            float f[6];
            for (float& x : f) x = r.f32();
            mesh_builder_add_limb(b, parent, list, f[0], f[1], f[2], f[3], f[4], f[5]);
            break;
        }
        case 5: {
            const uint32_t n = r.u8() % 17;
            // n is at most 16, so this writes at most the 48 floats rot holds; n is drawn without
            // regard to the limbs added so far.
            for (uint32_t i = 0; i < 3 * n; ++i) rot[i] = r.f32();
            const char name[2] = {char('a' + r.u8() % 4), 0};
            const float vx = r.f32();
            mesh_builder_add_pose(b, name, rot, n, vx, 0, 0);
            break;
        }
        default: mesh_builder_set_scale(b, r.f32()); break;
        }
    }
    uint8_t* blob = nullptr;
    size_t blob_size = 0;
    const char* why = nullptr;
    if (mesh_builder_finish(b, &blob, &blob_size, &why)) {
        if (why) abort();
        const char* load_why = nullptr;
        HostMesh* m = host_mesh_load(blob, blob_size, &load_why);
        if (m) {
            // The builder's own counts are the reference here, so it is freed only after this
            // comparison.
            if (m->triangle_count != mesh_builder_triangle_count(b) || m->limb_count != mesh_builder_limb_count(b) ||
                m->texture_count != mesh_builder_texture_count(b))
                abort();
        } else if (!listed(load_why, k_loader_may_refuse, sizeof k_loader_may_refuse / sizeof *k_loader_may_refuse)) {
            abort();
        }
        // After a listed refusal m is null here; the blob is released on both paths.
        host_mesh_free(m);
        free(blob);
    } else if (!listed(why, k_builder_texts, sizeof k_builder_texts / sizeof *k_builder_texts)) {
        abort();
    }
    mesh_builder_free(b);
    return 0;
}
