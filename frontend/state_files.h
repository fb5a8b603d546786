// State files: a 32-byte header of the frontend's own (the frame counter and
// four frame-runner values the runtime's state does not hold) followed by
// the runtime's full state. Written to "<path>.tmp", synced to disk and then
// renamed over the target, so a crash never leaves a half-written slot.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr char STATE_FILE_MAGIC[8] = {'Z', 'E', 'P', 'S', 'T', 'A', 'T', '1'};
constexpr uint32_t STATE_FILE_VERSION = 1;
constexpr uint64_t STATE_FILE_MAX_BLOB = 0x3FFFFFF;
constexpr int STATE_SLOT_COUNT = 4;

// Little-endian on disk; this layout is the file's first 32 bytes.
struct StateFileHeader {
    char magic[8];
    uint32_t version;
    int32_t frame;           // the caller's frame value (frame counter, stored 32-bit)
    uint32_t main_loop_pc;   // frame runner's main-loop entry PC
    uint8_t main_loop_wait;  // the main loop waits at WAI
    uint8_t field_parity;
    uint8_t nmi_pending;
    uint8_t zero;
    uint64_t blob_size;
};
static_assert(sizeof(StateFileHeader) == 32);
static_assert(offsetof(StateFileHeader, version) == 8);
static_assert(offsetof(StateFileHeader, frame) == 12);
static_assert(offsetof(StateFileHeader, main_loop_pc) == 16);
static_assert(offsetof(StateFileHeader, main_loop_wait) == 20);
static_assert(offsetof(StateFileHeader, nmi_pending) == 22);
static_assert(offsetof(StateFileHeader, blob_size) == 24);

enum StateHeaderCheck : uint8_t {
    STATE_HEADER_OK = 0,
    STATE_HEADER_SHORT = 1,      // fewer than 32 bytes
    STATE_HEADER_MAGIC = 2,
    STATE_HEADER_VERSION = 3,
    STATE_HEADER_BLOB_SIZE = 4,  // 0 or above STATE_FILE_MAX_BLOB
    STATE_HEADER_FIELDS = 5,     // a flag other than 0 or 1, or the zero byte set
};
// Checks the first `size` bytes of a file as a header.
StateHeaderCheck state_header_check(const uint8_t* bytes, size_t size, StateFileHeader* out);

// Captures the machine now. 1 on success, 0 on any failure; a failed save
// leaves an existing file at `path` untouched and no temporary file behind.
int state_file_save(const char* path, int32_t frame);
// 1 on success with the machine restored and *frame_out (when not null) set
// to the header's frame value. 0 on failure; a file refused by its header,
// size or a short read leaves the machine untouched.
int state_file_load(const char* path, int32_t* frame_out);
// Why the last state_file_save or state_file_load failed ("not a state
// file", "truncated at byte N", the system's reason...), for messages.
const char* state_file_error();
// The load used during play: state_file_load plus the frontend's resets
// (widescreen tracking, the tape's frame counter, the recording, queued
// audio). On failure nothing of the frontend changes either.
int state_slot_load(const char* path);

// A state held in memory: the bytes a state file would hold, header first.
struct StateImage {
    uint8_t* bytes;  // malloc'd; null when empty
    size_t size;
};
// Captures the machine now into `out` (freed with state_image_free).
int state_image_capture(StateImage* out, int32_t frame);
void state_image_free(StateImage* image);
// Writes the image as a state file, the way state_file_save does.
int state_image_write(const StateImage* image, const char* path);
// state_file_load and state_slot_load over an image.
int state_image_load(const StateImage* image, int32_t* frame_out);
int state_slot_load_image(const StateImage* image);

// "zep_slot%d.state" (slot 1..4) in the settings directory. False when the
// path does not fit.
bool state_slot_path(int slot, char* out, size_t size);

// The port's block in the runtime's full state: 4 bytes, the widescreen
// renderer's pending spawn shift (i32, little-endian). A state saved between
// the game's two spawn routines then loads with the shift still owed, and a
// state without the block (older files, the system stream alone) loads with
// none. Installed in the port descriptor.
constexpr uint64_t PORT_STATE_EXTRA_SIZE = 4;
uint64_t port_state_extra_size();
uint64_t port_state_extra_save(uint8_t* dst, uint64_t room);  // length, 0 = failure
bool port_state_extra_load(const uint8_t* block, uint64_t length);
void port_state_after_load(uint32_t version);
