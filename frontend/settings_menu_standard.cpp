// Ready-made display, graphics, audio and system items built from flag bits
// (the menu owns the generated table), and the half-and-half blend of a
// picture with a stored earlier one.
#include <cstdlib>
#include <cstring>

#include "frontend/settings_menu.h"

namespace {

// The position of a label is the value it stands for, so the order is fixed. The number of labels
// must also match label_count and max in k_standard: three labels here, a count of 3 and a max of
// 2.
const char* const k_fullscreen_labels[] = {"Windowed", "Borderless", "Exclusive"};
const char* const k_texture_filter_labels[] = {"Nearest", "Linear"};
const char* const k_fmv_filter_labels[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};
// Indexed by view mode number; used for an offered mode that has no label in the descriptor.
const char* const k_view_defaults[3] = {"Native", "16:9 fixed", "Adaptive"};

// How an item behaves in the menu. kind_of maps it to the menu's own item kind, and only STD_RANGE
// rows have a max of 0 replaced by range_max.
enum StdShape { STD_TOGGLE, STD_RANGE, STD_CHOICE, STD_ACTION };

struct StdItem {
    // A bit position, not a mask: the row is generated when the flags contain 1ull << bit.
    uint32_t bit;
    const char* id;
    const char* path;
    const char* label;
    const char* help;
    StdShape shape;
    int32_t min, max, step;           // ranges; a max of 0 takes the descriptor's limit
    const char* const* labels;        // fixed choices
    size_t label_count;
    // Set only for the launcher and quit rows. A new row with a prompt also needs its flag in the
    // test that allocates the confirm table, or its text is dropped when that table is absent.
    const char* confirm;              // prompt of a two-press action
};

// Generation order; bit 19 names two items.
const StdItem k_standard[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", STD_CHOICE, 0, 2, 1,
     k_fullscreen_labels, 3, nullptr},
    {1, "display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", STD_RANGE, 1, 0,
     1, nullptr, 0, nullptr},
    {2, "display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.", STD_CHOICE, 0,
     2, 1, nullptr, 0, nullptr},
    {3, "display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", STD_TOGGLE, 0, 1,
     1, nullptr, 0, nullptr},
    {19, "display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.", STD_RANGE, 0, 100, 10,
     nullptr, 0, nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", "How solid the menus' backgrounds are.", STD_RANGE, 0, 100,
     10, nullptr, 0, nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.",
     STD_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", STD_TOGGLE, 0, 1, 1,
     nullptr, 0, nullptr},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.", STD_CHOICE, 0,
     1, 1, k_texture_filter_labels, 2, nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", STD_CHOICE,
     0, 3, 1, k_fmv_filter_labels, 4, nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.",
     STD_RANGE, 1, 0, 1, nullptr, 0, nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", "Use display-aware handheld color correction.",
     STD_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", STD_TOGGLE, 0, 1, 1,
     nullptr, 0, nullptr},
    {10, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", STD_TOGGLE, 0, 1, 1, nullptr, 0,
     nullptr},
    {11, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", STD_RANGE, 0, 100, 5, nullptr, 0, nullptr},
    {12, "system.resume", "System", "Resume game", "Close settings and return to the game.", STD_ACTION, 0, 0, 0,
     nullptr, 0, nullptr},
    {21, "system.state_slot", "System", "State slot", "The slot Save state and Load state use.", STD_RANGE, 1, 0, 1,
     nullptr, 0, nullptr},
    {13, "system.save_state", "System", "Save state", "Save the current state.", STD_ACTION, 0, 0, 0, nullptr, 0,
     nullptr},
    {14, "system.load_state", "System", "Load state", "Load the current state slot.", STD_ACTION, 0, 0, 0, nullptr, 0,
     nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", "Hold the game while a menu is open.", STD_TOGGLE, 0, 1, 1,
     nullptr, 0, nullptr},
    {15, "system.reset", "System", "Reset game", "Reset the emulated machine.", STD_ACTION, 0, 0, 0, nullptr, 0,
     nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher", "Close the game, open the launcher. Press twice.",
     STD_ACTION, 0, 0, 0, nullptr, 0, "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", "Close the game. Press twice.", STD_ACTION, 0, 0, 0, nullptr, 0,
     "Press again to quit"},
};

uint32_t kind_of(StdShape s) {
    switch (s) {
    case STD_TOGGLE: return SETTINGS_ITEM_TOGGLE;
    case STD_RANGE: return SETTINGS_ITEM_RANGE;
    case STD_CHOICE: return SETTINGS_ITEM_CHOICE;
    case STD_ACTION: return SETTINGS_ITEM_ACTION;
    }
    // Reached only by a value that is not one of the enumerators.
    return SETTINGS_ITEM_ACTION;
}

