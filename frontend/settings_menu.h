// The in-game settings menu: an engine driven by a flat table of items that
// the port supplies, its software view drawn straight into a 32-bit picture,
// a builder of ready-made standard items, and a two-frame picture blend.
//
// The engine derives top-level categories and nested sub-folders from the
// items' slash paths, keeps the open state, the selected category, the page
// cursor and a stack of folder cursors, and turns navigation codes into
// cursor moves, value steps, actions (with an optional two-press
// confirmation) and text edits. Everything that touches the game or the
// settings file goes through the descriptor's callbacks. It allocates
// nothing after creation, takes no lock (main thread only), and every
// operation accepts a null menu and then does nothing (or returns 0/null).
#pragma once

#include <cstddef>
#include <cstdint>

enum SettingsMenuItemKind : uint32_t {
    SETTINGS_ITEM_TOGGLE = 0,
    SETTINGS_ITEM_RANGE = 1,
    SETTINGS_ITEM_CHOICE = 2,
    SETTINGS_ITEM_ACTION = 3,
    SETTINGS_ITEM_TEXT = 4,
};

// Navigation codes of settings_menu_input.
enum SettingsMenuInput : uint32_t {
    SETTINGS_INPUT_CLOSE = 0,
    SETTINGS_INPUT_BACK = 1,
    SETTINGS_INPUT_UP = 2,
    SETTINGS_INPUT_DOWN = 3,
    SETTINGS_INPUT_LEFT = 4,
    SETTINGS_INPUT_RIGHT = 5,
    SETTINGS_INPUT_ACCEPT = 6,
};

// One row of the caller's table; the table must outlive the menu and is
// never copied or changed.
struct SettingsMenuItem {
    const char* id;    // compared as a string by the confirmation; null is ""
    const char* path;  // "Category/Folder/..."; null or "" is "Settings"; a leading,
                       // trailing or doubled slash hides the item everywhere
    const char* label;
    const char* help;  // hint line of the selected row
    uint32_t kind;     // SettingsMenuItemKind
    int32_t min;       // range low; choice without values: value of the first label
    int32_t max;
    int32_t step;                   // range step; 0 or less acts as 1
    const char* const* choices;     // labels of a choice
    size_t choice_count;            // 0 means max - min + 1
    const int32_t* choice_values;   // value of each label; null: label i is min + i
};

struct SettingsMenu;

struct SettingsMenuDesc {
    const char* title;  // header; the software view shows "Settings" for null
    const char* root;   // second heading shown with the title
    const SettingsMenuItem* items;
    size_t item_count;
    void* user;  // first argument of every callback
    // Any callback may be null. Results are nonzero on success.
    int (*get_value)(void* user, const SettingsMenuItem* item, int* out);
    int (*set_value)(void* user, const SettingsMenuItem* item, int value);
    int (*run_action)(void* user, const SettingsMenuItem* item);
    int (*item_enabled)(void* user, const SettingsMenuItem* item);  // null: all enabled
    void (*on_changed)(void* user);                // after every applied value or text
    void (*on_open_changed)(void* user, int open);
    int (*get_text)(void* user, const SettingsMenuItem* item, char* buf, size_t cap);
    int (*set_text)(void* user, const SettingsMenuItem* item, const char* text, SettingsMenu* menu);
    const char* platform;      // picks the colour theme ("snes")
    const char* accept_label;  // names of the accept and back controls in hints
    const char* back_label;
    uint32_t flags;  // bit 0: touch layout for the Dear ImGui view
};

constexpr size_t SETTINGS_MENU_MAX_DEPTH = 8;
constexpr size_t SETTINGS_MENU_PATH_CAP = 192;    // path: at most 191 characters
constexpr size_t SETTINGS_MENU_NOTICE_CAP = 48;
constexpr size_t SETTINGS_MENU_EDIT_CAP = 128;
constexpr size_t SETTINGS_MENU_OVERLAY_TITLE_CAP = 96;
constexpr size_t SETTINGS_MENU_OVERLAY_BODY_CAP = 320;
constexpr int32_t SETTINGS_NOTICE_FRAMES = 180;   // notices and confirmation prompts
constexpr int32_t SETTINGS_DONE_FRAMES = 90;      // "Saved" and "Done"

