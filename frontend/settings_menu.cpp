// The settings menu engine: categories and folders from slash paths,
// navigation, activation, confirmation, notices, text edits and the overlay.
#include "frontend/settings_menu.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* ROOT_CATEGORY = "Settings";
// The largest size_t doubles as the request to count rows in settings_menu_page_row, so the
// functions that take a row from a caller refuse it. Otherwise the count would pass for a found
// row while the row record stayed empty.
constexpr size_t NO_ROW = static_cast<size_t>(-1);

// The path an item is matched by: "Settings" for null or empty, null when
// the path is malformed (a leading, trailing or doubled slash).
const char* item_path(const SettingsMenuItem* it) {
    const char* p = it->path;
    if (!p || !*p) return ROOT_CATEGORY;
    if (p[0] == '/') return nullptr;
    for (const char* c = p; *c; c++) {
        // Looking one character ahead stays inside the string, since c[0] is a slash and so not
        // the terminator. A malformed path such as "Video//HDR" or "Video/" yields null, and such
        // an item gets neither a category nor a row.
        if (c[0] == '/' && (c[1] == '/' || c[1] == 0)) return nullptr;
    }
    return p;
}

// Length up to the first slash or the end: 5 for "Video/HDR". The segment itself is not
// terminated, so it has to be compared and copied by length.
size_t segment_len(const char* s) {
    const char* e = strchr(s, '/');
    return e ? static_cast<size_t>(e - s) : strlen(s);
}

// Copies at most cap - 1 characters and terminates; nothing for cap 0.
void copy_cut(char* dst, size_t cap, const char* src, size_t len) {
    if (!cap) return;
    if (len > cap - 1) len = cap - 1;
    if (len) memcpy(dst, src, len);
    dst[len] = 0;
}
void copy_text(char* dst, size_t cap, const char* src) {
    if (!src) src = "";
    copy_cut(dst, cap, src, strlen(src));
}

// Compares ids rather than addresses, with a null id counting as empty. Items that ask for
// confirmation therefore need distinct ids, or a press on one could confirm another.
bool same_id(const SettingsMenuItem* a, const SettingsMenuItem* b) {
    const char* x = a->id ? a->id : "";
    const char* y = b->id ? b->id : "";
    return strcmp(x, y) == 0;
}

// Has to hold before categories[category] is read; page_place and the breadcrumb formatter rely on
// their callers having checked it.
bool category_valid(const SettingsMenu* m) { return m->category < m->category_count && m->categories[m->category]; }

// Where a valid item path sits relative to the current page: 0 not on it,
// 1 an item row of the page, 2 inside one of its folders (the folder's
// segment returned). The page prefix is "category" or "category/path";
// comparing piecewise keeps long category names matching in full.
int page_place(const SettingsMenu* m, const char* e, const char** seg, size_t* seg_len) {
    const char* cat = m->categories[m->category];
    size_t cl = strlen(cat);
    if (strncmp(e, cat, cl) != 0) return 0;
    e += cl;
    if (m->path[0]) {
        if (*e != '/') return 0;
        e++;
        size_t pl = strlen(m->path);
        if (strncmp(e, m->path, pl) != 0) return 0;
        e += pl;
    }
    // An item's path names the page it sits on, not the item. On the page "Video/Advanced", the
    // path "Video/Advanced" ends here and is a row, while "Video/Advanced/HDR" has "/HDR" left and
    // stands for the folder "HDR".
    if (*e == 0) return 1;
    // A match must end at a segment boundary: "VideoPlus" begins with "Video" but leaves "Plus",
    // so it belongs to another category.
    if (*e != '/') return 0;
    *seg = e + 1;
    *seg_len = segment_len(e + 1);
    return 2;
}

// `folder` points into the path of an item in the table and is not terminated there; read it only
// together with folder_len.
struct PageRow {
    const SettingsMenuItem* item;  // null for a folder row
    const char* folder;
    size_t folder_len;
};

