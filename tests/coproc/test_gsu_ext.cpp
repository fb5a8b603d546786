// The GSU's framework extensions: PC hooks and redirects, private runs, the
// shadow, and the widescreen replay of a synthetic column-plotting job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gsu_fixture.h"

namespace {

using gsu_asm::Asm;

// Writes $ABCD at RAM $0010 and stops.
std::vector<uint8_t> store_job() {
    // Each IWT takes three bytes, which puts the second one at $8003, the address the private-run
    // tests hook. The NOP fills the slot after STOP.
    return Asm(0x8000).op("iwt", 1, 0x10).op("iwt", 2, 0xABCD).op("from", 2).op("stw", 1)
        .op("stop").op("nop").finish();
}

// Passed as the hook's user pointer; it holds what the last call saw, and calls shows whether the
// hook ran more than once.
struct HookLog {
    int calls = 0;
    uint32_t address = 0;
    uint16_t r1 = 0;
    uint8_t ram10 = 0;
};

// It reads R1 and RAM before it changes anything, so the log shows the machine as it stood when
// the hook was entered. Tests using this hook need a program at $8010 for the redirect to land on.
void redirect_hook(Gsu* g, uint32_t address, void* user, uint16_t) {
    auto* log = static_cast<HookLog*>(user);
    ++log->calls;
    log->address = address;
    log->r1 = gsu_hook_get_register(g, 1);
    log->ram10 = gsu_hook_ram_read(g, 0x10);
    gsu_hook_set_register(g, 5, 0x5555);
    gsu_hook_redirect(g, 0x8010);
}

TEST(GsuExt, PcHookRedirects) {
    GsuRig rig;
    rig.ram[0x10] = 0x42;
    // IBT takes two bytes, so the hooked address $8002 is the start of the second one. If the
    // redirect failed, R2 would become 2.
    rig.load(Asm(0x8000).op("ibt", 1, 1).op("ibt", 2, 2).op("stop").op("nop").finish());
    // ROM offset $10 is where the GSU sees $8010, the redirect target.
    rig.load(Asm(0x8010).op("ibt", 3, 3).op("stop").op("nop").finish(), 0x10);
    HookLog log;
    ASSERT_TRUE(gsu_set_pc_hook(rig.g, 0xFF008002, redirect_hook, &log)) << "masked to 24 bits";
    rig.start();
    ASSERT_GE(rig.run(), 0);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.address, 0x008002u);
    EXPECT_EQ(log.r1, 1) << "called before the hooked instruction";
    EXPECT_EQ(log.ram10, 0x42);
    EXPECT_EQ(rig.reg(2), 0) << "the hooked instruction never ran";
    EXPECT_EQ(rig.reg(3), 3) << "the redirect target ran";
    EXPECT_EQ(rig.reg(5), 0x5555);
    EXPECT_EQ(rig.g->st.r[5].written, 0) << "a hook's write sets no flag";
}

TEST(GsuExt, PcHookListOperations) {
    GsuRig rig;
    HookLog a, b;
    EXPECT_TRUE(gsu_set_pc_hook(rig.g, 0x1234, nullptr, nullptr)) << "removing an absent hook";
    EXPECT_EQ(rig.g->hook_count, 0);
    // The rows are added in address order, so row 3 holds address 3 and the checks below can index
    // the table directly. Twenty rows take the capacity from 8 to 16 to 32.
    for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(gsu_set_pc_hook(rig.g, i, redirect_hook, &a));
    EXPECT_EQ(rig.g->hook_count, 20);
    EXPECT_EQ(rig.g->hook_capacity, 32) << "8, then doubling";
    // The same address again replaces the row's callback and user pointer instead of adding a
    // second row.
    ASSERT_TRUE(gsu_set_pc_hook(rig.g, 3, redirect_hook, &b));
    EXPECT_EQ(rig.g->hook_count, 20) << "an update";
    EXPECT_EQ(rig.g->hooks[3].user, &b);
    // A null callback removes the row. The last row fills the gap, so the table does not keep its
    // insertion order and an index is not a stable handle.
    ASSERT_TRUE(gsu_set_pc_hook(rig.g, 3, nullptr, nullptr));
    EXPECT_EQ(rig.g->hook_count, 19);
    EXPECT_EQ(rig.g->hooks[3].address, 19u) << "the last row moved into its place";
    gsu_clear_pc_hooks(rig.g);
    EXPECT_EQ(rig.g->hook_count, 0);
    // The ROM buffer starts on a hook's R14 write.
    gsu_hook_set_register(rig.g, 14, 0x8000);
    EXPECT_TRUE(rig.g->st.sfr & GSU_SFR_R);
    // A pending RAM write answers a hook's read of its address.
    rig.g->st.ram_countdown = 3;
    rig.g->st.ram_address = 0x20;
    rig.g->st.ram_byte = 0x77;
    EXPECT_EQ(gsu_hook_ram_read(rig.g, 0x20), 0x77);
    EXPECT_EQ(gsu_hook_ram_read(rig.g, 0x21), 0x00);
}

