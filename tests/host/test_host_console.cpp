// The save-state menu's slots, the rewind ring, the frame dumps and the
// state dump over a booted console. A boot is once per process, so every
// case runs in its own child; the child's gtest failures fail the case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/util/checksum.h"
#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/run/saves.h"
#include "core/run/savestate.h"
#include "core/snes.h"
#include "host/framedump.h"
#include "host/host_shell_test_util.h"
#include "host/overlay_draw.h"
#include "host/rewind.h"
#include "host/savemenu.h"
#include "host/state_dump.h"
#include "host/trace_hooks.h"
#include "ppu/ppu.h"
#include "tools/headless_runner.h"

namespace {

// Boots small test carts in forked children, runs frames and checks the saved, rewound or dumped
// results against WRAM digests, file sizes and file contents. in_child forks and boots, run_frame
// advances the console and draws into the shared picture s_frame, and the case's body then calls
// the host feature under test. Environment variables and frame_counter are changed freely, because
// those changes end with the child. Temporary directories belong to the parent, which outlives the
// child and can read nothing from it but its exit status.
PortDescriptor s_port = [] {
    PortDescriptor p = headless_port("test_host_console");
    // The prefix starts the slot files' names, which is why slot index 2 is looked for as hc2.sav.
    p.save_prefix = "hc";
    return p;
}();

// 256 by 224 pixels of 32 bits. One row is 1024 bytes, the pitch passed along with this buffer
// throughout.
alignas(16) uint32_t s_frame[256 * 224];

std::string cart(const char* name) { return std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc"; }

bool boot(const char* name) {
    // Static, so the bytes stay in place after boot returns; the runtime receives a bare pointer
    // to them.
    static std::vector<uint8_t> image;
    FILE* f = fopen(cart(name).c_str(), "rb");
    if (!f) return false;
    // Makes room for 4 MiB, then shrinks to the number of bytes actually read, which is the size
    // the runtime is told.
    image.assign(4 << 20, 0);
    image.resize(fread(image.data(), 1, image.size(), f));
    fclose(f);
    // Has to be in place before the boot, which takes the image only and no descriptor.
    set_port_descriptor(&s_port);
    return runtime_boot(image.data(), uint32_t(image.size())) != nullptr;
}

// Runs one frame with the given pad word. The output buffer is set again before each render, so
// s_frame holds the picture of the latest frame.
void run_frame(uint32_t pad = 0) {
    frame_entry(pad);
    ppu_set_output(g_snes->ppu, s_frame, 1024, 1);
    port_render_frame();
}

// Reduces the whole of WRAM to a SHA-256 text, so two machine states can be compared or remembered
// per frame without copying the memory. 32 bytes give 64 hex digits plus the terminator.
std::string wram_digest() {
    uint8_t d[32];
    char hex[65];
    sha256(g_ram, SNES_WRAM_SIZE, d);
    digest_hex(d, 32, hex);
    return hex;
}

// Runs body in a child with the cart booted; the case fails with the child.
template <typename F>
void in_child(const char* cart_name, F&& body) {
    // Text still buffered at the fork would exist in both processes and be printed twice.
    fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit status 3 tells a cart that didn't boot from a failed check, which gives 1.
        if (!boot(cart_name)) {
            fprintf(stderr, "cannot boot %s\n", cart_name);
            _exit(3);
        }
        // A failed ASSERT in the body returns from the body only, so the lines below still run and
        // report it.
        body();
        // _exit doesn't flush stdio, so the failure messages would be lost without this.
        fflush(stdout);
        // Leaves without running destructors or exit handlers: the child holds a copy of the
        // parent's TempDir and of the test runner, and neither may be wound up here.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status, so this is checked before the status is read.
    ASSERT_TRUE(WIFEXITED(status)) << "child crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Supplies the thumbnail picture from s_frame. The capacity counts pixels, not bytes: 256 * 224 =
// 57344 of them are needed, and a smaller buffer gets 0 with nothing written.
int32_t grab(uint32_t* px, int32_t cap, int32_t* w, int32_t* h) {
    if (cap < 256 * 224) return 0;
    memcpy(px, s_frame, sizeof s_frame);
    *w = 256;
    *h = 224;
    return 1;
}

// Gives -1 for a file that isn't there, which the cases below use to assert that something was not
// written.
off_t file_size(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

// A file that can't be opened reads as an empty string, so callers compare the size or the
// contents before relying on it.
std::string read_text(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// --- the save-state menu's slots ------------------------------------------------------------

TEST(HostConsole, SlotSavedAtThreeHundredReplaysToTheSameDigests) {
    // Saves at frame 300, runs on to 600, loads, and runs the same 300 frames again. It holds only
    // if the slot restores everything that influences WRAM, since the second stretch gets the same
    // input.
    TempDir dir;
    in_child("demo", [&] {
        saves_set_dir(dir.path.c_str());
        host_thumb_set_grabber(grab);
        // The input depends on the frame number alone: held for 20 frames, released for 20. The
        // loops from 300 on use the same formula, so the replay sees identical buttons.
        for (int f = 0; f < 300; ++f) run_frame(f % 40 < 20 ? 0x80u : 0u);
        // Polls once with nothing held, so that the two-button chord on the next line arrives as a
        // change.
        host_savemenu_poll_open(0);
        ASSERT_EQ(host_savemenu_poll_open((1u << 2) | (1u << 11)), 1);
        // The selection counts from 0 while the notice counts from 1, so index 2 reads SLOT 03.
        host_savemenu_select(2);
        host_savemenu_act(1);
        EXPECT_STREQ(host_savemenu_notice(), "SAVED SLOT 03");
        EXPECT_EQ(file_size(dir / "hc2.sav.thumb"), 57356);
        const std::string at300 = wram_digest();
        for (int f = 300; f < 600; ++f) run_frame(f % 40 < 20 ? 0x80u : 0u);
        const std::string straight = wram_digest();
        // Taken at the end of the straight run. The replay has to reach the same number, so
        // loading must set the frame counter back as well as the memory.
        const uint32_t counter = frame_counter;

        host_savemenu_act(0);  // load: the menu closes
        EXPECT_EQ(host_savemenu_is_open(), 0);
        EXPECT_EQ(wram_digest(), at300);
        for (int f = 300; f < 600; ++f) run_frame(f % 40 < 20 ? 0x80u : 0u);
        EXPECT_EQ(wram_digest(), straight);
        EXPECT_EQ(frame_counter, counter);

        // A corrupt slot leaves the machine as it was.
        const std::string before = wram_digest();
        const std::string slot = dir / "hc2.sav";
        std::string bytes = read_text(slot);
        struct Bad {
            const char* why;
            std::string content;
        };
        std::string flipped = bytes;
        flipped[bytes.size() / 2] ^= 0x5A;
        flipped[20] ^= 0xFF;
        // The foreign row has the right length, so it can be refused only by looking at the
        // content; the other rows are too short.
        const Bad bad[] = {
            {"truncated", bytes.substr(0, bytes.size() - 100)},
            {"foreign", std::string(bytes.size(), 'Z')},
            {"empty", ""},
            {"half a header", bytes.substr(0, 6)},
        };
        for (const Bad& b : bad) {
            std::ofstream(slot, std::ios::binary | std::ios::trunc) << b.content;
            capture_output([] { host_savemenu_act(0); });
            EXPECT_EQ(wram_digest(), before) << b.why;
            EXPECT_EQ(host_savemenu_is_open(), 0) << b.why;  // closed before; stays closed
        }
        EXPECT_EQ(host_savemenu_load_file(dir.path.c_str()), 0);  // a directory

        // A plain system-stream slot, as the runtime's own slot writer
        // makes it, still loads.
        ASSERT_TRUE(savestate_write_file(slot.c_str()));
        // Two more frames move the machine away from the state just written, so the digest below
        // can match only if the load took effect.
        run_frame();
        run_frame();
        EXPECT_EQ(host_savemenu_load_file(slot.c_str()), 1);
        EXPECT_EQ(wram_digest(), before);

        // A failed save (the directory became a file) keeps the old slot
        // and its thumbnail.
        const off_t thumb_before = file_size(dir / "hc2.sav.thumb");
        // Takes away write permission for the directory, so no new file can be created in it.
        chmod(dir.path.c_str(), 0500);
        // Mode bits don't stop root, so the save would succeed there and the case is skipped.
        if (access((dir / "probe").c_str(), F_OK) != 0 && geteuid() != 0) {
            host_savemenu_poll_open(0);
            host_savemenu_poll_open((1u << 2) | (1u << 11));
            host_savemenu_select(2);
            capture_output([] { host_savemenu_act(1); });
            EXPECT_STREQ(host_savemenu_notice(), "SAVE FAILED: SLOT 03");
            EXPECT_EQ(file_size(dir / "hc2.sav.thumb"), thumb_before);
        }
        // Write permission has to come back, or the parent couldn't delete the directory's
        // contents.
        chmod(dir.path.c_str(), 0700);
    });
}

// --- rewind --------------------------------------------------------------------------------------

TEST(HostConsole, RewindClampsItsEnvironmentAndRequests) {
    // One row holds the three environment texts, the host's two requests and what should result.
    // Null means the variable is unset, and a request of 0 asks for the default.
    struct Case {
        const char* rewind;
        const char* depth;
        const char* interval;
        int32_t req_depth, req_interval;
        int32_t allowed, want_depth, want_interval;
    };
    // The rows show a default depth of 60 and interval of 6, with limits of 4 to 240 and 1 to 60.
    // For example, a request of 1 and 600 becomes 4 and 60. A value starting with 0 disables
    // rewind, as 0ff does.
    const Case cases[] = {
        {nullptr, "2", nullptr, 0, 0, 1, 4, 6},       // below the least depth
        {nullptr, "1000", nullptr, 0, 0, 1, 240, 6},  // above the most
        {nullptr, nullptr, "0", 0, 0, 1, 60, 1},
        {nullptr, nullptr, "100", 0, 0, 1, 60, 60},
        {"0", nullptr, nullptr, 0, 0, 0, 60, 6},      // disabled
        {"0ff", nullptr, nullptr, 0, 0, 0, 60, 6},
        {"yes", nullptr, nullptr, 0, 0, 1, 60, 6},    // any other value keeps the host's choice
        {nullptr, nullptr, nullptr, 1, 600, 1, 4, 60},  // the host's requests get the same bounds
        {nullptr, "30", "2", 100, 3, 1, 30, 2},         // the environment replaces them
    };
    for (const Case& c : cases) {
        in_child("counter", [&] {
            // A null entry removes the variable, so a value from the shell that started the tests
            // can't change a row.
            auto set = [](const char* n, const char* v) { v ? setenv(n, v, 1) : unsetenv(n); };
            set("ORVIK_REWIND", c.rewind);
            set("ORVIK_REWIND_DEPTH", c.depth);
            set("ORVIK_REWIND_INTERVAL", c.interval);
            snes_rewind_configure(1, c.req_depth, c.req_interval);
            capture_output([] { snes_rewind_init(); });
            RewindInfo i{};
            snes_rewind_info(&i);
            EXPECT_EQ(snes_rewind_available(), c.allowed);
            // Depth and interval are compared only when rewind is allowed; in the disabled rows
            // those columns aren't used.
            if (c.allowed) {
                EXPECT_EQ(i.depth, c.want_depth);
                EXPECT_EQ(i.interval, c.want_interval);
            }
            // A shutdown and a new init read the environment again.
            snes_rewind_shutdown();
            // Set only after the shutdown. The host's configuration still asks for rewind, so the
            // change to unavailable can come only from reading the variable again.
            setenv("ORVIK_REWIND", "0", 1);
            snes_rewind_init();
            EXPECT_EQ(snes_rewind_available(), 0);
        });
    }
}

// Walks one ring through its life: capture at an interval, browsing, going back, recording on, and
// a damaged snapshot. The steps build on one another, since each uses the ring the previous one
// left.
TEST(HostConsole, RewindSnapshotsCommitsAndDraws) {
    in_child("demo", [] {
        unsetenv("ORVIK_REWIND");
        unsetenv("ORVIK_REWIND_DEPTH");
        unsetenv("ORVIK_REWIND_INTERVAL");
        // 20 snapshots, 6 frames apart, cover 120 frames, which at 60 frames a second is the 2.0s
        // in the message.
        snes_rewind_configure(1, 20, 6);
        const Captured c = capture_output([] { snes_rewind_init(); });
        EXPECT_NE(c.err.find("[snes_rewind] 20 snapshots every 6 frames (2.0s of history)"), std::string::npos);
        RewindInfo i{};
        for (int call = 1; call <= 12; ++call) {
            run_frame();
            // The picture is offered before the capture, so a snapshot taken by this call has one
            // for its thumbnail.
            snes_rewind_offer_frame(s_frame, 256, 224);
            snes_rewind_capture();
            snes_rewind_info(&i);
            // Integer division gives the expected count: 5 / 6 is 0, 6 / 6 is 1, 11 / 6 is still 1
            // and 12 / 6 is 2.
            EXPECT_EQ(i.filled, call / 6) << call;  // calls 6 and 12 take snapshots
        }
        EXPECT_GT(i.snapshot_size, 0u);
        const RewindSlot* newest = snes_rewind_slot(0);
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->has_thumb, 1u);
        // A slot gets an eighth more than the measured snapshot and another 4096 bytes. A snapshot
        // of 80000 bytes would get 80000 + 10000 + 4096 = 94096.
        EXPECT_EQ(newest->capacity, i.snapshot_size + i.snapshot_size / 8 + 4096);

        // One snapshot at interval 1: browsing is refused.
        snes_rewind_shutdown();
        snes_rewind_configure(1, 10, 1);
        capture_output([] { snes_rewind_init(); });
        run_frame();
        snes_rewind_capture();
        // With a single snapshot there is nothing older to go to.
        EXPECT_EQ(snes_rewind_begin(), 0);

        // Ten snapshots, one per frame, each recording the frame's WRAM.
        for (int f = 0; f < 9; ++f) {
            run_frame();
            snes_rewind_capture();
        }
        snes_rewind_info(&i);
        ASSERT_EQ(i.filled, 10);
        ASSERT_EQ(snes_rewind_begin(), 1);
        // Twelve steps back in a ring of ten, so the last three have to be held at the oldest
        // snapshot, offset 9.
        for (int k = 0; k < 12; ++k) snes_rewind_step(-1);
        snes_rewind_info(&i);
        EXPECT_EQ(i.offset, 9);  // past the oldest stays on it
        // The offset counts back from the newest snapshot at 0, so a step of 1 moves towards the
        // present and lowers it. The new offset is returned.
        EXPECT_EQ(snes_rewind_step(1), 8);
        EXPECT_EQ(snes_rewind_step(1), 7);
        for (int k = 0; k < 4; ++k) snes_rewind_step(1);
        EXPECT_EQ(snes_rewind_step(1), 2);
        EXPECT_EQ(snes_rewind_step(-1), 3);
        // Still the value from before the steps; browsing moves the offset, not the place of the
        // next write.
        const int32_t next_before = i.next;
        snes_rewind_commit();
        snes_rewind_info(&i);
        // Going back to offset 3 discards the three newer snapshots, 10 - 3 = 7, so the chosen one
        // becomes the newest.
        EXPECT_EQ(i.filled, 7);
        EXPECT_EQ(i.browsing, 0);
        // The write position goes back by the same three places. Adding 10 keeps the remainder
        // from being negative: from 0 it becomes (0 - 3 + 10) % 10 = 7.
        EXPECT_EQ(i.next, (next_before - 3 + 10) % 10);
        run_frame();
        snes_rewind_capture();
        snes_rewind_info(&i);
        EXPECT_EQ(i.filled, 8);
        // One capture after the commit moves the position on by one, hence 2 back instead of 3.
        EXPECT_EQ(i.next, (next_before - 2 + 10) % 10);

        // A snapshot the core refuses keeps the ring and the console.
        ASSERT_EQ(snes_rewind_begin(), 1);
        snes_rewind_step(-1);
        // The ring hands out read-only slots; the const is cast away to damage one on purpose.
        RewindSlot* victim = const_cast<RewindSlot*>(snes_rewind_slot(1));
        const uint64_t used = victim->used;
        // Claims that only 100 bytes of the snapshot are filled, so the core has to refuse it as
        // incomplete.
        victim->used = 100;
        const std::string before = wram_digest();
        const Captured refused = capture_output([] { snes_rewind_commit(); });
        EXPECT_NE(refused.err.find("[snes_rewind] snapshot 1 refused; staying put"), std::string::npos);
        snes_rewind_info(&i);
        EXPECT_EQ(i.filled, 8);
        EXPECT_EQ(wram_digest(), before);
        // Puts the true length back before browsing ends, so the ring is whole again.
        victim->used = used;
        snes_rewind_cancel();
        snes_rewind_shutdown();
    });
}

// Compares a run resumed from a snapshot with the run it came from, frame by frame, so a
// difference is reported at the first frame where it appears.
TEST(HostConsole, RewindCommitThirtyFramesBackRejoinsAStraightRun) {
    in_child("demo", [] {
        // A straight run first, remembering the WRAM of every frame.
        std::vector<std::string> straight;
        snes_rewind_configure(1, 60, 1);
        capture_output([] { snes_rewind_init(); });
        // With a depth of 60 the ring ends up holding frames 60 to 119. Thirty steps back from 119
        // give 89, well inside it.
        for (int f = 0; f < 120; ++f) {
            run_frame(f % 30 < 10 ? 0x100u : 0u);
            snes_rewind_capture();
            straight.push_back(wram_digest());
        }
        ASSERT_EQ(snes_rewind_begin(), 1);
        for (int k = 0; k < 30; ++k) snes_rewind_step(-1);
        snes_rewind_commit();
        // The snapshot taken after frame 89 (index 89) is the one 30 back.
        EXPECT_EQ(wram_digest(), straight[89]);
        for (int f = 90; f < 120; ++f) {
            // The frame number chooses the buttons, as in the first run; without the same input
            // the digests would part even after a correct restore.
            run_frame(f % 30 < 10 ? 0x100u : 0u);
            EXPECT_EQ(wram_digest(), straight[size_t(f)]) << f;
        }
        snes_rewind_shutdown();
    });
}

// Checks the browsing picture by single pixels and by its time text, in three rings: a full one,
// one with a longer interval and one with only four snapshots.
TEST(HostConsole, RewindScreenTimeAndStrip) {
    in_child("counter", [] {
        snes_rewind_configure(1, 60, 1);
        capture_output([] { snes_rewind_init(); });
        uint32_t pic[8 * 8];
        for (int f = 0; f < 60; ++f) {
            run_frame();
            // Paints each picture with its own frame number, so a thumbnail's colour tells which
            // snapshot it belongs to.
            for (uint32_t& p : pic) p = 0xFF000000u | uint32_t(f);
            snes_rewind_offer_frame(pic, 8, 8);
            snes_rewind_capture();
        }
        const uint32_t* px = nullptr;
        int32_t w = 0, h = 0;
        // No surface exists until browsing has begun.
        EXPECT_EQ(snes_rewind_surface(&px, &w, &h), 0);
        ASSERT_EQ(snes_rewind_begin(), 1);
        static uint32_t ref[512 * 176];
        // Draws the expected text on an empty canvas and compares only the pixels it sets, so
        // whatever lies behind the text doesn't matter.
        auto shows = [&](const char* s) {
            memset(ref, 0, sizeof ref);
            // Sixteen columns per character, with the right edge at column 500: the five
            // characters of -1.0S start at 420.
            const int x = 500 - 16 * int(strlen(s));
            host_draw_text(ref, 512, 176, x, 10, s, 0xFFE2E5EB, 2);
            for (int y = 10; y < 26; ++y)
                for (int xx = x; xx < 500; ++xx)
                    if (ref[y * 512 + xx] && ref[y * 512 + xx] != px[y * 512 + xx]) return false;
            return true;
        };
        // 59 steps lead from the newest of 60 snapshots to the oldest, which is 59 frames or 59 /
        // 60 of a second back.
        for (int k = 0; k < 59; ++k) snes_rewind_step(-1);
        ASSERT_EQ(snes_rewind_surface(&px, &w, &h), 1);
        EXPECT_EQ(w, 512);
        EXPECT_EQ(h, 176);
        EXPECT_TRUE(shows("-1.0S"));  // 0.983 s rounds up
        // 29 steps forward from offset 59 arrive at 30, in the middle of the ring, where the strip
        // has neighbours on both sides.
        for (int k = 0; k < 29; ++k) snes_rewind_step(1);
        snes_rewind_surface(&px, &w, &h);
        // Offset 30 of 60: offsets 32..27 in the cells, 30 framed in white
        // in the third cell (x = 167).
        EXPECT_EQ(px[41 * 512 + 167], 0xFFFFFFFFu);
        EXPECT_EQ(px[42 * 512 + 168], 0xFFFFFFFFu);  // the two-pixel border
        // The first cell starts at column 11 and each further one 78 columns on, so the third is
        // at 11 + 2 * 78 = 167. This one isn't selected and has the plain frame colour.
        EXPECT_EQ(px[41 * 512 + 11], 0xFF404048u);
        // Cell k shows offset 32 - k, whose picture value is 59 - offset.
        EXPECT_EQ(px[60 * 512 + 11 + 30], 0xFF000000u | uint32_t(59 - 32));
        EXPECT_EQ(px[60 * 512 + 11 + 78 * 5 + 30], 0xFF000000u | uint32_t(59 - 27));
        // The timeline's light part ends at column 499 - 30 * 488 / 59.
        const int v = 30 * 488 / 59;
        EXPECT_EQ(px[31 * 512 + 499 - v], 0xFFE0E0E0u);
        EXPECT_EQ(px[31 * 512 + 500 - v], 0xFF303030u);
        snes_rewind_cancel();
        snes_rewind_shutdown();

        // Offset 25 at interval 6 shows 2.5 s; four snapshots fill the
        // strip's right four cells.
        snes_rewind_configure(1, 60, 6);
        capture_output([] { snes_rewind_init(); });
        // 156 frames at an interval of 6 give 26 snapshots, offsets 0 to 25. The oldest is 25 * 6
        // = 150 frames back, or 2.5 seconds.
        for (int f = 0; f < 6 * 26; ++f) {
            run_frame();
            snes_rewind_capture();
        }
        ASSERT_EQ(snes_rewind_begin(), 1);
        for (int k = 0; k < 25; ++k) snes_rewind_step(-1);
        snes_rewind_surface(&px, &w, &h);
        EXPECT_TRUE(shows("-2.5S"));
        snes_rewind_cancel();
        snes_rewind_shutdown();
        snes_rewind_configure(1, 10, 1);
        capture_output([] { snes_rewind_init(); });
        for (int f = 0; f < 4; ++f) {
            run_frame();
            snes_rewind_capture();
        }
        ASSERT_EQ(snes_rewind_begin(), 1);
        snes_rewind_surface(&px, &w, &h);
        // At offset 0 nothing newer could fill the cells to the right of the third, so the strip
        // moves over and the newest snapshot takes the last cell. Cell k then shows offset 5 - k,
        // and with four snapshots the offsets 5 and 4 don't exist.
        EXPECT_EQ(px[41 * 512 + 11 + 78 * 5], 0xFFFFFFFFu);  // offset 0 in cell 5
        EXPECT_EQ(px[41 * 512 + 11 + 78 * 2], 0xFF404048u);  // offset 3 in cell 2
        EXPECT_EQ(px[41 * 512 + 11 + 78 * 1], 0xE0101014u);  // cells 0 and 1 empty
        snes_rewind_shutdown();
    });
}

// --- the state dump -------------------------------------------------------------------------------

TEST(HostConsole, StateDumpWritesEveryFileAndSize) {
    TempDir dir;
    in_child("apu_square", [&] {
        // Thirty frames fill the sound, picture and DMA logs with entries before they are dumped.
        for (int f = 0; f < 30; ++f) run_frame();
        EXPECT_EQ(state_dump(dir.path.c_str(), "d", s_frame, 1024, 0, 224, frame_counter), 0);
        EXPECT_EQ(file_size(dir / "d.fb.bgrx"), 224 * 1024);
        // A 54-byte header and three bytes a pixel: 54 + 256 * 224 * 3 = 172086. The raw dump
        // above keeps four bytes a pixel.
        EXPECT_EQ(file_size(dir / "d.fb.bmp"), 172086);
        EXPECT_EQ(file_size(dir / "d.wram.bin"), 131072);
        EXPECT_EQ(file_size(dir / "d.vram.bin"), 65536);
        EXPECT_EQ(file_size(dir / "d.cgram.bin"), 512);
        EXPECT_EQ(file_size(dir / "d.oam.bin"), 544);
        EXPECT_EQ(file_size(dir / "d.sram.bin"), -1);  // the cart has no battery RAM
        EXPECT_EQ(file_size(dir / "d.gsu.tsv"), -1);
        // The BMP stores the last line first.
        const std::string bmp = read_text(dir / "d.fb.bmp");
        ASSERT_EQ(bmp.size(), 172086u);
        // Only three bytes are compared because the file drops each pixel's fourth. A row takes
        // 256 * 3 = 768 bytes, so the picture's first line sits 223 rows further on.
        EXPECT_EQ(memcmp(bmp.data() + 54, &s_frame[223 * 256], 3), 0);
        EXPECT_EQ(memcmp(bmp.data() + 54 + 768 * 223, &s_frame[0], 3), 0);
        const std::string wram = read_text(dir / "d.wram.bin");
        EXPECT_EQ(memcmp(wram.data(), g_ram, SNES_WRAM_SIZE), 0);

        const auto regs = nlohmann::json::parse(read_text(dir / "d.regs.json"));
        EXPECT_EQ(regs["dma"].size(), 8u);
        EXPECT_EQ(regs["inidisp"], ppu_regs(g_snes->ppu)->inidisp);
        const auto info = nlohmann::json::parse(read_text(dir / "d.info.json"));
        EXPECT_EQ(info["fb_height"], 224);
        EXPECT_EQ(info["sram_size"], 0);
        EXPECT_EQ(info["frame"], frame_counter);
        // The square-wave cart talks to its sound program every frame.
        const std::string apu = read_text(dir / "d.apu.tsv");
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the file begins with the header line.
        EXPECT_EQ(apu.rfind("# frame\tscanline\thclock\tevent\tport\tvalue\tsample\n", 0), 0u);
        EXPECT_NE(apu.find("\tcpu_wr\t"), std::string::npos);
        EXPECT_EQ(read_text(dir / "d.ppuw.tsv").rfind("# frame\tline\taddr\tvalue\tsource", 0), 0u);
        EXPECT_EQ(read_text(dir / "d.dma.tsv").rfind("# frame\tline\tphase", 0), 0u);

        // No picture: no picture files, height 0.
        EXPECT_EQ(state_dump(dir.path.c_str(), "n", nullptr, 1024, 0, 224, 1), 0);
        EXPECT_EQ(file_size(dir / "n.fb.bmp"), -1);
        EXPECT_EQ(nlohmann::json::parse(read_text(dir / "n.info.json"))["fb_height"], 0);
        // A first column whose 256 pixels pass the pitch: refused, nothing read.
        EXPECT_EQ(state_dump(dir.path.c_str(), "c", s_frame, 1024, 1, 224, 1), -1);
        EXPECT_EQ(file_size(dir / "c.fb.bgrx"), -1);
        EXPECT_EQ(file_size(dir / "c.wram.bin"), 131072);
        // A directory that cannot be written.
        if (geteuid() != 0) {
            // Needs an ordinary user, since root may write regardless of the mode; the permission
            // comes back below so that the directory can be removed.
            chmod(dir.path.c_str(), 0500);
            Captured c = capture_output([&] { EXPECT_EQ(state_dump(dir.path.c_str(), "r", s_frame, 1024, 0, 224, 1), -1); });
            EXPECT_NE(c.err.find("state_dump: cannot open '"), std::string::npos);
            chmod(dir.path.c_str(), 0700);
        }
    });
}

// --- frame dumps -----------------------------------------------------------------------------------

TEST(HostConsole, FrameDumpWritesWramPictureAndVideo) {
    TempDir dir;
    in_child("demo", [&] {
        // The start is written in hexadecimal and the end in decimal, and both are understood:
        // 0x10 is 16. Both ends of the range are included.
        setenv("ORVIK_FRAMEDUMP_START", "0x10", 1);
        setenv("ORVIK_FRAMEDUMP_END", "18", 1);
        setenv("ORVIK_FRAMEDUMP_PIXELS", "1", 1);
        setenv("ORVIK_FRAMEDUMP_VIDEO", "1", 1);
        const Captured c = capture_output([&] { EXPECT_TRUE(framedump(dir.path.c_str())); });
        EXPECT_EQ(c.err, "framedump: writing to '" + dir.path + "' frames 16..18\n");
        FramedumpInfo armed{};
        framedump_info(&armed);
        EXPECT_TRUE(armed.armed);
        for (int f = 0; f < 20; ++f) {
            run_frame();
            // The counter has already moved on when the frame is finished, so the frame just drawn
            // has the number one below it.
            framedump_write_bmp(frame_counter - 1, s_frame, 1024, 256, 224);
            framedump_write_video(frame_counter - 1, g_snes->ppu);
        }
        // Frames 15 and 19 lie just outside the range on either side, though the write calls were
        // made for them as well.
        EXPECT_EQ(file_size(dir / "frame_000015_wram.bin"), -1);
        EXPECT_EQ(file_size(dir / "frame_000019_wram.bin"), -1);
        EXPECT_EQ(file_size(dir / "frame_000016_wram.bin"), 131072);
        // Four bytes a pixel here, unlike the state dump's three: 54 + 256 * 224 * 4 = 229430.
        EXPECT_EQ(file_size(dir / "frame_000018.bmp"), 229430);
        EXPECT_EQ(file_size(dir / "frame_000017_vram.bin"), 65536);
        EXPECT_EQ(file_size(dir / "frame_000017_cgram.bin"), 512);
        const std::string wram = read_text(dir / "frame_000018_wram.bin");
        const auto j = nlohmann::json::parse(read_text(dir / "frame_000018.json"));
        char crc[16];
        // Computed from the file on disk, so the description and the dumped memory have to belong
        // together. The JSON holds it as text, with capital digits.
        snprintf(crc, sizeof crc, "0x%08X", unsigned(crc32(wram.data(), wram.size())));
        EXPECT_EQ(j["crc32_wram"], crc);
        EXPECT_EQ(j["frame"], 18);
        const auto ppu = nlohmann::json::parse(read_text(dir / "frame_000017_ppu.json"));
        EXPECT_EQ(ppu["bg_maps"].size(), 4u);
        // A too-long directory is refused, never cut.
        const std::string long_dir(600, 'd');
        capture_output([&] { EXPECT_FALSE(framedump(long_dir.c_str())); });
        framedump_reset();
    });
}

// Tries values that look like yes but aren't exactly 1. Each is given first to the pixel switch
// and then to the video switch, with the other set to 1, so the refusal of one can be seen beside
// the other working.
TEST(HostConsole, FrameDumpVideoAndPixelsNeedExactlyOne) {
    for (const char* v : {"yes", "11", "1 "}) {
        TempDir dir;
        in_child("counter", [&] {
            setenv("ORVIK_FRAMEDUMP_PIXELS", v, 1);
            setenv("ORVIK_FRAMEDUMP_VIDEO", "1", 1);
            capture_output([&] { framedump(dir.path.c_str()); });
            run_frame();
            framedump_write_bmp(0, s_frame, 1024, 256, 224);
            framedump_write_video(0, g_snes->ppu);
            EXPECT_EQ(file_size(dir / "frame_000000.bmp"), -1) << v;
            EXPECT_EQ(file_size(dir / "frame_000000_wram.bin"), 131072) << v;
            // Ends the first dump so that the call below starts over with the changed variables.
            framedump_reset();
            setenv("ORVIK_FRAMEDUMP_PIXELS", "1", 1);
            setenv("ORVIK_FRAMEDUMP_VIDEO", v, 1);
            capture_output([&] { framedump(dir.path.c_str()); });
            framedump_write_bmp(0, s_frame, 1024, 256, 224);
            framedump_write_video(0, g_snes->ppu);
            EXPECT_EQ(file_size(dir / "frame_000000.bmp"), 229430) << v;
            EXPECT_EQ(file_size(dir / "frame_000000_vram.bin"), -1) << v;
        });
    }
}

// Covers two ways of dumping at once: one file written at the 60th call, and numbered files that
// follow the frame counter. The first depends on how often the function is called, the second on
// the number it finds.
TEST(HostConsole, FrameBmpDumperSingleFileAndNumberedFiles) {
    TempDir dir;
    in_child("counter", [&] {
        const std::string single = dir / "one.bmp";
        setenv("ORVIK_FRAME_BMP", single.c_str(), 1);
        setenv("ORVIK_FRAME_BMP_DIR", dir.path.c_str(), 1);
        setenv("ORVIK_FRAME_BMP_START", "0", 1);
        setenv("ORVIK_FRAME_BMP_STEP", "60", 1);
        static uint32_t src[256 * 224], dst[256 * 224];
        for (int i = 0; i < 256 * 224; ++i) src[i] = 0xFF000000u | uint32_t(i);
        frame_counter = 100;
        for (int call = 1; call < 60; ++call) frame_bmp_dump(dst, 1024, src, 256, 224);
        EXPECT_EQ(file_size(single), -1);  // not before the 60th call
        // The function also copies the picture to its destination, and does so on calls that write
        // no single file.
        EXPECT_EQ(memcmp(dst, src, sizeof src), 0);
        frame_counter = 250;  // jumps from 100 to 250 between two calls
        // This is the 60th call, so the single file appears. The numbered dumps catch up with the
        // jump: 120, 180 and 240 are due by 250, in addition to 0 and 60, while 300 is not.
        frame_bmp_dump(dst, 1024, src, 256, 224);
        EXPECT_EQ(file_size(single), 229430);
        for (int n : {0, 60, 120, 180, 240}) {
            char name[32];
            snprintf(name, sizeof name, "frame_%06d.bmp", n);
            EXPECT_EQ(file_size(dir / name), 229430) << n;
        }
        EXPECT_EQ(file_size(dir / "frame_000300.bmp"), -1);
        // Top row first, negative height.
        const std::string bmp = read_text(single);
        int32_t height = 0;
        // The height is a signed 32-bit number at byte 22 of the header, copied out because that
        // address needn't suit a direct read. A negative one means rows from the top down.
        memcpy(&height, bmp.data() + 22, 4);
        EXPECT_EQ(height, -224);
        EXPECT_EQ(memcmp(bmp.data() + 54, src, 4), 0);
    });
}

TEST(HostConsole, FrameBmpStepNearTheTopDoesNotWrap) {
    TempDir dir;
    in_child("counter", [&] {
        setenv("ORVIK_FRAME_BMP_DIR", dir.path.c_str(), 1);
        setenv("ORVIK_FRAME_BMP_START", "2147483600", 1);
        setenv("ORVIK_FRAME_BMP_STEP", "100", 1);
        static uint32_t src[16 * 16], dst[16 * 16];
        // The largest signed 32-bit number. The start, 2147483600, is already due, while the
        // following number, 2147483700, no longer fits in 32 bits with a sign.
        frame_counter = 2147483647u;
        frame_bmp_dump(dst, 64, src, 16, 16);
        // A second call at the same counter would write again if the next number had wrapped to a
        // smaller one.
        frame_bmp_dump(dst, 64, src, 16, 16);
        // 16 by 16 pixels of four bytes and the header: 54 + 1024 = 1078.
        EXPECT_EQ(file_size(dir / "frame_2147483600.bmp"), 54 + 16 * 16 * 4);
        // With 32-bit numbers the next one would wrap negative or below the
        // counter and write again; there must be exactly one file.
        int files = 0;
        // The first name is what 2147483700 becomes after wrapping, less 4294967296. The second is
        // the unwrapped number, which the counter hasn't reached.
        for (const char* n : {"frame_-2147483596.bmp", "frame_2147483700.bmp"}) files += file_size(dir / n) >= 0;
        EXPECT_EQ(files, 0);
    });
}

}  // namespace
