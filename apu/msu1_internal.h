// The MSU-1 record, shared by the register file (msu1.cpp) and the track
// stream (msu1_stream.cpp) only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "apu/msu1.h"

struct Msu1 {
    uint8_t configured;
    uint8_t awaiting_path;  // set up with a keyword: the base comes from the image path
    uint8_t base_known;
    char base[MSU1_BASE_MAX + 1];
    FILE* data;
    uint8_t data_tried;  // the data file is opened at most once per msu1_init
    uint8_t seek[4];
    uint8_t track_low;   // latched by register 4
    uint16_t track;
    FILE* track_file;
    uint32_t data_offset;  // 8 with a header, else 0
    uint32_t loop_point;   // frames
    uint8_t volume;
    uint8_t playing;
    uint8_t repeat;
    uint8_t track_missing;
    Msu1Resolver resolver;
    void* resolver_user;
    // Stream: fractional source position, frames left over from the last
    // block, and the source buffer (stereo pairs), grown but never shrunk.
    double position;
    int32_t carried;
    int16_t carried_frames[16];
    int16_t* source;
    uint32_t source_frames;
};

extern Msu1 g_msu1;