TEST(GsuExt, PrivateRunLeavesTheLiveGsuUntouched) {
    GsuRig rig;
    rig.load(store_job());
    // Private runs need extension mode 2; the refusal test below shows mode 0 being turned down.
    gsu_set_extension_mode(rig.g, 2);
    rig.start();
    // Taken after the start, so the live GSU is compared in the middle of a job: it must still be
    // running, with nothing stored, after the copy has finished the same job.
    const GsuState before = rig.g->st;
    const std::vector<uint8_t> live_ram = rig.ram;
    std::vector<uint8_t> other(rig.ram.size(), 0);
    Gsu copy;
    ASSERT_TRUE(gsu_run_private(rig.g, other.data(), &copy));
    EXPECT_EQ(other[0x10], 0xCD);
    EXPECT_EQ(other[0x11], 0xAB);
    EXPECT_EQ(std::memcmp(&before, &rig.g->st, sizeof before), 0);
    EXPECT_EQ(rig.ram, live_ram);
    EXPECT_TRUE(gsu_running(rig.g));
    EXPECT_EQ(copy.extension_mode, 0u);
    // The copy keeps pointing at the caller's buffer, so the buffer must outlive any use of the
    // copy's RAM.
    EXPECT_EQ(copy.ram, other.data());
    EXPECT_FALSE(gsu_running(&copy));
}

TEST(GsuExt, PrivateRunRefusals) {
    GsuRig rig;
    rig.load(store_job());
    std::vector<uint8_t> other(rig.ram.size());
    Gsu copy;
    HookLog log;
    const GsuPcHook good[1] = {{0x8003, redirect_hook, &log}};  // the second IWT
    // The first row is usable and the second has no callback: one bad row is enough to refuse the
    // list.
    const GsuPcHook bad[2] = {{0x8002, redirect_hook, &log}, {0x8004, nullptr, nullptr}};
    EXPECT_FALSE(gsu_run_private(rig.g, other.data(), &copy)) << "extension mode 0";
    gsu_set_extension_mode(rig.g, 2);
    EXPECT_FALSE(gsu_run_private(nullptr, other.data(), &copy));
    EXPECT_FALSE(gsu_run_private(rig.g, nullptr, &copy));
    EXPECT_FALSE(gsu_run_private(rig.g, other.data(), nullptr));
    EXPECT_FALSE(gsu_run_private(rig.g, other.data(), rig.g)) << "the copy is the GSU";
    EXPECT_FALSE(gsu_run_private(rig.g, rig.ram.data(), &copy)) << "the GSU's own RAM";
    EXPECT_FALSE(gsu_run_private_hooked(rig.g, other.data(), &copy, nullptr, 1));
    EXPECT_FALSE(gsu_run_private_hooked(rig.g, other.data(), &copy, bad, 2));
    // The array has a single row, so the count has to be refused before any rows are read;
    // otherwise the call would run past the end of it.
    EXPECT_FALSE(gsu_run_private_hooked(rig.g, other.data(), &copy, good, 65536));
    EXPECT_FALSE(gsu_run_private_hooked(rig.g, other.data(), &copy, good, -1));
    // With a hook: the copy's run is redirected, the live list stays empty.
    rig.load(Asm(0x8010).op("stop").op("nop").finish(), 0x10);
    rig.start();
    ASSERT_TRUE(gsu_run_private_hooked(rig.g, other.data(), &copy, good, 1));
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(other[0x10], 0) << "redirected before the store";
    // The hooks belong to that one run: afterwards neither the copy nor the live GSU lists them.
    EXPECT_EQ(copy.hook_count, 0);
    EXPECT_EQ(rig.g->hook_count, 0);
}

