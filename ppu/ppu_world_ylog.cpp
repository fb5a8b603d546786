// The world map's per-frame capture: the visible window of each active
// layer's tilemap goes into the map, directly or (fixed rows) through a
// snapshot placed by a row estimate that compares it with the last frame's.
#include <cstdio>
#include <cstring>

#include "ppu/ppu_internal.h"

namespace {

// The first 16 lines are written whatever they hold; later ones need a nonzero signal, and after
// 200 lines logging stops for good.
constexpr int LOG_CAP = 200;
constexpr int LOG_EVERY_FRAME = 16;
int s_log_lines;

// Bit 9 is ignored, so 0x0200 counts as empty just like 0; 0x0DAE is treated as empty as well.
bool occupied(uint16_t e) { return (e & 0xFDFF) != 0 && e != 0x0DAE; }
int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// A captured window: entries, occupancy and its place.
struct Window {
    uint16_t cell[WS_WORLD_SNAP_ROWS][WS_WORLD_SNAP_COLUMNS];
    uint8_t occ[WS_WORLD_SNAP_ROWS][WS_WORLD_SNAP_COLUMNS];
    int columns, rows;
    // World column of the first cell in each row, which lets two windows be compared after the
    // view has moved sideways.
    uint32_t column0;
    int row_count[WS_WORLD_SNAP_ROWS];
    int total;
};

// Needs occ, rows and columns filled in first; occ holds 0 or 1, so adding it up counts cells.
void count_rows(Window* w) {
    w->total = 0;
    for (int r = 0; r < w->rows; r++) {
        int n = 0;
        for (int c = 0; c < w->columns; c++) n += w->occ[r][c];
        w->row_count[r] = n;
        w->total += n;
    }
}

// The last row of the top deck: rows from the top each holding more than 4
// occupied cells and at least as many as the row above; -1 when row 0 fails.
int deck_row(const Window& w) {
    // Row counts 5, 8, 8, 3 give row 2: the run may stay level or grow, and ends at the 3.
    if (w.rows == 0 || w.row_count[0] <= 4) return -1;
    int r = 0;
    while (r + 1 < w.rows && w.row_count[r + 1] > 4 && w.row_count[r + 1] >= w.row_count[r]) r++;
    return r;
}

int last_occupied_row(const Window& w) {
    for (int r = w.rows - 1; r >= 0; r--)
        if (w.row_count[r]) return r;
    return -1;
}

// New row r against previous row r + k over the shared world columns;
// -1 when fewer than 4 columns overlap or fewer than 16 cells are occupied.
int ws_world_row_match(const Window& prev, const Window& cur, int k) {
    const uint32_t lo = prev.column0 > cur.column0 ? prev.column0 : cur.column0;
    const uint32_t pe = prev.column0 + uint32_t(prev.columns), ce = cur.column0 + uint32_t(cur.columns);
    const uint32_t hi = pe < ce ? pe : ce;
    // Written as an addition because unsigned hi - lo would wrap when the windows do not meet at
    // all.
    if (hi < lo + 4) return -1;
    int score = 0, cells = 0;
    for (int r = 0; r < cur.rows; r++) {
        const int pr = r + k;
        if (pr < 0 || pr >= prev.rows) continue;
        for (uint32_t col = lo; col < hi; col++) {
            const int pc = int(col - prev.column0), cc = int(col - cur.column0);
            const bool a = prev.occ[pr][pc], b = cur.occ[r][cc];
            cells += a + b;
            // The same entry in both windows scores 2, two different occupied entries score 1, and
            // a cell empty in either scores nothing.
            if (a && b) score += prev.cell[pr][pc] == cur.cell[r][cc] ? 2 : 1;
        }
    }
    return cells < 16 ? -1 : score;
}

// The total must not be zero; estimate asks for at least 8 cells in both windows before calling
// this.
int mean_row(const Window& w) {
    int sum = 0;
    for (int r = 0; r < w.rows; r++) sum += r * w.row_count[r];
    return (2 * sum + w.total) / (2 * w.total); // rounded to the nearest row
}

int rows_sum(const Window& w, int from, int to) {
    int n = 0;
    for (int r = from < 0 ? 0 : from; r < to && r < w.rows; r++) n += w.row_count[r];
    return n;
}

// Positive steps mean the view moved down, so what was in row r + 1 now appears in row r.
struct Estimate {
    int est, mass, reveal, deck_d, world_dty, apply, ldeck, best, id, wrap;
};

// Expects a zeroed Estimate, since a signal that cannot be judged is simply left at 0. Without a
// previous window prev is not read and only ldeck is set.
void estimate(const WsWorldLayer* l, const Window& prev, bool have_prev, const Window& cur, int shift,
              Estimate* e) {
    const uint32_t tile = 1u << shift;
    e->ldeck = have_prev ? deck_row(cur) : last_occupied_row(cur);
    if (!have_prev) return;
    const uint32_t now = l->ref_y & (tile - 1), before = l->snap_ref_y & (tile - 1);
    // A jump between the two ends of the tile phase is taken as crossing a tile boundary (8-pixel
    // tiles, 6 then 1). That changes the tilemap row read_window starts from, so the row match
    // search is skipped and est stays 0.
    e->wrap = (now <= 2 && before >= tile - 3) || (before <= 2 && now >= tile - 3);
    e->id = ws_world_row_match(prev, cur, 0);
    e->best = e->id;
    if (!e->wrap) {
        int at = 0;
        for (int k = -8; k <= 8; k++) {
            const int sc = ws_world_row_match(prev, cur, k);
            if (sc > e->best) {
                e->best = sc;
                at = k;
            }
        }
        // A shift must beat standing still by at least 2 points: against an unshifted score of 40,
        // 41 is ignored and 42 is accepted.
        e->est = e->best > e->id + 1 ? at : 0;
    }
    if (prev.total >= 8 && cur.total >= 8) {
        int best_sum = -1, best_k = 0, sum0 = 0;
        for (int k = -8; k <= 8; k++) {
            int sum = 0;
            for (int r = 0; r < cur.rows; r++) {
                const int pr = r + k;
                if (pr < 0 || pr >= prev.rows) continue;
                // Compares only how full the rows are, not their entries, so it still gives a
                // signal when the tiles themselves have changed.
                sum += cur.row_count[r] < prev.row_count[pr] ? cur.row_count[r] : prev.row_count[pr];
            }
            if (k == 0) sum0 = sum;
            if (sum > best_sum) {
                best_sum = sum;
                best_k = k;
            }
        }
        // The shifted overlap must lead by 3 cells or more: 103 against 100 counts, 102 does not.
        e->mass = best_k != 0 && best_sum > sum0 + 2 ? sign(best_k) : 0;
        const int tail = shift == 4 ? 14 : 27;
        const int cur_top = rows_sum(cur, 0, 2), prev_top = rows_sum(prev, 0, 2);
        const int cur_tail = rows_sum(cur, tail, cur.rows), prev_tail = rows_sum(prev, prev.rows - 2, prev.rows);
        // New cells in the top two rows mean the view moved up, new cells in the bottom two that
        // it moved down. Failing both, the mean row decides: a fall from 12 to 10 gives 1.
        if (cur_top > 2 && cur_top > prev_top + 1) e->reveal = -1;
        else if (cur_tail > 2 && cur_tail > prev_tail + 1) e->reveal = 1;
        else e->reveal = sign(mean_row(prev) - mean_row(cur));
    }
    const int pdeck = deck_row(prev);
    if (pdeck >= 0 && e->ldeck >= 0 && pdeck != e->ldeck) e->deck_d = sign(pdeck - e->ldeck);
}

// The row step: the row match counts double, the three occupancy signs
// once each, and the step is the sign of the sum when it reaches 2 (two
// signals agree, or the match is not outvoted).
int decide(const Estimate& e) {
    // A match of 3 rows against a single opposing sign sums to 2 - 1 = 1, which is too little, so
    // the step is 0.
    const int sum = 2 * sign(e.est) + e.mass + e.reveal + e.deck_d;
    return sum >= 2 ? 1 : sum <= -2 ? -1 : 0;
}

void read_window(const WsWorldLayer* l, const Ppu* ppu, int shift, Window* w) {
    const uint32_t tile = 1u << shift;
    // A view that starts inside a tile shows one more column: x_origin 804 with 8-pixel tiles
    // gives 33, later cut to 32 on a narrow map.
    int columns = int(256 / tile) + ((l->x_origin & (tile - 1)) ? 1 : 0);
    if (uint32_t(columns) < l->capture_min_columns) columns = l->capture_min_columns > 64 ? 64 : int(l->capture_min_columns);
    // The tilemap repeats after this many columns, so a wider window would record the same cells
    // at two world positions.
    const int most = l->wide_map ? 64 : 32;
    if (columns > most) columns = most;
    w->columns = columns;
    w->rows = shift == 4 ? 16 : 29;
    w->column0 = l->x_origin >> shift;
    // Cells are read at the reference scroll, while column0 above comes from the world origin; the
    // two may differ.
    const uint32_t tx = l->ref_x >> shift, ty = l->ref_y >> shift;
    for (int r = 0; r < w->rows; r++)
        for (int c = 0; c < columns; c++) {
            const uint32_t mc = tx + uint32_t(c);
            uint32_t word = uint32_t(l->map_base) + ((ty + uint32_t(r)) & 31) * 32 + (mc & 31);
            // The second half of a wide map lies 0x400 words on: base 0x5800, map row 2 and column
            // 37 give 0x5C45.
            if (l->wide_map && (mc & 63) >= 32) word += 0x400;
            const uint16_t e = ppu->vram[word & 0x7FFF];
            w->cell[r][c] = e;
            w->occ[r][c] = occupied(e);
        }
    count_rows(w);
}

void load_snapshot(const WsWorldLayer* l, Window* w) {
    std::memcpy(w->cell, l->snap, sizeof(w->cell));
    std::memcpy(w->occ, l->snap_occ, sizeof(w->occ));
    w->columns = int(l->snap_columns);
    w->rows = int(l->snap_rows);
    w->column0 = l->snap_column0;
    // Row counts are not kept in the snapshot, so they are rebuilt from the occupancy.
    count_rows(w);
}

void save_snapshot(WsWorldLayer* l, const Window& w) {
    std::memcpy(l->snap, w.cell, sizeof(l->snap));
    std::memcpy(l->snap_occ, w.occ, sizeof(l->snap_occ));
    l->snap_columns = uint32_t(w.columns);
    l->snap_rows = uint32_t(w.rows);
    l->snap_column0 = w.column0;
    // Kept for the tile phase comparison that estimate makes in the next frame.
    l->snap_ref_y = l->ref_y;
    l->snapshot_valid = 1;
}

// Positions are signed 64-bit so that those left of or above the map are dropped rather than
// wrapped by the cast.
void store_cell(WsWorldLayer* l, int64_t column, int64_t row, uint16_t e) {
    if (column < 0 || column >= WS_WORLD_COLUMNS || row < 0 || row >= WS_WORLD_ROWS) return;
    ws_world_store(l, uint32_t(column), uint32_t(row), e);
}

void forget_cols(WsWorldLayer* l, int64_t from, int64_t to, int64_t row0, int rows) {
    if (!l->known) return;
    // Both ranges exclude their end. The row end uses the unclamped row0, so rows above the map do
    // not lengthen the cleared area.
    for (int64_t c = from < 0 ? 0 : from; c < to && c < WS_WORLD_COLUMNS; c++)
        for (int64_t r = row0 < 0 ? 0 : row0; r < row0 + rows && r < WS_WORLD_ROWS; r++)
            ws_world_bit_clear(l->known, ws_world_index(uint32_t(c), uint32_t(r)));
}

// Writes the snapshot at the world position moved by `apply` rows. The row
// the view moved onto (the last when apply > 0, the first when < 0) may be
// drawn only part way yet: its empty cells under an occupied neighbour take
// the nearest known entry of the column beyond the window, up to 8 rows out.
void place_snapshot(WsWorldLayer* l, const Window& w, int shift, int apply) {
    const int64_t col0 = int64_t(w.column0);
    const int64_t row0 = int64_t(l->y_origin >> shift) + apply;
    for (int r = 0; r < w.rows; r++)
        for (int c = 0; c < w.columns; c++) store_cell(l, col0 + c, row0 + r, w.cell[r][c]);
    if (!l->capture_fixed && apply != 0 && w.rows >= 2) {
        const int edge = apply > 0 ? w.rows - 1 : 0, inner = apply > 0 ? w.rows - 2 : 1;
        for (int c = 0; c < w.columns; c++) {
            if (w.occ[edge][c] || !w.occ[inner][c]) continue;
            const int64_t col = col0 + c;
            if (col < 0 || col >= WS_WORLD_COLUMNS) continue;
            for (int k = 1; k <= 8; k++) {
                // Steps away from the window: with 29 rows and apply 1 it looks at offsets 29 to
                // 36 from row0.
                const int64_t row = row0 + edge + apply * k;
                if (row < 0 || row >= WS_WORLD_ROWS) break;
                const uint32_t i = ws_world_index(uint32_t(col), uint32_t(row));
                if (ws_world_bit(l->known, i)) {
                    // Replaces the empty entry the loop above has just stored, so the fill has to
                    // come after the full write.
                    store_cell(l, col, row0 + edge, l->tiles[i]);
                    break;
                }
            }
        }
    }
    // Clears a band on each side so that old tiles do not linger. With col0 100, 32 columns,
    // margin 12 and no extra columns, these are columns 72 to 87 and 132 to 139.
    const int64_t margin = l->forget_margin ? l->forget_margin : 12;
    const int rows = w.rows + 4;
    forget_cols(l, col0 - margin - 16, col0 - margin, row0, rows);
    const int64_t end = col0 + w.columns + l->capture_extra_columns;
    forget_cols(l, end, end + 8, row0, rows);
}

void capture_layer(WsWorldLayer* l, int layer, const Ppu* ppu) {
    // Uses up the request made by ws_world_enable or ws_world_set_scroll; a layer not asked for
    // again goes inactive at the next capture.
    l->active = l->enabled;
    l->enabled = 0;
    if (!l->active) return;
    const uint8_t sc = ppu->regs.bgsc[layer];
    l->wide_map = sc & 1;
    l->scroll_set = 0;
    l->tile_shift = (ppu->regs.bgmode & (0x10 << layer)) ? 4 : 3;
    // The upper six bits give the tilemap base and bit 0 the width: 0x59 means base 0x5800 and a
    // wide map.
    l->map_base = uint16_t((sc & 0xFC) << 8);
    if (l->period_probe) {
        l->probe_vram = ppu->vram;
        // Cached periods describe last frame's VRAM, so they must be found again.
        std::memset(l->row_cache, 0, sizeof(l->row_cache));
    }
    if (!l->tiles) return;
    const int shift = l->tile_shift;
    // On entering fixed rows or changing tilemap, the stored tiles belong to another scene or
    // placement. The map is emptied and the snapshot dropped, so nothing is compared across the
    // change.
    if (l->fixed_rows && (l->prev_mode != 1 || l->prev_base != l->map_base)) {
        std::memset(l->known, 0, size_t(WS_WORLD_COLUMNS) * WS_WORLD_ROWS / 8);
        std::memset(l->stale, 0, size_t(WS_WORLD_COLUMNS) * WS_WORLD_ROWS / 8);
        std::memset(l->stamps, 0, size_t(WS_WORLD_COLUMNS) * WS_WORLD_ROWS);
        l->captured = 0;
        l->snapshot_valid = 0;
    }
    // Recorded for free-row captures too, so that a later switch to fixed rows is noticed.
    l->prev_mode = l->fixed_rows;
    l->prev_base = l->map_base;

    static Window cur, prev; // 8 KiB each; main thread only
    read_window(l, ppu, shift, &cur);
    const uint32_t row_now = l->y_origin >> shift;
    Estimate e{};
    if (!l->fixed_rows) {
        for (int r = 0; r < cur.rows; r++)
            for (int c = 0; c < cur.columns; c++)
                store_cell(l, int64_t(cur.column0) + c, int64_t(row_now) + r, cur.cell[r][c]);
    } else {
        const int64_t dty = int64_t(row_now) - int64_t(l->last_row);
        // After a jump of more than 8 rows, the reach of the match search, the frames are not
        // compared and the snapshot is placed with no step.
        if (l->captured && dty >= -8 && dty <= 8) {
            e.world_dty = int(dty);
            const bool have_prev = l->snapshot_valid != 0;
            if (have_prev) load_snapshot(l, &prev);
            estimate(l, prev, have_prev, cur, shift, &e);
            e.apply = l->capture_fixed ? 0 : decide(e);
        }
        place_snapshot(l, cur, shift, e.apply);
        // Saved only after the estimate has used the previous snapshot, which this overwrites.
        save_snapshot(l, cur);
    }
    l->captured = 1;
    l->last_column = cur.column0;
    l->last_row = row_now;

    if (!ws_ylog_enabled() || s_log_lines >= LOG_CAP) return;
    const bool any = e.est || e.mass || e.reveal || e.deck_d || e.world_dty || e.apply;
    if (!any && s_log_lines >= LOG_EVERY_FRAME) return;
    s_log_lines++;
    std::fprintf(stderr,
                 "[ws_ylog] est=%d mass=%d reveal=%d deck_d=%d world_dty=%d apply=%d ldeck=%d best=%d id=%d "
                 "wy=%u sy=%u wrap=%d\n",
                 e.est, e.mass, e.reveal, e.deck_d, e.world_dty, e.apply, e.ldeck, e.best, e.id, l->y_origin,
                 l->ref_y, e.wrap);
}

} // namespace

// Call once per frame, after the frame's scroll and enable requests: a second call without new
// requests would turn both layers off.
void ws_ylog(const Ppu* ppu) {
    if (!ppu) return;
    for (int layer = 0; layer < 2; layer++) capture_layer(ws_world_rec(layer), layer, ppu);
}
