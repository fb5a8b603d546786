#include "frontend/dumps.h"

#include <SDL3/SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "core/util/file_io.h"
#include "frontend/window.h"
#include "frontend/window_compose.h"

static WavOutput s_wav = {};
WavOutput* wav_output() { return &s_wav; }

namespace {
// The reason of the last failed dump, for the messages that name the path.
struct {
    char why[160];
} s_dump;

constexpr uint8_t k_png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr size_t k_stored_block = 65535;

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, static_cast<uint16_t>(v));
    put_le16(p + 2, static_cast<uint16_t>(v >> 16));
}

bool write_all(FILE* f, const void* data, size_t size) { return size == 0 || fwrite(data, 1, size, f) == size; }
}  // namespace

uint32_t adler32(const uint8_t* data, size_t size) {
    uint32_t a = 1, b = 0;
    while (size) {
        // 5552 bytes is the longest run before b could overflow 32 bits.
        size_t n = size < 5552 ? size : 5552;
        size -= n;
        while (n--) {
            a += *data++;
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

size_t png_zlib_stored_size(size_t data_size) {
    size_t blocks = (data_size + k_stored_block - 1) / k_stored_block;
    if (blocks == 0) blocks = 1;  // an empty stream still needs one final block
    return data_size + blocks * 5 + 6;
}

size_t png_zlib_stored(const uint8_t* data, size_t size, uint8_t* out) {
    uint8_t* p = out;
    *p++ = 0x78;  // deflate, 32 KiB window
    *p++ = 0x01;  // no preset dictionary, fastest; 0x7801 is a multiple of 31
    size_t left = size;
    const uint8_t* src = data;
    do {
        uint16_t len = static_cast<uint16_t>(left < k_stored_block ? left : k_stored_block);
        left -= len;
        *p++ = left == 0 ? 1 : 0;  // BFINAL on the last block, BTYPE 00 (stored)
        put_le16(p, len);
        put_le16(p + 2, static_cast<uint16_t>(~len));
        p += 4;
        if (len) memcpy(p, src, len);
        p += len;
        src += len;
    } while (left);
    put_be32(p, adler32(data, size));
    p += 4;
    return static_cast<size_t>(p - out);
}

int png_write_chunk(FILE* f, const char type[4], const uint8_t* data, uint32_t length) {
    uint8_t head[8];
    put_be32(head, length);
    memcpy(head + 4, type, 4);
    uint32_t crc = crc32_update(0xFFFFFFFFu, type, 4);
    if (length) crc = crc32_update(crc, data, length);
    uint8_t tail[4];
    put_be32(tail, crc ^ 0xFFFFFFFFu);
    return write_all(f, head, 8) && write_all(f, data, length) && write_all(f, tail, 4);
}

int png_write_ihdr(FILE* f, const uint8_t header[13]) { return png_write_chunk(f, "IHDR", header, 13); }

int png_write_iend(FILE* f) { return png_write_chunk(f, "IEND", nullptr, 0); }

int png_write_rgb(const char* path, const uint32_t* pixels, int width, int height, int stride_bytes) {
    if (!path || !pixels || width <= 0 || height <= 0 || stride_bytes < width * 4) return 0;
    const size_t row = 1 + static_cast<size_t>(width) * 3;
    const size_t data_size = row * static_cast<size_t>(height);
    // One IDAT chunk carries the whole stream; its length field is 32 bits.
    if (png_zlib_stored_size(data_size) > 0x7FFFFFFFu) return 0;
    uint8_t* data = static_cast<uint8_t*>(malloc(data_size));
    uint8_t* z = static_cast<uint8_t*>(malloc(png_zlib_stored_size(data_size)));
    if (!data || !z) {
        free(data);
        free(z);
        return 0;
    }
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        uint8_t* d = data + row * static_cast<size_t>(y);
        const uint8_t* s = src + static_cast<size_t>(stride_bytes) * static_cast<size_t>(y);
        *d++ = 0;  // filter: none
        for (int x = 0; x < width; ++x, s += 4) {
            *d++ = s[2];
            *d++ = s[1];
            *d++ = s[0];
        }
    }
    size_t z_size = png_zlib_stored(data, data_size, z);
    free(data);

    uint8_t ihdr[13];
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr + 4, static_cast<uint32_t>(height));
    ihdr[8] = 8;   // bit depth
    ihdr[9] = 2;   // colour type RGB
    ihdr[10] = 0;  // compression
    ihdr[11] = 0;  // filter method
    ihdr[12] = 0;  // no interlace
    // Through a temporary file: a failed or killed write leaves the previous
    // picture, never a truncated one.
    AtomicFile out;
    if (!atomic_file_open(&out, path, s_dump.why, sizeof s_dump.why)) {
        free(z);
        return 0;
    }
    FILE* f = out.f;
    bool ok = write_all(f, k_png_signature, sizeof k_png_signature) && png_write_ihdr(f, ihdr) &&
              png_write_chunk(f, "IDAT", z, static_cast<uint32_t>(z_size)) && png_write_iend(f);
    const int err = ok ? 0 : errno;
    free(z);
    if (!atomic_file_commit(&out, ok, s_dump.why, sizeof s_dump.why)) {
        if (!ok) snprintf(s_dump.why, sizeof s_dump.why, "%s", strerror(err ? err : EIO));
        return 0;
    }
    return 1;
}

int png_write_frame(const char* path, const uint32_t* frame) {
    return png_write_rgb(path, frame, FRAME_WIDTH, FRAME_HEIGHT, FRAME_PITCH);
}

// --- WAV -------------------------------------------------------------------------

int write_u32le(FILE* f, uint32_t value) {
    uint8_t b[4];
    put_le32(b, value);
    return write_all(f, b, 4);
}

int wav_write_header(FILE* f, int rate, uint32_t frames) {
    uint8_t h[WAV_HEADER_SIZE];
    const uint32_t data_bytes = frames * 4;
    memcpy(h, "RIFF", 4);
    put_le32(h + 4, data_bytes + 36);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);  // PCM
    put_le16(h + 22, 2);  // channels
    put_le32(h + 24, static_cast<uint32_t>(rate));
    put_le32(h + 28, static_cast<uint32_t>(rate) * 4);
    put_le16(h + 32, 4);   // bytes per frame
    put_le16(h + 34, 16);  // bits per sample
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
    if (fseek(f, 0, SEEK_SET) != 0) return 0;
    return write_all(f, h, sizeof h);
}

