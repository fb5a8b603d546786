// run_window: the launch-record hand-off or one launcher visit.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bindings/binds.h"
#include "launcher/launcher_diag.h"
#include "core/util/file_io.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_init.h"
#include "launcher/launcher_mod_provider.h"
#include "launcher/launcher_netplay_ops.h"
#include "launcher/launcher_pickers.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_settings.h"
#include "launcher/ui/launcher_backend.h"
#include "mods/mods_edit.h"

namespace {

// Emptied at the start of every run_window and filled only when a visit ends in a restart, so
// launcher_resume_path never reports a path from an earlier visit.
char s_resume_path[512];
LauncherBackendRun s_backend_run = nullptr;

constexpr int DEFAULT_W = 1100, DEFAULT_H = 880;
// The same limits apply when the size is read from the ini and when it is written back, so a size
// that is saved can also be loaded.
constexpr int WIN_MIN = 200, WIN_MAX = 16384;
constexpr uint64_t RECORD_MAX = 4194304;

bool size_ok(int v) { return v >= WIN_MIN && v <= WIN_MAX; }

// A base-10 integer in range followed only by blanks.
bool parse_size(const char* s, int* out) {
    // A digit must come first, so signs and leading blanks are refused: "1100 " parses, while
    // "-1100" and "1100px" do not.
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
    long v = 0;
    while (isdigit(static_cast<unsigned char>(*s))) {
        v = v * 10 + (*s - '0');
        // Stopping as soon as the limit is passed also keeps a long run of digits from overflowing
        // v.
        if (v > WIN_MAX) return false;
        ++s;
    }
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    if (!size_ok(static_cast<int>(v))) return false;
    *out = static_cast<int>(v);
    return true;
}

// Through the crash-safe writer: a run killed while it writes leaves the old
// file whole, and a link planted at the temporary name is never followed.
void write_text_file(const char* path, const std::string& text) {
    // A failed write is only logged; callers carry on without knowing.
    char why[128] = "";
    if (!file_write_atomic(path, text.data(), text.size(), why, sizeof why))
        fprintf(stderr, "[launcher] cannot write %s: %s\n", path, why);
}

// The result tells whether there is a place for the ini, not whether it could be read. run_window
// saves the size on that answer, so a first visit with no file yet still creates one.
bool read_window_ini(const LauncherDescriptor* d, int* w, int* h) {
    char path[1100];
    *w = DEFAULT_W;
    *h = DEFAULT_H;
    if (!launcher_window_ini_path(d, path)) return false;
    size_t size = 0;
    uint8_t* data = file_read_all(path, 1 << 20, &size, nullptr, 0);
    if (!data) return true;
    launcher_window_ini_parse(reinterpret_cast<const char*>(data), size, w, h);
    free(data);
    return true;
}

// A path cut to fit would name some other file: one that does not fit
// leaves the buffer empty.
bool copy_whole(char* out, size_t size, const char* path, const char* what) {
    // Equality is refused too, since the terminator needs a byte: 511 characters fit a 512-byte
    // buffer, 512 do not.
    if (strlen(path) >= size) {
        fprintf(stderr, "[launcher] the %s path does not fit the caller's %zu bytes\n", what, size);
        out[0] = 0;
        return false;
    }
    memcpy(out, path, strlen(path) + 1);
    return true;
}

void zero_match(LauncherSettings* s) {
    if (s) memset(&s->netplay_match, 0, sizeof s->netplay_match);
}

}  // namespace

// Passing null brings back the built-in backend_run.
void launcher_set_backend_run_hook(LauncherBackendRun fn) { s_backend_run = fn; }

const char* launcher_text(const char* text) { return text ? text : ""; }
const char* launcher_default_language() { return "en"; }
// The sense is reversed: a host that keeps SDL means closing the platform must not shut it down.
void launcher_set_host_sdl(bool host_keeps_sdl) { platform_set_quits_sdl(!host_keeps_sdl); }

bool launcher_resume_path(char* buffer, size_t size) {
    if (!buffer || !size || !s_resume_path[0]) return false;
    return copy_whole(buffer, size, s_resume_path, "resume");
}

// Puts launcher-window.ini in the directory of the port's config file. On false, out is an empty
// text.
bool launcher_window_ini_path(const LauncherDescriptor* d, char out[1100]) {
    out[0] = 0;
    if (!d || !d->config_path || !d->config_path[0]) return false;
    const char* cfg = d->config_path;
    const char* a = strrchr(cfg, '/');
    const char* b = strrchr(cfg, '\\');
    // Whichever separator comes later ends the directory, so "C:\games/config.ini" keeps
    // "C:\games/". With none, dir is 0 and the name is relative to the working directory.
    const char* sep = a > b ? a : b;
    const size_t dir = sep ? static_cast<size_t>(sep - cfg + 1) : 0;
    if (dir + 21 > 1024) return false;
    // No terminator is copied; the snprintf that follows writes the file name and ends the text.
    memcpy(out, cfg, dir);
    snprintf(out + dir, 1100 - dir, "launcher-window.ini");
    return true;
}