struct SettingsMenu {
    SettingsMenuDesc desc;
    char** categories;  // owned names in order of first occurrence; room for item_count
    size_t category_count;
    size_t category;  // cursor of the category list
    size_t cursor;    // selected row of the current page
    int32_t open;
    int32_t in_category;  // 1 on a category's page, 0 on the category list
    char path[SETTINGS_MENU_PATH_CAP];  // sub-folder path under the category
    size_t depth;                        // sub-folders entered, 0..8
    size_t cursor_stack[SETTINGS_MENU_MAX_DEPTH];
    int32_t notice_frames;  // remaining life in 1/60 s frames; 0 hides the notice
    float notice_fraction;  // unspent part of a frame for views that count time
    char notice[SETTINGS_MENU_NOTICE_CAP];
    SettingsMenuItem* owned_items;  // set by settings_menu_create_standard only
    const char** owned_choice_labels;
    int32_t* owned_choice_values;
    const char** confirm_texts;  // by item index: the action's prompt, or null
    const SettingsMenuItem* pending_confirm;
    int32_t editing_text;
    char edit_text[SETTINGS_MENU_EDIT_CAP];
    float dim;      // 0..1, darkening of the game behind the menu
    float opacity;  // 0..1, solidity of the panel
    char overlay_title[SETTINGS_MENU_OVERLAY_TITLE_CAP];
    char overlay_body[SETTINGS_MENU_OVERLAY_BODY_CAP];  // lines split by line feeds
};

// --- engine ------------------------------------------------------------------------
// Null for a null descriptor, null items, a zero count or a failed allocation.
SettingsMenu* settings_menu_create(const SettingsMenuDesc* desc);
// Tells on_open_changed (0) first when open; frees the owned arrays too.
void settings_menu_free(SettingsMenu* menu);
void settings_menu_open(SettingsMenu* menu);  // to the category list; category kept
void settings_menu_close(SettingsMenu* menu);
int settings_menu_is_open(const SettingsMenu* menu);
// 1 when the event was consumed (always while open).
int settings_menu_input(SettingsMenu* menu, uint32_t code, int pressed, int repeat);
// Acts on the row under the cursor; direction -1 or +1.
void settings_menu_activate(SettingsMenu* menu, int direction, int accept, int repeat);

size_t settings_menu_row_count(const SettingsMenu* menu);
// The row's item, or null for a folder row (its name copied into name, cut
// to cap - 1 and terminated) and for a row out of range.
const SettingsMenuItem* settings_menu_row(const SettingsMenu* menu, size_t row, char* name, size_t cap);
// 0 at depth 8, for a row that is no folder, or when the path would pass
// 191 characters; pushes `row` as the cursor to come back to.
int settings_menu_enter_folder(SettingsMenu* menu, size_t row);
int settings_menu_folder_up(SettingsMenu* menu);  // 0 when no folder is entered
// "Category > Folder > ..." for the header, always terminated.
void settings_menu_breadcrumb(const SettingsMenu* menu, char* out, size_t cap);
void settings_menu_select_category(SettingsMenu* menu, size_t index);
void settings_menu_show_categories(SettingsMenu* menu);

int settings_menu_item_enabled(const SettingsMenu* menu, const SettingsMenuItem* item);
int settings_menu_item_value(const SettingsMenu* menu, const SettingsMenuItem* item, int* out);
void settings_menu_item_text(const SettingsMenu* menu, const SettingsMenuItem* item, char* buf, size_t cap);
int settings_menu_commit_text(SettingsMenu* menu, const SettingsMenuItem* item, const char* text);
int settings_menu_is_editing_text(const SettingsMenu* menu);

void settings_menu_set_style(SettingsMenu* menu, float dim, float opacity);  // each clamped to 0..1
// Shows text for 180 frames (cut to 47 characters) and drops a pending confirmation.
void settings_menu_notice(SettingsMenu* menu, const char* text);
// Two-press confirmation for callers: 1 on the second press of the same id
// while the prompt shows; otherwise shows the prompt and returns 0.
int settings_menu_confirm(SettingsMenu* menu, const SettingsMenuItem* item, const char* prompt);
void settings_menu_set_overlay(SettingsMenu* menu, const char* title, const char* body);
int settings_menu_has_overlay(const SettingsMenu* menu);
size_t settings_menu_category_item_count(const SettingsMenu* menu, size_t index);
const SettingsMenuItem* settings_menu_category_item(const SettingsMenu* menu, size_t index, size_t n);

// --- software view ---------------------------------------------------------------
// Pixels are 0xAARRGGBB; colours are given as 0xRRGGBB and written with
// alpha 0xFF. Pitches are in bytes. Every primitive clips to the picture.

// The open menu (and the overlay box on top), or the overlay alone when the
// menu is closed. Ages the notice by one frame when it draws it.
void settings_menu_draw(SettingsMenu* menu, uint32_t* pixels, int width, int height, int pitch_bytes);
void settings_menu_draw_overlay(const SettingsMenu* menu, uint32_t* pixels, int width, int height,
                                int pitch_bytes, int scale);
