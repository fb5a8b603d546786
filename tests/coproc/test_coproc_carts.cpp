// The coprocessor check carts through the headless runner: their work RAM
// after a few frames holds the results worked out by hand in the carts'
// sources.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsp1_encoder.h"

namespace {

// Runs each check cart in a separate headless process and compares what it left in work RAM with
// known results. run_cart() builds the shell command, waits for it, and brings back the exit
// status, the error text and the RAM dump. The tests check the status before the contents, then
// look for log lines that tell which firmware or data source was used, and compare words or bytes
// at the fixed addresses where the cart stores its results. Most carts repeat their work, so a
// pass counter is checked as well.
struct Proc {
    // Stays -1 when the folder can't be made or the process does not exit normally, so a test for
    // 0 fails in those cases too.
    int status = -1;
    std::string err;
    // Empty when no dump was written, which is why tests check its size before they index it.
    std::string wram;
};

// A file that can't be opened gives an empty string, not an error. Binary mode keeps the dump's
// bytes unchanged.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs a cart for `frames` frames in an empty folder (no firmware nearby).
Proc run_cart(const char* name, int frames, const std::string& env = "") {
    // mkdtemp() writes the unique name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zep_coproc_cart_XXXXXX";
    Proc r;
    if (!mkdtemp(dir)) return r;
    const std::string d = dir, wram = d + "/wram.bin", err = d + "/err.txt";
    // The firmware variables of the calling shell are removed first and `env` is applied after
    // that, so a test can set ORVIK_DSP1_ROM itself while the others run without it.
    const std::string cmd = "cd " + d + " && env -u ORVIK_DSP1_ROM -u ORVIK_CX4_ROM " + env + " " + ZEP_CART_RUN + " " +
                            ZEP_TEST_CARTS_DIR + "/" + name + ".sfc --frames " + std::to_string(frames) +
                            " --wram-dump " + wram + " >/dev/null 2>" + err;
    const int st = std::system(cmd.c_str());
    // system() returns a wait status, not an exit code; WEXITSTATUS holds a meaningful value only
    // after a normal exit.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.wram = slurp(wram);
    r.err = slurp(err);
    std::remove(wram.c_str());
    std::remove(err.c_str());
    // rmdir() removes only an empty folder, so the dump and the error file have to be deleted
    // before it.
    rmdir(dir);
    return r;
}

// The byte pairs of a stream's .hex source ('#' starts a comment).
std::vector<uint8_t> hex_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        // Without a '#', find() gives npos and substr() keeps the whole line.
        line = line.substr(0, line.find('#'));
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            if (line[i] == ' ') continue;
            out.push_back(uint8_t(std::stoul(line.substr(i, 2), nullptr, 16)));
            // Together with the loop's own step this moves past both digits; a space moves on by
            // one. "A5 0F" gives $A5 and $0F.
            ++i;
        }
    }
    return out;
}

// Low byte first: $DE $C0 reads as $C0DE. The casts to uint8_t come first because a plain char may
// be signed, and $C0 would then spread ones over the high byte.
uint16_t word(const std::string& w, size_t at) { return uint16_t(uint8_t(w[at]) | uint8_t(w[at + 1]) << 8); }

