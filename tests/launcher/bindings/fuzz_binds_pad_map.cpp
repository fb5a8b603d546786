// The gamepad mapping store over any file: read with the d-pad repair,
// write, read again gives the same profiles, and every foreign line of the
// input survives the write in order.
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_entry.h"
#include "fuzz_binds_common.h"
#include "launcher/bindings/binds_stores.h"

namespace {

std::string rtrim(const char* s) {
    std::string t(s);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    return t;
}

const PadProfile* by_guid(const PadBindsStore& s, const char* guid) {
    for (const PadProfile& p : s.profiles)
        if (p.used && !strcmp(p.guid, guid)) return &p;
    return nullptr;
}

// Lines outside [gamepads], [mapping] and [mapping.*], as the writer sees
// sections (a header the reader would skip as over-long switches none).
std::vector<std::string> foreign(const std::string& text) {
    std::vector<std::string> out;
    bool skip = false;
    for (const std::string& line : fuzz_lines(text)) {
        if (line.empty()) continue;
        size_t a = 0;
        while (a < line.size() && (line[a] == ' ' || line[a] == '\t' || line[a] == '\r' || line[a] == '\n' ||
                                   line[a] == '\v' || line[a] == '\f'))
            ++a;
        if (a < line.size() && line[a] == '[' && line.size() <= 255) {
            std::string name;
            for (size_t i = a + 1; i < line.size() && line[i] != ']' && name.size() < 95; ++i)
                name += char(line[i] >= 'A' && line[i] <= 'Z' ? line[i] + 32 : line[i]);
            // The writer reads the name as a C string: a NUL ends it.
            name = name.c_str();
            skip = name == "gamepads" || name == "mapping" || name.compare(0, 8, "mapping.") == 0;
            if (skip) continue;
        }
        if (!skip) out.push_back(line);
    }
    return out;
}

}  // namespace

int zep_fuzz_one(const uint8_t* data, size_t size) {
    // The reader names every refused line on standard error: keep that off
    // the terminal (the driver reports through its own copy).
    static FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    static const PadBindsSpec* const specs[3] = {&PAD_SPEC_PSX, &PAD_SPEC_SNES, &PAD_SPEC_N64};
    const PadBindsSpec* spec = specs[size ? data[0] % 3 : 0];
    const std::string text(reinterpret_cast<const char*>(data), size);
    static PadBindsStore a, b;
    memset(&a, 0, sizeof a);
    a.spec = spec;
    pad_binds_parse(&a, text.data(), text.size());
    pad_binds_dedupe(spec, a.mapping);
    for (PadProfile& p : a.profiles)
        if (p.used) pad_binds_dedupe(spec, p.values);
    const std::string out = pad_binds_render(&a, text);
    FUZZ_CHECK(fuzz_lines_kept(foreign(text), fuzz_lines(out, false)));
    memset(&b, 0, sizeof b);
    b.spec = spec;
    pad_binds_parse(&b, out.data(), out.size());
    for (int i = 0; i < PAD_BINDS_MAX_INPUTS; ++i) FUZZ_CHECK(!strcmp(a.mapping[i], b.mapping[i]));
    int used_a = 0, used_b = 0;
    for (const PadProfile& p : b.profiles) used_b += p.used ? 1 : 0;
    for (const PadProfile& p : a.profiles) {
        if (!p.used) continue;
        ++used_a;
        const PadProfile* q = by_guid(b, p.guid);
        FUZZ_CHECK(q);
        FUZZ_CHECK(rtrim(p.name) == q->name);
        FUZZ_CHECK(p.deadzone == q->deadzone && p.name_custom == q->name_custom);
        for (int i = 0; i < PAD_BINDS_MAX_INPUTS; ++i) FUZZ_CHECK(!strcmp(p.values[i], q->values[i]));
    }
    FUZZ_CHECK(used_a == used_b);
    return 0;
}
