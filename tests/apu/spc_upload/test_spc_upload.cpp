// Host-side SPC upload from an in-memory LoROM cartridge: the direct start
// from the boot ROM, the IPL handshake from RAM, the stream's limits and
// refusals, the finish registers and the timeout lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apu/apu_internal.h"
#include "apu/spc_upload/spc_upload.h"
#include "apu_test_util.h"
#include "core/cpu_regs.h"
#include "fake_board.h"
#include "ipl_driver.h"

namespace {

// mov a,#$5A; mov $F7,a; bra -2: answers $5A on output port 3.
const std::vector<uint8_t> k_answer = {0xE8, 0x5A, 0xC4, 0xF7, 0x2F, 0xFE};

// A LoROM image of `banks` 32 KiB banks on the fake board; $bb:8000-$FFFF
// maps linearly.
struct Cart {
    std::vector<uint8_t> rom;
    // The board keeps a pointer into rom, so a test may change its bytes but must not resize it.
    // The default of 8 banks makes a $40000-byte image, whose last byte is at $07:FFFF.
    explicit Cart(uint32_t banks = 8) : rom(banks * 0x8000u, 0) { fake_board_set_rom(rom.data(), rom.size()); }
    ~Cart() { fake_board_set_rom(nullptr, 0); }
    Cart(const Cart&) = delete;
    Cart& operator=(const Cart&) = delete;
    // Writes blocks at $01:8000 on (ROM offset 0x8000) and returns the end.
    size_t put(size_t at, uint16_t dest, const std::vector<uint8_t>& data) {
        // A block is a little-endian length, a little-endian destination and then the data. The
        // six bytes of k_answer put at 0x8000 end at 0x800A, where the next header must begin.
        rom[at] = static_cast<uint8_t>(data.size());
        rom[at + 1] = static_cast<uint8_t>(data.size() >> 8);
        rom[at + 2] = static_cast<uint8_t>(dest);
        rom[at + 3] = static_cast<uint8_t>(dest >> 8);
        for (size_t i = 0; i < data.size(); ++i) rom[at + 4 + i] = data[i];
        return at + 4 + data.size();
    }
    // A block of length 0 ends the stream, and its destination field carries the entry address
    // instead.
    size_t end(size_t at, uint16_t entry) { return put(at, entry, {}); }
};

// Holds the cartridge, work RAM and 65816 registers that an upload reads. regs.ram points into
// wram, so a copy would still refer to the first rig's memory. A TestApu must also be alive when
// run is called.
struct UploadRig {
    Cart cart;
    std::vector<uint8_t> wram = std::vector<uint8_t>(0x20000, 0);
    CpuRegs regs{};
    UploadRig() {
        regs.ram = wram.data();
        regs.D = 0x0040;
        point(0x018000);
    }
    UploadRig(const UploadRig&) = delete;
    UploadRig& operator=(const UploadRig&) = delete;
    // Stores the stream's address low byte first in the three direct page bytes at D, where the
    // upload looks for it. $01:8000 becomes 00 80 01 at $0040-$0042.
    void point(uint32_t addr24) {
        wram[regs.D] = static_cast<uint8_t>(addr24);
        wram[regs.D + 1] = static_cast<uint8_t>(addr24 >> 8);
        wram[regs.D + 2] = static_cast<uint8_t>(addr24 >> 16);
    }
    // Runs an upload and returns its result with what it printed.
    uint8_t run(uint8_t finish, uint8_t handshake, std::string* err = nullptr) {
        ::testing::internal::CaptureStderr();
        const uint8_t r = spc_upload_stream(&regs, finish, handshake);
        const std::string e = ::testing::internal::GetCapturedStderr();
        if (err) *err = e;
        // The depth is back at 0 only if each lock taken during the upload was also released,
        // including when the upload fails.
        EXPECT_EQ(g_fake_host.lock_depth, 0) << "the audio lock is released on every path";
        return r;
    }
};

// Copies the IPL boot program into RAM and runs it from there with the ROM
// unmapped, as a driver does that reuses the boot loop.
void ipl_in_ram(TestApu& t) {
    // These 64 bytes fill $FFC0-$FFFF, the range the boot ROM covers while mapped, so the copy is
    // seen only once ipl_mapped is 0.
    for (int i = 0; i < 64; ++i) t.apu->aram[0xFFC0 + i] = APU_IPL_ROM[i];
    t.apu->ipl_mapped = 0;
    t.apu->spc->PC = 0xFFC0;
}

}  // namespace

