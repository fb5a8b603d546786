// MSU-1 pack search: a base naming a directory becomes "<dir>/<prefix>",
// the prefix being the one shared by most "<prefix>-<n>.pcm" files there.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "apu/msu1.h"
#include "apu/apu_internal.h"

namespace {

constexpr int MAX_PREFIXES = 16;

struct PrefixCount {
    char name[MSU1_BASE_MAX + 1];
    size_t len;
    int count;
};

// Length of the prefix of a track file name ("<prefix>-<digits>.pcm", the
// extension in any case), or 0 when the name has another form.
size_t track_prefix_length(const char* name) {
    const size_t n = strlen(name);
    if (n <= 6 || strcasecmp(name + n - 4, ".pcm") != 0) return 0;
    size_t j = n - 4;
    const size_t digits_end = j;
    while (j > 0 && name[j - 1] >= '0' && name[j - 1] <= '9') --j;
    if (j == digits_end || j < 2 || name[j - 1] != '-') return 0;
    return j - 1;
}

}  // namespace

int msu1_autodetect(char* base, size_t size) {
    struct stat st;
    if (!base || size == 0 || stat(base, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    size_t dl = strlen(base);
    while (dl > 0 && (base[dl - 1] == '/' || base[dl - 1] == '\\')) base[--dl] = 0;
    DIR* dir = opendir(dl ? base : "/");
    if (!dir) return 0;
    PrefixCount found[MAX_PREFIXES];
    int distinct = 0;
    int too_long = 0;
    while (const dirent* e = readdir(dir)) {
        const size_t plen = track_prefix_length(e->d_name);
        if (plen == 0 || plen > MSU1_BASE_MAX) continue;
        // "<dir>/<prefix>" must fit the base as a whole; a cut one would
        // name other files.
        if (dl + 1 + plen > size - 1 || dl + 1 + plen > MSU1_BASE_MAX) {
            ++too_long;
            continue;
        }
        int k = 0;
        while (k < distinct && !(found[k].len == plen && memcmp(found[k].name, e->d_name, plen) == 0)) ++k;
        if (k == distinct) {
            if (distinct == MAX_PREFIXES) continue;
            memcpy(found[k].name, e->d_name, plen);
            found[k].name[plen] = 0;
            found[k].len = plen;
            found[k].count = 0;
            ++distinct;
        }
        ++found[k].count;
    }
    closedir(dir);
    if (too_long) {
        printf("[MSU-1] %d track file(s) skipped: the pack base would be longer than %zu characters\n", too_long,
               MSU1_BASE_MAX);
        fflush(stdout);
    }
    int best = -1;
    for (int k = 0; k < distinct; ++k)
        if (best < 0 || found[k].count > found[best].count) best = k;
    if (best < 0) return 0;
    base[dl] = '/';
    memcpy(base + dl + 1, found[best].name, found[best].len + 1);
    printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", base, found[best].count);
    fflush(stdout);
    return found[best].count;
}