// The same program on both LoROM boards: 32 KiB (ports at $20:8000 and
// $20:C000) and 2 MiB (ports at $60:0000 and $60:4000).
TEST(CoprocCarts, Dsp1CartUnderTheModel) {
    for (const char* cart : {"dsp1_math", "dsp1_math_large"}) {
        SCOPED_TRACE(cart);
        const Proc r = run_cart(cart, 10);
        ASSERT_EQ(r.status, 0) << r.err;
        // Fatal on purpose: the reads below index the dump and need all 128 KiB of it.
        ASSERT_EQ(r.wram.size(), 131072u);
        EXPECT_NE(r.err.find("[dsp1] no firmware found; using firmware-free HLE."), std::string::npos) << r.err;
        EXPECT_EQ(word(r.wram, 0), 0xC0DE) << "the whole table was sent";
        const uint16_t want[] = {
            0x1000, 0xF6E6,          // multiplies
            0x0001,                  // multiply with the low bit forced
            0x7FFF, 0x0001,          // inverse
            11585, 11585,            // triangle
            28, 0,                   // radius
            1,                       // range
            16383,                   // distance
            99, 199,                 // rotate
            0, 0x8001, 0, 0,         // parameter
            0, 255, 255,             // project
            254, 0, 0, 254,          // raster, line 0
            254, 0, 0, 254,          // line 1
        };
        // The copy at $200 belongs to a later pass, so at least two have to be over before it is
        // compared.
        EXPECT_GE(word(r.wram, 4), 2) << "the table goes round";
        // The cart keeps the end of its result area here: 28 words are 56 bytes, so $100 + $38 =
        // $138.
        EXPECT_EQ(word(r.wram, 2), 0x100 + sizeof want) << "bytes stored by the latest pass";
        for (size_t i = 0; i < std::size(want); ++i) {
            EXPECT_EQ(word(r.wram, 0x100 + 2 * i), want[i]) << "word " << i;
            EXPECT_EQ(word(r.wram, 0x200 + 2 * i), want[i]) << "word " << i << " of a later pass";
        }
    }
}

TEST(CoprocCarts, Dsp1CartMultipliesUnderAGeneratedFirmware) {
    // The file has to outlive both runs below, as each starts a new process that loads it again.
    const std::string fw = upd::write_temp(upd::image(upd::multiply_firmware(), {}, true), "dsp1b.rom");
    const Proc r = run_cart("dsp1_math", 10, "ORVIK_DSP1_ROM=" + fw);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("(reversed firmware byte order)"), std::string::npos) << r.err;
    // Fixed-point products, shifted right by 15: $4000 * $2000 gives $1000, and $C000 * $1234,
    // which is -16384 * 4660, gives -2330 = $F6E6. The trace below shows these operands.
    EXPECT_EQ(word(r.wram, 0x100), 0x1000);
    EXPECT_EQ(word(r.wram, 0x102), 0xF6E6);

    // With the timing trace: each rise of RQM after a transfer, and for the
    // multiply's result the two parameter words.
    const Proc t = run_cart("dsp1_math", 6, "ORVIK_DSP1_TIMING_TRACE=1 ORVIK_DSP1_ROM=" + fw);
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.err.find("[dsp1-timing] command=00 stage=1 dsp_cycles="), std::string::npos) << t.err;
    EXPECT_NE(t.err.find("[dsp1-timing] command=00 stage=3 dsp_cycles="), std::string::npos);
    EXPECT_NE(t.err.find("[dsp1-compute] command=00 input=4000,2000 dsp_cycles="), std::string::npos);
    EXPECT_NE(t.err.find("[dsp1-compute] command=00 input=c000,1234 dsp_cycles="), std::string::npos);
    std::remove(fw.c_str());
}

TEST(CoprocCarts, Cx4CartDmaProgramAndIrq) {
    const Proc r = run_cart("cx4_math", 10);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.wram.size(), 131072u);
    EXPECT_NE(r.err.find("[cx4] data ROM synthesized from closed forms"), std::string::npos) << r.err;
    EXPECT_EQ(word(r.wram, 0), 0xC0DE) << "the IRQ handler ran";
    EXPECT_GE(uint8_t(r.wram[2]), 3) << "one IRQ per run, the program started again";
    EXPECT_EQ(uint8_t(r.wram[4]), 0x02) << "IRQ flag set, halted";
    EXPECT_EQ(uint8_t(r.wram[5]), 0x00) << "acknowledged";
    const uint8_t want[12] = {0x23, 0x01, 0x00, 0x10, 0x00, 0x00, 0xCD, 0xAB, 0x2A, 0x30, 0x00, 0x00};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(uint8_t(r.wram[0x100 + i]), want[i]) << "data RAM byte " << i;
}

