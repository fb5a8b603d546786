// The game's widescreen renderer, tracking side: the settings and entry
// points, the per-line snapshots of the replay pass with their VRAM copies,
// and the per-frame decision whether the picture shows the level and with
// which map. Everything is copied, so composition later reads one
// consistent picture of the frame.
#include <cstring>

#include "ppu/widescreen/widescreen_internal.h"

#include "core/cpu_regs.h"
#include "core/run/frame_runner.h"
#include "cpu/pre_opcode_hooks.h"
#include "cpu/routine.h"

namespace {

// Zero-initialised, so at start nothing is enabled, no map is saved and no VRAM copy counts as
// valid.
WideTrack s_track;

// These must match the cases of widescreen_object_hook: the interpreter reaches a case only
// through its row here.
constexpr uint32_t k_hook_pcs[] = {0xA727, 0xA7AE, 0xA033, 0xB915, 0xA5C2, 0xA5CF, 0xB618, 0xB69F, 0xBB98};
// Indices into lines, counted from 0. Each is sampled at 8 columns, so a probe has at most 56
// samples.
constexpr int k_probe_lines[] = {8, 40, 72, 104, 136, 168, 200};

void snapshot_line(const Ppu* p, WideLine* l, uint8_t slot) {
    const PpuRegs& r = p->regs;
    l->inidisp = r.inidisp;
    l->obsel = r.obsel;
    l->bgmode = r.bgmode;
    l->mosaic = r.mosaic;
    l->setini = r.setini;
    l->oamaddl = r.oamaddl;
    l->oamaddh = r.oamaddh;
    std::memcpy(l->bgsc, r.bgsc, 4);
    l->pad0 = 0;
    l->nba = uint16_t(r.bg12nba | r.bg34nba << 8);
    std::memcpy(l->bg_hofs, r.bg_hofs, sizeof l->bg_hofs);
    std::memcpy(l->bg_vofs, r.bg_vofs, sizeof l->bg_vofs);
    l->coldata = r.coldata;
    l->wsel = uint32_t(r.w12sel) | uint32_t(r.w34sel) << 8 | uint32_t(r.wobjsel) << 16;
    std::memcpy(l->wh, r.wh, 4);
    l->wbglog = r.wbglog;
    l->wobjlog = r.wobjlog;
    l->tm = r.tm;
    l->ts = r.ts;
    l->tmw = r.tmw;
    l->tsw = r.tsw;
    l->cgadsub = r.cgadsub;
    l->cgwsel = r.cgwsel;
    l->vram_slot = slot;
    l->pad1 = 0;
    std::memcpy(l->cgram, p->cgram, sizeof l->cgram);
    std::memcpy(l->oam_low, p->oam_low, sizeof l->oam_low);
    std::memcpy(l->oam_high, p->oam_high, sizeof l->oam_high);
}

// The stamp is stored with the copy, so a later change of VRAM shows by comparing counters instead
// of 64 KiB of data.
void copy_slot(const Ppu* p, int slot) {
    std::memcpy(s_track.vram[slot], p->vram, sizeof s_track.vram[slot]);
    s_track.vram_stamp[slot] = p->vram_changes;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool display_on(const WideLine& l) { return !(l.inidisp & 0x80) && (l.inidisp & 15); }

// Keeps camera_shift, because that amount may still be added in work RAM and the hook must be able
// to subtract it.
void clear_tracking() {
    s_track.published_count = 0;
    s_track.pending_count = 0;
    s_track.frame_ready = 0;
    s_track.lines_recorded = 0;
    s_track.slot0_valid = 0;
    s_track.tracking_valid = 0;
}

// Image bytes [offset, offset + n) exist.
bool image_has(uint64_t offset, uint64_t n) {
    // Subtracting instead of adding offset and n keeps the test free of overflow.
    return s_track.image && offset <= s_track.image_size && n <= s_track.image_size - offset;
}
uint32_t image16(uint64_t o) { return uint32_t(s_track.image[o] | s_track.image[o + 1] << 8); }
uint32_t image24(uint64_t o) { return image16(o) | uint32_t(s_track.image[o + 2]) << 16; }

// The geometry the level header of the level in the work-RAM copy gives;
// false when something of it lies outside the image or makes no sense.
bool fresh_geometry(LevelGeometry* g) {
    *g = LevelGeometry{};
    if (!s_track.image) return false;
    const uint32_t level = ws_wram16(s_track.wram, WS_LEVEL_NUMBER);
    if (level > 15) return false;
    // The table of 3-byte pointers starts at 855: level 2 uses bytes 861 to 863, so 864 bytes must
    // exist.
    if (!image_has(0, 858 + 3 * uint64_t(level))) return false;
    const uint64_t h = image24(855 + 3 * uint64_t(level)) & 0x3FFFFF;
    if (!image_has(h, 50)) return false;
    g->map_stride = image16(h + 18);
    g->map_rows = image16(h + 20);
    g->tile_table = image24(h + 15) & 0x3FFFFF;
    g->map = s_track.wram + WS_LEVEL_MAP;
    // Rows hold two-byte entries, so the stride must be even. The size limit keeps the map inside
    // its 64 KiB of work RAM and lets save_fresh copy it whole.
    return g->map_stride != 0 && (g->map_stride & 1) == 0 && g->map_rows != 0 &&
           uint64_t(g->map_stride) * g->map_rows <= WS_MAP_BYTES && g->tile_table < s_track.image_size;
}

void probe(int* m, int* n) {
    *m = 0;
    *n = 0;
    widescreen_probe_level_view(m, n);
}

// Half is enough: 10 of 20 passes, 9 of 20 fails.
bool fits_half(int m, int n) { return n >= WS_MIN_SAMPLES && 2 * m >= n; }

// Step 7 of the frame decision: does the saved map still fit the screen?
void check_saved(bool fresh_probed, int m, int n) {
    // The probe reads current, so the saved map has to be put there first.
    s_track.current = s_track.saved;
    int ms = 0, ns = 0;
    probe(&ms, &ns);
    // With fewer than 20 samples the saved map must match at all of them, and there must be at
    // least 8.
    const bool fits = ns < WS_MIN_SAMPLES ? (ns > 7 && ms == ns) : 2 * ms >= ns;
    if (fits) {
        // Compares the two match rates by cross-multiplying; a tie goes to the fresh map. Fresh 30
        // of 40 against saved 20 of 30 is 900 against 800, so fresh wins.
        if (fresh_probed && fits_half(m, n) && int64_t(ns) * m >= int64_t(n) * ms) {
            s_track.current = s_track.fresh;
        } else {
            // The saved map brings its own camera limits. They go into the frame's work-RAM copy,
            // leaving the game's memory alone.
            put16(s_track.wram + WS_CAMERA_HI, s_track.saved_hi);
            put16(s_track.wram + WS_CAMERA_LO, s_track.saved_lo);
        }
        s_track.widen_level = 1;
        return;
    }
    s_track.current = s_track.fresh;
    if (fresh_probed && fits_half(m, n)) {
        s_track.widen_level = 1;
    } else {
        s_track.tracking_valid = 0;
        s_track.widen_level = 0;
    }
}

// Called only after a perfect match, so a map that is partly wrong never becomes the fallback.
void save_fresh() {
    const LevelGeometry& f = s_track.fresh;
    std::memcpy(s_track.saved_map, f.map, size_t(f.map_stride) * f.map_rows);
    s_track.saved = f;
    s_track.saved.map = s_track.saved_map;
    s_track.saved_hi = ws_wram16(s_track.wram, WS_CAMERA_HI);
    s_track.saved_lo = ws_wram16(s_track.wram, WS_CAMERA_LO);
    s_track.tracking_valid = 1;
    s_track.widen_level = 1;
}

// Chooses the map for this frame. A fresh map matching at every one of at least 20 samples is
// saved and used; at 39 of 40 it must compete with the saved map, or pass the half rule if none is
// valid.
void decide_level() {
    const bool usable = fresh_geometry(&s_track.fresh);
    if (!usable) {
        if (s_track.tracking_valid) {
            check_saved(false, 0, 0);
        } else {
            s_track.current = s_track.fresh;
            s_track.widen_level = 0;
        }
        return;
    }
    s_track.current = s_track.fresh;
    int m = 0, n = 0;
    probe(&m, &n);
    if (n >= WS_MIN_SAMPLES && m == n) save_fresh();
    else if (s_track.tracking_valid) check_saved(true, m, n);
    else s_track.widen_level = fits_half(m, n) ? 1 : 0;
}

}  // namespace

WideTrack& ws_track() { return s_track; }

// The interpreter runs the hook before the instruction at each PC, the
// translated code after its effects; a row the full table refuses is tried
// again at the next registration.
void widescreen_register_hooks() {
    if (s_track.hooks_registered) return;
    bool all = true;
    for (uint32_t pc : k_hook_pcs) {
        // The call stands before && so that a refused row does not stop the later ones from being
        // registered.
        all = interp_add_pre_opcode_hook(0xC00000 | pc, widescreen_object_hook) && all;
        all = interp_add_pre_opcode_hook(pc, widescreen_object_hook) && all;
    }
    pc_hook = widescreen_object_hook;
    s_track.hooks_registered = all;
}

// Only the pointer is kept, so the image must outlive its use here.
void widescreen_set_rom(const uint8_t* image, size_t size) {
    s_track.image = image;
    s_track.image_size = image ? size : 0;
}

void widescreen_set_enabled(bool on) {
    s_track.enabled = on ? 1 : 0;
    if (on) {
        widescreen_register_hooks();
        frame_set_line_hook(widescreen_line_callback);
        return;
    }
    // The object hooks stay registered, since the enemy margin works without the wide picture;
    // recording stops because the hook tests enabled.
    frame_set_line_hook(nullptr);
    clear_tracking();
}

bool widescreen_enabled() { return s_track.enabled != 0; }

void widescreen_set_enemy_margin(int columns) {
    s_track.enemy_margin = columns > 0 ? columns : 0;
    if (columns > 0) widescreen_register_hooks();
}

void widescreen_reset_tracking() { clear_tracking(); }

int32_t widescreen_camera_shift() { return s_track.camera_shift; }
// The value must equal what has been added to WS_SPAWN_X in work RAM, as the hook later subtracts
// exactly this amount.
void widescreen_set_camera_shift(int32_t shift) { s_track.camera_shift = shift; }

void widescreen_stats(WidescreenStats* out) {
    if (out) *out = s_track.stats;
}

bool ws_level_line(const WideTrack& t, const WideLine& l) {
    return (l.bgmode & 7) == 1 && !(l.bgmode & 0x10) && !((l.mosaic & 0xF0) && (l.mosaic & 7)) &&
           !(l.setini & 0x0B) && l.bgsc[0] == t.ref_bgsc && l.nba == t.ref_nba;
}

bool ws_level_entry(const WideTrack& t, const LevelGeometry& g, int32_t x, int32_t y, uint16_t* entry) {
    if (!g.map || !t.image) return false;
    // Only the total map size is checked: an x past the row's end would read the next row, so
    // callers keep x inside the level.
    const uint64_t mo = uint64_t(g.map_stride) * uint32_t(y >> 4) + 2 * uint64_t(uint32_t(x >> 4));
    if (mo + 2 > uint64_t(g.map_stride) * g.map_rows) return false;
    const uint32_t block = uint32_t(g.map[mo] | g.map[mo + 1] << 8) & 0xFFF8;
    // Each block has four 2-byte entries, left to right, then top to bottom: x = 24, y = 8 is the
    // lower right tile, at byte 6.
    const uint64_t o = uint64_t(g.tile_table) + block + 2 * (2 * ((y >> 3) & 1) + ((x >> 3) & 1));
    if (!image_has(o, 2)) return false;
    *entry = uint16_t(image16(o));
    return true;
}

// Counts how often the tile the current map predicts is the one BG1's tilemap really held. Points
// outside the level are not counted, and one failed read voids the whole probe with 0 of 0.
void widescreen_probe_level_view(int* matches, int* samples) {
    int m = 0, n = 0;
    const WideTrack& t = s_track;
    const LevelGeometry& g = t.current;
    const int32_t camx = ws_wram16(t.wram, WS_CAMERA_X);
    const int32_t camy = ws_wram16(t.wram, WS_CAMERA_Y);
    const int64_t width = 8 * int64_t(g.map_stride), height = 16 * int64_t(g.map_rows);
    for (int i : k_probe_lines) {
        const WideLine& l = t.lines[i];
        if (!ws_level_line(t, l) || (l.inidisp & 0x80)) continue;
        const int32_t y = camy + ws_s8(l.bg_vofs[0] - camy) + i + 1;
        const uint32_t ty = ((uint32_t(l.bg_vofs[0]) + uint32_t(i) + 1) & 0x3FF) >> 3;
        const uint16_t* vram = t.vram[l.vram_slot & 3];
        for (int sx = 16; sx < 256; sx += 32) {
            // The camera supplies the high bits and the scroll register the exact low ones: camera
            // 1298 and scroll 272 differ by -1026, whose low 9 bits mean -2, so column 0 is at
            // 1296.
            const int32_t x = camx + ws_s9(l.bg_hofs[0] - camx) + sx;
            if (x < 0 || x >= width || y < 0 || y >= height) continue;
            uint16_t entry = 0;
            if (!ws_level_entry(t, g, x, y, &entry)) {
                *matches = 0;
                *samples = 0;
                return;
            }
            const uint32_t tx = ((uint32_t(l.bg_hofs[0]) + uint32_t(sx)) & 0x3FF) >> 3;
            ++n;
            if (vram[ws_map_word(l.bgsc[0], tx, ty)] == entry) ++m;
        }
    }
    *matches = m;
    *samples = n;
}

void widescreen_line_callback(Ppu* p, int line, void*) {
    if (!p || line < 1 || line > WS_LINES) return;
    WideTrack& t = s_track;
    if (line == 1) {
        t.lines_recorded = 0;
        t.frame_ready = 0;
        const uint8_t* live = g_cpu.ram;
        if (live) std::memcpy(t.wram, live, WS_WRAM_BYTES);
        else std::memset(t.wram, 0, WS_WRAM_BYTES);
        t.render_count = t.published_count;
        std::memcpy(t.render, t.published, sizeof(WideObject) * t.render_count);
        t.hud_slots = t.render_count && t.render[0].oam_slot <= 16 ? t.render[0].oam_slot : 0;
        // Slot 0 survives from the previous frame while VRAM is unchanged, which saves the copy.
        if (!(t.slot0_valid && t.vram_stamp[0] == p->vram_changes)) {
            copy_slot(p, 0);
            t.slot0_valid = 1;
        }
        t.current_slot = 0;
        t.next_slot = 1;
    } else if (p->vram_changes != t.vram_stamp[t.current_slot]) {
        if (t.next_slot < WS_SLOTS) t.current_slot = t.next_slot++;
        if (t.current_slot == 0) t.slot0_valid = 0;
        copy_slot(p, t.current_slot);
    }
    // Lines count only in unbroken order. After a gap the rest are ignored, the count stays below
    // 224 and widescreen_capture_frame refuses the frame.
    if (line != t.lines_recorded + 1) return;
    snapshot_line(p, &t.lines[line - 1], t.current_slot);
    t.lines_recorded = line;
}

int widescreen_capture_frame(const uint32_t* frame_pixels) {
    WideTrack& t = s_track;
    if (!t.enabled) return 0;
    widescreen_register_hooks();
    if (t.lines_recorded < WS_LINES || !frame_pixels) {
        t.frame_ready = 0;
        return 0;
    }
    std::memcpy(t.frame, frame_pixels, sizeof t.frame);
    // The reference line is the middle one if it is displayed, else the first displayed line, else
    // the last line.
    int ref = -1;
    if (display_on(t.lines[112])) ref = 112;
    for (int i = 0; ref < 0 && i < WS_LINES; ++i)
        if (display_on(t.lines[i])) ref = i;
    if (ref < 0) ref = WS_LINES - 1;
    const WideLine& r = t.lines[ref];
    // Without mode 1, 8x8 BG1 tiles and BG1 on the main screen this is no level picture. The saved
    // map is dropped, but the frame still counts as ready.
    if ((r.bgmode & 7) != 1 || (r.bgmode & 0x10) || !(r.tm & 1)) {
        t.tracking_valid = 0;
        t.widen_level = 0;
        t.frame_ready = 1;
        return t.enabled;
    }
    // Both must be set before decide_level, whose probe accepts only lines with these bases.
    t.ref_bgsc = r.bgsc[0];
    t.ref_nba = r.nba;
    decide_level();
    t.frame_ready = 1;
    return t.enabled;
}
