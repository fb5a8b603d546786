// The console board's environment switches. Each is read on first use
// through core/env_switch.h; nothing here is read before main has applied
// the command line. Hot paths test a bool copied once from these.
#include "core/core_internal.h"

// Each entry gives the variable's name, how it is interpreted, its default as text and its
// meaning. Designated initialisers must follow the declaration order in CoreSwitches, so a new
// switch goes in the same place in both.
CoreSwitches g_core_sw = {
    .reg_trace = {"ORVIK_REG_TRACE", EnvKind::flag, "off", "NMITIMEN and MDMAEN writes on stderr"},
    .dma_debug = {"ORVIK_DMA_DEBUG", EnvKind::present, "off", "every general-DMA channel on stderr"},
    .offrails_stderr = {"ORVIK_OFFRAILS_STDERR", EnvKind::flag, "off",
                        "report, once, a ROM pointer that fell off the map"},
    .hwlog = {"ZEP_HWLOG", EnvKind::value, "unset", "path: the hardware log, opened once per process"},
    .hwlog_from = {"ZEP_HWLOG_FROM", EnvKind::value, "0", "first frame the hardware log writes (strtol base 10)"},
    .hwlog_flush = {"ZEP_HWLOG_FLUSH", EnvKind::present, "off", "the hardware log also logs the bridge's APU flushes"},
    .wlog = {"ORVIK_WLOG", EnvKind::value, "unset", "path: the routine write log"},
    .wlog_maxcalls = {"ORVIK_WLOG_MAXCALLS", EnvKind::value, "3", "routines the write log frames (strtoll base 10)"},
    .wlog_addr = {"ORVIK_WLOG_ADDR", EnvKind::value, "unset", "\"lo:hi:path\": the address write log, read at boot"},
    .wlog_addr_cap = {"ORVIK_WLOG_ADDR_CAP", EnvKind::value, "2000000", "lines the address log writes (strtoll base 0)"},
    .wlog_state = {"ORVIK_WLOG_STATE", EnvKind::present, "off",
                   "registers and direct-page values on each address-log line"},
    .wlog_addr_halt = {"ORVIK_WLOG_ADDR_HALT", EnvKind::value, "unset",
                       "\"addr:min\" hex: exit 42 when that WRAM byte gets min or more"},
    .pacelog = {"ORVIK_PACELOG", EnvKind::present, "off", "one line per pace-logged access"},
};

// These accessors hand out text, not numbers, so conversion and range checks are left to the
// caller. The base named in the table matters: "0x10" is 16 under base 0 but 0 under base 10.
const char* core_env_hwlog() { return env_text(&g_core_sw.hwlog); }
const char* core_env_hwlog_from() { return env_text(&g_core_sw.hwlog_from); }
// Only the presence of a text is tested, not what it says.
bool core_env_hwlog_flush_set() { return env_text(&g_core_sw.hwlog_flush) != nullptr; }
const char* core_env_wlog() { return env_text(&g_core_sw.wlog); }
const char* core_env_wlog_maxcalls() { return env_text(&g_core_sw.wlog_maxcalls); }
// One string carries three fields separated by colons, and the caller has to split them.
const char* core_env_wlog_addr() { return env_text(&g_core_sw.wlog_addr); }
const char* core_env_wlog_addr_cap() { return env_text(&g_core_sw.wlog_addr_cap); }
// As with the flush switch, a null text is what stands for "not set" here.
bool core_env_wlog_state_set() { return env_text(&g_core_sw.wlog_state) != nullptr; }
const char* core_env_wlog_addr_halt() { return env_text(&g_core_sw.wlog_addr_halt); }
