// Shader presets: the preset text and pass sources read without GL, then the
// chain run in an OpenGL 3.3 core context into a framebuffer: the four stock
// presets against CPU references of their formulas, the history ring, lookup
// textures and parameters.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/gl_loader.h"
#include "frontend/port_hooks.h"
#include "frontend/shader_preset.h"
#include "frontend/text_file.h"
#include "frontend_fixture.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// --- reading presets without GL ------------------------------------------------------

struct Parsed {
    ShaderPreset* p = nullptr;
    std::string err;
    ~Parsed() { shader_preset_free(p); }
};

// Goes through a real file because shader_preset_parse takes a path, and relative names inside the
// preset resolve against its folder. The result is filled in place through the pointer, so that
// the one Parsed which frees the preset is the caller's.
void parse_text(Parsed* out, const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    write_text(path, text);
    // The capture brackets the parse alone, so err holds just its diagnostics. GoogleTest allows
    // one stderr capture at a time: each start needs its matching Get before another begins.
    testing::internal::CaptureStderr();
    out->p = shader_preset_parse(path.c_str());
    out->err = testing::internal::GetCapturedStderr();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One preset that must be rejected, with a fragment of the diagnostic to look for. The fragment
// may include the ":line:" prefix, which pins the line number as well as the wording.
struct RefuseCase {
    const char* text;
    const char* message;
    const char* why;
};
// The counts 0 and 21 sit just outside the accepted range on either side. They share the message
// for an unreadable file, while a wrong first key gets one with its line number.
const RefuseCase k_refused[] = {
    {"shaders = 0\n", "Unable to read file", "no passes"},
    {"shaders = 21\n", "Unable to read file", "more than twenty passes"},
    {"shaders = many\n", "Unable to read file", "a count that is not a number"},
    {"shader0 = a.glsl\nshaders = 1\n", ":1: Expecting 'shaders'", "the count must come first"},
    {"# only a comment\n\n", "Unable to read file", "no keys at all"},
};

TEST(ShaderPresetText, RefusedPresets) {
    std::string dir = scratch_dir("preset_refused");
    for (const RefuseCase& c : k_refused) {
        Parsed r;
        parse_text(&r, dir, "p.glslp", c.text);
        EXPECT_EQ(r.p, nullptr) << c.why;
        EXPECT_TRUE(has(r.err, c.message)) << c.why << ": " << r.err;
    }
    // Built by hand rather than with parse_text, which would create the very file that has to be
    // absent.
    Parsed missing;
    testing::internal::CaptureStderr();
    missing.p = shader_preset_parse((dir + "/absent.glslp").c_str());
    missing.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing.p, nullptr);
    EXPECT_TRUE(has(missing.err, "Unable to read file '" + dir + "/absent.glslp'"));
}

TEST(ShaderPresetText, PassKeys) {
    std::string dir = scratch_dir("preset_keys");
    Parsed r;
    parse_text(&r, dir, "p.glslp",
               "  shaders = 2   # two passes\r\n"
               "shader0 = \"_passes/a b.glsl\" # quoted, with a blank\n"
               "shader1 = b.glsl\n"
               "filter_linear0 = true\n"
               "filter_linear1 = maybe\n"
               "scale_type0 = Viewport\n"
               "scale_type_x1 = absolute\n"
               "scale_type_y1 = source\n"
               "scale0 = 0.5\n"
               "scale_x1 = 320\n"
               "scale_y1 = 2\n"
               "wrap_mode0 = clamp\n"
               "wrap_mode1 = REPEAT\n"
               "mipmap_input1 = yes\n"
               "float_framebuffer0 = on\n"
               "srgb_framebuffer1 = 1\n"
               "frame_count_mod1 = 3\n"
               "alias0 = first\n"
               "shader2 = c.glsl\n"
               "scale_type_z0 = source\n"
               "just words\n");
    ASSERT_NE(r.p, nullptr) << r.err;
    ASSERT_EQ(r.p->pass_count, 2);
    // Keys count passes from 0 but the array counts from 1, so "shader0" lands in passes[1] and
    // "shader1" in passes[2].
    const ShaderPass& a = r.p->passes[1];
    const ShaderPass& b = r.p->passes[2];
    EXPECT_STREQ(a.shader_path, "_passes/a b.glsl");
    EXPECT_STREQ(b.shader_path, "b.glsl");
    EXPECT_EQ(a.filter, GL_LINEAR);
    EXPECT_EQ(b.filter, GL_NEAREST) << "an unrecognised word is nearest";
    // The value was written "Viewport", so words match regardless of case. The key without an axis
    // suffix sets both axes, as scale0 does for the two factors below.
    EXPECT_EQ(a.scale_type_x, SCALE_VIEWPORT);
    EXPECT_EQ(a.scale_type_y, SCALE_VIEWPORT);
    EXPECT_EQ(b.scale_type_x, SCALE_ABSOLUTE);
    EXPECT_EQ(b.scale_type_y, SCALE_SOURCE);
    EXPECT_FLOAT_EQ(a.scale_x, 0.5f);
    EXPECT_FLOAT_EQ(a.scale_y, 0.5f);
    EXPECT_FLOAT_EQ(b.scale_x, 320.0f);
    EXPECT_FLOAT_EQ(b.scale_y, 2.0f);
    EXPECT_EQ(a.wrap_mode, GL_CLAMP_TO_EDGE) << "\"clamp\" must be a mode the core profile has";
    EXPECT_EQ(b.wrap_mode, GL_REPEAT);
    EXPECT_FALSE(a.mipmap_input);
    EXPECT_TRUE(b.mipmap_input);
    EXPECT_TRUE(a.float_framebuffer);
    EXPECT_TRUE(b.srgb_framebuffer);
    EXPECT_EQ(b.frame_count_mod, 3);
    EXPECT_EQ(a.frame_count_mod, 0);
    EXPECT_TRUE(has(r.err, ":19: Unknown key 'shader2'")) << "pass index beyond the count: " << r.err;
    EXPECT_TRUE(has(r.err, ":20: Unknown key 'scale_type_z0'")) << r.err;
    EXPECT_TRUE(has(r.err, ":21: Expecting key=value")) << r.err;
    EXPECT_FALSE(has(r.err, "alias0")) << "alias is accepted silently";
}

