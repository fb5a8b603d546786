/*
 * Moves the whole console state between the running machine, a heap image (32-byte header, then
 * the state blob) and a file on disk. Saving captures into an image first and only then opens the
 * file. Loading from a file or an image meets in restore(), after the header and size checks; the
 * slot loads add the frontend's resets once that has succeeded. The public save, write and load
 * calls share one static reason buffer, cleared on entry and filled on failure.
 */
#include "frontend/state_files.h"

#include <SDL3/SDL.h>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/run/console_state.h"
#include "core/util/file_io.h"
#include "core/snes.h"
#include "frontend/frame_loop.h"
#include "frontend/frontend_internal.h"
#include "frontend/settings.h"
#include "frontend/tape.h"
#include "ppu/widescreen/widescreen.h"

namespace {
void header_to_bytes(const StateFileHeader& h, uint8_t out[32]) {
    // The struct has no padding (asserted) and the targets are little-endian.
    static_assert(std::endian::native == std::endian::little);
    memcpy(out, &h, sizeof h);
}

// The reason of the last failed save or load, for the messages that name it.
struct {
    // Empty means no reason is recorded; a longer message is cut to 159 characters.
    char why[160];
} s_err;

// Returns 0, the failure result of the callers, so they can record a reason and leave in one
// statement.
int fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int fail(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s_err.why, sizeof s_err.why, fmt, ap);
    va_end(ap);
    return 0;
}
}  // namespace

// The pointer is to the shared buffer, so the next save or load changes the text under it.
const char* state_file_error() { return s_err.why[0] ? s_err.why : "unknown reason"; }

// Judges only the first 32 bytes; comparing blob_size with the bytes present is left to the
// loaders. `out` is written only on STATE_HEADER_OK.
StateHeaderCheck state_header_check(const uint8_t* bytes, size_t size, StateFileHeader* out) {
    if (size < sizeof(StateFileHeader)) return STATE_HEADER_SHORT;
    StateFileHeader h;
    memcpy(&h, bytes, sizeof h);
    if (memcmp(h.magic, STATE_FILE_MAGIC, 8) != 0) return STATE_HEADER_MAGIC;
    if (h.version != STATE_FILE_VERSION) return STATE_HEADER_VERSION;
    // state_file_load allocates this many bytes before reading the blob, so the range must be
    // settled here.
    if (h.blob_size < 1 || h.blob_size > STATE_FILE_MAX_BLOB) return STATE_HEADER_BLOB_SIZE;
    if (h.main_loop_wait > 1 || h.field_parity > 1 || h.nmi_pending > 1 || h.zero != 0) return STATE_HEADER_FIELDS;
    if (out) *out = h;
    return STATE_HEADER_OK;
}

int state_image_capture(StateImage* out, int32_t frame) {
    s_err.why[0] = 0;
    *out = StateImage{};
    uint64_t bound = console_state_bound();
    uint8_t* bytes = bound ? static_cast<uint8_t*>(malloc(sizeof(StateFileHeader) + bound)) : nullptr;
    if (!bytes) return fail("out of memory");
    ConsoleResume resume{};
    // The blob goes straight in behind the space kept for the header. The header is filled in
    // afterwards because its resume values and blob_size come out of this call.
    uint64_t length = console_state_capture(bytes + sizeof(StateFileHeader), bound, &resume);
    // state_header_check refuses the same lengths, so a state that could not be loaded again is
    // never produced.
    if (length == 0 || length > STATE_FILE_MAX_BLOB) {
        free(bytes);
        return fail("the console could not be captured");
    }
    StateFileHeader h = {};
    memcpy(h.magic, STATE_FILE_MAGIC, 8);
    h.version = STATE_FILE_VERSION;
    h.frame = frame;
    h.main_loop_pc = resume.main_loop_pc;
    h.main_loop_wait = resume.main_loop_wait;
    h.field_parity = resume.field_parity;
    h.nmi_pending = resume.nmi_pending;
    h.zero = 0;
    h.blob_size = length;
    header_to_bytes(h, bytes);
    // Ownership passes to the image. Its size counts the bytes captured, not the allocated bound:
    // a 1000-byte blob gives 1032.
    out->bytes = bytes;
    out->size = sizeof(StateFileHeader) + length;
    return 1;
}

void state_image_free(StateImage* image) {
    free(image->bytes);
    *image = StateImage{};
}

int state_image_write(const StateImage* image, const char* path) {
    s_err.why[0] = 0;
    if (!path) return fail("no path");
    if (!image->bytes) return fail("no state");
    AtomicFile out;
    // The helper gets the reason buffer itself, so calling fail() here would overwrite its
    // message.
    if (!atomic_file_open(&out, path, s_err.why, sizeof s_err.why)) return 0;
    const bool ok = fwrite(image->bytes, 1, image->size, out.f) == image->size;
    // Saved at once, because the calls inside the commit can change errno.
    const int write_errno = ok ? 0 : errno;
    // The data reaches the disk before the new name points at it, or a
    // system crash after the rename could leave an empty slot in place of
    // the old good one.
    if (!atomic_file_commit(&out, ok, s_err.why, sizeof s_err.why)) {
        // A failed write is the root cause, so its reason replaces the commit's; if only the
        // commit failed, its own message stays.
        if (!ok) fail("%s", strerror(write_errno ? write_errno : EIO));
        return 0;
    }
    return 1;
}

