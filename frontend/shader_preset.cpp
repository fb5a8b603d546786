// Shader presets: reading the preset text, the pass sources with their
// includes and parameter declarations, compiling, and building the GL objects
// of the chain. Rendering is in shader_chain.cpp.
#include "frontend/shader_preset.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/gl_loader.h"
#include "frontend/lut_png.h"
#include "frontend/port_hooks.h"
#include "frontend/shader_preset_internal.h"
#include "frontend/text_file.h"


namespace {

char* dup_text(const char* s) {
    char* out = nullptr;
    text_replace_dup(&out, s);
    return out;
}

// The length test comes first so that the comparison cannot start before the text.
bool ends_with(const char* s, const char* suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && strcmp(s + n - m, suffix) == 0;
}

// N when `key` is `prefix` followed by nothing but decimal digits naming a
// pass below `count`; else -1.
int pass_key(const char* key, const char* prefix, int count) {
    const char* rest = text_skip_prefix(key, prefix);
    if (!rest || !*rest) return -1;
    long n = 0;
    for (const char* p = rest; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
        // Testing after every digit also keeps a long run of digits from overflowing n. With three
        // passes, shader12 is refused at its second digit.
        if (n >= count) return -1;
    }
    return static_cast<int>(n);
}

uint8_t scale_type_of(const char* v) {
    if (text_equal_nocase(v, "source")) return SCALE_SOURCE;
    if (text_equal_nocase(v, "viewport")) return SCALE_VIEWPORT;
    if (text_equal_nocase(v, "absolute")) return SCALE_ABSOLUTE;
    // An unset type scales by the input, or fills the viewport for the last pass.
    return SCALE_UNSET;
}

// "clamp" means edge clamping: the old GL_CLAMP mode does not exist in a core
// profile and would make the texture incomplete.
int32_t wrap_mode_of(const char* v) {
    if (text_equal_nocase(v, "repeat")) return GL_REPEAT;
    if (text_equal_nocase(v, "clamp_to_edge")) return GL_CLAMP_TO_EDGE;
    if (text_equal_nocase(v, "clamp")) return GL_CLAMP_TO_EDGE;
    // Unknown names get the same mode that init_passes sets as the default.
    return GL_CLAMP_TO_BORDER;
}

// Never gives 0, so even an explicit "false" counts as a choice and overrides the presenter's
// smoothing in the last pass.
int32_t filter_of(const char* v) { return parse_bool(v, nullptr) == 1 ? GL_LINEAR : GL_NEAREST; }

bool flag_of(const char* v) { return parse_bool(v, nullptr) == 1; }

void init_passes(ShaderPreset* p, int count) {
    p->pass_count = count;
    // One entry more than the passes: entry 0 stands for the source picture, and the passes are 1
    // to count. Zeroed memory leaves the filter and scale types unset.
    p->passes = static_cast<ShaderPass*>(calloc(static_cast<size_t>(count) + 1, sizeof(ShaderPass)));
    if (!p->passes) shader_fatal_oom();
    for (int i = 0; i <= count; ++i) {
        p->passes[i].scale_x = 1.0f;
        p->passes[i].scale_y = 1.0f;
        p->passes[i].wrap_mode = GL_CLAMP_TO_BORDER;
    }
}

// Returns the existing entry for a known name, so the preset and several pass sources can share
// one parameter. New entries go to the end of the list.
ShaderParameter* parameter_add(ShaderPreset* p, const char* name) {
    if (ShaderParameter* found = shader_parameter_find(p, name)) return found;
    ShaderParameter* n = static_cast<ShaderParameter*>(calloc(1, sizeof(ShaderParameter)));
    if (!n) shader_fatal_oom();
    n->name = dup_text(name);
    ShaderParameter** tail = &p->parameters;
    while (*tail) tail = &(*tail)->next;
    *tail = n;
    return n;
}

int lut_count(const ShaderPreset* p) {
    int n = 0;
    for (const ShaderLut* l = p->luts; l; l = l->next) ++n;
    return n;
}

// Appends, because a table's position in the list is its index in each pass's lut locations.
void lut_add(ShaderPreset* p, const char* name) {
    ShaderLut* n = static_cast<ShaderLut*>(calloc(1, sizeof(ShaderLut)));
    if (!n) shader_fatal_oom();
    n->name = dup_text(name);
    n->filter = GL_NEAREST;
    n->wrap_mode = GL_CLAMP_TO_BORDER;
    ShaderLut** tail = &p->luts;
    while (*tail) tail = &(*tail)->next;
    *tail = n;
}

// A scale factor the chain can size a pass with: finite, above zero and at
// most SHADER_MAX_SCALE (an absolute scale is a pixel count).
bool scale_of(const char* value, float* out) {
    char* end = nullptr;
    const float v = strtof(value, &end);
    // Text after the number is ignored, so "2.0x" reads as 2. On failure *out keeps its old value,
    // which apply_key relies on when it passes a pass's field directly.
    if (end == value || !std::isfinite(v) || v <= 0.0f || v > SHADER_MAX_SCALE) return false;
    *out = v;
    return true;
}

// A parameter value: any finite number.
bool parameter_value_of(const char* value, float* out) {
    char* end = nullptr;
    const float v = strtof(value, &end);
    if (!std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Neither KEY_UNKNOWN nor KEY_BAD_VALUE ends the reading of a preset; the caller reports the line
// and goes on.
enum KeyResult : uint8_t { KEY_APPLIED, KEY_UNKNOWN, KEY_BAD_VALUE };

// Applies one key of a preset whose pass count is known.
KeyResult apply_key(ShaderPreset* p, const char* key, char* value) {
    const int count = p->pass_count;
    ShaderPass* passes = p->passes + 1;  // pass N of the file is entry N + 1
    int n;
    // pass_key wants digits right after the prefix, so scale_type_x0 does not match scale_type and
    // the order of these tests does not matter.
    if ((n = pass_key(key, "filter_linear", count)) >= 0) {
        passes[n].filter = filter_of(value);
    } else if ((n = pass_key(key, "scale_type", count)) >= 0) {
        passes[n].scale_type_x = passes[n].scale_type_y = scale_type_of(value);
    } else if ((n = pass_key(key, "scale_type_x", count)) >= 0) {
        passes[n].scale_type_x = scale_type_of(value);
    } else if ((n = pass_key(key, "scale_type_y", count)) >= 0) {
        passes[n].scale_type_y = scale_type_of(value);
    } else if ((n = pass_key(key, "scale", count)) >= 0) {
        // Read into a local first, so a bad value changes neither axis.
        float v;
        if (!scale_of(value, &v)) return KEY_BAD_VALUE;
        passes[n].scale_x = passes[n].scale_y = v;
    } else if ((n = pass_key(key, "scale_x", count)) >= 0) {
        if (!scale_of(value, &passes[n].scale_x)) return KEY_BAD_VALUE;
    } else if ((n = pass_key(key, "scale_y", count)) >= 0) {
        if (!scale_of(value, &passes[n].scale_y)) return KEY_BAD_VALUE;
    } else if ((n = pass_key(key, "shader", count)) >= 0) {
        text_replace_dup(&passes[n].shader_path, value);
    } else if ((n = pass_key(key, "wrap_mode", count)) >= 0) {
        passes[n].wrap_mode = wrap_mode_of(value);
    } else if ((n = pass_key(key, "mipmap_input", count)) >= 0) {
        passes[n].mipmap_input = flag_of(value);
    } else if ((n = pass_key(key, "float_framebuffer", count)) >= 0) {
        passes[n].float_framebuffer = flag_of(value);
    } else if ((n = pass_key(key, "srgb_framebuffer", count)) >= 0) {
        passes[n].srgb_framebuffer = flag_of(value);
    } else if ((n = pass_key(key, "frame_count_mod", count)) >= 0) {
        passes[n].frame_count_mod = static_cast<int32_t>(strtol(value, nullptr, 10));
    } else if ((n = pass_key(key, "alias", count)) >= 0) {
        // Names of pass outputs are not used by this renderer.
    } else if (strcmp(key, "textures") == 0 && !p->luts) {
        // Only the first non-empty list of textures is taken; the keys that describe a table must
        // come after it, since they are matched against the names added here.
        char* cursor = value;
        while (char* name = text_split_next(&cursor, ';')) {
            // Names beyond SHADER_MAX_LUTS are dropped without failing the preset.
            if (lut_count(p) < SHADER_MAX_LUTS) lut_add(p, name);
        }
    } else if (strcmp(key, "parameters") == 0) {
        char* cursor = value;
        while (char* name = text_split_next(&cursor, ';')) parameter_add(p, name);
    } else {
        for (ShaderLut* l = p->luts; l; l = l->next) {
            // A table's name is the key for its image, and name plus suffix sets an option: for a
            // table called mask, the key mask gives the path and mask_linear the filter.
            const char* rest = text_skip_prefix(key, l->name);
            if (!rest) continue;
            if (!*rest) {
                text_replace_dup(&l->path, value);
            } else if (strcmp(rest, "_wrap_mode") == 0) {
                l->wrap_mode = wrap_mode_of(value);
            } else if (strcmp(rest, "_mipmap") == 0) {
                l->mipmap = flag_of(value);
            } else if (strcmp(rest, "_linear") == 0) {
                l->filter = filter_of(value);
            } else {
                // One name can be the start of another. With tables noise and noise2, the key
                // noise2 leaves "2" at the first and is matched by the second.
                continue;
            }
            return KEY_APPLIED;
        }
        // Works only for parameters listed in an earlier "parameters" line, because the pass
        // sources are read later.
        if (ShaderParameter* prm = shader_parameter_find(p, key)) {
            if (!parameter_value_of(value, &prm->value)) return KEY_BAD_VALUE;
            prm->overridden = true;
            return KEY_APPLIED;
        }
        return KEY_UNKNOWN;
    }
    return KEY_APPLIED;
}

// Reads the preset text into `p`. False when it cannot be used.
bool read_preset_text(ShaderPreset* p) {
    char* text = read_whole_file(p->path, nullptr);
    if (!text) {
        fprintf(stderr, "Unable to read file '%s'\n", p->path);
        fprintf(stderr, "  shader: %s; check shader= in the settings file (empty draws without a preset)\n",
                read_whole_file_error());
        return false;
    }
    char* cursor = text;
    int line_no = 0;
    bool have_count = false;
    bool ok = true;
    while (char* line = ini_next_line(&cursor)) {
        ++line_no;
        char* value = ini_split_key_value(line);
        if (!value) {
            // Lines left empty are skipped without a message.
            if (*line) fprintf(stderr, "%s:%d: Expecting key=value\n", p->path, line_no);
            continue;
        }
        // Quotes are removed along with anything after the closing one; without a closing quote
        // the rest of the value is kept.
        if (*value == '"') {
            ++value;
            if (char* q = strchr(value, '"')) *q = '\0';
        }
        // The first key has to be the pass count, since the pass array is allocated from it and
        // apply_key checks pass numbers against it.
        if (!have_count) {
            if (strcmp(line, "shaders") != 0) {
                fprintf(stderr, "%s:%d: Expecting 'shaders'\n", p->path, line_no);
                ok = false;
                break;
            }
            char* end = nullptr;
            // strtoul would accept a minus sign and wrap the value, so anything not starting with
            // a digit becomes 0 and is refused below.
            unsigned long n = (*value >= '0' && *value <= '9') ? strtoul(value, &end, 10) : 0;
            if (n < 1 || n > SHADER_MAX_PASSES) {
                ok = false;
                break;
            }
            init_passes(p, static_cast<int>(n));
            have_count = true;
            continue;
        }
        switch (apply_key(p, line, value)) {
        case KEY_APPLIED: break;
        case KEY_UNKNOWN: fprintf(stderr, "%s:%d: Unknown key '%s'\n", p->path, line_no, line); break;
        case KEY_BAD_VALUE:
            fprintf(stderr, "%s:%d: '%s' is not a usable value for %s; ignored\n", p->path, line_no, value, line);
            break;
        }
    }
    free(text);
    // A text with no key at all also ends here, as it never gave a pass count. Whatever was
    // allocated stays in p for the caller to free.
    if (!ok || !have_count) {
        fprintf(stderr, "Unable to read file '%s'\n", p->path);
        return false;
    }
    return true;
}

// What one pass's source may read in all, includes counted: files that
// include each other several times would otherwise multiply the reads
// (four self-includes nested 16 deep are 4^17 files).
struct SourceBudget {
    int files;
    // Compared before a file is read, so the last file accepted may carry the total past the
    // limit.
    uint64_t bytes;
    // Makes the message about the limit appear once, though every further include runs into it.
    bool reported;
};

void append_source(ShaderPreset* p, const char* path, ByteBuffer* out, int depth, SourceBudget* budget) {
    if (depth > SHADER_INCLUDE_DEPTH) {
        // Files that include each other would otherwise recurse until the
        // stack runs out.
        fprintf(stderr, "Include depth above %d at '%s'; not read\n", SHADER_INCLUDE_DEPTH, path);
        return;
    }
    if (budget->files >= SHADER_SOURCE_FILES || budget->bytes > SHADER_SOURCE_BYTES) {
        if (!budget->reported)
            fprintf(stderr, "Shader source past %d files or %llu bytes at '%s'; the rest is not read\n",
                    SHADER_SOURCE_FILES, static_cast<unsigned long long>(SHADER_SOURCE_BYTES), path);
        budget->reported = true;
        return;
    }
    // Counted before the read, so files that cannot be opened use up the budget too.
    ++budget->files;
    size_t text_len = 0;
    char* text = read_whole_file(path, &text_len);
    if (text) budget->bytes += text_len;
    if (!text) {
        fprintf(stderr, "Unable to read file '%s'\n", path);
        fprintf(stderr, "  shader: %s (a source the preset names)\n", read_whole_file_error());
        return;
    }
    char* cursor = text;
    // The text after the last line feed is a line only when it is not empty.
    while (cursor && *cursor) {
        char* line = cursor;
        char* nl = strchr(line, '\n');
        if (nl) {
            *nl = '\0';
            // The next position is saved before the line is trimmed or cut into words, which would
            // otherwise disturb the scan.
            cursor = nl + 1;
        } else {
            cursor = nullptr;
        }
        while (*line == ' ' || *line == '\t') ++line;
        // Measured after leading blanks are skipped, so indented directives are recognised and the
        // indentation does not reach the compiler.
        size_t len = strlen(line);
        if (len > 7 && strncmp(line, "#include", 8) == 0) {
            char* words = line + 8;
            const char* name = text_next_word(&words);
            // Relative to the including file, not to the preset.
            char* joined = path_join_dir(path, name);
            if (!joined) shader_fatal_oom();
            // The same budget is handed down while the depth grows by one, so total reading and
            // nesting are limited separately.
            append_source(p, joined, out, depth + 1, budget);
            free(joined);
            continue;
        }
        if (len > 16 && strncmp(line, "#pragma parameter", 17) == 0) {
            char* words = line + 17;
            const char* name = text_next_word(&words);
            text_next_word(&words);  // description
            float initial = 0, lo = 0, hi = 0;
            // The order is initial value, minimum, maximum. The words GLOW Glow 0.5 0 1 0.1 give
            // GLOW the value 0.5 and the range 0 to 1; the sixth word is not read.
            if (!parameter_value_of(text_next_word(&words), &initial) ||
                !parameter_value_of(text_next_word(&words), &lo) || !parameter_value_of(text_next_word(&words), &hi)) {
                fprintf(stderr, "%s: parameter '%s' has a value that is not a finite number; ignored\n", path, name);
                continue;
            }
            ShaderParameter* prm = parameter_add(p, name);
            // A value from the preset stays, but the range always comes from the source. If
            // several sources declare the name, the last one read sets the range.
            if (!prm->overridden) prm->value = initial;
            prm->min = lo;
            prm->max = hi;
            continue;
        }
        // The line feed was overwritten with a NUL, so it is added back; without it, neighbouring
        // lines would run together.
        byte_buffer_append(out, line, len);
        byte_buffer_append(out, "\n", 1);
    }
    free(text);
}

// Reads, compiles and links the program of entry i, then creates its GL names. After a failure the
// objects made so far remain in the pass, and shader_preset_load releases them by freeing the
// whole preset.
bool build_pass(ShaderPreset* p, int i, ByteBuffer* src) {
    ShaderPass* pass = &p->passes[i];
    if (!pass->shader_path) {
        // Entry numbers start at 1 and keys in the file at 0, so the message shows i - 1.
        fprintf(stderr, "shader%d attribute missing\n", i - 1);
        return false;
    }
    char* joined = shader_preset_join(p, pass->shader_path);
    // The buffer is shared by all passes to reuse its memory; only the length starts again.
    src->length = 0;
    shader_source_read(p, joined, src);
    free(joined);
    // Read errors were already reported one by one; an empty result means no text was left to
    // compile.
    if (src->length == 0) {
        fprintf(stderr, "Couldn't read shader in file '%s'\n", pass->shader_path);
        return false;
    }
    byte_buffer_append(src, "", 1);  // NUL for the compiler's text, not counted
    size_t len = src->length - 1;
    const char* text = reinterpret_cast<const char*>(src->data);
    pass->program = g_gl.CreateProgram();
    // Both stages are compiled from the same text; the VERTEX or FRAGMENT define added by
    // shader_compile selects the part each one uses.
    if (!shader_compile(pass, GL_VERTEX_SHADER, text, len)) return false;
    if (!shader_compile(pass, GL_FRAGMENT_SHADER, text, len)) return false;
    g_gl.LinkProgram(pass->program);
    GLint status = 0;
    char log[256] = {0};
    GLsizei log_len = 0;
    g_gl.GetProgramiv(pass->program, GL_LINK_STATUS, &status);
    g_gl.GetProgramInfoLog(pass->program, sizeof log, &log_len, log);
    if (!status) {
        fprintf(stderr, "Error linking shader in file '%s':\n%s\n", pass->shader_path, log);
        return false;
    }
    // A successful link can still leave warnings in the log.
    if (log_len > 0 && log[0]) fprintf(stderr, "While linking shader in file '%s':\n%s\n", pass->shader_path, log);
    // Only names are created here. The texture gets its size and storage in shader_preset_render,
    // once the source and viewport sizes are known.
    g_gl.GenFramebuffers(1, &pass->framebuffer);
    g_gl.GenTextures(1, &pass->output.texture);
    return true;
}

// Creates the texture of one lookup table and loads its image. An unreadable image is reported but
// does not stop the preset from loading.
void build_lut(const ShaderPreset* p, ShaderLut* l) {
    g_gl.GenTextures(1, &l->texture);
    g_gl.BindTexture(GL_TEXTURE_2D, l->texture);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, l->wrap_mode);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, l->wrap_mode);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, l->filter);
    GLint min = l->filter;
    if (l->mipmap) min = l->filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    if (l->path) {
        char* joined = shader_preset_join(p, l->path);
        LutImage img;
        char why[160];
        if (!lut_png_load(joined, &img, why, sizeof why)) {
            fprintf(stderr, "Unable to read PNG '%s'\n  %s\n", joined, why);
        } else {
            // RGB rows are not always a multiple of four bytes: at a width of 5 they take 15, and
            // the default alignment would read each following row one byte late.
            g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(img.width), GLsizei(img.height), 0,
                            img.channels == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, img.pixels);
            // Back to GL's default, which other uploads may count on.
            g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            lut_image_free(&img);
        }
        free(joined);
    }
    // Has to follow the upload, because the smaller levels are computed from the base image.
    if (l->mipmap) g_gl.GenerateMipmap(GL_TEXTURE_2D);
    g_gl.BindTexture(GL_TEXTURE_2D, 0);
}