bool wav_open(const char* path, int rate, double seconds) {
    s_wav = WavOutput{};
    // The samples go to a temporary file that becomes `path` only when the
    // run ends with a complete header, so a killed run leaves no WAV file
    // that claims zero samples in place of a good one.
    if (!atomic_file_open(&s_wav.out, path, s_dump.why, sizeof s_dump.why)) return false;
    FILE* f = s_wav.out.f;
    s_wav.file = f;
    s_wav.path = path;
    s_wav.rate = rate;
    double limit = static_cast<double>(rate) * seconds;
    // Past the 32-bit data size field a WAV file cannot say how long it is.
    const double max_frames = static_cast<double>((0xFFFFFFFFu - 36u) / 4u);
    s_wav.limit = limit <= 0 ? 0u : limit >= max_frames ? static_cast<uint32_t>(max_frames) : static_cast<uint32_t>(limit);
    if (!wav_write_header(f, rate, 0)) s_wav.failed = 1;
    return true;
}

bool wav_active() { return s_wav.file && !s_wav.failed && s_wav.written < s_wav.limit; }

void wav_append(const int16_t* samples, int frames) {
    if (!wav_active() || frames <= 0) return;
    uint32_t room = s_wav.limit - s_wav.written;
    uint32_t n = static_cast<uint32_t>(frames) < room ? static_cast<uint32_t>(frames) : room;
    // Samples go out little-endian whatever the host order is.
    uint8_t bytes[4096 * 4];
    uint32_t done = 0;
    while (done < n) {
        uint32_t chunk = n - done < 4096 ? n - done : 4096;
        for (uint32_t i = 0; i < chunk * 2; ++i)
            put_le16(bytes + i * 2, static_cast<uint16_t>(samples[(done * 2) + i]));
        size_t put = fwrite(bytes, 1, chunk * 4, s_wav.file);
        s_wav.written += static_cast<uint32_t>(put / 4);
        if (put != chunk * 4) {
            // Count only whole frames that reached the file and stop there:
            // the header must describe exactly what the file holds.
            s_wav.failed = 1;
            return;
        }
        done += chunk;
    }
}

bool wav_finish() {
    if (!s_wav.file) return true;
    bool ok = !s_wav.failed;
    if (fflush(s_wav.file) != 0) ok = false;
    if (!wav_write_header(s_wav.file, s_wav.rate, s_wav.written)) ok = false;
    // Drop a partial frame a failed write may have left behind the last one.
    s_wav.file = nullptr;
    if (!atomic_file_commit(&s_wav.out, ok, s_dump.why, sizeof s_dump.why)) {
        fprintf(stderr, "cannot write %s: %s\n", s_wav.path, s_dump.why);
        ok = false;
    }
    printf("wav=%s frames=%u rate=%d\n", s_wav.path, s_wav.written, s_wav.rate);
    fflush(stdout);
    return ok;
}

// --- window dump and digests -----------------------------------------------------------

bool window_dump(GameWindow* gw, const uint32_t* frame, const char* path) {
    int ok = 0;
    if (gw && gw->window && (gw->renderer || gw->gl_available)) {
        // One presented frame; the presenter reads the drawn window back
        // before showing it and hands the pixels to the PNG writer.
        compose_state()->dump_path = path;
        compose_state()->dump_write = png_write_rgb;
        compose_state()->dump_result = 0;
        window_present(gw, frame);
        ok = compose_state()->dump_result;
        compose_state()->dump_path = nullptr;
    } else {
        ok = png_write_frame(path, frame);
    }
    if (ok) {
        printf("dump_window=%s\n", path);
        fflush(stdout);
    } else {
        fprintf(stderr, "dump-window: cannot write %s\n  %s\n", path, dumps_error());
    }
    return ok != 0;
}

const char* dumps_error() { return s_dump.why[0] ? s_dump.why : "unknown reason"; }

void sha256_print_hex(const void* data, size_t size) {
    uint8_t d[32];
    char hex[65];
    sha256(data, size, d);
    digest_hex(d, 32, hex);
    fputs(hex, stdout);
}
