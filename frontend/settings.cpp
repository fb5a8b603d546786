#include "frontend/settings.h"

#include <SDL3/SDL.h>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/util/file_io.h"
#include "frontend/cmdline.h"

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

// A whole decimal number and nothing else, within 32 bits.
bool whole_number(const char* v, int32_t* out) {
    errno = 0;
    char* end = nullptr;
    const long long n = strtoll(v, &end, 10);
    if (end == v || *end != 0 || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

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

// How a key's value is read.
enum KeyType : uint8_t {
    KEY_TEXT,        // copied as it is
    KEY_SWITCH,      // exactly 0 or 1
    KEY_NUMBER,      // a whole number within lo..hi
    KEY_ASPECT,      // a name or number of the three shapes
    KEY_HD_MODE7,    // 0, or a factor 2..4
    KEY_WIDESCREEN,  // off, 16:9, 21:9, adaptive
    KEY_WORDS,       // one of two words, giving 0 or 1
};

struct KeyRow {
    const char* name;
    KeyType type;
    size_t offset;  // of the field in FrontendSettings
    int32_t lo, hi;
    int32_t outside;  // KEY_NUMBER: the value used for a number out of range, -1 = the nearer bound
    const char* words[2];  // KEY_WORDS: the words for 0 and 1
    int32_t unknown;       // KEY_WORDS: the value any other word gives
};

#define FIELD(f) offsetof(FrontendSettings, f)
const KeyRow k_keys[] = {
    {"rom", KEY_TEXT, FIELD(rom), 0, 0, -1, {}, 0},
    {"shader", KEY_TEXT, FIELD(shader), 0, 0, -1, {}, 0},
    // A window scale outside the range falls back to the default rather than
    // to a bound: 17 is more likely a typo than a wish for the largest.
    {"scale", KEY_NUMBER, FIELD(scale), 1, 16, 3, {}, 0},
    {"fullscreen", KEY_SWITCH, FIELD(fullscreen), 0, 1, -1, {}, 0},
    {"vsync", KEY_SWITCH, FIELD(vsync), 0, 1, -1, {}, 0},
    {"audio", KEY_SWITCH, FIELD(audio), 0, 1, -1, {}, 0},
    {"audio_rate", KEY_NUMBER, FIELD(audio_rate), AUDIO_RATE_MIN, AUDIO_RATE_MAX, -1, {}, 0},
    {"volume", KEY_NUMBER, FIELD(volume), 0, 100, -1, {}, 0},
    {"aspect", KEY_ASPECT, FIELD(aspect), 0, 2, -1, {}, 0},
    {"smooth", KEY_SWITCH, FIELD(smooth), 0, 1, -1, {}, 0},
    {"integer_scale", KEY_SWITCH, FIELD(integer_scale), 0, 1, -1, {}, 0},
    {"opengl", KEY_SWITCH, FIELD(opengl), 0, 1, -1, {}, 0},
    {"hd_mode7", KEY_HD_MODE7, FIELD(hd_mode7), 0, 4, -1, {}, 0},
    {"widescreen", KEY_WIDESCREEN, FIELD(widescreen), 0, 3, -1, {}, 0},
    {"widescreen_hud", KEY_WORDS, FIELD(widescreen_hud), 0, 1, -1, {"in place", "edges"}, 1},
    {"widescreen_enemies", KEY_WORDS, FIELD(widescreen_enemies), 0, 1, -1, {"as the game", "out of view"}, 0},
    {"turbo_speed", KEY_NUMBER, FIELD(turbo_speed), 2, 16, -1, {}, 0},
    {"speedrun", KEY_WORDS, FIELD(speedrun), 0, 1, -1, {"off", "practice"}, 0},
    {"menu_dim", KEY_NUMBER, FIELD(menu_dim), 0, 100, -1, {}, 0},
    {"menu_opacity", KEY_NUMBER, FIELD(menu_opacity), 0, 100, -1, {}, 0},
};
#undef FIELD
constexpr int k_key_count = static_cast<int>(sizeof k_keys / sizeof k_keys[0]);

// Kinds of message, each printed for its first SETTINGS_WARN_SHOWN lines
// only, so that a file of junk cannot flood the terminal. The value
// messages are a kind per key.
enum WarnKind : int {
    WARN_LONG,
    WARN_NUL,
    WARN_NO_EQUALS,
    WARN_UNKNOWN_KEY,
    WARN_VALUE,  // + k_keys index, then + k_key_count + binding row, then the pad rows
    WARN_KIND_COUNT = WARN_VALUE + k_key_count + 2 * SETTINGS_BINDING_ROWS,
};

struct ParseState {
    const char* path;
    int line;
    uint32_t counts[WARN_KIND_COUNT];
};

void say(ParseState* p, int kind, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void say(ParseState* p, int kind, const char* fmt, ...) {
    if (++p->counts[kind] > SETTINGS_WARN_SHOWN) return;
    va_list ap;
    va_start(ap, fmt);
    fprintf(stderr, "config: %s:%d: ", p->path, p->line);
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
    va_end(ap);
}

// What the kind's messages were about, for the line that counts the rest.
void kind_noun(int kind, char* out, size_t size) {
    if (kind == WARN_LONG) snprintf(out, size, "lines longer than %zu characters", SETTINGS_LINE_MAX);
    else if (kind == WARN_NUL) snprintf(out, size, "lines with a NUL byte");
    else if (kind == WARN_NO_EQUALS) snprintf(out, size, "lines without '='");
    else if (kind == WARN_UNKNOWN_KEY) snprintf(out, size, "unknown keys");
    else if (kind < WARN_VALUE + k_key_count) snprintf(out, size, "unusable %s values", k_keys[kind - WARN_VALUE].name);
    else if (kind < WARN_VALUE + k_key_count + SETTINGS_BINDING_ROWS)
        snprintf(out, size, "unusable %s values", k_binding_names[kind - WARN_VALUE - k_key_count]);
    else
        snprintf(out, size, "unusable pad_%s values",
                 k_binding_names[kind - WARN_VALUE - k_key_count - SETTINGS_BINDING_ROWS]);
}

void apply_row(ParseState* p, FrontendSettings* s, int index, const char* value) {
    const KeyRow& k = k_keys[index];
    const int kind = WARN_VALUE + index;
    char* base = reinterpret_cast<char*>(s);
    if (k.type == KEY_TEXT) {
        static_assert(sizeof(FrontendSettings::rom) == 1024 && sizeof(FrontendSettings::shader) == 1024);
        copy_text(base + k.offset, 1024, value);
        return;
    }
    int32_t* field = reinterpret_cast<int32_t*>(base + k.offset);
    int32_t v = 0;
    switch (k.type) {
    case KEY_TEXT: break;
    case KEY_SWITCH:
        if (whole_number(value, &v) && (v == 0 || v == 1)) *field = v;
        else say(p, kind, "%s '%s' is not 0 or 1; using %d", k.name, value, *field);
        break;
    case KEY_NUMBER:
        if (!whole_number(value, &v)) {
            say(p, kind, "%s '%s' is not a whole number; using %d", k.name, value, *field);
        } else if (v < k.lo || v > k.hi) {
            *field = k.outside >= 0 ? k.outside : (v < k.lo ? k.lo : k.hi);
            say(p, kind, "%s '%s' is outside %d..%d; using %d", k.name, value, k.lo, k.hi, *field);
        } else {
            *field = v;
        }
        break;
    case KEY_ASPECT: {
        static const char* const k_names[3][3] = {
            {"4:3", "CRT", "0"}, {"8:7", "SquarePixels", "1"}, {"1:1", "SquareFrame", "2"}};
        for (int row = 0; row < 3; ++row)
            for (const char* n : k_names[row])
                if (equal_nocase(value, n)) {
                    *field = row;
                    return;
                }
        say(p, kind, "aspect '%s' is not 4:3, 8:7 or 1:1; using %s", value, aspect_name(*field));
        break;
    }
    case KEY_HD_MODE7:
        if (!whole_number(value, &v)) {
            say(p, kind, "hd_mode7 '%s' is not a whole number; using %d", value, *field);
        } else {
            *field = v <= 1 ? 0 : (v > 4 ? 4 : v);
            if (v != *field) say(p, kind, "hd_mode7 '%s' is not 0 (off) or 2..4; using %d", value, *field);
        }
        break;
    case KEY_WIDESCREEN:
        *field = 0;
        if (!strcmp(value, "16:9")) *field = 1;
        else if (!strcmp(value, "21:9")) *field = 2;
        else if (!strcmp(value, "adaptive")) *field = 3;
        else if (strcmp(value, "off") != 0)
            say(p, kind, "widescreen '%s' is not off, 16:9, 21:9 or adaptive; using off", value);
        break;
    case KEY_WORDS:
        if (!strcmp(value, k.words[0])) *field = 0;
        else if (!strcmp(value, k.words[1])) *field = 1;
        else {
            *field = k.unknown;
            say(p, kind, "%s '%s' is not %s or %s; using %s", k.name, value, k.words[0], k.words[1],
                k.words[k.unknown]);
        }
        break;
    }
}

// False when the key is none of the file's: the caller names it.
bool apply(ParseState* p, FrontendSettings* s, const char* key, const char* value) {
    for (int i = 0; i < k_key_count; ++i)
        if (!strcmp(key, k_keys[i].name)) {
            apply_row(p, s, i, value);
            return true;
        }
    if (int row = binding_row(key); row >= 0) {
        SDL_Keycode k = SDL_GetKeyFromName(value);
        if (k == SDLK_UNKNOWN)
            say(p, WARN_VALUE + k_key_count + row, "%s '%s' is not an SDL key name; using %s", key, value,
                SDL_GetKeyName(s->keys[row]));
        else
            s->keys[row] = k;
        return true;
    }
    if (int row = strncmp(key, "pad_", 4) ? -1 : binding_row(key + 4); row >= 0) {
        SDL_GamepadButton b = SDL_GetGamepadButtonFromString(value);
        if (b == SDL_GAMEPAD_BUTTON_INVALID) {
            const char* now = SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(s->pads[row]));
            say(p, WARN_VALUE + k_key_count + SETTINGS_BINDING_ROWS + row,
                "%s '%s' is not an SDL gamepad button name; using %s", key, value, now ? now : "none");
        } else {
            s->pads[row] = b;
        }
        return true;
    }
    return false;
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
    ParseState p = {};
    p.path = path;
    FrontendSettings next = s_settings;
    // Whole lines, however long: a line read in pieces would hand its tail
    // to the parser as a key of its own (a long shader= value setting rom=).
    char* cur = text;
    char* const end = text + size;
    for (p.line = 1; cur < end; ++p.line) {
        char* nl = static_cast<char*>(memchr(cur, '\n', size_t(end - cur)));
        char* stop = nl ? nl : end;
        const size_t len = size_t(stop - cur);
        char* line = cur;
        cur = nl ? nl + 1 : end;
        if (len > SETTINGS_LINE_MAX) {
            say(&p, WARN_LONG, "line is longer than %zu characters; skipped", SETTINGS_LINE_MAX);
            continue;
        }
        if (memchr(line, '\0', len)) {
            say(&p, WARN_NUL, "line holds a NUL byte; skipped");
            continue;
        }
        *stop = '\0';
        line = trim(line);
        if (!*line || *line == ';' || *line == '#' || *line == '[') continue;
        char* eq = strchr(line, '=');
        if (!eq) {
            say(&p, WARN_NO_EQUALS, "'%s' is not a key = value line; ignored", line);
            continue;
        }
        *eq = '\0';
        char* key = trim(line);
        for (char* k = key; *k; ++k)
            if (*k >= 'A' && *k <= 'Z') *k = static_cast<char>(*k + ('a' - 'A'));
        // Named, then passed over: a misspelt key would otherwise do nothing
        // without a word, and a newer file still loads.
        if (!apply(&p, &next, key, trim(eq + 1))) say(&p, WARN_UNKNOWN_KEY, "unknown key '%s'; ignored", key);
    }
    settings_apply(&next);
    for (int kind = 0; kind < WARN_KIND_COUNT; ++kind) {
        if (p.counts[kind] <= SETTINGS_WARN_SHOWN) continue;
        char noun[64];
        kind_noun(kind, noun, sizeof noun);
        fprintf(stderr, "config: %s: %u more %s; not shown\n", path, p.counts[kind] - SETTINGS_WARN_SHOWN, noun);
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
