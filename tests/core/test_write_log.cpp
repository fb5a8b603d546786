// The routine write log, the address write log with its dump and halt, and
// the pace-logged accessors, driven through the guest bus entry points.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/exec_link.h"
#include "core/write_log.h"
#include "fakes/fixture.h"

namespace {

// Sends stores through the guest bus and checks the log files, the halt message and the stderr
// text that result. The fixture gives the core callbacks that return s_routine and s_ipc, so a
// test picks the routine name and program counter a line will show. Settings come from environment
// variables, which the tests set before they call wlog_wants_call or wlog_addr_init;
// wlog_reset_for_test lets the next case start over. Stores made by snes_write reach the address
// log through the WRAM write hook and are marked via=snes_write.
const char* s_routine = "(none)";
const char* routine_name() { return s_routine; }
uint32_t s_ipc = 0;
uint32_t interp_pc() { return s_ipc; }

// A file that does not exist reads as empty, so an empty result means nothing was logged, with or
// without a file.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct WriteLog : CoreFixture {
    // mkdtemp replaces the six X in place, so this must be a writable array; the other paths are
    // built from it.
    char dir[64] = "/tmp/zep_wlog_XXXXXX";
    CoreExecLink saved;

    void SetUp() override {
        CoreFixture::SetUp();
        load(CART_LOROM, 0x100000, 0x2000);
        ASSERT_NE(mkdtemp(dir), nullptr);
        saved = g_exec;
        // Starts from the current link so that callbacks other than these two stay as they were.
        CoreExecLink link = g_exec;
        link.routine_name = routine_name;
        link.interp_pc = interp_pc;
        core_set_exec_link(&link);
        // Values left by the shell or an earlier test would otherwise switch on logs, caps or
        // halts that a test does not expect; they go before the reset.
        for (const char* v : {"ORVIK_WLOG", "ORVIK_WLOG_MAXCALLS", "ORVIK_WLOG_ADDR", "ORVIK_WLOG_ADDR_CAP",
                              "ORVIK_WLOG_STATE", "ORVIK_WLOG_ADDR_HALT", "ORVIK_PACELOG"})
            unsetenv(v);
        wlog_reset_for_test();
        snes_set_wram_write_hook(wlog_addr_hook);  // as boot installs it
        frame_counter = 7;
        s_routine = "(none)";
        s_ipc = 0;
    }
    void TearDown() override {
        wlog_reset_for_test();
        snes_set_wram_write_hook(nullptr);
        core_set_exec_link(&saved);
        std::string cmd = std::string("rm -rf ") + dir;
        EXPECT_EQ(system(cmd.c_str()), 0);
        CoreFixture::TearDown();
    }
    std::string path(const char* name) const { return std::string(dir) + "/" + name; }
    // Arms the address log for [lo, hi] into "addr.log".
    std::string arm(const char* range) {
        const std::string p = path("addr.log");
        // The variable has the form lo:hi:path, the two addresses in hex.
        setenv("ORVIK_WLOG_ADDR", (std::string(range) + ":" + p).c_str(), 1);
        wlog_addr_init();
        return p;
    }
};

