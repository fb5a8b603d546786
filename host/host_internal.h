// Shared inside host/: the one process-wide record behind the host log and
// the crash report.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/util/env_switch.h"
#include "host/host_log.h"

// The host shell's environment switches, declared with their forms, defaults
// and meanings in host_diag.cpp (the frame dumps' are in framedump_diag.cpp,
// the rewind ring's in rewind_diag.cpp). Each is read afresh where the shell
// sets itself up.
struct HostSwitches {
    EnvSwitch runahead, crash_test, screen;
    EnvSwitch netplay, net_slot, net_slots, net_input_player, net_delay, net_session_id;
    EnvSwitch net_bind, net_peer, rb_prediction, net_mode, net_transport;
};
extern const HostSwitches g_host_sw;

const char* host_env_runahead();
const char* host_env_crash_test();
const char* host_env_screen();

struct Breadcrumb {
    uint32_t t_ms;                    // milliseconds since the first message
    char msg[HOST_LOG_MESSAGE_SIZE];  // NUL-terminated
};

struct HostReport {
    // Guards write_index, ring, first_ms, fatal and fatal_text.
    std::mutex mutex;
    int64_t first_ms = 0;             // monotonic ms of the first message; 0: none yet
    std::atomic<int32_t> fatal{0};    // read without the mutex by host_report_has_fatal
    char fatal_text[512] = {};
    uint32_t write_index = 0;         // messages logged; next slot is write_index % 160
    Breadcrumb ring[HOST_LOG_RING_SIZE] = {};
    char game[64] = "unknown";
    char version[64] = "dev";
    char report_dir[512] = ".";
    char last_copy_path[768] = {};
};

HostReport* host_report_state();

// Puts the record back to its start-up values (tests start from a known ring).
void host_report_reset();

// Monotonic milliseconds; replaceable so that tests can place messages in time.
using HostClockMs = int64_t (*)();
void host_log_set_clock(HostClockMs clock);  // null restores the monotonic clock

// Copies src into a buffer of `size` bytes, cut to size - 1 characters.
void host_copy_cut(char* dest, size_t size, const char* src);

// The installed fatal exit (host_set_fatal_exit_hook), or the default one.
void host_fatal_exit(const char* message);
