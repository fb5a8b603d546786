// Reading and checking a cartridge image for the host shell's image choice.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/util/checksum.h"
#include "core/util/file_io.h"
#include "host/host_cmdline.h"

namespace {
// Size of the header that some cartridge dumps carry in front of the image. It shows up as a
// remainder: 524800 bytes is 512 * 1024 + 512, so the image proper is 524288 bytes.
constexpr uint64_t k_copier_header = 512;
}  // namespace

// Loads a whole image into memory that the caller must release with host_rom_free. The struct is
// reset first, so a failed read leaves it empty; an image it still holds must be freed before the
// call.
int host_read_rom(const char* path, HostRomImage* image) {
    if (!image) return 0;
    *image = HostRomImage{};
    if (!path || !*path) return 0;
    // Only a regular file of a sane size is read: a FIFO would never end
    // and a huge file would be read whole for nothing.
    char why[96] = "";
    uint64_t size = 0;
    const int fd = file_open_regular(path, HOST_ROM_MAX_BYTES, &size, why, sizeof why);
    if (fd < 0) {
        // Only these two reasons are passed on to the user; other failures get the plain message.
        if (!strcmp(why, "not a regular file") || !strncmp(why, "larger than", 11))
            fprintf(stderr, "[Launcher] Cannot open '%s': %s\n", path, why);
        else
            fprintf(stderr, "[Launcher] Cannot open '%s'\n", path);
        return 0;
    }
    close(fd);
    if (size == 0) return 0;
    size_t got = 0;
    uint8_t* bytes = file_read_all(path, HOST_ROM_MAX_BYTES, &got, nullptr, 0);
    if (!bytes || got == 0) {
        free(bytes);
        return 0;
    }
    // The allocation is kept apart from data, since data may point past the header and free needs
    // the original start.
    image->allocation = bytes;
    image->data = bytes;
    image->size = got;
    if (got % 1024 == k_copier_header) {
        image->data = bytes + k_copier_header;
        image->size = got - k_copier_header;
    }
    return 1;
}

// Clears the struct after freeing, so it keeps no pointer to released memory.
void host_rom_free(HostRomImage* image) {
    if (!image) return;
    free(image->allocation);
    *image = HostRomImage{};
}

// Tests by opening the file for real and reads none of its contents; the image size limit is not
// applied.
int host_file_readable(const char* path) {
    if (!path || !*path) return 0;
    const int fd = file_open_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

// An expected value of 0 turns the check off, and the file is not even opened.
int host_rom_check_crc32(const char* path, uint32_t expected) {
    if (expected == 0) return 1;
    HostRomImage img;
    if (!host_read_rom(path, &img)) return 0;
    // The checksum covers the data without a copier header, so a dump gives the same value with or
    // without one.
    const uint32_t got = crc32(img.data, size_t(img.size));
    host_rom_free(&img);
    if (got == expected) return 1;
    char text[256];
    snprintf(text, sizeof text,
             "ROM CRC32 mismatch.\n\nExpected: %08X\nGot:      %08X\n\nPlease select the correct ROM file.",
             expected, got);
    fprintf(stderr, "[Launcher] %s\n", text);
    return 0;
}

// A null digest turns the check off, as 0 does for the CRC.
int host_rom_check_sha256(const char* path, const uint8_t* expected) {
    if (!expected) return 1;
    HostRomImage img;
    if (!host_read_rom(path, &img)) return 0;
    uint8_t got[32];
    sha256(img.data, size_t(img.size), got);
    host_rom_free(&img);
    if (memcmp(got, expected, 32) == 0) return 1;
    // 32 bytes make 64 hex digits, plus the terminator.
    char want_hex[65], got_hex[65], text[512];
    digest_hex(expected, 32, want_hex);
    digest_hex(got, 32, got_hex);
    snprintf(text, sizeof text,
             "ROM SHA-256 mismatch.\n\nExpected:\n%s\n\nGot:\n%s\n\nPlease select the correct ROM file.", want_hex,
             got_hex);
    fprintf(stderr, "[Launcher] %s\n", text);
    return 0;
}

// Returns the index of the first matching digest. The result is -1 both for an unreadable file and
// for an unknown image, so callers cannot tell the two apart.
int host_rom_match_sha256(const char* path, const uint8_t (*digests)[32], size_t count) {
    HostRomImage img;
    if (!host_read_rom(path, &img)) return -1;
    uint8_t got[32];
    sha256(img.data, size_t(img.size), got);
    host_rom_free(&img);
    for (size_t i = 0; digests && i < count; ++i)
        if (memcmp(digests[i], got, 32) == 0) return int(i);
    char hex[65];
    digest_hex(got, 32, hex);
    fprintf(stderr, "[Launcher] ROM SHA-256 %s matches no known hash.\n", hex);
    return -1;
}