TEST(ShaderPresetText, DefaultsOfAPassWithoutKeys) {
    std::string dir = scratch_dir("preset_defaults");
    Parsed r;
    parse_text(&r, dir, "p.glslp", "shaders = 1\n");
    ASSERT_NE(r.p, nullptr);
    const ShaderPass& a = r.p->passes[1];
    // The preset itself still parses when a pass has no source; the missing shader0 is an error of
    // shader_preset_load, which CompileErrorFailsTheLoadWithItsLog covers.
    EXPECT_EQ(a.shader_path, nullptr);
    EXPECT_EQ(a.scale_type_x, SCALE_UNSET);
    EXPECT_FLOAT_EQ(a.scale_x, 1.0f);
    EXPECT_EQ(a.wrap_mode, GL_CLAMP_TO_BORDER);
    // Zero is neither GL_NEAREST nor GL_LINEAR: an absent filter key stays distinguishable from an
    // unrecognised word, which yields GL_NEAREST in PassKeys.
    EXPECT_EQ(a.filter, 0);
}

TEST(ShaderPresetText, TexturesAndParameters) {
    std::string dir = scratch_dir("preset_luts");
    Parsed r;
    parse_text(&r, dir, "p.glslp",
               "shaders = 1\n"
               "shader0 = a.glsl\n"
               "gamma = 2.0\n"
               "textures = mask; grain;t3;t4;t5;t6;t7;t8;t9;t10;t11\n"
               "mask = masks/mask.png\n"
               "mask_wrap_mode = repeat\n"
               "mask_linear = true\n"
               "mask_mipmap = true\n"
               "grain = /abs/grain.png\n"
               "textures = other\n"
               "parameters = gamma;strength\n"
               "gamma = 2.5\n");
    ASSERT_NE(r.p, nullptr) << r.err;
    std::vector<const ShaderLut*> luts;
    // The list is walked into a vector so that entries can be checked by position; the nodes still
    // belong to the preset and must not be used after r goes away.
    for (const ShaderLut* l = r.p->luts; l; l = l->next) luts.push_back(l);
    ASSERT_EQ(luts.size(), 10u) << "names past the tenth are dropped";
    EXPECT_STREQ(luts[0]->name, "mask");
    EXPECT_STREQ(luts[1]->name, "grain") << "names lose their leading blanks";
    EXPECT_STREQ(luts[9]->name, "t10");
    EXPECT_STREQ(luts[0]->path, "masks/mask.png");
    EXPECT_EQ(luts[0]->wrap_mode, GL_REPEAT);
    EXPECT_EQ(luts[0]->filter, GL_LINEAR);
    EXPECT_TRUE(luts[0]->mipmap);
    // "t3" was named but given no keys, so it shows the defaults of a lookup texture: no path,
    // nearest filtering, clamp to border.
    EXPECT_EQ(luts[2]->path, nullptr);
    EXPECT_EQ(luts[2]->filter, GL_NEAREST);
    EXPECT_EQ(luts[2]->wrap_mode, GL_CLAMP_TO_BORDER);
    EXPECT_TRUE(has(r.err, ":3: Unknown key 'gamma'")) << "a value before the parameters line: " << r.err;
    EXPECT_TRUE(has(r.err, ":10: Unknown key 'textures'")) << "a second textures line: " << r.err;

    ShaderParameter* g = shader_parameter_find(r.p, "gamma");
    ShaderParameter* s = shader_parameter_find(r.p, "strength");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(g->overridden);
    EXPECT_FLOAT_EQ(g->value, 2.5f);
    EXPECT_FALSE(s->overridden);
    EXPECT_EQ(r.p->parameters, g) << "parameters keep the order of first mention";

    // Relative values are joined to the preset's folder; absolute ones are used as they are.
    char* rel = shader_preset_join(r.p, luts[0]->path);
    // Each joined path is a separate heap string, for absolute paths too, and the caller releases
    // it with free.
    char* abs = shader_preset_join(r.p, luts[1]->path);
    EXPECT_EQ(std::string(rel), dir + "/masks/mask.png");
    EXPECT_STREQ(abs, "/abs/grain.png");
    free(rel);
    free(abs);
}

// A path ending in .glsl is not parsed as a preset; the file becomes the single pass. Its
// shader_path is the path exactly as given, so shader_preset_join must return it unchanged, or the
// folder would be prefixed twice.
TEST(ShaderPresetText, GlslPathIsItsOwnOnePassPreset) {
    std::string dir = scratch_dir("preset_glsl");
    std::string path = dir + "/direct.glsl";
    write_text(path, "void main() {}\n");
    ShaderPreset* p = shader_preset_parse(path.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pass_count, 1);
    EXPECT_STREQ(p->passes[1].shader_path, path.c_str());
    EXPECT_EQ(p->passes[1].scale_type_x, SCALE_UNSET) << "drawn straight into the rectangle";
    char* joined = shader_preset_join(p, "direct.glsl");
    EXPECT_STREQ(joined, "direct.glsl") << "no directory join for a single source";
    free(joined);
    shader_preset_free(p);
}

// Input size, viewport size and expected pass size for one set of scale keys. The keys are
// appended to a one-pass preset, so the pass under test is the last one as well.
struct SizeCase {
    const char* keys;
    int in_w, in_h, vw, vh;
    int expect_w, expect_h;
    const char* why;
};
// The size per axis is factor times base: the input for source, the viewport for viewport, and for
// absolute the factor is the size itself. In the mixed case the width is 256 * 1.5 = 384, while
// the height has no factor, keeps the default 1 and takes the viewport's 700.
const SizeCase k_sizes[] = {
    {"", 256, 224, 800, 700, 800, 700, "unset on the last pass: the viewport"},
    {"scale_type0 = viewport\nscale0 = 0.5\n", 256, 224, 800, 700, 400, 350, "half the viewport"},
    {"scale_type0 = source\nscale0 = 2\n", 256, 224, 800, 700, 512, 448, "twice the input"},
    {"scale_type0 = absolute\nscale_x0 = 320\nscale_y0 = 240\n", 256, 224, 800, 700, 320, 240, "fixed"},
    {"scale_type_x0 = source\nscale_type_y0 = viewport\nscale_x0 = 1.5\n", 256, 224, 800, 700, 384, 700,
     "axes apart"},
    {"scale_type0 = viewport\nscale0 = 0.333\n", 256, 224, 100, 100, 33, 33, "truncated, not rounded"},
};

