/*
 * Shows finished frames in a window through OpenGL and can save the shown picture to disk. The
 * table filled by gl_renderer_create is used in order: init once, then for each frame begin_draw,
 * which lends the pixel buffer, and present, which uploads it, draws it, takes a pending
 * screenshot, fades the flash, runs the overlay and swaps. All state sits in the one static s_gl,
 * so the code serves a single window whose context must be current. The hooks, the forced swap
 * interval and the screenshot request are only stored when set and take effect in a later call.
 */
#include "frontend/gl_presenter.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/bmp_file.h"
#include "core/util/file_io.h"
#include "frontend/gl_loader.h"
#include "frontend/port_hooks.h"
#include "frontend/shader_preset.h"
#include "frontend/window_compose.h"

namespace {
// Shared by all functions here. A null `preset` selects the plain quad, and `frame_w` and
// `frame_h` describe the last buffer lent by gl_begin_draw, which may be smaller than `capacity`.
struct GlRenderer {
    SDL_Window* window;
    SDL_GLContext context;
    TextureSlot frame_texture;
    uint32_t quad_buffer;
    uint32_t quad_array;
    uint32_t preset_array;
    uint32_t blit_program;
    uint32_t colour_program;
    int32_t blit_sampler;  // location of `texture1`
    int32_t colour_value;  // location of `color`
    uint32_t* frame_pixels;
    int64_t capacity;  // pixels
    int32_t frame_w;
    int32_t frame_h;
    ShaderPreset* preset;
    char last_shader[sizeof(PresenterConfig::shader)];  // same size as the configured path, so a long path compares equal
    bool shader_loaded_once;
    bool forced_interval_set;
    int32_t forced_interval;
    OverlayCallback overlay;
    ViewportCallback viewport;
    bool screenshot_requested;
    double flash_start;  // seconds; < 0 when no flash
    double (*clock)();   // seconds; null: the performance counter
    bool ready;
};
// Zero suits the other fields, but a zero `flash_start` would count as a running flash, so it has
// to start negative.
GlRenderer s_gl = {.flash_start = -1.0};

// Row 0 of the frame is at t = 0 and is shown at the top of the window.
const float k_quad[20] = {
    -1.0f, 1.0f,  0.0f, 0.0f, 0.0f,  //
    -1.0f, -1.0f, 0.0f, 0.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 1.0f, 0.0f,  //
    1.0f,  -1.0f, 0.0f, 1.0f, 1.0f,
};
// Four vertices of five floats: 4 * 5 * 4 bytes = 80. The stride of 20 and the offset of 12 in
// gl_init depend on this layout.
static_assert(sizeof k_quad == 80);

const char* const k_vertex_src =
    "#version 330 core\n"
    "layout(location = 0) in vec3 aPos;\n"
    "layout(location = 1) in vec2 aTexCoord;\n"
    "out vec2 TexCoord;\n"
    "void main() { TexCoord = aTexCoord; gl_Position = vec4(aPos, 1.0); }\n";
const char* const k_blit_src =
    "#version 330 core\n"
    "in vec2 TexCoord;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D texture1;\n"
    "void main() { FragColor = texture(texture1, TexCoord); }\n";
// Fills the whole quad with one colour; gl_present uses it for the white screenshot flash.
const char* const k_colour_src =
    "#version 330 core\n"
    "out vec4 FragColor;\n"
    "uniform vec4 color;\n"
    "void main() { FragColor = color; }\n";

double now_seconds() {
    if (s_gl.clock) return s_gl.clock();
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// Returns the shader object whether or not it compiled; a failure shows only as the driver's log
// on stdout, cut to 511 characters.
uint32_t compile_stage(GLenum stage, const char* src) {
    GLuint sh = g_gl.CreateShader(stage);
    g_gl.ShaderSource(sh, 1, &src, nullptr);
    g_gl.CompileShader(sh);
    GLint ok = 0;
    g_gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {0};
        g_gl.GetShaderInfoLog(sh, sizeof log, nullptr, log);
        puts(log);
    }
    return sh;
}

uint32_t link_program(uint32_t vs, uint32_t fs) {
    GLuint prog = g_gl.CreateProgram();
    g_gl.AttachShader(prog, vs);
    g_gl.AttachShader(prog, fs);
    g_gl.LinkProgram(prog);
    GLint ok = 0;
    g_gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {0};
        g_gl.GetProgramInfoLog(prog, sizeof log, nullptr, log);
        puts(log);
    }
    return prog;
}

