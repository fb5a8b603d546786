// Frame BMP dumper and the per-frame dump of work RAM, picture and video.
#include "host/framedump.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/bmp_file.h"
#include "core/util/checksum.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "host/framedump_internal.h"
#include "host/trace_hooks.h"
#include "ppu/ppu.h"

namespace {

// Writes debugging snapshots to disk along two separate paths. Pictures given to frame_bmp_dump
// are copied into the caller's buffer and written from that copy, under settings read once into
// s_bmp. Work RAM, pictures and video memory go through the framedump functions, which write only
// after framedump has filled s_fd and armed it. Both states are plain globals, and framedump_reset
// returns them to their initial values so that the next use reads the environment again.
struct FrameBmpState {
    int32_t read = 0;
    FrameBmpEnv env{};
    int64_t next = -1;   // next numbered frame, -1 off
    // Counts accepted pictures, not console frames: a call turned away for bad arguments does not
    // advance it.
    uint64_t calls = 0;
    int32_t single_done = 0;
};

struct FramedumpState {
    int32_t armed = 0;
    char dir[FRAMEDUMP_DIR_MAX + 1] = {};
    FramedumpEnv env{};
};

FrameBmpState s_bmp;
FramedumpState s_fd;

// Replaces any file of that name. The result of fclose counts too, because buffered bytes may
// reach the disk only then.
bool write_all(const char* path, const void* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0) ok = false;
    return ok;
}

// A frame-dump file name; false when it would be cut.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool dump_path(char (&out)[FRAMEDUMP_PATH_SIZE], const char* format, uint32_t frame) {
    // The format must take the directory first and the frame second. snprintf returns the length
    // it wanted, so 767 characters fit the 768-byte buffer and 768 are refused, the terminator
    // having no room.
    const int n = snprintf(out, sizeof out, format, s_fd.dir, unsigned(frame));
    return n > 0 && size_t(n) < sizeof out;
}
#pragma GCC diagnostic pop

// Both ends belong to the range: 10..12 dumps three frames, and a start beyond the end dumps none.
bool in_range(uint32_t frame) { return s_fd.armed && frame >= s_fd.env.start && frame <= s_fd.env.end; }

}  // namespace

void frame_bmp_dump(uint32_t* dst, int32_t dst_pitch, const uint32_t* src, int32_t width, int32_t height) {
    if (!dst || !src || width < 1 || height < 1 || dst_pitch < width * 4) return;
    // The copy comes before any setting is looked at, so the caller gets its picture even with all
    // dumping off. The 64-bit row index keeps both offsets from overflowing 32 bits.
    for (int64_t y = 0; y < height; ++y)
        memcpy(reinterpret_cast<uint8_t*>(dst) + y * dst_pitch, src + y * width, size_t(width) * 4);

    if (!s_bmp.read) {
        s_bmp.read = 1;
        frame_bmp_env_read(&s_bmp.env);
        // Without a directory next stays -1 and the series is off; a negative start turns it off
        // as well.
        if (s_bmp.env.dir[0]) s_bmp.next = s_bmp.env.start;
    }
    ++s_bmp.calls;
    const FrameBmpEnv& e = s_bmp.env;
    const int64_t now = int64_t(frame_counter);
    const size_t pitch = size_t(dst_pitch);
    if (e.path[0] && strlen(e.path) < FRAME_BMP_PATH_SIZE) {
        if (e.frame < 0) {
            // With no frame chosen the same file is rewritten on calls 60, 120, 180 and so on, so
            // it holds the latest of those pictures.
            if (s_bmp.calls % 60 == 0) bmp_write32_file(e.path, dst, pitch, width, height, true);
        } else if (!s_bmp.single_done && now >= e.frame) {
            // Marked done before the write, so a failed write is not tried again. Testing for "at
            // or past" the frame lets the next call serve a frame that brought no picture.
            s_bmp.single_done = 1;
            bmp_write32_file(e.path, dst, pitch, width, height, true);
        }
    }
    // Numbers are 64-bit so that a step past the end cannot wrap around.
    while (s_bmp.next >= 0 && s_bmp.next <= e.end && now >= s_bmp.next) {
        char path[FRAME_BMP_PATH_SIZE];
        const int n = snprintf(path, sizeof path, "%s/frame_%06lld.bmp", e.dir, static_cast<long long>(s_bmp.next));
        if (n > 0 && size_t(n) < sizeof path) bmp_write32_file(path, dst, pitch, width, height, true);
        // Advances even when the name was too long, or the loop would not end. With start 0, step
        // 60 and a first call at frame 130, the files 000000, 000060 and 000120 all get the
        // current picture and next becomes 180.
        s_bmp.next += e.step;
    }
}

bool framedump(const char* dir) {
    // Exactly 511 characters still fit, so the copy below cannot cut the name. A refusal leaves an
    // earlier arming untouched.
    if (!dir || !*dir || strlen(dir) > FRAMEDUMP_DIR_MAX) {
        fprintf(stderr, "framedump: directory name '%s' is empty or longer than %zu characters; not armed\n",
                dir ? dir : "", FRAMEDUMP_DIR_MAX);
        return false;
    }
    snprintf(s_fd.dir, sizeof s_fd.dir, "%s", dir);
    framedump_env_read(&s_fd.env);
    // Makes only the last folder of the path. The result is ignored because the folder may already
    // exist; if it cannot be made, the later writes fail quietly.
    mkdir(s_fd.dir, 0755);
    s_fd.armed = 1;
    fprintf(stderr, "framedump: writing to '%s' frames %u..%u\n", s_fd.dir, unsigned(s_fd.env.start),
            unsigned(s_fd.env.end));
    return true;
}

