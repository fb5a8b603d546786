// A test-side S-DD1 compressor, written from the compression model and
// sharing nothing with the chip's decoder: it runs the context model and
// the probability estimation in step with the data and codes each code
// order's runs as Golomb codewords in the order the runs start.
#pragma once

#include <cstdint>
#include <vector>

namespace sdd1enc {

struct Evo {
    int k, on_mps, on_lps;
};
// state -> code order, next state after an MPS run, next state after an LPS.
inline const Evo kEvo[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},   {1, 8, 6},
    {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12}, {3, 15, 13}, {3, 16, 14},
    {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19}, {6, 22, 20}, {6, 23, 21}, {7, 24, 22},
    {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},  {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18},
    {7, 24, 22},
};

class Encoder {
public:
    // header: plane type in bits 7-6 (0x00, 0x40, 0x80, 0xC0), context
    // type in bits 5-4.
    std::vector<uint8_t> encode(uint8_t header, const std::vector<uint8_t>& data) {
        ptype_ = header & 0xC0;
        ctype_ = header & 0x30;
        plane_ = ptype_ == 0x00 ? 1 : ptype_ == 0x40 ? 7 : ptype_ == 0x80 ? 3 : 0;
        // Bits in the order the decoder produces them.
        std::vector<int> bits;
        if (ptype_ == 0xC0) {
            for (uint8_t b : data)
                for (int i = 0; i < 8; ++i) bits.push_back((b >> i) & 1);
        } else {
            for (size_t i = 0; i < data.size(); i += 2) {
                const uint8_t a = data[i], b = i + 1 < data.size() ? data[i + 1] : 0;
                for (int p = 7; p >= 0; --p) {
                    bits.push_back((a >> p) & 1);
                    bits.push_back((b >> p) & 1);
                }
            }
        }
        for (int bit : bits) model_bit(bit);
        // Runs still open at the end: a plain MPS codeword covers them.
        std::vector<int> stream = {(header >> 7) & 1, (header >> 6) & 1, (header >> 5) & 1, (header >> 4) & 1};
        for (const Code& c : codes_) {
            if (!c.done || !c.escape) {
                stream.push_back(0);
                continue;
            }
            stream.push_back(1);
            for (int i = c.k - 1; i >= 0; --i) stream.push_back((c.low >> i) & 1);
        }
        std::vector<uint8_t> out((stream.size() + 7) / 8 + 2, 0);
        for (size_t i = 0; i < stream.size(); ++i)
            if (stream[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
        return out;
    }

private:
    struct Code {
        int k = 0;
        bool done = false, escape = false;
        int low = 0;  // the k bits after the leading 1 of an escape
    };
    struct Run {
        bool open = false;
        int zeros = 0;
        size_t code = 0;
    };
    void model_bit(int bit) {
        if (ptype_ == 0x00) {
            plane_ ^= 1;
        } else if (ptype_ == 0x40) {
            plane_ ^= 1;
            if (bitno_ % 128 == 0) plane_ = (plane_ + 2) % 8;
        } else if (ptype_ == 0x80) {
            plane_ ^= 1;
            if (bitno_ % 128 == 0) plane_ ^= 2;
        } else {
            plane_ = bitno_ % 8;
        }
        const unsigned p = prev_[plane_];
        int ctx = (plane_ & 1) * 16;
        if (ctype_ == 0x00) ctx += ((p >> 6) & 7) * 2 + (p & 1);
        else if (ctype_ == 0x10) ctx += ((p >> 7) & 3) * 4 + (p & 1);
        else if (ctype_ == 0x20) ctx += ((p >> 6) & 3) * 2 + (p & 1);
        else ctx += ((p >> 7) & 3) * 4 + (p & 3);
        const int s = state_[ctx];
        const int k = kEvo[s].k;
        const int run_bit = bit ^ mps_[ctx];
        Run& r = runs_[k];
        if (!r.open) {
            r = Run{true, 0, codes_.size()};
            codes_.push_back(Code{k, false, false, 0});
        }
        bool ended = false;
        if (run_bit) {
            // An LPS after `zeros` MPS bits: the escape's k bits are the
            // count bit-reversed, then inverted.
            int rev = 0;
            for (int i = 0; i < k; ++i) rev |= ((r.zeros >> i) & 1) << (k - 1 - i);
            codes_[r.code].escape = true;
            codes_[r.code].low = ~rev & ((1 << k) - 1);
            codes_[r.code].done = true;
            ended = true;
            if (s <= 1) mps_[ctx] ^= 1;
            state_[ctx] = kEvo[s].on_lps;
        } else if (++r.zeros == (1 << k)) {
            codes_[r.code].done = true;
            ended = true;
            state_[ctx] = kEvo[s].on_mps;
        }
        if (ended) r.open = false;
        prev_[plane_] = uint16_t((p << 1) | unsigned(bit));
        ++bitno_;
    }

    int ptype_ = 0, ctype_ = 0, plane_ = 0;
    unsigned bitno_ = 0;
    uint16_t prev_[8] = {};
    int state_[32] = {};
    int mps_[32] = {};
    Run runs_[8];
    std::vector<Code> codes_;
};

inline std::vector<uint8_t> compress(uint8_t header, const std::vector<uint8_t>& data) {
    return Encoder().encode(header, data);
}

}  // namespace sdd1enc
