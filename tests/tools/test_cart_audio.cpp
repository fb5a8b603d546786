// The apu_square cart end to end through zep_cart_run --wav: the S-CPU's
// upload handshake with the SPC700 boot ROM finishes within a bounded number
// of frames, the sound processor's output is the square wave the driver
// asks for (its period worked out from the driver's own bytes), nothing is
// lost between frames, and runs repeat bit for bit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/checksum.h"

namespace {

struct Proc {
    int status = -1;
    std::string out, err;
};

std::string temp_path(const std::string& name) {
    return std::string(::testing::TempDir()) + "zep_cart_audio_" + std::to_string(getpid()) + "_" + name;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Proc run(const std::string& args) {
    const std::string out = temp_path("stdout"), err = temp_path("stderr");
    const std::string cmd = std::string(ZEP_CART_RUN) + " " + args + " >" + out + " 2>" + err;
    Proc r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

std::map<std::string, std::string> summary(const std::string& out) {
    std::map<std::string, std::string> kv;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.rfind("hash_at=", 0) != 0) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return kv;
}

std::string sha_hex(const std::string& bytes) {
    uint8_t d[32];
    char hex[65];
    sha256(bytes.data(), bytes.size(), d);
    digest_hex(d, 32, hex);
    return hex;
}

const std::string k_cart = std::string(ZEP_TEST_CARTS_DIR) + "/apu_square.sfc";

uint32_t le(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint32_t(uint8_t(b[at + k])) << (8 * k);
    return v;
}

// A WAV file as the runner writes it, header checked on the way.
struct Wav {
    std::string data;  // the data chunk's bytes
    std::vector<int16_t> left, right;
};

Wav parse_wav(const std::string& file) {
    Wav w;
    EXPECT_GE(file.size(), 44u);
    if (file.size() < 44) return w;
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(le(file, 4, 4), file.size() - 8) << "RIFF size";
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(file, 16, 4), 16u);
    EXPECT_EQ(le(file, 20, 2), 1u) << "PCM";
    EXPECT_EQ(le(file, 22, 2), 2u) << "stereo";
    EXPECT_EQ(le(file, 24, 4), 32040u) << "the S-DSP's own rate, not resampled";
    EXPECT_EQ(le(file, 28, 4), 32040u * 4) << "bytes per second";
    EXPECT_EQ(le(file, 32, 2), 4u) << "block align";
    EXPECT_EQ(le(file, 34, 2), 16u) << "bits";
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(le(file, 40, 4), file.size() - 44) << "data size";
    w.data = file.substr(44);
    EXPECT_EQ(w.data.size() % 4, 0u);
    for (size_t i = 0; i + 3 < w.data.size(); i += 4) {
        w.left.push_back(int16_t(le(w.data, i, 2)));
        w.right.push_back(int16_t(le(w.data, i + 2, 2)));
    }
    return w;
}

// The bytes the cart uploads: the `.byte` and `.res` lines of its driver.
std::vector<uint8_t> driver_bytes() {
    std::ifstream f(std::string(ZEP_SOURCE_DIR) + "/tests/carts/apu_square/spc_driver.inc");
    EXPECT_TRUE(f.good());
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line.substr(0, line.find(';')));
        std::string op, rest, tok;
        in >> op;
        std::getline(in, rest);
        std::replace(rest.begin(), rest.end(), ',', ' ');
        std::istringstream args(rest);
        if (op == ".byte") {
            while (args >> tok) out.push_back(uint8_t(std::stoul(tok.substr(1), nullptr, 16)));
        } else if (op == ".res") {
            unsigned n = 0;
            args >> n;
            out.insert(out.end(), n, 0);
        }
    }
    return out;
}

// What the driver sets up, read from its bytes: the DSP register writes it
// makes (MOV $F2,#reg then MOV $F3,#value), and the BRR sample they point
// at. The period of the tone in output frames is the loop's sample count
// stepped through at pitch / 4096 samples per output frame.
struct DriverTone {
    int voice = -1;
    uint32_t pitch = 0;           // 14 bits
    uint32_t loop_samples = 0;    // 16 per BRR block from the loop point to END
    bool loops = false;
    double period_frames = 0;
};