// Positions (and texture coordinates of every pass but the last), then the
// last pass's texture coordinates, flipped so the frame's first row is on top.
const float k_preset_quad[16] = {
    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,  //
    0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f,
};
// The chain addresses the second half at byte 32, so the array must stay two halves of eight
// 4-byte floats.
static_assert(sizeof k_preset_quad == 64);

}  // namespace

// Compares the exact name, case included; null when the preset has no such parameter.
ShaderParameter* shader_parameter_find(ShaderPreset* preset, const char* name) {
    for (ShaderParameter* prm = preset->parameters; prm; prm = prm->next)
        if (strcmp(prm->name, name) == 0) return prm;
    return nullptr;
}

// The result is a new string that the caller frees.
char* shader_preset_join(const ShaderPreset* preset, const char* value) {
    // A one-pass ".glsl" preset names its own file; absolute values need no
    // directory in front of them.
    char* out = (preset->single_source || value[0] == '/') ? dup_text(value) : path_join_dir(preset->path, value);
    if (!out) shader_fatal_oom();
    return out;
}

// Builds the preset description without creating any GL objects, so it can run before GL is
// loaded. For a preset file the pass sources are not opened yet. Returns null for a null path or
// an unusable preset text; the caller frees the result with shader_preset_free.
ShaderPreset* shader_preset_parse(const char* path) {
    if (!path) return nullptr;
    ShaderPreset* p = static_cast<ShaderPreset*>(calloc(1, sizeof(ShaderPreset)));
    if (!p) shader_fatal_oom();
    p->path = dup_text(path);
    // Stock presets are looked for beside the program first.
    if (strncmp(path, "assets/shaders/", 15) == 0) {
        if (const char* base = SDL_GetBasePath()) {
            // One byte extra for the terminating NUL.
            size_t n = strlen(base) + strlen(path) + 1;
            char* full = static_cast<char*>(malloc(n));
            if (!full) shader_fatal_oom();
            snprintf(full, n, "%s%s", base, path);
            // Opened only to see whether the file is there; otherwise the path stays as given.
            if (FILE* f = fopen(full, "rb")) {
                fclose(f);
                free(p->path);
                p->path = full;
            } else {
                free(full);
            }
        }
    }
    // A shader file given directly acts as a preset of one pass with default settings.
    if (ends_with(path, ".glsl")) {
        p->single_source = true;
        init_passes(p, 1);
        // Takes p->path, not the argument, so a copy found beside the program is the one read.
        text_replace_dup(&p->passes[1].shader_path, p->path);
        return p;
    }
    if (!read_preset_text(p)) {
        shader_preset_free(p);
        return nullptr;
    }
    return p;
}

