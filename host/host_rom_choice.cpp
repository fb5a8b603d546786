// Choosing the image: the command line, the cached rom.cfg, or a desktop
// file picker run through the shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "core/util/file_io.h"
#include "host/host_cmdline.h"
#include "host/host_shell_internal.h"

namespace {

// rom.cfg is one line; anything this large is not one.
constexpr uint64_t k_rom_cfg_max = 64 * 1024;

// Tried in this order. Each command first looks for its tool, so a missing one ends with a
// non-zero status and the next is tried.
const char* const k_pickers[] = {
    "command -v zenity >/dev/null 2>&1 && zenity --file-selection --title='Select SNES ROM' "
    "--file-filter='SNES ROMs (.sfc .smc) | *.sfc *.smc *.SFC *.SMC' --file-filter='All files | *' 2>/dev/null",
    "command -v kdialog >/dev/null 2>&1 && kdialog --getopenfilename \"${HOME:-/}\" "
    "'*.sfc *.smc *.SFC *.SMC|SNES ROMs' 2>/dev/null",
    "command -v qarma >/dev/null 2>&1 && qarma --file-selection --title='Select SNES ROM' 2>/dev/null",
    "command -v osascript >/dev/null 2>&1 && osascript -e 'POSIX path of (choose file with prompt \"Select SNES "
    "ROM\")' 2>/dev/null",
};

// Falls back to the current directory when the executable's directory is unknown or the path does
// not fit.
void rom_cfg_path(char* out, size_t size) {
    if (!host_exe_dir_file("rom.cfg", out, size)) snprintf(out, size, "%s", "rom.cfg");
}

// Removes every trailing CR and LF in place and returns the new length.
size_t strip_line_end(char* s, size_t n) {
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r')) s[--n] = 0;
    return n;
}

// Selects both the test and how strict it is: the first two refuse a cached or picked mismatch,
// the last only warns.
enum class Check { crc32, sha256, known };

// What the image is compared with. Only the fields belonging to the chosen check are read; the
// entry points fill the rest with zeros.
struct Want {
    Check check;
    uint32_t crc;
    const uint8_t* sha;
    const uint8_t (*digests)[32];
    size_t count;
};

// With an empty digest list there is nothing to compare, so the known variant passes without
// opening the file.
bool passes(const Want& w, const char* path) {
    switch (w.check) {
        case Check::crc32: return host_rom_check_crc32(path, w.crc) != 0;
        case Check::sha256: return host_rom_check_sha256(path, w.sha) != 0;
        case Check::known: break;
    }
    return w.count == 0 || host_rom_match_sha256(path, w.digests, w.count) >= 0;
}

void warn_mismatch(const Want& w, const char* path) {
    switch (w.check) {
        case Check::crc32:
            fprintf(stderr, "[Launcher] Warning: CRC mismatch for '%s' - continuing anyway\n", path);
            break;
        case Check::sha256:
            fprintf(stderr, "[Launcher] Warning: SHA-256 mismatch for '%s' - continuing anyway\n", path);
            break;
        case Check::known:
            fprintf(stderr,
                    "[Launcher] Warning: '%s' is not a recognized ROM for this build - loading anyway; the game "
                    "may misbehave.\n",
                    path);
            break;
    }
}

// Remembers the path for the next start. The result of the write is ignored, so a cache that
// cannot be saved does not stop the launch.
int accept(const char* path) {
    rom_cfg_write(path);
    printf("[Launcher] ROM: %s\n", path);
    fflush(stdout);
    return 1;
}

// A cached or picked path: the checked variants take it only when it
// passes; the digest-list variant takes any readable file and only warns.
bool take_candidate(const Want& w, const char* path) {
    // The strict checks read the file themselves, so an unreadable one fails here as well.
    if (w.check != Check::known) return passes(w, path);
    if (!host_file_readable(path)) {
        fprintf(stderr, "[Launcher] '%s' is not readable - pick again.\n", path);
        return false;
    }
    if (!passes(w, path)) warn_mismatch(w, path);
    return true;
}

// Tries the command line, then the cached path, then the picker. On success path holds the choice
// and rom.cfg is rewritten; on failure path is left empty.
int choose(int argc, char** argv, char* path, size_t size, const Want& w) {
    if (!path || size == 0) return 0;
    path[0] = 0;
    const char* arg = host_image_argument(argc, argv);
    if (arg) {
        // The absolute form is preferred because the path goes into rom.cfg and must still work
        // from another working directory. If it cannot be built, the argument is used as typed,
        // provided it fits.
        if (!host_abs_path(arg, path, size)) {
            const size_t n = strlen(arg);
            // A path that does not fit would name another file once cut.
            if (n >= size) {
                fprintf(stderr, "[Launcher] ROM path of %zu bytes is too long; not opened.\n", n);
                path[0] = 0;
                return 0;
            }
            memcpy(path, arg, n + 1);
        }
        // A file that cannot be opened is said once, with why, and not taken:
        // the checks below would each report it again and then "load" it.
        char why[96] = "";
        const int fd = file_open_regular(path, HOST_ROM_MAX_BYTES, nullptr, why, sizeof why);
        if (fd < 0) {
            fprintf(stderr, "[Launcher] Cannot open '%s': %s\n", path, why[0] ? why : "cannot be read");
            path[0] = 0;
            return 0;
        }
        close(fd);
        // A file named on the command line is an explicit choice, so a mismatch only warns here,
        // even for the checks that would refuse a cached path.
        if (!passes(w, path)) warn_mismatch(w, path);
        return accept(path);
    }
    // A cached path that is refused is not an error; control falls through to the picker.
    if (rom_cfg_read(path, size)) {
        if (take_candidate(w, path)) return accept(path);
        path[0] = 0;
    }
    // Asks again after each refused file. The loop ends when a file is taken or the picker returns
    // nothing.
    for (;;) {
        if (!host_pick_rom(path, size)) {
            path[0] = 0;
            fputs("[Launcher] No ROM selected - exiting.\n", stderr);
            return 0;
        }
        if (take_candidate(w, path)) return accept(path);
    }
}

}  // namespace

