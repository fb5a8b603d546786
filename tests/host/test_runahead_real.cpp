// Run-ahead over the real console and its real save states: with hidden
// frames saved, run and rolled back after every real frame, the game must
// follow exactly the timeline it follows without run-ahead: the same work
// RAM, the same frame count, the same sound. Each run boots its own console
// in a child process, as a boot is once per process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/util/audio_lock.h"
#include "apu/dsp.h"
#include "core/util/checksum.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "host/runahead.h"
#include "tools/headless_runner.h"

namespace {

PortDescriptor s_port = [] {
    PortDescriptor p = headless_port("test_runahead_real");
    p.save_prefix = "test";
    return p;
}();

// What a child reports back through its pipe.
struct RunResult {
    char wram_sha[65];       // work RAM after the last frame
    char audio_sha[65];      // every output frame drained after each real frame
    char wram_mid_sha[65];   // work RAM after half the frames
    uint32_t frame_counter;  // after the last frame
    uint32_t bad_counter;    // frames after which the counter was not the real frame's
    uint32_t audio_frames;
    uint32_t shown;          // capture hook calls with flag 1
    uint32_t hidden;         // capture hook calls with flag 0
    uint32_t hidden_flag_left;  // frames after which the hidden-frame flag stayed set
    int32_t depth_after;     // run-ahead depth after the run (0: it switched itself off)
    int32_t ok;
};

struct Counts {
    uint32_t shown, hidden;
};
Counts s_counts;

void capture(void*, int32_t show) { (show ? s_counts.shown : s_counts.hidden) += 1; }

void hex(const void* p, size_t n, char out[65]) {
    uint8_t d[32];
    sha256(p, n, d);
    digest_hex(d, 32, out);
}

// Some input now and then, the same on every run.
uint32_t pad_for(uint32_t frame) { return (frame / 8) % 3 == 1 ? 0x0080u | (frame & 0x100u) : 0u; }

RunResult child_run(const std::string& cart, int depth, uint32_t frames) {
    RunResult r{};
    FILE* f = std::fopen(cart.c_str(), "rb");
    if (!f) return r;
    static std::vector<uint8_t> image(4 << 20);
    image.resize(std::fread(image.data(), 1, image.size(), f));
    std::fclose(f);
    set_port_descriptor(&s_port);
    Snes* s = runtime_boot(image.data(), uint32_t(image.size()));
    if (!s) return r;

    runahead_use_console();
    runahead_set_capture_hook(capture, nullptr);
    runahead_set_frames(depth);
    std::vector<uint8_t> audio;
    DspFrame buf[1024];
    for (uint32_t n = 1; n <= frames; ++n) {
        const uint32_t pad = pad_for(n);
        if (!runahead_run_frame(pad)) frame_entry(pad);
        if (frame_counter != n) r.bad_counter += 1;
        if (s->hidden_frame) r.hidden_flag_left += 1;
        audio_lock();
        for (int got; (got = dsp_ring_read(buf, 1024)) > 0;)
            audio.insert(audio.end(), reinterpret_cast<uint8_t*>(buf), reinterpret_cast<uint8_t*>(buf + got));
        audio_unlock();
        if (n == frames / 2) hex(g_ram, SNES_WRAM_SIZE, r.wram_mid_sha);
    }
    hex(g_ram, SNES_WRAM_SIZE, r.wram_sha);
    hex(audio.data(), audio.size(), r.audio_sha);
    r.audio_frames = uint32_t(audio.size() / 4);
    r.frame_counter = frame_counter;
    r.shown = s_counts.shown;
    r.hidden = s_counts.hidden;
    r.depth_after = runahead_frames();
    r.ok = 1;
    return r;
}

// Boots `cart` in a child and runs `frames` real frames at run-ahead `depth`.
RunResult run(const char* cart, int depth, uint32_t frames) {
    RunResult r{};
    int fd[2];
    if (pipe(fd) != 0) return r;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const RunResult c = child_run(std::string(ZEP_TEST_CARTS_DIR) + "/" + cart + ".sfc", depth, frames);
        const bool sent = write(fd[1], &c, sizeof c) == ssize_t(sizeof c);
        _exit(sent ? 0 : 1);
    }
    close(fd[1]);
    size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = read(fd[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) r.ok = 0;
    return r;
}

struct CartCase {
    const char* cart;
    const char* why;
};
static const CartCase k_carts[] = {
    {"demo", "moves a sprite with the pad, DMA and HDMA every frame"},
    {"counter", "NMI and V-IRQ counters with a busy main loop"},
    {"apu_square", "the SPC700 upload handshake and a playing voice"},
};

TEST(RunaheadReal, DepthTwoFollowsTheRealTimeline) {
    constexpr uint32_t k_frames = 300;
    for (const CartCase& c : k_carts) {
        SCOPED_TRACE(std::string(c.cart) + ": " + c.why);
        const RunResult plain = run(c.cart, 0, k_frames), ahead = run(c.cart, 2, k_frames);
        ASSERT_TRUE(plain.ok);
        ASSERT_TRUE(ahead.ok);
        EXPECT_STREQ(plain.wram_mid_sha, ahead.wram_mid_sha);
        EXPECT_STREQ(plain.wram_sha, ahead.wram_sha);
        EXPECT_EQ(ahead.frame_counter, k_frames);
        EXPECT_EQ(ahead.bad_counter, 0u) << "the frame counter is the real frame's after every call";
        EXPECT_EQ(ahead.hidden_flag_left, 0u);
        EXPECT_EQ(ahead.depth_after, 2) << "run-ahead stayed on: every rollback succeeded";
        // One picture shown per call, the real frame's hidden behind it.
        EXPECT_EQ(ahead.shown, k_frames);
        EXPECT_EQ(ahead.hidden, k_frames);
        EXPECT_EQ(plain.shown + plain.hidden, 0u) << "at depth 0 the caller runs the frame";
        // The hidden frames' samples are dropped: what is heard is the real
        // frames' output, sample for sample.
        EXPECT_EQ(plain.audio_frames, ahead.audio_frames);
        EXPECT_STREQ(plain.audio_sha, ahead.audio_sha);
    }
}

TEST(RunaheadReal, TheSquareCartIsAudibleAtEveryDepth) {
    // Guards the comparison above: a run that made no sound at all would
    // match trivially.
    const RunResult plain = run("apu_square", 0, 120), ahead = run("apu_square", 3, 120);
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(ahead.ok);
    EXPECT_GT(plain.audio_frames, 100u * 533u);
    EXPECT_STREQ(plain.audio_sha, ahead.audio_sha);
    EXPECT_STREQ(plain.wram_sha, ahead.wram_sha);
}

}  // namespace