// Acts on the current context, so gl_apply_settings makes it current first. A refused negative
// interval (adaptive sync) falls back to 1; other refused values are left as they are.
void apply_swap_interval() {
    if (s_gl.forced_interval_set) {
        if (!SDL_GL_SetSwapInterval(s_gl.forced_interval) && s_gl.forced_interval < 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(1);
    }
}

void reload_shader() {
    const char* path = presenter_config()->shader;
    // gl_apply_settings runs after changes that may have nothing to do with the shader, so an
    // unchanged path keeps the loaded preset instead of compiling it again.
    if (s_gl.shader_loaded_once && strcmp(path, s_gl.last_shader) == 0) return;
    if (s_gl.preset) shader_preset_free(s_gl.preset);
    s_gl.preset = nullptr;
    snprintf(s_gl.last_shader, sizeof s_gl.last_shader, "%s", path);
    s_gl.shader_loaded_once = true;
    // An empty path means no preset: the pointer stays null and gl_present draws the plain quad.
    if (!path[0]) return;
    // A preset that fails stays off until the configured path changes.
    s_gl.preset = shader_preset_load(path);
}

// Reads the back buffer, so gl_present has to call it after the picture is drawn and before the
// flash, the overlay and the swap. The flash starts only once the file is written, so it also
// tells the user that the save worked.
void screenshot_write_bmp(int w, int h) {
    size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    uint8_t* px = static_cast<uint8_t*>(malloc(bytes));
    if (!px) return;
    // Rows are 4 * w bytes, already a multiple of four, so GL adds no padding and the buffer size
    // above is exact.
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    g_gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px);
    make_dir("screenshots");
    time_t t = time(nullptr);
    struct tm tmv;
    struct tm* lt = localtime_r(&t, &tmv);
    int year = lt ? lt->tm_year + 1900 : 1900, mon = lt ? lt->tm_mon + 1 : 1, day = lt ? lt->tm_mday : 0;
    int hh = lt ? lt->tm_hour : 0, mm = lt ? lt->tm_min : 0, ss = lt ? lt->tm_sec : 0;
    char name[256];
    snprintf(name, sizeof name, "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d.bmp", year, mon, day, hh, mm, ss);
    // Crash-safe: a cut picture never takes the name, and a link planted at
    // the temporary name is not followed.
    AtomicFile out;
    if (!atomic_file_open(&out, name, nullptr, 0)) {
        fprintf(stderr, "Screenshot: couldn't open '%s' for writing\n", name);
        free(px);
        return;
    }
    // GL reads the bottom row first, which is a BMP's own order.
    const bool ok = bmp_write32(out.f, px, size_t(w) * 4, w, h, false);
    if (!atomic_file_commit(&out, ok, nullptr, 0)) {
        fprintf(stderr, "Screenshot: couldn't write '%s'\n", name);
        free(px);
        return;
    }
    printf("Screenshot saved: %s\n", name);
    s_gl.flash_start = now_seconds();
    free(px);
}

