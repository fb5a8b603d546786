// The host shell's own start-up: its command line, the executable's
// directory (anchoring config and saves there), and the choice of the
// cartridge image from the command line, a cached "rom.cfg" or a desktop
// file picker, with optional CRC-32 or SHA-256 checks.
//
// Every operation reports by its result (1 ok, 0 failure; -1 for
// `host_rom_match_sha256`) and prints its progress and failures as single
// "[Launcher]" lines, all on standard error except "[Launcher] ROM: %s",
// which goes to standard output. Paths are byte strings. Nothing here keeps
// state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t HOST_PATH_SIZE = 1024;
// Images above this are refused before anything is read.
constexpr uint64_t HOST_ROM_MAX_BYTES = 64ull << 20;

struct HostOptions {
    const char* rom;           // chosen image path, or null
    const char* config;        // --config path, or null
    const char* script;        // --script path, or null
    const char* framedump;     // --framedump directory, or null
    const char* resume_state;  // --resume-state path, or null
    int32_t paused;
    int32_t launcher;
    int32_t no_launcher;
    int32_t expose_coverage_mod;
    int32_t coverage_capture;  // -1 not given, 0 off, 1 on
    int32_t help;
    // Absolute forms of rom, config, script, framedump and resume-state; each
    // pointer above points into its buffer when the path could be made
    // absolute, else at the argument text.
    char rom_buf[HOST_PATH_SIZE];
    char config_buf[HOST_PATH_SIZE];
    char script_buf[HOST_PATH_SIZE];
    char framedump_buf[HOST_PATH_SIZE];
    char resume_state_buf[HOST_PATH_SIZE];
};

// One image file read whole; `data` skips a 512-byte copier header.
struct HostRomImage {
    uint8_t* allocation;  // owned: free() it
    const uint8_t* data;
    uint64_t size;
};

// --- paths --------------------------------------------------------------------
int host_abs_path(const char* path, char* buffer, size_t size);
// APPIMAGE when set and non-empty, else /proc/self/exe's target; fails when
// the result does not fit whole.
int host_exe_path(char* buffer, size_t size);
int host_exe_stem(char* buffer, size_t size);
// The executable's directory followed by `name`; 0 when the directory is
// unusable (a relative "./" one) or the result does not fit.
int host_exe_dir_file(const char* name, char* buffer, size_t size);
// 1 when the working directory became the executable's directory.
int host_anchor_exe_dir();

// --- command line ---------------------------------------------------------------
void host_usage(const char* program, const char* extra);
int host_check_unknown_options(int argc, char** argv, const char* program, const char* extra);
// Fills `options`, takes out the arguments it understood (the vector keeps
// the program name, the arguments left over and a null entry) and hands
// the coverage options to the guest-code side.
int host_parse_args(int* argc, char*** argv, HostOptions* options);

// --- image choice -----------------------------------------------------------------
int host_choose_rom_crc32(int argc, char** argv, char* path, size_t size, uint32_t expected_crc);
int host_choose_rom_sha256(int argc, char** argv, char* path, size_t size, const uint8_t* expected_sha256);
int host_choose_rom_known(int argc, char** argv, char* path, size_t size, const uint8_t (*digests)[32],
                          size_t count);
int rom_cfg_read(char* buffer, size_t size);
int rom_cfg_write(const char* path);
// The same reader over a file's bytes (rom.cfg's first line, CR and LF
// removed); 0 for an empty line and for one that does not fit.
int rom_cfg_parse(const char* text, size_t length, char* buffer, size_t size);
int host_run_picker_command(const char* command, char* buffer, size_t size);
int host_pick_rom(char* buffer, size_t size);

// --- image checks -----------------------------------------------------------------
int host_read_rom(const char* path, HostRomImage* image);
void host_rom_free(HostRomImage* image);
int host_file_readable(const char* path);
int host_rom_check_crc32(const char* path, uint32_t expected);
int host_rom_check_sha256(const char* path, const uint8_t* expected);
int host_rom_match_sha256(const char* path, const uint8_t (*digests)[32], size_t count);
