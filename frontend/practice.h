// Practice mode: watches a handful of the game's work-RAM words after every
// frame to time levels and checkpoints, count lag frames and keep best
// times in "zep_practice_times.txt"; restarts the current level from the
// state saved at its start (F9) and selects a level by replaying the game's
// own level-select sequence from the power-on state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/menu_links.h"

struct PrerollScript;
struct PracticePanel;

// Guest addresses of the words read after each frame (bank $7E or $7F).
constexpr uint32_t PRACTICE_ADDR_LEVEL = 0x7FFF9E;       // level index; 14 = between runs
constexpr uint32_t PRACTICE_ADDR_START = 0x7E0008;       // becomes 4 at a level start
constexpr uint32_t PRACTICE_ADDR_BLOCK = 0x7E1E03;       // signed; negative blocks arming
constexpr uint32_t PRACTICE_ADDR_FLAGS = 0x7E0056;       // byte; bit 0 holds the timer
constexpr uint32_t PRACTICE_ADDR_PAUSE = 0x7E0A89;       // non-zero holds the timer
constexpr uint32_t PRACTICE_ADDR_X = 0x7FFFA4;
constexpr uint32_t PRACTICE_ADDR_Y = 0x7FFFA6;
constexpr uint32_t PRACTICE_ADDR_ATTEMPT = 0x7FFFAA;     // drops on a failed attempt
constexpr uint32_t PRACTICE_ADDR_COMPLETED = 0x7EA692;   // non-zero: the level change is a completion
constexpr uint32_t PRACTICE_ADDR_LAST_DONE = 0x7EA6C2;   // level 9's completion
constexpr uint32_t PRACTICE_ADDR_DIFFICULTY = 0x7FFF92;

constexpr int PRACTICE_LEVELS = 10;          // levels with best and target times
constexpr int PRACTICE_DIFFICULTIES = 4;
constexpr int PRACTICE_MAX_CHECKPOINTS = 64;
constexpr uint16_t PRACTICE_BETWEEN_RUNS = 14;
constexpr int PRACTICE_SELECT_LEVELS = 14;   // levels level select reaches
constexpr size_t PRACTICE_LINE_MAX = 63;     // longer lines of the times file are skipped
constexpr uint64_t PRACTICE_TIMES_FILE_MAX = 1u << 20;

enum PracticePhase : int32_t {
    PRACTICE_IDLE = 0,
    PRACTICE_ARMED = 1,
    PRACTICE_RUNNING = 2,
    PRACTICE_FINISHED = 3,
    PRACTICE_FAILED = 4,
};

struct PracticeCheckpoint {
    int32_t level;       // start level of the attempt
    int32_t difficulty;
    uint16_t x, y;
    int64_t frames;
};

struct PracticeState {
    int32_t phase;
    int32_t start_level;
    int32_t clean;           // the next arming follows a level change
    int32_t counts;          // the current attempt may set best times
    int32_t start_edge;      // the level-start word has been 0 since the last start
    int32_t hooks_installed;
    int32_t total_active, total_done, total_marked;
    int64_t frames;
    int64_t lag;
    int64_t total_frames;
    uint16_t prev[4];        // level index, level-start word, attempt word, $7E:A6C2
    uint16_t prev_position[2];
    uint8_t prev_flags;
    uint16_t last_input;
    int64_t best[PRACTICE_LEVELS][PRACTICE_DIFFICULTIES];
    PracticeCheckpoint checkpoints[PRACTICE_MAX_CHECKPOINTS];
    int32_t checkpoint_count;
};
// The one practice state (file-static in practice.cpp).
PracticeState* practice_state();

// Target time per level index 0..9 and the reference checkpoints, frames.
extern const int64_t k_practice_targets[PRACTICE_LEVELS];
struct PracticeReference {
    int32_t level;
    uint16_t x, y;
    int64_t frames;
};
constexpr int PRACTICE_REFERENCE_COUNT = 3;
extern const PracticeReference k_practice_references[PRACTICE_REFERENCE_COUNT];

// A little-endian work-RAM word (or byte) at a guest address of bank $7E/$7F.
uint16_t practice_word(uint32_t address);
uint8_t practice_byte(uint32_t address);

// "%ld:%02ld.%02ld" from a frame count at the console's 60.0988 Hz.
void practice_time_text(int64_t frames, char* out, size_t size);
// "-" and the gain when `frames` is below `reference`, else "+" and the loss.
void practice_diff_text(int64_t frames, int64_t reference, char* out, size_t size);

// practice_start() and level_select(int) are declared in menu_links.h.
// Level select restarts from the power-on state, which start-up captures
// here before the first frame; practice_start writes it to
// "zep_practice_boot.state" as well, and so does `write_file` at once.
// Without a kept state, level select reads that file.
void practice_keep_boot_state(bool write_file);
void practice_forget_boot_state();
void practice_arm(int counts);
void practice_update(uint16_t input);
void practice_level_finished();
// F9: back to the state saved at the last counted level start.
void practice_restart();

// The best-times file in the settings directory. Saving writes a temporary
// file and renames it over the old one; false (with "cannot write %s" on
// stderr) leaves the old file as it was and the bests in memory.
bool practice_times_save();
void practice_times_load();
// The file's text to and from the bests and checkpoints of practice_state().
// Parsing clears them first; formatting returns the length written (the
// text is cut at `size` - 1 bytes).
void practice_times_parse(const char* text, size_t size);
size_t practice_times_format(char* out, size_t size);
// "<settings dir>/<name>"; false when it does not fit.
bool practice_file_path(const char* name, char* out, size_t size);

// The scripted input level select plays: the game's menu walk to `level`
// with the invulnerability choice `invul` (0..2). Returns the word count.
uint32_t practice_preroll_build(PrerollScript* script, int level, int invul);

// The figures window composition draws.
void practice_panel_fill(PracticePanel* panel, bool on);
