// Arbitrary bytes fed to the state loaders. Meant to run under the
// sanitizer build too: nothing may read or write outside its buffers, a
// refused state must leave the machine as it was, and an accepted one must
// leave every index a component later uses in range (the loaded machine is
// exercised a little after each accepted load).
#include <chrono>
#include <cstdio>
#include <random>

#include "test_savestate_util.h"

using SaveStateFuzz = StateFixture;

namespace {

// Windows of the full state worth hitting more often than work RAM: the
// headers, the CPU, APU and DMA blocks, the PPU's registers and port tail,
// the timing block, the tail of the stream and the runtime block's head.
struct Window {
    size_t at, size;
};

void exercise(Snes* s) {
    static uint32_t frame[256 * 224];
    ppu_set_output(s->ppu, frame, 1024, 0);
    for (int i = 0; i < 512; ++i) apu_step(s->apu);
    hdma_init_frame(s->dma);
    ppu_render_line(s->ppu, 0);
    for (int line = 1; line <= 8; ++line) {
        ppu_render_line(s->ppu, line);
        hdma_run_line(s->dma);
    }
    while (dma_run_step(s->dma)) {
    }
    snes_catch_up(s, s->time + 3 * SNES_LINE_CYCLES);
}

}  // namespace

TEST_F(SaveStateFuzz, ArbitraryBytesNeverHarmTheLoader) {
    scribble(21);
    const std::vector<uint8_t> good = capture();
    const size_t rtb = good.size() - RUNTIME_BLOCK_SIZE;
    const size_t sys = rtb - 4;
    const Window windows[] = {
        {0, 8 + 24 + 65576 + 200},  // header, CPU file, APU RAM tail and I/O, DSP
        {sys - 1200, 1200},         // timing block, port address, pads, NMI flag
        {sys, 4 + 64},              // d and the runtime block's head
        {0, good.size()},
    };

    std::mt19937 rng(0x5EED);
    auto pick = [&](size_t n) { return size_t(rng() % (n ? n : 1)); };
    const int k_iterations = 1500;
    int accepted = 0, checked = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int it = 0; it < k_iterations; ++it) {
        std::vector<uint8_t> bytes = good;
        switch (it % 5) {
        case 0:
        case 1: {  // a few bytes changed inside one window
            const Window& w = windows[pick(std::size(windows))];
            const int n = 1 + int(pick(8));
            for (int i = 0; i < n; ++i) bytes[std::min(bytes.size() - 1, w.at + pick(w.size))] = uint8_t(rng());
            break;
        }
        case 2:  // cut anywhere
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 3: {  // any extra-block size
            uint32_t d = rng();
            std::memcpy(&bytes[sys], &d, 4);
            break;
        }
        default: {  // noise behind a valid header
            bytes.resize(pick(2 * good.size()));
            for (size_t i = 8; i < bytes.size(); ++i) bytes[i] = uint8_t(rng());
            break;
        }
        }
        const bool via_restore = it % 2 == 0;
        const std::string before = (it % 4 == 0) ? machine_digest() : std::string();
        uint8_t ok = via_restore ? savestate_restore(bytes.data(), bytes.size())
                                 : savestate_read_buffer(bytes.data(), std::min<size_t>(bytes.size(), sys));
        if (ok) {
            accepted++;
            exercise(s);
            ASSERT_EQ(savestate_restore(good.data(), good.size()), 1);
        } else if (!before.empty()) {
            checked++;
            ASSERT_EQ(machine_digest(), before) << "iteration " << it;
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("fuzz_iterations=%d accepted=%d refusals_checked=%d seconds=%.2f\n", k_iterations, accepted, checked,
                secs);
    EXPECT_GT(accepted, 0) << "some mutations land in data and must load";
}
