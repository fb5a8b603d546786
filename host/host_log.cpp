// Host log with its breadcrumb ring, the report's stored texts and the JSON
// string escape used for every string the report writes.
#include "host/host_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/host_internal.h"

namespace {

// Keeps the host log and the crash report's texts in one process-wide record. host_log formats a
// message on the caller's stack, stamps and stores it in the ring under the mutex, and prints it
// after letting go. host_fatal records its text under the same mutex and then logs it, so the
// failure also appears among the breadcrumbs. The clock behind the stamps can be replaced, as can
// the fatal exit, which host_fatal itself does not take.
int64_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void default_fatal_exit(const char* message) {
    std::fprintf(stderr, "fatal: %s\n", message ? message : "unknown error");
    std::fflush(stderr);
    std::exit(1);
}

struct {
    HostReport report;
    HostClockMs clock = monotonic_ms;
    void (*fatal_exit)(const char*) = default_fatal_exit;
} s_log;

}  // namespace

HostReport* host_report_state() { return &s_log.report; }

// Leaves an installed clock and fatal exit in place; with first_ms back at 0, the next message
// sets a new time base.
void host_report_reset() {
    HostReport& r = s_log.report;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.first_ms = 0;
        r.fatal.store(0);
        std::memset(r.fatal_text, 0, sizeof r.fatal_text);
        r.write_index = 0;
        std::memset(r.ring, 0, sizeof r.ring);
    }
    host_copy_cut(r.game, sizeof r.game, "unknown");
    host_copy_cut(r.version, sizeof r.version, "dev");
    host_copy_cut(r.report_dir, sizeof r.report_dir, ".");
    r.last_copy_path[0] = '\0';
}

void host_log_set_clock(HostClockMs clock) { s_log.clock = clock ? clock : monotonic_ms; }
// Null falls back to the default, so host_fatal_exit can call the pointer unchecked.
void host_set_fatal_exit_hook(void (*exit_fn)(const char*)) { s_log.fatal_exit = exit_fn ? exit_fn : default_fatal_exit; }
void host_fatal_exit(const char* message) { s_log.fatal_exit(message); }

void host_copy_cut(char* dest, size_t size, const char* src) {
    if (size == 0) return;
    // The bound keeps one byte for the NUL: a 64-byte field takes at most 63 characters. src must
    // not be null.
    size_t n = strnlen(src, size - 1);
    std::memcpy(dest, src, n);
    dest[n] = '\0';
}

void host_log(const char* format, ...) {
    char msg[HOST_LOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    int written = vsnprintf(msg, sizeof msg, format ? format : "", args);
    va_end(args);
    // A formatting failure still logs a message, an empty one.
    if (written < 0) msg[0] = '\0';

    HostReport& r = s_log.report;
    uint32_t t_ms;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Message 160 lands in slot 0 again, replacing the oldest.
        Breadcrumb& slot = r.ring[r.write_index % HOST_LOG_RING_SIZE];
        int64_t now = s_log.clock();
        // 0 means no message yet, so a replacement clock should return non-zero times.
        if (r.first_ms == 0) {
            r.first_ms = now;
            t_ms = 0;
        } else {
            // With a first message at 5000 and now at 6234, this gives 1234, printed as "+1.234s".
            t_ms = uint32_t(now - r.first_ms);
        }
        slot.t_ms = t_ms;
        std::memcpy(slot.msg, msg, sizeof msg);
        ++r.write_index;
    }
    // Outside the lock: lines of two threads may reach standard error in an
    // order other than their ring order, but never mixed within one line.
    fprintf(stderr, "[host +%u.%03us] %s\n", t_ms / 1000, t_ms % 1000, msg);
    fflush(stdout);
    fflush(stderr);
}

void host_report(const char* game, const char* version) {
    HostReport& r = s_log.report;
    if (game) host_copy_cut(r.game, sizeof r.game, game);
    if (version) host_copy_cut(r.version, sizeof r.version, version);
    host_log("host_report: %s %s", r.game, r.version);
}

void host_fatal(const char* text) {
    HostReport& r = s_log.report;
    const char* t = text ? text : "(null)";
    {
        // The block ends before host_log, which locks this same non-recursive mutex and would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(r.mutex);
        host_copy_cut(r.fatal_text, sizeof r.fatal_text, t);
        r.fatal.store(1);
    }
    host_log("FATAL: %s", t);
}

bool host_report_has_fatal() { return s_log.report.fatal.load(std::memory_order_relaxed) != 0; }

void host_report_set_dir(const char* dir) {
    if (!dir || dir[0] == '\0') return;
    HostReport& r = s_log.report;
    host_copy_cut(r.report_dir, sizeof r.report_dir, dir);
}

void json_escape(const char* source, char* dest, size_t capacity) {
    if (!dest || capacity == 0) return;
    size_t out = 0;
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20 and get escaped.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source ? source : "");
    // Room for the longest escape (six bytes) and the NUL is checked before
    // every character, so the text is cut between characters and always fits.
    while (*p && out + 6 < capacity) {
        unsigned char c = *p++;
        switch (c) {
            case '\\':
            case '"':
                dest[out++] = '\\';
                dest[out++] = char(c);
                break;
            case '\n':
                dest[out++] = '\\';
                dest[out++] = 'n';
                break;
            case '\r':
                dest[out++] = '\\';
                dest[out++] = 'r';
                break;
            case '\t':
                dest[out++] = '\\';
                dest[out++] = 't';
                break;
            default:
                if (c < 0x20) {
                    snprintf(dest + out, capacity - out, "\\u%04x", c);
                    out += 6;
                } else {
                    dest[out++] = char(c);  // UTF-8 and everything else pass through
                }
                break;
        }
    }
    dest[out] = '\0';
}
