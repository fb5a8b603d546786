// Picture decoding and PNG writing for the launcher, and its GL textures.
//
// stb is compiled here with private linkage, so that the launcher's copy
// never meets another library's or a test's; the rest of the launcher goes
// through the entry points below.
#include "launcher/launcher_image.h"
#include "launcher/launcher_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/gl_loader.h"

#define STBI_MAX_DIMENSIONS 16384
// The launcher's pictures are PNG (icons, the flag sheet), TGA (pad and
// brand pictures) and the JPEG or BMP a port may give as box art; the other
// decoders stay out (the PNM one overflows on long header numbers).
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wuseless-cast"
#endif
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "core/util/file_io.h"

namespace {

// Pictures the launcher reads are small; anything past this is refused
// before it is read into memory.
constexpr uint64_t IMAGE_FILE_MAX = 64ull << 20;

// A PNG chunk that claims more bytes than the file holds: stb would first
// grow its buffer to the claimed size (up to 2 GiB) and only then find
// the data missing.
bool png_chunks_fit(const uint8_t* b, size_t size) {
    static const uint8_t SIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 || memcmp(b, SIG, 8) != 0) return true;  // not a PNG
    size_t at = 8;
    while (at + 8 <= size) {
        const uint32_t len = (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
        if (len > size - at - 8 || size - at - 8 - len < 4) return false;
        if (!memcmp(b + at + 4, "IEND", 4)) return true;
        at += 12 + static_cast<size_t>(len);
    }
    return true;
}

}  // namespace

uint8_t* launcher_image_decode(const uint8_t* bytes, size_t size, int* width, int* height) {
    if (!bytes || size == 0 || size > 0x7FFFFFFF || !png_chunks_fit(bytes, size)) return nullptr;
    int w = 0, h = 0, n = 0;
    uint8_t* px = stbi_load_from_memory(bytes, static_cast<int>(size), &w, &h, &n, 4);
    if (!px) return nullptr;
    if (w <= 0 || h <= 0) {
        stbi_image_free(px);
        return nullptr;
    }
    if (width) *width = w;
    if (height) *height = h;
    return px;
}

uint8_t* image_load_rgba(const char* path, int* width, int* height) {
    if (!path || !*path) return nullptr;
    size_t size = 0;
    char why[128];
    uint8_t* bytes = file_read_all(path, IMAGE_FILE_MAX, &size, why, sizeof why);
    if (!bytes) return nullptr;
    uint8_t* px = launcher_image_decode(bytes, size, width, height);
    free(bytes);
    return px;
}

void image_free(uint8_t* pixels) {
    if (pixels) stbi_image_free(pixels);
}

namespace {

struct PngSink {
    uint8_t* data;
    size_t size;
    size_t cap;
    bool failed;
};

void png_sink_write(void* user, void* data, int n) {
    PngSink* s = static_cast<PngSink*>(user);
    if (s->failed || n <= 0) return;
    const size_t need = s->size + static_cast<size_t>(n);
    if (need > s->cap) {
        size_t cap = s->cap ? s->cap * 2 : 65536;
        while (cap < need) cap *= 2;
        uint8_t* grown = static_cast<uint8_t*>(realloc(s->data, cap));
        if (!grown) {
            s->failed = true;
            return;
        }
        s->data = grown;
        s->cap = cap;
    }
    memcpy(s->data + s->size, data, static_cast<size_t>(n));
    s->size = need;
}

}  // namespace

bool launcher_png_write(const char* path, const uint8_t* rgb, int width, int height) {
    if (!path || !*path || !rgb || width <= 0 || height <= 0) return false;
    PngSink sink = {};
    const int ok = stbi_write_png_to_func(png_sink_write, &sink, width, height, 3, rgb, width * 3);
    bool written = false;
    if (ok && !sink.failed && sink.size) {
        char why[128];
        written = file_write_atomic(path, sink.data, sink.size, why, sizeof why);
    }
    free(sink.data);
    return written;
}

void image_color_key(uint8_t* rgba, int width, int height, int tolerance) {
    if (!rgba || tolerance < 0 || width <= 0 || height <= 0) return;
    const int kr = rgba[0], kg = rgba[1], kb = rgba[2];
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = rgba + i * 4;
        int d = abs(p[0] - kr);
        const int dg = abs(p[1] - kg), db = abs(p[2] - kb);
        if (dg > d) d = dg;
        if (db > d) d = db;
        if (d <= tolerance) p[3] = 0;
    }
}

LauncherTexture texture_load_keyed(const char* path, int tolerance) {
    LauncherTexture t = {0, 0, 0};
    int w = 0, h = 0;
    uint8_t* px = image_load_rgba(path, &w, &h);
    if (!px) return t;
    image_color_key(px, w, h, tolerance);
    // Without a current context there is nothing to upload into.
    if (gl_loader_ready() || gl_loader_load()) {
        GLuint name = 0;
        g_gl.GenTextures(1, &name);
        g_gl.BindTexture(GL_TEXTURE_2D, name);
        g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        g_gl.BindTexture(GL_TEXTURE_2D, 0);
        t = {name, w, h};
    }
    image_free(px);
    return t;
}

LauncherTexture texture_load(const char* path) { return texture_load_keyed(path, -1); }

LauncherTexture texture_load_colorkey(const char* path, int tolerance) {
    return texture_load_keyed(path, tolerance < 0 ? 0 : tolerance);
}

void texture_delete(LauncherTexture* t) {
    if (!t || !t->name) return;
    if (gl_loader_ready()) g_gl.DeleteTextures(1, &t->name);
    t->name = 0;
}