// Ports, registers and owed time first get values that differ from the expected ones, so that each
// check shows the upload really set them.
TEST(SpcUpload, FromTheBootRomTheProgramStartsAtOnce) {
    TestApu t(false);
    UploadRig u;
    u.cart.end(u.cart.put(0x8000, 0x0200, k_answer), 0x0200);
    t.apu->in_ports[1] = 0x33;
    t.apu->out_ports[0] = 0xAA;
    t.apu->spc->A = 9;
    t.apu->spc->SP = 0;
    g_fake_host.owed = 12.5;
    g_fake_host.touch_counter = 777;
    u.regs.master = 999;
    ASSERT_EQ(u.run(0, 0), 1);
    EXPECT_EQ(t.apu->ipl_mapped, 0);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(t.apu->in_ports[p], 0);
        EXPECT_EQ(t.apu->out_ports[p], 0);
    }
    const Spc700* s = t.spc();
    EXPECT_EQ(s->A, 0);
    EXPECT_EQ(s->X, 0);
    EXPECT_EQ(s->Y, 0);
    EXPECT_EQ(s->SP, 0xEF);
    EXPECT_EQ(s->PC, 0x0200);
    EXPECT_EQ(g_fake_host.owed, 0.0);
    EXPECT_EQ(t.apu->cycles_left, 0);
    // The sync state takes the host's present counter and the S-CPU's master clock, so time that
    // passed before the upload is not counted again afterwards.
    EXPECT_EQ(g_apu_sync.touch_last_counter, 777u);
    EXPECT_EQ(apu_sync_last_master(), 999u);
    t.steps(200);
    EXPECT_EQ(t.apu->out_ports[3], 0x5A) << "the uploaded program runs";
}

// With no data block the boot ROM is still unmapped and the ports cleared, but A, X, SP and PC
// keep their values, unlike in the direct start above.
TEST(SpcUpload, TerminatorOnlyLeavesTheRegistersAlone) {
    TestApu t(false);
    UploadRig u;
    u.cart.end(0x8000, 0x0000);
    Spc700* s = t.spc();
    s->A = 7;
    s->X = 8;
    s->SP = 0x40;
    s->PC = 0x1234;
    t.apu->out_ports[1] = 0xBB;
    ASSERT_EQ(u.run(0, 0), 1);
    EXPECT_EQ(t.apu->ipl_mapped, 0);
    EXPECT_EQ(t.apu->out_ports[1], 0);
    EXPECT_EQ(s->A, 7);
    EXPECT_EQ(s->X, 8);
    EXPECT_EQ(s->SP, 0x40);
    EXPECT_EQ(s->PC, 0x1234);
}

TEST(SpcUpload, HandshakeWithTheIplRunningFromRam) {
    TestApu t(true);
    ipl_in_ram(t);
    UploadRig u;
    u.cart.end(u.cart.put(0x8000, 0x0300, k_answer), 0x0300);
    ASSERT_EQ(u.run(0, 1), 1);
    // The direct start clears the output ports, while here the echo stays: only the input ports
    // are cleared after the handshake.
    EXPECT_EQ(t.apu->out_ports[0], 0xCC) << "the IPL echoed the execute command";
    for (int p = 0; p < 4; ++p) EXPECT_EQ(t.apu->in_ports[p], 0);
    t.steps(200);
    EXPECT_EQ(t.apu->out_ports[3], 0x5A);
}

TEST(SpcUpload, AramMatchesTheIplProtocolUpload) {
    std::vector<uint8_t> code = k_answer;
    // With the six bytes of k_answer this makes 306, so the IPL's 8-bit transfer index wraps once
    // during the upload.
    for (int i = 0; i < 300; ++i) code.push_back(static_cast<uint8_t>(i * 13 + 5));
    TestApu by_ipl(false);
    ASSERT_TRUE(ipl_upload_and_run(by_ipl, 0x0400, code, 0x0400));
    TestApu t(false);
    UploadRig u;
    u.cart.end(u.cart.put(0x8000, 0x0400, code), 0x0400);
    ASSERT_EQ(u.run(0, 0), 1);
    // Both programs get the same number of clocks after their uploads, so that whatever they write
    // themselves is compared too.
    by_ipl.steps(500);
    t.steps(500);
    // The IPL keeps its transfer address in $00-$01, and its port writes
    // land in the I/O block's RAM at $F4-$F7; everything else agrees.
    for (uint32_t a = 2; a < APU_ARAM_SIZE; ++a) {
        if (a >= 0xF0 && a <= 0xFF) continue;
        ASSERT_EQ(t.apu->aram[a], by_ipl.apu->aram[a]) << std::hex << a;
    }
    EXPECT_EQ(t.apu->out_ports[3], by_ipl.apu->out_ports[3]);
}

