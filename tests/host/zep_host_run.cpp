// zep_host_run: the host shell's own start-up, run headless. It parses the
// host command line, refuses unknown options, anchors to its directory
// unless --config is given, chooses the image with the build's identity as
// the one known digest, reads it, boots the runtime with its own port
// descriptor, loads keybinds.ini beside the program, reads the netplay
// settings, sets up run-ahead from the environment, then runs frames with
// the controller word that the keybinds give for a key script, and prints
// the same digest lines as zep_cart_run. The digests are of the picture as
// shown: through the screen colour filter that ORVIK_SCREEN selects.
//
//   zep_host_run [--frames N] [--hash-at N,M,...] -- [host options] [<rom>]
//
// The host option --script names the key script: one line per held key,
// "FIRST LAST KEY", the key held on frames FIRST to LAST (from 1) and KEY an
// SDL key name (the rest of the line, spaces allowed); "#" starts a comment.
// A KEY beginning with "@" is an action run once, before frame FIRST:
//   "@rewind N"      commits the rewind ring N snapshots back (rewind is set
//                    up from the environment when the script has one);
//   "@state_dump B"  writes the debug state dump with base name B.
// Select+R in the script opens the save-state menu; while it is open the
// game is paused and each frame prints "savemenu_at=F sha256=..." of its
// surface. --framedump arms the frame dump; --resume-state is loaded
// before the first frame and deleted once loaded.
//
// Exit status: 0 success (also --help), 2 a bad command line, no image, an
// unreadable image or script, 4 an image the runtime refuses, 6 a frame
// abandoned by the watchdog.
#include <SDL3/SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/util/file_io.h"
#include "core/run/frame_runner.h"
#include "core/image_identity.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "core/cpu_regs.h"
#include "frontend/frontend_wire.h"
#include "host/host_cmdline.h"
#include "host/hud.h"
#include "host/keybinds.h"
#include "host/framedump.h"
#include "host/netplay_settings.h"
#include "host/rewind.h"
#include "host/runahead.h"
#include "host/savemenu.h"
#include "host/screen_filter.h"
#include "host/state_dump.h"
#include "ppu/ppu.h"
#include "tools/headless_runner.h"

namespace {

const char k_driver_usage[] =
    "\nzep_host_run's own options, before \"--\":\n"
    "  --frames N            frames to run (default 60).\n"
    "  --hash-at N,M,...     print a hash_at= line at each listed frame.\n"
    "The --script file holds lines \"FIRST LAST KEY\": KEY (an SDL key name)\n"
    "is held from frame FIRST to frame LAST.\n";

struct DriverOptions {
    long frames = 60;
    std::vector<long> hash_at;
};

struct HeldKey {
    long first, last;
    SDL_Scancode key;
    std::string action;  // "@..." lines: the action and its argument
};

[[noreturn]] void fail(int code, const char* what, const char* arg) {
    fprintf(stderr, "zep_host_run: %s%s%s\n", what, arg ? ": " : "", arg ? arg : "");
    exit(code);
}

bool parse_count(const char* s, long* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(s, &end, 10);
    if (errno || *end || v < 0 || v > 100000000) return false;
    *out = v;
    return true;
}

// The driver's own options; returns the index of the first host argument.
int parse_driver(int argc, char** argv, DriverOptions* o) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!strcmp(a, "--")) return i + 1;
        if (i + 1 >= argc) fail(2, "missing value for", a);
        if (!strcmp(a, "--frames")) {
            if (!parse_count(argv[++i], &o->frames)) fail(2, "bad frame count", argv[i]);
        } else if (!strcmp(a, "--hash-at")) {
            const std::string list = argv[++i];
            size_t at = 0;
            while (at <= list.size()) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                const std::string item = list.substr(at, comma - at);
                long n = 0;
                if (!parse_count(item.c_str(), &n) || n == 0) fail(2, "bad --hash-at frame", item.c_str());
                o->hash_at.push_back(n);
                at = comma + 1;
            }
        } else {
            fail(2, "unknown driver option (host options follow \"--\")", a);
        }
    }
    return argc;
}