// Upper limit of a range whose table row has a max of 0, which is the case for bits 1, 7 and 21.
// Any other bit would read the state slot limit, so a new open-ended range needs its own branch
// here.
int32_t range_max(const SettingsMenuStandardDesc* d, uint32_t bit) {
    int32_t v = bit == 1 ? d->window_scale_max : bit == 7 ? d->resolution_scale_max : d->state_slot_max;
    if (v > 0) return v;
    // With no positive limit in the descriptor, state slots end at 10 and both scales at 8.
    return bit == 21 ? 10 : 8;
}

// Averages the four bytes of two pixels in one step, rounding each down. The bits both share count
// in full, the differing bits count half, and the mask stops a shifted bit from entering the byte
// below. Bytes 0x05 and 0x08 share nothing and differ in 0x0d, which halves to 6.
uint32_t pixel_blend(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7f7f7f7fu); }

// The pitch is in bytes and may be larger than a row of 4-byte pixels, but not smaller.
bool blend_args_ok(const FrameBlend* b, const uint32_t* pixels, int width, int height, size_t pitch_bytes) {
    return b && pixels && width > 0 && height > 0 && pitch_bytes >= 4 * static_cast<size_t>(width);
}

// Makes room for a picture of a new size and forgets the stored one.
bool blend_resize(FrameBlend* b, int width, int height) {
    // Capacity counts pixels and never shrinks, so going back to a smaller picture reuses the
    // buffer.
    size_t need = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (b->capacity < need) {
        uint32_t* grown = static_cast<uint32_t*>(malloc(need * sizeof(uint32_t)));
        // The old buffer, size and valid flag are still untouched here, so a failed allocation
        // leaves the stored picture usable at its old size.
        if (!grown) return false;
        free(b->pixels);
        b->pixels = grown;
        b->capacity = need;
    }
    b->width = width;
    b->height = height;
    b->valid = 0;
    return true;
}

// Blends every pixel with the stored one; `store` keeps the incoming picture.
void blend_rows(FrameBlend* b, uint32_t* pixels, size_t pitch_bytes, bool store) {
    // The caller's rows may carry padding, while stored rows are packed at exactly w pixels. The
    // two pictures therefore advance by different amounts per row.
    const size_t stride = pitch_bytes / 4, w = static_cast<size_t>(b->width);
    for (size_t y = 0; y < static_cast<size_t>(b->height); y++) {
        uint32_t* row = pixels + y * stride;
        uint32_t* kept = b->pixels + y * w;
        for (size_t x = 0; x < w; x++) {
            // Taken before the row is overwritten, so that the stored picture is the unblended
            // one. Storing the result instead would let older pictures linger through every later
            // blend.
            uint32_t now = row[x];
            row[x] = pixel_blend(now, kept[x]);
            if (store) kept[x] = now;
        }
    }
}

}  // namespace