// One pass over the table in order. With want == NO_ROW returns the row
// count; otherwise fills *out for that row and returns 1, or 0 past the end.
size_t settings_menu_page_row(const SettingsMenu* m, size_t want, PageRow* out) {
    if (!category_valid(m)) return 0;
    const SettingsMenuItem* items = m->desc.items;
    size_t n = m->desc.item_count;
    size_t rows = 0;
    for (size_t i = 0; i < n; i++) {
        const char* e = item_path(&items[i]);
        if (!e) continue;
        const char* seg = nullptr;
        size_t sl = 0;
        int place = page_place(m, e, &seg, &sl);
        if (place == 0) continue;
        if (place == 2) {
            // A folder's row stands where its first item stands.
            bool seen = false;
            // A folder counts as seen when an earlier item on this page leads into the same
            // segment. With the paths "Video", "Video/HDR", "Video", "Video/HDR" the page "Video"
            // has three rows: item 0, folder "HDR", item 2. Rescanning avoids any storage, at the
            // price of quadratic time in the table size.
            for (size_t j = 0; j < i && !seen; j++) {
                const char* ej = item_path(&items[j]);
                const char* sj = nullptr;
                size_t slj = 0;
                if (ej && page_place(m, ej, &sj, &slj) == 2 && slj == sl && memcmp(sj, seg, sl) == 0) seen = true;
            }
            if (seen) continue;
        }
        // `rows` stays below the item count and so never equals NO_ROW; a counting pass does not
        // touch `out`, which may then be null.
        if (rows == want) {
            out->item = place == 1 ? &items[i] : nullptr;
            out->folder = place == 2 ? seg : nullptr;
            out->folder_len = place == 2 ? sl : 0;
            return 1;
        }
        rows++;
    }
    return want == NO_ROW ? rows : 0;
}

// Leaves pending_confirm alone, so that a confirmation prompt can be shown through it. Null or
// empty text clears the notice and its time.
void set_notice(SettingsMenu* m, const char* text, int32_t frames) {
    copy_text(m->notice, sizeof m->notice, text);
    m->notice_frames = m->notice[0] ? frames : 0;
    m->notice_fraction = 0.0f;
}

// A confirmation is only valid while its own prompt is showing. Any other notice replaces the
// prompt, so the pending item has to go with it, or the next press would confirm something the
// user no longer sees.
void notice_drop_pending(SettingsMenu* m, const char* text, int32_t frames) {
    set_notice(m, text, frames);
    m->pending_confirm = nullptr;
}

// Path, depth and cursor change together: depth is the number of cursors stacked for the way back,
// which means nothing once the path is emptied. The category and in_category are left to the
// caller.
void reset_page(SettingsMenu* m) {
    m->cursor = 0;
    m->path[0] = 0;
    m->depth = 0;
}

void tell_open(SettingsMenu* m, int open) {
    if (m->desc.on_open_changed) m->desc.on_open_changed(m->desc.user, open);
}

// Enters the folder named by the row, pushing `back_cursor`.
int enter_folder(SettingsMenu* m, const PageRow& r, size_t back_cursor) {
    if (m->depth >= SETTINGS_MENU_MAX_DEPTH || r.item || !r.folder || !r.folder_len) return 0;
    size_t pl = strlen(m->path);
    size_t grown = pl + (pl ? 1 : 0) + r.folder_len;
    // A path that does not fit is refused whole, before anything is changed, because a cut path
    // would match no folder. Entering "HDR" from "Advanced" gives 8 + 1 + 3 = 12 characters, with
    // the terminator at index 12.
    if (grown > SETTINGS_MENU_PATH_CAP - 1) return 0;
    m->cursor_stack[m->depth++] = back_cursor;
    if (pl) m->path[pl++] = '/';
    memcpy(m->path + pl, r.folder, r.folder_len);
    m->path[grown] = 0;
    m->cursor = 0;
    return 1;
}

