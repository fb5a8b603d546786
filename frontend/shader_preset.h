// Multi-pass GLSL shader presets: a chain of 1..20 passes run between the
// uploaded frame texture and the window, with lookup textures, parameters and
// a history of earlier frames. The preset text format is "key = value" lines
// starting with "shaders = N"; a path ending in ".glsl" is a one-pass preset
// of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/gl_presenter.h"

struct ByteBuffer;

constexpr int SHADER_MAX_PASSES = 20;
constexpr int SHADER_MAX_LUTS = 10;
constexpr int SHADER_HISTORY = 8;       // ring slots
constexpr int SHADER_MAX_HISTORY = 7;   // deepest history a pass can read ("Prev6")
constexpr int SHADER_INCLUDE_DEPTH = 16;  // nested #include levels read
constexpr int SHADER_SOURCE_FILES = 256;  // files one pass's source reads, includes counted
constexpr uint64_t SHADER_SOURCE_BYTES = 16u << 20;  // bytes one pass's source reads
constexpr float SHADER_MAX_SCALE = 16384.0f;  // largest scale factor (or absolute size)

enum ShaderScaleType : uint8_t {
    SCALE_UNSET = 0,
    SCALE_SOURCE = 1,
    SCALE_VIEWPORT = 2,
    SCALE_ABSOLUTE = 3,
};

// Locations of one named input: <P>Texture, <P>InputSize, <P>TextureSize
// (uniforms) and <P>TexCoord (attribute); -1 when the program lacks one.
struct ShaderInputLocs {
    int32_t texture;
    int32_t input_size;
    int32_t texture_size;
    int32_t tex_coord;
};

struct ShaderPass {
    char* shader_path;      // as written in the preset
    uint8_t scale_type_x;   // ShaderScaleType
    uint8_t scale_type_y;
    bool float_framebuffer;
    bool srgb_framebuffer;
    bool mipmap_input;
    float scale_x;
    float scale_y;
    int32_t wrap_mode;      // GL enum for the pass's input
    int32_t frame_count_mod;  // 0 = none
    uint32_t program;
    uint32_t framebuffer;
    int32_t filter;         // 0 unset, GL_NEAREST or GL_LINEAR
    TextureSlot output;
    // Uniform and attribute locations.
    int32_t mvp;
    ShaderInputLocs input;  // the pass input (empty prefix)
    ShaderInputLocs orig;
    ShaderInputLocs prev[SHADER_MAX_HISTORY];        // "Prev", "Prev1" .. "Prev6"
    ShaderInputLocs pass_out[SHADER_MAX_PASSES];     // "Pass0" .. ; index 0 never bound
    ShaderInputLocs pass_prev[SHADER_MAX_PASSES];    // "PassPrev0" .. ; index 0 never bound
    int32_t output_size;
    int32_t frame_count;
    int32_t frame_direction;
    int32_t lut_tex_coord;
    int32_t vertex_coord;
    int32_t lut[SHADER_MAX_LUTS];
};

struct ShaderLut {
    ShaderLut* next;
    char* name;
    char* path;      // null until given
    int32_t filter;  // GL_NEAREST by default
    uint32_t texture;
    int32_t wrap_mode;
    bool mipmap;
};

struct ShaderParameter {
    ShaderParameter* next;
    char* name;
    bool overridden;  // the preset file set the value
    float value;
    float min;
    float max;
    int32_t location[SHADER_MAX_PASSES + 1];  // per pass 1..20
};

struct ShaderPreset {
    int32_t pass_count;
    ShaderPass* passes;  // pass_count + 1 entries; entry 0 stands for the source frame
    ShaderParameter* parameters;
    ShaderLut* luts;
    uint32_t quad_buffer;
    uint32_t frame_counter;
    int32_t history_depth;  // 0..7
    TextureSlot history[SHADER_HISTORY];
    char* path;          // the preset path as resolved (for messages and joins)
    bool single_source;  // a ".glsl" path given directly: its own one pass
};

// Loads and builds a preset; needs a current GL context. Null (messages
// printed) when it cannot be used.
ShaderPreset* shader_preset_load(const char* path);
void shader_preset_free(ShaderPreset* preset);
// Renders the chain from `source` into the bound framebuffer's rectangle and
// advances the history; `source` may come back holding another texture.
void shader_preset_render(ShaderPreset* preset, TextureSlot* source, int x, int y, int w, int h);

// Appends a source file with its #include lines expanded and its
// "#pragma parameter" lines taken into the preset's parameter list.
void shader_source_read(ShaderPreset* preset, const char* path, ByteBuffer* out);
// Compiles `text` as one stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER) and
// attaches it to the pass's program.
bool shader_compile(ShaderPass* pass, uint32_t stage, const char* text, size_t length);

// --- without GL -------------------------------------------------------------
// Reads the preset text (or the one-pass form of a ".glsl" path) into a
// preset with no GL objects. Null with the messages printed when the text is
// unusable. `shader_preset_free` releases it without touching GL.
ShaderPreset* shader_preset_parse(const char* path);
// The joined path of a shader or lookup-texture value (heap): relative values
// against the preset's directory, absolute values as they are.
char* shader_preset_join(const ShaderPreset* preset, const char* value);
ShaderParameter* shader_parameter_find(ShaderPreset* preset, const char* name);
// Size of pass `index` (1-based) for a viewport of vw x vh, from its input size.
void shader_pass_size(const ShaderPreset* preset, int index, int input_w, int input_h, int vw, int vh,
                      uint16_t* out_w, uint16_t* out_h);
