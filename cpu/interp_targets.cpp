// Interpreter targets: guest addresses that stay on the interpreter although
// a translation exists (to bisect translation faults), and the bounce
// override.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/bridge_diag.h"
#include "core/util/file_io.h"
#include "cpu/interp_diag.h"

namespace {

constexpr int32_t SET_CAPACITY = 16;

struct Targets {
    bool resolved = false;      // the single target and the file were read
    bool any = false;           // some target exists: the fast answer is "no" otherwise
    int64_t single = -1;        // ORVIK_LLE_INTERP_TARGET
    uint32_t set[SET_CAPACITY] = {};
    int32_t set_count = 0;
    bool file_loaded = false;
    uint32_t* file = nullptr;   // sorted
    size_t file_count = 0;
    int32_t bounce_override = -1;
    int bounce_env = -1;        // ORVIK_LLE_BOUNCE, default on
};
Targets s_t;

void update_any() { s_t.any = s_t.single >= 0 || s_t.set_count > 0 || s_t.file_count > 0; }

int compare_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y;
}

void resolve() {
    s_t.resolved = true;
    const char* v = bridge_env_lle_interp_target();
    if (v && *v) s_t.single = int64_t(std::strtoul(v, nullptr, 16) & 0xFFFFFF);
    lle_targets_load_file();
    update_any();
}

bool file_search(uint32_t pc) {
    size_t lo = 0, hi = s_t.file_count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (s_t.file[mid] == pc) return true;
        if (s_t.file[mid] < pc) lo = mid + 1;
        else hi = mid;
    }
    return false;
}

}  // namespace

uint32_t* lle_targets_read(FILE* in, size_t* count) {
    *count = 0;
    if (!in) return nullptr;
    size_t cap = 0, n = 0;
    uint32_t* list = nullptr;
    char line[64];
    while (std::fgets(line, sizeof line, in)) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(line, &end, 16);
        if (end == line) continue;  // no digits
        if (n == cap) {
            const size_t grown = cap ? cap * 2 : 256;
            void* p = std::realloc(list, grown * sizeof *list);
            if (!p) break;  // keep what was read
            list = static_cast<uint32_t*>(p);
            cap = grown;
        }
        list[n++] = uint32_t(v & 0xFFFFFF);
    }
    if (n == 0) {
        std::free(list);
        return nullptr;
    }
    std::qsort(list, n, sizeof *list, compare_u32);
    *count = n;
    return list;
}

uint32_t* lle_targets_read_file(const char* path, size_t* count, char* why, size_t why_size) {
    *count = 0;
    if (why && why_size) why[0] = 0;
    // A regular file of bounded size: /dev/zero or a FIFO would never end,
    // and a huge file would be held whole as a sorted array.
    size_t size = 0;
    uint8_t* text = file_read_all(path, LLE_TARGETS_FILE_MAX, &size, why, why_size);
    if (!text) return nullptr;
    FILE* in = size ? fmemopen(text, size, "r") : nullptr;
    uint32_t* list = lle_targets_read(in, count);
    if (in) std::fclose(in);
    std::free(text);
    return list;
}

void lle_targets_load_file() {
    if (s_t.file_loaded) return;
    s_t.file_loaded = true;
    const char* path = bridge_env_lle_interp_target_file();
    if (!path || !*path) return;
    char why[128] = "";
    s_t.file = lle_targets_read_file(path, &s_t.file_count, why, sizeof why);
    // A missing file is the command line's to report; a file that is there
    // but cannot be used must not be dropped without a word.
    if (!s_t.file && why[0] && std::strcmp(why, std::strerror(ENOENT)) != 0)
        std::fprintf(stderr, "interpreter targets: %s refused: %s (a regular file of at most 1 MiB is read)\n",
                     path, why);
    update_any();
}

int32_t lle_is_interp_target(uint32_t pc) {
    if (!s_t.resolved) [[unlikely]] resolve();
    if (!s_t.any) [[likely]] return 0;
    const uint32_t low = pc & 0x7FFFFF;
    if (s_t.single >= 0 && (uint32_t(s_t.single) & 0x7FFFFF) == low) return 1;
    for (int32_t i = 0; i < s_t.set_count; ++i)
        if ((s_t.set[i] & 0x7FFFFF) == low) return 1;
    return s_t.file_count && file_search(pc & 0xFFFFFF);
}

int32_t lle_target_file_contains(uint32_t pc) {
    lle_targets_load_file();
    return s_t.file_count && file_search(pc & 0xFFFFFF);
}

void lle_set_interp_targets(const uint32_t* list, int32_t count) {
    if (!list || count < 0) count = 0;
    s_t.set_count = count < SET_CAPACITY ? count : SET_CAPACITY;
    for (int32_t i = 0; i < s_t.set_count; ++i) s_t.set[i] = list[i] & 0xFFFFFF;
    update_any();
}

void lle_set_bounce_override(int32_t value) { s_t.bounce_override = value < 0 ? -1 : value ? 1 : 0; }

int32_t lle_bounce_enabled() {
    if (s_t.bounce_override >= 0) return s_t.bounce_override;
    return bridge_env_lle_bounce(&s_t.bounce_env);
}

void lle_targets_reset_for_test() {
    std::free(s_t.file);
    s_t = Targets{};
}