// Counts the rows the flags select, allocates the item table and its side tables, fills them in
// table order, appends the caller's extra items and hands the result to settings_menu_create.
// Returns null on bad arguments, on an empty selection or when an allocation or the menu creation
// fails.
SettingsMenu* settings_menu_create_standard(const SettingsMenuStandardDesc* desc) {
    if (!desc) return nullptr;
    if (desc->extra_count && !desc->extra_items) return nullptr;
    // Only bits 0-21 name items; higher bits would leave rows without labels.
    const uint64_t flags = desc->flags & SETTINGS_STD_ALL;
    size_t count = 0;
    for (const StdItem& s : k_standard)
        if (flags & (1ull << s.bit)) count++;
    const size_t standard = count;
    // Keeps both the sum of the counts and the table's size in bytes from wrapping.
    if (desc->extra_count > SIZE_MAX / sizeof(SettingsMenuItem) - count) return nullptr;
    count += desc->extra_count;
    if (!count) return nullptr;

    SettingsMenuItem* items = static_cast<SettingsMenuItem*>(calloc(count, sizeof(SettingsMenuItem)));
    const char** confirm = nullptr;
    const char** view_labels = nullptr;
    int32_t* view_values = nullptr;
    // Each later allocation runs only while this holds. The pointers start as null, so one cleanup
    // block can free whatever was obtained.
    bool ok = items != nullptr;
    if (ok && (flags & (SETTINGS_STD_RETURN_TO_LAUNCHER | SETTINGS_STD_QUIT))) {
        // Parallel to items and indexed by the same position; entries without a prompt, including
        // those of the extra items, stay null.
        confirm = static_cast<const char**>(calloc(count, sizeof(const char*)));
        ok = confirm != nullptr;
    }
    size_t view_count = 0;
    if (ok && (flags & SETTINGS_STD_VIEW_MODE)) {
        view_labels = static_cast<const char**>(calloc(3, sizeof(const char*)));
        view_values = static_cast<int32_t*>(calloc(3, sizeof(int32_t)));
        ok = view_labels && view_values;
        for (int32_t v = 0; ok && v < 3; v++) {
            // Mode 0 is offered whatever the mask says. With view_modes equal to 4 the labels are
            // those of modes 0 and 2 and the values are {0, 2}, so a label's position is no longer
            // its mode number and the values array is needed.
            bool offered = v == 0 || (desc->view_modes & (1u << v));
            if (!offered) continue;
            view_labels[view_count] = desc->view_labels[v] ? desc->view_labels[v] : k_view_defaults[v];
            view_values[view_count] = v;
            view_count++;
        }
    }
    if (!ok) {
        free(items);
        free(confirm);
        free(view_labels);
        free(view_values);
        return nullptr;
    }

    size_t at = 0;
    for (const StdItem& s : k_standard) {
        if (!(flags & (1ull << s.bit))) continue;
        SettingsMenuItem& it = items[at];
        it.id = s.id;
        it.path = s.path;
        it.label = s.label;
        it.help = s.help;
        it.kind = kind_of(s.shape);
        it.min = s.min;
        it.max = s.shape == STD_RANGE && s.max == 0 ? range_max(desc, s.bit) : s.max;
        it.step = s.step;
        it.choices = s.labels;
        it.choice_count = s.label_count;
        // The table row has no labels because the offered modes depend on the descriptor.
        if (s.bit == 2) {
            it.choices = view_labels;
            it.choice_count = view_count;
            it.choice_values = view_values;
        }
        if (s.confirm && confirm) confirm[at] = s.confirm;
        at++;
    }
    // A shallow copy: strings and arrays the extra items point to are not duplicated.
    if (desc->extra_count) memcpy(items + standard, desc->extra_items, desc->extra_count * sizeof(SettingsMenuItem));

    // Works on a copy so the caller's descriptor stays unchanged; any items set in it are replaced
    // by the generated table.
    SettingsMenuDesc d = desc->desc;
    d.items = items;
    d.item_count = count;
    SettingsMenu* m = settings_menu_create(&d);
    // Ownership has not passed to a menu yet, so the tables are released here.
    if (!m) {
        free(items);
        free(confirm);
        free(view_labels);
        free(view_values);
        return nullptr;
    }
    // From here on the menu holds the generated tables, which its items point into; they must live
    // as long as the items do.
    m->owned_items = items;
    m->owned_choice_labels = view_labels;
    m->owned_choice_values = view_values;
    m->confirm_texts = confirm;
    return m;
}

// --- frame blend -------------------------------------------------------------------

FrameBlend* frame_blend_create() { return static_cast<FrameBlend*>(calloc(1, sizeof(FrameBlend))); }

void frame_blend_free(FrameBlend* blend) {
    if (!blend) return;
    free(blend->pixels);
    free(blend);
}

// Drops the stored picture but keeps its buffer and size, so the next apply of the same size
// copies without allocating.
void frame_blend_reset(FrameBlend* blend) {
    if (blend) blend->valid = 0;
}

// Blends the picture in place with the previous one and stores the unblended input for the next
// call. Returns 1 when it blended, and 0 when the pixels were left alone: on bad arguments, a
// failed allocation, or a first picture that could only be stored.
int frame_blend_apply(FrameBlend* blend, uint32_t* pixels, int width, int height, size_t pitch_bytes) {
    if (!blend_args_ok(blend, pixels, width, height, pitch_bytes)) return 0;
    if (blend->valid && blend->width == width && blend->height == height) {
        blend_rows(blend, pixels, pitch_bytes, true);
        return 1;
    }
    if ((blend->width != width || blend->height != height) && !blend_resize(blend, width, height)) return 0;
    const size_t stride = pitch_bytes / 4, w = static_cast<size_t>(width);
    for (size_t y = 0; y < static_cast<size_t>(height); y++)
        memcpy(blend->pixels + y * w, pixels + y * stride, w * sizeof(uint32_t));
    blend->valid = 1;
    return 0;
}

// Blends with the stored picture without replacing it, so repeated calls use the same earlier
// picture until frame_blend_apply stores another. Returns 1 only when the pixels were changed.
int frame_blend_with_stored(FrameBlend* blend, uint32_t* pixels, int width, int height, size_t pitch_bytes) {
    if (!blend_args_ok(blend, pixels, width, height, pitch_bytes)) return 0;
    if (blend->width == width && blend->height == height) {
        if (!blend->valid) return 0;
        blend_rows(blend, pixels, pitch_bytes, false);
        return 1;
    }
    // Only prepares for the new size; nothing is stored, so this call has nothing to blend with.
    blend_resize(blend, width, height);
    return 0;
}