// Extracts the path from the first line of the text, which need not be zero-terminated. "/a/b.sfc"
// followed by CR LF gives the 8 characters before the line end. On failure the buffer is an empty
// string.
int rom_cfg_parse(const char* text, size_t length, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    if (!text) return 0;
    const char* nl = static_cast<const char*>(memchr(text, '\n', length));
    size_t n = nl ? size_t(nl - text) : length;
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    if (n == 0) return 0;
    // A zero byte would end the string early and leave a different, shorter path.
    if (memchr(text, 0, n)) {
        fputs("[Launcher] rom.cfg does not hold a path; ignored.\n", stderr);
        return 0;
    }
    // Equality is refused too, since the terminator needs a byte of its own.
    if (n >= size) {
        fprintf(stderr, "[Launcher] rom.cfg holds a path of %zu bytes, too long; ignored.\n", n);
        return 0;
    }
    memcpy(buffer, text, n);
    buffer[n] = 0;
    return 1;
}

int rom_cfg_read(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    char file[HOST_PATH_SIZE];
    rom_cfg_path(file, sizeof file);
    size_t length = 0;
    char* text = reinterpret_cast<char*>(file_read_all(file, k_rom_cfg_max, &length, nullptr, 0));
    if (!text) return 0;
    const int ok = rom_cfg_parse(text, length, buffer, size);
    free(text);
    return ok;
}

// Stores the path as one line, the form rom_cfg_parse reads back.
int rom_cfg_write(const char* path) {
    if (!path || !*path) return 0;
    char file[HOST_PATH_SIZE];
    rom_cfg_path(file, sizeof file);
    const size_t n = strlen(path);
    char* line = static_cast<char*>(malloc(n + 2));
    if (!line) return 0;
    memcpy(line, path, n);
    line[n] = '\n';
    // The line has no terminator, so its length is passed: the path plus the newline.
    const bool ok = file_write_atomic(file, line, n + 1, nullptr, 0);
    free(line);
    return ok ? 1 : 0;
}

// Runs a shell command and takes the first line of its output as a path. The buffer is filled only
// if the line is whole, not empty, fits, and the command exited with status 0.
int host_run_picker_command(const char* command, char* buffer, size_t size) {
    if (!command || !buffer || size == 0) return 0;
    buffer[0] = 0;
    // Flushes every output stream before the child starts, so text already printed comes ahead of
    // whatever the command writes.
    fflush(nullptr);
    FILE* p = popen(command, "r");
    if (!p) return 0;
    char line[HOST_PATH_SIZE] = "";
    const bool got = fgets(line, sizeof line, p) != nullptr;
    const size_t raw = got ? strlen(line) : 0;
    // A first line that did not fit would be a cut path.
    const bool whole = raw == 0 || line[raw - 1] == '\n' || feof(p);
    // The stream is closed before any result is judged, so the child is waited for on the failure
    // paths too.
    const int status = pclose(p);
    if (!got || !whole || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    const size_t n = strip_line_end(line, raw);
    if (n == 0 || n >= size) return 0;
    memcpy(buffer, line, n + 1);
    return 1;
}

// The first command that yields a path wins. The message appears only after all of them have
// failed.
int host_pick_rom(char* buffer, size_t size) {
    for (const char* cmd : k_pickers)
        if (host_run_picker_command(cmd, buffer, size)) return 1;
    fputs("[Launcher] No ROM specified and no graphical file chooser found (install zenity or kdialog), and no "
          "cached rom.cfg.\nPass the ROM path as the first argument.\n",
          stderr);
    return 0;
}

// An expected CRC of 0 accepts any file, because the check itself treats 0 as switched off.
int host_choose_rom_crc32(int argc, char** argv, char* path, size_t size, uint32_t expected_crc) {
    return choose(argc, argv, path, size, Want{Check::crc32, expected_crc, nullptr, nullptr, 0});
}

// A null digest likewise accepts any file.
int host_choose_rom_sha256(int argc, char** argv, char* path, size_t size, const uint8_t* expected_sha256) {
    return choose(argc, argv, path, size, Want{Check::sha256, 0, expected_sha256, nullptr, 0});
}

// The digest array is borrowed, not copied, so it must stay valid until the call returns.
int host_choose_rom_known(int argc, char** argv, char* path, size_t size, const uint8_t (*digests)[32],
                          size_t count) {
    return choose(argc, argv, path, size, Want{Check::known, 0, nullptr, digests, count});
}