// Takes effect only when both keys are valid; a file with just logical_width=1280 yields 1100 by
// 880, not a mix of the two. The text need not be NUL-terminated, and when a key is repeated the
// last valid value wins.
void launcher_window_ini_parse(const char* text, size_t size, int* width, int* height) {
    int w = 0, h = 0;
    bool got_w = false, got_h = false;
    size_t i = 0;
    while (i < size) {
        // Lines of up to 255 characters; a longer one reads on as the next.
        char line[256];
        size_t n = 0;
        while (i < size && n < 255) {
            const char c = text[i++];
            line[n++] = c;
            if (c == '\n') break;
        }
        line[n] = 0;
        int v = 0;
        // 14 and 15 are the lengths of the two prefixes. A key must start its line and touch the
        // equals sign, or the line is ignored like a comment.
        if (!strncmp(line, "logical_width=", 14) && parse_size(line + 14, &v)) {
            w = v;
            got_w = true;
        } else if (!strncmp(line, "logical_height=", 15) && parse_size(line + 15, &v)) {
            h = v;
            got_h = true;
        }
    }
    *width = got_w && got_h ? w : DEFAULT_W;
    *height = got_w && got_h ? h : DEFAULT_H;
}

// Writes the exact key spelling that launcher_window_ini_parse looks for; change both together.
std::string launcher_window_ini_text(int width, int height) {
    char buf[160];
    snprintf(buf, sizeof buf, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n", width,
             height);
    return buf;
}

// Builds one line of JSON; null means success. Quotes and backslashes are escaped and control
// characters become spaces, so a multi-line reason stays on one line and the string stays valid.
std::string launcher_status_text(const char* why) {
    if (!why) return "{\"ok\":true}\n";
    std::string s = "{\"ok\":false,\"why\":\"";
    // Read as unsigned so that bytes of 0x80 and up, as in UTF-8 text, do not turn negative and
    // get replaced by spaces.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(why); *p; ++p) {
        if (*p < 0x20)
            s += ' ';
        else if (*p == '"' || *p == '\\')
            (s += '\\') += static_cast<char>(*p);
        else
            s += static_cast<char>(*p);
    }
    s += "\"}\n";
    return s;
}

// Starts a match negotiated elsewhere, without a window. Each step that fails fills why and breaks
// out to the shared ending, which logs it, writes it to the record's .status file and returns 1.
// Settings and out_path are not touched until every check has passed.
int launcher_netplay_handoff(const char* record, LauncherSettings* settings, const LauncherDescriptor* d,
                             const char* initial_path, char* out_path, size_t out_size) {
    char why[512] = {0};
    char* text = nullptr;
    const LauncherNetplayOps* ops = d ? d->netplay_ops : nullptr;
    NetplayMatchInfo info = {};
    do {
        if (!ops || !ops->parse_launch_record || !ops->session_info) {
            snprintf(why, sizeof why,
                     "this build of the game cannot start a match it did not negotiate itself; update the game");
            break;
        }
        uint64_t size = 0;
        char open_why[128];
        FILE* f = file_fopen_regular(record, UINT64_MAX, &size, open_why, sizeof open_why);
        if (!f) {
            snprintf(why, sizeof why, "cannot read the launch record %s", record);
            break;
        }
        if (size < 1 || size > RECORD_MAX) {
            fclose(f);
            snprintf(why, sizeof why, "the launch record %s is empty or too large", record);
            break;
        }
        // One byte more than the file, for the terminator the parser needs.
        text = static_cast<char*>(malloc(size + 1));
        const bool read_ok = text && fread(text, 1, size, f) == size;
        fclose(f);
        if (!read_ok) {
            snprintf(why, sizeof why, "cannot read the launch record %s", record);
            break;
        }
        text[size] = 0;
        char host_why[512] = {0};
        // Zero means accepted here, unlike the neighbouring callbacks, which return true on
        // success.
        if (ops->parse_launch_record(ops->user, text, host_why, sizeof host_why) != 0) {
            host_why[sizeof host_why - 1] = 0;
            snprintf(why, sizeof why, "%s", host_why[0] ? host_why : "the game refused the launch record");
            break;
        }
        if (!ops->session_info(ops->user, &info) || !info.active) {
            const char* last = ops->last_error ? ops->last_error(ops->user) : nullptr;
            const bool has = last && *last;
            snprintf(why, sizeof why, "the game could not settle the match%s%s", has ? ": " : "", has ? last : "");
            break;
        }
        const LauncherModProvider* mp = d->mod_provider;
        // Clearing the mods can still fail, so it comes before launch_committed; a refusal then
        // leaves the match uncommitted. A port with no provider or no such callback skips the
        // step.
        if (mp && mp->clear_for_match && !mp->clear_for_match(mp->user, initial_path ? initial_path : "")) {
            snprintf(why, sizeof why, "the game's mods could not be cleared for the match");
            break;
        }
        if (ops->launch_committed) ops->launch_committed(ops->user);
        if (settings) settings->netplay_match = info;
        if (out_path && out_size) copy_whole(out_path, out_size, initial_path ? initial_path : "", "launch");
        free(text);
        fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record, info.match_number, info.local_slot);
        char status[1100];
        snprintf(status, sizeof status, "%s.status", record);
        write_text_file(status, launcher_status_text(nullptr));
        return 0;
    } while (false);
    // Also reached before anything was allocated, when text is still null, which free accepts.
    free(text);
    fprintf(stderr, "netplay handoff: %s\n", why);
    char status[1100];
    snprintf(status, sizeof status, "%s.status", record);
    write_text_file(status, launcher_status_text(why));
    return 1;
}

