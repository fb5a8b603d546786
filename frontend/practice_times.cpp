// The best-times file "zep_practice_times.txt": level bests and checkpoint
// bests as plain text lines, hand-editable. The file is the user's: every
// number is range-checked, over-long and unknown lines are skipped whole.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "core/util/file_io.h"
#include "frontend/practice.h"
#include "frontend/settings.h"

namespace {
constexpr const char* k_times_file = "zep_practice_times.txt";
constexpr const char* k_header =
    "; zep_sdl practice best times: level difficulty frames (60.0988 per second)\n"
    "; checkpoints: cp level difficulty x y frames\n";

// A cursor over one line, read the way a scanf conversion would: blanks
// before each number are skipped, the number's digits end it.
struct Cursor {
    const char* p;
    const char* end;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }
void skip_blanks(Cursor* c) {
    while (c->p < c->end && is_blank(*c->p)) ++c->p;
}
int digit_value(char ch, int base) {
    int v = -1;
    if (ch >= '0' && ch <= '9') v = ch - '0';
    else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
    return v < base ? v : -1;
}

// A signed decimal number within [lo, hi].
bool read_decimal(Cursor* c, int64_t lo, int64_t hi, int64_t* out) {
    skip_blanks(c);
    bool negative = false;
    if (c->p < c->end && (*c->p == '+' || *c->p == '-')) negative = *c->p++ == '-';
    // The magnitude is gathered as a negative number so that INT64_MIN fits.
    int64_t v = 0;
    int digits = 0;
    for (; c->p < c->end; ++c->p, ++digits) {
        const int d = digit_value(*c->p, 10);
        if (d < 0) break;
        if (v < (INT64_MIN + d) / 10) return false;
        v = v * 10 - d;
    }
    if (digits == 0) return false;
    if (!negative) {
        if (v == INT64_MIN) return false;
        v = -v;
    }
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A hexadecimal number of 16 bits, with or without "0x".
bool read_hex16(Cursor* c, uint16_t* out) {
    skip_blanks(c);
    if (c->end - c->p >= 2 && c->p[0] == '0' && (c->p[1] == 'x' || c->p[1] == 'X') &&
        (c->end - c->p == 2 || digit_value(c->p[2], 16) < 0)) {
        // "0x" with no hex digit after it is the number 0 followed by text.
        ++c->p;
        *out = 0;
        return true;
    }
    if (c->end - c->p >= 2 && c->p[0] == '0' && (c->p[1] == 'x' || c->p[1] == 'X')) c->p += 2;
    uint32_t v = 0;
    int digits = 0;
    for (; c->p < c->end; ++c->p, ++digits) {
        const int d = digit_value(*c->p, 16);
        if (d < 0) break;
        v = v * 16 + static_cast<uint32_t>(d);
        if (v > 0xFFFF) return false;
    }
    if (digits == 0) return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

bool parse_checkpoint(Cursor c, PracticeCheckpoint* cp) {
    if (c.end - c.p < 2 || c.p[0] != 'c' || c.p[1] != 'p') return false;
    c.p += 2;
    int64_t level, difficulty, frames;
    if (!read_decimal(&c, INT32_MIN, INT32_MAX, &level) || !read_decimal(&c, INT32_MIN, INT32_MAX, &difficulty) ||
        !read_hex16(&c, &cp->x) || !read_hex16(&c, &cp->y) || !read_decimal(&c, 1, INT64_MAX, &frames))
        return false;
    cp->level = static_cast<int32_t>(level);
    cp->difficulty = static_cast<int32_t>(difficulty);
    cp->frames = frames;
    return true;
}

void parse_line(const char* p, const char* end) {
    PracticeState& s = *practice_state();
    PracticeCheckpoint cp;
    if (parse_checkpoint({p, end}, &cp)) {
        if (s.checkpoint_count < PRACTICE_MAX_CHECKPOINTS) s.checkpoints[s.checkpoint_count++] = cp;
        return;
    }
    Cursor c = {p, end};
    int64_t level, difficulty, frames;
    if (read_decimal(&c, INT32_MIN, INT32_MAX, &level) && read_decimal(&c, INT32_MIN, INT32_MAX, &difficulty) &&
        read_decimal(&c, 1, INT64_MAX, &frames) && level >= 0 && level < PRACTICE_LEVELS && difficulty >= 0 &&
        difficulty < PRACTICE_DIFFICULTIES)
        s.best[level][difficulty] = frames;
}
}  // namespace

bool practice_file_path(const char* name, char* out, size_t size) {
    char dir[1100];
    settings_dir(dir, sizeof dir);
    const int n = snprintf(out, size, "%s/%s", dir, name);
    return n >= 0 && static_cast<size_t>(n) < size;
}

void practice_times_parse(const char* text, size_t size) {
    PracticeState& s = *practice_state();
    memset(s.best, 0, sizeof s.best);
    s.checkpoint_count = 0;
    const char* p = text;
    const char* end = text + size;
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* line_end = nl ? nl : end;
        // A line too long to be one of ours is skipped whole, so its tail
        // is never read as a record of its own.
        if (static_cast<size_t>(line_end - p) <= PRACTICE_LINE_MAX) parse_line(p, line_end);
        p = nl ? nl + 1 : end;
    }
}

size_t practice_times_format(char* out, size_t size) {
    const PracticeState& s = *practice_state();
    size_t n = 0;
    auto add = [&](int written) {
        if (written > 0) n += static_cast<size_t>(written);
        if (n >= size) n = size ? size - 1 : 0;
    };
    if (size == 0) return 0;
    add(snprintf(out, size, "%s", k_header));
    for (int level = 0; level < PRACTICE_LEVELS; ++level)
        for (int d = 0; d < PRACTICE_DIFFICULTIES; ++d)
            if (s.best[level][d])
                add(snprintf(out + n, size - n, "%d %d %ld\n", level, d, static_cast<long>(s.best[level][d])));
    for (int i = 0; i < s.checkpoint_count && i < PRACTICE_MAX_CHECKPOINTS; ++i) {
        const PracticeCheckpoint& c = s.checkpoints[i];
        add(snprintf(out + n, size - n, "cp %d %d %04X %04X %ld\n", c.level, c.difficulty, c.x, c.y,
                     static_cast<long>(c.frames)));
    }
    return n;
}

void practice_times_load() {
    PracticeState& s = *practice_state();
    memset(s.best, 0, sizeof s.best);
    s.checkpoint_count = 0;
    char path[1200], why[160];
    if (!practice_file_path(k_times_file, path, sizeof path)) return;
    struct stat st;
    if (stat(path, &st) != 0 && errno == ENOENT) return;  // no file yet: no bests
    size_t size = 0;
    uint8_t* bytes = file_read_all(path, PRACTICE_TIMES_FILE_MAX, &size, why, sizeof why);
    if (!bytes) {
        fprintf(stderr, "practice: cannot read %s: %s\n", path, why);
        return;
    }
    practice_times_parse(reinterpret_cast<const char*>(bytes), size);
    free(bytes);
}

bool practice_times_save() {
    char path[1200], why[160];
    // Header, 40 bests and 64 checkpoints of at most 60 bytes each.
    static char text[8192];
    if (!practice_file_path(k_times_file, path, sizeof path)) {
        fprintf(stderr, "cannot write %s\n", k_times_file);
        return false;
    }
    const size_t n = practice_times_format(text, sizeof text);
    if (!file_write_atomic(path, text, n, why, sizeof why)) {
        fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    return true;
}
