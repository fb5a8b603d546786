/*
 * Drives the settings menu with tables, callbacks and operations drawn from an entropy source, and
 * reports broken rules through the caller's fail function. One run builds a table, creates a menu
 * over it, applies random steps until the count or the entropy runs out, and frees the menu. State
 * is checked after each step, and drawing goes into guarded pictures so that stray writes show.
 * The table storage and the port are locals of the run and must outlive the menu, which holds
 * pointers into both.
 */
#include "frontend/settings_menu_driver.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/settings_menu.h"
#include "frontend/settings_menu_fixture.h"

namespace {

// Callbacks that may be missing or fail at random, and a port that changes
// nothing it is not asked to.
struct RandomPort {
    MenuEntropy* e;
    const SettingsMenuItem* items;
    // One value per table item, found by the item's distance from the start of the table, so
    // callbacks must be given pointers into that table and not copies.
    std::vector<int> values;
    uint32_t fail_one_in;  // 0: never fail
    // Stays null until creation has succeeded; actions use it to call back into the menu.
    SettingsMenu* menu = nullptr;
    // A rate of 0 short-circuits, so a port that never fails also uses up no entropy here.
    bool fails() { return fail_one_in && e->chance(fail_one_in); }
};

RandomPort* rp(void* u) { return static_cast<RandomPort*>(u); }

int r_get(void* u, const SettingsMenuItem* it, int* out) {
    if (rp(u)->fails()) return 0;
    *out = rp(u)->values[static_cast<size_t>(it - rp(u)->items)];
    return 1;
}
int r_set(void* u, const SettingsMenuItem* it, int v) {
    if (rp(u)->fails()) return 0;
    // Stored without clamping to the item's range, so a later read returns exactly what the menu
    // wrote.
    rp(u)->values[static_cast<size_t>(it - rp(u)->items)] = v;
    return 1;
}
int r_action(void* u, const SettingsMenuItem* it) {
    RandomPort* p = rp(u);
    // Some actions behave like the port's: ask again, post, close.
    switch (p->e->below(5)) {
    // These cases re-enter the menu while it is still running the action, so its state may change,
    // or the menu may close, before the callback returns.
    case 0: return settings_menu_confirm(p->menu, it, p->e->chance(2) ? nullptr : "Sure?");
    case 1: settings_menu_notice(p->menu, "From the action"); return 0;
    case 2: settings_menu_close(p->menu); return 1;
    default: return p->fails() ? 0 : 1;
    }
}
int r_enabled(void* u, const SettingsMenuItem*) { return rp(u)->fails() ? 0 : 1; }
void r_changed(void*) {}
void r_open(void*, int) {}
int r_get_text(void* u, const SettingsMenuItem*, char* buf, size_t cap) {
    RandomPort* p = rp(u);
    // Fills the whole buffer without a terminator now and then: the menu
    // must terminate it itself.
    if (p->e->chance(3)) {
        memset(buf, 'x', cap);
        return 1;
    }
    // The text is written before the result is drawn, so a failing call can still leave the buffer
    // changed.
    snprintf(buf, cap, "text");
    return p->fails() ? 0 : 1;
}
int r_set_text(void* u, const SettingsMenuItem*, const char*, SettingsMenu*) { return rp(u)->fails() ? 0 : 1; }

// Storage that keeps every string and array a table points at alive.
struct Table {
    std::vector<SettingsMenuItem> items;
    // Each string has its own allocation because short strings may keep their characters inside
    // the object; a plain vector of strings would move them as it grows and leave earlier c_str
    // pointers dangling.
    std::vector<std::unique_ptr<std::string>> strings;
    std::vector<std::unique_ptr<std::vector<const char*>>> labels;
    std::vector<std::unique_ptr<std::vector<int32_t>>> values;
    const char* keep(std::string s) {
        strings.push_back(std::make_unique<std::string>(std::move(s)));
        return strings.back()->c_str();
    }
};

// The extremes and their neighbours provoke overflow in range, step and span arithmetic.
const int32_t k_bounds[] = {0, 1, -1, 10, 100, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1};

std::string segment(MenuEntropy& e) {
    static const char* const k_names[] = {"Display", "Graphics", "Audio", "A", "B", "Window", "x", "Settings"};
    switch (e.below(10)) {
    case 0: return std::string(300, static_cast<char>('a' + e.below(3)));  // overlong names
    case 1: return std::string(1 + e.below(40), 'w');
    case 2: return "\xc3\xa9t\x01";  // bytes the font does not draw
    default: return k_names[e.below(8)];
    }
}

// A path of 0..10 segments, malformed now and then.
const char* random_path(MenuEntropy& e, Table& t) {
    switch (e.below(12)) {
    case 0: return nullptr;
    case 1: return "";
    case 2: return "/x";
    case 3: return "a//b";
    case 4: return "a/";
    case 5: return "Display/1/2/3/4/5/6/7/8/9";  // nine deep
    default: break;
    }
    std::string p = segment(e);
    // Adds up to five segments to the first, so joined paths have one to six before any trailing
    // slash; the deeper one comes from the fixed cases above.
    for (uint32_t n = e.below(6); n; n--) p += "/" + segment(e);
    if (e.chance(20)) p += "/";
    return t.keep(p);
}

void random_item(MenuEntropy& e, Table& t, SettingsMenuItem* it) {
    static const char* const k_ids[] = {nullptr, "", "zep.bind", "system.quit", "a"};
    *it = SettingsMenuItem{};
    it->id = k_ids[e.below(5)];
    it->path = random_path(e, t);
    it->label = e.chance(8) ? t.keep(std::string(300, 'L')) : "Label";
    it->help = e.chance(3) ? nullptr : e.chance(2) ? "" : "Help text";
    it->kind = e.below(6);  // 5 is no known kind
    it->min = k_bounds[e.below(9)];
    if (e.chance(2)) {
        it->max = k_bounds[e.below(9)];
    } else {
        // Widened to 64 bits before adding: a minimum of INT_MAX - 1 plus 3 would overflow an int,
        // whereas here it is clamped to INT_MAX.
        int64_t near = static_cast<int64_t>(it->min) + e.below(4);  // ranges at their bounds
        it->max = near > INT_MAX ? INT_MAX : static_cast<int32_t>(near);
    }
    // Only some reversed ranges are repaired; the rest reach the menu with max below min.
    if (it->max < it->min && e.chance(2)) it->max = it->min;
    // Gives either a small step from -1 to 3, so zero and negative steps occur, or one of the
    // extreme values.
    it->step = e.chance(2) ? static_cast<int32_t>(e.below(5)) - 1 : k_bounds[e.below(9)];
    if (it->kind != SETTINGS_ITEM_CHOICE) return;
    // Lists are sized to what the item announces: the table is trusted.
    size_t n = e.below(5);
    bool by_range = n == 0;
    if (by_range) {
        // Without a count, the labels cover the range itself: min 0 and max 3 give a span of 4 and
        // so four labels. The 64-bit sum matters because INT_MIN to INT_MAX spans 4294967296
        // values.
        int64_t span = static_cast<int64_t>(it->max) - it->min + 1;
        if (span < 1 || span > 6) return;  // label-less choice over any span
        n = static_cast<size_t>(span);
    }
    it->choice_count = by_range ? 0 : n;
    if (e.chance(4)) return;  // no labels at all
    auto labels = std::make_unique<std::vector<const char*>>();
    for (size_t i = 0; i < n; i++) labels->push_back(e.chance(6) ? nullptr : e.chance(5) ? t.keep(std::string(200, 'c')) : "Choice");
    // Taken only after the list is full, since push_back may reallocate. Moving the owner
    // afterwards leaves the array where it is.
    it->choices = labels->data();
    t.labels.push_back(std::move(labels));
    if (e.chance(2)) {
        auto values = std::make_unique<std::vector<int32_t>>();
        // Values are drawn independently, so a list can be unsorted, hold duplicates or lie
        // outside min and max.
        for (size_t i = 0; i < n; i++) values->push_back(k_bounds[e.below(9)]);
        it->choice_values = values->data();
        t.values.push_back(std::move(values));
    }
}

// The table of the engine's worked cases.
void edge_table(Table& t) {
    static const char* const labels[] = {"Off", "Two", "Three", "Four"};
    static const int32_t values[] = {0, 2, 3, 4};
    const char* paths[] = {"Display", "Graphics", "Display/Window", "Display/Window", "Audio", "/x", "a//b", "a/"};
    // Items keep the literal pointers, not the local array, so they stay valid after this function
    // returns.
    for (const char* p : paths) {
        SettingsMenuItem it{};
        it.id = p;
        it.path = p;
        it.label = p;
        it.kind = SETTINGS_ITEM_RANGE;
        it.max = 10;
        t.items.push_back(it);
    }
    // The indexes follow the path list: 1 is "Graphics", 3 the second "Display/Window" and 4
    // "Audio". The choice values skip 1, so a label's position differs from its value: "Two" is at
    // index 1 but stands for 2.
    t.items[1].kind = SETTINGS_ITEM_CHOICE;
    t.items[1].choices = labels;
    t.items[1].choice_count = 4;
    t.items[1].choice_values = values;
    t.items[3].kind = SETTINGS_ITEM_ACTION;
    t.items[4].kind = SETTINGS_ITEM_TOGGLE;
}

const char* random_text(MenuEntropy& e, Table& t) {
    switch (e.below(6)) {
    case 0: return nullptr;
    case 1: return "";
    case 2: return t.keep(std::string(300 + e.below(200), 'n'));
    case 3: {
        std::string s;
        // Makes up to 13 lines, some of them blank, to push the overlay's line handling.
        for (uint32_t i = e.below(14); i; i--) s += e.chance(3) ? "\n" : "line\n";
        return t.keep(s);
    }
    default: return "Saved";
    }
}

float random_float(MenuEntropy& e) {
    switch (e.below(6)) {
    // NaN, infinity and values outside 0 to 1 are passed on purpose; the check after the step
    // requires the stored style to be within that range.
    case 0: return NAN;
    case 1: return -1.0f;
    case 2: return 7.0f;
    case 3: return INFINITY;
    default: return static_cast<float>(e.below(1001)) / 1000.0f;
    }
}

size_t seg_count(const char* p) {
    if (!*p) return 0;
    // Counts separators plus one: "Display/Window" gives 2 and an empty path 0. A stray slash in
    // the stored path would therefore show up as a mismatch with the depth.
    size_t n = 1;
    for (; *p; p++) n += *p == '/';
    return n;
}

bool terminated(const char* buf, size_t cap) { return memchr(buf, 0, cap) != nullptr; }

void check(const SettingsMenu* m, int op, void (*fail)(const char*)) {
    size_t rows = settings_menu_row_count(m);
    // Cursor 0 is allowed even when the page has no rows.
    if (m->cursor != 0 && m->cursor >= rows) {
        char what[64];
        snprintf(what, sizeof what, "cursor past the rows after operation %d", op);
        fail(what);
    }
    if (m->depth > SETTINGS_MENU_MAX_DEPTH) fail("depth above 8");
    // The order of this chain matters: strlen and the segment count may only run once a terminator
    // is known to be inside the array.
    if (!terminated(m->path, sizeof m->path)) fail("path unterminated");
    else if (strlen(m->path) > 191) fail("path longer than 191");
    else if (seg_count(m->path) != m->depth) fail("depth and path disagree");
    if (!terminated(m->notice, sizeof m->notice)) fail("notice unterminated");
    if (!terminated(m->edit_text, sizeof m->edit_text)) fail("edit text unterminated");
    if (!terminated(m->overlay_title, sizeof m->overlay_title)) fail("overlay title unterminated");
    if (!terminated(m->overlay_body, sizeof m->overlay_body)) fail("overlay body unterminated");
    if (m->notice_frames < 0 || m->notice_frames > SETTINGS_NOTICE_FRAMES) fail("notice life out of range");
    if (m->category_count && m->category >= m->category_count) fail("category past the list");
    // Written as negated in-range tests because comparisons with NaN are false; testing for below
    // 0 or above 1 would let NaN pass.
    if (!(m->dim >= 0.0f && m->dim <= 1.0f) || !(m->opacity >= 0.0f && m->opacity <= 1.0f)) fail("style out of 0..1");
}

void draw_random(MenuEntropy& e, SettingsMenu* m, int max_w, int max_h, void (*fail)(const char*),
                 MenuDriveStats* stats) {
    int w, h;
    if (e.chance(3)) {
        w = 1 + static_cast<int>(e.below(static_cast<uint32_t>(max_w)));
        h = 1 + static_cast<int>(e.below(static_cast<uint32_t>(max_h)));
    } else {
        w = 1 + static_cast<int>(e.below(64));  // the small sizes where geometry goes negative
        h = 1 + static_cast<int>(e.below(64));
    }
    GuardedPicture p(w, h, 0xff336699u, 1 + static_cast<int>(e.below(3)));
    // The last argument runs from -1 to 4, so a negative value is tried as well.
    if (e.chance(4)) settings_menu_draw_overlay(m, p.pixels(), w, h, p.pitch_bytes(), static_cast<int>(e.below(6)) - 1);
    else settings_menu_draw(m, p.pixels(), w, h, p.pitch_bytes());
    if (!p.guards_intact()) fail("drawing outside the picture");
    stats->draws++;
    // The cast comes first so that the product is computed in 64 bits.
    stats->pixels += static_cast<uint64_t>(w) * h;
}

void step(MenuEntropy& e, SettingsMenu* m, Table& t, int max_w, int max_h, void (*fail)(const char*),
          MenuDriveStats* stats) {
    const size_t n = t.items.size();
    const SettingsMenuItem* any = e.chance(8) ? nullptr : &t.items[e.below(static_cast<uint32_t>(n))];
    char buf[256];
    // Ranges from 0 to the full 256 bytes; a capacity of 0 leaves no room for a terminator, so the
    // checks below skip it.
    size_t cap = e.below(sizeof buf + 1);
    // Filled with a non-zero byte so that a terminator found later must have been written by the
    // menu.
    memset(buf, 'z', sizeof buf);
    const int op = static_cast<int>(e.below(20));
    switch (op) {
    case 0: case 1: case 2: case 3: case 4: case 5:
        settings_menu_input(m, e.below(9), !e.chance(5), e.chance(4));
        break;
    case 6: settings_menu_activate(m, e.chance(2) ? -1 : 1, e.chance(2), e.chance(3)); break;
    // The index can reach n + 2, beyond any row, and the category index below can likewise pass
    // its list.
    case 7: settings_menu_enter_folder(m, e.below(static_cast<uint32_t>(n + 3))); break;
    case 8: settings_menu_folder_up(m); break;
    case 9: settings_menu_select_category(m, e.below(static_cast<uint32_t>(m->category_count + 2))); break;
    case 10: e.chance(2) ? settings_menu_show_categories(m) : e.chance(2) ? settings_menu_open(m) : settings_menu_close(m); break;
    case 11: settings_menu_notice(m, random_text(e, t)); break;
    case 12: settings_menu_confirm(m, any, e.chance(3) ? nullptr : random_text(e, t)); break;
    case 13: settings_menu_commit_text(m, any, random_text(e, t)); break;
    case 14: settings_menu_set_overlay(m, random_text(e, t), random_text(e, t)); break;
    case 15: settings_menu_set_style(m, random_float(e), random_float(e)); break;
    case 16:
        settings_menu_item_text(m, any, buf, cap);
        if (cap && !terminated(buf, cap)) fail("item text unterminated");
        break;
    case 17:
        settings_menu_breadcrumb(m, buf, cap);
        if (cap && !terminated(buf, cap)) fail("breadcrumb unterminated");
        break;
    case 18:
        settings_menu_row(m, e.below(static_cast<uint32_t>(n + 3)), buf, cap);
        if (cap && !terminated(buf, cap)) fail("folder name unterminated");
        break;
    default: draw_random(e, m, max_w, max_h, fail, stats); break;
    }
    check(m, op, fail);
    stats->steps++;
}

}  // namespace