std::vector<HeldKey> read_script(const char* path) {
    std::vector<HeldKey> keys;
    size_t size = 0;
    char why[96] = "";
    char* text = reinterpret_cast<char*>(file_read_all(path, 1 << 20, &size, why, sizeof why));
    if (!text) fail(2, "cannot read the key script", path);
    long line_no = 0;
    for (char* line = strtok(text, "\n"); line; line = strtok(nullptr, "\n")) {
        ++line_no;
        char* s = host_keybinds_trim(line);
        if (!*s || *s == '#') continue;
        char* end = nullptr;
        const long first = strtol(s, &end, 10);
        const long last = strtol(end, &end, 10);
        const char* name = host_keybinds_trim(end);
        if (*name == '@' && first >= 1 && last >= first) {
            keys.push_back({first, last, SDL_SCANCODE_UNKNOWN, name});
            continue;
        }
        const SDL_Scancode key = SDL_GetScancodeFromName(name);
        if (first < 1 || last < first || key == SDL_SCANCODE_UNKNOWN) {
            fprintf(stderr, "zep_host_run: %s:%ld: expected \"FIRST LAST KEY\"\n", path, line_no);
            exit(2);
        }
        keys.push_back({first, last, key, {}});
    }
    free(text);
    return keys;
}

PortDescriptor s_port = headless_port("zep_host_run");

alignas(16) uint32_t s_frame[CART_FRAME_W * CART_FRAME_H];
alignas(16) uint32_t s_shown[CART_FRAME_W * CART_FRAME_H];  // s_frame through the colour filter

void render() {
    if (!g_snes) return;
    ppu_set_output(g_snes->ppu, s_frame, CART_FRAME_PITCH, 1);
    if (s_port.render_frame) s_port.render_frame();
}

// The save-state menu's thumbnails show the game's picture, never the menu.
int32_t grab(uint32_t* pixels, int32_t capacity, int32_t* width, int32_t* height) {
    if (capacity < CART_FRAME_W * CART_FRAME_H) return 0;
    memcpy(pixels, s_frame, sizeof s_frame);
    *width = CART_FRAME_W;
    *height = CART_FRAME_H;
    return 1;
}

void run_action(const std::string& action, long frame) {
    const size_t space = action.find(' ');
    const std::string verb = action.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : action.substr(space + 1);
    if (verb == "@rewind") {
        char* end = nullptr;
        const long back = strtol(arg.c_str(), &end, 10);
        if (!snes_rewind_begin()) {
            fprintf(stderr, "zep_host_run: frame %ld: nothing to rewind\n", frame);
            return;
        }
        for (long k = 0; k < back; ++k) snes_rewind_step(-1);
        snes_rewind_commit();
    } else if (verb == "@state_dump") {
        const int rc = state_dump(nullptr, arg.c_str(), s_frame, CART_FRAME_PITCH, 0, CART_FRAME_H, frame_counter);
        printf("state_dump=%s rc=%d\n", arg.c_str(), rc);
    } else {
        fprintf(stderr, "zep_host_run: unknown script action %s\n", action.c_str());
        exit(2);
    }
}

// Run-ahead shows the last hidden frame's picture: render it when told to.
void capture(void*, int32_t show) {
    if (show) render();
}

}  // namespace

