// Finding and checking the one game image this build plays. An image is
// accepted only by its size (3 MiB after an optional 512-byte copier header)
// and its SHA-256; refused files are named with their CRC-32 so that users can
// compare them with the one expected.
#pragma once

#include <SDL3/SDL_atomic.h>
#include <cstddef>
#include <cstdint>

struct RunOptions;

constexpr uint64_t ROM_IMAGE_SIZE = 0x300000;
constexpr uint64_t ROM_COPIER_HEADER = 512;

// Reads and checks one file. Success: a heap buffer (free()) of exactly
// ROM_IMAGE_SIZE bytes, *size_out = ROM_IMAGE_SIZE and `msg` emptied. Failure:
// null, *size_out = 0 and the reason in `msg` (cut to msg_size). A file whose
// size cannot pass is refused before anything is read.
uint8_t* load_rom(const char* path, uint64_t* size_out, char* msg, size_t msg_size);

// The system's reason ("not a regular file", the text of errno) behind the
// last "unable to open ROM"; empty otherwise.
const char* load_rom_detail();

// CRC-32 of a whole file as it is on disk, header included; 0 when it cannot
// be opened.
uint32_t file_crc32(const char* path);

// The three places searched when no path is given, in order: the program's
// directory, the settings file's directory, the working directory. `glob` is
// what is listed, `compare` the text an entry is de-duplicated by.
struct SearchDirs {
    char glob[3][1100];
    char compare[3][1100];
};
void image_search_dirs(const char* base_path, const char* settings_path, const char* cwd,
                       SearchDirs* out);

// Tries every *.sfc, then *.smc file (any case) of each distinct directory.
// Accepted: the buffer, with "rom: <path>" on stderr and the path copied to
// `found` (may be null). Each refused file prints its CRC-32 and is counted.
uint8_t* image_search_run(const SearchDirs* dirs, uint64_t* size_out, int* candidates, char* found,
                          size_t found_size);

// The whole image choice of start-up. Returns the accepted image or null when
// the run must end with exit code 2 (every message already printed).
// Only an interactive run may show the message box and the file dialog.
uint8_t* image_choose(const char* rom_path, bool path_from_settings, bool interactive,
                      uint64_t* size_out);

// The message box's text after the file dialog's choice was refused with
// `why` (load_rom's reason): what the file is not, and what to do next.
void image_refusal_box_text(const char* why, char* out, size_t size);

// The file dialog's hand-over: the callback fills `path` and then sets `done`.
struct RomDialogState {
    SDL_AtomicInt done;
    char path[2048];
};
void rom_dialog_done(void* state, const char* const* files, int filter);