TEST(CoprocCarts, Sa1CartRunsItsUnitsAndMessagesBack) {
    const Proc r = run_cart("sa1_math", 10);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.wram.size(), 131072u);
    EXPECT_EQ(word(r.wram, 0), 0xC0DE) << "the S-CPU took the SA-1's IRQ";
    EXPECT_GE(uint8_t(r.wram[2]), 3) << "one IRQ per pass, the SA-1 goes round";
    // Bit 7 is the flag and the low bits carry the message: $80 + 5 = $85 before the acknowledge,
    // $05 after it.
    EXPECT_EQ(uint8_t(r.wram[4]), 0x85) << "IRQ flag and message 5 in $2300";
    EXPECT_EQ(uint8_t(r.wram[5]), 0x05) << "the acknowledge clears the flag, the message stays";
    // Results are stored low byte first: -2100 is $FFFFF7CC, and 2000015 is $1E848F. For the last
    // pair, the bytes $34 $12 $78 form $781234, and dropping four bits leaves $78123, whose low 16
    // bits are $8123.
    const uint8_t want[0x12] = {
        0xCC, 0xF7, 0xFF, 0xFF,        // -7 * 300 = -2100
        0xFC, 0xFF, 0x01, 0x00,        // -7 / 2: quotient -4, remainder 1 (never negative)
        0x8F, 0x84, 0x1E, 0x00, 0x00,  // 1000 * 2000 + 3 * 5 = 2000015, 40 bits
        0x00,                          // no overflow
        0x34, 0x12,                    // 16 bits of $34 $12 $78 from bit 0
        0x23, 0x81,                    // the same 16 bits from bit 4
    };
    for (size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(uint8_t(r.wram[0x100 + i]), want[i]) << "I-RAM byte " << i;
    // One IRQ per pass, answered long before the next: the pass count the
    // latest handler copied is the number of handler entries.
    EXPECT_EQ(uint8_t(r.wram[0x112]), uint8_t(r.wram[2]));
    // The pattern runs from $11 to $88 with no repeats and no zero, so a shifted or short copy
    // shows up, and so does a write into the zero bytes on either side of the target.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(uint8_t(r.wram[0x120 + i]), 0x11 * (i + 1)) << "ROM -> I-RAM DMA byte " << i;
        EXPECT_EQ(uint8_t(r.wram[0x210 + i]), 0x11 * (i + 1)) << "I-RAM -> BW-RAM DMA byte " << i;
        EXPECT_EQ(uint8_t(r.wram[0x200 + i]), 0) << "BW-RAM below the DMA target";
        EXPECT_EQ(uint8_t(r.wram[0x218 + i]), 0) << "BW-RAM past the DMA count";
    }
}

TEST(CoprocCarts, Sdd1CartDecompressesByDmaAndThroughAWindow) {
    const std::vector<uint8_t> a = hex_bytes(std::string(ZEP_SDD1_STREAMS) + "/stream_a.hex");
    const std::vector<uint8_t> b = hex_bytes(std::string(ZEP_SDD1_STREAMS) + "/stream_b.hex");
    // hex_bytes() returns an empty list for a file it can't open, and the comparison loops would
    // then pass without checking a byte.
    ASSERT_EQ(a.size(), 64u);
    ASSERT_EQ(b.size(), 40u);
    const Proc r = run_cart("sdd1_stream", 10);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.wram.size(), 131072u);
    EXPECT_EQ(word(r.wram, 0), 0xC0DE) << "a pass is over";
    EXPECT_GE(uint8_t(r.wram[2]), 3) << "one pass per NMI";
    EXPECT_EQ(uint8_t(r.wram[4]), 0x00) << "the DMA's last byte disarms channel 0";
    EXPECT_EQ(uint8_t(r.wram[5]), 0x00) << "the window's last byte closes it";
    // Only the high nibble is compared. It holds the plane type in bits 7-6 and the context type
    // in bits 5-4.
    EXPECT_EQ(uint8_t(r.wram[6]) & 0xF0, 0xD0) << "then the address reads the stream's header byte from ROM";
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(uint8_t(r.wram[0x2000 + i]), a[i]) << "DMA byte " << i;
    for (size_t i = 0; i < b.size(); ++i) EXPECT_EQ(uint8_t(r.wram[0x1000 + i]), b[i]) << "window byte " << i;
    EXPECT_EQ(uint8_t(r.wram[0x2000 + a.size()]), 0) << "nothing past the DMA count";
    EXPECT_EQ(uint8_t(r.wram[0x1000 + b.size()]), 0) << "nothing past the window count";
}

}  // namespace
