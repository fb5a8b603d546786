// The translation table reader over arbitrary files: loading must never
// fail on anything but a line without "=", must leave no glyph with an
// empty text or byte string, and the "stats" answer must stay one line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_entry.h"
#include "mods/xlate.h"

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // One scratch file for the whole run, removed at exit.
    static const struct Scratch {
        std::string path;
        Scratch() {
            char tmpl[] = "/tmp/zep_fuzz_xlate_XXXXXX";
            const int fd = mkstemp(tmpl);
            if (fd >= 0) close(fd);
            path = tmpl;
        }
        ~Scratch() { unlink(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int ok = xlate_init(path.c_str(), "en");
    const XlateState* st = xlate_state();
    if (ok != st->enabled) std::abort();
    if (!ok && std::strncmp(xlate_last_error(), "invalid translation line ", 25) != 0) std::abort();
    if (ok)
        for (const XlateGlyph& g : st->glyphs)
            if (g.text.empty() || g.bytes.empty()) std::abort();
    char answer[4096];
    const int32_t n = xlate_command("stats", answer, sizeof answer);
    if (n <= 0 || std::memchr(answer, '\n', std::strlen(answer))) std::abort();
    // Encoding every text must end in a result, never a fault.
    XlateBytes out;
    std::string error;
    for (const XlatePatch& p : st->rom_patches)
        for (const auto& [lang, text] : p.lang_texts) xlate_encode_utf8(text, &out, &error);
    xlate_shutdown();
    return 0;
}
