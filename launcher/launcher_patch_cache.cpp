// The patched-ROM cache and the MSU-1 image.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "core/util/file_io.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_patch_cache.h"

namespace {

// Both pointers start null, and apply() treats a null applier as a refusal, so patching fails
// until a link is installed.
LauncherPatchLink s_link;

void status(LauncherModel* m, const char* text) { launcher_copy_text(m->patch_status, sizeof m->patch_status, text); }

// mkdir -p with 0755 folders.
bool make_dirs(const char* dir) {
    char buf[512];
    if (std::strlen(dir) >= sizeof buf) return false;
    std::strcpy(buf, dir);
    // Starts past the first character so that a leading '/' is not taken for an empty folder name.
    // Each later '/' is cut to a terminator in turn: "/a/b" makes "/a" here, and the call after
    // the loop makes "/a/b".
    for (char* p = buf + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        if (mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
        *p = '/';
    }
    if (mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
    // EEXIST is accepted above and also arises when a plain file has the name, so the type has to
    // be checked.
    struct stat st;
    return stat(buf, &st) == 0 && S_ISDIR(st.st_mode);
}

// Each check the descriptor asks for must have passed, and at least one must exist. The source
// SHA-1 must be filled as well, because patched_rom_cache_build puts it in the cache file's name.
bool source_verified(const LauncherModel* m) {
    const LauncherDescriptor* d = m->descriptor;
    if (!m->media_selected || !d) return false;
    const bool crc = d->check_crc32 != 0, s256 = d->expected_sha256_count != 0, s1 = d->expected_sha1_count != 0;
    if (!crc && !s256 && !s1) return false;
    if ((crc && !m->crc32_ok) || (s256 && !m->sha256_ok) || (s1 && !m->sha1_ok)) return false;
    return m->source_sha1[0] != 0;
}

// Called when the patch choice changes and at each build, so a launch path from an earlier patch
// does not outlive the choice it was made for.
void clear_published(LauncherModel* m) {
    m->published_launch_path[0] = 0;
    m->published_sha1[0] = 0;
}

int apply(int (*fn)(const uint8_t*, size_t, const uint8_t*, size_t, uint8_t**, size_t*), const uint8_t* src,
          size_t src_size, const uint8_t* patch, size_t patch_size, uint8_t** out, size_t* out_size) {
    *out = nullptr;
    *out_size = 0;
    if (!fn) return 0;
    // An applier that reports success without handing over a buffer counts as a failure, so
    // callers can use *out whenever this returns non-zero.
    return fn(src, src_size, patch, patch_size, out, out_size) && *out;
}

}  // namespace

void launcher_set_patch_link(const LauncherPatchLink* link) {
    if (link)
        s_link = *link;
    else
        s_link = LauncherPatchLink{};
}

void launcher_patch_link_install_default() {
    if (!s_link.patch_apply && !s_link.ips_apply) launcher_set_patch_link(launcher_patch_default_link());
}

void launcher_rom_patch_set(LauncherModel* m, const char* path) {
    if (!m || !m->descriptor || !m->descriptor->rom_patch) return;
    // Refused rather than cut, since a shortened path could name another file; the previous patch
    // choice stays. 511 leaves room for the terminator in the 512-byte field.
    if (path && std::strlen(path) > 511) return;
    launcher_copy_text(m->settings.rom_patch_path, 512, path);
    m->settings.rom_patch_enabled = m->settings.rom_patch_path[0] ? 1 : 0;
    clear_published(m);
    m->patch_status[0] = 0;
}

void launcher_rom_patch_clear(LauncherModel* m) {
    if (!m) return;
    m->settings.rom_patch_enabled = 0;
    m->settings.rom_patch_path[0] = 0;
    m->settings.patched_source_path[0] = 0;
    m->settings.patched_sha1[0] = 0;
    m->settings.patched_crc[0] = 0;
    clear_published(m);
    m->patch_status[0] = 0;
}

void launcher_rom_patch_toggle(LauncherModel* m) {
    if (!m || !m->descriptor || !m->descriptor->rom_patch) return;
    if (m->settings.rom_patch_path[0]) {
        // The published path is dropped whether the patch goes on or off, so the next launch has
        // to build again.
        clear_published(m);
        m->settings.rom_patch_enabled = m->settings.rom_patch_enabled ? 0 : 1;
    } else {
        m->settings.rom_patch_enabled = 0;
        status(m, "Select a patch file first.");
    }
}

int patched_rom_cache_build(LauncherModel* m) {
    if (!m) return 1;
    const LauncherDescriptor* d = m->descriptor;
    // With no patch in force the build succeeds and records the plain ROM as the source; the
    // emptied checksums stop an earlier patched result from being taken for this one.
    if (!d || !d->rom_patch || !m->settings.rom_patch_enabled) {
        clear_published(m);
        launcher_copy_text(m->settings.patched_source_path, 512, m->media_path);
        m->settings.patched_sha1[0] = 0;
        m->settings.patched_crc[0] = 0;
        return 1;
    }
    // Cleared before the first check, so each failure return below leaves no launch path
    // published.
    clear_published(m);
    if (!source_verified(m)) {
        status(m, "The source ROM must verify before applying a patch.");
        return 0;
    }
    const char* dir = d->patch_cache_dir;
    if (!m->settings.rom_patch_path[0] || !dir || !*dir) {
        status(m, "Patch file or cache directory is unavailable.");
        return 0;
    }
    size_t src_size = 0, patch_size = 0;
    uint8_t* src = file_read_all(m->media_path, LAUNCHER_ROM_SIZE_MAX, &src_size, nullptr, 0);
    uint8_t* patch = src ? file_read_all(m->settings.rom_patch_path, LAUNCHER_ROM_SIZE_MAX, &patch_size, nullptr, 0)
                         : nullptr;
    if (!src || !patch) {
        std::free(src);
        std::free(patch);
        status(m, "Could not read the source ROM or patch file.");
        return 0;
    }
    uint8_t* out = nullptr;
    size_t out_size = 0;
    int ok = apply(s_link.patch_apply, src, src_size, patch, patch_size, &out, &out_size);
    // The source was identified without its copier header: a patch made
    // for the bare image applies to that part.
    if (!ok && src_size % 1024 == 512 && src_size > 512)
        ok = apply(s_link.patch_apply, src + 512, src_size - 512, patch, patch_size, &out, &out_size);
    std::free(src);
    if (!ok) {
        std::free(patch);
        std::free(out);
        status(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
        return 0;
    }
    uint8_t digest[20];
    char patch_hex[41], out_hex[41];
    // Read here because the patch buffer is freed before the status text is chosen.
    const bool bps = patch_size >= 4 && std::memcmp(patch, "BPS1", 4) == 0;
    launcher_sha1(patch, patch_size, digest);
    launcher_sha1_hex(digest, patch_hex);
    std::free(patch);
    launcher_sha1(out, out_size, digest);
    launcher_sha1_hex(digest, out_hex);
    // Compared before the cache is written, so a result from the wrong release does not reach it.
    // An empty expected hash skips the test.
    if (d->patched_rom_sha1 && *d->patched_rom_sha1 && std::strcmp(d->patched_rom_sha1, out_hex) != 0) {
        std::free(out);
        status(m, "This executable was built for a different patch release.");
        return 0;
    }
    std::snprintf(m->settings.patched_crc, sizeof m->settings.patched_crc, "%08x", launcher_crc32(out, out_size));
    const char* name = launcher_base_name(m->media_path);
    const char* dot = std::strrchr(name, '.');
    // The limit of 12 counts the dot. A longer suffix, or none, becomes ".rom".
    const char* ext = (dot && std::strlen(dot) <= 12) ? dot : ".rom";
    const char last = dir[std::strlen(dir) - 1];
    char cache[600];
    // Both digests are in the name, so another source or another patch gets its own file, and the
    // same pair with the same extension overwrites the same one.
    const int n = std::snprintf(cache, sizeof cache, "%s%s%s-%s%s", dir, (last == '/' || last == '\\') ? "" : "/",
                                m->source_sha1, patch_hex, ext);
    if (n <= 0 || n > 511) {
        std::free(out);
        status(m, "The patched-ROM cache path is too long.");
        return 0;
    }
    if (!make_dirs(dir)) {
        std::free(out);
        status(m, "Could not write the patched-ROM cache.");
        return 0;
    }
    char why[128] = {};
    // The published path is set after this write has succeeded, so it does not name a file that
    // failed to be written.
    const bool written = file_write_atomic(cache, out, out_size, why, sizeof why);
    std::free(out);
    if (!written) {
        status(m, "Could not write the patched-ROM cache.");
        return 0;
    }
    launcher_copy_text(m->published_launch_path, sizeof m->published_launch_path, cache);
    launcher_copy_text(m->published_sha1, sizeof m->published_sha1, out_hex);
    launcher_copy_text(m->settings.patched_source_path, 512, m->media_path);
    launcher_copy_text(m->settings.patched_sha1, sizeof m->settings.patched_sha1, out_hex);
    // "Checksum-verified" only when a digest of the result was compared: the
    // release's patched SHA-1, or the target CRC-32 a BPS patch carries
    // (its applier refuses a mismatch).
    const bool verified = (d->patched_rom_sha1 && *d->patched_rom_sha1) || bps;
    status(m, verified ? "Patch prepared and checksum-verified." : "Patch prepared.");
    return 1;
}

void msu1_rom_write(LauncherModel* m) {
    if (!m || !m->msu1_offer || !m->media_selected || !m->descriptor) return;
    const char* patch_path = m->descriptor->msu1_patch_path;
    if (!patch_path || !*patch_path) return;
    size_t src_size = 0, patch_size = 0;
    uint8_t* src = file_read_all(m->media_path, LAUNCHER_ROM_SIZE_MAX, &src_size, nullptr, 0);
    uint8_t* patch = src ? file_read_all(patch_path, LAUNCHER_ROM_SIZE_MAX, &patch_size, nullptr, 0) : nullptr;
    if (!src || !patch) {
        std::free(src);
        std::free(patch);
        return;
    }
    uint8_t* out = nullptr;
    size_t out_size = 0;
    const int ok = apply(s_link.ips_apply, src, src_size, patch, patch_size, &out, &out_size);
    std::free(src);
    std::free(patch);
    if (!ok) {
        std::free(out);
        std::fprintf(stderr, "launcher: IPS patch failed (%s)\n", patch_path);
        return;
    }
    const char* name = launcher_base_name(m->media_path);
    const char* dot = std::strrchr(name, '.');
    // For "/games/foo.rom" dir_len is 7 and stem_len is 3, giving "/games/foo.msu1.rom"; without a
    // dot, ".msu1" ends the name. The subtraction relies on launcher_base_name returning a pointer
    // into media_path.
    const int dir_len = int(name - m->media_path);
    const int stem_len = dot ? int(dot - name) : int(std::strlen(name));
    char target[600];
    const int n = std::snprintf(target, sizeof target, "%.*s%.*s.msu1%s", dir_len, m->media_path, stem_len, name,
                                dot ? dot : "");
    if (n <= 0 || size_t(n) >= sizeof target || n > 511) {
        std::free(out);
        std::fprintf(stderr, "launcher: cannot write %s\n", m->media_path);
        return;
    }
    char why[128] = {};
    const bool written = file_write_atomic(target, out, out_size, why, sizeof why);
    std::free(out);
    if (!written) {
        std::fprintf(stderr, "launcher: cannot write %s\n", target);
        return;
    }
    std::fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", target);
    // Marked done before the new ROM is selected, so rom_select runs with the offer already
    // answered.
    m->msu1_offer_done = 1;
    rom_select(m, target);
}

void launcher_msu1_offer_skip(LauncherModel* m) {
    if (!m || !m->msu1_offer) return;
    m->msu1_offer = 0;
    m->msu1_offer_done = 1;
}