void framedump_frame_hook(uint32_t frame, const uint8_t* wram) {
    if (in_range(frame) && wram) framedump_write_wram(frame, wram);
}

// Needs an armed dump but does not test the range; framedump_frame_hook does that, so a direct
// call can write a frame outside it.
void framedump_write_wram(uint32_t frame, const uint8_t* wram) {
    if (!s_fd.armed || !wram) return;
    char path[FRAMEDUMP_PATH_SIZE];
    if (dump_path(path, "%s/frame_%06u.json", frame)) {
        char text[160];
        const int n = snprintf(text, sizeof text, "{\n  \"frame\": %u,\n  \"wram_size\": %u,\n  \"crc32_wram\": \"0x%08X\"\n}\n",
                               unsigned(frame), unsigned(SNES_WRAM_SIZE), unsigned(crc32(wram, SNES_WRAM_SIZE)));
        // The text stays under 100 characters even with ten-digit numbers, so n needs no check
        // against the buffer.
        write_all(path, text, size_t(n));
    }
    if (dump_path(path, "%s/frame_%06u_wram.bin", frame)) write_all(path, wram, SNES_WRAM_SIZE);
}

void framedump_write_bmp(uint32_t frame, const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    if (!s_fd.env.pixels || !in_range(frame) || width < 1 || width > 16384 || height < 1 || height > 16384) return;
    if (!pixels || int64_t(pitch) < int64_t(width) * 4) return;
    char path[FRAMEDUMP_PATH_SIZE];
    if (dump_path(path, "%s/frame_%06u.bmp", frame)) bmp_write32_file(path, pixels, size_t(pitch), width, height, true);
}

void framedump_write_video(uint32_t frame, const Ppu* ppu) {
    // Needs the pixels switch as well as the video one. The video switch is asked last, so its
    // environment variable is read only once a frame is otherwise due.
    if (!s_fd.env.pixels || !ppu || !in_range(frame) || !framedump_video_enabled()) return;
    char path[FRAMEDUMP_PATH_SIZE];
    if (dump_path(path, "%s/frame_%06u_vram.bin", frame)) write_all(path, ppu_vram(ppu), 65536);
    if (dump_path(path, "%s/frame_%06u_cgram.bin", frame)) write_all(path, ppu_cgram(ppu), 512);
    if (!dump_path(path, "%s/frame_%06u_ppu.json", frame)) return;
    const PpuRegs& r = *ppu_regs(ppu);
    // Packs three registers into one number, the first lowest: for 0x33, 0x02 and 0x01 the value
    // is 0x010233, printed as 66099.
    const unsigned windowsel = unsigned(r.w12sel) | unsigned(r.w34sel) << 8 | unsigned(r.wobjsel) << 16;
    char text[640];
    const int n = snprintf(
        text, sizeof text,
        "{\"frame\":%u,\"bgmode\":%u,\"bg_tile_address\":%u,\"bg_maps\":[%u,%u,%u,%u],"
        "\"hscroll\":[%u,%u,%u,%u],\"vscroll\":[%u,%u,%u,%u],\"screen_enabled\":[%u,%u],"
        "\"screen_windowed\":[%u,%u],\"cgadsub\":%u,\"cgwsel\":%u,\"fixed_color\":%u,\"windowsel\":%u,"
        "\"window_positions\":[%u,%u,%u,%u]}\n",
        unsigned(frame), unsigned(r.bgmode), unsigned(r.bg12nba) | unsigned(r.bg34nba) << 8, unsigned(r.bgsc[0]),
        unsigned(r.bgsc[1]), unsigned(r.bgsc[2]), unsigned(r.bgsc[3]), unsigned(r.bg_hofs[0]),
        unsigned(r.bg_hofs[1]), unsigned(r.bg_hofs[2]), unsigned(r.bg_hofs[3]), unsigned(r.bg_vofs[0]),
        unsigned(r.bg_vofs[1]), unsigned(r.bg_vofs[2]), unsigned(r.bg_vofs[3]), unsigned(r.tm), unsigned(r.ts),
        unsigned(r.tmw), unsigned(r.tsw), unsigned(r.cgadsub), unsigned(r.cgwsel), unsigned(r.coldata), windowsel,
        unsigned(r.wh[0]), unsigned(r.wh[1]), unsigned(r.wh[2]), unsigned(r.wh[3]));
    // A text that did not fit is dropped whole, so no cut JSON is written.
    if (n > 0 && size_t(n) < sizeof text) write_all(path, text, size_t(n));
}

void framedump_info(FramedumpInfo* out) {
    if (out) *out = {s_fd.armed, s_fd.env.pixels, s_fd.env.start, s_fd.env.end};
}

void framedump_reset() {
    s_bmp = FrameBmpState{};
    s_fd = FramedumpState{};
    framedump_diag_reset();
}