// The % operator keeps the sign of the dividend, so -1 % 4 is -1; adding n turns it into 3, the
// last position.
int64_t wrap_mod(int64_t a, int64_t n) {
    int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// The stepped value of a toggle, range or choice; false when nothing changes
// or the item cannot step.
bool stepped_value(const SettingsMenuItem* it, int value, int direction, int repeat, int* out) {
    // Computed in 64 bits so that adding a step or subtracting the minimum cannot overflow near
    // the ends of int.
    int64_t next;
    if (it->kind == SETTINGS_ITEM_TOGGLE) {
        // A held key does not flip a toggle back and forth. Direction plays no part, and any
        // nonzero value counts as on.
        if (repeat) return false;
        next = value == 0 ? 1 : 0;
    } else if (it->kind == SETTINGS_ITEM_CHOICE) {
        // Without a label count the range gives the number of choices: min 2 and max 4 make 3.
        int64_t n = it->choice_count ? static_cast<int64_t>(it->choice_count)
                                     : static_cast<int64_t>(it->max) - it->min + 1;
        if (n < 1) return false;
        int64_t d = direction >= 0 ? 1 : -1;
        if (it->choice_values) {
            // Steps by position in the value list, and a value not in the list counts as position
            // 0. With the values 0, 2, 3, 4 and a current value of 7, right gives 2 and left wraps
            // to 4.
            int64_t i = 0;
            for (int64_t k = 0; k < n; k++) {
                if (it->choice_values[k] == value) {
                    i = k;
                    break;
                }
            }
            next = it->choice_values[wrap_mod(i + n + d, n)];
        } else {
            // Wrapped into the labels even from a value outside them.
            next = it->min + wrap_mod(static_cast<int64_t>(value) - it->min + n + d, n);
        }
    } else {
        // A range stops at its ends instead of wrapping: 95 with step 10 and max 100 becomes 100.
        // A step below 1 counts as 1.
        int64_t s = it->step < 1 ? 1 : it->step;
        next = direction >= 0 ? static_cast<int64_t>(value) + s : static_cast<int64_t>(value) - s;
        if (next < it->min) next = it->min;
        if (next > it->max) next = it->max;
    }
    // At the end of a range the value stays the same, and false keeps the caller from storing it
    // again and showing "Saved". The bounds check makes the cast below lossless.
    if (next < INT32_MIN || next > INT32_MAX || next == value) return false;
    *out = static_cast<int>(next);
    return true;
}

void activate_action(SettingsMenu* m, const SettingsMenuItem* it) {
    const SettingsMenuDesc& d = m->desc;
    if (!d.run_action) return;
    // confirm_texts runs parallel to the item table, so `it` must point into that table for the
    // index to be right; a null entry means the action runs at once.
    size_t index = static_cast<size_t>(it - d.items);
    const char* prompt = m->confirm_texts && index < d.item_count ? m->confirm_texts[index] : nullptr;
    if (prompt) {
        // The second press counts only for the same item and while the prompt is still showing;
        // then the pending item is cleared and control falls through to run the action. Any other
        // press shows the prompt and starts over.
        if (m->pending_confirm && m->notice_frames != 0 && same_id(m->pending_confirm, it)) {
            m->pending_confirm = nullptr;
        } else {
            set_notice(m, prompt, SETTINGS_NOTICE_FRAMES);
            m->pending_confirm = it;
            return;
        }
    }
    // When the action returns 0 the notice is left as it stands, so a message posted by the action
    // itself stays visible.
    if (d.run_action(d.user, it)) notice_drop_pending(m, "Done", SETTINGS_DONE_FRAMES);
}

// Loads the current text into the edit buffer, empty when it cannot be read, and only then marks
// the edit as begun. The last byte is forced to zero in case the callback filled the whole buffer.
void activate_text(SettingsMenu* m, const SettingsMenuItem* it) {
    m->edit_text[0] = 0;
    if (m->desc.get_text && !m->desc.get_text(m->desc.user, it, m->edit_text, sizeof m->edit_text))
        m->edit_text[0] = 0;
    m->edit_text[sizeof m->edit_text - 1] = 0;
    m->editing_text = 1;
}

// Reads, steps and stores the value, giving up at the first part that fails. "Saved" and
// on_changed follow only a successful set_value, so listeners run when the new value is already in
// place.
void activate_value(SettingsMenu* m, const SettingsMenuItem* it, int direction, int repeat) {
    const SettingsMenuDesc& d = m->desc;
    if (!d.set_value || !d.get_value) return;
    int value = 0;
    if (!d.get_value(d.user, it, &value)) return;
    int next = 0;
    if (!stepped_value(it, value, direction, repeat, &next)) return;
    if (!d.set_value(d.user, it, next)) return;
    notice_drop_pending(m, "Saved", SETTINGS_DONE_FRAMES);
    if (d.on_changed) d.on_changed(d.user);
}

// A position past the end is also brought back: down goes to 0 and up to the last entry. An empty
// list gives 0.
void move_wrapped(size_t* v, size_t count, int down) {
    if (!count) {
        *v = 0;
        return;
    }
    if (down) *v = *v + 1 >= count ? 0 : *v + 1;
    else *v = *v == 0 || *v > count ? count - 1 : *v - 1;
}

}  // namespace

