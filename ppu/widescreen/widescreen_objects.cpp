// The game's widescreen renderer, object side: the hook at the game's
// object and spawn routines (it widens where enemies are created and
// records the objects the game draws), the margin split, the end of the
// object pass with its pan rule and the object log.
#include <cstdio>
#include <cstdlib>

#include "core/cpu_regs.h"
#include "core/frame_marks.h"
#include "core/util/env_switch.h"
#include "ppu/widescreen/widescreen_internal.h"

namespace {

// log_read turns true at the first request even if no file opens, so a failed open is not retried.
struct {
    bool log_read;
    FILE* log;
} s_obj;

// The work RAM the hook's registers carry, else the console's (null
// before boot).
uint8_t* live_wram(const CpuRegs* r) {
    if (r && r->ram) return r->ram;
    return g_cpu.ram;
}

// A bank-0 direct-page word that lies in the low 8 KiB of work RAM (both
// bytes, the address wrapping at 16 bits): its work-RAM index, or -1.
int32_t dp_word(uint32_t d, uint32_t n) {
    const uint32_t a = (d + n) & 0xFFFF;
    if (a >= 0x2000 || ((a + 1) & 0xFFFF) >= 0x2000) return -1;
    return int32_t(a);
}

// Neither helper checks or wraps i: the caller keeps i and i + 1 inside work RAM.
uint16_t get16(const uint8_t* w, uint32_t i) { return uint16_t(w[i] | w[i + 1] << 8); }
void put16(uint8_t* w, uint32_t i, uint32_t v) {
    w[i] = uint8_t(v);
    w[i + 1] = uint8_t(v >> 8);
}

// Two for each started block of 16 columns, as a level map row holds two bytes per block: 40
// columns give 3 blocks, so 6.
uint32_t ceil16x2(int v) { return v > 0 ? 2 * uint32_t((v + 15) / 16) : 0; }

// Moves two bounds apart: the word at D + 0x46 drops by the left margin but not below 0, the word
// at D + 0x14 rises by the right margin. All three words are located before the first write, so an
// unsuitable direct page changes nothing.
void spawn_bounds(CpuRegs* r, uint8_t* w) {
    if (((r->D + 0xD1) & 0xFFFF) >= 0x2000) return;
    const int32_t i46 = dp_word(r->D, 0x46), i14 = dp_word(r->D, 0x14), id0 = dp_word(r->D, 0xD0);
    if (i46 < 0 || i14 < 0 || id0 < 0) return;
    int left = 0, right = 0;
    widescreen_split_margin(ws_track().enemy_margin, &left, &right);
    const int32_t v46 = get16(w, uint32_t(i46)) - int32_t(ceil16x2(left));
    put16(w, uint32_t(i46), uint32_t(v46 < 0 ? 0 : v46));
    const int32_t old = get16(w, uint32_t(i14));
    const int32_t limit = int32_t(get16(w, uint32_t(id0))) - 2;
    // A bound already at the limit stays, since the clamp below could lower it. With limit 98, old
    // value 94 and 40 columns on the right, 94 + 6 stops at 98.
    if (old >= limit) return;
    const int32_t raised = old + int32_t(ceil16x2(right));
    put16(w, uint32_t(i14), uint32_t(raised >= limit ? limit : raised));
}

// Adds the right margin, rounded up to 16 (40 becomes 48), to the WS_SPAWN_X word and remembers
// the amount. A non-zero camera_shift means it is already added; the hook's 0xB69F case takes it
// off again.
void camera_shift_apply(CpuRegs* r, uint8_t* w) {
    WideTrack& t = ws_track();
    if (t.enemy_margin <= 0 || t.camera_shift != 0 || r->DB != 0x7E || get16(w, WS_SPAWN_GATE) == 0) return;
    int left = 0, right = 0;
    widescreen_split_margin(t.enemy_margin, &left, &right);
    t.camera_shift = (right + 15) & ~15;
    if (t.camera_shift) put16(w, WS_SPAWN_X, uint32_t(get16(w, WS_SPAWN_X) + t.camera_shift));
}

FILE* object_log() {
    if (!s_obj.log_read) {
        s_obj.log_read = true;
        const char* path = ppu_env_wide_objlog();
        if (path && *path) {
            s_obj.log = std::fopen(path, "w");
            if (!s_obj.log) std::fprintf(stderr, "[widescreen] cannot open object log %s\n", path);
        }
    }
    return s_obj.log;
}

// Writes one line per run of neighbouring objects with the same id, with the box around the run;
// x1 and y1 are exclusive.
void write_log(const uint8_t* w) {
    FILE* f = object_log();
    if (!f) return;
    const WideTrack& t = ws_track();
    int left = 0, right = 0;
    if (t.picture_extra > 0) widescreen_split_margin(t.picture_extra, &left, &right);
    const uint32_t frame = frame_counter;
    for (uint32_t a = 0; a < t.published_count;) {
        const WideObject& first = t.published[a];
        int x0 = first.x, x1 = first.x + first.size, y0 = first.y, y1 = first.y + first.size;
        uint32_t b = a + 1;
        for (; b < t.published_count && t.published[b].id == first.id; ++b) {
            const WideObject& o = t.published[b];
            if (o.x < x0) x0 = o.x;
            if (o.x + o.size > x1) x1 = o.x + o.size;
            if (o.y < y0) y0 = o.y;
            if (o.y + o.size > y1) y1 = o.y + o.size;
        }
        const unsigned extra = w ? get16(w, (uint32_t(first.id) + 4) & 0xFFFF) : 0;
        std::fprintf(f, "%d %04x %d %d %d %d %d %u %d %d\n", int(frame), unsigned(first.id), x0, x1, y0, y1,
                     int(first.anchored), extra, left, right);
        a = b;
    }
    std::fflush(f);
}

// Gives each run of equal id and anchored state one pan, from the centre of its on-screen members;
// off-screen members get it too. Two 16-pixel objects at x 160 and 176 span 160 to 192, centre
// 176, pan 42. Unanchored or wholly off-screen runs get 0.
void apply_pan() {
    WideTrack& t = ws_track();
    for (uint32_t a = 0; a < t.published_count;) {
        const WideObject& first = t.published[a];
        uint32_t b = a;
        int x0 = 0, x1 = 0, seen = 0;
        for (; b < t.published_count && t.published[b].id == first.id && t.published[b].anchored == first.anchored;
             ++b) {
            const WideObject& o = t.published[b];
            if (!o.on_screen) continue;
            if (!seen || o.x < x0) x0 = o.x;
            if (!seen || o.x + o.size > x1) x1 = o.x + o.size;
            seen = 1;
        }
        const int pan = seen && first.anchored ? widescreen_pan((x0 + x1) / 2) : 0;
        for (uint32_t k = a; k < b; ++k) t.published[k].pan = int8_t(pan);
        a = b;
    }
}

void end_object_pass(const CpuRegs* r) {
    WideTrack& t = ws_track();
    t.published_count = t.pending_count;
    for (uint32_t i = 0; i < t.pending_count; ++i) t.published[i] = t.pending[i];
    // Empties the list for the next pass; the log and the pan work on the published copy.
    t.pending_count = 0;
    write_log(live_wram(r));
    apply_pan();
}

}  // namespace

