// Shared helpers of the frontend tests: the test image that the test identity
// names, scratch directories and an independent CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 3 MiB of xorshift32 output (seed 0x2545F491, words stored little-endian):
// the image test_identity.cpp declares supported.
std::vector<uint8_t> test_image();
// Same length, other bytes: a plausible image that is not the supported one.
std::vector<uint8_t> other_image(size_t size, uint32_t seed);

// A fresh empty directory under the build tree's scratch area.
std::string scratch_dir(const char* name);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);
bool file_exists(const std::string& path);

// Bit-by-bit CRC-32 (reflected 0xEDB88320), written apart from core's table
// version so that the two check each other.
uint32_t reference_crc32(const std::vector<uint8_t>& bytes);

struct ProcessResult {
    int exit_code;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

struct EnvVar {
    std::string name;
    std::string value;  // "\x01unset" removes the variable
};

// Runs `exe` with `args` in `cwd`, with SDL's dummy video and audio drivers,
// HOME and XDG_DATA_HOME in a scratch directory, ZEP_SDL_INI unset, then
// `env` applied. With `bound_by_permissions` a child of root runs without
// the capability that overrides file modes, so a read-only directory binds it.
// Exit code 121: that capability could not be dropped.
ProcessResult run_program(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<EnvVar>& env, const std::string& cwd,
                          bool bound_by_permissions = false);