TEST(ShaderPresetText, PassSizes) {
    std::string dir = scratch_dir("preset_sizes");
    for (const SizeCase& c : k_sizes) {
        Parsed r;
        parse_text(&r, dir, "p.glslp", std::string("shaders = 1\nshader0 = a.glsl\n") + c.keys);
        ASSERT_NE(r.p, nullptr) << c.why;
        uint16_t w = 0, h = 0;
        // The pass number counts from 1 here too, and the sizes come back through 16-bit outputs.
        shader_pass_size(r.p, 1, c.in_w, c.in_h, c.vw, c.vh, &w, &h);
        EXPECT_EQ(w, c.expect_w) << c.why;
        EXPECT_EQ(h, c.expect_h) << c.why;
    }
    // A pass before the last with no scale type is sized like its input.
    Parsed two;
    parse_text(&two, dir, "p.glslp", "shaders = 2\nshader0 = a.glsl\nshader1 = b.glsl\n");
    ASSERT_NE(two.p, nullptr);
    uint16_t w = 0, h = 0;
    // The same missing scale type that gave 800 x 700 on a last pass gives 256 x 224 here, so the
    // result depends on the position in the chain and not on the keys alone.
    shader_pass_size(two.p, 1, 256, 224, 800, 700, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 224);
}

// Builds the string from pointer and length, so the comparison covers exactly the bytes that were
// read and needs no terminator in the buffer.
std::string source_of(ByteBuffer* b) { return std::string(reinterpret_cast<const char*>(b->data), b->length); }

TEST(ShaderPresetSource, IncludesAndParameterPragmas) {
    std::string dir = scratch_dir("preset_source");
    std::filesystem::create_directories(dir + "/inc");
    write_text(dir + "/main.glsl",
               "  #pragma parameter strength \"Strength of it\" 0.25 0.0 2.0\n"
               "\t#include \"inc/common.glsl\"\n"
               "float main_line;\n");
    // The unquoted "deeper.glsl" is found in inc/, so an include resolves against the folder of
    // the file that contains it, not against the main source.
    write_text(dir + "/inc/common.glsl",
               "#pragma parameter gamma \"Gamma\" 2.2 1.0 3.0\n#include deeper.glsl\nfloat common_line;\n");
    // Has no final newline on purpose: the expected output shows one after it, without which the
    // next line would run on into this one.
    write_text(dir + "/inc/deeper.glsl", "float deeper_line;");
    Parsed r;
    parse_text(&r, dir, "p.glslp", "shaders = 1\nshader0 = main.glsl\nparameters = gamma\ngamma = 9\n");
    ASSERT_NE(r.p, nullptr);
    ByteBuffer out = {};
    shader_source_read(r.p, (dir + "/main.glsl").c_str(), &out);
    EXPECT_EQ(source_of(&out), "float deeper_line;\nfloat common_line;\nfloat main_line;\n");
    byte_buffer_free(&out);
    ShaderParameter* s = shader_parameter_find(r.p, "strength");
    ShaderParameter* g = shader_parameter_find(r.p, "gamma");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(s->value, 0.25f);
    EXPECT_FLOAT_EQ(s->min, 0.0f);
    EXPECT_FLOAT_EQ(s->max, 2.0f);
    EXPECT_FLOAT_EQ(g->value, 9.0f) << "the preset's value stays";
    EXPECT_FLOAT_EQ(g->min, 1.0f);
    EXPECT_FLOAT_EQ(g->max, 3.0f);
}

TEST(ShaderPresetSource, SelfIncludeStopsAtTheDepthLimit) {
    std::string dir = scratch_dir("preset_loop");
    write_text(dir + "/loop.glsl", "float x;\n#include loop.glsl\n");
    Parsed r;
    parse_text(&r, dir, "p.glslp", "shaders = 1\nshader0 = loop.glsl\n");
    ASSERT_NE(r.p, nullptr);
    ByteBuffer out = {};
    testing::internal::CaptureStderr();
    shader_source_read(r.p, (dir + "/loop.glsl").c_str(), &out);
    std::string err = testing::internal::GetCapturedStderr();
    std::string text = source_of(&out);
    byte_buffer_free(&out);
    // Each copy of the file that gets read contributes one "float x;" line, so newlines count
    // reads: the first file plus one for each permitted level of nesting.
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines, static_cast<size_t>(SHADER_INCLUDE_DEPTH + 1));
    EXPECT_TRUE(has(err, "Include depth")) << err;
    EXPECT_TRUE(has(err, "loop.glsl")) << err;
}

// Four self-includes per file, nested to the depth limit, would be 4^17
// reads: the per-source budget stops it after SHADER_SOURCE_FILES files.
TEST(ShaderPresetSource, RepeatedIncludesStopAtTheFileBudget) {
    std::string dir = scratch_dir("preset_fan");
    write_text(dir + "/fan.glsl", "x;\n#include fan.glsl\n#include fan.glsl\n#include fan.glsl\n#include fan.glsl\n");
    Parsed r;
    parse_text(&r, dir, "p.glslp", "shaders = 1\nshader0 = fan.glsl\n");
    ASSERT_NE(r.p, nullptr);
    ByteBuffer out = {};
    testing::internal::CaptureStderr();
    shader_source_read(r.p, (dir + "/fan.glsl").c_str(), &out);
    std::string err = testing::internal::GetCapturedStderr();
    std::string text = source_of(&out);
    byte_buffer_free(&out);
    // As each read emits one "x;" line, the newline count equals the number of files read and must
    // match the budget exactly.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), static_cast<size_t>(SHADER_SOURCE_FILES));
    // The number is spelled out in the expected message, so a change to SHADER_SOURCE_FILES has to
    // be made here too.
    EXPECT_TRUE(has(err, "Shader source past 256 files")) << err;
    // The first and the last occurrence being the same position means one report. The comparison
    // would also hold with no report, since both searches then give npos, so it depends on the
    // check above it.
    EXPECT_EQ(err.find("Shader source past"), err.rfind("Shader source past")) << "reported once";
}

// Scale factors and parameter values become pass sizes and uniforms:
// anything not finite, not above zero or absurdly large is refused with its
// line and the previous value kept.
TEST(ShaderPresetText, UnusableNumbersAreRefusedWithTheirLine) {
    std::string dir = scratch_dir("preset_numbers");
    write_text(dir + "/a.glsl", "#pragma parameter P \"p\" nan 0 1\n#pragma parameter Q \"q\" 0.5 0 1\nvoid f();\n");
    Parsed r;
    parse_text(&r, dir, "p.glslp",
               "shaders = 1\nshader0 = a.glsl\nscale0 = inf\nscale_x0 = nan\nscale_y0 = 1e40\nscale0 = -2\n"
               "scale0 = 0\nparameters = Q\nQ = inf\n");
    ASSERT_NE(r.p, nullptr) << r.err;
    for (int line : {3, 4, 5, 6, 7, 9})
        EXPECT_TRUE(has(r.err, ":" + std::to_string(line) + ": '")) << "line " << line << ": " << r.err;
    // Five bad assignments have hit the two axes by now, and both still hold the default of 1.
    EXPECT_FLOAT_EQ(r.p->passes[1].scale_x, 1.0f);
    EXPECT_FLOAT_EQ(r.p->passes[1].scale_y, 1.0f);
    ByteBuffer out = {};
    testing::internal::CaptureStderr();
    shader_source_read(r.p, (dir + "/a.glsl").c_str(), &out);
    std::string err = testing::internal::GetCapturedStderr();
    byte_buffer_free(&out);
    EXPECT_TRUE(has(err, "parameter 'P' has a value that is not a finite number")) << err;
    EXPECT_EQ(shader_parameter_find(r.p, "P"), nullptr);
    ASSERT_NE(shader_parameter_find(r.p, "Q"), nullptr);
    EXPECT_TRUE(std::isfinite(shader_parameter_find(r.p, "Q")->value));
}

