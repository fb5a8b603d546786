// The variant picker overlay: the list of the active variant's group, the
// pad filter that steps through it, and the band drawn over the frame.
#include <cstdio>
#include <cstring>

#include "host/overlay_draw.h"
#include "mods/variant.h"
#include "mods/variant_picker.h"

namespace {

// Lets the player step through the variants of the active one's group and request another, using
// state kept in s_pk between calls. Each variant_picker_update rebuilds the list, decides from
// work RAM whether the picker shows, turns new presses into moves, and returns the pad with the
// picker's buttons removed. A play press is only latched there; variant_picker_take_launch hands
// it over once. variant_picker_draw reads what the last update left, so it belongs after it.
constexpr uint32_t BAND_COLOUR = 0xC0101018;
constexpr uint32_t NAME_ACTIVE = 0xFF6BE06B;
constexpr uint32_t TEXT_LIGHT = 0xFFF0F0F0;
constexpr uint32_t ARROW_COLOUR = 0xFFFFD24D;
constexpr uint32_t TEXT_DIM = 0xFF8A8A96;
constexpr uint32_t TEXT_WARN = 0xFFFF8A6B;

struct {
    Variant* list[VARIANT_MAX];
    int count;
    int index;
    int profile = 1;
    int frame;
    uint32_t prev_pad;
    uint32_t consumed;
    uint32_t visible;
    int pending;
    Variant* pending_variant;
    int pending_profile;
} s_pk;

int position_of(const Variant* v) {
    for (int i = 0; i < s_pk.count; ++i)
        if (s_pk.list[i] == v) return i;
    return -1;
}

// Stepping down from 1 gives 3, and up from 3 gives 1.
int wrap_profile(int p) { return p < 1 ? 3 : p > 3 ? 1 : p; }

void upcase(char* text) {
    for (char* c = text; *c; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}

bool selector_shows(const uint8_t* wram) {
    const Variant* a = active_variant();
    if (s_pk.count <= 1 || !a || !a->selector_wram.set || !wram) return false;
    // The trigger belongs to the active variant, so a byte in the game's work RAM shows and hides
    // the picker; the range test keeps the read within its 128 KiB.
    return a->selector_wram.address <= 0x1FFFF && wram[a->selector_wram.address] == a->selector_wram.value;
}

}  // namespace

void variant_picker_collect() {
    s_pk.count = 0;
    const Variant* a = active_variant();
    if (!a) return;
    for (uint32_t i = 0; i < variant_count() && s_pk.count < int(VARIANT_MAX); ++i) {
        Variant* v = variant_at(i);
        if (std::strcmp(v->selector_group, a->selector_group) != 0) continue;
        // Stable insertion: an equal order goes after the earlier entries.
        int at = s_pk.count;
        while (at > 0 && s_pk.list[at - 1]->selector_order > v->selector_order) {
            s_pk.list[at] = s_pk.list[at - 1];
            --at;
        }
        s_pk.list[at] = v;
        ++s_pk.count;
    }
}

// Collects first because position_of searches the list. A launch not yet taken is dropped.
int variant_picker_open() {
    variant_picker_collect();
    const int p = position_of(active_variant());
    s_pk.index = p < 0 ? 0 : p;
    s_pk.profile = active_profile();
    s_pk.pending = 0;
    s_pk.pending_variant = nullptr;
    s_pk.consumed = 0;
    return s_pk.count;
}

uint32_t variant_picker_update(uint32_t pad, const uint8_t* wram) {
    s_pk.frame += 1;
    variant_picker_collect();
    const uint32_t held = pad & 0xFFF;
    // A button the picker took stays hidden from the game until it is released, even after the
    // picker closes.
    s_pk.consumed &= held;
    const uint32_t pressed = held & ~s_pk.prev_pad;
    // Updated while the picker is hidden too, so a button already held when it appears is not a
    // new press.
    s_pk.prev_pad = held;
    const int p = position_of(active_variant());
    if (!selector_shows(wram)) {
        s_pk.visible = 0;
        if (p >= 0) s_pk.index = p;
        return pad & ~s_pk.consumed;
    }
    s_pk.visible = 1;
    // The list was just rebuilt and may be shorter than at the last call.
    if (s_pk.index >= s_pk.count) s_pk.index = 0;
    const int n = s_pk.count;
    if (pressed & (PICKER_PAD_LEFT | PICKER_PAD_RIGHT)) {
        const uint32_t b = pressed & PICKER_PAD_LEFT ? PICKER_PAD_LEFT : PICKER_PAD_RIGHT;
        // Adding n keeps the left step non-negative: from 0 of 3 entries, (0 - 1 + 3) % 3 is 2.
        // Left wins when both are new.
        s_pk.index = b == PICKER_PAD_LEFT ? (s_pk.index - 1 + n) % n : (s_pk.index + 1) % n;
        s_pk.consumed |= b;
        // Another variant starts at profile 1; returning to the active one shows the profile in
        // use.
        s_pk.profile = s_pk.index != p ? 1 : active_profile();
    } else if (s_pk.index == p) {
        return pad & ~s_pk.consumed;   // the game plays on
    } else if (pressed & (PICKER_PAD_UP | PICKER_PAD_DOWN)) {
        const uint32_t b = pressed & PICKER_PAD_UP ? PICKER_PAD_UP : PICKER_PAD_DOWN;
        s_pk.profile = wrap_profile(s_pk.profile + (b == PICKER_PAD_UP ? -1 : 1));
        s_pk.consumed |= b;
    } else if (pressed & PICKER_PAD_PLAY) {
        Variant* v = s_pk.list[s_pk.index];
        // A variant that is not ready launches nothing, but the press is still kept from the game.
        if (v->ready) {
            s_pk.pending = 1;
            s_pk.pending_variant = v;
            s_pk.pending_profile = s_pk.profile;
        }
        s_pk.consumed |= pressed & PICKER_PAD_PLAY;
    } else if (pressed & PICKER_PAD_BACK) {
        if (p >= 0) s_pk.index = p;
        s_pk.profile = active_profile();
        s_pk.consumed |= pressed & PICKER_PAD_BACK;
    }
    // Back may have returned to the active entry just now, in which case the wider withheld mask
    // no longer applies.
    if (s_pk.index == p) return pad & ~s_pk.consumed;
    return pad & ~(s_pk.consumed | PICKER_PAD_WITHHELD);
}

int variant_picker_take_launch(Variant** variant, int* profile) {
    if (!s_pk.pending) return 0;
    s_pk.pending = 0;
    if (variant) *variant = s_pk.pending_variant;
    if (profile) *profile = s_pk.pending_profile;
    return 1;
}

uint32_t variant_picker_visible() { return s_pk.visible; }
int variant_picker_index() { return s_pk.index; }
int variant_picker_profile() { return s_pk.profile; }

void variant_picker_draw(uint32_t* frame, int32_t pitch_bytes, int32_t width, int32_t height) {
    if (!s_pk.visible || !frame || width <= 0 || height <= 0) return;
    if (s_pk.index < 0 || s_pk.index >= s_pk.count) return;
    const int32_t s = width < 512 ? 1 : 2;
    const int32_t stride = pitch_bytes / 4;
    const Variant* v = s_pk.list[s_pk.index];
    const bool is_active = v == active_variant();

    host_fill_rect(frame, stride, height, 0, 4 * s, width, 26 * s, BAND_COLOUR);

    char name[96];
    // Copied because upcase edits in place and the registry text must keep its case.
    std::snprintf(name, sizeof name, "%s", v->display_name);
    upcase(name);
    const int32_t name_len = int32_t(std::strlen(name));
    const int32_t name_x = (width - name_len * 8 * s) / 2;
    host_draw_text(frame, stride, height, name_x, 7 * s, name, is_active ? NAME_ACTIVE : TEXT_LIGHT, s);

    char line[192];
    if (is_active) std::snprintf(line, sizeof line, "PLAYING  PROFILE %d", active_profile());
    else if (v->ready) std::snprintf(line, sizeof line, "PROFILE %d/%d  A: PLAY  B: BACK", s_pk.profile, 3);
    else std::snprintf(line, sizeof line, "%s", v->status);
    upcase(line);

    // On the active entry the arrows blink, 16 frames shown, 16 hidden.
    if (s_pk.count > 1 && (!is_active || (s_pk.frame & 16))) {
        host_draw_text(frame, stride, height, name_x - 16 * s, 7 * s, "<", ARROW_COLOUR, s);
        host_draw_text(frame, stride, height, name_x + name_len * 8 * s + 8 * s, 7 * s, ">", ARROW_COLOUR, s);
    }

    const int32_t line_len = int32_t(std::strlen(line));
    int32_t line_x = (width - line_len * 8 * s) / 2;
    // A status can hold 159 characters, 1272 pixels at scale 1, so a line wider than the frame
    // starts at the left edge.
    if (line_x < 0) line_x = 0;
    host_draw_text(frame, stride, height, line_x, 17 * s, line,
                   is_active ? TEXT_DIM : v->ready ? TEXT_LIGHT : TEXT_WARN, s);

    // Each dot takes a 6-pixel slot at scale 1, 4 drawn and 2 empty.
    const int32_t dot_x = (width - s_pk.count * 6 * s) / 2;
    for (int i = 0; i < s_pk.count; ++i)
        host_fill_rect(frame, stride, height, dot_x + i * 6 * s, 4 * s + 26 * s - 3 * s, 4 * s, 2 * s,
                       i == s_pk.index ? ARROW_COLOUR : TEXT_DIM);
}
