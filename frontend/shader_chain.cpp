// Running a loaded shader preset: per-pass sizing, render targets, sampling,
// the inputs each pass can name, and the ring of earlier frames.
#include <cstdio>
#include <cstring>

#include "frontend/gl_loader.h"
#include "frontend/port_hooks.h"
#include "frontend/shader_preset.h"
#include "frontend/shader_preset_internal.h"

namespace {

// Looks up the four names one input can have, such as Prev2Texture, Prev2InputSize,
// Prev2TextureSize and Prev2TexCoord for the prefix Prev2. A name the program does not use yields
// -1, which PassBinder takes as a sign to skip it.
void locate_input(GLuint prog, const char* prefix, ShaderInputLocs* out) {
    char name[64];
    snprintf(name, sizeof name, "%sTexture", prefix);
    out->texture = g_gl.GetUniformLocation(prog, name);
    snprintf(name, sizeof name, "%sInputSize", prefix);
    out->input_size = g_gl.GetUniformLocation(prog, name);
    snprintf(name, sizeof name, "%sTextureSize", prefix);
    out->texture_size = g_gl.GetUniformLocation(prog, name);
    snprintf(name, sizeof name, "%sTexCoord", prefix);
    out->tex_coord = g_gl.GetAttribLocation(prog, name);
}

// Size of a pass output along one axis, with fractions cut off: an input of 225 at scale 1.5 gives
// 337. An absolute scale is itself the pixel count.
int size_axis(uint8_t type, float scale, int input, int viewport, bool last) {
    switch (type) {
    case SCALE_SOURCE: return static_cast<int>(static_cast<float>(input) * scale);
    case SCALE_VIEWPORT: return static_cast<int>(static_cast<float>(viewport) * scale);
    case SCALE_ABSOLUTE: return static_cast<int>(scale);
    // With no scale type set, the last pass fills the viewport and ignores its scale; earlier
    // passes scale their input.
    default: return last ? viewport : static_cast<int>(static_cast<float>(input) * scale);
    }
}

// Hands out texture units and enables attributes while one pass is bound.
struct PassBinder {
    const ShaderPass* pass;
    GLuint quad_buffer;
    uintptr_t coord_offset;  // 0, or 32 for the last pass
    // Counts up only for samplers the program really has, so unused inputs take no texture unit.
    // It must return to 0 before each pass.
    int next_unit;
    GLuint enabled[64];
    int enabled_count;

    // The attribute pointer refers to whichever array buffer is bound at the time of the call, so
    // the quad is bound first. The offset is in bytes into that buffer.
    void attribute(int32_t loc, uintptr_t offset) {
        if (loc < 0) return;
        g_gl.BindBuffer(GL_ARRAY_BUFFER, quad_buffer);
        g_gl.VertexAttribPointer(static_cast<GLuint>(loc), 2, GL_FLOAT, GL_FALSE, 0,
                                 reinterpret_cast<const void*>(offset));
        g_gl.EnableVertexAttribArray(static_cast<GLuint>(loc));
        if (enabled_count < 64) enabled[enabled_count++] = static_cast<GLuint>(loc);
    }

    void sampler(int32_t loc, GLuint texture) {
        if (loc < 0) return;
        g_gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(next_unit));
        g_gl.BindTexture(GL_TEXTURE_2D, texture);
        g_gl.Uniform1i(loc, next_unit);
        ++next_unit;
    }

    void input(const ShaderInputLocs& locs, const TextureSlot& slot) {
        sampler(locs.texture, slot.texture);
        if (locs.input_size >= 0) g_gl.Uniform2f(locs.input_size, slot.width, slot.height);
        if (locs.texture_size >= 0) g_gl.Uniform2f(locs.texture_size, slot.width, slot.height);
        attribute(locs.tex_coord, coord_offset);
    }

    // Attribute locations differ between programs, so those of this pass are switched off before
    // the next one binds its own.
    void release() {
        for (int i = 0; i < enabled_count; ++i) g_gl.DisableVertexAttribArray(enabled[i]);
        enabled_count = 0;
    }
};

