// Replay tapes and the input recording. Tapes and recordings are files of
// little-endian 16-bit words with no header: `--input` holds one
// joypad-register-order word per frame (B in bit 15), `--input-polled` one
// register-order word per joypad poll of the game, `--input-raw` (and every
// recording) one controller-order word per frame, used unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/cmdline.h"

struct CpuRegs;

struct Tape {
    const char* path;
    TapeMode mode;
    uint16_t* words;
    size_t count;
    size_t cursor;  // polled tapes: words consumed
};

// Loads the whole file. Prints "input: %zu frames|polls from %s" on success;
// false for a missing, unreadable or odd-sized file (the caller prints
// "cannot load tape %s" and exits with 2).
bool tape_load(const char* path, TapeMode mode);
// Largest tape or recording read: 64 MiB, 32 Mi words (over six days of
// frames at 60 per second).
constexpr uint64_t TAPE_FILE_MAX = 64u << 20;
// The tape from bytes already in memory (`path` is kept for messages and
// must outlive the tape). False for an odd size.
bool tape_parse(const uint8_t* bytes, size_t size, TapeMode mode, const char* path);
// Why the last tape_load failed, for the line after "cannot load tape".
const char* tape_error();
void tape_free();
TapeMode tape_mode();
const Tape* tape_current();

// The frame's controller word from the tape (12 bits, controller order):
// a polled tape gives the word at its cursor without advancing it; a
// frame-indexed tape gives the word at `frame`, 0 outside the tape.
uint16_t tape_frame_word(int64_t frame);

// The poll action behind both poll hooks: counts the poll and, for a polled
// tape, feeds the next word to pad 0 and advances the cursor.
void pad_poll_hook();
void pad_poll_opcode_hook(CpuRegs* regs, uint32_t pc);
// Installs both hooks once (joypad-read hook, pre-opcode hooks at the game's
// joypad routine $C0:A07C and its mirror $00:A07C).
void tape_install_poll_hooks();
// The bus's joypad-read hook (frontend_wire): pad_poll_hook once the poll
// hooks are installed, nothing before.
void tape_joypad_read();
bool poll_hooks_installed();
// Joypad polls seen in the current frame; the loop clears it after each frame.
uint64_t poll_count();
void poll_count_reset();
constexpr uint32_t GAME_JOYPAD_ROUTINE = 0xC0A07C;

// --- recording ----------------------------------------------------------------
// Opens the recording: `record_path` when given, else "last_session.rec" in
// `settings_dir` when the run has no tape, no --load, no batch frame count
// and no --no-record. A file that cannot be created is skipped silently.
void recording_start(const RunOptions* o, const char* settings_dir);
bool recording_active();
// Appends the frame's word before the frame runs; flushes when `frame`
// (the counter before this frame) is a multiple of 60. A write error is
// reported once on stderr; the recording then stops growing.
void recording_append(uint16_t word, int64_t frame);
// Closes with "input recording stopped: <reason>" when one is open.
void recording_stop(const char* reason);