DriverTone driver_tone() {
    const std::vector<uint8_t> drv = driver_bytes();
    std::array<uint8_t, 65536> aram{};
    const uint32_t base = 0x0200;  // where the cart uploads it
    std::copy(drv.begin(), drv.end(), aram.begin() + base);
    std::array<int, 128> dsp;
    dsp.fill(-1);
    for (size_t i = 0; i + 5 < drv.size(); ++i) {
        if (drv[i] == 0x8F && drv[i + 2] == 0xF2 && drv[i + 3] == 0x8F && drv[i + 5] == 0xF3) {
            dsp[drv[i + 1] & 0x7F] = drv[i + 4];
            i += 5;
        }
    }
    DriverTone t;
    if (dsp[0x4C] <= 0) return t;
    t.voice = __builtin_ctz(unsigned(dsp[0x4C]));
    const int r = t.voice * 16;
    t.pitch = (uint32_t(dsp[r + 2]) | uint32_t(dsp[r + 3]) << 8) & 0x3FFF;
    const uint32_t entry = uint32_t(dsp[0x5D]) * 256 + uint32_t(dsp[r + 4]) * 4;
    const uint32_t loop = aram[entry + 2] | aram[entry + 3] << 8;
    for (uint32_t at = loop, blocks = 0; blocks < 4096; at = (at + 9) & 0xFFFF, ++blocks) {
        if (aram[at] & 1) {  // END
            t.loop_samples = (blocks + 1) * 16;
            t.loops = (aram[at] & 2) != 0;
            break;
        }
    }
    if (t.pitch) t.period_frames = double(t.loop_samples) * 4096.0 / t.pitch;
    return t;
}

// Work-RAM markers the cart leaves (see apu_square.s).
constexpr size_t k_stage = 0x12, k_ready_at = 0x14, k_started_at = 0x16, k_answered_at = 0x18;

// Frames of a run long enough for the tone to settle, and the run's output.
struct AudioRun {
    Proc proc;
    std::map<std::string, std::string> kv;
    std::string wram;
    Wav wav;
};

AudioRun run_cart(long frames, const char* tag) {
    const std::string wav = temp_path(std::string(tag) + ".wav"), wram = temp_path(std::string(tag) + ".wram");
    AudioRun r;
    r.proc = run(k_cart + " --frames " + std::to_string(frames) + " --wav " + wav + " --wram-dump " + wram);
    r.kv = summary(r.proc.out);
    r.wram = slurp(wram);
    r.wav = parse_wav(slurp(wav));
    std::remove(wav.c_str());
    std::remove(wram.c_str());
    return r;
}

TEST(CartAudio, TheDriverAsksForAThirtyTwoFrameSquareWave) {
    // The tone the rest of these checks measure, worked out from the bytes.
    const DriverTone t = driver_tone();
    EXPECT_EQ(t.voice, 0);
    EXPECT_EQ(t.pitch, 0x0800u);
    EXPECT_EQ(t.loop_samples, 16u);
    EXPECT_TRUE(t.loops);
    EXPECT_DOUBLE_EQ(t.period_frames, 32.0);
}

TEST(CartAudio, HandshakeFinishesWithinBoundedFrames) {
    // The power-on set-up clears VRAM and both WRAM banks by DMA: about
    // 197,000 bytes at 8 master cycles each, 4.4 frames. The upload is 521
    // bytes, each a port round trip of some tens of SPC700 clocks, so well
    // under a frame; three frames of slack beyond that.
    AudioRun r = run_cart(8, "handshake");
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    ASSERT_EQ(r.wram.size(), 131072u);
    EXPECT_EQ(uint8_t(r.wram[k_stage]), 3) << "the driver answered $A5";
    const uint32_t ready = le(r.wram, k_ready_at, 2), started = le(r.wram, k_started_at, 2),
                   answered = le(r.wram, k_answered_at, 2);
    EXPECT_LE(ready, started);
    EXPECT_LE(started, answered);
    EXPECT_LE(answered - ready, 2u) << "upload and answer took at most two frames";
}

