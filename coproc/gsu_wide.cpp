// SuperFX widescreen replay: a rendering job started at a chosen PC is
// snapshotted, and after its STOP run again on a copy whose viewport words
// are widened, plotting straight into side buffers of up to 800 x 192.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "coproc/gsu_internal.h"

// Replays one rendering job into a wider picture. gsu_wide_arm copies the object and its RAM when
// the program counter reaches the trigger; gsu_widescreen_replay runs that snapshot on private
// copies, with gsu_wide_plot and gsu_wide_rpix working on wide_colour; gsu_widescreen_flip swaps
// the wide buffers with the done pair, which gsu_widescreen_frame hands out.
// gsu_configure_widescreen allocates the buffers; gsu_wide_free releases them and nulls the
// pointers, so they can be allocated again.
void gsu_wide_free(Gsu* g) {
    for (uint8_t** p : {&g->wide_colour, &g->wide_mask, &g->done_colour, &g->done_mask, &g->ram_snapshot}) {
        std::free(*p);
        *p = nullptr;
    }
    std::free(g->snapshot);
    g->snapshot = nullptr;
}

// Setting the current mode again changes nothing. A real change drops the finished frame and
// zeroes wide_width until gsu_wide_arm sets it; the buffers stay allocated.
void gsu_set_extension_mode(Gsu* g, uint32_t mode) {
    if (!g) return;
    if (mode >= 3) mode = 0;
    if (mode == g->extension_mode) return;
    g->extension_mode = mode;
    if (g->shadow) g->shadow->armed = g->shadow->pending = 0;
    g->replay_clear_count = 0;
    g->wide_width = 0;
    g->frame_ready = 0;
}

uint32_t gsu_extension_mode(const Gsu* g) { return g ? g->extension_mode : 0; }

void gsu_configure_widescreen(Gsu* g, uint32_t extra, uint8_t trigger_bank, uint16_t trigger_pc,
                              uint16_t left_offset, uint16_t right_offset, uint32_t height) {
    if (!g) return;
    if (g->extension_mode != 1) {
        g->wide_extra = 0;
        return;
    }
    // Only the low byte counts, and it is cut before the clamp: 448 becomes 192, 256 becomes 0.
    uint32_t h = height & 0xFF;
    if (h > GSU_WIDE_MAX_HEIGHT) h = GSU_WIDE_MAX_HEIGHT;
    if (extra > GSU_WIDE_MAX_EXTRA) extra = GSU_WIDE_MAX_EXTRA;
    if (extra == 0) {
        g->replay_armed = g->replay_requested = g->replaying = g->frame_ready = g->last_replay_result = 0;
    } else if (extra != g->wide_extra) {
        g->frame_ready = g->last_replay_result = 0;
    }
    g->wide_extra = uint16_t(extra);
    g->trigger_bank = trigger_bank;
    g->trigger_pc = trigger_pc;
    g->left_offset = left_offset;
    g->right_offset = right_offset;
    g->wide_height = uint8_t(h);
    // wide_colour stands for all six allocations, since a partial failure frees the whole set.
    if (extra == 0 || g->wide_colour) return;
    g->wide_colour = static_cast<uint8_t*>(std::calloc(1, GSU_WIDE_BUFFER_SIZE));
    g->wide_mask = static_cast<uint8_t*>(std::calloc(1, GSU_WIDE_BUFFER_SIZE));
    g->done_colour = static_cast<uint8_t*>(std::calloc(1, GSU_WIDE_BUFFER_SIZE));
    g->done_mask = static_cast<uint8_t*>(std::calloc(1, GSU_WIDE_BUFFER_SIZE));
    g->snapshot = static_cast<Gsu*>(std::calloc(1, sizeof(Gsu)));
    g->ram_snapshot = static_cast<uint8_t*>(std::calloc(1, g->ram_size));
    if (!g->wide_colour || !g->wide_mask || !g->done_colour || !g->done_mask || !g->snapshot || !g->ram_snapshot) {
        gsu_wide_free(g);
        g->wide_extra = 0;
    }
}