int main(int argc, char** argv) {
    console_wire();
    DriverOptions d;
    const int first_host = parse_driver(argc, argv, &d);

    // The host command line: the program name and everything after "--".
    std::vector<char*> host_argv{argv[0]};
    for (int i = first_host; i < argc; ++i) host_argv.push_back(argv[i]);
    host_argv.push_back(nullptr);
    int host_argc = int(host_argv.size()) - 1;
    char** hv = host_argv.data();

    HostOptions opts;
    if (!host_parse_args(&host_argc, &hv, &opts)) return 2;
    if (opts.help) {
        host_usage(argv[0], k_driver_usage);
        return 0;
    }
    if (!host_check_unknown_options(host_argc, hv, argv[0], k_driver_usage)) return 2;
    if (!opts.config) host_anchor_exe_dir();

    // The image the command line named, already absolute from before the
    // anchor moved the working directory; without one, rom.cfg or a picker.
    char* choose_argv[3] = {argv[0], const_cast<char*>(opts.rom), nullptr};
    char rom_path[HOST_PATH_SIZE];
    const uint8_t (*known)[32] = &k_supported_image.sha256;
    if (!host_choose_rom_known(opts.rom ? 2 : 1, choose_argv, rom_path, sizeof rom_path, known, 1)) return 2;
    HostRomImage image;
    if (!host_read_rom(rom_path, &image)) fail(2, "cannot read the image", rom_path);
    if (image.size > UINT32_MAX) fail(2, "image too large", rom_path);

    set_port_descriptor(&s_port);
    if (!runtime_boot(image.data, uint32_t(image.size))) fail(4, "image refused by the cartridge loader", rom_path);

    char exe[HOST_PATH_SIZE];
    host_keybinds_load(host_exe_path(exe, sizeof exe) ? exe : nullptr);
    NetplaySettings netplay;
    netplay_settings_defaults(&netplay);
    netplay_settings_from_env(&netplay);
    if (netplay.enabled)
        fprintf(stderr, "zep_host_run: netplay requested (%s to %s); no netplay module, playing alone\n",
                netplay.bind, netplay.peer);

    screen_filter_init_from_env();
    runahead_init_from_env();
    runahead_use_console();
    runahead_set_capture_hook(capture, nullptr);

    const std::vector<HeldKey> script = opts.script ? read_script(opts.script) : std::vector<HeldKey>{};
    bool rewind = false;
    for (const HeldKey& k : script) rewind |= k.action.rfind("@rewind", 0) == 0;
    if (rewind) snes_rewind_init();
    if (opts.framedump && !framedump(opts.framedump)) return 2;
    host_thumb_set_grabber(grab);
    if (opts.resume_state) {
        if (!host_savemenu_load_file(opts.resume_state)) fail(8, "cannot load the resume state", opts.resume_state);
        // Only a state that loaded is used up.
        unlink(opts.resume_state);
    }
    static uint8_t keyboard[SDL_SCANCODE_COUNT];
    for (long f = 1; f <= d.frames; ++f) {
        memset(keyboard, 0, sizeof keyboard);
        for (const HeldKey& k : script) {
            if (!k.action.empty()) {
                if (f == k.first) run_action(k.action, f);
                continue;
            }
            if (f >= k.first && f <= k.last) keyboard[k.key] = 1;
        }
        const uint32_t word = host_keys_to_pad(keyboard, 1);
        if (!host_savemenu_is_open())
            host_savemenu_poll_open(word);
        else
            host_savemenu_input(word, uint32_t(f * 1000 / 60));
        const uint32_t* menu = nullptr;
        int32_t mw = 0, mh = 0;
        if (host_savemenu_surface(&menu, &mw, &mh)) {
            // The game waits while the menu shows.
            char hex[65];
            cart_hex_digest(menu, size_t(mw) * size_t(mh) * 4, hex);
            printf("savemenu_at=%ld sha256=%s\n", f, hex);
            continue;
        }
        const uint16_t pad = uint16_t(host_savemenu_filter_pad(word));
        if (!runahead_run_frame(pad)) {
            frame_entry(pad);
            render();
        }
        host_thumb_capture(s_frame, CART_FRAME_W, CART_FRAME_H);
        if (rewind) {
            snes_rewind_offer_frame(s_frame, CART_FRAME_W, CART_FRAME_H);
            snes_rewind_capture();
        }
        host_fps_tick();
        for (long h : d.hash_at)
            if (h == f) {
                screen_filter_apply(s_frame, s_shown, CART_FRAME_W * CART_FRAME_H);
                cart_print_hash_at(f, s_shown, sizeof s_shown, g_ram, SNES_WRAM_SIZE);
                break;
            }
    }
    screen_filter_apply(s_frame, s_shown, CART_FRAME_W * CART_FRAME_H);
    cart_print_summary(d.frames, s_shown, sizeof s_shown, g_ram, SNES_WRAM_SIZE, g_cpu.master);
    fflush(stdout);
    runahead_free();
    snes_rewind_shutdown();
    host_rom_free(&image);
    if (g_fail) {
        fprintf(stderr, "zep_host_run: a frame was abandoned by the watchdog\n");
        return 6;
    }
    return 0;
}
