// Identity of the one cartridge image this build supports. Computed from the
// image at build time (the demo cart unless the build names another image);
// the frontend's image check and the registered program module read it here.
#pragma once

#include <cstdint>

struct ImageIdentity {
    uint32_t size;          // bytes, copier header excluded
    uint32_t crc32;
    uint8_t sha256[32];
    const char* sha256_hex; // 64 lower-case hex characters
    const char* source;     // what the build was pointed at, for messages
    const char* title;      // the cartridge as messages name it ("Needs <title>, CRC32 ...")
};

extern const ImageIdentity k_supported_image;