TEST(ShaderPresetSource, MissingIncludeIsReported) {
    std::string dir = scratch_dir("preset_noinc");
    write_text(dir + "/a.glsl", "#include \"gone.glsl\"\nfloat a;\n");
    Parsed r;
    parse_text(&r, dir, "p.glslp", "shaders = 1\nshader0 = a.glsl\n");
    ASSERT_NE(r.p, nullptr);
    ByteBuffer out = {};
    testing::internal::CaptureStderr();
    shader_source_read(r.p, (dir + "/a.glsl").c_str(), &out);
    std::string err = testing::internal::GetCapturedStderr();
    // The failed include contributes no text, and reading goes on with the line after it.
    EXPECT_EQ(source_of(&out), "float a;\n");
    EXPECT_TRUE(has(err, "Unable to read file '" + dir + "/gone.glsl'")) << err;
    byte_buffer_free(&out);
}

// --- running presets in a GL context ---------------------------------------------------

bool display_required() {
    const char* v = std::getenv("ZEP_REQUIRE_DISPLAY");
    return v && v[0] && v[0] != '0';
}

// Holds one hidden window and one GL 3.3 core context for the whole suite, since creating them for
// each test would be slow. Tests share that context and its state, so each one deletes the
// textures, targets and presets it makes.
class GlChain : public ::testing::Test {
protected:
    static SDL_Window* s_window;
    static SDL_GLContext s_ctx;
    // Empty means the context is usable. Otherwise it holds the reason, recorded once by the suite
    // setup and reported by SetUp for each test.
    static std::string s_skip;

    static void SetUpTestSuite() {
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            s_skip = std::string("no display: ") + SDL_GetError();
            return;
        }
        // The attributes apply to windows created afterwards, so they must be set before
        // SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        s_window = SDL_CreateWindow("zep presets", 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (s_window) s_ctx = SDL_GL_CreateContext(s_window);
        // SDL makes a new context current when it creates it, which the loader needs in order to
        // look up functions. The order of the condition keeps the loader from running without a
        // context.
        if (!s_ctx || !gl_loader_load()) s_skip = std::string("no OpenGL 3.3: ") + SDL_GetError();
    }
    static void TearDownTestSuite() {
        // The context goes before the window it was created for. Both are null when the setup
        // stopped early.
        if (s_ctx) SDL_GL_DestroyContext(s_ctx);
        if (s_window) SDL_DestroyWindow(s_window);
        SDL_Quit();
    }
    void SetUp() override {
        if (!s_skip.empty()) {
            // FAIL and GTEST_SKIP both return from SetUp, and GoogleTest then leaves out the test
            // body, so no GL function is called without a context.
            if (display_required()) FAIL() << s_skip;
            GTEST_SKIP() << s_skip;
        }
        presenter_configure("", 1, 0);
    }

    // A render target of w x h RGBA8 that stands in for the window.
    struct Target {
        GLuint fb = 0, tex = 0;
        int w = 0, h = 0;
    };
    static Target make_target(int w, int h) {
        Target t;
        t.w = w;
        t.h = h;
        g_gl.GenTextures(1, &t.tex);
        g_gl.BindTexture(GL_TEXTURE_2D, t.tex);
        // Allocates storage without contents; pixels are undefined until render clears them. No
        // filter is set, since the texture is only drawn into and read back, not sampled.
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g_gl.GenFramebuffers(1, &t.fb);
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, t.fb);
        g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
        return t;
    }
    static void free_target(Target* t) {
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        g_gl.DeleteFramebuffers(1, &t->fb);
        g_gl.DeleteTextures(1, &t->tex);
    }
    // Row 0 is the bottom row of the target, as GL counts.
    static std::vector<uint8_t> read_target(const Target& t) {
        std::vector<uint8_t> px(static_cast<size_t>(t.w) * t.h * 4);
        // Binds the target again because the chain may draw through framebuffers of its own.
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, t.fb);
        // Four bytes per pixel make each row a multiple of 4, so the rows come back without
        // padding and can be indexed as (y * w + x) * 4.
        g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        g_gl.ReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Uploads the frame the way the presenter does.
    static void upload(TextureSlot* slot, const std::vector<uint32_t>& frame, int w, int h) {
        // Works from a zeroed slot: the first call creates the texture, and as the stored size 0 x
        // 0 matches no frame, storage is allocated below. Later frames of the same size just
        // replace the pixels. The caller deletes the texture.
        if (!slot->texture) g_gl.GenTextures(1, &slot->texture);
        g_gl.BindTexture(GL_TEXTURE_2D, slot->texture);
        g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (slot->width == w && slot->height == h) {
            // BGRA with the packed reversed type reads each pixel as one 32-bit word 0xAARRGGBB
            // whatever the byte order of the machine, which is how the frame builders compose
            // their values.
            g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
        } else {
            slot->width = static_cast<uint16_t>(w);
            slot->height = static_cast<uint16_t>(h);
            g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, frame.data());
        }
    }
    // Loads a preset with its diagnostics captured, so expected errors stay out of the test log.
    // It replaces *err on each call, even with an empty string, so one variable can serve several
    // loads. A non-null result belongs to the caller.
    static ShaderPreset* load(const std::string& path, std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        ShaderPreset* p = shader_preset_load(path.c_str());
        std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        return p;
    }
    // One frame through the chain into the whole target, as the presenter
    // calls it (a vertex array bound).
    static void render(ShaderPreset* p, TextureSlot* src, const Target& t) {
        GLuint vao = 0;
        g_gl.GenVertexArrays(1, &vao);
        // A core profile context refuses to draw while no vertex array is bound; a throwaway one
        // does, and it is removed again after the frame.
        g_gl.BindVertexArray(vao);
        g_gl.BindFramebuffer(GL_FRAMEBUFFER, t.fb);
        // Clearing to opaque black first makes pixels that the chain fails to cover show up as
        // wrong instead of holding leftovers.
        g_gl.ClearColor(0, 0, 0, 1);
        g_gl.Clear(GL_COLOR_BUFFER_BIT);
        shader_preset_render(p, src, 0, 0, t.w, t.h);
        g_gl.BindVertexArray(0);
        g_gl.DeleteVertexArrays(1, &vao);
    }
};
SDL_Window* GlChain::s_window = nullptr;
SDL_GLContext GlChain::s_ctx = nullptr;
std::string GlChain::s_skip;