bool gl_init(SDL_Window* window) {
    s_gl.window = window;
    s_gl.context = SDL_GL_CreateContext(window);
    // The probe context said yes, but this one can still fail (another
    // driver, lost display): report it so start-up falls back to the SDL
    // renderer instead of drawing through a missing context.
    if (!s_gl.context) return false;
    apply_swap_interval();
    if (!gl_loader_load()) {
        // Clearing the pointer as well makes a later gl_apply_settings return early instead of
        // using a destroyed context.
        SDL_GL_DestroyContext(s_gl.context);
        s_gl.context = nullptr;
        return false;
    }
    const char* version = reinterpret_cast<const char*>(g_gl.GetString(GL_VERSION));
    // Unlike the failures above, a context that is too old goes to fatal rather than back to the
    // caller for the SDL renderer.
    if (!gl_version_at_least(version, 3, 3)) fatal("You need OpenGL 3.3");

    g_gl.GenTextures(1, &s_gl.frame_texture.texture);
    s_gl.frame_texture.width = s_gl.frame_texture.height = 0;
    g_gl.GenBuffers(1, &s_gl.quad_buffer);
    g_gl.GenVertexArrays(1, &s_gl.quad_array);
    g_gl.BindVertexArray(s_gl.quad_array);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, s_gl.quad_buffer);
    g_gl.BufferData(GL_ARRAY_BUFFER, sizeof k_quad, k_quad, GL_STATIC_DRAW);
    // Attributes 0 and 1 match the `layout(location = ...)` lines of the vertex shader: three
    // position floats at byte 0, two texture floats at byte 12, and 20 bytes from one vertex to
    // the next. The vertex array records this, so drawing later needs only the array bound.
    g_gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    g_gl.EnableVertexAttribArray(0);
    g_gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    g_gl.EnableVertexAttribArray(1);
    g_gl.BindVertexArray(0);

    uint32_t vs = compile_stage(GL_VERTEX_SHADER, k_vertex_src);
    uint32_t blit = compile_stage(GL_FRAGMENT_SHADER, k_blit_src);
    uint32_t colour = compile_stage(GL_FRAGMENT_SHADER, k_colour_src);
    s_gl.blit_program = link_program(vs, blit);
    s_gl.colour_program = link_program(vs, colour);
    // Both programs are linked by now and keep what they need; deleting the shader objects only
    // drops the names held here.
    g_gl.DeleteShader(vs);
    g_gl.DeleteShader(blit);
    g_gl.DeleteShader(colour);
    s_gl.blit_sampler = g_gl.GetUniformLocation(s_gl.blit_program, "texture1");
    s_gl.colour_value = g_gl.GetUniformLocation(s_gl.colour_program, "color");

    reload_shader();
    s_gl.ready = true;
    return true;
}

void gl_destroy() {}

void gl_drawable_size(int* w, int* h) { SDL_GetWindowSizeInPixels(s_gl.window, w, h); }

void gl_begin_draw(int w, int h, uint32_t** pixels, int* pitch) {
    int64_t need = static_cast<int64_t>(w) * h;
    // The buffer grows but never shrinks: after a 512 x 224 frame (114688 pixels), a 256 x 224 one
    // reuses it. Old contents are not carried over on growth, and a pointer lent earlier is then
    // no longer valid.
    if (need > s_gl.capacity) {
        free(s_gl.frame_pixels);
        s_gl.frame_pixels = static_cast<uint32_t*>(malloc(static_cast<size_t>(need) * 4));
        if (!s_gl.frame_pixels) fatal("out of memory for the frame buffer");
        s_gl.capacity = need;
    }
    s_gl.frame_w = w;
    s_gl.frame_h = h;
    *pixels = s_gl.frame_pixels;
    *pitch = 4 * w;
}

void upload_frame() {
    TextureSlot& t = s_gl.frame_texture;
    g_gl.BindTexture(GL_TEXTURE_2D, t.texture);
    // BGRA with the reversed packed type reads each uint32_t as 0xXXRRGGBB, which is the XRGB8888
    // layout whatever the machine's byte order.
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A frame of unchanged size overwrites the existing texture storage; only a new size allocates
    // again. gl_init sets the size to 0 x 0, so the first frame takes the allocating path.
    if (t.width == s_gl.frame_w && t.height == s_gl.frame_h) {
        g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s_gl.frame_w, s_gl.frame_h, GL_BGRA,
                           GL_UNSIGNED_INT_8_8_8_8_REV, s_gl.frame_pixels);
    } else {
        t.width = static_cast<uint16_t>(s_gl.frame_w);
        t.height = static_cast<uint16_t>(s_gl.frame_h);
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s_gl.frame_w, s_gl.frame_h, 0, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, s_gl.frame_pixels);
    }
}