// A hook that grows the list it was called from.
void growing_hook(Gsu* g, uint32_t, void* user, uint16_t) {
    ++*static_cast<int*>(user);
    for (uint32_t a = 0x9000; a < 0x9004; ++a) gsu_set_pc_hook(g, a, growing_hook, user);
}

TEST(GsuExt, PrivateRunHookMayGrowTheCopysList) {
    GsuRig rig;
    rig.load(store_job());
    gsu_set_extension_mode(rig.g, 2);
    rig.start();
    std::vector<uint8_t> other(rig.ram.size());
    int calls = 0;
    // The row lives on this test's stack, so the list code must neither resize nor free it when
    // the hook asks for more room.
    const GsuPcHook row = {0x8003, growing_hook, &calls};
    Gsu copy;
    ASSERT_TRUE(gsu_run_private_hooked(rig.g, other.data(), &copy, &row, 1));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(copy.hooks, nullptr) << "the grown list was freed";
    EXPECT_EQ(other[0x10], 0xCD);
}

struct ShadowLog {
    int starts = 0, dones = 0;
    Gsu* image = nullptr;
    uint16_t image_r2 = 0;
    bool image_stopped = false;
};

// Returning 1 accepts the job, after which the test finds the shadow armed.
uint8_t shadow_start(void* user, Gsu*) {
    ++static_cast<ShadowLog*>(user)->starts;
    return 1;
}

// The register and the running flag are copied out during the callback, because the image belongs
// to the GSU's shadow and not to the log.
void shadow_done(void* user, Gsu* image) {
    auto* log = static_cast<ShadowLog*>(user);
    ++log->dones;
    log->image = image;
    if (image) {
        log->image_r2 = image->st.r[2].value;
        log->image_stopped = !gsu_running(image);
    }
}

TEST(GsuExt, ShadowRerunsTheJobAfterTheStop) {
    GsuRig rig;
    rig.load(store_job());
    ShadowLog log;
    EXPECT_FALSE(gsu_set_shadow(rig.g, 0, 0x8000, shadow_start, shadow_done, &log)) << "mode 0";
    gsu_set_extension_mode(rig.g, 2);
    ASSERT_TRUE(gsu_set_shadow(rig.g, 0, 0x8000, shadow_start, shadow_done, &log));
    rig.start(0x8001);
    EXPECT_EQ(log.starts, 0) << "another PC";
    // Clearing G by hand ends the job begun at $8001, so the next start is a fresh one at the
    // registered PC.
    rig.g->st.sfr &= uint16_t(~GSU_SFR_G);
    rig.start(0x8000);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(rig.g->shadow->armed, 1);
    EXPECT_EQ(log.dones, 0);
    // One catch-up carries the live job to its STOP and the rerun as well, so shadow_done has been
    // called by the time it returns.
    gsu_catch_up(rig.g, 100000);
    EXPECT_FALSE(gsu_running(rig.g));
    EXPECT_EQ(log.dones, 1) << "once, after the live STOP";
    ASSERT_EQ(log.image, &rig.g->shadow->image);
    EXPECT_TRUE(log.image_stopped);
    EXPECT_EQ(log.image_r2, 0xABCD);
    EXPECT_EQ(rig.g->shadow->ram[0x10], 0xCD) << "the rerun wrote its own RAM copy";
    EXPECT_EQ(rig.g->shadow->armed, 0);
    EXPECT_EQ(rig.g->shadow->pending, 0);
    gsu_set_extension_mode(rig.g, 7);
    EXPECT_EQ(gsu_extension_mode(rig.g), 0u) << "3 and up count as 0";
}

