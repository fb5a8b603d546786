// Boot, the module registry, DRAM refresh, deadlines and the hardware log.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "apu/apu.h"
#include "core/util/checksum.h"
#include "core/deadline.h"
#include "cpu/coverage.h"
#include "core/fakes/fakes.h"
#include "core/fakes/fixture.h"

// The bridge's APU sync queries beyond the shared fakes: no clock sync, no
// fixed ratio, no event queued.
bool apu_clock_sync_active() { return false; }
bool apu_fixed_ratio_enabled() { return false; }
bool apu_sync_started(const Apu*) { return false; }

// The identity part of the coverage header that boot gave the capture.
static std::string coverage_identity() {
    // The header goes through an unnamed temporary file. When none can be made the result is
    // empty, so the substring checks in check_booted fail instead of crashing here.
    FILE* f = std::tmpfile();
    if (!f) return "";
    coverage_write_header(f, "t", 0);
    std::string out;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) out += char(c);
    std::fclose(f);
    return out;
}

// Builds a cartridge image with a LoROM header at 0x7FC0 among filler bytes. size must be at least
// 0x8000, since the fields are written up to offset 0x7FFD without a check.
static std::vector<uint8_t> lorom_image(uint32_t size) {
    std::vector<uint8_t> img(size, 0xEA);
    uint32_t p = 0x7FC0;
    const char* name = "ZEP BOOT TEST        ";
    for (int i = 0; i < 21; ++i) img[p + i] = uint8_t(name[i]);
    img[p + 0x15] = 0x20;
    img[p + 0x16] = 0x02;
    // The size fields are powers of two in KiB: 1024 << 9 is the 0x80000 bytes the callers ask
    // for. The 3 in the next field gives 1024 << 3 = 8192 bytes of battery RAM, the size
    // LoromImage expects.
    img[p + 0x17] = 0x09;
    img[p + 0x18] = 0x03;
    // Complement and checksum are stored low byte first, 0xEDCB and 0x1234. They add up to 0xFFFF,
    // as a valid pair must, though neither is computed from the image.
    img[p + 0x1C] = 0xCB;
    img[p + 0x1D] = 0xED;
    img[p + 0x1E] = 0x34;
    img[p + 0x1F] = 0x12;
    // The reset vector, again low byte first, is $8000. In bank 0 of a LoROM map that address is
    // file offset 0, so execution would start at the byte set next.
    img[p + 0x3C] = 0x00;
    img[p + 0x3D] = 0x80;
    img[0] = 0x78;
    return img;
}

static ProgramModule make_module(const char* id) {
    // Value-initialisation leaves image_size at 0, the setting for which ImageMatch expects a
    // comparison by digest alone.
    ProgramModule m{};
    m.id = id;
    m.program_digest = "pd";
    m.generation_digest = "gd";
    return m;
}

TEST(Registry, RefusalsAndCapacity) {
    // The registry hands back the address it was given, as the find_program_module check shows, so
    // the modules and their id text are static and outlive the test body. The counts below hold
    // only if the registry starts empty.
    static ProgramModule mods[17];
    static char ids[17][8];
    testing::internal::CaptureStderr();
    ProgramModule empty = make_module("");
    EXPECT_FALSE(register_program_module(nullptr));
    EXPECT_FALSE(register_program_module(&empty));
    mods[0] = make_module("main");
    EXPECT_TRUE(register_program_module(&mods[0]));
    for (int i = 1; i < 17; ++i) {
        std::snprintf(ids[i], sizeof ids[i], "m%d", i);
        mods[i] = make_module(ids[i]);
        EXPECT_EQ(register_program_module(&mods[i]), i < 16) << i;
    }
    ProgramModule again = make_module("main");
    EXPECT_FALSE(register_program_module(&again));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[program-module] refusing a module with no id\n"), std::string::npos);
    EXPECT_NE(err.find("[program-module] registry full (16); module 'm16' dropped\n"), std::string::npos);
    EXPECT_NE(err.find("[program-module] duplicate module id 'main' -- two generated trees claim the same "
                       "identity; the second is ignored\n"),
              std::string::npos)
        << "the duplicate test runs before the capacity test";
    EXPECT_EQ(program_module_count(), 16u);
    EXPECT_EQ(find_program_module("main"), &mods[0]);
    EXPECT_EQ(find_program_module("m16"), nullptr);
    EXPECT_EQ(program_module_at(16), nullptr);
}

