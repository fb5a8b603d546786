// What the frame-loop process tests predict: the digest lines the program
// prints, tape files, and the pictures of the fake console and the echo cart
// worked out from the words a frame was given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FrameDigest {
    std::string frame;  // SHA-256 of the 256x224 frame buffer, lower-case hex
    std::string wram;   // SHA-256 of the 128 KiB of work RAM
};
// "frame=N frame_sha256=... wram_sha256=..." lines of standard output, by N.
std::map<long, FrameDigest> parse_hash_lines(const std::string& out);
// The value of a "key=" that starts a line of standard output (up to the
// next space or newline).
std::string out_value(const std::string& out, const std::string& key);

std::string sha_hex(const void* data, size_t size);
uint16_t reverse16(uint16_t word);
// Little-endian u16 words, the tape and recording format.
std::vector<uint8_t> words_le(const std::vector<uint16_t>& words);
// "1,2,...,n".
std::string frame_list(int n);

// The fake console (test_loop_console.cpp) after frame n given word w.
std::string fake_frame_sha(uint32_t n, uint32_t word);
std::string fake_wram_sha(uint32_t n, uint32_t word);

// The echo cart's picture for a frame given controller word w (12 bits):
// opposite directions cancel, the auto read puts it in JOY1 in register
// order, and the backdrop is JOY1 >> 1 as BGR555 at full brightness.
std::string echo_frame_sha(uint16_t word);