// The column job: for x from the word at $1000 to the word at $1002, a
// column of the height at $1004 in colour (x & 7) + 1; 4 bpp, 128 high.
std::vector<uint8_t> column_job(bool endless_when_widened = false) {
    Asm a(0x8000);
    // The bounds are read from RAM when the job runs and are not built into the code, so a replay
    // can widen the job by patching these words in its own copy.
    a.op("iwt", 3, 0x1000).op("to", 4).op("ldw", 3);
    // SUB #0 sets Z from the left bound. A live job with left 0 takes the branch to go; a replay
    // whose patched left is 4 falls into the endless loop.
    if (endless_when_widened) {
        a.op("from", 4).op("to", 4).op("subi", 0).branch("beq", "go").op("nop");
        a.label("spin").branch("bra", "spin").op("nop");
        a.label("go");
    }
    a.op("iwt", 3, 0x1002).op("to", 5).op("ldw", 3);
    // R2 is the row, R12 the number of rows and R13 the loop target. LOOP counts down before it
    // tests, so a height of 0 would run 65536 rows rather than none.
    a.label("col")
        .op("from", 4).op("to", 0).op("andi", 7).op("inc", 0).op("color")
        .op("ibt", 2, 0)
        .op("iwt", 3, 0x1004).op("to", 12).op("ldw", 3)
        .iwt_label(13, "row");
    // PLOT advances R1, so x is copied from R4 again on each row; without that the column would
    // become a diagonal.
    a.label("row").op("with", 4).op("to", 1).op("plot").op("inc", 2).op("loop").op("nop");
    // The compare is right minus the next x, and BCS repeats while there is no borrow. The right
    // bound is therefore included: 0 to 15 draws 16 columns, and at least one column is drawn even
    // when right is below left.
    a.op("inc", 4).op("from", 5).op("cmp", 4).branch("bcs", "col").op("nop");
    // RPIX forces the pixel caches out to RAM; without it the last plotted pixels could be missing
    // when the job stops.
    a.op("rpix").op("stop").op("nop");
    return a.finish();
}

void set_word(std::vector<uint8_t>& ram, uint32_t at, uint16_t v) {
    ram[at] = uint8_t(v);
    ram[at + 1] = uint8_t(v >> 8);
}

struct WideRig : GsuRig {
    explicit WideRig(bool endless = false) {
        load(column_job(endless));
        gsu_write_register(g, 0x303A, 0x01);
        gsu_write_register(g, 0x3039, 1);
    }
    // The bounds must be in RAM before the start, since the replay is armed at that moment. The
    // time limit is relative to the current master time, so a second job gets as much room as the
    // first.
    void job(uint16_t left, uint16_t right, uint16_t height) {
        set_word(ram, 0x1000, left);
        set_word(ram, 0x1002, right);
        set_word(ram, 0x1004, height);
        start();
        gsu_catch_up(g, g->st.master_time + 50000000);
    }
};

TEST(GsuExt, WidescreenReplayFillsTheWideBuffers) {
    WideRig rig;
    // This draws eight rows with the extension off. The second job covers just four, so rows 4 to
    // 7 show what the wide buffers take from the earlier picture.
    rig.job(0, 15, 8);  // a first picture, before any widening
    EXPECT_EQ(rig.ram[0x1000], 0);
    ASSERT_FALSE(gsu_running(rig.g));
    gsu_set_extension_mode(rig.g, 1);
    gsu_configure_widescreen(rig.g, 4, 0x00, 0x8000, 0x1000, 0x1002, 8);
    ASSERT_NE(rig.g->wide_colour, nullptr);
    // The second job draws 4 rows; the replay widens it by 4 columns a side.
    rig.job(0, 15, 4);
    // The width is the right bound plus both margins plus one for the inclusive end: 15 + 8 + 1 =
    // 24.
    EXPECT_EQ(rig.g->wide_width, 15 + 2 * 4 + 1);
    EXPECT_EQ(rig.g->last_replay_result, 1);
    EXPECT_EQ(rig.g->replay_armed, 0);
    // The frame is fetched after the flip, which hands over the buffer the replay has drawn.
    gsu_widescreen_flip(rig.g);
    const uint8_t *colour = nullptr, *mask = nullptr;
    uint16_t width = 0;
    uint8_t height = 0;
    ASSERT_EQ(gsu_widescreen_frame(rig.g, &colour, &mask, &width, &height), 1);
    ASSERT_EQ(width, 24);
    ASSERT_EQ(height, 8);
    // Live column 0 sits at wide column 4. In the top rows the replay ran from 4 to 23 and took
    // its colours from the widened x, so x 4 gives 5. Below them the old picture is merely
    // shifted, so x 4 gives colour 1, and it ends at x 19.
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 24; ++x) {
            uint8_t want = 0;
            if (y < 4 && x >= 4) want = uint8_t((x & 7) + 1);  // the widened job: columns 4 to 23
            else if (y >= 4 && x >= 4 && x < 20) want = uint8_t(((x - 4) & 7) + 1);  // the first picture
            EXPECT_EQ(colour[y * 24 + x], want) << "x " << x << " y " << y;
            if (y < 4) {
                EXPECT_EQ(mask[y * 24 + x], want != 0) << "x " << x << " y " << y;
            }
        }
    }
    EXPECT_EQ(rig.ram[0x1000], 0) << "the live RAM is never patched";
    EXPECT_EQ(rig.ram[0x1002], 15);
}

