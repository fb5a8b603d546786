// Lookup textures: any bytes through the PNG decoder.
#include "frontend/lut_png.h"
#include "fuzz/fuzz_entry.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    LutImage img;
    char why[128];
    if (lut_png_decode(data, size, &img, why, sizeof why)) {
        volatile uint8_t sink = img.pixels[size_t(img.width) * img.height * img.channels - 1];
        (void)sink;
        lut_image_free(&img);
    }
    return 0;
}