TEST(SpcUpload, BlocksWrapAtFFFFAndFollowEachOther) {
    TestApu t(true);
    UploadRig u;
    // Four bytes from $FFFE cross the top of audio RAM, so the last two land at $0000 and $0001.
    // The next header follows at ROM offset 0x8008.
    size_t at = u.cart.put(0x8000, 0xFFFE, {1, 2, 3, 4});
    at = u.cart.put(at, 0x1000, {9});
    u.cart.end(at, 0);
    ASSERT_EQ(u.run(0, 0), 1);
    EXPECT_EQ(t.apu->aram[0xFFFE], 1);
    EXPECT_EQ(t.apu->aram[0xFFFF], 2);
    EXPECT_EQ(t.apu->aram[0x0000], 3);
    EXPECT_EQ(t.apu->aram[0x0001], 4);
    EXPECT_EQ(t.apu->aram[0x1000], 9);
}

// The terminator does not count towards the limit: 512 data blocks and a terminator pass, one more
// data block is refused.
TEST(SpcUpload, FiveHundredTwelveBlocksButNotFiveHundredThirteen) {
    for (uint32_t blocks : {512u, 513u}) {
        TestApu t(true);
        UploadRig u;
        size_t at = 0x8000;
        // Each block carries one byte to its own address, and the low bit set by b | 1 keeps that
        // byte from being 0, so a block that was not copied can't pass for one that was.
        for (uint32_t b = 0; b < blocks; ++b) at = u.cart.put(at, static_cast<uint16_t>(0x2000 + b), {static_cast<uint8_t>(b | 1)});
        u.cart.end(at, 0);
        std::string err;
        const uint8_t r = u.run(0, 0, &err);
        // A refusal does not undo earlier copies. In the run of 513 the last block goes to $2200
        // with the value 1, and it is there although the upload returns 0.
        EXPECT_EQ(t.apu->aram[0x2000 + blocks - 1], static_cast<uint8_t>((blocks - 1) | 1)) << "copied up to the last block";
        if (blocks == 512) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(err, "[apu] bad SPC upload stream at 01:8000\n");
        }
    }
}

TEST(SpcUpload, FinishLeavesTheRoutinesRegisters) {
    TestApu t(true);
    UploadRig u;
    u.cart.end(0x8000, 0);
    u.regs.A = 0x1234;
    u.regs.X = 5;
    u.regs.Y = 6;
    u.regs.n = 1;
    u.regs.z = 0;
    u.regs.P = 0x80;
    ASSERT_EQ(u.run(0, 0), 1);
    EXPECT_EQ(u.regs.A, 0x1234) << "without finish the registers stay";
    ASSERT_EQ(u.run(1, 0), 1);
    // Finish clears only the low byte of A, so $1234 becomes $1200. X and Y become 0, and the n
    // and z fields agree with P, where N ($80) is cleared and Z ($02) set.
    EXPECT_EQ(u.regs.A, 0x1200);
    EXPECT_EQ(u.regs.X, 0);
    EXPECT_EQ(u.regs.Y, 0);
    EXPECT_EQ(u.regs.n, 0);
    EXPECT_EQ(u.regs.z, 1);
    EXPECT_EQ(u.regs.P, 0x02);
    u.regs.A = 0xABCD;
    // This entry has no finish argument but leaves A as finish does, with the high byte kept and
    // the low byte 0.
    ASSERT_EQ(spc_upload_return(&u.regs), 1);
    EXPECT_EQ(u.regs.A, 0xAB00);
    ASSERT_EQ(spc_upload(&u.regs), 1);
}