// --- life ----------------------------------------------------------------------------

SettingsMenu* settings_menu_create(const SettingsMenuDesc* desc) {
    if (!desc || !desc->items || !desc->item_count) return nullptr;
    SettingsMenu* m = static_cast<SettingsMenu*>(calloc(1, sizeof(SettingsMenu)));
    if (!m) return nullptr;
    // Only the descriptor is copied. The item table it points to is read again on each page pass,
    // so it must stay valid as long as the menu.
    m->desc = *desc;
    m->dim = 150.0f / 255.0f;
    m->opacity = 1.0f;
    // One slot per item is enough, since an item adds at most one category; the array never has to
    // grow.
    m->categories = static_cast<char**>(calloc(desc->item_count, sizeof(char*)));
    if (!m->categories) {
        free(m);
        return nullptr;
    }
    // Categories come in the order of their first item: "Video", "Audio/Mix", "Video/HDR" give
    // "Video" and then "Audio".
    for (size_t i = 0; i < desc->item_count; i++) {
        const char* e = item_path(&desc->items[i]);
        if (!e) continue;
        size_t len = segment_len(e);
        bool known = false;
        for (size_t c = 0; c < m->category_count && !known; c++)
            known = strlen(m->categories[c]) == len && memcmp(m->categories[c], e, len) == 0;
        if (known) continue;
        char* name = static_cast<char*>(malloc(len + 1));
        if (!name) continue;  // a category that cannot be named is left out
        memcpy(name, e, len);
        name[len] = 0;
        m->categories[m->category_count++] = name;
    }
    return m;
}

void settings_menu_free(SettingsMenu* menu) {
    if (!menu) return;
    if (menu->open) tell_open(menu, 0);
    for (size_t i = 0; i < menu->category_count; i++) free(menu->categories[i]);
    free(menu->categories);
    // The owned arrays and confirm_texts are null after settings_menu_create, which free accepts;
    // when set, they must come from the malloc family. For labels and prompts only the pointer
    // arrays are released, not the strings.
    free(menu->owned_items);
    free(const_cast<char**>(menu->owned_choice_labels));
    free(menu->owned_choice_values);
    free(const_cast<char**>(menu->confirm_texts));
    free(menu);
}

void settings_menu_open(SettingsMenu* menu) {
    if (!menu) return;
    menu->in_category = 0;
    reset_page(menu);
    // Opening an open menu just returns it to the category list, without a second call to
    // on_open_changed. The selected category is kept either way.
    if (!menu->open) {
        menu->open = 1;
        tell_open(menu, 1);
    }
}

void settings_menu_close(SettingsMenu* menu) {
    if (!menu) return;
    menu->editing_text = 0;
    menu->pending_confirm = nullptr;
    menu->notice[0] = 0;
    menu->notice_frames = 0;
    menu->notice_fraction = 0.0f;
    if (menu->open) {
        // Cleared before the callback runs, so that settings_menu_is_open already answers 0 inside
        // it.
        menu->open = 0;
        menu->in_category = 0;
        menu->path[0] = 0;
        menu->depth = 0;
        // The cursor is kept, but a folder's cursor may not fit the
        // category's own page it now points into.
        if (menu->cursor >= settings_menu_row_count(menu)) menu->cursor = 0;
        tell_open(menu, 0);
    }
}

