#include "frontend/state_files.h"

#include <SDL3/SDL.h>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/deadline.h"
#include "core/snes.h"
#include "frontend/frame_loop.h"
#include "frontend/frontend_internal.h"
#include "frontend/settings.h"
#include "frontend/tape.h"
#include "ppu/ppu.h"

namespace {
void header_to_bytes(const StateFileHeader& h, uint8_t out[32]) {
    // The struct has no padding (asserted) and the targets are little-endian.
    static_assert(std::endian::native == std::endian::little);
    memcpy(out, &h, sizeof h);
}

bool write_fd_all(int fd, const uint8_t* p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
}  // namespace

StateHeaderCheck state_header_check(const uint8_t* bytes, size_t size, StateFileHeader* out) {
    if (size < sizeof(StateFileHeader)) return STATE_HEADER_SHORT;
    StateFileHeader h;
    memcpy(&h, bytes, sizeof h);
    if (memcmp(h.magic, STATE_FILE_MAGIC, 8) != 0) return STATE_HEADER_MAGIC;
    if (h.version != STATE_FILE_VERSION) return STATE_HEADER_VERSION;
    if (h.blob_size < 1 || h.blob_size > STATE_FILE_MAX_BLOB) return STATE_HEADER_BLOB_SIZE;
    if (out) *out = h;
    return STATE_HEADER_OK;
}

int state_file_save(const char* path, int32_t frame) {
    if (!path) return 0;
    uint64_t bound = savestate_size_bound();
    uint8_t* blob = bound ? static_cast<uint8_t*>(malloc(bound)) : nullptr;
    if (!blob) return 0;
    uint64_t length = savestate_capture(blob, bound);
    if (length == 0 || length > STATE_FILE_MAX_BLOB) {
        free(blob);
        return 0;
    }
    StateFileHeader h = {};
    memcpy(h.magic, STATE_FILE_MAGIC, 8);
    h.version = STATE_FILE_VERSION;
    h.frame = frame;
    h.main_loop_pc = frame_resume_pc();
    h.main_loop_wait = frame_wai() ? 1 : 0;
    h.field_parity = snes_field_parity() ? 1 : 0;
    h.nmi_pending = snes_nmi_pending() ? 1 : 0;
    h.zero = 0;
    h.blob_size = length;
    uint8_t head[32];
    header_to_bytes(h, head);

    char tmp[4096];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof tmp) {
        free(blob);
        return 0;
    }
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        free(blob);
        return 0;
    }
    bool ok = write_fd_all(fd, head, sizeof head) && write_fd_all(fd, blob, length);
    free(blob);
    // The data must be on the disk before the new name points at it, or a
    // system crash after the rename could leave an empty slot in place of
    // the old good one.
    if (ok && fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (!ok || rename(tmp, path) != 0) {
        unlink(tmp);
        return 0;
    }
    return 1;
}

int state_file_load(const char* path, int32_t* frame_out) {
    if (!path) return 0;
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    uint8_t head[32];
    size_t got = fread(head, 1, sizeof head, f);
    StateFileHeader h;
    if (state_header_check(head, got, &h) != STATE_HEADER_OK) {
        fclose(f);
        return 0;
    }
    uint8_t* blob = static_cast<uint8_t*>(malloc(h.blob_size));
    if (!blob) {
        fclose(f);
        return 0;
    }
    got = fread(blob, 1, h.blob_size, f);
    fclose(f);
    if (got != h.blob_size) {
        free(blob);
        return 0;
    }
    // Everything the file can be refused for has been checked: only now is
    // the machine touched.
    fiber_discard();
    uint8_t restored = savestate_restore(blob, h.blob_size);
    free(blob);
    if (!restored) return 0;
    frame_set_resume_pc(h.main_loop_pc);
    frame_set_wai(h.main_loop_wait ? 1 : 0);
    snes_set_field_parity(h.field_parity ? 1 : 0);
    snes_set_nmi_pending(h.nmi_pending ? 1 : 0);
    next_deadline = 0;  // the next deadline check catches every component up
    if (frame_out) *frame_out = h.frame;
    return 1;
}

int state_slot_load(const char* path) {
    int32_t frame = 0;
    if (!state_file_load(path, &frame)) return 0;
    widescreen_reset_tracking();
    // A frame-indexed tape continues from the saved frame; live play and a
    // polled tape keep counting.
    TapeMode mode = tape_mode();
    if (mode == TAPE_FRAMES || mode == TAPE_RAW) g_loop.frame = frame;
    recording_stop("a savestate was loaded (the recording replays only up to here)");
    g_loop.audio_carry = 0.0;
    if (g_loop.audio) SDL_ClearAudioStream(g_loop.audio);
    return 1;
}

bool state_slot_path(int slot, char* out, size_t size) {
    char dir[1100];
    settings_dir(dir, sizeof dir);
    int n = snprintf(out, size, "%s/zep_slot%d.state", dir, slot);
    return n >= 0 && static_cast<size_t>(n) < size && n <= 1099;
}