// --- CPU references of the stock passes ----------------------------------------------

struct Rgb {
    double r, g, b;
};

// The source frame as the texture holds it, with the border black.
struct RefTexture {
    const std::vector<uint32_t>* px;
    int w, h;
    Rgb texel(int x, int y) const {
        // Outside coordinates give black, like GL_CLAMP_TO_BORDER with the default border colour,
        // the wrap mode a pass has without a key.
        if (x < 0 || y < 0 || x >= w || y >= h) return {0, 0, 0};
        uint32_t v = (*px)[static_cast<size_t>(y) * w + x];
        return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
    }
    Rgb nearest(double s, double t) const {
        // Uses floor because a cast truncates toward zero. One texel left of the first column, s *
        // w may be -0.75: floor gives -1 and so the border, where a cast would give 0 and the
        // picture.
        return texel(static_cast<int>(std::floor(s * w)), static_cast<int>(std::floor(t * h)));
    }
    Rgb linear(double s, double t) const {
        // Texel centres lie at half coordinates, hence the shift by 0.5. At s * w = 0.5, u is 0
        // and texel 0 counts fully; at s * w = 1.0, u is 0.5 and texels 0 and 1 count half each.
        double u = s * w - 0.5, v = t * h - 0.5;
        int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        double fx = u - x0, fy = v - y0;
        Rgb a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
        auto mix2 = [&](double p, double q, double r2, double s2) {
            return (p * (1 - fx) + q * fx) * (1 - fy) + (r2 * (1 - fx) + s2 * fx) * fy;
        };
        return {mix2(a.r, b.r, c.r, d.r), mix2(a.g, b.g, c.g, d.g), mix2(a.b, b.b, c.b, d.b)};
    }
};

// This and the three helpers below follow the GLSL built-ins, so the reference formulas can be
// written like shader code. As in GLSL, mix does not limit t, and fract goes through floor, so
// fract(-0.25) is 0.75.
double smoothstep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
double mix(double a, double b, double t) { return a + (b - a) * t; }
double fract(double x) { return x - std::floor(x); }
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

using Reference = Rgb (*)(const RefTexture& tex, double s, double t);

// Multiplies the filtered colour by a scan line factor that depends on the position inside the
// source row, a column mask and a gain per channel. At three output rows per source row, y takes
// 1/6, 1/2 and 5/6, which gives scan factors of 0.72, 1.08 and about 0.77: one bright line between
// two dim ones.
Rgb ref_crt(const RefTexture& tex, double s, double t) {
    Rgb c = tex.linear(s, t);
    double y = fract(t * tex.h);
    double scan = mix(0.72, 1.08, smoothstep(0.18, 0.50, y) * (1 - smoothstep(0.55, 0.92, y)));
    // At one output pixel per texel, s * w is 0.5, 1.5, 2.5, 3.5 and triad_x is 0.375, 0.125,
    // 0.875, 0.625. So one column in four falls under 0.33 and gets 1.04, the others 0.92.
    double triad_x = fract(s * tex.w * 0.75);
    double mask = mix(0.92, 1.04, 0.33 >= triad_x ? 1.0 : 0.0);
    return {clamp01(c.r * 1.05 * scan * mask), clamp01(c.g * 1.00 * scan * mask), clamp01(c.b * 0.94 * scan * mask)};
}

// Darkens by the distance to the nearest cell edge. With five pixels per cell, the outermost sits
// 0.1 from the edge and gets a factor of about 0.65, the next 0.3 and about 1.02, and the middle
// one the full 1.05.
Rgb ref_lcd(const RefTexture& tex, double s, double t) {
    Rgb c = tex.nearest(s, t);
    double cx = fract(s * tex.w), cy = fract(t * tex.h);
    double inside = std::min(std::min(cx, 1 - cx), std::min(cy, 1 - cy));
    double k = mix(0.55, 1.05, smoothstep(0.0, 0.35, inside));
    return {clamp01(c.r * k), clamp01(c.g * k), clamp01(c.b * k)};
}

Rgb ref_sharp(const RefTexture& tex, double s, double t) {
    double dx = 1.0 / tex.w, dy = 1.0 / tex.h;
    Rgb c = tex.nearest(s, t);
    Rgb l = tex.nearest(s - dx, t), r = tex.nearest(s + dx, t), u = tex.nearest(s, t - dy), d = tex.nearest(s, t + dy);
    auto one = [](double cc, double a, double b, double e, double f) {
        double blur = (a + b + e + f) * 0.25;
        return clamp01(cc + (cc - blur) * 0.35);
    };
    return {one(c.r, l.r, r.r, u.r, d.r), one(c.g, l.g, r.g, u.g, d.g), one(c.b, l.b, r.b, u.b, d.b)};
}

// Blends three texels horizontally with weights that add up to 1 (0.18 + 0.64 + 0.18), so a flat
// area changes only by the gain per channel: red up, blue down.
Rgb ref_warm(const RefTexture& tex, double s, double t) {
    double dx = 1.0 / tex.w;
    Rgb c = tex.linear(s, t), l = tex.linear(s - dx, t), r = tex.linear(s + dx, t);
    return {clamp01((0.18 * l.r + 0.64 * c.r + 0.18 * r.r) * 1.06),
            clamp01((0.18 * l.g + 0.64 * c.g + 0.18 * r.g) * 1.01),
            clamp01((0.18 * l.b + 0.64 * c.b + 0.18 * r.b) * 0.92)};
}

// Busy but not jumpy between neighbours, so that bilinear weights rounded by
// the GPU stay far below one step of 1/255.
std::vector<uint32_t> smooth_frame(int w, int h) {
    std::vector<uint32_t> f(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto ch = [&](double ph) {
                // The sine keeps each channel between about 7 and 248, so no value spills into the
                // next channel when shifted. Neighbouring texels differ by at most about 44 steps
                // across (120 * 0.37) and 28 down (120 * 0.23).
                return static_cast<uint32_t>(std::lround(127.5 + 120 * std::sin(x * 0.37 + y * 0.23 + ph)));
            };
            f[static_cast<size_t>(y) * w + x] = 0xFF000000u | ch(0) << 16 | ch(2.1) << 8 | ch(4.2);
        }
    return f;
}