int settings_menu_is_open(const SettingsMenu* menu) { return menu ? menu->open : 0; }

// --- navigation ------------------------------------------------------------------------

int settings_menu_input(SettingsMenu* menu, uint32_t code, int pressed, int repeat) {
    if (!menu) return 0;
    if (!menu->open) {
        // Returning 0 means the input was not used. Repeats are ignored here because the key that
        // closed the menu, if still held, would open it again at once.
        if (code != SETTINGS_INPUT_CLOSE || !pressed || repeat) return 0;
        settings_menu_open(menu);
        return 1;
    }
    // An open menu reports every input as used, releases and unknown codes included.
    if (!pressed || code > SETTINGS_INPUT_ACCEPT) return 1;
    switch (code) {
    case SETTINGS_INPUT_CLOSE:
        if (!repeat) settings_menu_close(menu);
        break;
    case SETTINGS_INPUT_BACK:
        if (repeat) break;
        if (!menu->in_category) settings_menu_close(menu);
        else if (menu->path[0]) settings_menu_folder_up(menu);
        else {
            menu->in_category = 0;
            menu->cursor = 0;
            menu->depth = 0;
        }
        break;
    case SETTINGS_INPUT_UP:
    case SETTINGS_INPUT_DOWN: {
        int down = code == SETTINGS_INPUT_DOWN;
        if (!menu->in_category) {
            move_wrapped(&menu->category, menu->category_count, down);
            // A cursor left over from folder calls on the list belongs to
            // the page of the category before.
            menu->cursor = 0;
        } else {
            move_wrapped(&menu->cursor, settings_menu_row_count(menu), down);
        }
        break;
    }
    case SETTINGS_INPUT_LEFT:
    case SETTINGS_INPUT_RIGHT:
        // With accept 0, left and right change values but never enter a folder, run an action or
        // start a text edit.
        if (menu->in_category) settings_menu_activate(menu, code == SETTINGS_INPUT_LEFT ? -1 : 1, 0, repeat);
        break;
    case SETTINGS_INPUT_ACCEPT:
        // Accept steps a value forward like right does, so it moves a choice through all its
        // entries but leaves a range at its maximum.
        if (menu->in_category) settings_menu_activate(menu, 1, 1, repeat);
        else if (!repeat && menu->category < menu->category_count) {
            menu->in_category = 1;
            reset_page(menu);
        }
        break;
    }
    return 1;
}

void settings_menu_activate(SettingsMenu* menu, int direction, int accept, int repeat) {
    if (!menu || !category_valid(menu)) return;
    PageRow r{};
    if (!settings_menu_page_row(menu, menu->cursor, &r)) return;
    if (!r.item) {
        if (accept && !repeat && r.folder_len && menu->depth < SETTINGS_MENU_MAX_DEPTH)
            enter_folder(menu, r, menu->cursor);
        return;
    }
    const SettingsMenuItem* it = r.item;
    // A disabled item still has its row and can hold the cursor; only its activation is refused.
    if (!settings_menu_item_enabled(menu, it)) return;
    switch (it->kind) {
    case SETTINGS_ITEM_ACTION:
        if (accept && !repeat) activate_action(menu, it);
        break;
    case SETTINGS_ITEM_TEXT:
        if (accept && !repeat) activate_text(menu, it);
        break;
    default:
        activate_value(menu, it, direction, repeat);
        break;
    }
}

// --- rows and folders ------------------------------------------------------------------

size_t settings_menu_row_count(const SettingsMenu* menu) {
    if (!menu) return 0;
    return settings_menu_page_row(menu, NO_ROW, nullptr);
}