int state_file_save(const char* path, int32_t frame) {
    s_err.why[0] = 0;
    if (!path) return fail("no path");
    StateImage image;
    if (!state_image_capture(&image, frame)) return 0;
    const int ok = state_image_write(&image, path);
    state_image_free(&image);
    return ok;
}

namespace {
// Everything the state can be refused for has been checked: only now is
// the machine touched.
int restore(const StateFileHeader& h, const uint8_t* blob, int32_t* frame_out) {
    const ConsoleResume resume = {h.main_loop_pc, uint8_t(h.main_loop_wait ? 1 : 0), uint8_t(h.field_parity ? 1 : 0),
                                  uint8_t(h.nmi_pending ? 1 : 0)};
    if (!console_state_restore(blob, h.blob_size, &resume))
        return fail("its contents do not match this build's console state");
    // Set only after the restore succeeded, so the caller's value survives a failure.
    if (frame_out) *frame_out = h.frame;
    return 1;
}
}  // namespace

int state_image_load(const StateImage* image, int32_t* frame_out) {
    s_err.why[0] = 0;
    StateFileHeader h;
    // The order matters: h is filled only when the header check passes, and the size comparison
    // then reads h.blob_size.
    if (!image->bytes || state_header_check(image->bytes, image->size, &h) != STATE_HEADER_OK ||
        image->size != sizeof h + h.blob_size)
        return fail("not a state");
    return restore(h, image->bytes + sizeof h, frame_out);
}

int state_file_load(const char* path, int32_t* frame_out) {
    s_err.why[0] = 0;
    if (!path) return fail("no path");
    FILE* f = file_fopen_regular(path, sizeof(StateFileHeader) + STATE_FILE_MAX_BLOB, nullptr, s_err.why,
                                 sizeof s_err.why);
    if (!f) return 0;
    uint8_t head[32];
    // A short read is not refused here: the count goes on as the size, so a 20-byte file ends as
    // "truncated at byte 20".
    size_t got = fread(head, 1, sizeof head, f);
    StateFileHeader h;
    switch (state_header_check(head, got, &h)) {
    case STATE_HEADER_OK: break;
    case STATE_HEADER_SHORT:
        fclose(f);
        return got == 0 ? fail("the file is empty") : fail("truncated at byte %zu", got);
    case STATE_HEADER_MAGIC: fclose(f); return fail("not a state file");
    case STATE_HEADER_VERSION: fclose(f); return fail("made by another version");
    case STATE_HEADER_BLOB_SIZE: fclose(f); return fail("the header's state size is out of range");
    case STATE_HEADER_FIELDS: fclose(f); return fail("the header's flags are not 0 or 1");
    }
    uint8_t* blob = static_cast<uint8_t*>(malloc(h.blob_size));
    if (!blob) {
        fclose(f);
        return fail("out of memory");
    }
    got = fread(blob, 1, h.blob_size, f);
    // The state ends where the header says: bytes after it mean the file is
    // not what its header describes.
    const bool longer = got == h.blob_size && fgetc(f) != EOF;
    fclose(f);
    if (got != h.blob_size) {
        free(blob);
        // The offset counts from the file's start: 600 of 1000 blob bytes read gives byte 632.
        return fail("truncated at byte %zu", sizeof head + got);
    }
    if (longer) {
        free(blob);
        return fail("longer than its header says (%llu bytes of state)", static_cast<unsigned long long>(h.blob_size));
    }
    const int ok = restore(h, blob, frame_out);
    free(blob);
    return ok;
}

namespace {
void after_slot_load(int32_t frame) {
    widescreen_reset_tracking();
    // A frame-indexed tape continues from the saved frame; live play and a
    // polled tape keep counting.
    TapeMode mode = tape_mode();
    if (mode == TAPE_FRAMES || mode == TAPE_RAW) loop_state()->frame = frame;
    recording_stop("a savestate was loaded (the recording replays only up to here)");
    loop_state()->audio_carry = 0.0;
    // Sound still queued belongs to the moment before the load.
    if (loop_state()->audio) SDL_ClearAudioStream(loop_state()->audio);
}
}  // namespace

int state_slot_load(const char* path) {
    int32_t frame = 0;
    if (!state_file_load(path, &frame)) return 0;
    after_slot_load(frame);
    return 1;
}

int state_slot_load_image(const StateImage* image) {
    int32_t frame = 0;
    if (!state_image_load(image, &frame)) return 0;
    after_slot_load(frame);
    return 1;
}

bool state_slot_path(int slot, char* out, size_t size) {
    char dir[1100];
    settings_dir(dir, sizeof dir);
    int n = snprintf(out, size, "%s/zep_slot%d.state", dir, slot);
    // n leaves out the terminator, so n == size already means a cut path. The 1099 limit holds
    // even for a larger `out`.
    return n >= 0 && static_cast<size_t>(n) < size && n <= 1099;
}
