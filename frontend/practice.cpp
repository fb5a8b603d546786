// Practice mode's per-frame tracking, level select and the level restart.
#include "frontend/practice.h"

#include <cstdio>
#include <cstring>

#include "core/snes.h"
#include "frontend/frame_loop.h"
#include "frontend/menu_items.h"
#include "frontend/menu_texts.h"
#include "frontend/settings_menu.h"
#include "frontend/state_files.h"
#include "frontend/tape.h"
#include "frontend/window_compose.h"

static PracticeState s_practice;
PracticeState* practice_state() { return &s_practice; }

// The power-on state level select restarts from, held for the whole run,
// and whether it has been written to its file yet.
static struct {
    StateImage image;
    bool written;
} s_boot;

const int64_t k_practice_targets[PRACTICE_LEVELS] = {1390, 7757, 4240, 4185, 1431, 4016, 4716, 2695, 2491, 3064};
const PracticeReference k_practice_references[PRACTICE_REFERENCE_COUNT] = {
    {0, 0x04B0, 0x0070, 904},
    {1, 0x1270, 0x01E0, 4562},
    {6, 0x08C0, 0x0270, 1920},
};

namespace {
constexpr double k_frame_rate = 60.098811862348406;
constexpr const char* k_boot_state = "zep_practice_boot.state";
constexpr const char* k_restart_state = "zep_practice_restart.state";

// The words of one frame.
struct GameWords {
    uint16_t level, start, attempt, last_done, x, y, difficulty, completed, pause;
    int16_t block;
    uint8_t flags;
};

GameWords read_words() {
    GameWords w;
    w.level = practice_word(PRACTICE_ADDR_LEVEL);
    w.start = practice_word(PRACTICE_ADDR_START);
    w.attempt = practice_word(PRACTICE_ADDR_ATTEMPT);
    w.last_done = practice_word(PRACTICE_ADDR_LAST_DONE);
    w.x = practice_word(PRACTICE_ADDR_X);
    w.y = practice_word(PRACTICE_ADDR_Y);
    w.difficulty = practice_word(PRACTICE_ADDR_DIFFICULTY);
    w.completed = practice_word(PRACTICE_ADDR_COMPLETED);
    w.pause = practice_word(PRACTICE_ADDR_PAUSE);
    w.block = static_cast<int16_t>(practice_word(PRACTICE_ADDR_BLOCK));
    w.flags = practice_byte(PRACTICE_ADDR_FLAGS);
    return w;
}

// Fills the values the next practice_update compares against. It has to run last there, because
// level changes, checkpoints and failures are found by differences from the previous frame.
void keep_previous(const GameWords& w) {
    PracticeState& p = s_practice;
    p.prev[0] = w.level;
    p.prev[1] = w.start;
    p.prev[2] = w.attempt;
    p.prev[3] = w.last_done;
    p.prev_position[0] = w.x;
    p.prev_position[1] = w.y;
    p.prev_flags = w.flags;
}

// Makes memory as it stands the previous frame. After a state load this keeps the jump in memory
// from being taken for a level change or a checkpoint.
void take_snapshot() { keep_previous(read_words()); }

bool is_level(int32_t level) { return level >= 0 && level < PRACTICE_LEVELS; }

// Runs when the position words change during an attempt, before practice_update counts the current
// frame. Attempts that don't count just show the time. Otherwise the kept time for the same level,
// difficulty and position is compared, and lowered if beaten; with none kept, a built-in reference
// for the level and position may be shown and the time is added to the table.
void checkpoint(const GameWords& w) {
    PracticeState& p = s_practice;
    char t[32], d[40], msg[96];
    practice_time_text(p.frames, t, sizeof t);
    snprintf(msg, sizeof msg, "CP %s", t);
    if (p.counts) {
        PracticeCheckpoint* found = nullptr;
        for (int i = 0; i < p.checkpoint_count; ++i) {
            PracticeCheckpoint& c = p.checkpoints[i];
            if (c.level == p.start_level && c.difficulty == w.difficulty && c.x == w.x && c.y == w.y) found = &c;
        }
        if (found) {
            practice_diff_text(p.frames, found->frames, d, sizeof d);
            if (p.frames < found->frames) {
                snprintf(msg, sizeof msg, "CP %s best %s", t, d);
                found->frames = p.frames;
                practice_times_save();
            } else {
                snprintf(msg, sizeof msg, "CP %s %s", t, d);
            }
        } else {
            for (const PracticeReference& r : k_practice_references) {
                if (r.level == p.start_level && r.x == w.x && r.y == w.y) {
                    practice_diff_text(p.frames, r.frames, d, sizeof d);
                    snprintf(msg, sizeof msg, "CP %s TAS %s", t, d);
                    break;
                }
            }
            // Beyond the table's room a checkpoint is still compared, not kept.
            if (p.checkpoint_count < PRACTICE_MAX_CHECKPOINTS)
                p.checkpoints[p.checkpoint_count++] = {p.start_level, w.difficulty, w.x, w.y, p.frames};
            practice_times_save();
        }
    }
    notice_post(msg);
}

void restart_path(char* out, size_t size) {
    if (!practice_file_path(k_restart_state, out, size)) out[0] = 0;
}
}  // namespace