TEST(SpcUpload, BadStreamsAreRefused) {
    struct BadCase {
        const char* why;
        uint32_t addr;
        std::string line;
    };
    TestApu t(true);
    UploadRig u;
    // A block that claims more bytes than the ROM has left.
    const size_t last = u.cart.rom.size() - 6;
    // The header takes four of the last six bytes, which leaves two for the 16 it claims. Its
    // offset $3FFFA is $07:FFFA on the board, and a stream at $07:FFFE has only half a header.
    u.cart.rom[last] = 0x10;
    u.cart.rom[last + 2] = 0x00;
    u.cart.rom[last + 3] = 0x30;
    // A header cut by the ROM's end.
    const BadCase cases[] = {
        {"no ROM below $8000", 0x001000, "[apu] bad SPC upload stream at 00:1000\n"},
        {"no ROM past the image", 0x7F8000, "[apu] bad SPC upload stream at 7F:8000\n"},
        {"data past the ROM's end", 0x07FFFA, "[apu] bad SPC upload stream at 07:FFFA\n"},
        {"header past the ROM's end", 0x07FFFE, "[apu] bad SPC upload stream at 07:FFFE\n"},
        // Zero bytes there would read as a terminator: only ROM counts.
        {"mapped, but not ROM", 0x708000, "[apu] bad SPC upload stream at 70:8000\n"},
    };
    // The runs below ask for finish, so an upload that wrongly succeeded would show as $4400 here.
    u.regs.A = 0x4444;
    for (const BadCase& c : cases) {
        u.point(c.addr);
        std::string err;
        EXPECT_EQ(u.run(1, 0, &err), 0) << c.why;
        EXPECT_EQ(err, c.line) << c.why;
        EXPECT_EQ(u.regs.A, 0x4444) << "a failure leaves the 65816 registers";
    }
    fake_board_set_rom(nullptr, 0);
    u.point(0x018000);
    std::string err;
    EXPECT_EQ(u.run(0, 0, &err), 0);
    EXPECT_EQ(err, "[apu] bad SPC upload stream at 01:8000\n") << "no cartridge: no ROM anywhere";
}

TEST(SpcUpload, HaltedSpcGivesBothTimeoutLines) {
    UploadRig u;
    u.cart.end(0x8000, 0x0200);
    {
        TestApu t(true);
        // SLEEP is one byte long, so the halted SPC700 rests at $0201, the pc that the timeout
        // line reports.
        t.program(0x0200, {0xEF});  // SLEEP
        t.steps(40);
        ASSERT_EQ(t.spc()->halted, 1);
        std::string err;
        EXPECT_EQ(u.run(0, 1, &err), 0);
        // Searching backwards from position 0 can only match at the start, so this tests a prefix
        // and leaves the rest of the line free.
        EXPECT_EQ(err.rfind("[apu] SPC transfer-ready timeout pc=0201 stopped=1 in=0000 out=0000", 0), 0u) << err;
    }
    {
        // The ready signature is still on the ports, but nothing answers
        // the execute command.
        TestApu t(true);
        t.program(0x0200, {0xEF});
        t.steps(40);
        // The halted SPC700 can't write its ports, so the signature is put there by hand. It gets
        // the upload past the ready wait and on to the terminator's timeout.
        t.apu->out_ports[0] = 0xAA;
        t.apu->out_ports[1] = 0xBB;
        std::string err;
        EXPECT_EQ(u.run(0, 1, &err), 0);
        EXPECT_EQ(err, "[apu] SPC transfer terminator timed out\n");
    }
}

TEST(SpcUpload, QueuedPortWritesAreDrainedFirst) {
    TestApu t(true);
    UploadRig u;
    u.cart.end(u.cart.put(0x8000, 0x0300, {0x11}), 0);
    // The first event ties guest time 0 to the APU's present clock, and the second then falls due
    // 5000 guest clocks later.
    ASSERT_TRUE(apu_queue_port_event(t.apu, 2, 0x77, 0));
    ASSERT_TRUE(apu_queue_port_event(t.apu, 2, 0x78, 5000));
    // Read the due time before the upload, which resets the queue once it has drained.
    const uint64_t due = t.apu->last_event;
    ASSERT_EQ(u.run(0, 0), 1);
    EXPECT_EQ(apu_port_queue_count(t.apu), 0u);
    EXPECT_GE(t.apu->spc_clock, due) << "the APU ran up to the last queued write";
    EXPECT_EQ(t.apu->sync_started, 0) << "then the queue was reset";

    // A write due further ahead than the drain allows is a failure.
    ASSERT_TRUE(apu_queue_port_event(t.apu, 0, 1, 0));
    ASSERT_TRUE(apu_queue_port_event(t.apu, 0, 2, 5000000));
    std::string err;
    EXPECT_EQ(u.run(0, 0, &err), 0);
    EXPECT_EQ(err, "[apu] queued port events did not reach upload boundary\n");
}
