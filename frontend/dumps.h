// The frontend's own output files: PNG pictures written with stored deflate
// blocks (no compressor needed), the WAV file of the produced audio, the
// window dump that captures exactly what the window shows, and the SHA-256
// digests printed for batch runs.
#pragma once

#include "core/util/file_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct GameWindow;

// --- PNG ---------------------------------------------------------------------
// Both writers take 32-bit pixels whose bytes in memory are B, G, R, x and
// write 8-bit RGB. 1 when every byte was written and the close succeeded;
// an allocation failure returns 0 before the file is touched; a partly
// written file stays on disk.
int png_write_rgb(const char* path, const uint32_t* pixels, int width, int height, int stride_bytes);
// The 256x224 frame buffer (1024-byte pitch).
int png_write_frame(const char* path, const uint32_t* frame);
// One chunk: length, type, data, CRC-32 of type and data. 1 when all written.
int png_write_chunk(FILE* f, const char type[4], const uint8_t* data, uint32_t length);
int png_write_ihdr(FILE* f, const uint8_t header[13]);
int png_write_iend(FILE* f);
// Size of the zlib stream holding `data_size` bytes in stored blocks.
size_t png_zlib_stored_size(size_t data_size);
// Writes the stored zlib stream of `data` into `out` (png_zlib_stored_size
// bytes); returns the bytes written.
size_t png_zlib_stored(const uint8_t* data, size_t size, uint8_t* out);
uint32_t adler32(const uint8_t* data, size_t size);

// --- WAV ---------------------------------------------------------------------
constexpr uint32_t WAV_HEADER_SIZE = 44;
// Seeks to the start and writes the 44-byte header for `frames` stereo
// 16-bit frames. 1 when written.
int wav_write_header(FILE* f, int rate, uint32_t frames);
int write_u32le(FILE* f, uint32_t value);

// The run's WAV file (one per process).
struct WavOutput {
    AtomicFile out;     // the temporary file the samples go to
    FILE* file;         // out.f while open
    const char* path;
    int rate;
    uint32_t written;   // frames that reached the file
    uint32_t limit;     // frames allowed: rate x seconds
    uint8_t failed;     // a write failed; nothing more is appended
};
// The one WAV output (file-static in dumps.cpp).
WavOutput* wav_output();

// Why the last PNG or WAV write failed (the system's reason), for messages.
const char* dumps_error();

// Creates the file and writes the header for 0 frames. False when the file
// cannot be created (the caller prints "cannot write %s" and exits with 7).
bool wav_open(const char* path, int rate, double seconds);
bool wav_active();
// Appends up to the limit; the count grows only by frames actually written.
void wav_append(const int16_t* samples, int frames);
// Rewrites the header with the frames written, closes the file and prints
// "wav=%s frames=%u rate=%d". False when any write, the header or the close
// failed.
bool wav_finish();

// --- window dump and digests ---------------------------------------------------
// Writes the picture the window shows (the SDL renderer's target read back,
// or without a window the frame itself) as PNG and prints "dump_window=%s"
// on stdout, or "dump-window: cannot write %s" on stderr. True on success.
bool window_dump(GameWindow* window, const uint32_t* frame, const char* path);
// 64 lower-case hex digits of the SHA-256 of the bytes, on stdout, no newline.
void sha256_print_hex(const void* data, size_t size);
