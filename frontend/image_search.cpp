/*
 * Finds the one cartridge image this build accepts and returns it in memory without a copier
 * header. image_choose tries the given path, then the directories from image_search_dirs through
 * image_search_run, and in interactive runs ends with a message box and file dialog. Each route
 * goes through load_rom, which alone decides by size and SHA-256 and hands the caller a malloc'd
 * buffer. Its refusal texts are also matched by prefix to pick the advice shown to the user, so
 * the wording there and in the hint functions must change together.
 */
#include "frontend/image_search.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/util/checksum.h"
#include "core/util/file_io.h"
#include "core/image_identity.h"
#include "frontend/message_box.h"
#include "frontend/settings.h"

namespace {
void set_msg(char* msg, size_t size, const char* text) {
    if (msg && size) snprintf(msg, size, "%s", text);
}

// Gives each failure in load_rom the same result: size zero, the reason copied out, and null to
// return. Both outputs may be null here.
uint8_t* refuse(uint64_t* size_out, char* msg, size_t msg_size, const char* why) {
    if (size_out) *size_out = 0;
    set_msg(msg, msg_size, why);
    return nullptr;
}

// The system's reason behind the last "unable to open ROM".
struct {
    char detail[128];
} s_rom;

// Prints no newline, because image_choose continues the sentence after the number.
void print_needs_crc() {
    fprintf(stderr, "%08X", static_cast<unsigned>(k_supported_image.crc32));
}
}  // namespace

uint8_t* load_rom(const char* path, uint64_t* size_out, char* msg, size_t msg_size) {
    // Cleared first, so that a reason left by an earlier file is not taken for this one's.
    s_rom.detail[0] = 0;
    if (!size_out || !path || !path[0])
        return refuse(size_out, msg, msg_size, "invalid ROM path or output pointer");
    // Without blocking, and only a regular file: a FIFO named like an image
    // would wait forever, a directory would report a nonsense size.
    FILE* f = file_fopen_regular(path, UINT64_MAX, nullptr, s_rom.detail, sizeof s_rom.detail);
    if (!f) return refuse(size_out, msg, msg_size, "unable to open ROM");
    if (fseeko(f, 0, SEEK_END) != 0) {
        fclose(f);
        return refuse(size_out, msg, msg_size, "unable to seek ROM");
    }
    off_t end = ftello(f);
    // Catches both an empty file and ftello's -1 for an error. The second seek goes back to the
    // start for the read below.
    if (end <= 0 || fseeko(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return refuse(size_out, msg, msg_size, "ROM is empty or unreadable");
    }
    uint64_t size = static_cast<uint64_t>(end);
    // A copier header makes the file longer than whole 1024-byte blocks by exactly
    // ROM_COPIER_HEADER bytes. This is only a first guess from the length; the size and digest
    // checks below settle it.
    bool headered = size % 1024 == ROM_COPIER_HEADER;
    uint64_t data_size = headered ? size - ROM_COPIER_HEADER : size;
    // Only two file sizes can pass; anything else (a disc image, a directory,
    // a device) is refused without reading a byte of it.
    if (data_size != ROM_IMAGE_SIZE) {
        fclose(f);
        char why[128];
        // The word "not " marks this as a size refusal: the hint functions look for it to tell
        // this text from the digest refusal, which starts the same way.
        snprintf(why, sizeof why, "unsupported ROM (size=%llu, not %llu bytes)",
                 static_cast<unsigned long long>(data_size), static_cast<unsigned long long>(ROM_IMAGE_SIZE));
        return refuse(size_out, msg, msg_size, why);
    }
    uint8_t* buf = static_cast<uint8_t*>(malloc(size));
    if (!buf) {
        fclose(f);
        return refuse(size_out, msg, msg_size, "out of memory");
    }
    size_t got = fread(buf, 1, size, f);
    fclose(f);
    if (got != size) {
        free(buf);
        return refuse(size_out, msg, msg_size, "unable to read ROM");
    }
    // memmove, since source and target overlap. The allocation keeps its full length, but only the
    // first ROM_IMAGE_SIZE bytes are reported to the caller.
    if (headered) memmove(buf, buf + ROM_COPIER_HEADER, data_size);
    uint8_t digest[32];
    sha256(buf, data_size, digest);
    // The digest is what admits an image. The CRC32 appears only in messages, where users can
    // compare it with published lists.
    if (memcmp(digest, k_supported_image.sha256, 32) != 0) {
        free(buf);
        // 32 bytes give 64 hex digits plus the terminating zero.
        char hex[65];
        digest_hex(digest, 32, hex);
        char why[160];
        snprintf(why, sizeof why, "unsupported ROM (size=%llu sha256=%s)",
                 static_cast<unsigned long long>(data_size), hex);
        return refuse(size_out, msg, msg_size, why);
    }
    *size_out = ROM_IMAGE_SIZE;
    if (msg && msg_size) msg[0] = '\0';
    return buf;
}

// Points to static storage that the next load_rom overwrites, so read it before trying another
// file.
const char* load_rom_detail() { return s_rom.detail; }

// Gives 0 when the file cannot be opened, which is good enough for the skip message it serves.
uint32_t file_crc32(const char* path) {
    FILE* f = file_fopen_regular(path, UINT64_MAX, nullptr, nullptr, 0);
    if (!f) return 0;
    // Static keeps 64 KiB off the stack, at the price that two calls must not run at the same
    // time.
    static uint8_t chunk[64 * 1024];
    uint32_t crc = 0xFFFFFFFFu;
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) crc = crc32_update(crc, chunk, n);
    fclose(f);
    return crc ^ 0xFFFFFFFFu;
}

