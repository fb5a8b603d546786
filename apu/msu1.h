// MSU-1: a streamed data file and CD-quality music tracks behind eight
// registers at $2000-$2007, from a user's pack of files sharing one base
// path: "<base>.msu" (data) and "<base>-<n>.pcm" (track n).
//
// Off unless `ORVIK_MSU1` is set; `msu1_init` (run whenever the port
// descriptor is installed) reads it again. The bus routes $2000-$2007 here
// while `msu1_active` is true: configured and a base path known. A track file
// is 44,100 Hz signed 16-bit little-endian stereo, optionally behind an
// 8-byte header "MSU1" + u32 loop point in frames.
//
// `msu1_read` and `msu1_write` take the audio lock; `msu1_stream` runs under
// the caller's (`audio_render`).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MSU1_BASE_MAX = 1023;      // characters of the base path
constexpr size_t MSU1_RESOLVED_PATH = 1056;  // bytes a resolver may fill
constexpr uint32_t MSU1_TRACK_HZ = 44100;

// Fills `out` (size bytes, NUL-terminated) with the path of `track`; false
// when the track has no file.
using Msu1Resolver = bool (*)(void* user, const char* base, uint16_t track, char* out, size_t size);

// Closes what is open, clears everything and reads `ORVIK_MSU1`. Returns 0.
int msu1_init();
// The name of the variable `msu1_init` reads; the mod launch sets it for an
// enabled pack.
const char* msu1_env_name();
bool msu1_active();
uint8_t msu1_read(uint16_t address);
void msu1_write(uint16_t address, uint8_t value);
// Adds the playing track into `frames` interleaved stereo frames at the host
// output rate.
void msu1_stream(int16_t* out, int frames);
// Gives a waiting MSU-1 its base: the image path without its extension.
void msu1_set_rom_path(const char* image_path);
void msu1_set_resolver(Msu1Resolver resolver, void* user);

// The pack search: when `base` (a buffer of `size` bytes) names a
// directory, it becomes "<dir>/<prefix>" for the track-file prefix with the
// most files there, or the directory itself when none matches. Returns the
// winner's track count, 0 when nothing matched or `base` is no directory.
int msu1_autodetect(char* base, size_t size);
