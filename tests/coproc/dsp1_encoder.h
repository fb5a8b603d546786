// A small uPD77C25 assembler for the tests: instruction words from their
// fields, and firmware files in either byte order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "coproc/dsp1.h"

namespace upd {

// Sources and destinations by number.
enum Src : uint32_t { S_TRB = 0, S_A, S_B, S_TR, S_DP, S_RP, S_RO, S_SGN, S_DR, S_DRNF, S_SR, S_SIM, S_SIL, S_K, S_L, S_MEM };
enum Dst : uint32_t { D_NON = 0, D_A, D_B, D_TR, D_DP, D_RP, D_DR, D_SR, D_SOL, D_SOM, D_K, D_KLR, D_KLM, D_L, D_TRB, D_MEM };
enum Alu : uint32_t { NOP = 0, OR, AND, XOR, SUB, ADD, SBB, ADC, DEC, INC, CMP, SHR1, SHL1, SHL2, SHL4, XCHG };
enum Psel : uint32_t { P_RAM = 0, P_IDB, P_M, P_N };

inline uint32_t op(Src src, Dst dst, Alu alu = NOP, Psel p = P_RAM, uint32_t acc_b = 0, uint32_t dpl = 0,
                   uint32_t dphm = 0, uint32_t rpdcr = 0) {
    return uint32_t(p) << 20 | uint32_t(alu) << 16 | acc_b << 15 | dpl << 13 | dphm << 9 | rpdcr << 8 |
           uint32_t(src) << 4 | uint32_t(dst);
}
inline uint32_t rt(Src src, Dst dst, Alu alu = NOP, Psel p = P_RAM, uint32_t acc_b = 0) {
    return 1u << 22 | op(src, dst, alu, p, acc_b);
}
inline uint32_t jp(uint32_t brch, uint32_t na) { return 2u << 22 | (brch & 0x1FF) << 13 | (na & 0x7FF) << 2; }
inline uint32_t ld(uint16_t imm, Dst dst) { return 3u << 22 | uint32_t(imm) << 6 | uint32_t(dst); }

constexpr uint32_t JMP = 0x100, CALL = 0x140, JRQM_CLEAR = 0x0BC, JRQM_SET = 0x0BE, JNZA = 0x088, JZA = 0x08A;

// 8192 bytes: the program (padded with zero words) then the data ROM.
inline std::vector<uint8_t> image(const std::vector<uint32_t>& prog, const std::vector<uint16_t>& drom,
                                  bool big_endian) {
    std::vector<uint8_t> out(DSP1_FIRMWARE_SIZE, 0);
    for (size_t i = 0; i < prog.size() && i < 2048; ++i) {
        const uint32_t w = prog[i];
        uint8_t* p = out.data() + 3 * i;
        if (big_endian) {
            p[0] = uint8_t(w >> 16), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w);
        } else {
            p[0] = uint8_t(w), p[1] = uint8_t(w >> 8), p[2] = uint8_t(w >> 16);
        }
    }
    for (size_t i = 0; i < drom.size() && i < 1024; ++i) {
        uint8_t* p = out.data() + 6144 + 2 * i;
        if (big_endian) p[0] = uint8_t(drom[i] >> 8), p[1] = uint8_t(drom[i]);
        else p[0] = uint8_t(drom[i]), p[1] = uint8_t(drom[i] >> 8);
    }
    return out;
}

inline std::string write_temp(const std::vector<uint8_t>& bytes, const char* name) {
    char dir[] = "/tmp/zep_dsp1_XXXXXX";
    if (!mkdtemp(dir)) return "";
    std::string path = std::string(dir) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Answers the multiply command $00 (a * b >> 15) the way the board's
// protocol runs: command byte in 8-bit mode, then 16-bit words.
inline std::vector<uint32_t> multiply_firmware() {
    return {
        ld(0x0400, D_SR),               // 0: 8-bit transfers
        ld(0x0000, D_DR),               // 1: RQM: ready for a command
        jp(JRQM_SET, 2),                // 2: wait for the command byte
        ld(0x0000, D_SR),               // 3: 16-bit transfers
        op(S_DR, D_TR),                 // 4: take the command, RQM: ready for a
        jp(JRQM_SET, 5),                // 5
        op(S_DR, D_K),                  // 6: K = a, ready for b
        jp(JRQM_SET, 7),                // 7
        op(S_DRNF, D_L),                // 8: L = b; M follows
        ld(0x0000, D_A),                // 9
        op(S_TRB, D_NON, OR, P_M),      // 10: A = M
        op(S_A, D_DR),                  // 11: result out, RQM
        jp(JRQM_SET, 12),               // 12: until both bytes were read
        ld(0x0400, D_SR),               // 13: back to 8-bit
        ld(0x0000, D_DR),               // 14: ready
        jp(JMP, 2),                     // 15
    };
}

}  // namespace upd