// The list is copied, so the caller may drop its own. A snapshot carries the list as it stood at
// arming; a later change does not reach that replay.
void gsu_set_replay_clears(Gsu* g, const uint16_t* offsets, uint32_t count) {
    if (!g) return;
    if (g->extension_mode != 1 || !offsets) {
        g->replay_clear_count = 0;
        return;
    }
    if (count > 8) count = 8;
    g->replay_clear_count = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i) g->replay_clears[i] = offsets[i];
}

// A RAM word at a byte offset, when the whole word lies in RAM.
static bool word_in_ram(uint32_t offset, uint32_t ram_size) { return offset + 1 < ram_size; }
static uint16_t read_word(const uint8_t* ram, uint32_t at) { return uint16_t(ram[at] | ram[at + 1] << 8); }
static void write_word(uint8_t* ram, uint32_t at, uint32_t v) {
    ram[at] = uint8_t(v);
    ram[at + 1] = uint8_t(v >> 8);
}

void gsu_wide_arm(Gsu* g) {
    if (!g->wide_extra || g->st.pbr != g->trigger_bank || g->st.r[15].value != g->trigger_pc) return;
    if (!g->wide_colour || !g->snapshot || !g->ram_snapshot) return;
    // The viewport words are read here and patched in the replay: a
    // configuration that points outside RAM never arms.
    if (!word_in_ram(g->left_offset, g->ram_size) || !word_in_ram(g->right_offset, g->ram_size)) return;
    const uint16_t left = read_word(g->ram, g->left_offset), right = read_word(g->ram, g->right_offset);
    // `right` is the last column, hence the 1: 255 with a margin of 64 gives 384 columns.
    const uint32_t width = uint32_t(right) + 2u * g->wide_extra + 1;
    if (width > GSU_WIDE_MAX_WIDTH || right < left) return;
    g->left_value = left;
    g->right_value = right;
    g->wide_width = uint16_t(width);
    // A bytewise copy, so the snapshot's pointers still lead to live data; the RAM therefore needs
    // its own copy.
    std::memcpy(g->snapshot, g, sizeof *g);
    std::memcpy(g->ram_snapshot, g->ram, g->ram_size);
    g->replay_armed = 1;
}

// Returns true when the copy stopped within the guard. The function itself sets no field of the
// live object, not even last_replay_result, which gsu_widescreen_flip tests.
bool gsu_widescreen_replay(Gsu* g) {
    if (!g || g->extension_mode != 1 || !g->snapshot || !g->ram_snapshot || !g->wide_colour || !g->wide_mask)
        return false;
    uint8_t* work = static_cast<uint8_t*>(std::malloc(g->ram_size));
    if (!work) return false;
    std::memcpy(work, g->ram_snapshot, g->ram_size);
    Gsu* copy = static_cast<Gsu*>(std::malloc(sizeof(Gsu)));
    if (!copy) {
        std::free(work);
        return false;
    }
    std::memcpy(copy, g->snapshot, sizeof *copy);
    copy->ram = work;
    copy->ram_size = g->ram_size;
    copy->ram_mask = g->ram_mask;
    // The copy borrows the wide buffers and drops the other owned pointers, so its steps cannot
    // reach the live shadow, snapshot or finished frame through them.
    copy->shadow = nullptr;
    copy->snapshot = nullptr;
    copy->ram_snapshot = nullptr;
    copy->done_colour = copy->done_mask = nullptr;
    copy->extension_mode = 1;
    copy->wide_width = g->wide_width;
    copy->wide_extra = g->wide_extra;
    copy->wide_height = g->wide_height;
    copy->left_value = g->left_value;
    copy->right_value = g->right_value;
    copy->replaying = 1;
    copy->replay_armed = 0;
    copy->replay_requested = 0;
    copy->hooks = nullptr;
    copy->hook_count = copy->hook_capacity = 0;
    copy->redirect = 0;
    copy->wide_colour = g->wide_colour;
    copy->wide_mask = g->wide_mask;

    const uint32_t clears = copy->replay_clear_count < 8 ? copy->replay_clear_count : 8;
    for (uint32_t i = 0; i < clears; ++i)
        if (word_in_ram(copy->replay_clears[i], g->ram_size)) write_word(work, copy->replay_clears[i], 0);

    // What the job had drawn before the snapshot, into the working RAM.
    copy->replaying = 0;
    // Flushed into `work`, since the decode below reads only RAM; secondary first, as it holds the
    // older pixels.
    if (copy->st.secondary.mask) gsu_flush_pixel_cache(copy, &copy->st.secondary);
    if (copy->st.primary.mask) gsu_flush_pixel_cache(copy, &copy->st.primary);
    copy->replaying = 1;

    const uint32_t width = copy->wide_width, extra = copy->wide_extra;
    // Places the earlier picture between the margins: with a margin of 64, column 0 lands at 64
    // and column 255 at 319 of 384. wide_mask is not written here.
    for (uint32_t y = 0; y < copy->wide_height; ++y)
        for (uint32_t x = 0; x <= copy->right_value && x + extra < width; ++x)
            copy->wide_colour[y * width + x + extra] = gsu_decode_pixel(copy, work, g->ram_size, x, y);

    // With a margin of 64, left 0 and right 255 become 64 and 383, so the right edge equals
    // wide_width - 1.
    if (word_in_ram(g->left_offset, g->ram_size)) write_word(work, g->left_offset, copy->left_value + extra);
    if (word_in_ram(g->right_offset, g->ram_size)) write_word(work, g->right_offset, copy->right_value + 2 * extra);

    uint32_t steps = 0;
    while ((copy->st.sfr & GSU_SFR_G) && steps < GSU_RUN_GUARD) {
        gsu_step(copy);
        ++steps;
    }
    const bool stopped = !(copy->st.sfr & GSU_SFR_G);
    if (!stopped) std::fputs("[superfx] widescreen replay exceeded guard\n", stderr);
    std::free(copy);
    std::free(work);
    return stopped;
}