// With a launch record in the environment this hands off and returns without opening a window.
// Otherwise it opens the window, builds the model, runs the backend until the user is done, saves,
// and turns the final state into a return code: 1 plays, 3 restarts, anything else quits.
int run_window(const char* title, LauncherSettings* settings, const LauncherDescriptor* d, const char* initial_path,
               char* out_path, size_t out_size) {
    s_resume_path[0] = 0;
    if (picker_selftest()) return LAUNCHER_NO_WINDOW;
    const char* record = launcher_env_netplay_launch();
    if (record && *record) {
        // The path is copied first because the variable it came from is cleared before the path is
        // used.
        char path[1024];
        snprintf(path, sizeof path, "%s", record);
        // A child process must not see the record.
        launcher_env_netplay_launch_clear();
        return launcher_netplay_handoff(path, settings, d, initial_path, out_path, out_size);
    }
    boot_timing_mark("vui:run_window:enter");
    int w = DEFAULT_W, h = DEFAULT_H;
    const bool has_ini = read_window_ini(d, &w, &h);
    LauncherPlatform platform;
    if (!platform_open(&platform, title ? title : "Launcher", w, h)) return LAUNCHER_NO_WINDOW;

    std::unique_ptr<LauncherModel> model(new LauncherModel());
    LauncherModel* m = model.get();
    LauncherTheme theme;
    if (d) {
        platform_set_icon(&platform, d->window_icon);
        // In a running game the settings handed in are the live ones, so the file is not read over
        // them.
        if (!d->in_game) config_ini_load(settings, d);
        launcher_model_init(m, settings, d, initial_path);
        const char* pn = d->platform_name;
        m->saved_on_exit_notice = pn && !strcasecmp(pn, "SUPER NINTENDO") ? 1 : 0;
        binds_load_all(m, d->config_path, d->bindings_path);
        theme = launcher_theme_for_family(d->family_tag);
    } else {
        config_ini_load(settings, nullptr);
        launcher_model_init(m, settings, nullptr, initial_path);
        m->saved_on_exit_notice = 0;
        binds_load_all(m, nullptr, nullptr);
        theme = launcher_theme_for_family(nullptr);
    }
    // Taken after the settings and bindings are loaded and before the user can edit, so
    // config_ini_save sees only what changed during the visit.
    const LauncherSettings snapshot = m->settings;
    boot_timing_mark("vui:model+binds_ready");

    const int state = s_backend_run ? s_backend_run(&platform, m, theme) : backend_run(&platform, m, theme);
    // A job still running must not write into the model once it is gone.
    launcher_jobs_orphan(m);

    if (has_ini) {
        // The user may have resized the window, so the logical size is refreshed first. This must
        // happen before platform_close, while there is still a window to measure.
        platform_update_scale(&platform);
        if (size_ok(platform.logical_width) && size_ok(platform.logical_height)) {
            char path[1100];
            launcher_window_ini_path(d, path);
            write_text_file(path, launcher_window_ini_text(platform.logical_width, platform.logical_height));
        }
    }
    platform_close(&platform);
    boot_timing_mark("vui:platform_closed");
    // Runs for every outcome, so edits reach the caller's block and config.ini even when the user
    // quits.
    launcher_settings_commit(m, settings);
    config_ini_save(&m->settings, &snapshot, d);

    if (state == 1 || state == 3) {
        if (out_path && out_size) {
            const char* launch = launcher_launch_path(m);
            // The model's launch path comes first, then the path the caller passed in, then an
            // empty text.
            const char* chosen = launch && *launch ? launch : initial_path ? initial_path : "";
            copy_whole(out_path, out_size, chosen, "launch");
        }
        if (state == 1) {
            // The mod commit ran on the worker, which is joined by now: its
            // variables enter the environment here, on the main thread.
            mods_apply_launch_environment();
            return LAUNCHER_PLAY;
        }
        if (m->job_result_path[0]) snprintf(s_resume_path, sizeof s_resume_path, "%s", m->job_result_path);
        return LAUNCHER_RESTART;
    }
    // Comes after the commit, so that no match is left in the caller's settings when nothing is to
    // be launched.
    zero_match(settings);
    return LAUNCHER_QUIT;
}