// Within 16 columns of the centre the pan is 0, from 64 on it is full, and between them it grows
// linearly: c = 100 is 28 away, so 12 * 64 / 48 = 16 and the result is -16.
int widescreen_pan(int c) {
    const int e = c < 128 ? 128 - c : c - 128;
    int pan = 64;
    if (e <= 16) pan = 0;
    else if (e <= 63) pan = (e - 16) * 64 / 48;
    return c < 128 ? -pan : pan;
}

int32_t widescreen_peek8(uint32_t address) {
    const uint32_t bank = (address >> 16) & 0xFF, off = address & 0xFFFF;
    // Tested first because these banks have bit 6 set and would otherwise be read from the image.
    if (bank == 0x7E || bank == 0x7F) {
        const uint8_t* w = live_wram(nullptr);
        return w ? w[(bank & 1) << 16 | off] : -1;
    }
    if (!(bank & 0x40) && off < 0x2000) {
        const uint8_t* w = live_wram(nullptr);
        return w ? w[off] : -1;
    }
    if (!(bank & 0x40) && off < 0x8000) return -1;
    const WideTrack& t = ws_track();
    const uint32_t o = address & 0x3FFFFF;
    if (!t.image || o >= t.image_size) return -1;
    return t.image[o];
}

int32_t widescreen_peek16(uint32_t address) {
    const int32_t lo = widescreen_peek8(address);
    if (lo < 0) return -1;
    // The high byte wraps inside the bank: $7E:FFFF is completed from $7E:0000.
    const int32_t hi = widescreen_peek8((address & 0xFF0000) | ((address + 1) & 0xFFFF));
    if (hi < 0) return -1;
    return lo | hi << 8;
}

// Shares 2 * margin columns between the sides so the widened view stays within the camera limits;
// left and right add up to that total. With margin 40 and limits 0 to 1000, camera 500 gives 40
// and 40, camera 10 gives 10 and 70, camera 1000 gives 80 and 0.
void widescreen_split_margin(int margin, int* left, int* right) {
    const int d = 2 * margin;
    const uint8_t* w = live_wram(nullptr);
    const int lo = w ? get16(w, WS_CAMERA_LO) : 0, hi = w ? get16(w, WS_CAMERA_HI) : 0;
    const int cam = w ? get16(w, WS_CAMERA_X) : 0;
    if (lo > hi) {
        *left = margin;
        *right = margin;
        return;
    }
    int edge = 0;
    // The camera's range is narrower than the extra columns, so the view is centred on it and the
    // split follows the camera: limits 0 and 40, margin 40 and camera 10 give edge -20, left 30,
    // right 50.
    if (hi - d < lo) {
        edge = (lo + hi - d) / 2;
    } else {
        edge = cam - margin;
        if (edge < lo) edge = lo;
        if (edge > hi - d) edge = hi - d;
    }
    int l = cam - edge;
    if (l < 0) l = 0;
    if (l > d) l = d;
    *left = l;
    *right = d - l;
}

