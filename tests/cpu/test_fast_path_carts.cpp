// The fast paths on whole consoles: the decompression carts unpack what
// the test decodes itself, with the engine on or off giving the same
// frames, work RAM and master time; the D9 cart gives the same frames and
// work RAM with its fast-forward on or off; the vertical-blank skip lands
// where the beam says, and a scheduler run polling $4212 ends the same
// way with it on or off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/run/frame_runner.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "cpu/bridge.h"
#include "cpu/idle_detect.h"
#include "cpu/native_decomp.h"
#include "tools/headless_runner.h"

namespace {

std::string cart(const char* name) { return std::string(ZEP_TEST_CARTS_DIR) + "/" + name + ".sfc"; }

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// zep_cart_run's standard output with `env` in front of it; the work RAM
// dump into *wram when asked.
std::string run_cart(const std::string& env, const char* name, int frames, const char* hash_at,
                     std::vector<uint8_t>* wram = nullptr) {
    const std::string dump = std::string(::testing::TempDir()) + "fast_path_" + std::to_string(getpid()) + ".bin";
    std::string cmd = "env " + env + " " + ZEP_CART_RUN + " " + cart(name) + " --frames " + std::to_string(frames);
    if (hash_at) cmd += std::string(" --hash-at ") + hash_at;
    if (wram) cmd += " --wram-dump " + dump;
    cmd += " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p))
            if (std::strncmp(line, "[snes_load]", 11) != 0) out += line;
        EXPECT_EQ(pclose(p), 0) << cmd;
    }
    if (wram) {
        *wram = read_file(dump);
        std::remove(dump.c_str());
    }
    return out;
}

// The hardware log's resume lines with the D9 reasons (site 2 d9_irq, 3 d9_deadline).
int d9_exits(const std::string& env, const char* name, int frames) {
    const std::string log = std::string(::testing::TempDir()) + "fast_path_hw_" + std::to_string(getpid()) + ".log";
    run_cart(env + " ZEP_HWLOG=" + log, name, frames, nullptr);
    std::ifstream f(log);
    std::string line;
    int n = 0;
    while (std::getline(f, line))
        n += line.find(" resume pc=$C084B") != std::string::npos &&
             (line.find("site=2") != std::string::npos || line.find("site=3") != std::string::npos);
    std::remove(log.c_str());
    return n;
}

// --- decompression rows -----------------------------------------------------

// The carts' own formats, decoded from the image: (count, value) pairs at
// $C2:0000 (HiROM: image offset $20000) ending at a count of 0, or
// (length, source) word records copying from bank $C2.
std::vector<uint8_t> unpack_rle(const std::vector<uint8_t>& rom) {
    std::vector<uint8_t> out;
    for (size_t at = 0x20000; rom.at(at) != 0; at += 2) out.insert(out.end(), rom.at(at), rom.at(at + 1));
    return out;
}

std::vector<uint8_t> unpack_copies(const std::vector<uint8_t>& rom) {
    std::vector<uint8_t> out;
    auto word = [&](size_t at) { return size_t(rom.at(at) | rom.at(at + 1) << 8); };
    for (size_t at = 0x20000; word(at) != 0; at += 4)
        for (size_t k = 0; k < word(at); ++k) out.push_back(rom.at(0x20000 + word(at + 2) + k));
    return out;
}

struct Row {
    const char* cart;
    bool copies;
    uint32_t out, second;  // work RAM offsets of the output (second: 0 none)
};
const Row k_rows[] = {
    {"native_c084a0", false, 0x3000, 0},
    {"native_c07189a", false, 0x3000, 0x3800},
    {"native_c07189b", false, 0x3000, 0},
    {"native_c1ccfe", true, 0x4000, 0},
};

TEST(NativeDecompCarts, EngineOnOrOffGivesTheSameConsole) {
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.cart);
        const std::vector<uint8_t> rom = read_file(cart(row.cart));
        ASSERT_EQ(rom.size(), 0x40000u);
        const std::vector<uint8_t> want = row.copies ? unpack_copies(rom) : unpack_rle(rom);
        ASSERT_GT(want.size(), 1000u);
        std::vector<uint8_t> ram_off, ram_on;
        const std::string off = run_cart("ZEP_NATIVE_DECOMP=0", row.cart, 20, "1,2,4,8", &ram_off);
        const std::string on = run_cart("ZEP_NATIVE_DECOMP=1", row.cart, 20, "1,2,4,8", &ram_on);
        EXPECT_NE(off.find("master="), std::string::npos);
        EXPECT_EQ(on, off) << "frames, work RAM and master time";
        ASSERT_EQ(ram_on.size(), 131072u);
        for (uint32_t base : {row.out, row.second}) {
            if (!base) continue;
            EXPECT_TRUE(std::equal(want.begin(), want.end(), ram_on.begin() + base)) << "output at $7E:" << std::hex
                                                                                      << base;
            EXPECT_EQ(ram_on[base + want.size()], 0) << "nothing past the output";
        }
    }
}