// Feeds pass i, whose program must already be in use, with every input it names. Entry 0 of the
// passes holds the source picture, so pass 1 finds its input at i - 1 like the others.
void bind_pass(ShaderPreset* p, int i, PassBinder* b) {
    const ShaderPass& pass = p->passes[i];
    const uint32_t c = p->frame_counter;
    b->input(pass.input, p->passes[i - 1].output);
    if (pass.output_size >= 0) g_gl.Uniform2f(pass.output_size, pass.output.width, pass.output.height);
    if (pass.frame_count >= 0) {
        // The remainder is taken on the integer, before the conversion to float, which cannot hold
        // every count above 2^24. A modulus of 60 turns frame 125 into 5; 0 leaves the count as it
        // is.
        uint32_t fc = pass.frame_count_mod ? c % static_cast<uint32_t>(pass.frame_count_mod) : c;
        g_gl.Uniform1f(pass.frame_count, static_cast<float>(fc));
    }
    if (pass.frame_direction >= 0) g_gl.Uniform1f(pass.frame_direction, 1.0f);
    b->attribute(pass.lut_tex_coord, b->coord_offset);
    b->attribute(pass.vertex_coord, 0);
    b->input(pass.orig, p->passes[0].output);
    for (int j = 0; j < p->history_depth; ++j) {
        // Slot j holds the picture from j + 1 frames ago: at counter 10, j = 0 reads frame 9 and j
        // = 1 reads frame 8.
        const TextureSlot& slot = p->history[(c - 1u - static_cast<uint32_t>(j)) % SHADER_HISTORY];
        // A width of 0 marks a slot without a picture yet, as in the first frames after loading.
        if (slot.width == 0) continue;
        b->input(pass.prev[j], slot);
    }
    int k = 0;
    // Walks the list in the same order as shader_pass_locate, so k matches the location to its
    // texture.
    for (const ShaderLut* l = p->luts; l && k < SHADER_MAX_LUTS; l = l->next, ++k) b->sampler(pass.lut[k], l->texture);
    // Pass outputs are reachable by absolute number and by distance back. For i = 3, Pass1 and
    // PassPrev2 both name the output of entry 1, and Pass2 and PassPrev1 that of entry 2.
    for (int K = 1; K <= i - 1; ++K) b->input(pass.pass_out[K], p->passes[K].output);
    for (int J = i - 1; J >= 1; --J) b->input(pass.pass_prev[J], p->passes[i - J].output);
    // Sent again for each pass and frame, so a changed parameter value shows in the next render.
    for (const ShaderParameter* prm = p->parameters; prm; prm = prm->next)
        if (prm->location[i] >= 0) g_gl.Uniform1f(prm->location[i], prm->value);
}

}  // namespace

// Looks up all names in a linked program and returns how many earlier frames it needs. The lookup
// table and parameter lists must be complete by now, since locations are stored per list entry.
int shader_pass_locate(ShaderPreset* p, int index) {
    ShaderPass& pass = p->passes[index];
    const GLuint prog = pass.program;
    g_gl.UseProgram(prog);
    int32_t mvp = g_gl.GetUniformLocation(prog, "MVPMatrix");
    pass.mvp = mvp;
    // A uniform keeps its value in the program, so setting the matrix once is enough. It takes x
    // to 2x - 1 and y to 2y - 1, which needs the program in use.
    if (mvp >= 0) {
        // Maps the unit square onto the whole viewport.
        static const float k_mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
        g_gl.UniformMatrix4fv(mvp, 1, GL_FALSE, k_mvp);
    }
    locate_input(prog, "", &pass.input);
    locate_input(prog, "Orig", &pass.orig);
    locate_input(prog, "Prev", &pass.prev[0]);
    char prefix[32];
    for (int j = 1; j < SHADER_MAX_HISTORY; ++j) {
        snprintf(prefix, sizeof prefix, "Prev%d", j);
        locate_input(prog, prefix, &pass.prev[j]);
    }
    // Location 0 is valid, so entries past the pass count must hold -1 and not the zero they were
    // allocated with.
    for (int k = 0; k < SHADER_MAX_PASSES; ++k) pass.pass_out[k] = pass.pass_prev[k] = ShaderInputLocs{-1, -1, -1, -1};
    for (unsigned k = 0; k < static_cast<unsigned>(p->pass_count); ++k) {
        snprintf(prefix, sizeof prefix, "%s%u", "Pass", k);
        locate_input(prog, prefix, &pass.pass_out[k]);
        snprintf(prefix, sizeof prefix, "%s%u", "PassPrev", k);
        locate_input(prog, prefix, &pass.pass_prev[k]);
    }
    pass.output_size = g_gl.GetUniformLocation(prog, "OutputSize");
    pass.frame_count = g_gl.GetUniformLocation(prog, "FrameCount");
    pass.frame_direction = g_gl.GetUniformLocation(prog, "FrameDirection");
    pass.lut_tex_coord = g_gl.GetAttribLocation(prog, "LUTTexCoord");
    pass.vertex_coord = g_gl.GetAttribLocation(prog, "VertexCoord");
    int k = 0;
    for (int j = 0; j < SHADER_MAX_LUTS; ++j) pass.lut[j] = -1;
    for (const ShaderLut* l = p->luts; l && k < SHADER_MAX_LUTS; l = l->next, ++k)
        pass.lut[k] = g_gl.GetUniformLocation(prog, l->name);
    for (ShaderParameter* prm = p->parameters; prm; prm = prm->next)
        prm->location[index] = g_gl.GetUniformLocation(prog, prm->name);
    g_gl.UseProgram(0);
    // The highest numbered name decides, even with gaps: Prev is one frame back and Prev4 is five,
    // so a program using just these two returns 5.
    int need = pass.prev[0].texture >= 0 ? 1 : 0;
    for (int j = 1; j < SHADER_MAX_HISTORY; ++j)
        if (pass.prev[j].texture >= 0) need = j + 1;
    return need;
}