// Rebuilds one object from the game's direct page and appends it to pending. It needs a 16-bit
// accumulator and 8-bit index registers, and drops the object if the list is full or a needed
// value cannot be read.
void widescreen_record_object(CpuRegs* r, int large) {
    WideTrack& t = ws_track();
    if (r->m || !r->x || t.pending_count >= WS_MAX_OBJECTS) return;
    const uint32_t d = r->D;
    auto dp8 = [d](uint32_t n) { return widescreen_peek8((d + n) & 0xFFFF); };
    auto dp16 = [d](uint32_t n) { return widescreen_peek16((d + n) & 0xFFFF); };
    const int32_t bank = dp8(155), ptr = dp16(153);
    if (bank < 0 || ptr < 0) return;
    const uint32_t frame = uint32_t(bank) << 16 | uint32_t(ptr);
    const int32_t fx = widescreen_peek16(frame);
    const int32_t fy = widescreen_peek16((frame & 0xFF0000) | ((frame + 2) & 0xFFFF));
    const int32_t vflip = dp8(178), hflip = dp8(175), slot = dp8(168), yadj = dp8(140);
    const int32_t x = dp16(180), y = dp16(182), g = dp16(147), attr = dp16(177), id = dp16(124);
    if (fx < 0 || fy < 0 || vflip < 0 || hflip < 0 || slot < 0 || yadj < 0 || x < 0 || y < 0 || g < 0 || attr < 0 ||
        id < 0)
        return;
    const uint32_t db = uint32_t(r->DB) << 16;
    const int32_t flags = widescreen_peek8(db | ((uint32_t(id) + 9) & 0xFFFF));
    const int size = large ? 16 : 8;
    const uint32_t table = large ? (uint32_t(2 * g) & 0xFF) + 0xACFD : uint32_t(2 * g) + 0xADFD;
    const int32_t tile = widescreen_peek16(db | (table & 0xFFFF));
    if (tile < 0) return;
    // A flipped object is mirrored about its origin: with x 100, fx 8 and size 16 it starts at 76
    // instead of 108. The 16-bit cast turns wrapped positions into negative ones.
    const int sx = int16_t(hflip ? x - fx - size : x + fx);
    const int sy = int16_t((vflip & 0x80) ? y - fy - size - 1 : y + fy);
    WideObject& o = t.pending[t.pending_count++];
    o.x = int16_t(sx);
    o.y = int16_t(sy - yadj);
    o.tile = uint16_t(attr | tile);
    o.id = uint16_t(id);
    o.size = uint8_t(size);
    o.oam_slot = uint8_t(slot);
    // Tested on sy before yadj is subtracted, unlike the stored y.
    o.on_screen = sy >= 1 - size && sy <= (large ? 238 : 223) && sx >= 1 - size && sx <= 255;
    o.anchored = flags >= 0 && (flags & 0x40) ? 1 : 0;
    o.pan = 0;
}

void widescreen_object_hook(CpuRegs* r, uint32_t pc) {
    if (!r) return;
    WideTrack& t = ws_track();
    uint8_t* w = live_wram(r);
    if (!w) return;
    const bool margin = t.enemy_margin > 0;
    // The mask folds bank $C0 and bank 0 onto the same cases, as the hook is registered in both.
    switch (pc & 0x3FFFFF) {
    case 0xB69F:
        if (t.camera_shift) {
            put16(w, WS_SPAWN_X, uint32_t(get16(w, WS_SPAWN_X) - t.camera_shift));
            t.camera_shift = 0;
        }
        break;
    case 0xB915:
        if (margin) spawn_bounds(r, w);
        break;
    case 0xBB98:
        if (t.camera_shift) {
            const int32_t i = dp_word(r->D, 0x88);
            if (i >= 0) put16(w, uint32_t(i), uint32_t(get16(w, uint32_t(i)) + t.camera_shift));
        }
        break;
    case 0xA5CF:
        if (margin && !r->m) {
            int left = 0, right = 0;
            widescreen_split_margin(t.enemy_margin, &left, &right);
            r->A = uint16_t(r->A + left);
        }
        break;
    case 0xB618:
        camera_shift_apply(r, w);
        break;
    case 0xA5C2:
        if (margin && !r->m) {
            int left = 0, right = 0;
            widescreen_split_margin(t.enemy_margin, &left, &right);
            const uint32_t i = (uint32_t(r->D) + 0x14) & 0x1FFF;
            put16(w, i, uint32_t(get16(w, i) + right));
        }
        break;
    case 0xA727:
        if (t.enabled) widescreen_record_object(r, 1);
        break;
    case 0xA7AE:
        if (t.enabled) widescreen_record_object(r, 0);
        break;
    case 0xA033:
        if (t.enabled) end_object_pass(r);
        break;
    default: break;
    }
}
