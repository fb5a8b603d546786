// The execution layer's environment switches (the interpreter core's own
// are in cpu_core_diag.cpp, the fast paths' in fast_path_diag.cpp, the
// coverage capture's in coverage_diag.cpp). --lle and --interp-targets set
// ORVIK_LLE_BOUNCE and ORVIK_LLE_INTERP_TARGET_FILE before any read.
#include "cpu/bridge_diag.h"

// One row per switch: the environment variable, its kind, the default as text, and its meaning.
// The initializers are designated, so a new row must sit where its field sits in BridgeSwitches,
// and moving a field means moving its row. The default column is only text here. The reader of a
// value switch supplies the real fallback: scoped_target in bridge_entry.cpp carries its own
// 0xBB8CB5 beside the "$BB8CB5" below, and the two must change together. The extern declaration in
// the header gives this const object external linkage, which the header's inline accessors depend
// on.
const BridgeSwitches g_bridge_sw = {
    .fiber = {"ZEP_FIBER", EnvKind::default_on, "on", "\"0...\" runs the main loop without a fiber"},
    .lle_bounce = {"ORVIK_LLE_BOUNCE", EnvKind::default_on, "on",
                   "\"0...\" turns bounces into translated code, and with them fibers, off (--lle)"},
    .fiber_off = {"ZEP_FIBER_OFF", EnvKind::value, "unset",
                  "list of \"aot\", \"interp\", \"poll\": suspension points left out"},
    .fiber_stats = {"ZEP_FIBER_STATS", EnvKind::present, "off", "fiber counts at exit"},
    .fiber_log = {"ZEP_FIBER_LOG", EnvKind::value, "unset", "log fiber suspensions from this frame on (strtoll base 10)"},
    .resume_bounce = {"ZEP_RESUME_BOUNCE", EnvKind::default_on, "on", "bounce back to translated code at a resume"},
    .jmp_bounce = {"ZEP_JMP_BOUNCE", EnvKind::default_on, "on", "bounce at a jump into translated code"},
    .no_pollgate = {"ORVIK_NO_POLLGATE", EnvKind::flag, "off", "turn the poll gate off"},
    .wlog_state = {"ORVIK_WLOG_STATE", EnvKind::present, "off", "the interpreter stores its registers for the write log"},
    .offrails_stderr = {"ORVIK_OFFRAILS_STDERR", EnvKind::flag, "off",
                        "the interpreter stores its registers for the off-rails report"},
    .interp_step_cap = {"ORVIK_INTERP_STEP_CAP", EnvKind::value, "2000000",
                        "steps per run before the cap report, at least 1000 (strtol base 10)"},
    .interp_noapu = {"ORVIK_INTERP_NOAPU", EnvKind::present, "off", "the bridge drops owed APU cycles"},
    .regwrite_diag = {"ORVIK_REGWRITE_DIAG", EnvKind::present, "off", "register writes from interpreted code on stderr"},
    .apu_port_diag = {"ORVIK_APU_PORT_DIAG", EnvKind::present, "off", "APU port traffic from interpreted code on stderr"},
    .lle_apu_flush_thresh = {"ORVIK_LLE_APU_FLUSH_THRESH", EnvKind::value, "1024",
                             "owed cycles that flush the APU (strtoll base 0, negative: 0)"},
    .trap_yield = {"ORVIK_TRAP_YIELD", EnvKind::value, "unset", "\"lo-hi\" hex PCs that yield by trap"},
    .deadline_diag = {"ORVIK_DEADLINE_DIAG", EnvKind::present, "off", "past-deadline reports, suppressed or fired"},
    .wlog_interp_target = {"ORVIK_WLOG_INTERP_TARGET", EnvKind::value, "$BB8CB5",
                           "hex: the interpreted target the write log scopes"},
    .wlog_func_prefix = {"ORVIK_WLOG_FUNC_PREFIX", EnvKind::value, "vram_payload_handler_M",
                         "routine-name prefix the write log scopes"},
    .stack_cap_abort = {"ORVIK_STACK_CAP_ABORT", EnvKind::present, "off", "abort at the 64-level call-stack cap"},
    .trap_ancestor = {"ORVIK_TRAP_ANCESTOR", EnvKind::value, "unset", "comma list of routine-name fragments that trap"},
    .trap_ancestor_frames = {"ORVIK_TRAP_ANCESTOR_FRAMES", EnvKind::value, "unset",
                             "\"lo-hi\" frames in which the ancestor trap is armed"},
    .lle_interp_target = {"ORVIK_LLE_INTERP_TARGET", EnvKind::value, "unset",
                          "hex: one address kept on the interpreter, bit 23 ignored"},
    .lle_interp_target_file = {"ORVIK_LLE_INTERP_TARGET_FILE", EnvKind::value, "unset",
                               "path: one hex address a line kept on the interpreter (--interp-targets)"},
    .ibrwatch = {"ORVIK_IBRWATCH", EnvKind::value, "unset", "\"lo-hi\" hex entry PCs whose runs print [ibr] lines"},
    .ibrwatch_frame = {"ORVIK_IBRWATCH_FRAME", EnvKind::value, "every frame",
                       "the only frame [ibr] lines print in (strtol base 0)"},
    .interp_pctrace = {"ORVIK_INTERP_PCTRACE", EnvKind::value, "0", "print every Nth interpreted step (strtol base 10)"},
    .interp_dtrace = {"ORVIK_INTERP_DTRACE", EnvKind::present, "off", "direct-page changes on stderr"},
    .xce_trace = {"ORVIK_XCE_TRACE", EnvKind::present, "off", "every XCE on stderr"},
    .c2watch = {"ORVIK_C2WATCH", EnvKind::present, "off", "steps at $C2FC40-$C2FF00 with the S-DD1 registers"},
    .trap_badpb = {"ORVIK_TRAP_BADPB", EnvKind::present, "off", "exit 43 on code in banks $40-$7D or $C0-$FF"},
    .cyc_watch = {"ORVIK_CYC_WATCH", EnvKind::value, "unset", "\"lo-hi\" hex PCs whose cycle accounting is printed"},
    .interp_trace = {"ORVIK_INTERP_TRACE", EnvKind::present, "off",
                     "per-run history ring, low-execution and COP lines, dumps at the cap"},
    .yield_diag = {"ORVIK_YIELD_DIAG", EnvKind::present, "off", "a yield-PC run still waiting for its flag"},
    .yield_stack_diag = {"ORVIK_YIELD_STACK_DIAG", EnvKind::present, "off",
                         "unwinds consumed at a bounce after frame 5389"},
    .execution_mode = {"ORVIK_EXECUTION_MODE", EnvKind::value, "build default",
                       "off|on|force|verify|auto: the execution-mode policy"},
    .force_floor = {"ORVIK_FORCE_FLOOR", EnvKind::flag, "off", "everything runs on the interpreter"},
};

