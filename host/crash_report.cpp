// Crash report members. Every string value goes through json_escape into a
// fixed buffer, so no value can break the report's line structure. The
// copier that files a finished report is in crash_report_copy.cpp.
#include <link.h>
#include <sys/utsname.h>

#include <cstring>

#include <SDL3/SDL.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "host/host_internal.h"
#include "host/host_log.h"

namespace {

// The processor's brand string from the extended CPUID leaves, or "" where
// they do not exist.
void cpu_brand(char out[49]) {
    // Set first, so the early return below and builds for other processors still hand back a valid
    // empty string.
    out[0] = '\0';
#if defined(__x86_64__) || defined(__i386__)
    // The brand string spans three leaves, 0x80000002 to 0x80000004, so the highest extended leaf
    // must reach the last of them before any is read.
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000004u) return;
    uint32_t regs[12];
    for (uint32_t leaf = 0; leaf < 3; ++leaf) {
        uint32_t* r = regs + 4 * leaf;
        __cpuid(0x80000002u + leaf, r[0], r[1], r[2], r[3]);
    }
    // Three leaves of four 4-byte registers give 48 bytes of text; the 49th byte of `out` holds
    // the terminator.
    std::memcpy(out, regs, 48);
    out[48] = '\0';
#endif
}

// Like the other writers here, ends its member with a comma, so the caller must put another member
// after it.
void write_build(FILE* out, const HostReport& r) {
    char game[128];
    char version[128];
    json_escape(r.game, game, sizeof game);
    json_escape(r.version, version, sizeof version);
    fprintf(out, "  \"build\": {\"game\": \"%s\", \"version\": \"%s\", \"pe_timestamp\": %u},\n",
            game, version, 0u);
}

void write_os(FILE* out) {
    char brand_raw[49];
    char brand[128];
    cpu_brand(brand_raw);
    json_escape(brand_raw, brand, sizeof brand);
    utsname u;
    // If uname fails, the member is still written, but without version and arch.
    if (uname(&u) == 0) {
        char sys[128];
        char rel[128];
        char mach[128];
        json_escape(u.sysname, sys, sizeof sys);
        json_escape(u.release, rel, sizeof rel);
        json_escape(u.machine, mach, sizeof mach);
        fprintf(out,
                "  \"os\": {\"platform\": \"%s\", \"version\": \"%s\", \"arch\": \"%s\", "
                "\"cpu_brand\": \"%s\"},\n",
                sys, rel, mach, brand);
    } else {
        fprintf(out, "  \"os\": {\"platform\": \"posix\", \"cpu_brand\": \"%s\"},\n", brand);
    }
}

void write_sdl(FILE* out) {
    // SDL packs its version as major * 1000000 + minor * 1000 + micro, so 3002010 is printed below
    // as 3.2.10.
    const int linked = SDL_GetVersion();
    const char* video = SDL_GetCurrentVideoDriver();
    const char* audio = SDL_GetCurrentAudioDriver();
    char video_esc[64];
    char audio_esc[64];
    // SDL returns null for a driver whose subsystem is not initialised, and "%s" must not be given
    // null.
    json_escape(video ? video : "(none)", video_esc, sizeof video_esc);
    json_escape(audio ? audio : "(none)", audio_esc, sizeof audio_esc);
    fprintf(out,
            "  \"sdl\": {\"compiled\": \"%u.%u.%u\", \"linked\": \"%u.%u.%u\", "
            "\"video_driver\": \"%s\", \"audio_driver\": \"%s\"},\n",
            unsigned(SDL_MAJOR_VERSION), unsigned(SDL_MINOR_VERSION), unsigned(SDL_MICRO_VERSION),
            unsigned(linked / 1000000), unsigned((linked / 1000) % 1000), unsigned(linked % 1000),
            video_esc, audio_esc);
}

// Carries the output and the comma state through the void pointer of dl_iterate_phdr.
struct ModuleWalk {
    FILE* out;
    bool first;
};

// Called by dl_iterate_phdr for each loaded object; returning nonzero would end the walk early.
int write_module(dl_phdr_info* info, size_t, void* data) {
    ModuleWalk* w = static_cast<ModuleWalk*>(data);
    const char* path = (info->dlpi_name && info->dlpi_name[0]) ? info->dlpi_name : "(main)";
    char path_esc[1024];
    json_escape(path, path_esc, sizeof path_esc);
    // The comma goes before each entry but the first, which leaves none trailing before the
    // closing bracket.
    fprintf(w->out, "%s\n    {\"base\": %llu, \"path\": \"%s\"}", w->first ? "" : ",",
            static_cast<unsigned long long>(info->dlpi_addr), path_esc);
    w->first = false;
    return 0;
}

void write_modules(FILE* out) {
    fputs("  \"modules\": [", out);
    ModuleWalk walk{out, true};
    dl_iterate_phdr(write_module, &walk);
    fputs("\n  ],\n", out);
}

// Under the mutex, so that the breadcrumbs and the fatal text form one
// consistent snapshot even while other threads log.
void write_breadcrumbs_and_fatal(FILE* out, HostReport& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    // Until the ring has filled, only the first `write_index` slots hold events.
    const uint32_t count = r.write_index < HOST_LOG_RING_SIZE ? r.write_index : HOST_LOG_RING_SIZE;
    fprintf(out, "  \"breadcrumbs\": {\"write_idx\": %u, \"events\": [", r.write_index);
    for (uint32_t i = 0; i < count; ++i) {
        // Walks from oldest to newest. With a ring of 4 and a write index of 6, count is 4 and the
        // slots read are 2, 3, 0, 1.
        const Breadcrumb& b = r.ring[(r.write_index - count + i) % HOST_LOG_RING_SIZE];
        char msg[384];
        json_escape(b.msg, msg, sizeof msg);
        fprintf(out, "%s\n    {\"t_ms\": %u, \"msg\": \"%s\"}", i == 0 ? "" : ",", b.t_ms, msg);
    }
    fputs("\n  ]},\n", out);
    // The member is left out entirely when no fatal error was recorded.
    if (r.fatal.load()) {
        char text[1024];
        json_escape(r.fatal_text, text, sizeof text);
        fprintf(out, "  \"fatal\": \"%s\",\n", text);
    }
}

}  // namespace

// Must not be called with the report's mutex held, since the breadcrumb step locks it and
// std::mutex is not recursive. Writes members only; the enclosing braces are left to the caller.
void host_report_write(FILE* out) {
    if (!out) return;
    HostReport& r = *host_report_state();
    write_build(out, r);
    write_os(out);
    write_sdl(out);
    write_modules(out);
    write_breadcrumbs_and_fatal(out, r);
}

// Writes fixed members marked as disabled, with no data gathered.
void host_report_write_probes(FILE* out) {
    if (!out) return;
    fputs("  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n", out);
    fputs("  \"wram_probes\": {\"disabled\":true},\n", out);
    fputs("  \"dma_events\": {\"disabled\":true,\"events\":[]},\n", out);
}