void shader_source_read(ShaderPreset* preset, const char* path, ByteBuffer* out) {
    // A fresh budget for each call, so one pass with large sources does not reduce what the next
    // may read.
    SourceBudget budget = {};
    append_source(preset, path, out, 0, &budget);
}

// Compiles one stage and attaches it to the pass's program, which must already exist. The text is
// not changed, so the same buffer serves both stages.
bool shader_compile(ShaderPass* pass, uint32_t stage, const char* text, size_t length) {
    const char* first = "#version 330\n";
    GLint first_len = static_cast<GLint>(strlen(first));
    // GLSL requires #version ahead of everything but comments and blanks, so the source's own
    // version line is split off and the defines go after it. For a text starting with "#version
    // 130" and a line feed, 13 bytes go first and the rest follows the defines. A source without
    // one gets version 330.
    if (length > 7 && strncmp(text, "#version", 8) == 0) {
        const char* nl = static_cast<const char*>(memchr(text, '\n', length));
        size_t n = nl ? static_cast<size_t>(nl - text) + 1 : length;
        first = text;
        first_len = static_cast<GLint>(n);
        text += n;
        length -= n;
    }
    const bool vertex = stage == GL_VERTEX_SHADER;
    const char* defs = vertex ? "#define VERTEX\n#define PARAMETER_UNIFORM\n" : "#define FRAGMENT\n#define PARAMETER_UNIFORM\n";
    const char* parts[3] = {first, defs, text};
    // Explicit lengths are needed because the version line is a slice of the source with no NUL at
    // its end.
    GLint lens[3] = {first_len, static_cast<GLint>(strlen(defs)), static_cast<GLint>(length)};
    GLuint sh = g_gl.CreateShader(stage);
    g_gl.ShaderSource(sh, 3, parts, lens);
    g_gl.CompileShader(sh);
    GLint status = 0;
    char log[256] = {0};
    GLsizei log_len = 0;
    g_gl.GetShaderiv(sh, GL_COMPILE_STATUS, &status);
    g_gl.GetShaderInfoLog(sh, sizeof log, &log_len, log);
    const char* kind = vertex ? "vertex" : "fragment";
    if (!status) {
        fprintf(stderr, "Error compiling %s shader in file '%s':\n%s\n", kind, pass->shader_path, log);
        g_gl.DeleteShader(sh);
        return false;
    }
    if (log_len > 0 && log[0])
        fprintf(stderr, "While compiling %s shader in file '%s':\n%s\n", kind, pass->shader_path, log);
    g_gl.AttachShader(pass->program, sh);
    // An attached shader is only marked here; GL removes it once the program no longer holds it.
    g_gl.DeleteShader(sh);
    return true;
}

