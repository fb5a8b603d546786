// Frame dumps, two debugging facilities that write what the console shows
// and holds, frame by frame:
//  - the frame BMP dumper copies each presented picture and writes it, as
//    ORVIK_FRAME_BMP, ORVIK_FRAME_BMP_FRAME, ORVIK_FRAME_BMP_DIR,
//    ORVIK_FRAME_BMP_START/END/STEP ask (read on its first call), to one BMP
//    file or to numbered files in a directory;
//  - the frame dump, armed with a directory by `framedump`, writes for every
//    frame of the range ORVIK_FRAMEDUMP_START..END a JSON summary with the
//    CRC-32 of work RAM and the raw work RAM, and with
//    ORVIK_FRAMEDUMP_PIXELS=1 the picture (and with ORVIK_FRAMEDUMP_VIDEO=1
//    VRAM, CGRAM and a line of PPU registers).
// Files that cannot be created or written are skipped silently; a name that
// does not fit its buffer is never opened. Main thread, between frames.
#pragma once

#include <cstddef>
#include <cstdint>

struct Ppu;

constexpr size_t FRAMEDUMP_DIR_MAX = 511;
constexpr size_t FRAMEDUMP_PATH_SIZE = 768;
constexpr size_t FRAME_BMP_PATH_SIZE = 512;

// Copies the picture (source rows width pixels apart) into dst (rows
// dst_pitch bytes apart), then writes the BMP files that are due.
void frame_bmp_dump(uint32_t* dst, int32_t dst_pitch, const uint32_t* src, int32_t width, int32_t height);

// Arms the frame dump; false (with a message) when the directory name is
// too long to be used.
bool framedump(const char* dir);
void framedump_frame_hook(uint32_t frame, const uint8_t* wram);
void framedump_write_wram(uint32_t frame, const uint8_t* wram);
void framedump_write_bmp(uint32_t frame, const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height);
void framedump_write_video(uint32_t frame, const Ppu* ppu);

// Figures the tests read, and a way back to the unarmed, unread state.
struct FramedumpInfo {
    int32_t armed;
    int32_t pixels;
    uint32_t start, end;
};
void framedump_info(FramedumpInfo* out);
void framedump_reset();