// Any value next to any value: only for passes that sample texel centres.
std::vector<uint32_t> noisy_frame(int w, int h) {
    std::vector<uint32_t> f(static_cast<size_t>(w) * h);
    // Fixed seed of a xorshift generator, so each run sees the same picture. The state must not be
    // zero, because shifts and xors would then give zero for ever.
    uint32_t s = 0x9E3779B9u;
    for (uint32_t& v : f) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Only the low 24 bits become colour; alpha is forced opaque.
        v = 0xFF000000u | (s & 0xFFFFFF);
    }
    return f;
}

struct StockCase {
    const char* preset;
    Reference ref;
    bool smooth_input;  // the pass filters linearly between texels
    int out_w, out_h;   // target size for a 256 x 224 frame
    const char* why;
};
// The target sizes are whole multiples of the 256 x 224 frame: 1 x 3, 5 x 5, 2 x 2 and 1 x 1. With
// pixels sampled at their centres, the nearest lookups stay off texel boundaries, where GPU and
// CPU could round to different texels.
const StockCase k_stock[] = {
    {"crt-soft.glslp", ref_crt, true, 256, 672, "scan lines at three rows per source row"},
    {"lcd-grid.glslp", ref_lcd, false, 1280, 1120, "five pixels per cell so the grid edges show"},
    {"sharp.glslp", ref_sharp, false, 512, 448, "neighbours one texel away, edges on the border"},
    {"warm-composite.glslp", ref_warm, false, 256, 224, "texel centres: exact horizontal blend"},
};

// Runs each stock preset over a generated frame and compares each output pixel with its CPU
// reference, allowing one step of 1/255 for rounding. A deliberate change to a stock shader's
// formula has to be repeated in its reference.
TEST_F(GlChain, StockPresetsMatchTheirFormulas) {
    for (const StockCase& c : k_stock) {
        SCOPED_TRACE(c.preset);
        std::string err;
        ShaderPreset* p = load(std::string(ZEP_SOURCE_DIR) + "/assets/shaders/" + c.preset, &err);
        ASSERT_NE(p, nullptr) << err;
        // The ring costs a texture per frame of depth; a stock preset must not ask for one.
        EXPECT_EQ(p->history_depth, 0);
        std::vector<uint32_t> frame = c.smooth_input ? smooth_frame(256, 224) : noisy_frame(256, 224);
        TextureSlot src = {};
        upload(&src, frame, 256, 224);
        Target t = make_target(c.out_w, c.out_h);
        render(p, &src, t);
        std::vector<uint8_t> got = read_target(t);
        RefTexture tex = {&frame, 256, 224};
        int worst = 0, bad = 0;
        for (int py = 0; py < t.h; ++py)
            for (int px = 0; px < t.w; ++px) {
                // The last pass shows the frame's first row at the top.
                double s = (px + 0.5) / t.w, tt = 1.0 - (py + 0.5) / t.h;
                // tt runs against py: the bottom row, py = 0, has tt close to 1 and so belongs to
                // the frame's last row.
                Rgb e = c.ref(tex, s, tt);
                const uint8_t* g = &got[(static_cast<size_t>(py) * t.w + px) * 4];
                int d = std::max({std::abs(g[0] - static_cast<int>(std::lround(e.r * 255))),
                                  std::abs(g[1] - static_cast<int>(std::lround(e.g * 255))),
                                  std::abs(g[2] - static_cast<int>(std::lround(e.b * 255)))});
                worst = std::max(worst, d);
                // Reports the first five bad pixels in detail. The maximum is still taken over the
                // whole image, so the check after the loops sees the largest error.
                if (d > 1 && bad++ < 5)
                    ADD_FAILURE() << c.why << ": pixel " << px << "," << py << " got " << int(g[0]) << " "
                                  << int(g[1]) << " " << int(g[2]) << " expected " << e.r * 255 << " " << e.g * 255
                                  << " " << e.b * 255;
            }
        EXPECT_LE(worst, 1) << c.why;
        free_target(&t);
        g_gl.DeleteTextures(1, &src.texture);
        shader_preset_free(p);
    }
}

// The grid itself, whatever formula draws it: at three window pixels per
// game pixel, each cell's centre pixel is lit and the eight around it, on
// the cell's edges, are darker, so a flat picture shows gaps between its
// pixels rather than one darker tone.
TEST_F(GlChain, LcdGridDrawsGapsBetweenPixelsAtScaleThree) {
    std::string err;
    ShaderPreset* p = load(std::string(ZEP_SOURCE_DIR) + "/assets/shaders/lcd-grid.glslp", &err);
    ASSERT_NE(p, nullptr) << err;
    std::vector<uint32_t> frame(256 * 224, 0xFF808080u);
    TextureSlot src = {};
    upload(&src, frame, 256, 224);
    Target t = make_target(256 * 3, 224 * 3);
    render(p, &src, t);
    std::vector<uint8_t> got = read_target(t);
    // One channel is enough, since the source is a neutral grey of 128.
    auto green = [&](int x, int y) { return int(got[(static_cast<size_t>(y) * t.w + x) * 4 + 1]); };
    int failures = 0;
    for (int cy = 0; cy < 224 && failures < 5; ++cy)
        for (int cx = 0; cx < 256 && failures < 5; ++cx) {
            // Output pixel 3 * c + 1 is the middle of cell c. The cell pattern is symmetric, so it
            // does not matter that the rows count from the bottom. By the formula in ref_lcd the
            // centre is about 134 and the pixels beside it about 100.
            const int centre = green(cx * 3 + 1, cy * 3 + 1);
            // Compares with the brightest of the eight surrounding pixels, so one missing gap on
            // any side is enough to fail the cell.
            int brightest_edge = 0;
            for (int dy = 0; dy < 3; ++dy)
                for (int dx = 0; dx < 3; ++dx)
                    if (dx != 1 || dy != 1) brightest_edge = std::max(brightest_edge, green(cx * 3 + dx, cy * 3 + dy));
            // A step a person sees: more than a tenth of the grey itself.
            if (centre < brightest_edge + 13) {
                ADD_FAILURE() << "cell " << cx << "," << cy << ": centre " << centre << ", brightest edge "
                              << brightest_edge;
                ++failures;
            }
        }
    // The lit centre keeps the picture's brightness; the gaps do not go black.
    EXPECT_GE(green(1, 1), 128);
    EXPECT_GT(green(0, 0), 32);
    free_target(&t);
    g_gl.DeleteTextures(1, &src.texture);
    shader_preset_free(p);
}