// Takes a preset from text to a chain ready for shader_preset_render, and needs a current GL
// context. The order matters: building the passes reads their sources and completes the parameter
// list, which must be done before values are limited and locations looked up. Null when parsing or
// any pass fails.
ShaderPreset* shader_preset_load(const char* path) {
    ShaderPreset* p = shader_preset_parse(path);
    if (!p) return nullptr;
    ByteBuffer src = {};
    bool ok = true;
    for (int i = 1; ok && i <= p->pass_count; ++i) ok = build_pass(p, i, &src);
    byte_buffer_free(&src);
    if (!ok) {
        shader_preset_free(p);
        return nullptr;
    }
    for (ShaderLut* l = p->luts; l; l = l->next) build_lut(p, l);
    // Limits each value to its declared range: 3 in a range of 0 to 2 becomes 2. A parameter that
    // no source declares still has the range 0 to 0, so its value becomes 0.
    for (ShaderParameter* prm = p->parameters; prm; prm = prm->next)
        prm->value = prm->min > prm->value ? prm->min : (prm->value < prm->max ? prm->value : prm->max);
    p->history_depth = 0;
    for (int i = 1; i <= p->pass_count; ++i) {
        int need = shader_pass_locate(p, i);
        // The pass that looks back furthest sets the depth for the whole chain.
        if (need > p->history_depth) p->history_depth = need;
    }
    for (int k = 0; k < p->history_depth; ++k) {
        // Fills the slots just before frame 0 in the ring, where the first renders look for the
        // oldest texture to hand to the caller. A size of 0 marks them as not yet holding a
        // picture.
        TextureSlot& slot = p->history[SHADER_HISTORY - 1 - k];
        g_gl.GenTextures(1, &slot.texture);
        slot.width = slot.height = 0;
    }
    g_gl.GenBuffers(1, &p->quad_buffer);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, p->quad_buffer);
    g_gl.BufferData(GL_ARRAY_BUFFER, sizeof k_preset_quad, k_preset_quad, GL_STATIC_DRAW);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return p;
}