// Fills three slots in search order: the program's directory, the settings file's and the current
// one. `glob` holds the path to search and `compare` the form used to spot duplicates; they differ
// for the current directory, searched as "./" but compared by its full path.
void image_search_dirs(const char* base_path, const char* settings_path, const char* cwd,
                       SearchDirs* out) {
    memset(out, 0, sizeof *out);
    const char* base = base_path ? base_path : "./";
    snprintf(out->glob[0], sizeof out->glob[0], "%s", base);
    snprintf(out->compare[0], sizeof out->compare[0], "%s", base);
    const char* slash = settings_path ? strrchr(settings_path, '/') : nullptr;
    // Keeps the part before the last slash and puts the slash back: "/home/u/zep.ini" gives
    // "/home/u/", and "/zep.ini" gives "/". Without a slash the slot stays empty and the search
    // passes over it.
    if (slash) {
        snprintf(out->glob[1], sizeof out->glob[1], "%.*s/", static_cast<int>(slash - settings_path),
                 settings_path);
        snprintf(out->compare[1], sizeof out->compare[1], "%s", out->glob[1]);
    }
    snprintf(out->glob[2], sizeof out->glob[2], "./");
    snprintf(out->compare[2], sizeof out->compare[2], "%s", cwd ? cwd : "./");
}

// Returns the first image that load_rom accepts, going by directory and then by pattern.
// `candidates` counts the files refused on the way, for the final message.
uint8_t* image_search_run(const SearchDirs* dirs, uint64_t* size_out, int* candidates, char* found,
                          size_t found_size) {
    static const char* const k_patterns[2] = {"*.sfc", "*.smc"};
    *candidates = 0;
    for (int d = 0; d < 3; ++d) {
        const char* dir = dirs->glob[d];
        if (!dir[0]) continue;
        bool seen = false;
        // When the program is started from its own directory, slots 0 and 2 compare equal.
        // Searching both would report and count each file twice.
        for (int e = 0; e < d; ++e)
            if (strcmp(dirs->compare[d], dirs->compare[e]) == 0) seen = true;
        if (seen) continue;
        size_t dlen = strlen(dir);
        const char* sep = (dlen && dir[dlen - 1] == '/') ? "" : "/";
        for (const char* pattern : k_patterns) {
            int count = 0;
            char** matches = SDL_GlobDirectory(dir, pattern, SDL_GLOB_CASEINSENSITIVE, &count);
            if (!matches) continue;
            for (int m = 0; m < count; ++m) {
                char path[2048];
                if (snprintf(path, sizeof path, "%s%s%s", dir, sep, matches[m]) >= static_cast<int>(sizeof path))
                    continue;  // a cut path would name another file
                char why[256];
                uint8_t* image = load_rom(path, size_out, why, sizeof why);
                // Only files are candidates: a directory or FIFO that happens
                // to be named *.sfc is passed over without a word.
                if (!image && strcmp(load_rom_detail(), "not a regular file") == 0) continue;
                if (image) {
                    fprintf(stderr, "rom: %s\n", path);
                    if (found && found_size) snprintf(found, found_size, "%s", path);
                    // SDL returns the list as one allocation, so this single call frees the names
                    // too; it must also happen on this early return.
                    SDL_free(matches);
                    return image;
                }
                fprintf(stderr, "skipping %s: CRC32 %08X, not %s\n", path,
                        static_cast<unsigned>(file_crc32(path)), k_supported_image.title);
                ++*candidates;
            }
            SDL_free(matches);
        }
    }
    return nullptr;
}