void menu_drive_one(MenuEntropy& e, int steps, int max_w, int max_h, void (*fail)(const char*),
                    MenuDriveStats* stats) {
    Table t;
    if (e.chance(4)) {
        edge_table(t);
    } else {
        size_t n = 1 + e.below(40);
        t.items.resize(n);
        for (size_t i = 0; i < n; i++) random_item(e, t, &t.items[i]);
    }
    // The port keeps the address of the item array, so the table must not grow from here on.
    RandomPort port{&e, t.items.data(), std::vector<int>(t.items.size()), e.below(2) ? 0u : 1u + e.below(4)};
    // Starting values ignore each item's range, so the menu also meets values it would not have
    // set itself.
    for (int& v : port.values) v = k_bounds[e.below(9)];
    SettingsMenuDesc d{};
    d.title = e.chance(4) ? nullptr : e.chance(3) ? t.keep(std::string(100, 'T')) : "The Amber Crown";
    d.root = e.chance(3) ? nullptr : "Settings";
    d.items = t.items.data();
    d.item_count = t.items.size();
    d.user = &port;
    // Every callback missing now and then.
    if (!e.chance(6)) d.get_value = r_get;
    if (!e.chance(6)) d.set_value = r_set;
    if (!e.chance(6)) d.run_action = r_action;
    if (!e.chance(3)) d.item_enabled = r_enabled;
    if (!e.chance(6)) d.on_changed = r_changed;
    if (!e.chance(6)) d.on_open_changed = r_open;
    if (!e.chance(6)) d.get_text = r_get_text;
    if (!e.chance(6)) d.set_text = r_set_text;
    static const char* const k_platforms[] = {nullptr, "snes", "gba", "N64", "ps", "g", ""};
    d.platform = k_platforms[e.below(7)];
    SettingsMenu* m = settings_menu_create(&d);
    // The fail function may return, as nothing here requires it to abort, so the null menu must
    // not be used further.
    if (!m) {
        fail("create refused a table");
        return;
    }
    port.menu = m;
    if (e.chance(3)) {
        // Built-in prompts, as the standard builder hands over.
        const char** prompts = static_cast<const char**>(calloc(t.items.size(), sizeof(const char*)));
        for (size_t i = 0; prompts && i < t.items.size(); i++)
            prompts[i] = e.chance(3) ? "Press again" : e.chance(4) ? "" : nullptr;
        // The driver does not free this array after handing it over. Its strings are literals, so
        // only the array itself is heap memory.
        m->confirm_texts = prompts;
    }
    stats->tables++;
    // Running out of entropy ends the run early, before the requested number of steps.
    for (int i = 0; i < steps && !e.exhausted(); i++) step(e, m, t, max_w, max_h, fail, stats);
    settings_menu_free(m);
}
