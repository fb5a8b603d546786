#include "frontend/settings.h"

#include <SDL3/SDL.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/util/file_io.h"

// File-static: readers go through settings_current, writers through
// settings_apply (and the loader, which fills it in place).
static FrontendSettings s_settings;
static SettingsOwnersLink s_owners;

const FrontendSettings* settings_current() { return &s_settings; }

void settings_apply(const FrontendSettings* next) {
    // Any change of mode reaches the renderer, as a 16:9 to 21:9 switch
    // re-arms it the way turning it on does.
    const bool wide_changed = next->widescreen != s_settings.widescreen;
    if (next != &s_settings) s_settings = *next;
    if (wide_changed && s_owners.widescreen_enable) s_owners.widescreen_enable(s_settings.widescreen != 0);
}

void settings_set_owners_link(const SettingsOwnersLink* owners) { s_owners = owners ? *owners : SettingsOwnersLink{}; }

const char* const k_binding_names[SETTINGS_BINDING_ROWS] = {
    "b", "y", "select", "start", "up", "down", "left", "right", "a", "x", "l", "r", "turbo",
};
const uint32_t k_default_keys[SETTINGS_BINDING_ROWS] = {
    SDLK_Z, SDLK_A, SDLK_RSHIFT, SDLK_RETURN, SDLK_UP, SDLK_DOWN, SDLK_LEFT,
    SDLK_RIGHT, SDLK_X, SDLK_S, SDLK_Q, SDLK_W, SDLK_GRAVE,
};
const int32_t k_default_pads[SETTINGS_BINDING_ROWS] = {
    SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_WEST, SDL_GAMEPAD_BUTTON_BACK,
    SDL_GAMEPAD_BUTTON_START, SDL_GAMEPAD_BUTTON_DPAD_UP, SDL_GAMEPAD_BUTTON_DPAD_DOWN,
    SDL_GAMEPAD_BUTTON_DPAD_LEFT, SDL_GAMEPAD_BUTTON_DPAD_RIGHT, SDL_GAMEPAD_BUTTON_EAST,
    SDL_GAMEPAD_BUTTON_NORTH, SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,
    SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, SDL_GAMEPAD_BUTTON_RIGHT_STICK,
};

