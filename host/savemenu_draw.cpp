// The save-state menu's 512 x 448 surface.
#include <cstdio>
#include <ctime>

#include "host/netplay_settings.h"
#include "host/overlay_draw.h"
#include "host/savemenu_internal.h"

namespace {

// Paints the whole save menu into the shared record's surface: background and title bar, up to
// three slot rows around the selection, then a footer with key hints and an optional notice.
// Thumbnails come from the record's cache, which the first draw fills from disk if it is not
// loaded yet, while each visible slot's file size and time are asked for again on every draw. A
// finished draw clears the dirty flag.
constexpr int32_t W = HOST_SAVEMENU_W;
constexpr int32_t H = HOST_SAVEMENU_H;
constexpr uint32_t GOLD = 0xFFFFD24D;
constexpr uint32_t LIGHT = 0xFFE2E5EB;
constexpr uint32_t GREY = 0xFF7F8796;
constexpr uint32_t CAPTION = 0xFFB8BDC8;
constexpr uint32_t BAR = 0xFF171B25;
constexpr uint32_t THUMB_EDGE = 0xFF3A4352;

void text(uint32_t* px, int32_t x, int32_t y, const char* s, uint32_t colour, int32_t scale = 1) {
    host_draw_text(px, W, H, x, y, s, colour, scale);
}

void draw_slot_row(uint32_t* px, const SaveMenuState& s, int32_t slot, int32_t k) {
    // Rows are 106 pixels high and 112 apart, so k = 0, 1, 2 start at 52, 164 and 276, and the
    // last ends at 382, just above the footer at 388.
    const int32_t y0 = 52 + 112 * k;
    const bool selected = slot == s.selected;
    host_fill_rect(px, W, H, 20, y0, 472, 106, selected ? 0xFF2B2830 : 0xFF191D27);
    host_outline_rect(px, W, H, 20, y0, 472, 106, selected ? GOLD : 0xFF303746);

    char label[24];  // "SLOT " and any int: the compiler cannot see the slot's range
    if (slot == HOST_SAVEMENU_QUICK)
        snprintf(label, sizeof label, "QUICK");
    else
        snprintf(label, sizeof label, "SLOT %02d", int(slot + 1));
    text(px, 32, y0 + 14, label, selected ? GOLD : LIGHT);

    // Read further down only when size is above 0, and in that case savemenu_slot_size has filled
    // it.
    int64_t mtime = 0;
    const uint64_t size = savemenu_slot_size(slot, &mtime);
    if (s.cache_valid[slot]) {
        // The target pointer is moved to the picture's top left corner here; both pitches are in
        // bytes, hence the factor 4.
        host_blit_scaled(px + int64_t(y0 + 3) * W + 108, W * 4, 116, 100, s.cache[slot], HOST_THUMB_W * 4,
                         HOST_THUMB_W, HOST_THUMB_H);
        host_outline_rect(px, W, H, 108, y0 + 3, 116, 100, THUMB_EDGE);
    } else {
        host_fill_rect(px, W, H, 108, y0 + 3, 116, 100, 0xFF242A35);
        host_outline_rect(px, W, H, 108, y0 + 3, 116, 100, THUMB_EDGE);
        if (size > 0)
            text(px, 142, y0 + 46, "SAVED", 0xFF9AA3B2);
        else
            text(px, 142, y0 + 46, "NEW", 0xFF707887);
    }

    // This text stays for a slot without data, and also when localtime_r cannot convert the time.
    char when[32] = "NEW SLOT";
    if (size > 0) {
        const time_t t = time_t(mtime);
        struct tm local;
        if (localtime_r(&t, &local)) strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    }
    text(px, 242, y0 + 42, when, selected ? 0xFFFFFFFF : 0xFFB2B8C2);
    if (selected) text(px, 420, y0 + 84, "SELECT", GOLD);
}

}  // namespace

void savemenu_draw() {
    SaveMenuState& s = *savemenu_state();
    uint32_t* px = s.surface;
    host_fill_rect(px, W, H, 0, 0, W, H, 0xFF0F1118);
    host_fill_rect(px, W, H, 0, 0, W, 40, BAR);
    text(px, 20, 12, "SAVE STATES", GOLD, 2);
    text(px, 384, 16, "SELECT+R MENU", CAPTION);

    if (!s.cache_loaded) savemenu_reload_cache();

    const int32_t count = host_netplay_active() ? 12 : HOST_SAVEMENU_SLOTS;
    // Keeps the selection in the middle row except at the ends. With 12 slots, selected 5 gives
    // first 4, selected 0 gives -1, raised to 0, and selected 11 gives 10, cut to 9.
    int32_t first = s.selected - 1;
    if (first > count - 3) first = count - 3;
    if (first < 0) first = 0;
    char range[32];
    snprintf(range, sizeof range, "%02d-%02d / %02d", int(first + 1), int(first + 3), int(count));
    text(px, 20, 42, range, GREY);
    for (int32_t k = 0; k < 3 && first + k < HOST_SAVEMENU_SLOTS; ++k) draw_slot_row(px, s, first + k, k);

    host_fill_rect(px, W, H, 0, 388, W, 60, BAR);
    host_draw_badge(px, W, H, 20, 398, 'A', 0xFF6BE06B);
    text(px, 44, 402, "LOAD", LIGHT);
    host_draw_badge(px, W, H, 116, 398, 'X', 0xFF5FA8FF);
    text(px, 140, 402, "SAVE", LIGHT);
    host_draw_badge(px, W, H, 212, 398, 'B', 0xFFFF6B6B);
    text(px, 236, 402, "BACK", LIGHT);
    text(px, 316, 402, "UP DOWN SLOT", GREY);
    text(px, 20, 422, s.remote ? "NETPLAY: THE HOST CONTROLS THIS MENU" : "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK",
         CAPTION);
    if (s.notice[0]) text(px, 20, 436, s.notice, GOLD);
    s.dirty = 0;
}