// SDL may call this from another thread. The path is therefore written first and `done` set last,
// so the waiting loop in ask_user sees a complete path. A null list is an error and an empty one a
// cancel; both leave the path empty.
void rom_dialog_done(void* state, const char* const* files, int filter) {
    (void)filter;
    RomDialogState* s = static_cast<RomDialogState*>(state);
    s->path[0] = '\0';
    if (!files) {
        fprintf(stderr, "file dialog: %s\n", SDL_GetError());
    } else if (files[0]) {
        snprintf(s->path, sizeof s->path, "%s", files[0]);
    }
    SDL_SetAtomicInt(&s->done, 1);
}

void image_refusal_box_text(const char* why, char* out, size_t size) {
    int n = snprintf(out, size,
                     "That file is not %s (CRC32 %08X).\n"
                     "Other regions, revisions and hacks are not supported.",
                     k_supported_image.title, static_cast<unsigned>(k_supported_image.crc32));
    // A cut or failed first part leaves no room to append; going on would make `size - n` below
    // wrap around.
    if (n < 0 || static_cast<size_t>(n) >= size) return;
    // What to do next, as the terminal says it for the same refusal.
    const char* next = nullptr;
    char sizes[128];
    // The narrower test has to come first: a digest refusal also begins with "unsupported ROM
    // (size=" but lacks "not ", so it falls through to the next branch.
    if (why && strncmp(why, "unsupported ROM (size=", 22) == 0 && strstr(why, "not ")) {
        snprintf(sizes, sizeof sizes, "The image must be %llu bytes, or %llu with a copier header.",
                 static_cast<unsigned long long>(ROM_IMAGE_SIZE),
                 static_cast<unsigned long long>(ROM_IMAGE_SIZE + ROM_COPIER_HEADER));
        next = sizes;
    } else if (why && strncmp(why, "unsupported ROM", 15) == 0) {
        next = "This build plays only the image it was built for;\n"
               "build for yours with scripts/run.sh IMAGE.";
    } else if (why && why[0]) {
        snprintf(sizes, sizeof sizes, "It could not be read (%s).", why);
        next = sizes;
    }
    if (next) snprintf(out + n, size - size_t(n), "\n\n%s", next);
}