void shader_pass_size(const ShaderPreset* p, int index, int input_w, int input_h, int vw, int vh, uint16_t* out_w,
                      uint16_t* out_h) {
    const ShaderPass& pass = p->passes[index];
    // Entry 0 is the source, so the last pass sits at pass_count itself.
    const bool last = index == p->pass_count;
    *out_w = static_cast<uint16_t>(size_axis(pass.scale_type_x, pass.scale_x, input_w, vw, last));
    *out_h = static_cast<uint16_t>(size_axis(pass.scale_type_y, pass.scale_y, input_h, vh, last));
}

// Runs the passes in order, each drawing into its own texture and the last into the given
// rectangle of the framebuffer bound on entry. When the preset uses earlier frames, *source is
// exchanged for a different texture, and the caller must use that one for its next frame.
void shader_preset_render(ShaderPreset* p, TextureSlot* source, int x, int y, int w, int h) {
    const int n = p->pass_count;
    p->passes[0].output = *source;
    GLint saved_fb = 0;
    g_gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_fb);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, p->quad_buffer);
    PassBinder binder = {};
    binder.quad_buffer = p->quad_buffer;
    for (int i = 1; i <= n; ++i) {
        ShaderPass& pass = p->passes[i];
        const TextureSlot& in = p->passes[i - 1].output;
        const bool last = i == n;
        // Worked out every frame because source and viewport sizes can change; the texture
        // allocation below relies on it.
        shader_pass_size(p, i, in.width, in.height, w, h, &pass.output.width, &pass.output.height);
        if (!last) {
            g_gl.BindTexture(GL_TEXTURE_2D, pass.output.texture);
            // An sRGB target wins when a pass asks for both sRGB and float.
            if (pass.srgb_framebuffer) {
                g_gl.Enable(GL_FRAMEBUFFER_SRGB);
                g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, pass.output.width, pass.output.height, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, nullptr);
            } else if (pass.float_framebuffer) {
                g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, pass.output.width, pass.output.height, 0, GL_RGBA,
                                GL_FLOAT, nullptr);
            } else {
                g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pass.output.width, pass.output.height, 0, GL_RGBA,
                                GL_UNSIGNED_BYTE, nullptr);
            }
            g_gl.Viewport(0, 0, pass.output.width, pass.output.height);
            g_gl.BindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
            g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pass.output.texture, 0);
        } else {
            g_gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_fb));
            g_gl.Viewport(x, y, w, h);
        }

        GLint filter = pass.filter;
        // A filter of 0 means the preset did not choose one; only then does the presenter's
        // smoothing setting count, and only for the last pass.
        if (!filter) filter = (last && presenter_config()->smooth) ? GL_LINEAR : GL_NEAREST;
        GLint min = filter;
        // Mipmap modes are valid for minification only, so magnification keeps the plain filter.
        if (pass.mipmap_input) min = filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
        g_gl.ActiveTexture(GL_TEXTURE0);
        g_gl.BindTexture(GL_TEXTURE_2D, in.texture);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, pass.wrap_mode);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, pass.wrap_mode);
        // The input was redrawn or replaced since the last frame, so its smaller levels have to be
        // rebuilt.
        if (pass.mipmap_input) g_gl.GenerateMipmap(GL_TEXTURE_2D);

        g_gl.UseProgram(pass.program);
        binder.pass = &pass;
        // Selects the second half of the quad buffer, whose texture coordinates are flipped
        // vertically for the final picture.
        binder.coord_offset = last ? 32 : 0;
        binder.next_unit = 0;
        bind_pass(p, i, &binder);
        // bind_pass may leave a higher unit active, and the texture binds of the next pass act on
        // the active unit.
        g_gl.ActiveTexture(GL_TEXTURE0);
        g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        binder.release();
        if (pass.srgb_framebuffer) g_gl.Disable(GL_FRAMEBUFFER_SRGB);
    }
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_fb));
    g_gl.UseProgram(0);
    g_gl.BindTexture(GL_TEXTURE_2D, 0);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    const int d = p->history_depth;
    if (d > 0) {
        const uint32_t c = p->frame_counter;
        // With depth 2 at counter 10, the source goes into the slot of frame 10 and the caller
        // receives the texture of frame 8, which no later frame will read. The depth must stay
        // below SHADER_HISTORY, or both indices would meet in one slot.
        const uint32_t old = (c - static_cast<uint32_t>(d)) % SHADER_HISTORY;
        p->history[c % SHADER_HISTORY] = *source;
        *source = p->history[old];
        // The texture now belongs to the caller; clearing the slot keeps it from being bound or
        // deleted through the ring.
        p->history[old] = TextureSlot{0, 0, 0};
    }
    ++p->frame_counter;
}