// Turns a bank and offset into an index into work RAM: $7E0010 becomes 0x10 and $7F0002 becomes
// 0x10002. A bank below $7E wraps to a huge unsigned index, so the one range test answers it with
// 0 as well. The low byte comes first.
uint16_t practice_word(uint32_t address) {
    const uint32_t i = ((address >> 16) - 0x7E) * 0x10000u + (address & 0xFFFF);
    if (i >= SNES_WRAM_SIZE) return 0;
    // The last byte of bank $7F has no successor: its high byte reads 0.
    const uint16_t hi = i + 1 < SNES_WRAM_SIZE ? g_ram[i + 1] : 0;
    return static_cast<uint16_t>(g_ram[i] | hi << 8);
}

uint8_t practice_byte(uint32_t address) {
    const uint32_t i = ((address >> 16) - 0x7E) * 0x10000u + (address & 0xFFFF);
    return i < SNES_WRAM_SIZE ? g_ram[i] : 0;
}

void practice_time_text(int64_t frames, char* out, size_t size) {
    // Works in hundredths of a second, the added 0.5 rounding to nearest: 904 frames give about
    // 1504.19, then 1504, which prints as 0:15.04.
    double c = static_cast<double>(frames) * 100.0 / k_frame_rate + 0.5;
    // Out-of-range counts (a hand-edited file) print as the largest time
    // rather than overflow the conversion.
    if (c < 0) c = 0;
    if (c > 9.0e18) c = 9.0e18;
    const long cs = static_cast<long>(c);
    snprintf(out, size, "%ld:%02ld.%02ld", cs / 6000, (cs / 100) % 60, cs % 100);
}

// Rounds the difference once instead of subtracting two rounded times: 900 against 904 is 4
// frames, or -0:00.07. Equal counts print as +0:00.00.
void practice_diff_text(int64_t frames, int64_t reference, char* out, size_t size) {
    char t[32];
    // Both counts are non-negative, so the difference cannot overflow.
    const int64_t d = frames < reference ? reference - frames : frames - reference;
    practice_time_text(d, t, sizeof t);
    snprintf(out, size, "%c%s", frames < reference ? '-' : '+', t);
}

namespace {
void write_boot_state() {
    if (!s_boot.image.bytes || s_boot.written) return;
    char path[1200];
    // A failure only loses the file: level select still has the state.
    s_boot.written = practice_file_path(k_boot_state, path, sizeof path) && state_image_write(&s_boot.image, path);
}
}  // namespace

// Capture at power-on, because level select's input script is timed in frames from that point. The
// written flag is cleared so that a new image gets written in its turn.
void practice_keep_boot_state(bool write_file) {
    state_image_free(&s_boot.image);
    s_boot.written = false;
    if (!state_image_capture(&s_boot.image, 0)) return;
    if (write_file) write_boot_state();
}

void practice_forget_boot_state() {
    state_image_free(&s_boot.image);
    s_boot.written = false;
}

void practice_start() {
    PracticeState& p = s_practice;
    // Practice mode keeps its files beside the settings file, the power-on
    // state among them.
    write_boot_state();
    // A lag frame is one in which the game did not poll its input, so practice_update's lag count
    // needs these hooks.
    if (!poll_hooks_installed()) tape_install_poll_hooks();
    p.hooks_installed = poll_hooks_installed() ? 1 : 0;
    practice_times_load();
    p.phase = PRACTICE_IDLE;
    take_snapshot();
}

// Sets up an attempt from a state just loaded. start_edge is cleared so that a start word still
// reading 4 in the loaded memory doesn't begin another attempt. Bit 0 of the flags decides whether
// the clock waits or runs at once.
void practice_arm(int counts) {
    PracticeState& p = s_practice;
    p.clean = 0;
    p.counts = counts ? 1 : 0;
    p.frames = 0;
    p.lag = 0;
    p.start_level = practice_word(PRACTICE_ADDR_LEVEL);
    p.start_edge = 0;
    p.total_marked = 1;
    take_snapshot();
    p.phase = (practice_byte(PRACTICE_ADDR_FLAGS) & 1) ? PRACTICE_ARMED : PRACTICE_RUNNING;
}

