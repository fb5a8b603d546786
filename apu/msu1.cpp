// MSU-1 set-up from the environment, the registers at $2000-$2007, the data
// file and track selection. The pack search is in msu1_pack.cpp, the track
// stream in msu1_stream.cpp.
#include "apu/msu1.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "apu/apu_internal.h"
#include "core/util/audio_lock.h"
#include "apu/msu1_internal.h"
#include "core/util/file_io.h"
#include "core/util/env_switch.h"

Msu1 g_msu1;

namespace {

constexpr char MSU1_ID[] = "S-MSU1";
constexpr uint8_t MSU1_REVISION = 1;
// Neither the data file nor a track is loaded whole; the limit only keeps
// the open from refusing large packs.
constexpr uint64_t MSU1_FILE_LIMIT = UINT64_MAX;

struct Lock {
    Lock() { audio_lock(); }
    ~Lock() { audio_unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

bool is_keyword(const char* v) {
    return strcmp(v, "1") == 0 || strcasecmp(v, "true") == 0 || strcasecmp(v, "on") == 0 ||
           strcasecmp(v, "auto") == 0;
}

void announce() {
    printf("[MSU-1] enabled: base='%s'\n", g_msu1.base_known ? g_msu1.base : "(awaiting ROM path)");
    fflush(stdout);
}

FILE* open_pack_file(const char* path) { return file_fopen_regular(path, MSU1_FILE_LIMIT, nullptr, nullptr, 0); }

// The data file, opened on the first access that needs it.
FILE* data_file() {
    Msu1& m = g_msu1;
    if (!m.data && !m.data_tried) {
        m.data_tried = 1;
        char path[MSU1_BASE_MAX + 8];
        snprintf(path, sizeof path, "%.1023s.msu", m.base);
        m.data = open_pack_file(path);
    }
    return m.data;
}

void close_track() {
    Msu1& m = g_msu1;
    if (m.track_file) fclose(m.track_file);
    m.track_file = nullptr;
}

void select_track(uint16_t track) {
    Msu1& m = g_msu1;
    m.track = track;
    close_track();
    m.playing = 0;
    m.track_missing = 0;
    m.position = 0.0;
    m.carried = 0;
    m.data_offset = 0;
    m.loop_point = 0;
    char path[MSU1_RESOLVED_PATH];
    if (m.resolver) {
        path[0] = 0;
        path[sizeof path - 1] = 1;  // a resolver that fills every byte leaves no terminator
        const bool ok = m.resolver(m.resolver_user, m.base, track, path, sizeof path);
        if (!ok || path[0] == 0 || memchr(path, 0, sizeof path) == nullptr) {
            m.track_missing = 1;
            return;
        }
    } else {
        snprintf(path, sizeof path, "%.1023s-%u.pcm", m.base, static_cast<unsigned>(track));
    }
    m.track_file = open_pack_file(path);
    if (!m.track_file) {
        m.track_missing = 1;
        return;
    }
    uint8_t h[8];
    if (fread(h, 1, sizeof h, m.track_file) == sizeof h && memcmp(h, "MSU1", 4) == 0) {
        m.data_offset = 8;
        m.loop_point = static_cast<uint32_t>(h[4] | h[5] << 8 | h[6] << 16) | static_cast<uint32_t>(h[7]) << 24;
    } else {
        rewind(m.track_file);
    }
}

uint8_t status() {
    const Msu1& m = g_msu1;
    return static_cast<uint8_t>(MSU1_REVISION | m.track_missing << 3 | m.playing << 4 | m.repeat << 5);
}

}  // namespace

int msu1_init() {
    Msu1& m = g_msu1;
    // Files of an earlier set-up are closed, not lost with the record.
    if (m.data) fclose(m.data);
    close_track();
    free(m.source);
    m = Msu1{};
    m.volume = 255;
    const char* v = apu_env_msu1();
    if (!v || !*v) return 0;
    m.configured = 1;
    if (is_keyword(v)) {
        m.awaiting_path = 1;
    } else {
        const size_t n = strlen(v);
        if (n > MSU1_BASE_MAX) {
            // A cut base would name some other file; refuse it instead.
            printf("[MSU-1] base path too long (%zu characters, at most %zu); MSU-1 stays off\n", n, MSU1_BASE_MAX);
            fflush(stdout);
            return 0;
        }
        memcpy(m.base, v, n + 1);
        m.base_known = 1;
        msu1_autodetect(m.base, sizeof m.base);
    }
    announce();
    return 0;
}

bool msu1_active() { return g_msu1.configured && g_msu1.base_known; }

uint8_t msu1_read(uint16_t address) {
    Lock lock;
    if (!msu1_active()) return 0;
    const unsigned reg = address & 7;
    if (reg == 0) return status();
    if (reg == 1) {
        FILE* f = data_file();
        if (!f) return 0;
        const int c = fgetc(f);
        return c == EOF ? 0 : static_cast<uint8_t>(c);
    }
    return static_cast<uint8_t>(MSU1_ID[reg - 2]);
}

void msu1_write(uint16_t address, uint8_t value) {
    Lock lock;
    if (!msu1_active()) return;
    Msu1& m = g_msu1;
    switch (address & 7) {
    case 0: case 1: case 2: m.seek[address & 7] = value; break;
    case 3: {
        m.seek[3] = value;
        FILE* f = data_file();
        if (!f) break;
        const uint32_t off = static_cast<uint32_t>(m.seek[0] | m.seek[1] << 8 | m.seek[2] << 16) |
                             static_cast<uint32_t>(m.seek[3]) << 24;
        // Past the end is allowed: the reads that follow answer 0.
        fseeko(f, static_cast<off_t>(off), SEEK_SET);
        break;
    }
    case 4: m.track_low = value; break;
    case 5: select_track(static_cast<uint16_t>(value << 8 | m.track_low)); break;
    case 6: m.volume = value; break;
    default:
        m.repeat = (value >> 1) & 1;
        m.playing = (value & 1) && m.track_file && !m.track_missing ? 1 : 0;
        break;
    }
}

void msu1_set_rom_path(const char* image_path) {
    Lock lock;
    Msu1& m = g_msu1;
    if (!m.configured || !m.awaiting_path || m.base_known || !image_path || !*image_path) return;
    const size_t n = strlen(image_path);
    if (n > MSU1_BASE_MAX) {
        printf("[MSU-1] image path too long for a pack base (%zu characters, at most %zu)\n", n, MSU1_BASE_MAX);
        fflush(stdout);
        return;
    }
    memcpy(m.base, image_path, n + 1);
    // The extension is the last '.' after the last directory separator.
    size_t sep = 0;  // one past the last separator
    size_t dot = 0;  // one past the last '.'
    for (size_t i = 0; i < n; ++i) {
        if (m.base[i] == '/' || m.base[i] == '\\') sep = i + 1;
        if (m.base[i] == '.') dot = i + 1;
    }
    if (dot > sep) m.base[dot - 1] = 0;
    m.base_known = 1;
}

void msu1_set_resolver(Msu1Resolver resolver, void* user) {
    Lock lock;
    g_msu1.resolver = resolver;
    g_msu1.resolver_user = user;
}
