#include "frontend/tape.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bus.h"
#include "core/pads.h"
#include "core/snes.h"
#include "frontend/frontend_internal.h"

namespace {
struct TapeFiles {
    Tape tape;
    uint64_t polls;       // joypad polls in the current frame
    bool hooks_installed;
    FILE* rec;
    bool rec_failed;      // a write failed (reported once)
    char rec_path[1100];
};
TapeFiles s_tf;

uint16_t register_to_controller(uint16_t word) { return pad_bit_reverse(word) & 0x0FFF; }
}  // namespace

bool tape_load(const char* path, TapeMode mode) {
    tape_free();
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) return false;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || (size & 1) || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return false;
    }
    size_t count = static_cast<size_t>(size) / 2;
    uint16_t* words = static_cast<uint16_t*>(malloc((count ? count : 1) * sizeof(uint16_t)));
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? static_cast<size_t>(size) : 1));
    bool ok = words && bytes && fread(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
    fclose(f);
    if (!ok) {
        free(words);
        free(bytes);
        return false;
    }
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    free(bytes);
    s_tf.tape = Tape{path, mode, words, count, 0};
    fprintf(stderr, "input: %zu %s from %s\n", count, mode == TAPE_POLLED ? "polls" : "frames", path);
    return true;
}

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
    joypad_read_hook = pad_poll_hook;
    s_tf.hooks_installed = true;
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
    s_tf.rec = fopen(path, "wb");
    s_tf.rec_failed = false;
    if (s_tf.rec) fprintf(stderr, "recording input to %s (replay: --input-raw %s)\n", path, path);
}

bool recording_active() { return s_tf.rec != nullptr; }

void recording_append(uint16_t word, int64_t frame) {
    if (!s_tf.rec || s_tf.rec_failed) return;
    uint8_t b[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    bool ok = fwrite(b, 1, 2, s_tf.rec) == 2;
    if (ok && frame % 60 == 0) ok = fflush(s_tf.rec) == 0;
    if (!ok) {
        // A silently short recording would replay a different run; say so
        // once and stop appending, so the file ends at a whole frame.
        s_tf.rec_failed = true;
        fprintf(stderr, "input recording: cannot write %s (the recording is cut short at frame %ld or before)\n",
                s_tf.rec_path, static_cast<long>(frame));
    }
}

void recording_stop(const char* reason) {
    if (!s_tf.rec) return;
    if (fclose(s_tf.rec) != 0 && !s_tf.rec_failed) {
        fprintf(stderr, "input recording: write error on %s\n", s_tf.rec_path);
    }
    s_tf.rec = nullptr;
    fprintf(stderr, "input recording stopped: %s\n", reason);
}