// Accepts null and presets at any stage of loading: unset pointers and GL names are zero from
// calloc and are skipped or ignored by free.
void shader_preset_free(ShaderPreset* preset) {
    if (!preset) return;
    // A preset that never reached GL (parsed only) holds no GL names.
    const bool gl = gl_loader_ready();
    // Still null when reading stopped before the pass count.
    if (preset->passes) {
        for (int i = 0; i <= preset->pass_count; ++i) {
            ShaderPass& pass = preset->passes[i];
            // The output of entry 0 is a copy of the caller's source slot, so its texture is not
            // the preset's to delete.
            if (i > 0 && gl) {
                if (pass.program) g_gl.DeleteProgram(pass.program);
                if (pass.output.texture) g_gl.DeleteTextures(1, &pass.output.texture);
                if (pass.framebuffer) g_gl.DeleteFramebuffers(1, &pass.framebuffer);
            }
            free(pass.shader_path);
        }
        free(preset->passes);
    }
    for (ShaderLut* l = preset->luts; l;) {
        // Read before the node is freed.
        ShaderLut* next = l->next;
        if (gl && l->texture) g_gl.DeleteTextures(1, &l->texture);
        free(l->name);
        free(l->path);
        free(l);
        l = next;
    }
    for (ShaderParameter* prm = preset->parameters; prm;) {
        ShaderParameter* next = prm->next;
        free(prm->name);
        free(prm);
        prm = next;
    }
    if (gl) {
        // Deletes the textures now in the ring, including those taken from the caller in exchange.
        // The one handed to the caller last is not among them and remains the caller's to delete.
        for (TextureSlot& slot : preset->history)
            if (slot.texture) g_gl.DeleteTextures(1, &slot.texture);
        if (preset->quad_buffer) g_gl.DeleteBuffers(1, &preset->quad_buffer);
    }
    free(preset->path);
    free(preset);
}
