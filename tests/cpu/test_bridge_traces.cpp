// The bridge loop's environment-switched traces: each one's first line, and
// the bad-bank trap's exit. The switches are read once per process, so
// every case runs in a child started afresh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "cpu/dispatch.h"
#include "tests/cpu/test_bridge_fakes.h"

namespace {

// A plain run at `pc` entered with a JSR's return address on the stack.
void run_plain(uint32_t pc) {
    push_return(0xC09FFF, 2);
    interp_run_at(&g_cpu, pc, g_cpu.S, nullptr, nullptr, 0, 0, 0, 0);
}

struct TraceCase {
    const char* var;
    const char* value;
    const char* why;
    uint32_t pc;
    std::initializer_list<uint8_t> bytes;
    int32_t yield_pc;  // 0 plain run
    int exit_code;
    const char* first_line;  // regular expression
};

const TraceCase k_cases[] = {
    {"ORVIK_INTERP_PCTRACE", "1", "every step", 0xC09000, {0xA9, 0x01, 0x60}, 0, 0,
     "\\[pctrace\\] step=0 pc=C09000 op=A9\n\\[pctrace\\] step=0 pre-runOpcode pc=C09000\n"
     "\\[pctrace\\] step=0 post-runOpcode cyc=2 pc=C0:9002\n"},
    {"ORVIK_XCE_TRACE", "", "CLC / XCE", 0xC09000, {0x18, 0xFB, 0x60}, 0, 0,
     "^\\[xce\\] f=0 pc=\\$C09001 e=0->0 sp=\\$01EE\n"},
    {"ORVIK_INTERP_DTRACE", "", "REP #$20 / LDA #$1234 / TCD", 0xC09000,
     {0xC2, 0x20, 0xA9, 0x34, 0x12, 0x5B, 0x2B, 0x60}, 0, 0,
     "^\\[interp_d\\] f=0 pc=\\$C09005 op=\\$5B D=\\$0000->\\$1234 S=\\$01EE->\\$01EE\n"},
    {"ORVIK_CYC_WATCH", "c09000-c09000", "one instruction in range", 0xC09000, {0xA9, 0x01, 0x60}, 0, 0,
     "^\\[cyc\\] f=0 pc=\\$C09000 op=\\$A9 cyc=2 bus_xfers=2 bus_master=16 internal=0 master_delta=16 master=[0-9]+ "
     "start=[0-9]+\n"},
    {"ORVIK_IBRWATCH", "c09000-c090ff", "entry in range", 0xC09000, {0xA9, 0x01, 0x60}, 0, 0,
     "^\\[ibr\\] ENTER frame=0 pc=\\$C09000 s_exit=\\$01EE cpu->S=\\$01EE\n\\[ibr\\] ret  op=\\$60 pc=\\$C0A000 sp=\\$01F0 \\(s_enter=\\$01EE exit=1\\)\n"},
    {"ORVIK_C2WATCH", "", "a PC in $C2FC40-$C2FF00", 0xC2FC40, {0xA9, 0x01, 0x60}, 0, 0,
     "^\\[c2w\\] f=0 pc=\\$C2FC40 m=1 x=1 e=0 db=\\$00 sp=\\$01EE a=\\$0000 b=A9 01 60 00 r4804=FF r4805=FF "
     "r4806=FF r4807=FF\n"},
    {"ORVIK_YIELD_DIAG", "", "a yield-PC run waiting on $0040", 0xC09000, {0xAD, 0x40, 0x00, 0xF0, 0xFB}, 0xC09000, 0,
     "^\\[yield_diag\\] pc=\\$C09000 flag=\\$00 want=\\$01 m=1 x=1 db=\\$00 sp=\\$01F0 a=\\$0000 z=1\n"},
    {"ORVIK_INTERP_TRACE", "", "an endless loop reaches the cap", 0xC09000, {0x80, 0xFE}, 0, 0,
     "\\[interp_trace\\] BAIL entry=\\$C09000 total_steps=1000\n\\[interp_trace\\] entry path:\n"
     "    \\[0\\] \\$C09000 op=\\$80\n"},
    {"ORVIK_INTERP_TRACE", "", "COP after a NOP", 0xC09000, {0xEA, 0x02, 0x00}, 0, 0,
     "^\\[interp_cop\\] pc=\\$C09001 m=1 x=1 db=\\$00 sp=\\$01EE a=\\$0000 prior: \\$C09000/EA\n"},
    {"ORVIK_INTERP_TRACE", "", "a jump from ROM to a low address", 0xC09000, {0x4C, 0x00, 0x10}, 0, 0,
     "^\\[interp_low_exec\\] from=\\$C09000/4C to=\\$C01000 m=1 x=1 db=\\$00 sp=\\$01EE a=\\$0000 prior: "
     "\\$C09000/4C\n"},
    // A LoROM image runs its code in banks $00-$3F and $80-$BF; banks
    // $C0-$FF are where a HiROM image keeps code, and they trip too.
    {"ORVIK_TRAP_BADPB", "", "code in bank $C0", 0xC09000, {0xA9, 0x01, 0x60}, 0, 43,
     "^\\[trap-badpb\\] interp entered PB=\\$C0 at pc=\\$C09000 op=\\$A9 frame=0 sp=\\$01EE .* corrupted control "
     "transfer\n\\[interp_trace\\] BAIL entry=\\$C09000 total_steps=0\n(.|\n)*\\[interp_recent\\] last "},
    {"ORVIK_TRAP_BADPB", "", "code in bank $80 (LoROM): no trap", 0x809000, {0xA9, 0x01, 0x60}, 0, 0, "^$"},
};

TEST(BridgeTraces, EachTracesFirstLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TraceCase& c : k_cases) {
        EXPECT_EXIT(
            {
                setenv(c.var, c.value, 1);
                setenv("ORVIK_INTERP_STEP_CAP", "10", 1);  // read as 1000
                bridge_fakes_reset(true);
                poke(c.pc, c.bytes);
                g_cpu.PB = uint8_t(c.pc >> 16);
                // The stable-poll detector would end the wait before the
                // diagnostic's 16 steps.
                if (c.yield_pc) setenv("ORVIK_NO_POLLGATE", "1", 1);
                if (c.yield_pc) interp_run_at(&g_cpu, c.pc, g_cpu.S, nullptr, nullptr, c.yield_pc, 0x0040, 1, 0);
                else run_plain(c.pc);
                std::fflush(nullptr);
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.exit_code), c.first_line)
            << c.var << ": " << c.why;
    }
}

}  // namespace