// Accessors without a cache argument keep nothing themselves, so a caller that needs a stable
// answer has to store the result.
bool bridge_env_fiber() { return env_now(&g_bridge_sw.fiber); }
// Reads the same switch as bridge_env_lle_bounce in the header, which keeps its answer in the
// caller's int. Use this one where no such cache exists.
bool bridge_env_lle_bounce_now() { return env_now(&g_bridge_sw.lle_bounce); }
// The text accessors hand back the raw string. Splitting, number parsing, range checks and the
// fallback for a missing value belong to the caller.
const char* bridge_env_fiber_off() { return env_text(&g_bridge_sw.fiber_off); }
bool bridge_env_fiber_stats() { return env_now(&g_bridge_sw.fiber_stats); }
const char* bridge_env_fiber_log() { return env_text(&g_bridge_sw.fiber_log); }
// The base 10 and the floor of 1000 named in the table are the caller's work; nothing is clamped
// here.
const char* bridge_env_interp_step_cap() { return env_text(&g_bridge_sw.interp_step_cap); }
// Base 0 lets the prefix choose the radix, so "1024", "0x400" and "02000" all name the same
// threshold.
const char* bridge_env_lle_apu_flush_thresh() { return env_text(&g_bridge_sw.lle_apu_flush_thresh); }
const char* bridge_env_trap_yield() { return env_text(&g_bridge_sw.trap_yield); }
// scoped_target parses this with strtoul in base 16 and keeps 24 bits. The text has to be plain
// hex such as BB8CB5: with a leading dollar sign strtoul stops at once and yields 0. A null or
// empty string selects the built-in target.
const char* bridge_env_wlog_interp_target() { return env_text(&g_bridge_sw.wlog_interp_target); }
const char* bridge_env_wlog_func_prefix() { return env_text(&g_bridge_sw.wlog_func_prefix); }
const char* bridge_env_trap_ancestor() { return env_text(&g_bridge_sw.trap_ancestor); }
const char* bridge_env_trap_ancestor_frames() { return env_text(&g_bridge_sw.trap_ancestor_frames); }
// With bit 23 ignored, an address and its mirror 0x800000 higher count as one: 808000 and 008000
// name the same target.
const char* bridge_env_lle_interp_target() { return env_text(&g_bridge_sw.lle_interp_target); }
const char* bridge_env_lle_interp_target_file() { return env_text(&g_bridge_sw.lle_interp_target_file); }
const char* bridge_env_ibrwatch() { return env_text(&g_bridge_sw.ibrwatch); }
// Base 0 again, so a frame written with a leading zero is octal: "010" means frame 8, not 10.
const char* bridge_env_ibrwatch_frame() { return env_text(&g_bridge_sw.ibrwatch_frame); }
const char* bridge_env_interp_pctrace() { return env_text(&g_bridge_sw.interp_pctrace); }
const char* bridge_env_cyc_watch() { return env_text(&g_bridge_sw.cyc_watch); }
// Read once per policy decision rather than once per process, so the caller should expect to parse
// it repeatedly.
const char* bridge_env_execution_mode() { return env_text(&g_bridge_sw.execution_mode); }
// Also read per decision, and independent of the mode text above; combining the two is left to the
// policy code.
bool bridge_env_force_floor() { return env_now(&g_bridge_sw.force_floor); }