// A pass that shows the frame three frames back.
TEST_F(GlChain, HistoryServesTheFrameItsDepthNames) {
    std::string dir = scratch_dir("preset_history");
    // One file holds both stages, told apart by whether VERTEX is defined. The fragment part names
    // Prev2Texture alone, so the output can come from nowhere but the history.
    write_text(dir + "/prev.glsl",
               "#if defined(VERTEX)\n"
               "in vec2 VertexCoord;\nin vec2 TexCoord;\nout vec2 uv;\n"
               "void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); uv = TexCoord; }\n"
               "#else\n"
               "uniform sampler2D Prev2Texture;\nin vec2 uv;\nout vec4 FragColor;\n"
               "void main() { FragColor = texture(Prev2Texture, uv); }\n"
               "#endif\n");
    write_text(dir + "/prev.glslp", "shaders = 1\nshader0 = prev.glsl\n");
    std::string err;
    ShaderPreset* p = load(dir + "/prev.glslp", &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_EQ(p->history_depth, 3) << "Prev2 is three frames deep";
    Target t = make_target(16, 16);
    TextureSlot src = {};
    std::vector<uint32_t> frame(16 * 16);
    for (int c = 0; c < 12; ++c) {
        // Frame c is a flat grey of 10 * (c + 1).
        std::fill(frame.begin(), frame.end(), 0xFF000000u | 0x010101u * static_cast<uint32_t>(10 * (c + 1)));
        upload(&src, frame, 16, 16);
        render(p, &src, t);
        std::vector<uint8_t> got = read_target(t);
        // Frames 0 to 2 have nothing three frames older and are not checked. Frame 3 must show
        // frame 0, grey 10; frame 11 must show frame 8, grey 90. Twelve frames take a ring of
        // three round several times, so wrapping is covered.
        if (c >= 3) {
            EXPECT_EQ(got[0], 10 * (c - 2)) << "frame " << c << " shows frame " << c - 3;
            // The opposite corner and another channel, to show that the old frame fills the whole
            // target.
            EXPECT_EQ(got[(16 * 16 - 1) * 4 + 2], 10 * (c - 2));
        }
    }
    EXPECT_EQ(p->frame_counter, 12u);
    free_target(&t);
    g_gl.DeleteTextures(1, &src.texture);
    shader_preset_free(p);
}

// The first pass reaches seven frames back (Prev6) and the second just one (Prev), so the deeper
// need must win even though it does not come last.
TEST_F(GlChain, DeepestHistoryOfAnyPassWins) {
    std::string dir = scratch_dir("preset_depth");
    const char* vs =
        "#if defined(VERTEX)\n"
        "in vec2 VertexCoord;\nin vec2 TexCoord;\nout vec2 uv;\n"
        "void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); uv = TexCoord; }\n"
        "#else\n";
    write_text(dir + "/a.glsl", std::string(vs) +
                                    "uniform sampler2D Texture;\nuniform sampler2D Prev6Texture;\nin vec2 uv;\n"
                                    "out vec4 FragColor;\n"
                                    "void main() { FragColor = 0.5 * (texture(Texture, uv) + texture(Prev6Texture, uv)); }\n"
                                    "#endif\n");
    write_text(dir + "/b.glsl", std::string(vs) +
                                    "uniform sampler2D Texture;\nuniform sampler2D PrevTexture;\nin vec2 uv;\n"
                                    "out vec4 FragColor;\n"
                                    "void main() { FragColor = texture(Texture, uv) + texture(PrevTexture, uv); }\n"
                                    "#endif\n");
    write_text(dir + "/d.glslp", "shaders = 2\nshader0 = a.glsl\nshader1 = b.glsl\n");
    std::string err;
    ShaderPreset* p = load(dir + "/d.glslp", &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_EQ(p->history_depth, 7);
    int ring = 0;
    // Counted straight after loading with no frame rendered, so the ring's textures have to be
    // created by the load itself.
    for (const TextureSlot& s : p->history) ring += s.texture != 0;
    EXPECT_EQ(ring, 7) << "one ring texture per frame of depth";
    shader_preset_free(p);
}

// Opening half of a test shader: the vertex stage and the #else that starts the fragment stage.
// Each user appends its fragment code and must close with #endif.
const char* k_flat_vs =
    "#if defined(VERTEX)\n"
    "in vec2 VertexCoord;\nin vec2 TexCoord;\nout vec2 uv;\n"
    "void main() { gl_Position = vec4(VertexCoord * 2.0 - 1.0, 0.0, 1.0); uv = TexCoord; }\n"
    "#else\n";

TEST_F(GlChain, GreyLookupTexturesReadAsRgba) {
    std::string dir = scratch_dir("preset_grey_lut");
    // Two pixels with one byte each; the second image below stores grey and alpha pairs, hence its
    // row stride of 4. Reading them as RGBA should repeat the grey in three channels and fill in
    // alpha 255 where the file has none.
    const uint8_t grey[2] = {50, 200};
    ASSERT_TRUE(stbi_write_png((dir + "/grey.png").c_str(), 2, 1, 1, grey, 2));
    const uint8_t grey_alpha[4] = {90, 128, 90, 128};
    ASSERT_TRUE(stbi_write_png((dir + "/ga.png").c_str(), 2, 1, 2, grey_alpha, 4));
    write_text(dir + "/lut.glsl", std::string(k_flat_vs) +
                                      "uniform sampler2D grey;\nuniform sampler2D ga;\nin vec2 uv;\n"
                                      "out vec4 FragColor;\n"
                                      "void main() { FragColor = uv.y > 0.5 ? texture(grey, vec2(uv.x, 0.5))\n"
                                      "                                     : texture(ga, vec2(uv.x, 0.5)); }\n"
                                      "#endif\n");
    write_text(dir + "/lut.glslp", "shaders = 1\nshader0 = lut.glsl\ntextures = grey;ga\ngrey = grey.png\nga = ga.png\n");
    std::string err;
    ShaderPreset* p = load(dir + "/lut.glslp", &err);
    ASSERT_NE(p, nullptr) << err;
    EXPECT_FALSE(has(err, "Unable to read PNG")) << err;
    // A 2 x 2 target puts uv.x at 0.25 and 0.75, the centres of the two image columns, so the
    // result does not depend on the filter.
    Target t = make_target(2, 2);
    TextureSlot src = {};
    std::vector<uint32_t> frame(4, 0xFF000000u);
    upload(&src, frame, 2, 2);
    render(p, &src, t);
    std::vector<uint8_t> got = read_target(t);
    // Row 1 (top, uv.y < 0.5 after the flip) samples the grey-alpha image, row 0 the grey one.
    const uint8_t expect_grey[2] = {50, 200};
    for (int x = 0; x < 2; ++x) {
        const uint8_t* g = &got[static_cast<size_t>(x) * 4];
        EXPECT_EQ(g[0], expect_grey[x]);
        EXPECT_EQ(g[1], expect_grey[x]);
        EXPECT_EQ(g[2], expect_grey[x]);
        EXPECT_EQ(g[3], 255) << "an opaque grey image";
        // The second row begins after two pixels, so its columns are pixels 2 and 3 of the buffer.
        const uint8_t* h = &got[static_cast<size_t>(2 + x) * 4];
        EXPECT_EQ(h[0], 90);
        EXPECT_EQ(h[2], 90);
        EXPECT_EQ(h[3], 128) << "grey-alpha keeps its alpha";
    }
    free_target(&t);
    g_gl.DeleteTextures(1, &src.texture);
    shader_preset_free(p);
}

TEST_F(GlChain, MissingLookupTextureIsAWarning) {
    std::string dir = scratch_dir("preset_missing_lut");
    write_text(dir + "/m.glsl", std::string(k_flat_vs) +
                                    "uniform sampler2D Texture;\nuniform sampler2D mask;\nin vec2 uv;\n"
                                    "out vec4 FragColor;\n"
                                    "void main() { FragColor = texture(Texture, uv) + texture(mask, uv); }\n"
                                    "#endif\n");
    write_text(dir + "/m.glslp", "shaders = 1\nshader0 = m.glsl\ntextures = mask\nmask = nowhere.png\n");
    std::string err;
    ShaderPreset* p = load(dir + "/m.glslp", &err);
    ASSERT_NE(p, nullptr) << "a missing lookup image does not stop the preset: " << err;
    EXPECT_TRUE(has(err, "Unable to read PNG '" + dir + "/nowhere.png'")) << err;
    Target t = make_target(4, 4);
    TextureSlot src = {};
    std::vector<uint32_t> frame(16, 0xFF204060u);
    upload(&src, frame, 4, 4);
    render(p, &src, t);
    std::vector<uint8_t> got = read_target(t);
    // The shader adds the mask sample to the frame, so an exact 0x20 also means that the absent
    // image contributes nothing to the colour.
    EXPECT_EQ(got[0], 0x20) << "the chain still draws the frame";
    EXPECT_EQ(got[2], 0x60);
    free_target(&t);
    g_gl.DeleteTextures(1, &src.texture);
    shader_preset_free(p);
}

TEST_F(GlChain, ParametersAreClampedAndReachTheShader) {
    std::string dir = scratch_dir("preset_params");
    write_text(dir + "/p.glsl", std::string(k_flat_vs) +
                                    "#pragma parameter level \"Level\" 0.25 0.0 0.5\n"
                                    "#pragma parameter other \"Other\" 0.75 0.0 1.0\n"
                                    "uniform float level;\nuniform float other;\nuniform vec2 OutputSize;\n"
                                    "out vec4 FragColor;\n"
                                    "void main() { FragColor = vec4(level, other, OutputSize.x / 255.0, 1.0); }\n"
                                    "#endif\n");
    // Extra preset lines and the bytes expected for them. The shader writes its uniforms out as
    // colour, which makes them readable: 0.25 gives 63.75, so 64, and 0.75 gives 191.25, so 191.
    struct Row {
        const char* extra;
        int level, other, output_w;
        const char* why;
    };
    const Row rows[] = {
        {"", 64, 191, 16, "pragma initial values; the pass fills the 16-pixel rectangle"},
        {"parameters = level\nlevel = 3\n", 128, 191, 16, "a preset value above the maximum is clamped"},
        {"parameters = level\nlevel = -1\n", 0, 191, 16, "below the minimum"},
        {"scale_type0 = viewport\nscale0 = 0.5\n", 64, 191, 8, "OutputSize halves, the drawing still covers all"},
    };
    for (const Row& r : rows) {
        // Each row rewrites the preset and loads it afresh, so no parameter value carries over
        // from the row before; the shader source stays the same.
        write_text(dir + "/p.glslp", std::string("shaders = 1\nshader0 = p.glsl\n") + r.extra);
        std::string err;
        ShaderPreset* p = load(dir + "/p.glslp", &err);
        ASSERT_NE(p, nullptr) << err;
        Target t = make_target(16, 16);
        TextureSlot src = {};
        std::vector<uint32_t> frame(16, 0xFF000000u);
        upload(&src, frame, 4, 4);
        render(p, &src, t);
        std::vector<uint8_t> got = read_target(t);
        // First and last pixel are opposite corners. Both must be drawn even where OutputSize is
        // 8, half of the 16-pixel target.
        for (size_t i : {size_t{0}, size_t{16 * 16 - 1}}) {
            // A tolerance of one, because 0.5 becomes 127.5 and may round either way. OutputSize.x
            // / 255 lands on a whole byte value and is compared exactly.
            EXPECT_NEAR(got[i * 4 + 0], r.level, 1) << r.why;
            EXPECT_NEAR(got[i * 4 + 1], r.other, 1) << r.why;
            EXPECT_EQ(got[i * 4 + 2], r.output_w) << r.why;
        }
        free_target(&t);
        g_gl.DeleteTextures(1, &src.texture);
        shader_preset_free(p);
    }
}

// Walks through the ways a load can fail: source that does not compile, passes without a source,
// and an empty source file. The result must be null in each case, so there is nothing to free.
TEST_F(GlChain, CompileErrorFailsTheLoadWithItsLog) {
    std::string dir = scratch_dir("preset_broken");
    write_text(dir + "/bad.glsl", "this is not glsl;\n");
    write_text(dir + "/bad.glslp", "shaders = 1\nshader0 = bad.glsl\n");
    std::string err;
    ShaderPreset* p = load(dir + "/bad.glslp", &err);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(has(err, "Error compiling vertex shader in file 'bad.glsl'")) << err;
    write_text(dir + "/none.glslp", "shaders = 2\nshader0 = bad.glsl\n");
    p = load(dir + "/none.glslp", &err);
    EXPECT_EQ(p, nullptr);
    write_text(dir + "/gap.glslp", "shaders = 1\n");
    p = load(dir + "/gap.glslp", &err);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(has(err, "shader0 attribute missing")) << err;
    write_text(dir + "/empty.glsl", "");
    write_text(dir + "/empty.glslp", "shaders = 1\nshader0 = empty.glsl\n");
    p = load(dir + "/empty.glslp", &err);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(has(err, "Couldn't read shader in file 'empty.glsl'")) << err;
}

}  // namespace