namespace {
struct SettingsFileState {
    char path[1100];
};
SettingsFileState s_file = {"zep_sdl.ini"};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char* trim(char* s) {
    while (is_space(*s)) ++s;
    size_t n = strlen(s);
    while (n > 0 && is_space(s[n - 1])) s[--n] = '\0';
    return s;
}

bool equal_nocase(const char* a, const char* b) { return SDL_strcasecmp(a, b) == 0; }

// strtol's reading, kept in 32 bits the way a C int conversion would wrap.
int32_t to_int(const char* v) { return static_cast<int32_t>(strtol(v, nullptr, 10)); }

int32_t clamp_i(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void copy_text(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src); }

const char* aspect_name(int32_t a) {
    switch (a) {
    case 1: return "8:7";
    case 2: return "1:1";
    default: return "4:3";
    }
}

const char* widescreen_name(int32_t w) {
    switch (w) {
    case 1: return "16:9";
    case 2: return "21:9";
    case 3: return "adaptive";
    default: return "off";
    }
}

int binding_row(const char* name) {
    for (int i = 0; i < SETTINGS_BINDING_ROWS; ++i)
        if (strcmp(name, k_binding_names[i]) == 0) return i;
    return -1;
}

// False when the key is none of the file's: the caller names it.
bool apply(FrontendSettings* s, const char* key, const char* value) {
    int32_t* plain = nullptr;
    if (!strcmp(key, "scale")) plain = &s->scale;
    else if (!strcmp(key, "fullscreen")) plain = &s->fullscreen;
    else if (!strcmp(key, "vsync")) plain = &s->vsync;
    else if (!strcmp(key, "audio")) plain = &s->audio;
    else if (!strcmp(key, "audio_rate")) plain = &s->audio_rate;
    else if (!strcmp(key, "volume")) plain = &s->volume;
    else if (!strcmp(key, "smooth")) plain = &s->smooth;
    else if (!strcmp(key, "integer_scale")) plain = &s->integer_scale;
    else if (!strcmp(key, "opengl")) plain = &s->opengl;
    if (plain) {
        *plain = to_int(value);
        return true;
    }
    if (!strcmp(key, "rom")) {
        copy_text(s->rom, sizeof s->rom, value);
    } else if (!strcmp(key, "shader")) {
        copy_text(s->shader, sizeof s->shader, value);
    } else if (!strcmp(key, "aspect")) {
        static const char* const k_names[3][3] = {
            {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
        for (int row = 0; row < 3; ++row)
            for (const char* n : k_names[row])
                if (equal_nocase(value, n)) {
                    s->aspect = row;
                    return true;
                }
        fprintf(stderr, "config: unknown aspect '%s' (4:3, 8:7 or 1:1); using %s\n", value, aspect_name(s->aspect));
    } else if (!strcmp(key, "hd_mode7")) {
        int32_t v = to_int(value);
        s->hd_mode7 = v <= 1 ? 0 : (v > 4 ? 4 : v);
    } else if (!strcmp(key, "widescreen")) {
        s->widescreen = 0;
        if (!strcmp(value, "16:9")) s->widescreen = 1;
        else if (!strcmp(value, "21:9")) s->widescreen = 2;
        else if (!strcmp(value, "adaptive")) s->widescreen = 3;
        else if (strcmp(value, "off") != 0)
            fprintf(stderr, "config: unknown widescreen '%s' (off, 16:9, 21:9, adaptive); using off\n", value);
    } else if (!strcmp(key, "widescreen_hud")) {
        s->widescreen_hud = strcmp(value, "in place") == 0 ? 0 : 1;
    } else if (!strcmp(key, "widescreen_enemies")) {
        s->widescreen_enemies = strcmp(value, "out of view") == 0 ? 1 : 0;
    } else if (!strcmp(key, "turbo_speed")) {
        s->turbo_speed = clamp_i(to_int(value), 2, 16);
    } else if (!strcmp(key, "speedrun")) {
        s->speedrun = strcmp(value, "practice") == 0 ? 1 : 0;
    } else if (!strcmp(key, "menu_dim")) {
        s->menu_dim = clamp_i(to_int(value), 0, 100);
    } else if (!strcmp(key, "menu_opacity")) {
        s->menu_opacity = clamp_i(to_int(value), 0, 100);
    } else if (int row = binding_row(key); row >= 0) {
        SDL_Keycode k = SDL_GetKeyFromName(value);
        if (k == SDLK_UNKNOWN)
            fprintf(stderr, "config: unknown key name '%s' for %s\n", value, key);
        else
            s->keys[row] = k;
    } else if (!strncmp(key, "pad_", 4) && (row = binding_row(key + 4)) >= 0) {
        SDL_GamepadButton b = SDL_GetGamepadButtonFromString(value);
        if (b == SDL_GAMEPAD_BUTTON_INVALID)
            fprintf(stderr, "config: unknown gamepad button '%s' for %s\n", value, key);
        else
            s->pads[row] = b;
    } else {
        return false;
    }
    return true;
}

// Values are written on one line each; a line break inside one would start a
// line of its own on the next load, so the text stops at the first one.
int line_len(const char* v) { return static_cast<int>(strcspn(v, "\r\n")); }
}  // namespace

void settings_reset_bindings(FrontendSettings* s) {
    memcpy(s->keys, k_default_keys, sizeof s->keys);
    memcpy(s->pads, k_default_pads, sizeof s->pads);
}

void settings_reset_defaults(FrontendSettings* s) {
    memset(s, 0, sizeof *s);
    s->scale = 3;
    s->audio = 1;
    s->audio_rate = 48000;
    s->volume = 100;
    s->aspect = 1;
    s->opengl = 1;
    s->widescreen_hud = 1;
    s->turbo_speed = 4;
    s->menu_dim = 60;
    s->menu_opacity = 100;
    settings_reset_bindings(s);
}

void settings_parse(char* text, size_t size, const char* path) {
    // Whole lines, however long: a line read in pieces would hand its tail
    // to the parser as a key of its own (a long shader= value setting rom=).
    char* p = text;
    char* const end = text + size;
    for (int line_no = 1; p < end; ++line_no) {
        char* nl = static_cast<char*>(memchr(p, '\n', size_t(end - p)));
        char* stop = nl ? nl : end;
        const size_t len = size_t(stop - p);
        char* line = p;
        p = nl ? nl + 1 : end;
        if (len > SETTINGS_LINE_MAX) {
            fprintf(stderr, "config: %s:%d is longer than %zu characters; skipped\n", path, line_no,
                    SETTINGS_LINE_MAX);
            continue;
        }
        if (memchr(line, '\0', len)) {
            fprintf(stderr, "config: %s:%d holds a NUL byte; skipped\n", path, line_no);
            continue;
        }
        *stop = '\0';
        line = trim(line);
        if (!*line || *line == ';' || *line == '#' || *line == '[') continue;
        char* eq = strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        char* key = trim(line);
        for (char* k = key; *k; ++k)
            if (*k >= 'A' && *k <= 'Z') *k = static_cast<char>(*k + ('a' - 'A'));
        // Named, then passed over: a misspelt key would otherwise do nothing
        // without a word, and a newer file still loads.
        if (!apply(&s_settings, key, trim(eq + 1)))
            fprintf(stderr, "config: %s:%d: unknown key '%s'; ignored\n", path, line_no, key);
    }
}

void settings_load(const char* path) {
    if (!path) return;
    char why[128] = {};
    size_t size = 0;
    uint8_t* text = file_read_all(path, SETTINGS_FILE_MAX, &size, why, sizeof why);
    if (!text) {
        // A missing file is the normal first run; one that is there but
        // cannot be read deserves a word, or the user's settings vanish
        // without explanation.
        if (strcmp(why, strerror(ENOENT)) != 0)
            fprintf(stderr, "config: cannot read %s: %s; using the built-in settings\n", path, why);
        return;
    }
    settings_parse(reinterpret_cast<char*>(text), size, path);
    free(text);
}

int settings_save() {
    // The crash-safe writer keeps a symbolic link at the settings path a
    // link, and removes (never follows) whatever was planted at the
    // temporary name.
    AtomicFile out;
    char why[128] = {};
    if (!atomic_file_open(&out, s_file.path, why, sizeof why)) {
        fprintf(stderr, "cannot write %s\n", s_file.path);
        return 0;
    }
    FILE* f = out.f;
    const FrontendSettings& s = s_settings;
    fprintf(f, "; zep_sdl settings (rewritten by the in-game settings menu)\n");
    if (s.rom[0]) fprintf(f, "rom = %.*s\n", line_len(s.rom), s.rom);
    fprintf(f, "scale = %d\nfullscreen = %d\nvsync = %d\naudio = %d\naudio_rate = %d\nvolume = %d\n",
            s.scale, s.fullscreen, s.vsync, s.audio, s.audio_rate, s.volume);
    fprintf(f, "; shader: empty, a bundled assets/shaders/*.glslp or your own .glslp/.glsl path\n");
    fprintf(f, "shader = %.*s\naspect = %s\nsmooth = %d\ninteger_scale = %d\nopengl = %d\n",
            line_len(s.shader), s.shader, aspect_name(s.aspect), s.smooth, s.integer_scale, s.opengl);
    fprintf(f, "; Mode 7 drawn at 2-4x the native resolution (0 = off)\nhd_mode7 = %d\n", s.hd_mode7);
    fprintf(f,
            "; levels drawn wider: off, 16:9, 21:9 or adaptive (the window's shape)\nwidescreen = %s\n"
            "; HUD in widescreen: edges or in place\nwidescreen_hud = %s\n",
            widescreen_name(s.widescreen), s.widescreen_hud ? "edges" : "in place");
    fprintf(f,
            "; widescreen enemies: \"as the game\" or \"out of view\" (created beyond the wider picture;\n"
            "; changes the game, so recordings and tapes made without it do not replay)\n"
            "widescreen_enemies = %s\n",
            s.widescreen_enemies ? "out of view" : "as the game");
    fprintf(f, "; hold turbo to run turbo_speed times faster\nturbo_speed = %d\n", s.turbo_speed);
    fprintf(f, "speedrun = %s\n", s.speedrun ? "practice" : "off");
    fprintf(f, "; settings menu: game dimming and panel opacity, percent\nmenu_dim = %d\nmenu_opacity = %d\n",
            s.menu_dim, s.menu_opacity);
    fprintf(f, "; keys use SDL key names\n");
    for (int i = 0; i < SETTINGS_BINDING_ROWS; ++i)
        fprintf(f, "%s = %s\n", k_binding_names[i], SDL_GetKeyName(s.keys[i]));
    fprintf(f,
            "; gamepad buttons use SDL names (a = south, b = east, x = west, y = north,\n"
            "; back, start, guide, leftshoulder, rightshoulder, dpup, dpdown, ...)\n");
    for (int i = 0; i < SETTINGS_BINDING_ROWS; ++i) {
        const char* name = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(s.pads[i]));
        fprintf(f, "pad_%s = %s\n", k_binding_names[i], name ? name : "");
    }

    // Only a file whose every byte reached the disk replaces the old one.
    if (!atomic_file_commit(&out, !ferror(f), why, sizeof why)) {
        fprintf(stderr, "cannot write %s\n", s_file.path);
        return 0;
    }
    return 1;
}

void settings_set_path(const char* path) { copy_text(s_file.path, sizeof s_file.path, path); }

const char* settings_path() { return s_file.path; }

void settings_dir(char* out, size_t size) {
    const char* slash = strrchr(s_file.path, '/');
    if (!slash) {
        snprintf(out, size, ".");
    } else if (slash == s_file.path) {
        snprintf(out, size, "/");
    } else {
        snprintf(out, size, "%.*s", static_cast<int>(slash - s_file.path), s_file.path);
    }
}

bool settings_cwd_writable() {
    // O_EXCL | O_NOFOLLOW: a planted ".zep_write_probe" symlink is neither
    // followed nor removed.
    int fd = open(".zep_write_probe", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        unlink(".zep_write_probe");
        return true;
    }
    // Something already has the name (a stale probe or a trap); leave it alone
    // and ask the permission question instead.
    return errno == EEXIST && access(".", W_OK | X_OK) == 0;
}

void settings_choose_path(const char* candidate, bool env_set, char* out, size_t size) {
    if (strcmp(candidate, "zep_sdl.ini") != 0 || env_set) {
        snprintf(out, size, "%s", candidate);
        return;
    }
    snprintf(out, size, "zep_sdl.ini");
    if (settings_cwd_writable()) return;
    char* pref = SDL_GetPrefPath("", "ZepVarn");
    if (pref) {
        char joined[1100];
        if (snprintf(joined, sizeof joined, "%szep_sdl.ini", pref) < static_cast<int>(sizeof joined))
            snprintf(out, size, "%s", joined);
        SDL_free(pref);
    }
}