// Four routines run; the second stores nothing. The three that store are
// framed with their entry registers and exit registers; the silent one
// leaves no line and does not use up one of the three.
TEST_F(WriteLog, RoutineLogFramesTheFirstThreeRoutinesThatStore) {
    const std::string p = path("calls.log");
    setenv("ORVIK_WLOG", p.c_str(), 1);
    struct Routine { const char* name; uint16_t a; uint32_t stores; };
    const Routine routines[] = {{"first", 0x1111, 1}, {"silent", 0x2222, 0}, {"second", 0x3333, 2},
                                {"third", 0x4444, 1}, {"fourth", 0x5555, 1}};
    for (const Routine& r : routines) {
        // False once three routines have stored, so the fourth storing one is never begun.
        if (!wlog_wants_call()) break;
        g_cpu.A = r.a;
        g_cpu.DB = 0x7E;
        wlog_call_begin(r.name);
        for (uint32_t i = 0; i < r.stores; ++i) {
            if (i == 0) bus_write8(&g_cpu, 0x7E, uint16_t(0x0100 + i), 0xA5);
            else bus_write16(&g_cpu, 0x00, 0x0200, 0xBEEF);
        }
        // A changed A proves that the EXIT line reads the registers at the end: 1111 on entry,
        // 1112 on exit.
        g_cpu.A = uint16_t(r.a + 1);
        wlog_call_end();
    }
    EXPECT_FALSE(wlog_wants_call());
    bus_write8(&g_cpu, 0x7E, 0x0300, 1);  // outside every scope
    EXPECT_EQ(slurp(p),
              "# CALL 0 first A=1111 X=0000 Y=0000 M=1 Xf=1 DB=7E PB=00\n"
              "7E:0100=A5 w1\n"
              "# EXIT 0 A=1112 X=0000 Y=0000 M=1 Xf=1 DB=7E\n"
              "# CALL 1 second A=3333 X=0000 Y=0000 M=1 Xf=1 DB=7E PB=00\n"
              "7E:0100=A5 w1\n"
              "00:0200=BEEF w2\n"
              "# EXIT 1 A=3334 X=0000 Y=0000 M=1 Xf=1 DB=7E\n"
              "# CALL 2 third A=4444 X=0000 Y=0000 M=1 Xf=1 DB=7E PB=00\n"
              "7E:0100=A5 w1\n"
              "# EXIT 2 A=4445 X=0000 Y=0000 M=1 Xf=1 DB=7E\n");
}

TEST_F(WriteLog, RoutineLogMaximumComesFromTheEnvironment) {
    const std::string p = path("calls.log");
    setenv("ORVIK_WLOG", p.c_str(), 1);
    setenv("ORVIK_WLOG_MAXCALLS", "1", 1);
    ASSERT_TRUE(wlog_wants_call());
    wlog_call_begin("only");
    bus_write8(&g_cpu, 0x7E, 0x10, 1);
    wlog_call_end();
    EXPECT_FALSE(wlog_wants_call());
    wlog_call_begin("late");  // past the maximum: inactive
    bus_write8(&g_cpu, 0x7E, 0x10, 2);
    wlog_call_end();
    // Neither the name nor its stored value 2 may have reached the file.
    EXPECT_EQ(slurp(p).find("late"), std::string::npos);
    EXPECT_EQ(slurp(p).find("=02"), std::string::npos);
}

TEST_F(WriteLog, NoFileNoLog) {
    // The directories in this path do not exist, so the log cannot be opened and must stay off.
    setenv("ORVIK_WLOG", (std::string(dir) + "/missing/dir/calls.log").c_str(), 1);
    EXPECT_FALSE(wlog_wants_call());
    setenv("ORVIK_WLOG_ADDR", (std::string("1000:10ff:") + dir + "/missing/addr.log").c_str(), 1);
    wlog_addr_init();
    EXPECT_EQ(g_wlog_active, 0);
    bus_write8(&g_cpu, 0x7E, 0x1000, 1);
}

// Which stores land in the range: only the first address of a word counts.
TEST_F(WriteLog, AddressLogChecksWordsByTheirFirstAddress) {
    struct Case { const char* range; uint8_t bank; uint16_t addr; int width; bool logged; const char* why; };
    const Case cases[] = {
        {"2000:2000", 0x7E, 0x1FFF, 2, false, "word at $1FFF: its high byte alone reaches $2000"},
        {"2000:2000", 0x7E, 0x2000, 1, true, "byte at the range's only address"},
        {"2000:2000", 0x00, 0x2000, 2, true, "word starting in range (an I/O address of bank 0)"},
        {"1000:10FF", 0x7F, 0x1080, 1, true, "any bank: the range is of 16-bit addresses"},
        {"1000:10FF", 0x7E, 0x0FFF, 2, false, "word ending in range"},
        {"1000:10FF", 0x7E, 0x1100, 1, false, "one past the end"},
    };
    for (const Case& c : cases) {
        wlog_reset_for_test();
        // The path is the same for each case, so a silent case after a logging one passes only if
        // the file starts afresh.
        const std::string p = arm(c.range);
        if (c.width == 1) bus_write8(&g_cpu, c.bank, c.addr, 0x42);
        else bus_write16(&g_cpu, c.bank, c.addr, 0x4243);
        EXPECT_EQ(!slurp(p).empty(), c.logged) << c.why << ": " << slurp(p);
    }
}

