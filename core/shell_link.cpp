/*
 * Keeps one copy of each installed hook table and turns the core_ calls into a test of the
 * matching entry followed by a call through it. Both tables start zeroed, so a call made before an
 * install, or after a null link, finds a null entry: queries then answer 0 and log lines go to
 * standard error.
 */
#include "core/shell_link.h"

#include <cstdarg>
#include <cstdio>

namespace {
struct {
    CoreTraceLink trace;
    CoreModsLink mods;
} s_shell = {};
}  // namespace

void core_set_trace_link(const CoreTraceLink* link) { s_shell.trace = link ? *link : CoreTraceLink{}; }
void core_set_mods_link(const CoreModsLink* link) { s_shell.mods = link ? *link : CoreModsLink{}; }

void core_trace_dma_line(uint8_t channel, uint8_t direction, uint8_t bank, uint16_t address, uint8_t b_register,
                         uint16_t count) {
    if (s_shell.trace.dma_line) s_shell.trace.dma_line(channel, direction, bank, address, b_register, count);
}
void core_trace_frame(uint32_t frame) {
    if (s_shell.trace.frame) s_shell.trace.frame(frame);
}
void core_trace_interp(uint8_t in_nmi) {
    if (s_shell.trace.interp) s_shell.trace.interp(in_nmi);
}
void core_trace_framedump(uint32_t frame, const uint8_t* wram) {
    if (s_shell.trace.framedump) s_shell.trace.framedump(frame, wram);
}
// The line is built in a 1024-byte stack buffer, so text past 1023 characters is cut. The hook's
// pointer is valid only during the call.
void core_host_log(const char* format, ...) {
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    if (s_shell.trace.log_line) s_shell.trace.log_line(line);
    else std::fprintf(stderr, "%s\n", line);
}
void core_mods_run_frame_callbacks() {
    if (s_shell.mods.run_frame_callbacks) s_shell.mods.run_frame_callbacks();
}
int core_mods_intercept_apu_write(uint16_t addr, uint8_t value) {
    return s_shell.mods.intercept_apu_write ? s_shell.mods.intercept_apu_write(addr, value) : 0;
}
uint32_t core_mods_requested_sram_size() {
    return s_shell.mods.requested_sram_size ? s_shell.mods.requested_sram_size() : 0;
}