// Call once per emulated frame, after it has run. A start word of 4 arms an attempt, bit 0 of the
// flags being clear lets it run, and it ends as finished, failed or idle. The steps are ordered:
// ends and checkpoints first, against the old frame count, then a new start, then the clock, and
// last the values kept for the next frame.
void practice_update(uint16_t input) {
    PracticeState& p = s_practice;
    p.last_input = input;
    const GameWords w = read_words();
    const bool totalling = p.total_active && !p.total_done;

    if (w.level != p.prev[0]) {
        // A total starts when the level leaves PRACTICE_BETWEEN_RUNS with block not negative. The
        // branch below then counts this same frame, so the total stands at 1 afterwards.
        if (w.block >= 0 && p.prev[0] == PRACTICE_BETWEEN_RUNS) {
            p.total_active = 1;
            p.total_done = 0;
            p.total_frames = 0;
            p.total_marked = w.level != 0;
        }
        if (w.level == PRACTICE_BETWEEN_RUNS) {
            p.total_active = 0;
            p.total_frames = 0;
        } else if (p.total_active && !p.total_done) {
            ++p.total_frames;
        }
        if (p.phase == PRACTICE_RUNNING) {
            if (w.completed != 0) practice_level_finished();
            else p.phase = PRACTICE_IDLE;  // the level was left
        } else if (p.phase == PRACTICE_ARMED) {
            p.phase = PRACTICE_IDLE;
        }
        // clean decides whether the next attempt counts. A level change sets it; a failure, a
        // restart or the start of an attempt clears it, so a retry after failing doesn't count.
        p.clean = 1;
    } else {
        if (totalling) ++p.total_frames;
        if (p.phase == PRACTICE_RUNNING) {
            // On level 9 the end is taken from last_done turning nonzero, without waiting for a
            // level change.
            if (w.level == 9 && w.last_done != 0 && p.prev[3] == 0) {
                practice_level_finished();
            } else if (w.x != p.prev_position[0] || w.y != p.prev_position[1]) {
                checkpoint(w);
            } else if (w.attempt < p.prev[2]) {
                p.phase = PRACTICE_FAILED;
                p.clean = 0;
            }
        }
    }

    // The start word, its top bit ignored, must read 0 before a 4 is accepted, so 0, 4, 4, 4
    // begins one attempt and not three.
    if ((w.start & 0x7FFF) == 0) p.start_edge = 1;
    if (w.start == 4 && p.start_edge) {
        p.start_edge = 0;
        if (w.block >= 0 && w.level != PRACTICE_BETWEEN_RUNS) {
            p.phase = PRACTICE_ARMED;
            p.start_level = w.level;
            p.counts = p.clean;
            // The file is what practice_restart loads. It is written just for attempts that count,
            // which is why a restart can arm its attempt as counting.
            if (p.counts && w.level <= 9) {
                char path[1200];
                restart_path(path, sizeof path);
                // A failed save only means F9 has nothing to go back to.
                if (path[0] && !state_file_save(path, static_cast<int32_t>(loop_state()->frame)))
                    fprintf(stderr, "practice: cannot save %s: %s\n", path, state_file_error());
            }
            p.clean = 0;
        }
    }

    // An attempt armed just above may start here in the same update; with the pause word at 0,
    // this frame is then its first counted one.
    if (p.phase == PRACTICE_ARMED && !(w.flags & 1)) {
        p.phase = PRACTICE_RUNNING;
        p.frames = 0;
        p.lag = 0;
    }
    // The clock stands still while bit 0 of the flags is set or the pause word is nonzero, and lag
    // is counted among the timed frames alone.
    if (p.phase == PRACTICE_RUNNING && !(w.flags & 1) && w.pause == 0) {
        ++p.frames;
        if (poll_count() == 0) ++p.lag;
    }
    keep_previous(w);
}

// Uses start_level rather than the level word, which may already have changed. A best of 0 means
// none is kept yet. An equal time falls to the last case and shows +0:00.00. The difficulty test
// guards the index into best.
void practice_level_finished() {
    PracticeState& p = s_practice;
    char t[32], d[40], msg[96];
    practice_time_text(p.frames, t, sizeof t);
    p.phase = PRACTICE_FINISHED;
    if (p.start_level == 9) p.total_done = 1;
    if (!is_level(p.start_level)) {
        snprintf(msg, sizeof msg, "%s %s", "Bonus", t);
        notice_post(msg);
        return;
    }
    const char* name = k_level_names[p.start_level];
    const uint16_t difficulty = practice_word(PRACTICE_ADDR_DIFFICULTY);
    if (p.counts && difficulty < PRACTICE_DIFFICULTIES) {
        int64_t& best = p.best[p.start_level][difficulty];
        if (best == 0) {
            best = p.frames;
            practice_times_save();
            snprintf(msg, sizeof msg, "%s %s best", name, t);
        } else if (p.frames < best) {
            practice_time_text(best - p.frames, d, sizeof d);
            best = p.frames;
            practice_times_save();
            snprintf(msg, sizeof msg, "%s %s best -%s", name, t, d);
        } else {
            practice_time_text(p.frames - best, d, sizeof d);
            snprintf(msg, sizeof msg, "%s %s +%s", name, t, d);
        }
    } else {
        snprintf(msg, sizeof msg, "%s %s", name, t);
    }
    notice_post(msg);
}