TEST_F(WriteLog, AddressLogLineWithAndWithoutTheStateDump) {
    s_routine = "some_routine_M1X1";
    std::string p = arm("1000:10FF");
    bus_write16(&g_cpu, 0x7E, 0x1002, 0x1234);
    snes_write(s, 0x7F1003, 0x9A);  // the general path: through the hook
    EXPECT_EQ(slurp(p), "f7      7E:1002=1234 w2 some_routine_M1X1\n"
                        "f7      7F:1003=9A w1 some_routine_M1X1 via=snes_write\n");

    // The dump reads the direct page as the interpreter left it, without
    // touching I/O: with D = $2148 the word at D+$38 is WMDATA ($2180),
    // whose read would move the WRAM port.
    wlog_reset_for_test();
    s_routine = "(none)";
    setenv("ORVIK_WLOG_STATE", "", 1);
    p = arm("1000:10FF");
    g_cpu.A = 0xAAAA;
    g_cpu.X = 0x0102;
    g_cpu.Y = 0x0304;
    g_cpu.S = 0x1FF0;
    g_cpu.DB = 0x7E;
    g_cpu.m = 0;
    g_cpu.x = 1;
    s_ipc = 0x80C123;
    // Byte i holds 0x30 + i, so p34 covers 0x64, 0x65, 0x66 and prints as 666564, lowest byte
    // last.
    for (uint16_t i = 0; i < 0x60; ++i) g_ram[0x0100 + i] = uint8_t(0x30 + i);
    // The first store is dumped with D in WRAM, the second with D near the I/O registers; the
    // order matters because just the first line is compared in full.
    g_cpu.D = 0x0100;
    bus_write8(&g_cpu, 0x7E, 0x1000, 0x01);
    g_cpu.D = 0x2180 - 0x38;
    s->wram_port_addr = 0x1234;
    const uint8_t mdr = g_cpu.mdr;
    snes_write(s, 0x7E1001, 0x02);
    EXPECT_EQ(s->wram_port_addr, 0x1234u) << "WMDATA was read";
    EXPECT_EQ(g_cpu.mdr, mdr) << "the dump moved the open-bus byte";
    const std::string text = slurp(p);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "f7      7E:1000=01 w1 (none) A=AAAA X=0102 Y=0304 S=1FF0 D=0100 DB=7E M=0 Xf=1 IPC=80C123 "
              "p34=666564 p38=6968 p3C=6D6C p3E=6F6E p42=72 p46=76 p4A=7A p4E=7E p52=82 p53=83 p54=8584 "
              "p56=86 p57=87\n");
    EXPECT_NE(text.find("7E:1001=02 w1 (none) via=snes_write A=AAAA"), std::string::npos) << text;
}

TEST_F(WriteLog, CapStopsLinesAndTheHalt) {
    setenv("ORVIK_WLOG_ADDR_CAP", "0x3", 1);
    // Offset and least value, both in hex: a store of $80 or more to $1234 ends the process.
    setenv("ORVIK_WLOG_ADDR_HALT", "1234:80", 1);
    const std::string p = arm("1000:1FFF");
    for (int i = 0; i < 3; ++i) bus_write8(&g_cpu, 0x7E, uint16_t(0x1000 + i), uint8_t(i));
    // Were the halt still live, this 0xFF would end the whole test program.
    bus_write8(&g_cpu, 0x7E, 0x1234, 0xFF);  // the fourth in-range store: past the cap, no halt
    bus_write8(&g_cpu, 0x7E, 0x2000, 0xFF);  // out of range: not counted
    const std::string text = slurp(p);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find("1234"), std::string::npos);
}

// Its line after the halt message shows that the hook ran, and with which argument: 512.
void dump_hook(int n, FILE* f) { std::fprintf(f, "DUMP %d\n", n); }

