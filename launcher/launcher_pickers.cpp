// Which desktop picker runs, with which arguments, and the extension check.
#include "launcher/launcher_pickers.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_diag.h"

namespace {

// Builds the zenity and kdialog command lines and decides which of the two runs. The picking
// functions clear the caller's buffer and give choose two lambdas, one for each program; the one
// that runs assembles its arguments in local buffers and hands them to picker_run_child, which
// fills the caller's buffer. A result of -1 moves choose on to the other program, while 1 and 0
// end the pick. pick_open_file then checks the chosen extension and reports a refusal through
// message_box, which uses s_seam when one is installed and SDL otherwise.
PickerMessageSeam s_seam = {nullptr, nullptr};

void message_box(const char* title, const char* text) {
    if (s_seam.show) {
        s_seam.show(s_seam.user, title, text, "ok", "warning", 1);
        return;
    }
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

// Finds word anywhere in hay, not only as a whole word. Only hay is lowered, so word must be given
// in lower case.
bool contains_word(const char* hay, const char* word) {
    const size_t n = strlen(word);
    for (const char* h = hay; *h; ++h) {
        size_t i = 0;
        while (i < n && h[i] && tolower(static_cast<unsigned char>(h[i])) == word[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

bool no_patterns(const char* const* patterns, int count) { return !patterns || count <= 0; }

// F and, when the caller gave no list, A.
void zenity_filters(const char* const* patterns, int count, const char* label, char f[768], bool* all) {
    // The label comes first for zenity: "Discs" with *.cue and *.bin gives "--file-filter=Discs |
    // *.cue *.bin".
    char joined[256];
    picker_join_patterns(joined, patterns, count);
    if (label && *label)
        snprintf(f, 768, "--file-filter=%s | %s", label, joined);
    else
        snprintf(f, 768, "--file-filter=%s", joined);
    *all = no_patterns(patterns, count);
}

// kdialog takes the reverse order, patterns before label: "*.cue *.bin | Discs".
void kdialog_filter(const char* const* patterns, int count, const char* label, char k[768]) {
    char joined[256];
    picker_join_patterns(joined, patterns, count);
    if (label && *label)
        snprintf(k, 768, "%s | %s", joined, label);
    else
        snprintf(k, 768, "%s", joined);
}

const char* or_default(const char* title, const char* fallback) { return title && *title ? title : fallback; }

const char ALL_FILES[] = "--file-filter=All files | *";

int zenity_file(const char* title, const char* fallback, bool save, const char* const* patterns, int count,
                const char* label, char* out, size_t size) {
    char t[640], f[768];
    snprintf(t, sizeof t, "--title=%s", or_default(title, fallback));
    bool all = false;
    zenity_filters(patterns, count, label, f, &all);
    // A save without patterns fills all eight slots: program, mode, two save flags, title, filter,
    // the all-files filter and the closing null. Another argument needs a larger array.
    const char* argv[8];
    int n = 0;
    argv[n++] = "zenity";
    argv[n++] = "--file-selection";
    if (save) {
        argv[n++] = "--save";
        argv[n++] = "--confirm-overwrite";
    }
    argv[n++] = t;
    argv[n++] = f;
    if (all) argv[n++] = ALL_FILES;
    argv[n] = nullptr;
    return picker_run_child(argv, out, size);
}

// verb selects open or save. The "." is the start folder and the filter must follow it, because
// kdialog reads both by position.
int kdialog_file(const char* verb, const char* title, const char* fallback, const char* const* patterns, int count,
                 const char* label, char* out, size_t size) {
    char t[512], k[768];
    snprintf(t, sizeof t, "%s", or_default(title, fallback));
    kdialog_filter(patterns, count, label, k);
    const char* argv[] = {"kdialog", verb, ".", k, "--title", t, nullptr};
    return picker_run_child(argv, out, size);
}

// The shared order: the preferred program first, at most one run of each,
// and a cancel is final.
template <class Z, class K>
int choose(Z run_zenity, K run_kdialog) {
    // Both programs are looked up before either runs. On a KDE desktop with only zenity installed,
    // k is false, so zenity runs and its -1 is final.
    const bool prefers = desktop_prefers_kdialog();
    const bool k = find_on_path("kdialog");
    const bool z = find_on_path("zenity");
    if (prefers && k) {
        const int r = run_kdialog();
        if (r != -1) return r;
        return z ? run_zenity() : -1;
    }
    if (z) {
        const int r = run_zenity();
        if (r != -1) return r;
    }
    // Reached when zenity is absent or failed. If kdialog was preferred and present, the first
    // branch has already returned, so it cannot run twice.
    if (k && !prefers) return run_kdialog();
    return -1;
}

// Empties the buffer up front, so after a cancel or a failure to start the caller still reads a
// terminated string.
bool buffer_ok(char* out, size_t size) {
    if (!out || size == 0) return false;
    out[0] = 0;
    return true;
}

}  // namespace

// The struct is copied, so the caller's may go away, but whatever user points to must last until
// the seam is replaced.
void picker_set_message_seam(const PickerMessageSeam* seam) { s_seam = seam ? *seam : PickerMessageSeam{}; }

// XDG_CURRENT_DESKTOP is consulted only when XDG_SESSION_DESKTOP is unset or empty; a session
// named "gnome" settles the matter alone.
bool desktop_prefers_kdialog() {
    const char* name = getenv("XDG_SESSION_DESKTOP");
    if (!name || !*name) name = getenv("XDG_CURRENT_DESKTOP");
    if (!name || !*name) return false;
    return contains_word(name, "kde") || contains_word(name, "plasma") || contains_word(name, "lxqt");
}

// Joins with single spaces, skipping null and empty entries. The result is at most 255 characters
// and terminated.
void picker_join_patterns(char out[256], const char* const* patterns, int count) {
    size_t len = 0;
    out[0] = 0;
    bool any = false;
    for (int i = 0; patterns && i < count; ++i) {
        const char* p = patterns[i];
        if (!p || !*p) continue;
        const size_t sep = any ? 1 : 0;
        // Leaves out the terminator's byte, which keeps len at 255 or below.
        const size_t room = 255 - len;
        const size_t n = strlen(p);
        // With len 250 and "*.chd" next, the space and five characters need 6 but room is 5, so a
        // space and "*.ch" are written and len ends at 255. Later patterns are dropped even if
        // they are shorter.
        if (sep + n > room) {
            // What fits of the pattern that does not remains.
            if (room > sep) {
                if (sep) out[len++] = ' ';
                memcpy(out + len, p, room - sep);
                len += room - sep;
                out[len] = 0;
                any = true;
            }
            break;
        }
        if (sep) out[len++] = ' ';
        memcpy(out + len, p, n);
        len += n;
        out[len] = 0;
        any = true;
    }
    // With nothing usable the filter must still match something, so it becomes "*".
    if (!any) snprintf(out, 256, "*");
}

bool picker_native_available() { return find_on_path("zenity") || find_on_path("kdialog"); }

int run_zenity_open(const char* title, const char* const* patterns, int count, const char* label, char* out,
                    size_t size) {
    return zenity_file(title, "Select file", false, patterns, count, label, out, size);
}
int run_zenity_save(const char* title, const char* const* patterns, int count, const char* label, char* out,
                    size_t size) {
    return zenity_file(title, "Save file", true, patterns, count, label, out, size);
}
int run_kdialog_open(const char* title, const char* const* patterns, int count, const char* label, char* out,
                     size_t size) {
    return kdialog_file("--getopenfilename", title, "Select file", patterns, count, label, out, size);
}
int run_kdialog_save(const char* title, const char* const* patterns, int count, const char* label, char* out,
                     size_t size) {
    return kdialog_file("--getsavefilename", title, "Save file", patterns, count, label, out, size);
}
int run_zenity_folder(const char* title, char* out, size_t size) {
    char t[640];
    snprintf(t, sizeof t, "--title=%s", or_default(title, "Select folder"));
    const char* argv[] = {"zenity", "--file-selection", "--directory", t, nullptr};
    return picker_run_child(argv, out, size);
}
int run_kdialog_folder(const char* title, char* out, size_t size) {
    char t[512];
    snprintf(t, sizeof t, "%s", or_default(title, "Select folder"));
    const char* argv[] = {"kdialog", "--getexistingdirectory", ".", "--title", t, nullptr};
    return picker_run_child(argv, out, size);
}
// The same arguments zenity_file would build for an open without patterns, with a fixed title.
int run_zenity_game_file(char* out, size_t size) {
    const char* argv[] = {"zenity", "--file-selection", "--title=Select game file", "--file-filter=*", ALL_FILES,
                          nullptr};
    return picker_run_child(argv, out, size);
}
int run_kdialog_game_file(char* out, size_t size) {
    const char* argv[] = {"kdialog", "--getopenfilename", ".", "*", "--title", "Select game file", nullptr};
    return picker_run_child(argv, out, size);
}

// An empty list gives false, not "anything goes", so callers test no_patterns first. path must not
// be null.
bool picker_extension_allowed(const char* path, const char* const* patterns, int count) {
    // The dot is looked for after the last slash, so "/a.b/disc" has no extension.
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* ext = strrchr(base, '.');
    for (int i = 0; i < count; ++i) {
        const char* p = patterns[i];
        if (!p || !*p) continue;
        // These two accept a name without an extension as well.
        if (!strcmp(p, "*") || !strcmp(p, "*.*")) return true;
        // Compares from the dot, ignoring case: "*.cue" accepts "DISC.CUE". Only the last
        // extension counts, so "*.tar.gz" matches nothing, and other shapes such as "disc*" are
        // passed over.
        if (p[0] == '*' && p[1] == '.' && p[2] && ext && !strcasecmp(p + 1, ext)) return true;
    }
    return false;
}

int pick_open_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                   size_t size) {
    if (!buffer_ok(out, size)) return -1;
    const int r = choose([&] { return run_zenity_open(title, patterns, count, label, out, size); },
                         [&] { return run_kdialog_open(title, patterns, count, label, out, size); });
    // Only a stored path is checked, and only against a real list. A refusal clears the path and
    // returns 0, so picker_dispatch treats it as a cancel and does not open the built-in browser.
    if (r == 1 && !no_patterns(patterns, count) && !picker_extension_allowed(out, patterns, count)) {
        message_box(or_default(title, "Select file"),
                    "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
                    "(for PlayStation discs, select the .cue sheet).");
        out[0] = 0;
        return 0;
    }
    return r;
}

// The path comes back as the dialog gave it; no extension is checked or added.
int pick_save_file(const char* title, const char* const* patterns, int count, const char* label, char* out,
                   size_t size) {
    if (!buffer_ok(out, size)) return -1;
    return choose([&] { return run_zenity_save(title, patterns, count, label, out, size); },
                  [&] { return run_kdialog_save(title, patterns, count, label, out, size); });
}

int pick_folder(const char* title, char* out, size_t size) {
    if (!buffer_ok(out, size)) return -1;
    return choose([&] { return run_zenity_folder(title, out, size); },
                  [&] { return run_kdialog_folder(title, out, size); });
}

// Folds cancel and failure into false, so a caller that needs a fallback must use pick_open_file
// itself.
bool pick_open_file_ok(const char* title, const char* const* patterns, int count, const char* label, char* out,
                       size_t size) {
    return out && size && pick_open_file(title, patterns, count, label, out, size) == 1;
}
bool pick_save_file_ok(const char* title, const char* const* patterns, int count, const char* label, char* out,
                       size_t size) {
    return out && size && pick_save_file(title, patterns, count, label, out, size) == 1;
}
bool pick_folder_ok(const char* title, char* out, size_t size) {
    return out && size && pick_folder(title, out, size) == 1;
}
// Calls choose directly, so the extension check and its message box do not apply.
bool pick_game_file(char* out, size_t size) {
    if (!buffer_ok(out, size)) return false;
    return choose([&] { return run_zenity_game_file(out, size); },
                  [&] { return run_kdialog_game_file(out, size); }) == 1;
}

// Returns true when the test ran, whatever the pick gave. Only unset, empty, "0" and "false" skip
// it; "FALSE" runs it.
bool picker_selftest() {
    const char* v = launcher_env_picker_selftest();
    if (!v || !*v || !strcmp(v, "0") || !strcmp(v, "false")) return false;
    if (picker_native_available()) {
        printf("[picker-selftest] native_available=%d\n", 1);
        char buf[4096];
        // Opens a real dialog and waits for it. buf needs no initialising, as pick_open_file
        // terminates it before anything else.
        const int r = pick_open_file("Select game file", nullptr, 0, nullptr, buf, sizeof buf);
        printf("[picker-selftest] result=%d path=[%s]\n", r, buf);
        printf("[picker-selftest] builtin_fallback=%s\n", r != -1 ? "no" : "yes");
    } else {
        printf("[picker-selftest] native_available=%d\n", 0);
        printf("[picker-selftest] result=%d path=[%s]\n", -1, "");
        printf("[picker-selftest] builtin_fallback=%s\n", "yes");
    }
    fflush(stdout);
    return true;
}
