#include "frontend/tape.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/util/file_io.h"
#include "core/pads.h"
#include "core/snes.h"
#include "frontend/frontend_internal.h"

namespace {
struct TapeFiles {
    Tape tape;
    uint64_t polls;       // joypad polls in the current frame
    bool hooks_installed;
    AtomicFile rec;       // rec.f is null while not recording
    bool rec_failed;      // a write failed (reported once)
    char rec_path[1100];
    char why[160];        // the last tape_load failure
};
TapeFiles s_tf;

uint16_t register_to_controller(uint16_t word) { return pad_bit_reverse(word) & 0x0FFF; }
}  // namespace

bool tape_parse(const uint8_t* bytes, size_t size, TapeMode mode, const char* path) {
    tape_free();
    if (size & 1) {
        snprintf(s_tf.why, sizeof s_tf.why, "%zu bytes is not a whole number of 16-bit words", size);
        return false;
    }
    size_t count = size / 2;
    uint16_t* words = static_cast<uint16_t*>(malloc((count ? count : 1) * sizeof(uint16_t)));
    if (!words) {
        snprintf(s_tf.why, sizeof s_tf.why, "out of memory");
        return false;
    }
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    s_tf.tape = Tape{path, mode, words, count, 0};
    return true;
}

bool tape_load(const char* path, TapeMode mode) {
    tape_free();
    s_tf.why[0] = 0;
    if (!path) return false;
    size_t size = 0;
    uint8_t* bytes = file_read_all(path, TAPE_FILE_MAX, &size, s_tf.why, sizeof s_tf.why);
    if (!bytes) return false;
    const bool ok = tape_parse(bytes, size, mode, path);
    free(bytes);
    if (ok) fprintf(stderr, "input: %zu %s from %s\n", s_tf.tape.count, mode == TAPE_POLLED ? "polls" : "frames", path);
    return ok;
}

const char* tape_error() { return s_tf.why[0] ? s_tf.why : "unknown reason"; }

void tape_free() {
    free(s_tf.tape.words);
    s_tf.tape = Tape{};
}

TapeMode tape_mode() { return s_tf.tape.words ? s_tf.tape.mode : TAPE_NONE; }
const Tape* tape_current() { return s_tf.tape.words ? &s_tf.tape : nullptr; }

uint16_t tape_frame_word(int64_t frame) {
    const Tape& t = s_tf.tape;
    if (!t.words) return 0;
    switch (t.mode) {
    case TAPE_POLLED: return t.cursor < t.count ? register_to_controller(t.words[t.cursor]) : 0;
    case TAPE_FRAMES:
        return (frame >= 0 && static_cast<uint64_t>(frame) < t.count) ? register_to_controller(t.words[frame]) : 0;
    case TAPE_RAW: return (frame >= 0 && static_cast<uint64_t>(frame) < t.count) ? t.words[frame] : 0;
    case TAPE_NONE: break;
    }
    return 0;
}

void pad_poll_hook() {
    ++s_tf.polls;
    Tape& t = s_tf.tape;
    if (!t.words || t.mode != TAPE_POLLED) return;
    uint16_t word = t.cursor < t.count ? register_to_controller(t.words[t.cursor]) : 0;
    if (g_snes) g_snes->pad[0] = word;
    snes_set_pad(0, word);
    if (t.cursor < t.count) ++t.cursor;
}

void pad_poll_opcode_hook(CpuRegs*, uint32_t) { pad_poll_hook(); }

void tape_install_poll_hooks() {
    if (s_tf.hooks_installed) return;
    interp_add_pre_opcode_hook(GAME_JOYPAD_ROUTINE, pad_poll_opcode_hook);
    interp_add_pre_opcode_hook(GAME_JOYPAD_ROUTINE & 0x00FFFF, pad_poll_opcode_hook);
    s_tf.hooks_installed = true;
}

// Installed into the bus at wiring; feeds the game only once a polled tape
// or practice mode has installed the poll hooks.
void tape_joypad_read() {
    if (s_tf.hooks_installed) pad_poll_hook();
}

bool poll_hooks_installed() { return s_tf.hooks_installed; }
uint64_t poll_count() { return s_tf.polls; }
void poll_count_reset() { s_tf.polls = 0; }

// --- recording ----------------------------------------------------------------

void recording_start(const RunOptions* o, const char* settings_dir) {
    const char* path = o->record_path;
    if (!path) {
        if (o->tape_mode != TAPE_NONE || o->load_path || o->frames != 0 || o->no_record) return;
        int n = snprintf(s_tf.rec_path, sizeof s_tf.rec_path, "%s/last_session.rec",
                         settings_dir && settings_dir[0] ? settings_dir : ".");
        if (n < 0 || n > 1099) return;
        path = s_tf.rec_path;
    } else {
        snprintf(s_tf.rec_path, sizeof s_tf.rec_path, "%s", path);
    }
    // The words go to "<path>.tmp", which replaces the previous recording
    // only when this one is closed: a crash mid-run keeps the last
    // complete session.
    char why[160];
    s_tf.rec_failed = false;
    if (!atomic_file_open(&s_tf.rec, path, why, sizeof why)) {
        s_tf.rec.f = nullptr;
        fprintf(stderr, "input recording: cannot write %s: %s (not recording)\n", path, why);
        return;
    }
    fprintf(stderr, "recording input to %s (replay: --input-raw %s)\n", path, path);
}

bool recording_active() { return s_tf.rec.f != nullptr; }

void recording_append(uint16_t word, int64_t frame) {
    if (!s_tf.rec.f || s_tf.rec_failed) return;
    uint8_t b[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    bool ok = fwrite(b, 1, 2, s_tf.rec.f) == 2;
    if (ok && frame % 60 == 0) ok = fflush(s_tf.rec.f) == 0;
    if (!ok) {
        // A silently short recording would replay a different run; say so
        // once and stop appending, so the file ends at a whole frame.
        s_tf.rec_failed = true;
        fprintf(stderr, "input recording: cannot write %s (the recording is cut short at frame %ld or before)\n",
                s_tf.rec_path, static_cast<long>(frame));
    }
}

void recording_stop(const char* reason) {
    if (!s_tf.rec.f) return;
    // A recording cut short by a write error is still published: it holds
    // whole frames up to the failure, which the message above named.
    char why[160];
    if (!atomic_file_commit(&s_tf.rec, true, why, sizeof why) && !s_tf.rec_failed)
        fprintf(stderr, "input recording: write error on %s: %s\n", s_tf.rec_path, why);
    s_tf.rec.f = nullptr;
    fprintf(stderr, "input recording stopped: %s\n", reason);
}