// The halt byte is WRAM offset $1234: $7E:1234 and the low mirror $00:1234
// are that byte, $7F:1234 is offset $11234.
TEST_F(WriteLog, HaltExitsWithTheDumpOnTheChosenWramByte) {
    setenv("ORVIK_WLOG_ADDR_HALT", "1234:80", 1);
    const std::string p = arm("1000:1FFF");
    wlog_set_postmortem_hook(dump_hook);
    frame_counter = 12;
    s_routine = "victim";
    s_ipc = 0x00ABCD;
    struct Case { uint8_t bank; uint16_t addr; uint16_t value; int width; bool halts; const char* why; };
    // The third case stores $00 at $1233 and $90 at $1234, so the halt must look at both bytes of
    // a word, unlike the range check, which goes by the first address.
    const Case cases[] = {
        {0x7E, 0x1234, 0x80, 1, true, "bank $7E at the minimum"},
        {0x00, 0x1234, 0x81, 1, true, "low mirror of bank $00"},
        {0x00, 0x1233, 0x9000, 2, true, "a word whose high byte is the halt byte"},
        {0x7F, 0x1234, 0xFF, 1, false, "bank $7F is another byte"},
        {0x7E, 0x1234, 0x7F, 1, false, "below the minimum"},
        {0x40, 0x1234, 0xFF, 1, false, "bank $40 is ROM, not WRAM"},
    };
    for (const Case& c : cases) {
        // A lambda lets the exit cases run the store inside the child process that EXPECT_EXIT
        // starts, so the parent lives on to the next case.
        auto store = [&] {
            if (c.width == 1) bus_write8(&g_cpu, c.bank, c.addr, uint8_t(c.value));
            else bus_write16(&g_cpu, c.bank, c.addr, c.value);
        };
        if (c.halts) {
            char want[160];
            // The text is a regular expression, hence the escaped brackets; for a word it names
            // the high byte, 0x9000 >> 8 = 90, which is the one that hit.
            std::snprintf(want, sizeof want,
                          "\\[wlog_addr\\] HALT: write of %02X to g_ram\\[1234\\] at frame=12 func=victim "
                          "IPC=00ABCD -- exiting for post-mortem\nDUMP 512\n",
                          c.width == 1 ? c.value : c.value >> 8);
            EXPECT_EXIT(store(), ::testing::ExitedWithCode(42), want) << c.why;
        } else {
            // Run in this process: a wrong halt would end the test program here, so getting past
            // it is the check.
            store();
            SUCCEED() << c.why;
        }
    }
    wlog_set_postmortem_hook(nullptr);
}

// Each pace accessor charges the access's bus time before the access and
// names it in one line.
TEST_F(WriteLog, PaceAccessorsChargeTheClockAndPrintOneLineEach) {
    setenv("ORVIK_PACELOG", "", 1);
    frame_counter = 3;
    testing::internal::CaptureStderr();
    // Costs are taken as differences, since the clock carries on from one access to the next.
    uint64_t m = g_cpu.master;
    g_ram[0x0010] = 0x5A;
    EXPECT_EQ(pace_read8(&g_cpu, 0x7E, 0x0010), 0x5A);
    EXPECT_EQ(g_cpu.master - m, 8u) << "WRAM: 8 master cycles";
    m = g_cpu.master;
    // LoROM puts the start of the ROM at $80:8000, low byte first.
    EXPECT_EQ(pace_read16(&g_cpu, 0x80, 0x8000), uint16_t(rom_byte(0) | rom_byte(1) << 8));
    EXPECT_EQ(g_cpu.master - m, 16u) << "bank $80 ROM with MEMSEL clear: 8 + 8";
    m = g_cpu.master;
    pace_write8(&g_cpu, 0x00, 0x0020, 0x11);
    EXPECT_EQ(g_cpu.master - m, 8u);
    m = g_cpu.master;
    // The two bytes lie in areas of different speed, and each is charged by its own address: 12 +
    // 6 = 18.
    pace_write16(&g_cpu, 0x00, 0x4200 - 1, 0x0000);  // $41FF (12, old joypad area) + $4200 (6)
    EXPECT_EQ(g_cpu.master - m, 18u);
    EXPECT_EQ(g_ram[0x0020], 0x11);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[pace] f=3 r8 b=$7E a=$0010 sp=8\n"
              "[pace] f=3 r16 b=$80 a=$8000 sp=16\n"
              "[pace] f=3 w8 b=$00 a=$0020 sp=8\n"
              "[pace] f=3 w16 b=$00 a=$41FF sp=18\n");
}

}  // namespace