// Null stands for both a folder and a row past the end; the name tells them apart. It is filled
// for a folder, whose segment is never empty because item_path refuses doubled and trailing
// slashes, and it stays empty otherwise.
const SettingsMenuItem* settings_menu_row(const SettingsMenu* menu, size_t row, char* name, size_t cap) {
    if (name && cap) name[0] = 0;
    if (!menu || row == NO_ROW) return nullptr;
    PageRow r{};
    if (!settings_menu_page_row(menu, row, &r)) return nullptr;
    if (!r.item && name) copy_cut(name, cap, r.folder, r.folder_len);
    return r.item;
}

int settings_menu_enter_folder(SettingsMenu* menu, size_t row) {
    if (!menu || menu->depth >= SETTINGS_MENU_MAX_DEPTH || row == NO_ROW) return 0;
    PageRow r{};
    if (!settings_menu_page_row(menu, row, &r)) return 0;
    // Pushes the row that was entered, not the current cursor, so going back up lands on that
    // folder's row.
    return enter_folder(menu, r, row);
}

int settings_menu_folder_up(SettingsMenu* menu) {
    if (!menu || !menu->path[0]) return 0;
    // Drops the last segment: "Advanced/HDR" becomes "Advanced", and "Advanced" becomes the
    // category's own page.
    char* slash = strrchr(menu->path, '/');
    if (slash) *slash = 0;
    else menu->path[0] = 0;
    if (menu->depth > 0) {
        menu->depth--;
        menu->cursor = menu->cursor_stack[menu->depth];
        // The enclosing page is the one the cursor was pushed on unless the
        // category changed underneath (folders entered from the list).
        if (menu->cursor >= settings_menu_row_count(menu)) menu->cursor = 0;
    } else {
        menu->cursor = 0;
    }
    return 1;
}

namespace {

void settings_menu_format_breadcrumb(const SettingsMenu* menu, char* out, size_t cap) {
    char where[256];
    if (menu->path[0]) {
        size_t cl = strlen(menu->categories[menu->category]);
        copy_text(where, sizeof where, menu->categories[menu->category]);
        if (cl < sizeof where - 1) {
            where[cl] = '/';
            copy_text(where + cl + 1, sizeof where - cl - 1, menu->path);
        }
    } else {
        copy_text(where, sizeof where, menu->categories[menu->category]);
    }
    // Room for three characters of a separator and the terminator is kept
    // before anything is written.
    size_t w = 0;
    // "Video/HDR" becomes "Video > HDR" when there is room. With cap 12 the separator still fits
    // at w = 5, but at w = 8 the test 12 < 12 fails and "Video > " is left. A cap of 4 or less
    // gives an empty string.
    for (const char* c = where; *c && w + 4 < cap; c++) {
        if (*c == '/') {
            out[w++] = ' ';
            out[w++] = '>';
            out[w++] = ' ';
        } else {
            out[w++] = *c;
        }
    }
    out[w] = 0;
}

}  // namespace

void settings_menu_breadcrumb(const SettingsMenu* menu, char* out, size_t cap) {
    if (!out || !cap) return;
    out[0] = 0;
    if (!menu || !category_valid(menu)) return;
    settings_menu_format_breadcrumb(menu, out, cap);
}

void settings_menu_select_category(SettingsMenu* menu, size_t index) {
    if (!menu || index >= menu->category_count) return;
    menu->category = index;
    menu->in_category = 1;
    reset_page(menu);
}

void settings_menu_show_categories(SettingsMenu* menu) {
    if (!menu) return;
    menu->in_category = 0;
    reset_page(menu);
}

// --- items ------------------------------------------------------------------------

int settings_menu_item_enabled(const SettingsMenu* menu, const SettingsMenuItem* item) {
    if (!menu) return 0;
    // Without the hook every item is enabled.
    if (!menu->desc.item_enabled) return 1;
    return menu->desc.item_enabled(menu->desc.user, item) ? 1 : 0;
}

int settings_menu_item_value(const SettingsMenu* menu, const SettingsMenuItem* item, int* out) {
    if (!menu || !out || !menu->desc.get_value) return 0;
    return menu->desc.get_value(menu->desc.user, item, out) ? 1 : 0;
}

