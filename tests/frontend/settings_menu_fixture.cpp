/*
 * Answers a settings menu's callbacks out of a FakePort. fake_port_desc puts the port in `user`,
 * and each callback casts it back, then serves from the port's vectors and failure switches and
 * usually logs the call. The descriptor only points at the port and its item table, so both must
 * outlive it. For drawing tests, GuardedPicture surrounds the fill with GUARD words that
 * guards_intact scans again, and read_glyph and mix help compare pixels.
 */
#include "frontend/settings_menu_fixture.h"

#include <cstdio>
#include <cstring>

namespace {

FakePort* port_of(void* user) { return static_cast<FakePort*>(user); }

int fake_get(void* user, const SettingsMenuItem* item, int* out) {
    FakePort* p = port_of(user);
    p->get_calls++;
    // The call is counted before the refusal, and `*out` stays untouched.
    if (p->get_fails) return 0;
    *out = p->values[p->index(item)];
    return 1;
}

int fake_set(void* user, const SettingsMenuItem* item, int value) {
    FakePort* p = port_of(user);
    p->set_calls++;
    // A refused set counts in `set_calls` but leaves `sets` and `values` as they were.
    if (p->set_fails) return 0;
    p->sets.push_back(value);
    p->values[p->index(item)] = value;
    return 1;
}

int fake_action(void* user, const SettingsMenuItem* item) {
    FakePort* p = port_of(user);
    // A declined confirmation returns before logging, whereas `action_fails` logs the action first
    // and then reports failure.
    if (p->confirm_menu && !settings_menu_confirm(p->confirm_menu, item, p->confirm_prompt)) return 0;
    p->actions.push_back(item);
    return p->action_fails ? 0 : 1;
}

int fake_enabled(void* user, const SettingsMenuItem* item) {
    FakePort* p = port_of(user);
    // The index is a pointer difference, so `item` must point into the port's own table.
    return p->disabled[p->index(item)] ? 0 : 1;
}

void fake_changed(void* user) { port_of(user)->changed_calls++; }

void fake_open(void* user, int open) { port_of(user)->open_events.push_back(open); }

int fake_get_text(void* user, const SettingsMenuItem*, char* buf, size_t cap) {
    FakePort* p = port_of(user);
    if (p->text_fails) {
        // A failing source may leave rubbish behind; the menu must not show it.
        snprintf(buf, cap, "rubbish");
        return 0;
    }
    snprintf(buf, cap, "%s", p->text.c_str());
    return 1;
}

int fake_set_text(void* user, const SettingsMenuItem*, const char* text, SettingsMenu*) {
    FakePort* p = port_of(user);
    if (p->text_fails) return 0;
    p->commits.push_back(text);
    p->text = text;
    return 1;
}

}  // namespace

SettingsMenuDesc fake_port_desc(FakePort* port) {
    SettingsMenuDesc d{};
    d.title = "The Amber Crown";
    d.root = "Settings";
    d.items = port->items;
    d.item_count = port->count;
    d.user = port;
    d.get_value = fake_get;
    d.set_value = fake_set;
    d.run_action = fake_action;
    d.item_enabled = fake_enabled;
    d.on_changed = fake_changed;
    d.on_open_changed = fake_open;
    d.get_text = fake_get_text;
    d.set_text = fake_set_text;
    d.platform = "snes";
    d.accept_label = "Enter/A";
    d.back_label = "Esc/B";
    return d;
}

// With w=4, h=2, pad=3 the pitch is 7 and the allocation 7*2+16 = 30 words: 8 filled, 22 guards.
GuardedPicture::GuardedPicture(int w, int h, uint32_t fill, int pad)
    : width(w), height(h), pitch_words(w + pad),
      words(static_cast<size_t>(pitch_words) * h + 16, GUARD) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) words[static_cast<size_t>(y) * pitch_words + x] = fill;
}

bool GuardedPicture::guards_intact() const {
    for (int y = 0; y < height; y++)
        for (int x = width; x < pitch_words; x++)
            if (words[static_cast<size_t>(y) * pitch_words + x] != GUARD) return false;
    for (size_t i = static_cast<size_t>(pitch_words) * height; i < words.size(); i++)
        if (words[i] != GUARD) return false;
    return true;
}

uint64_t read_glyph(const GuardedPicture& p, int x, int y, uint32_t colour, int scale) {
    uint64_t g = 0;
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 5; c++) {
            // Samples only the top left pixel of each scaled cell; cells outside the picture stay
            // 0.
            int px = x + c * scale, py = y + r * scale;
            if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
            if (p.at(px, py) == colour) g |= (1ull << (5 * r)) << (4 - c);
        }
    return g;
}

uint32_t mix(uint32_t colour, uint32_t old, int alpha) {
    uint32_t out = 0xff000000u;
    for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t c = (colour >> sh) & 0xff, o = (old >> sh) & 0xff;
        // Needs alpha in 0..255 and truncates: 200 over 100 at 128 gives 38300/255 = 150.
        out |= ((c * alpha + o * (255 - alpha)) / 255) << sh;
    }
    return out;
}