// alpha 255 writes the colour; below, each channel mixes by alpha / 255.
void menu_blend_rect(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                     uint32_t colour, int alpha);
// The four bands of an outline, each `thickness` wide, inside the rectangle.
void menu_draw_border(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int w, int h,
                      int thickness, uint32_t colour);
// 5x7 font, advance 6 x scale; characters of code 128 and above take no
// space; stops before the first character whose cell would pass `right`.
void menu_draw_text(uint32_t* pixels, int width, int height, int pitch_bytes, int x, int y, int scale,
                    uint32_t colour, const char* text, int right);

// The software view's six theme colours for a platform word (accent,
// separator, selection, panel, dim text, bright text); 1 when the word picks
// a console family, 0 for the default set.
int settings_menu_theme_colours(const char* platform, uint32_t out[6]);

// --- standard items ----------------------------------------------------------------
// Bits of SettingsMenuStandardDesc::flags (bit 19 yields two items).
enum SettingsStandardFlag : uint64_t {
    SETTINGS_STD_FULLSCREEN = 1ull << 0,
    SETTINGS_STD_WINDOW_SCALE = 1ull << 1,
    SETTINGS_STD_VIEW_MODE = 1ull << 2,
    SETTINGS_STD_WIDESCREEN_HUD = 1ull << 3,
    SETTINGS_STD_INTEGER_SCALE = 1ull << 4,
    SETTINGS_STD_LINEAR_FILTER = 1ull << 5,
    SETTINGS_STD_TEXTURE_FILTER = 1ull << 6,
    SETTINGS_STD_RESOLUTION_SCALE = 1ull << 7,
    SETTINGS_STD_COLOR_CORRECTION = 1ull << 8,
    SETTINGS_STD_LCD_GHOSTING = 1ull << 9,
    SETTINGS_STD_AUDIO = 1ull << 10,
    SETTINGS_STD_VOLUME = 1ull << 11,
    SETTINGS_STD_RESUME = 1ull << 12,
    SETTINGS_STD_SAVE_STATE = 1ull << 13,
    SETTINGS_STD_LOAD_STATE = 1ull << 14,
    SETTINGS_STD_RESET = 1ull << 15,
    SETTINGS_STD_FMV_FILTER = 1ull << 16,
    SETTINGS_STD_RETURN_TO_LAUNCHER = 1ull << 17,
    SETTINGS_STD_QUIT = 1ull << 18,
    SETTINGS_STD_MENU_STYLE = 1ull << 19,
    SETTINGS_STD_PAUSE_IN_MENU = 1ull << 20,
    SETTINGS_STD_STATE_SLOT = 1ull << 21,
};
constexpr uint64_t SETTINGS_STD_ALL = (1ull << 22) - 1;  // higher bits name nothing

struct SettingsMenuStandardDesc {
    SettingsMenuDesc desc;  // items and item_count are ignored
    uint64_t flags;         // SettingsStandardFlag bits
    uint32_t view_modes;    // bit 1: offer the fixed widescreen view; bit 2: the adaptive view
    const char* view_labels[3];  // native, fixed, adaptive; null: "Native", "16:9 fixed", "Adaptive"
    int32_t window_scale_max;      // 0 or less: 8
    int32_t resolution_scale_max;  // 0 or less: 8
    const SettingsMenuItem* extra_items;  // the port's own, after the standard ones
    size_t extra_count;
    int32_t state_slot_max;  // 0 or less: 10
};

// The menu owns the generated table; null for a null argument, no item at
// all, extra items announced but missing, or a failed allocation.
SettingsMenu* settings_menu_create_standard(const SettingsMenuStandardDesc* desc);

// --- frame blend ----------------------------------------------------------------
// Mixes a picture half and half with the stored earlier one.
struct FrameBlend {
    uint32_t* pixels;  // stored picture, width x height packed
    size_t capacity;   // pixels allocated
    int32_t width;
    int32_t height;
    int32_t valid;
};

FrameBlend* frame_blend_create();
void frame_blend_free(FrameBlend* blend);
void frame_blend_reset(FrameBlend* blend);
// 1 when the picture was blended (and the stored one replaced by the
// picture as it came in); 0 when it was only stored or refused.
int frame_blend_apply(FrameBlend* blend, uint32_t* pixels, int width, int height, size_t pitch_bytes);
// Blends without ever storing: 1 when blended.
int frame_blend_with_stored(FrameBlend* blend, uint32_t* pixels, int width, int height, size_t pitch_bytes);
