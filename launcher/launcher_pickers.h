// Desktop file pickers: `zenity` or `kdialog` run as a child process, the
// chosen path read from its standard output. Outcomes: 1 a path was stored
// in the caller's buffer, 0 the user cancelled, -1 the request failed (the
// caller then falls back to the built-in browser). The calling thread
// blocks until the child ends; there is no time-out.
#pragma once

#include <cstddef>

// The 28 environment-entry prefixes a picker child does not inherit.
extern const char* const picker_env_strip_prefixes[28];

// True when an absolute directory of PATH holds a regular executable file
// of that name; `found` (512 bytes, may be null) receives its path.
bool picker_find_program(const char* name, char* found, size_t found_size);
bool find_on_path(const char* name);
bool desktop_prefers_kdialog();
void picker_join_patterns(char out[256], const char* const* patterns, int count);
int picker_run_child(const char* const* argv, char* out, size_t out_size);
bool picker_native_available();

int run_zenity_open(const char* title, const char* const* patterns, int count, const char* label, char* out,
                    size_t size);
int run_kdialog_open(const char* title, const char* const* patterns, int count, const char* label, char* out,
                     size_t size);
int run_zenity_save(const char* title, const char* const* patterns, int count, const char* label, char* out,
                    size_t size);
int run_kdialog_save(const char* title, const char* const* patterns, int count, const char* label, char* out,
                     size_t size);
int run_zenity_folder(const char* title, char* out, size_t size);
int run_kdialog_folder(const char* title, char* out, size_t size);
int run_zenity_game_file(char* out, size_t size);
int run_kdialog_game_file(char* out, size_t size);

int pick_open_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                   size_t size);
int pick_save_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                   size_t size);
int pick_folder(const char* title, char* out, size_t size);
bool pick_open_file_ok(const char* title, const char* const* patterns, int count, const char* label, char* out,
                       size_t size);
bool pick_save_file_ok(const char* title, const char* const* patterns, int count, const char* label, char* out,
                       size_t size);
bool pick_folder_ok(const char* title, char* out, size_t size);
bool pick_game_file(char* out, size_t size);

// True when the chosen file's extension passes one of the patterns.
bool picker_extension_allowed(const char* path, const char* const* patterns, int count);

// What a finished child gave, interpreted. `status` is waitpid's.
struct PickerChildResult {
    int outcome;         // 1, 0 or -1
    char reason[64];     // the failure, "" otherwise
    char detail[512];    // trimmed error capture
};
PickerChildResult picker_interpret(int status, const char* output, size_t output_len, const char* errors,
                                   char* out, size_t out_size);

// VARN_UI_PICKER_SELFTEST: runs the picker once and prints a report.
bool picker_selftest();

// A message box the refusal shows (title and text are passed as data).
// Tests install their own; null restores SDL's.
struct PickerMessageSeam {
    void (*show)(void* user, const char* title, const char* text, const char* type, const char* icon,
                 int default_button);
    void* user;
};
void picker_set_message_seam(const PickerMessageSeam* seam);