namespace {
// The message box and the desktop's file dialog, until the user picks the
// right file or gives up. Interactive runs only.
uint8_t* ask_user(uint64_t* size_out) {
    static const MessageBoxButton k_buttons[2] = {
        {1, "Choose ROM...", true, false},
        {0, "Quit", false, true},
    };
    static const SDL_DialogFileFilter k_filters[2] = {
        {"SNES ROM (*.sfc, *.smc)", "sfc;smc"},
        {"All files", "*"},
    };
    static RomDialogState s_dialog;
    bool refused_before = false;
    char why[256] = "";
    for (;;) {
        char message[512];
        if (!refused_before)
            snprintf(message, sizeof message,
                     "The game data is not included. Choose your own copy of\n"
                     "%s (.sfc or .smc).", k_supported_image.title);
        else
            image_refusal_box_text(why, message, sizeof message);
        int answer = message_box_ask("The Amber Crown", message, k_buttons, 2);
        // Only Quit or closing the box ends here. When the box could not be shown, the file dialog
        // is still tried.
        if (answer != MESSAGE_BOX_NOT_SHOWN && answer != 1) return nullptr;

        // Reset before the dialog opens, because the callback may already have run by the time the
        // call returns.
        SDL_SetAtomicInt(&s_dialog.done, 0);
        SDL_ShowOpenFileDialog(rom_dialog_done, &s_dialog, nullptr, k_filters, 2, nullptr, false);
        while (SDL_GetAtomicInt(&s_dialog.done) == 0) {
            // Some desktops deliver the dialog's answer through the event loop, so waiting without
            // pumping could last forever.
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        if (!s_dialog.path[0]) return nullptr;

        uint8_t* image = load_rom(s_dialog.path, size_out, why, sizeof why);
        if (image) {
            // Starts from a copy of the current settings so that only the image path changes. A
            // failed save just omits the message; the image is used for this run anyway.
            FrontendSettings next = *settings_current();
            size_t n = strnlen(s_dialog.path, sizeof next.rom - 1);
            memcpy(next.rom, s_dialog.path, n);
            next.rom[n] = '\0';
            settings_apply(&next);
            if (settings_save()) fprintf(stderr, "rom saved to %s\n", settings_path());
            fprintf(stderr, "rom: %s\n", s_dialog.path);
            return image;
        }
        fprintf(stderr, "%s: %s\n", why, s_dialog.path);
        refused_before = true;
    }
}
}  // namespace

namespace {
// The second line of a refusal: why the image was refused and what to do
// next.
void print_refusal_hint(const char* why, bool path_from_settings) {
    const char* where = path_from_settings ? "the rom= line of the settings file" : "--rom";
    // The match is on the exact text from load_rom, and the detail still belongs to that same call
    // because nothing has been loaded since.
    if (strcmp(why, "unable to open ROM") == 0) {
        fprintf(stderr, "  (%s) check the path given to %s\n", load_rom_detail(), where);
    } else if (strncmp(why, "unsupported ROM (size=", 22) == 0 && strstr(why, "not ")) {
        fprintf(stderr, "  the image must be %llu bytes, or %llu with a copier header\n",
                static_cast<unsigned long long>(ROM_IMAGE_SIZE),
                static_cast<unsigned long long>(ROM_IMAGE_SIZE + ROM_COPIER_HEADER));
    } else if (strncmp(why, "unsupported ROM", 15) == 0) {
        fprintf(stderr, "  this build plays only the image it was built for; "
                        "build for yours with scripts/run.sh IMAGE\n");
    }
}
}  // namespace

// The caller owns the returned buffer; null means no image was found or the user gave up.
uint8_t* image_choose(const char* rom_path, bool path_from_settings, bool interactive,
                      uint64_t* size_out) {
    if (rom_path && rom_path[0]) {
        char why[256];
        uint8_t* image = load_rom(rom_path, size_out, why, sizeof why);
        if (image) return image;
        fprintf(stderr, "%s: %s\nNeeds %s, CRC32 ", why, rom_path, k_supported_image.title);
        print_needs_crc();
        fprintf(stderr, ".\n");
        print_refusal_hint(why, path_from_settings);
        // A bad path from the command line ends the attempt, so that no other file is quietly used
        // in its place. A stale path from the settings file goes on to the search, but only in
        // interactive runs.
        if (!path_from_settings || !interactive) return nullptr;
    }

    const char* base = SDL_GetBasePath();  // owned by SDL
    char* cwd = SDL_GetCurrentDirectory();
    SearchDirs dirs;
    image_search_dirs(base, settings_path(), cwd, &dirs);
    // image_search_dirs has copied the string into `dirs`, so it can be released before the
    // search.
    SDL_free(cwd);
    int candidates = 0;
    uint8_t* image = image_search_run(&dirs, size_out, &candidates, nullptr, 0);
    if (image) return image;

    fprintf(stderr,
            "No ROM given and no matching ROM found (%d candidate%s checked) next to the binary\n"
            "(%s), next to the ini or in the current directory.\n"
            "Run: zep_sdl --rom \"/path/to/%s\"\n"
            "The ROM is not included. It must be %s, CRC32 ",
            candidates, candidates == 1 ? "" : "s", base ? base : "./",
            // The game's usual file name; a build for another cartridge (the
            // demo) shows no name that would send the user after the game.
            strcmp(k_supported_image.title, "The Amber Crown (USA)") == 0 ? "Amber Crown, The (USA).sfc" : "image.sfc",
            k_supported_image.title);
    print_needs_crc();
    fprintf(stderr, "\n(headered copies are accepted).\n");
    if (!interactive) return nullptr;
    return ask_user(size_out);
}
