/*
 * Turns PNG bytes into a block of 8-bit RGB or RGBA pixels through libpng's simplified API. A
 * file's bytes pass from lut_png_load to lut_png_decode, which checks the signature, then the
 * header's dimensions, and allocates after that. A failed decode leaves the output record empty;
 * after a successful one the caller owns the pixels.
 */
#include "frontend/lut_png.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/file_io.h"

namespace {
const uint8_t k_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Returns false so that a caller can report and leave in one statement. A null or zero-sized why
// is skipped.
bool refuse(LutImage* out, char* why, size_t why_size, const char* text) {
    if (why && why_size) std::snprintf(why, why_size, "%s", text);
    *out = LutImage{};
    return false;
}
}  // namespace

bool lut_png_decode(const uint8_t* data, size_t size, LutImage* out, char* why, size_t why_size) {
    *out = LutImage{};
    if (size < sizeof k_signature || std::memcmp(data, k_signature, sizeof k_signature) != 0)
        return refuse(out, why, why_size, "not a PNG file");
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return refuse(out, why, why_size, img.message);
    // The header alone decides the allocation: check it before any pixels.
    if (img.width == 0 || img.height == 0 || img.width > LUT_MAX_SIDE || img.height > LUT_MAX_SIDE ||
        uint64_t(img.width) * img.height > LUT_MAX_PIXELS) {
        char text[96];
        std::snprintf(text, sizeof text, "%u x %u pixels is too large", unsigned(img.width), unsigned(img.height));
        // A successful header read leaves libpng state allocated, which must be released on each
        // exit before the final read.
        png_image_free(&img);
        return refuse(out, why, why_size, text);
    }
    // Colour without alpha stays RGB; everything else (grey, grey with
    // alpha, palettes with transparency, RGBA) becomes RGBA, since the core
    // profile has no luminance formats.
    const bool rgb = (img.format & PNG_FORMAT_FLAG_COLOR) && !(img.format & PNG_FORMAT_FLAG_ALPHA);
    // Set before the size is computed, because PNG_IMAGE_SIZE depends on it: 2 x 2 pixels take 12
    // bytes as RGB, 16 as RGBA.
    img.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    const size_t bytes = PNG_IMAGE_SIZE(img);
    uint8_t* px = static_cast<uint8_t*>(std::malloc(bytes));
    if (!px) {
        png_image_free(&img);
        return refuse(out, why, why_size, "out of memory");
    }
    // Stride 0 means packed rows. This call releases libpng's state whether it succeeds or not, so
    // on failure px alone is left to free.
    if (!png_image_finish_read(&img, nullptr, px, 0, nullptr)) {
        std::free(px);
        return refuse(out, why, why_size, img.message);
    }
    out->pixels = px;
    out->width = img.width;
    out->height = img.height;
    out->channels = rgb ? 3 : 4;
    return true;
}

bool lut_png_load(const char* path, LutImage* out, char* why, size_t why_size) {
    *out = LutImage{};
    size_t size = 0;
    uint8_t* bytes = file_read_all(path, LUT_FILE_MAX, &size, why, why_size);
    if (!bytes) return false;
    const bool ok = lut_png_decode(bytes, size, out, why, why_size);
    std::free(bytes);
    return ok;
}

void lut_image_free(LutImage* img) {
    std::free(img->pixels);
    *img = LutImage{};
}