TEST(Registry, ImageMatch) {
    uint8_t data[4] = {1, 2, 3, 4};
    ProgramModule m = make_module("x");
    sha256(data, 4, m.image_sha256);
    EXPECT_TRUE(module_image_matches(&m, data, 4)) << "expected size 0 compares the digest only";
    m.image_size = 5;
    // The digest still matches here, so the wrong size alone must cause the refusal. Next the size
    // is put right and one byte altered, which leaves the digest as the only difference.
    EXPECT_FALSE(module_image_matches(&m, data, 4));
    m.image_size = 4;
    data[0] = 9;
    EXPECT_FALSE(module_image_matches(&m, data, 4));
    EXPECT_FALSE(module_image_matches(&m, data, 0));
}

struct Boot : ::testing::Test {
    void SetUp() override { fake_reset(); }
    void TearDown() override {
        if (g_snes) snes_free(g_snes);
        g_snes = nullptr;
        bus_set_battery_view(nullptr, 0);
    }
};

static void check_booted(Snes* s, const std::vector<uint8_t>& img, const char* mapper) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_snes, s);
    EXPECT_EQ(s->htime, 0x1FF) << "boot resets the console";
    EXPECT_EQ(s->cpu->s, 0x01FF);
    EXPECT_EQ(s->cpu->e, 0);
    uint8_t d[32];
    char hex[65];
    // The digest is taken over the ROM the cart holds, not over the image passed to boot, so the
    // identity is compared with what the console runs from.
    sha256(s->cart->rom, s->cart->rom_size, d);
    digest_hex(d, 32, hex);
    const std::string id = coverage_identity();
    EXPECT_NE(id.find(std::string("\"rom_sha256\":\"") + hex + "\",\"module_id\":\"main\""), std::string::npos) << id;
    EXPECT_NE(id.find(std::string("\"mapper\":\"") + mapper + "\""), std::string::npos) << id;
    (void)img;
}

TEST_F(Boot, LoromImage) {
    std::vector<uint8_t> img = lorom_image(0x80000);
    testing::internal::CaptureStdout();
    Snes* s = runtime_boot(img.data(), uint32_t(img.size()));
    testing::internal::GetCapturedStdout();
    check_booted(s, img, "lorom");
    EXPECT_EQ(s->cart->sram_size, 8192u);
    uint8_t* sram;
    uint32_t n;
    runtime_battery_ram(&sram, &n);
    EXPECT_EQ(sram, s->cart->sram);
    EXPECT_EQ(apu_flush_threshold, 1024u) << "set at boot without any on-boot callback";
    EXPECT_EQ(frame_counter, 0u);
    // The address write log sees the general WRAM path through its hook.
    EXPECT_EQ(snes_wram_write_hook(), &wlog_addr_hook);
}

