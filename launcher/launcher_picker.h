// File and folder requests: the desktop picker first, else the launcher's
// built-in browser, whose one pending request lives in `BrowserState`.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

enum PickerKind : int32_t {
    PICKER_OPEN = 0,
    PICKER_SAVE = 1,
    PICKER_FOLDER = 2,
};

// Receives the chosen path, or null for a cancel. A path from the built-in
// browser lives only for the call; a desktop one until the next request.
using PickerCompletion = std::function<void(const char* path)>;

struct PickerRequest {
    PickerKind kind = PICKER_OPEN;
    std::string title;                  // empty: the kind's default
    std::vector<std::string> patterns;  // empty: every file
    std::string label;                  // filter name, empty: none
    std::string initial_path;           // a folder, or a file whose folder is used
    uint8_t embedded = 0;               // drawn inside the setup wizard's modal
    PickerCompletion completion;
};

struct BrowserState {
    uint8_t open = 0;
    uint8_t embedded = 0;
    uint8_t focus_name = 0;
    PickerKind kind = PICKER_OPEN;
    char title[96] = "Select file";
    char folder[1024] = {};
    char name[1024] = {};
    char message[256] = {};
    uint8_t overwrite_pending = 0;
    std::vector<std::string> patterns;
    std::string label;
    PickerCompletion completion;
};

// The one process-wide browser state.
BrowserState& browser_state();
// Non-zero while the built-in browser holds a request.
int builtin_picker_open();
// Set once a desktop request failed and the browser took over.
bool picker_desktop_failed();
// Where the desktop picker's path is kept (512 bytes).
const char* picker_result_path();

void launcher_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* label,
                        PickerCompletion completion);
void launcher_pick_folder(LauncherModel* m, const char* title, PickerCompletion completion);
void picker_dispatch(LauncherModel* m, PickerRequest& request);
void picker_request(LauncherModel* m, PickerRequest& request);
void picker_deliver_result(const char* path);

// A "file:" URI for a path, normalised lexically.
std::string path_to_file_uri(const char* path);

// ---- the built-in browser (ImGui) ----
struct BrowserEntry {
    std::string path;
    uint8_t is_folder;
};
// Draws one frame inside the current ImGui window.
void builtin_picker_draw(const LauncherTheme& theme, bool close_popup);
bool browser_entry_matches(const char* path);
bool picker_entry_less(const BrowserEntry& a, const BrowserEntry& b);
// What the browser's controls do, also callable without a frame (close_popup
// false). browser_confirm is true when the request was delivered.
bool browser_confirm(bool close_popup);
void browser_folder_entered();
void browser_go_up();
void browser_go_home();
void browser_pick_entry(const BrowserEntry& entry);
// The folder's listing as the browser shows it: filtered and sorted.
// False when the folder could not be opened for a reason other than access.
bool browser_list(const char* folder, PickerKind kind, std::vector<BrowserEntry>* out);