// In a process of its own: boots the cart with the engine on, runs frames
// and exits 0 when the engine ran and the output is the decoded block.
TEST(NativeDecompCarts, TheEngineRunsTheLoops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.cart);
        EXPECT_EXIT(
            {
                setenv("ZEP_NATIVE_DECOMP", "1", 1);
                std::vector<uint8_t> rom = read_file(cart(row.cart));
                const std::vector<uint8_t> want = row.copies ? unpack_copies(rom) : unpack_rle(rom);
                static PortDescriptor port = headless_port("fast_path_carts");
                set_port_descriptor(&port);
                if (!runtime_boot(rom.data(), uint32_t(rom.size()))) std::exit(10);
                for (int f = 0; f < 20; ++f) frame_entry(0);
                if (native_decomp_instructions() == 0 || native_decomp_runs() == 0) std::exit(11);
                if (!std::equal(want.begin(), want.end(), g_ram + row.out)) std::exit(12);
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

// --- the D9 wait --------------------------------------------------------------

TEST(D9Cart, FastForwardKeepsFramesAndWorkRam) {
    const char* hash_at = "5,20,45";
    // The loop's own timing (18, 18, 12 cycles) is not the interpreter's:
    // master time and the CPU's cycle count may differ, frames and work RAM
    // may not.
    auto without_master = [](const std::string& s) {
        std::string out;
        size_t at = 0;
        while (at < s.size()) {
            const size_t end = s.find('\n', at);
            const std::string line = s.substr(at, end - at);
            if (line.rfind("master=", 0) != 0 && line.rfind("cycles=", 0) != 0) out += line + "\n";
            at = end == std::string::npos ? s.size() : end + 1;
        }
        return out;
    };
    std::vector<uint8_t> ram_on, ram_off;
    const std::string on = run_cart("", "idle_d9", 60, hash_at, &ram_on);
    const std::string off = run_cart("ORVIK_NO_D9FF=1", "idle_d9", 60, hash_at, &ram_off);
    EXPECT_EQ(without_master(on), without_master(off));
    ASSERT_EQ(ram_on.size(), 131072u);
    // 59 IRQs woke the loop (the first frame delivers the IRQ, the first
    // frame after boot no NMI), and the band is where the timer is.
    EXPECT_EQ(ram_on[0x10] | ram_on[0x11] << 8, ram_on[0x12] | ram_on[0x13] << 8);
    EXPECT_GT(ram_on[0x10], 50);
    EXPECT_GT(d9_exits("", "idle_d9", 20), 10) << "the fast-forward ran";
    EXPECT_EQ(d9_exits("ORVIK_NO_D9FF=1", "idle_d9", 20), 0);
    // A timer a line earlier moves the band: the frames see it.
    EXPECT_NE(without_master(run_cart("", "idle_d9_vtime215", 60, hash_at)), without_master(on));
}

TEST(D9Cart, NearMissesRunOnTheInterpreter) {
    for (const char* name : {"idle_d9_vtime215", "idle_d9_offbyte"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(d9_exits("", name, 20), 0);
        EXPECT_EQ(run_cart("", name, 30, "5,20"), run_cart("ORVIK_NO_D9FF=1", name, 30, "5,20"));
    }
}

// --- the vertical-blank skip ---------------------------------------------------

struct Beam {
    uint16_t vline, hpos;
    uint8_t odd;
    int16_t vtime;  // -1: no V-IRQ
};

TEST(VblankSkip, LandsOnWholePeriodsBeforeTheAwaitedLine) {
    static uint8_t ram[0x20000];
    Snes* s = snes_create(ram);
    ASSERT_NE(s, nullptr);
    const uint8_t bpl[5] = {0xAD, 0x12, 0x42, 0x10, 0xFB}, bmi[5] = {0xAD, 0x12, 0x42, 0x30, 0xFB};
    const uint8_t bpl_long[5] = {0xAF, 0x12, 0x42, 0x00, 0x10}, bmi_long[5] = {0xAF, 0x12, 0x42, 0x7E, 0x30};
    auto code = [](const uint8_t* c) {
        std::vector<uint8_t> v(c, c + 5);
        return v;
    };
    struct Row2 {
        const char* name;
        Beam beam;
        std::vector<uint8_t> code;
        uint64_t skip;
    };
    const Row2 k_cases[] = {
        // Line 225 starts 125 lines on: the first 42-cycle boundary at or after it.
        {"BPL at line 100", {100, 0, 0, -1}, code(bpl), 4060 * 42},
        {"BPL at line 100, 48-cycle form", {100, 0, 0, -1}, code(bpl_long), 3553 * 48},
        // The V-IRQ at line 200 comes first: the last boundary before it.
        {"BPL at line 100, V-IRQ at 200", {100, 0, 0, 200}, code(bpl), 3247 * 42},
        {"BPL at line 100, V-IRQ behind at 50", {100, 0, 0, 50}, code(bpl), 4060 * 42},
        {"BPL a period short of line 225", {224, 1340, 0, -1}, code(bpl), 0},
        {"BPL at line 0", {0, 100, 0, -1}, code(bpl), 0},
        {"BMI at line 240, V-IRQ at 250", {240, 0, 0, 250}, code(bmi), 0},
        {"BMI at line 230", {230, 0, 0, -1}, code(bmi), 1039 * 42},
        {"BMI at line 230, 48-cycle form", {230, 0, 0, -1}, code(bmi_long), 909 * 48},
        // An odd field's line 240 is four cycles short: 43,634 to line 0,
        // where a frame-position count would have taken 43,638.
        {"BMI at line 230 dot 10, odd field", {230, 10, 1, -1}, code(bmi), 1038 * 42},
        {"BMI at line 230 dot 10, even field", {230, 10, 0, -1}, code(bmi), 1039 * 42},
        {"BMI in the picture", {100, 0, 0, -1}, code(bmi), 0},
        {"not HVBJOY", {100, 0, 0, -1}, {0xAD, 0x11, 0x42, 0x10, 0xFB}, 0},
        {"branch not BPL or BMI", {100, 0, 0, -1}, {0xAD, 0x12, 0x42, 0xD0, 0xFB}, 0},
    };
    for (const Row2& c : k_cases) {
        s->vline = c.beam.vline;
        s->hpos = c.beam.hpos;
        snes_set_field_parity(c.beam.odd);
        s->virq_enable = c.beam.vtime >= 0;
        s->vtime = uint16_t(c.beam.vtime < 0 ? 0x1FF : c.beam.vtime);
        const uint64_t master = 10000000 + c.beam.hpos;
        s->time = master;
        const uint64_t target = idle_vblank_target(s, master, c.code.data());
        EXPECT_EQ(target ? target - master : 0, c.skip) << c.name;
        if (!target) continue;
        const bool bpl_case = c.code[c.code[0] == 0xAD ? 3 : 4] == 0x10;
        const uint32_t awaited = bpl_case ? (s->virq_enable && c.beam.vtime > c.beam.vline ? c.beam.vtime : 225) : 0;
        const uint64_t to_line = snes_cycles_to_line(s, awaited);
        if (bpl_case && awaited == 225) {
            EXPECT_GE(target - master, to_line) << c.name << ": in vertical blank";
            EXPECT_LT(target - master, to_line + 48) << c.name;
        } else if (bpl_case) {
            EXPECT_LT(target - master, to_line) << c.name << ": before the V-IRQ's line";
        } else {
            EXPECT_LE(target - master, to_line) << c.name << ": not past line 0";
        }
    }
    snes_set_field_parity(0);
}

// A scheduler run without a deadline over the poll cart, in a process of
// its own: ORVIK_VFF_LOG's lines are counted from a captured stderr. Exit
// status: 0 when the cart saw its three frames and the skip fired as
// expected (`want_fire`), 1 + the failed check otherwise.
int vblank_run(int frames, bool hirq, bool want_fire) {
    std::vector<uint8_t> rom = read_file(cart("idle_vblank"));
    static PortDescriptor port = headless_port("fast_path_carts");
    set_port_descriptor(&port);
    Snes* s = runtime_boot(rom.data(), uint32_t(rom.size()));
    if (!s) return 10;
    for (int f = 0; f < frames; ++f) frame_entry(0);
    FILE* log = std::tmpfile();
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(log), 2);
    // Mid-picture, interrupts enabled (none is armed), no deadline.
    g_cpu.master += snes_cycles_to_line(s, 100);
    snes_catch_up(s, g_cpu.master);
    if (hirq) {
        s->hirq_enable = 1;  // armed at a dot the beam never reaches
        s->htime = 0x1FF;
    }
    g_ram[0x10] = g_ram[0x11] = 0;
    g_cpu.i = 0;
    g_cpu.PB = 0xC0;
    pack_p(&g_cpu);
    bridge_set_yield_deadline(0);
    const int32_t r = interp_run_scheduled(&g_cpu, 0xC0849E);
    std::fflush(stderr);
    dup2(saved, 2);
    std::rewind(log);
    char line[256];
    int fires = 0, entries = 0;
    while (std::fgets(line, sizeof line, log)) {
        fires += std::strncmp(line, "[VFF] fire", 10) == 0;
        entries += std::strncmp(line, "[VFF] entry", 11) == 0;
    }
    std::fprintf(stderr, "run=%d frames=%u seen=%02X line=%u fires=%d entries=%d\n", r, g_ram[0x10], g_ram[0x12],
                 s->vline, fires, entries);
    if (r != 1) return 2;
    if (g_ram[0x10] != 3 || (g_ram[0x12] & 0x80)) return 3;
    if ((fires > 0) != want_fire) return 4;
    return 0;
}

TEST(VblankSkip, SchedulerRunEndsTheSameWithTheSkipOnOrOff) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* no_ff;  // ORVIK_NO_VBLANK_FF, null unset
        const char* log;    // ORVIK_VFF_LOG
        int frames;
        bool hirq;
        bool fire;
        const char* stderr_re;
    };
    // Every ending is the same: three frames counted, stopped on the spin
    // after vertical blank ended (line 0).
    static const Case k_cases[] = {
        {nullptr, "1", 11, false, true, "frames=3 seen=.. line=0 fires=[1-9].*entries=[1-9]"},
        {"", "1", 11, false, true, "frames=3 seen=.. line=0 fires=[1-9]"},
        {"0", "1", 11, false, true, "frames=3 seen=.. line=0 fires=[1-9]"},
        {"00", "yes", 11, false, true, "frames=3 seen=.. line=0 fires=[1-9]"},
        {"1", "1", 11, false, false, "frames=3 seen=.. line=0 fires=0 entries=0"},
        {"off", "1", 11, false, false, "frames=3 seen=.. line=0 fires=0 entries=0"},
        {nullptr, "1", 10, false, false, "frames=3 seen=.. line=0 fires=0 entries=[1-9]"},  // frame 10: too early
        {nullptr, "1", 11, true, false, "frames=3 seen=.. line=0 fires=0 entries=[1-9]"},   // H-IRQ on
        {nullptr, "0", 11, false, false, "frames=3 seen=.. line=0 fires=0 entries=0"},      // log off
        {nullptr, "", 11, false, false, "frames=3 seen=.. line=0 fires=0 entries=0"},
        {nullptr, nullptr, 11, false, false, "frames=3 seen=.. line=0 fires=0 entries=0"},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(std::string("ORVIK_NO_VBLANK_FF=") + (c.no_ff ? c.no_ff : "(unset)") + " ORVIK_VFF_LOG=" +
                     (c.log ? c.log : "(unset)") + " frames=" + std::to_string(c.frames) + (c.hirq ? " H-IRQ" : ""));
        EXPECT_EXIT(
            {
                if (c.no_ff) setenv("ORVIK_NO_VBLANK_FF", c.no_ff, 1);
                else unsetenv("ORVIK_NO_VBLANK_FF");
                if (c.log) setenv("ORVIK_VFF_LOG", c.log, 1);
                else unsetenv("ORVIK_VFF_LOG");
                // Without the log the skip is seen only through its effect,
                // so the fire check is left to the logged rows.
                const bool logged = c.log && *c.log && c.log[0] != '0';
                std::exit(vblank_run(c.frames, c.hirq, logged ? c.fire : false));
            },
            testing::ExitedWithCode(0), c.stderr_re);
    }
}

}  // namespace