TEST(CartAudio, OutputIsTheDriversSquareWave) {
    const DriverTone t = driver_tone();
    ASSERT_GT(t.period_frames, 2.0);
    AudioRun r = run_cart(60, "tone");
    ASSERT_EQ(r.proc.status, 0) << r.proc.err;
    const Wav& w = r.wav;
    ASSERT_GT(w.left.size(), 20000u) << "about 533 output frames per video frame once the APU runs";
    EXPECT_EQ(r.kv["audio_sha256"], sha_hex(w.data)) << "the digest covers exactly the samples written";

    // Before the key-on the voices are silent and the DSP starts muted.
    EXPECT_EQ(w.left[0], 0);
    EXPECT_EQ(w.right[0], 0);

    int peak = 0;
    std::vector<size_t> rising;
    for (size_t i = 1; i < w.left.size(); ++i) {
        ASSERT_EQ(w.left[i], w.right[i]) << "equal volumes on both sides, frame " << i;
        peak = std::max(peak, std::abs(int(w.left[i])));
        if (w.left[i - 1] < 0 && w.left[i] >= 0) rising.push_back(i);
    }
    // +-7 << 11 through envelope, voice and main volumes each just below
    // full (2047/2048, 127/128, 127/128): about 14,110.
    EXPECT_GT(peak, 13500);
    EXPECT_LE(peak, 14336 + 64) << "Gaussian overshoot stays small";

    // Skip the attack; then every period is the driver's within a frame,
    // and on average exactly.
    ASSERT_GT(rising.size(), 200u);
    const std::vector<size_t> steady(rising.begin() + 4, rising.end());
    for (size_t i = 1; i < steady.size(); ++i) {
        const double gap = double(steady[i] - steady[i - 1]);
        EXPECT_LT(std::abs(gap - t.period_frames), 1.0) << "crossing " << i << " at frame " << steady[i];
    }
    const double mean = double(steady.back() - steady.front()) / double(steady.size() - 1);
    EXPECT_NEAR(mean, t.period_frames, 0.01);
}

TEST(CartAudio, EveryFramesSamplesReachTheFileAndRunsRepeat) {
    AudioRun a = run_cart(40, "a40"), b = run_cart(80, "b80"), c = run_cart(80, "c80");
    ASSERT_EQ(a.proc.status, 0) << a.proc.err;
    ASSERT_EQ(b.proc.status, 0) << b.proc.err;
    ASSERT_EQ(c.proc.status, 0) << c.proc.err;
    EXPECT_EQ(b.kv["audio_sha256"], c.kv["audio_sha256"]);
    EXPECT_EQ(b.kv["audio_sha256"].size(), 64u);
    EXPECT_EQ(b.wav.data, c.wav.data);
    EXPECT_EQ(a.kv["audio_sha256"], sha_hex(a.wav.data));

    // The shorter run's audio is the start of the longer one, and the 40
    // frames between add what 40 frames of master time make at 32,040 Hz:
    // 20 pairs of fields of 357,368 + 357,364 master cycles, at 1,025,280
    // SPC700 clocks per 21,477,272 master cycles, 32 clocks per output
    // frame: 21,324.75. The 8,192-frame ring would cap a run that was not
    // drained every frame far below this.
    ASSERT_LE(a.wav.data.size(), b.wav.data.size());
    EXPECT_EQ(b.wav.data.compare(0, a.wav.data.size(), a.wav.data), 0);
    const double extra = double(b.wav.left.size() - a.wav.left.size());
    const double expect = 20.0 * (357368 + 357364) * 1025280.0 / 21477272.0 / 32.0;
    EXPECT_NEAR(extra, expect, 1.0);
}

TEST(CartAudio, EmptyRunAndOutputErrors) {
    // No frame: a valid WAV with an empty data chunk, the digest of nothing.
    AudioRun none = run_cart(0, "none");
    ASSERT_EQ(none.proc.status, 0) << none.proc.err;
    EXPECT_TRUE(none.wav.data.empty());
    EXPECT_EQ(none.kv["audio_sha256"], sha_hex(""));

    // Without --wav the runner prints no audio line.
    const Proc plain = run(k_cart + " --frames 2");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("audio_sha256="), std::string::npos);

    const Proc missing = run(k_cart + " --frames 2 --wav");
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.out.empty());

    // An unwritable file still runs and prints everything, then fails 7.
    const Proc bad = run(k_cart + " --frames 2 --wav /nonexistent/dir/out.wav");
    EXPECT_EQ(bad.status, 7) << bad.err;
    EXPECT_NE(bad.out.find("frames=2\n"), std::string::npos);
    EXPECT_NE(bad.out.find("audio_sha256="), std::string::npos);
    EXPECT_NE(bad.err.find("/nonexistent/dir/out.wav"), std::string::npos);
}

}  // namespace
