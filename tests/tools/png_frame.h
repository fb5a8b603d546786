// Reads a frame that zep_cart_run wrote with --dump-png back as XRGB8888
// words, for tests that compare a cart's picture pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The picture as rows of XRGB words; empty when unreadable or not
// width x height.
inline std::vector<uint32_t> png_frame_read(const std::string& path, int width, int height) {
    std::vector<uint32_t> frame;
    int w = 0, h = 0, n = 0;
    if (stbi_uc* rgb = stbi_load(path.c_str(), &w, &h, &n, 3)) {
        if (w == width && h == height) {
            frame.resize(size_t(w) * size_t(h));
            for (size_t i = 0; i < frame.size(); i++)
                frame[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
        }
        stbi_image_free(rgb);
    }
    return frame;
}