void gl_present() {
    int dw = 0, dh = 0;
    SDL_GetWindowSizeInPixels(s_gl.window, &dw, &dh);
    // A minimised window can report a size of zero; the rectangle then stays at least 1 x 1 and
    // fit_rect is not called with an empty size.
    ViewportRect rect = {0, 0, dw > 1 ? dw : 1, dh > 1 ? dh : 1};
    if (s_gl.frame_w > 0 && s_gl.frame_h > 0 && dw > 0 && dh > 0)
        rect = fit_rect(s_gl.frame_w, s_gl.frame_h, dw, dh, presenter_config()->aspect);
    // Runs after the fit, so whatever the hook writes is final, and the `covered` test below sees
    // its rectangle too.
    if (s_gl.viewport) s_gl.viewport(s_gl.frame_w, s_gl.frame_h, dw, dh, &rect);

    if (s_gl.frame_pixels && s_gl.frame_w > 0 && s_gl.frame_h > 0) upload_frame();

    // The plain quad is opaque and unblended: when it covers the whole
    // drawable nothing of a clear under it could be seen. A preset's passes
    // are the preset's own, so they always get the black background.
    const bool covered = !s_gl.preset && rect.x <= 0 && rect.y <= 0 && rect.x + rect.w >= dw && rect.y + rect.h >= dh;
    if (!covered) {
        g_gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        g_gl.Clear(GL_COLOR_BUFFER_BIT);
    }

    if (s_gl.preset) {
        // A core profile draws only with a vertex array bound. The preset gets one of its own, so
        // attribute changes made by its passes do not disturb the quad's layout.
        if (!s_gl.preset_array) g_gl.GenVertexArrays(1, &s_gl.preset_array);
        g_gl.BindVertexArray(s_gl.preset_array);
        shader_preset_render(s_gl.preset, &s_gl.frame_texture, rect.x, rect.y, rect.w, rect.h);
        g_gl.BindVertexArray(s_gl.quad_array);
    } else {
        g_gl.Viewport(rect.x, rect.y, rect.w, rect.h);
        g_gl.UseProgram(s_gl.blit_program);
        g_gl.ActiveTexture(GL_TEXTURE0);
        g_gl.BindTexture(GL_TEXTURE_2D, s_gl.frame_texture.texture);
        // Set on each frame, so a changed `smooth` setting shows at once. The minifying filter
        // must be set in any case: GL's default expects mipmaps, which this texture does not have.
        GLint filter = presenter_config()->smooth ? GL_LINEAR : GL_NEAREST;
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        g_gl.Uniform1i(s_gl.blit_sampler, 0);
        g_gl.BindVertexArray(s_gl.quad_array);
        g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        g_gl.UseProgram(0);
    }

    if (s_gl.screenshot_requested) {
        // Cleared before the attempt, so a failed save is not retried on each following frame, and
        // several requests between two presents give one picture.
        s_gl.screenshot_requested = false;
        screenshot_write_bmp(dw, dh);
    }

    if (s_gl.flash_start >= 0) {
        double now = now_seconds();
        g_gl.Viewport(0, 0, dw, dh);
        if (now - s_gl.flash_start >= 0.15) {
            s_gl.flash_start = -1.0;
        } else {
            // Fades from half-opaque white to nothing in 0.15 s: 0.075 s after the start, alpha is
            // 0.5 * (1 - 0.5) = 0.25.
            float alpha = 0.5f * (1.0f - static_cast<float>((now - s_gl.flash_start) / 0.15));
            g_gl.Enable(GL_BLEND);
            g_gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            g_gl.UseProgram(s_gl.colour_program);
            g_gl.Uniform4f(s_gl.colour_value, 1.0f, 1.0f, 1.0f, alpha);
            g_gl.BindVertexArray(s_gl.quad_array);
            g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            g_gl.UseProgram(0);
            // Blending is switched off again because the plain quad of the next frame relies on
            // being drawn opaque.
            g_gl.Disable(GL_BLEND);
        }
    }

    if (s_gl.overlay) {
        // A preset or the fitted quad may have left a smaller viewport, and the overlay is
        // promised the whole drawable.
        g_gl.Viewport(0, 0, dw, dh);
        s_gl.overlay(dw, dh);
    }
    SDL_GL_SwapWindow(s_gl.window);
}

void gl_apply_settings() {
    if (!s_gl.context) return;
    SDL_GL_MakeCurrent(s_gl.window, s_gl.context);
    apply_swap_interval();
    reload_shader();
}
}  // namespace

void gl_renderer_create(GlRendererOps* ops) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    ops->init = gl_init;
    ops->destroy = gl_destroy;
    ops->drawable_size = gl_drawable_size;
    ops->begin_draw = gl_begin_draw;
    ops->present = gl_present;
    ops->apply_settings = gl_apply_settings;
}

// Only stores the value: it is applied by gl_init or the next gl_apply_settings, so calling it
// before init is enough.
void gl_force_swap_interval(int interval) {
    s_gl.forced_interval = interval;
    s_gl.forced_interval_set = true;
}

void gl_set_viewport_hook(ViewportCallback cb) { s_gl.viewport = cb; }
void gl_set_overlay_hook(OverlayCallback cb) { s_gl.overlay = cb; }
void gl_set_clock(double (*now)()) { s_gl.clock = now; }

void gl_request_screenshot() { s_gl.screenshot_requested = true; }
bool gl_renderer_ready() { return s_gl.ready; }