TEST(GsuExt, WidescreenRefusesToArm) {
    struct Case {
        const char* name;
        uint16_t left, right, extra;
    };
    // The width counts both margins: 790 + 1 + 2 * 5 = 801, one more than the limit.
    const Case cases[] = {
        {"801 columns", 0, 790, 5},
        {"right below left", 10, 5, 4},
    };
    for (const Case& c : cases) {
        WideRig rig;
        gsu_set_extension_mode(rig.g, 1);
        gsu_configure_widescreen(rig.g, c.extra, 0, 0x8000, 0x1000, 0x1002, 8);
        set_word(rig.ram, 0x1000, c.left);
        set_word(rig.ram, 0x1002, c.right);
        // Arming is decided at the start itself, so the flag can be read without running the job.
        rig.start();
        EXPECT_EQ(rig.g->replay_armed, 0) << c.name;
    }
    // 800 columns exactly arm.
    WideRig ok;
    gsu_set_extension_mode(ok.g, 1);
    gsu_configure_widescreen(ok.g, 5, 0, 0x8000, 0x1000, 0x1002, 8);
    // With the left word 0 this makes 789 + 1 + 10 = 800, the largest width accepted.
    set_word(ok.ram, 0x1002, 789);
    ok.start();
    EXPECT_EQ(ok.g->replay_armed, 1);
    // Viewport words outside a small RAM never arm.
    std::vector<uint8_t> rom(0x8000), ram(0x1000);
    Gsu* g = gsu_create(rom.data(), uint32_t(rom.size()), ram.data(), uint32_t(ram.size()));
    gsu_set_extension_mode(g, 1);
    gsu_configure_widescreen(g, 4, 0, 0x8000, 0x0FFF, 0x0800, 8);
    // The write to the high byte of R15 starts the GSU, so the low byte has to be written first.
    gsu_write_register(g, 0x301E, 0x00);
    gsu_write_register(g, 0x301F, 0x80);
    EXPECT_EQ(g->replay_armed, 0) << "a word at $0FFF runs past 4 KiB";
    gsu_free(g);
}

TEST(GsuExt, WidescreenReplayGuard) {
    WideRig rig(true);
    gsu_set_extension_mode(rig.g, 1);
    gsu_configure_widescreen(rig.g, 4, 0, 0x8000, 0x1000, 0x1002, 4);
    // The capture must begin before the job, because the replay runs and prints its message inside
    // it.
    testing::internal::CaptureStderr();
    rig.job(0, 15, 4);  // the live job stops; widened, its left word is 4 and it spins
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[superfx] widescreen replay exceeded guard\n"), std::string::npos) << err;
    EXPECT_EQ(rig.g->last_replay_result, 0);
    EXPECT_FALSE(gsu_running(rig.g));
}

TEST(GsuExt, WidescreenConfiguration) {
    GsuRig rig;
    gsu_configure_widescreen(rig.g, 10, 0, 0x8000, 0, 2, 8);
    EXPECT_EQ(rig.g->wide_colour, nullptr) << "outside mode 1";
    gsu_set_extension_mode(rig.g, 1);
    // Both values are cut to their limits: 1000 becomes 288, and $1FF loses its high byte, giving
    // 255, which is then held to 192.
    gsu_configure_widescreen(rig.g, 1000, 0, 0x8000, 0, 2, 0x1FF);
    EXPECT_EQ(rig.g->wide_extra, 288);
    EXPECT_EQ(rig.g->wide_height, 192) << "the low byte, at most 192";
    const uint16_t clears[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten entries are offered and eight are kept; the surplus is dropped without an error.
    gsu_set_replay_clears(rig.g, clears, 10);
    EXPECT_EQ(rig.g->replay_clear_count, 8);
    // A margin of 0 switches widening off. The frame query then returns 0, and null output
    // pointers are accepted.
    gsu_configure_widescreen(rig.g, 0, 0, 0x8000, 0, 2, 8);
    EXPECT_EQ(rig.g->wide_extra, 0);
    EXPECT_EQ(gsu_widescreen_frame(rig.g, nullptr, nullptr, nullptr, nullptr), 0);
    gsu_reset(rig.g, 0);
    EXPECT_EQ(gsu_extension_mode(rig.g), 1u) << "the reset keeps the mode";
    EXPECT_NE(rig.g->wide_colour, nullptr) << "and the buffers";
}

}  // namespace