void practice_restart() {
    char path[1200];
    restart_path(path, sizeof path);
    // A refused load changes nothing: the old machine keeps playing.
    if (path[0] && state_slot_load(path)) {
        practice_arm(1);
        notice_post("Restart level");
    } else {
        notice_post("No level start yet");
    }
}

// Builds one input word per frame. A press is 2 frames down and 4 up, so repeated presses stay
// separate. With level 0 and invul 0 the script needs 1116 words; each level adds a press of A and
// a 20 frame wait, 26 words, so level 3 needs 1194. Past the capacity n keeps counting but nothing
// is written, and the final count is cut to fit.
uint32_t practice_preroll_build(PrerollScript* script, int level, int invul) {
    uint32_t n = 0;
    const uint32_t cap = sizeof script->words / sizeof script->words[0];
    auto put = [&](uint16_t word, int frames) {
        for (int k = 0; k < frames; ++k, ++n)
            if (n < cap) script->words[n] = word;
    };
    auto press = [&](uint16_t word) {
        put(word, 2);
        put(0, 4);
    };
    auto wait = [&](int frames) { put(0, frames); };
    constexpr uint16_t B = 1, Y = 2, START = 8, UP = 16, DOWN = 32, A = 256, R = 2048;
    if (level < 0) level = 0;
    if (level >= PRACTICE_SELECT_LEVELS) level = PRACTICE_SELECT_LEVELS - 1;
    if (invul < 0 || invul > 2) invul = 0;
    wait(700);
    press(DOWN);
    wait(10);
    press(START);
    wait(80);
    press(B);
    wait(20);
    press(A);
    wait(20);
    press(R);
    wait(20);
    press(R);
    wait(20);
    press(Y);
    wait(60);
    if (invul) {
        press(UP);
        wait(20);
        for (int k = 0; k < invul; ++k) {
            press(A);
            wait(20);
        }
    }
    press(DOWN);
    wait(20);
    for (int k = 0; k < level; ++k) {
        press(A);
        wait(20);
    }
    wait(20);
    press(START);
    wait(60);
    press(UP);
    wait(20);
    press(START);
    script->count = n < cap ? n : cap;
    script->position = 0;
    return script->count;
}

// Prefers the state in memory and falls back to the file. A failed load returns before the
// attempt's fields are touched. The snapshot has to follow the load, or the next update would
// compare the loaded game with the old one.
void level_select(int level) {
    if (level < 0 || level >= PRACTICE_SELECT_LEVELS) return;
    char path[1200];
    const bool loaded = s_boot.image.bytes ? state_slot_load_image(&s_boot.image) != 0
                                           : practice_file_path(k_boot_state, path, sizeof path) && state_slot_load(path);
    if (!loaded) {
        notice_post("Level select: no power-on state");
        return;
    }
    practice_preroll_build(&loop_state()->preroll, level, menu_port()->invul_choice);
    menu_port()->level_choice = level;
    start_label_format();
    PracticeState& p = s_practice;
    p.frames = 0;
    p.lag = 0;
    p.phase = PRACTICE_IDLE;
    p.clean = 0;
    p.start_edge = 0;
    p.total_active = 0;
    p.total_frames = 0;
    take_snapshot();
    char msg[64];
    snprintf(msg, sizeof msg, "Loading %s", k_level_names[level]);
    notice_post(msg);
    settings_menu_close(menu_current());
}

void practice_panel_fill(PracticePanel* panel, bool on) {
    const PracticeState& p = s_practice;
    panel->on = on;
    // A phase outside 0 to 4 is shown as 0.
    panel->timer_state = static_cast<uint8_t>(p.phase >= 0 && p.phase <= 4 ? p.phase : 0);
    panel->run_frames = p.frames;
    // The target shown is the one of the level the attempt started on.
    panel->level = p.start_level;
    panel->second_set = p.total_active != 0;
    panel->second_star = p.total_marked != 0;
    panel->second_frames = p.total_frames;
    panel->counter = static_cast<long>(p.lag);
}