void settings_menu_item_text(const SettingsMenu* menu, const SettingsMenuItem* item, char* buf, size_t cap) {
    if (!buf || !cap) return;
    buf[0] = 0;
    if (menu && menu->desc.get_text && !menu->desc.get_text(menu->desc.user, item, buf, cap)) buf[0] = 0;
    buf[cap - 1] = 0;
}

int settings_menu_commit_text(SettingsMenu* menu, const SettingsMenuItem* item, const char* text) {
    if (!menu || !item || !text || !menu->desc.set_text) return 0;
    // The menu is passed along so that set_text can post its own notice. That notice lasts only
    // when set_text returns 0, because success replaces it with "Saved".
    if (!menu->desc.set_text(menu->desc.user, item, text, menu)) return 0;
    notice_drop_pending(menu, "Saved", SETTINGS_DONE_FRAMES);
    if (menu->desc.on_changed) menu->desc.on_changed(menu->desc.user);
    return 1;
}

int settings_menu_is_editing_text(const SettingsMenu* menu) {
    return menu && menu->open && menu->editing_text ? 1 : 0;
}

// --- style, notices, confirmation, overlay ------------------------------------------

static float clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

void settings_menu_set_style(SettingsMenu* menu, float dim, float opacity) {
    if (!menu) return;
    menu->dim = clamp01(dim);
    menu->opacity = clamp01(opacity);
}

void settings_menu_notice(SettingsMenu* menu, const char* text) {
    if (!menu) return;
    notice_drop_pending(menu, text, SETTINGS_NOTICE_FRAMES);
}

// The two-press check of activate_action, for callbacks that decide themselves when to ask: 0 on
// the first press, 1 on the second while the prompt shows. A run_action callback that gets 0 here
// must return 0 as well, or "Done" would replace the prompt and drop the pending item.
int settings_menu_confirm(SettingsMenu* menu, const SettingsMenuItem* item, const char* prompt) {
    if (!menu || !item) return 0;
    if (menu->pending_confirm && menu->notice_frames != 0 && same_id(menu->pending_confirm, item)) {
        menu->pending_confirm = nullptr;
        return 1;
    }
    set_notice(menu, prompt ? prompt : "Press again to confirm", SETTINGS_NOTICE_FRAMES);
    menu->pending_confirm = item;
    return 0;
}

// Null and empty text are the same here, and clearing both parts removes the overlay.
void settings_menu_set_overlay(SettingsMenu* menu, const char* title, const char* body) {
    if (!menu) return;
    copy_text(menu->overlay_title, sizeof menu->overlay_title, title);
    copy_text(menu->overlay_body, sizeof menu->overlay_body, body);
}

int settings_menu_has_overlay(const SettingsMenu* menu) {
    return menu && (menu->overlay_title[0] || menu->overlay_body[0]) ? 1 : 0;
}

// --- category listing -------------------------------------------------------------

static bool in_category_exactly(const SettingsMenu* m, size_t index, const SettingsMenuItem* it) {
    const char* name = m->categories[index];
    const char* p = it->path ? it->path : "";
    if (!name) return p[0] == 0;
    return strcmp(p, name) == 0;
}

size_t settings_menu_category_item_count(const SettingsMenu* menu, size_t index) {
    if (!menu || index >= menu->category_count) return 0;
    size_t n = 0;
    for (size_t i = 0; i < menu->desc.item_count; i++)
        if (in_category_exactly(menu, index, &menu->desc.items[i])) n++;
    return n;
}

const SettingsMenuItem* settings_menu_category_item(const SettingsMenu* menu, size_t index, size_t n) {
    if (!menu || index >= menu->category_count) return nullptr;
    for (size_t i = 0; i < menu->desc.item_count; i++) {
        if (!in_category_exactly(menu, index, &menu->desc.items[i])) continue;
        // `n` counts down over the matching items, so 0 is the first in table order; an n at or
        // past settings_menu_category_item_count ends in null.
        if (n-- == 0) return &menu->desc.items[i];
    }
    return nullptr;
}
