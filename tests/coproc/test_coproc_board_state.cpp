// A chip board saved between frames while its chip is busy, run on, loaded
// and run again: the same work RAM frame after frame. A capture right after
// a restore is byte-identical, and a state whose chip block holds a value
// no running chip holds is refused with the machine unchanged. Built once
// per board (ZEP_BOARD_CART); one boot per process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "coproc/cx4_internal.h"
#include "coproc/dsp1_internal.h"
#include "coproc/gsu.h"
#include "coproc/sa1_internal.h"
#include "coproc/sdd1_internal.h"
#include "core/cart.h"
#include "core/run/test_cart_state_run.h"

namespace {

using namespace cart_state_run;

std::string wram_hash() { return hex(g_ram, SNES_WRAM_SIZE); }

std::vector<std::string> run_to(Snes* s, uint32_t last_frame) {
    std::vector<std::string> out;
    while (frame_counter < last_frame) {
        frame(s, 0);
        out.push_back(wram_hash());
    }
    return out;
}

// Offset of the chip's block in a captured state, found by its bytes.
size_t chip_block(const std::vector<uint8_t>& blob, const uint8_t* block, size_t n) {
    auto it = std::search(blob.begin(), blob.end(), block, block + n);
    return it == blob.end() ? std::string::npos : size_t(it - blob.begin());
}

size_t block_size(Cartridge* c) {
    if (c->gsu) return GSU_STATE_SIZE;
    if (c->dsp1) return DSP1_STATE_SIZE;
    if (c->cx4) return CX4_STATE_SIZE;
    return c->sa1 ? SA1_STATE_SIZE : SDD1_STATE_SIZE;
}

// The live chip's block as its state operation writes it.
std::vector<uint8_t> live_block(Cartridge* c) {
    std::vector<uint8_t> b(block_size(c));
    StateStream st;
    state_stream_memory(&st, b.data(), b.size(), true);
    if (c->gsu) gsu_state(c->gsu, &st);
    else if (c->dsp1) dsp1_state(c->dsp1, &st);
    else if (c->cx4) cx4_state(c->cx4, &st);
    else if (c->sa1) sa1_state(c->sa1, &st);
    else sdd1_state(c->sdd1, &st);
    return b;
}

// A byte of the block and a value there that no running chip holds: the
// DSP-1's PC, the CX4's cache page, the SA-1's conversion width code, the
// S-DD1's first bank register (only bits 7 and 0-3 exist), the GSU's
// source register index.
struct BadField {
    size_t at;
    uint8_t value;
};
BadField bad_field(Cartridge* c) {
    if (c->gsu) return {84, 16};
    if (c->dsp1) return {512 + 32, 0xFF};
    if (c->cx4) return {4096 + 112 + 41, 0xFF};
    if (c->sa1) return {CPU_CORE_STATE_SIZE + SA1R_CONV_WIDTH, 6};
    return {2, 0x10};
}

// Offset of the live chip's block in a capture taken just now.
size_t chip_offset(Cartridge* c, const std::vector<uint8_t>& blob) {
    const std::vector<uint8_t> b = live_block(c);
    return chip_block(blob, b.data(), b.size());
}

std::vector<uint8_t> chip_bytes(Cartridge* c, const std::vector<uint8_t>& blob) {
    static size_t at = std::string::npos;
    if (at == std::string::npos) at = chip_offset(c, blob);
    const size_t n = block_size(c);
    if (at == std::string::npos || at + n > blob.size()) return {};
    return std::vector<uint8_t>(blob.begin() + long(at), blob.begin() + long(at + n));
}

}  // namespace

TEST(CoprocBoardState, SaveWhileBusyLoadAndReplay) {
    testing::internal::CaptureStderr();
    Snes* s = boot(ZEP_BOARD_CART);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);
    Cartridge* c = s->cart;
    ASSERT_TRUE(c->dsp1 || c->cx4 || c->sa1 || c->sdd1 || c->gsu);

    run_to(s, 7);
    const Saved at7 = save();
    ASSERT_GT(at7.blob.size(), size_t(SAVESTATE_TAIL));
    if (c->gsu) {
        EXPECT_TRUE(gsu_running(c->gsu)) << "saved mid-job";
    } else if (c->cx4) {
        EXPECT_FALSE(c->cx4->k.halted) << "saved mid-program";
    } else if (c->dsp1) {
        EXPECT_NE(c->dsp1->hle.phase | c->dsp1->hle.busy, 0u) << "saved mid-command";
    } else if (c->sa1) {
        EXPECT_EQ(c->sa1->reg[SA1R_HOLD], 0) << "released";
        EXPECT_GT(sa1_instruction_count(c->sa1), 0u) << "saved mid-job";
    }
    const std::vector<std::string> first = run_to(s, 20);

    ASSERT_TRUE(load(at7));
    const Saved again = save();
    ASSERT_FALSE(chip_bytes(c, again.blob).empty()) << "chip block found";
    EXPECT_EQ(chip_bytes(c, again.blob), chip_bytes(c, at7.blob)) << "capture, restore, capture";
    EXPECT_EQ(run_to(s, 20), first);

    // A state from later in the run loaded over an earlier moment: the chip
    // continues from the loaded time and owes nothing for the gap.
    const Saved at20 = save();
    const std::vector<std::string> tail = run_to(s, 30);
    ASSERT_TRUE(load(at7));
    run_to(s, 8);
    ASSERT_TRUE(load(at20));
    EXPECT_EQ(run_to(s, 30), tail);

    // The chip block of a fresh capture, with one impossible value.
    const Saved now = save();
    const size_t at = chip_offset(c, now.blob);
    const BadField field = bad_field(c);
    ASSERT_NE(at, std::string::npos);
    Saved bad = now;
    if (c->dsp1 || c->cx4) bad.blob[at + field.at + 1] = field.value;  // a 16-bit field
    bad.blob[at + field.at] = field.value;
    const std::string before = wram_hash();
    EXPECT_FALSE(load(bad));
    EXPECT_EQ(wram_hash(), before);
    EXPECT_EQ(chip_bytes(c, save().blob), chip_bytes(c, now.blob)) << "the chip is as it was";
}