// Takes the whole of R1 as the column, with no wrap at 256, no pixel cache and no cycle charge.
void gsu_wide_plot(Gsu* g) {
    GsuState& s = g->st;
    const uint32_t x = s.r[1].value, y = s.r[2].value & 0xFF;
    const uint8_t colr = s.colr, por = s.por;
    const bool eight = (s.scmr & 3) == 3;
    const bool draw = (por & 1) || (eight ? ((por & 8) ? (colr & 0x0F) : colr) : (colr & 0x0F)) != 0;
    if (draw && x < g->wide_width && y < g->wide_height) {
        uint8_t c = colr;
        // Taking the margin off keeps the dither pattern in step with the normal picture. The
        // subtraction may wrap below 0, which leaves the low bit right.
        if ((por & 2) && !eight) c = (((x - g->wide_extra) ^ y) & 1) ? uint8_t(colr >> 4) : uint8_t(colr & 0x0F);
        const uint32_t i = y * g->wide_width + x;
        g->wide_colour[i] = c;
        // A drawn pixel of colour 0 clears its mask byte again.
        g->wide_mask[i] = c != 0;
    }
    s.r[1].value = uint16_t(s.r[1].value + 1);
    s.r[1].written = 1;
}

uint16_t gsu_wide_rpix(Gsu* g) {
    const uint32_t x = g->st.r[1].value, y = g->st.r[2].value & 0xFF;
    if (x >= g->wide_width || y >= g->wide_height) return 0;
    return g->wide_colour[y * g->wide_width + x];
}

// Clearing last_replay_result makes a second call do nothing until a new result is set. The
// buffers change places without a copy.
void gsu_widescreen_flip(Gsu* g) {
    if (!g || g->extension_mode != 1 || !g->last_replay_result) return;
    g->frame_ready = 1;
    g->last_replay_result = 0;
    std::swap(g->wide_colour, g->done_colour);
    std::swap(g->wide_mask, g->done_mask);
}

// The arrays stay owned by the object and become the drawing pair at the next flip. On 0 the
// outputs are left unwritten; each of them may be null.
uint8_t gsu_widescreen_frame(Gsu* g, const uint8_t** colour, const uint8_t** mask, uint16_t* width,
                             uint8_t* height) {
    if (!g || g->extension_mode != 1 || !g->frame_ready || !g->done_colour || !g->done_mask) return 0;
    if (colour) *colour = g->done_colour;
    if (mask) *mask = g->done_mask;
    if (width) *width = g->wide_width;
    if (height) *height = g->wide_height;
    return g->frame_ready;
}
