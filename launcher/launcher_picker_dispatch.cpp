// Picker requests: the desktop picker, else the built-in browser's state.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/env_switch.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_pickers.h"
#include "launcher/launcher_diag.h"

namespace {

// Takes a pick request to a single answer, from either a desktop picker or the built-in browser.
// launcher_pick_file and launcher_pick_folder fill a PickerRequest for picker_dispatch, which runs
// the desktop picker when it is allowed and present and then calls the completion before
// returning. If that picker is ruled out or fails, picker_request loads the one shared
// BrowserState instead, and the completion waits there until picker_deliver_result takes it out. A
// desktop answer is passed as a pointer into s_result_path, which the next desktop pick
// overwrites, so a completion must copy a path it wants to keep.
char s_result_path[512];
// Set once a desktop run gives neither a path nor a cancel, and not cleared by later successes.
// picker_dispatch does not read it, so the next request tries the desktop picker again.
bool s_desktop_failed = false;

// Null and empty paths give false. stat follows symbolic links, so a link to a file counts as a
// file.
bool is_regular(const char* p) {
    struct stat st;
    return p && *p && stat(p, &st) == 0 && S_ISREG(st.st_mode);
}
bool is_dir(const char* p) {
    struct stat st;
    return p && *p && stat(p, &st) == 0 && S_ISDIR(st.st_mode);
}
bool exists(const char* p) {
    struct stat st;
    return p && *p && stat(p, &st) == 0;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives an empty string, which callers must
// treat as no folder.
std::string parent_of(const std::string& p) {
    const size_t s = p.find_last_of('/');
    if (s == std::string::npos) return "";
    if (s == 0) return "/";
    return p.substr(0, s);
}

// Cuts at size - 1 bytes and still terminates the string.
void copy_cut(char* dst, size_t size, const std::string& src) { snprintf(dst, size, "%s", src.c_str()); }

// Empty when getcwd fails, which includes a path that does not fit the buffer.
std::string working_dir() {
    char cwd[1024];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

void reset_state() {
    // An old completion goes without being called.
    browser_state() = BrowserState{};
}

// The variable asks for the built-in browser, so unset, empty and the listed "off" spellings allow
// the desktop picker. The match is exact: "False" counts as on.
bool desktop_allowed() {
    const char* v = launcher_env_builtin_file_picker();
    return !v || !*v || !strcmp(v, "0") || !strcmp(v, "false") || !strcmp(v, "FALSE");
}

}  // namespace

// Built on first use, so its construction order against the launcher's other
// process-wide objects is the one init_launcher_statics fixes.
BrowserState& browser_state() {
    static BrowserState state;
    return state;
}
int builtin_picker_open() { return browser_state().open; }
bool picker_desktop_failed() { return s_desktop_failed; }
const char* picker_result_path() { return s_result_path; }

// Moves patterns, label and completion out of r, so the caller must not use them afterwards. It
// only prepares the state and returns; the completion is not called here.
void picker_request(LauncherModel* m, PickerRequest& r) {
    reset_state();
    BrowserState& b = browser_state();
    b.open = 1;
    b.embedded = r.embedded;
    b.kind = r.kind;
    b.patterns = std::move(r.patterns);
    b.label = std::move(r.label);
    b.completion = std::move(r.completion);
    const char* fallback = r.kind == PICKER_FOLDER ? "Select folder" : r.kind == PICKER_SAVE ? "Save file" : "Select file";
    copy_cut(b.title, sizeof b.title, r.title.empty() ? std::string(fallback) : r.title);

    std::string start;
    const char* media = m ? launcher_media_path(m) : nullptr;
    const char* appimage = launcher_env_appimage_path();
    const char* home = env_value("HOME");
    // The first candidate that passes wins: the caller's path, the current media file, the
    // AppImage's folder, HOME, then the working directory. HOME is taken unchecked here because
    // the folder is tested again below.
    if (!r.initial_path.empty() && (is_regular(r.initial_path.c_str()) || is_dir(r.initial_path.c_str()))) {
        start = r.initial_path;
    } else if (media && *media && is_regular(media)) {
        start = media;
    } else if (appimage && *appimage && exists(parent_of(appimage).c_str())) {
        start = parent_of(appimage);
    } else if (home) {
        start = home;
    } else {
        start = working_dir();
    }
    // A starting file is split: "/games/a.cue" puts the full path in name and "/games" in folder.
    // A folder pick leaves name alone, since a file there would not be a valid answer.
    if (is_regular(start.c_str())) {
        if (r.kind != PICKER_FOLDER) copy_cut(b.name, sizeof b.name, start);
        start = parent_of(start);
    }
    // Catches a HOME that is not a directory and the empty parent of a bare file name; both end in
    // the working directory.
    copy_cut(b.folder, sizeof b.folder, !start.empty() && is_dir(start.c_str()) ? start : working_dir());
    b.focus_name = 1;
}

// Blocks while a desktop picker is open. The desktop branch only borrows from r, so the request is
// still whole when it falls through to picker_request.
void picker_dispatch(LauncherModel* m, PickerRequest& r) {
    if (desktop_allowed() && picker_native_available()) {
        // These pointers refer to the strings in r.patterns, which must stay unchanged until the
        // picker returns.
        std::vector<const char*> pats;
        for (const std::string& p : r.patterns) pats.push_back(p.c_str());
        const char* const* list = pats.empty() ? nullptr : pats.data();
        const int count = static_cast<int>(pats.size());
        const char* title = r.title.empty() ? nullptr : r.title.c_str();
        const char* label = r.label.empty() ? nullptr : r.label.c_str();
        // A kind outside the switch keeps -1 and so ends in the built-in browser.
        int outcome = -1;
        switch (r.kind) {
        case PICKER_SAVE: outcome = pick_save_file(title, list, count, label, s_result_path, sizeof s_result_path); break;
        case PICKER_FOLDER: outcome = pick_folder(title, s_result_path, sizeof s_result_path); break;
        case PICKER_OPEN: outcome = pick_open_file(title, list, count, label, s_result_path, sizeof s_result_path); break;
        default: break;
        }
        if (outcome == 1) {
            if (r.completion) r.completion(s_result_path);
            return;
        }
        // A cancel completes with null and must not open the browser as a second dialog. A file
        // refused for its extension also arrives as 0.
        if (outcome == 0) {
            if (r.completion) r.completion(nullptr);
            return;
        }
        s_desktop_failed = true;
    }
    picker_request(m, r);
}

// The completion is moved out and the state reset before the call, so a completion that starts a
// new request does not have it wiped afterwards. For the same reason path must not point into the
// browser state.
void picker_deliver_result(const char* path) {
    PickerCompletion done = std::move(browser_state().completion);
    reset_state();
    if (done) done(path);
}

// Null title and label become empty strings, which picker_dispatch turns back into null for the
// desktop pickers. The completion may run before this returns or much later.
void launcher_pick_file(LauncherModel* m, const char* title, std::vector<std::string> patterns, const char* label,
                        PickerCompletion completion) {
    PickerRequest r;
    r.kind = PICKER_OPEN;
    r.title = title ? title : "";
    r.patterns = std::move(patterns);
    r.label = label ? label : "";
    r.completion = std::move(completion);
    picker_dispatch(m, r);
}

void launcher_pick_folder(LauncherModel* m, const char* title, PickerCompletion completion) {
    PickerRequest r;
    r.kind = PICKER_FOLDER;
    r.title = title ? title : "";
    r.completion = std::move(completion);
    picker_dispatch(m, r);
}

std::string path_to_file_uri(const char* path) {
    const std::string in = path ? path : "";
    // Lexical normalisation: ".", ".." and repeated separators folded.
    const bool abs = !in.empty() && in[0] == '/';
    // Exactly two leading slashes are kept, as POSIX gives them a meaning of their own; three or
    // more fold to one.
    const bool two = in.size() >= 2 && in[0] == '/' && in[1] == '/' && (in.size() == 2 || in[2] != '/');
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= in.size()) {
        size_t j = in.find('/', i);
        if (j == std::string::npos) j = in.size();
        std::string c = in.substr(i, j - i);
        if (c.empty() || c == ".") {
        } else if (c == "..") {
            // ".." removes the name before it. With nothing to remove, a relative path keeps it
            // ("../a") and an absolute one drops it ("/../a" becomes "/a").
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!abs)
                parts.push_back(c);
        } else {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string norm = two ? "//" : abs ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) norm += '/';
        norm += parts[k];
    }
    // A relative path that folds away entirely, such as "a/..", becomes ".".
    if (norm.empty() && !in.empty()) norm = abs ? "/" : ".";
    if (norm.empty()) return "file:///";
    std::string out;
    if (norm.size() >= 2 && norm[0] == '/' && norm[1] == '/')
        out = "file:";
    else if (norm[0] == '/')
        out = "file://";
    else
        out = "file:///";
    static const char HEX[] = "0123456789ABCDEF";
    for (size_t k = 0; k < norm.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(norm[k]);
        // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". A colon survives only as the second
        // character before a slash, as in "C:/x".
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/' ||
                          (c == ':' && k == 1 && norm.size() > 2 && norm[2] == '/');
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}