TEST_F(Boot, DemoCart) {
    std::string path = std::string(ZEP_TEST_CARTS_DIR) + "/demo.sfc";
    std::ifstream f(path, std::ios::binary);
    if (!f) GTEST_SKIP() << "demo cart not built: " << path;
    std::vector<uint8_t> img((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    testing::internal::CaptureStdout();
    Snes* s = runtime_boot(img.data(), uint32_t(img.size()));
    std::string out = testing::internal::GetCapturedStdout();
    check_booted(s, img, "hirom");
    EXPECT_EQ(s->cart->rom_size, 0x400000u) << out;
}

TEST_F(Boot, RefusedImageLeavesNoSystem) {
    std::vector<uint8_t> img(1000, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runtime_boot(img.data(), uint32_t(img.size())), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_snes, nullptr);
}

// Translated code reads tables through these pointers, so each one must land
// on the byte the console would read.
TEST_F(Boot, DirectPagePointerFollowsTheConsoleMap) {
    std::vector<uint8_t> img = lorom_image(0x80000);
    // File offset 4 is $00:8004 in a LoROM map, the address the last row reaches from $8000 with
    // index 4. Its distinct value shows that the pointer lands on the right byte.
    img[0x0004] = 0x5A;
    testing::internal::CaptureStdout();
    ASSERT_NE(runtime_boot(img.data(), uint32_t(img.size())), nullptr);
    testing::internal::GetCapturedStdout();
    struct Row { uint8_t db; uint16_t word; uint16_t index; int32_t wram; };  // wram -1: ROM
    static const Row k_rows[] = {
        {0x7E, 0x1234, 2, 0x01236},  // bank $7E is work RAM itself
        {0x7F, 0x0010, 0, 0x10010},  // bank $7F is its upper 64 KiB
        {0x05, 0x1000, 0, 0x01000},  // below $2000 any bank mirrors the low 8 KiB
        {0x7F, 0xFFFF, 1, 0x00000},  // the index carries into bank $80: mirror again
        {0x00, 0x8000, 4, -1},       // LoROM bank 0 from $8000 is ROM
    };
    for (const Row& r : k_rows) {
        g_cpu.DB = r.db;
        // The 16-bit pointer sits at direct page $40, low byte first. DB supplies the bank and the
        // index is added to the full 24-bit address: $7F:FFFF plus 1 becomes $80:0000, which
        // mirrors WRAM offset 0.
        g_ram[0x40] = uint8_t(r.word);
        g_ram[0x41] = uint8_t(r.word >> 8);
        const uint8_t* p = dp_indirect_rom_pointer(0x40, r.index);
        if (r.wram >= 0) {
            EXPECT_EQ(p, &g_ram[r.wram]) << std::hex << int(r.db) << ":" << r.word;
        } else {
            EXPECT_EQ(p, snes_rom_pointer(0x008004));
            EXPECT_EQ(*p, 0x5A);
        }
    }
    EXPECT_EQ(rom_pointer(0x008004), snes_rom_pointer(0x008004));
}

TEST_F(Boot, CopyBytesAndUnreachableStop) {
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    copy_bytes(buf + 2, buf, 5);  // overlapping, forwards
    // An overlapping copy must behave as if the source were read first. A plain ascending byte
    // loop would reread its own output and leave 1 2 1 2 1 2 1 8 instead.
    const uint8_t want[8] = {1, 2, 1, 2, 3, 4, 5, 8};
    EXPECT_EQ(std::memcmp(buf, want, 8), 0);
    copy_bytes(nullptr, nullptr, 0);
    g_ram[0x1FFFF] = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(unreachable_stop(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unreachable!\n");
    EXPECT_EQ(g_ram[0x1FFFF], 1) << "the guest can see the stop at $7F:FFFF";
}

TEST_F(Boot, EmptyBootSkipsReset) {
    Snes* s = runtime_boot(nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->htime, 0) << "no snes_reset: timing fields keep their zero values";
    EXPECT_EQ(s->cart->sram_size, 2048u);
}

struct Refresh : CoreFixture {};

TEST_F(Refresh, StallTable) {
    struct Case { uint16_t dot; uint64_t gap; uint64_t stalls; const char* why; };
    const Case cases[] = {
        {0, 1364 * 3, 3, "three refresh points in three lines"},
        {539, 1362, 0, "past dot 538 the first refresh lies in the next line"},
        {539, 1363, 1, "reached at the next line's dot 538"},
        {539, 1364 * 3 - 2, 3, "a stall pushes the clock past a further point"},
        {0, 537, 0, "just before the point"},
        {0, 538, 1, "exactly on the point"},
        {538, 1364, 1, "from the point itself, the next one a line later"},
    };
    for (const Case& c : cases) {
        // Console time, CPU clock and refresh state all start at the same moment, with no
        // residual, so hpos alone fixes where the first refresh point falls.
        s->time = 1000000;
        s->vline = 10;
        s->hpos = c.dot;
        g_cpu.master = 1000000;
        dram_refresh_set_state(0, 1000000);
        g_cpu.master += c.gap;
        dram_refresh_catch_up();
        // Each refresh point costs 40 cycles. From dot 539 the points lie 1363, 2727 and 4091
        // cycles ahead, so a gap of 4090 reaches only two by itself; the 80 cycles those add carry
        // the clock past the third.
        EXPECT_EQ(g_cpu.master - 1000000 - c.gap, c.stalls * 40) << c.why;
        uint64_t residual, t;
        dram_refresh_get_state(&residual, &t);
        EXPECT_EQ(t, g_cpu.master);
    }
}

TEST_F(Refresh, LongGapUsesTheResidualPath) {
    s->time = 1000;
    g_cpu.master = 1000;
    dram_refresh_set_state(0, 1000);
    // 4096 lines of 1364 cycles are 5586944, so this gap holds 4096 whole lines and 507 cycles. It
    // costs 4096 * 40 = 163840 cycles, and the 507 stay behind as the residual.
    uint64_t gap = 5586944 + 507;  // above 4096 lines, below the drop limit
    g_cpu.master += gap;
    dram_refresh_catch_up();
    EXPECT_EQ(g_cpu.master - 1000 - gap, (gap / 1364) * 40);
    uint64_t residual;
    dram_refresh_get_state(&residual, nullptr);
    EXPECT_EQ(residual, gap % 1364);
    // 5588308 is 4097 full lines, which is already over the limit, so the clock must not move.
    g_cpu.master += 5588308;
    uint64_t before = g_cpu.master;
    dram_refresh_catch_up();
    EXPECT_EQ(g_cpu.master, before) << "gaps above the limit are dropped";
}

TEST_F(Refresh, NextDeadline) {
    s->time = 5000;
    s->hpos = 535;
    dram_refresh_set_state(0, 5000);
    EXPECT_EQ(dram_refresh_next_deadline(), 5001u) << "three cycles to go: one ahead";
    s->hpos = 100;
    // From dot 100 the refresh point is 438 cycles away and the deadline is set 8 cycles before
    // it, at 5430. With only 3 cycles left that lead does not fit, which gives the one-cycle step
    // checked above.
    EXPECT_EQ(dram_refresh_next_deadline(), 5000u + 438 - 8);
    dram_refresh_set_state(0, 0);
    EXPECT_EQ(dram_refresh_next_deadline(), 0u) << "not started";
}

TEST_F(Refresh, DeadlineSyncForcesZeroOnPendingIrq) {
    g_cpu.master = 2000;
    dram_refresh_set_state(0, 2000);
    // A pending interrupt puts the deadline at 0. No clock value is below that, so it counts as
    // already reached.
    s->irq_flag = 1;
    deadline_sync(&g_cpu);
    EXPECT_EQ(next_deadline, 0u);
    s->irq_flag = 0;
    s->htime = 600;
    s->hirq_enable = 1;
    deadline_sync(&g_cpu);
    EXPECT_EQ(s->time, 2000u) << "the console was caught up";
    EXPECT_LE(next_deadline, 2000u + 2400 - 2000 + 1364) << "no later than the next IRQ point";
    EXPECT_GT(next_deadline, 2000u);
}

TEST(HardwareLog, FirstFrameFilterInAChildProcess) {
    char path[] = "/tmp/zep_hwlog_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The log takes its settings from the environment, so the setup runs in a child process and
    // neither the variables nor the open log reach the other tests.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("ZEP_HWLOG", path, 1);
        setenv("ZEP_HWLOG_FROM", "100", 1);
        g_cpu.master = 0;
        hwlog_init();
        frame_counter = 5;
        hwlog_frame_line();
        hwlog_io_line(0x2140);
        frame_counter = 100;
        hwlog_frame_line();
        hwlog_yield_line(1, 0x808000, 3);
        // _exit does not flush stdio buffers, so without this the parent could read an incomplete
        // log. _exit is used all the same because it also skips the exit handlers copied from the
        // parent.
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    unlink(path);
    EXPECT_EQ(text.rfind("5 ", 0), std::string::npos) << "frames before 100 are not logged: " << text;
    EXPECT_NE(text.find("100 0 frame apu=0 beam=0 v=0 h=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("100 0 unwind pc=$808000 site=3\n"), std::string::npos) << text;
}
