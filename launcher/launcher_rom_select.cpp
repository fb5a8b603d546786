// Taking a chosen image or disc: name, size, identity against the port's
// digests, the disc-slot bookkeeping, the disc's identity and the MSU-1
// offer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"

namespace {

// The family's serial for a disc no identification recognised.
constexpr const char* DEFAULT_DISC_SERIAL = "SLUS-00000";
constexpr const char* SBI_FIRST = "Select a supported disc first, then select its matching SBI file.";

// Only the listed entry is folded to lower case, so hex must already be lower-case text of at
// least 40 characters. An entry shorter than 40 stops at its terminator and fails, and a longer
// one fails on the last test, so a shared prefix never counts as a match.
bool sha1_entry_matches(const char* entry, const char* hex) {
    if (!entry) return false;
    for (int i = 0; i < 40; ++i) {
        char c = entry[i];
        if (!c) return false;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != hex[i]) return false;
    }
    return entry[40] == 0;
}

// Hashes the image without its copier or iNES header, so a headered and a bare dump give the same
// digests. The SHA flags are only ever raised here, so the caller must clear them first, as
// rom_select does.
void hash_image(LauncherModel* m, const uint8_t* data, size_t size) {
    const LauncherDescriptor* d = m->descriptor;
    size_t skip = 0;
    const bool ines = size >= 4 && data[0] == 'N' && data[1] == 'E' && data[2] == 'S' && data[3] == 0x1A;
    // The iNES mark wins over the 512-byte rule. A marked file of 40976 bytes skips 16 and hashes
    // 40960; an unmarked one of 524800 bytes leaves 512 over whole kilobytes, skips 512 and hashes
    // 524288. Asking for more than 16 bytes keeps a file that is all header from being hashed as
    // nothing.
    if ((size % 1024 == 512 || size > 16) && ines)
        skip = 16;
    else if (size % 1024 == 512)
        skip = 512;
    const uint8_t* p = data + skip;
    const size_t n = size - skip;
    if (!d) return;
    m->crc32_ok = (d->check_crc32 && launcher_crc32(p, n) == d->expected_crc32) ? 1 : 0;
    if (d->expected_sha256 && d->expected_sha256_count) {
        uint8_t digest[32];
        launcher_sha256(p, n, digest);
        for (uint64_t i = 0; i < d->expected_sha256_count; ++i)
            if (std::memcmp(digest, d->expected_sha256[i], 32) == 0) {
                m->sha256_ok = 1;
                break;
            }
    }
    // source_sha1 is filled only when the port lists SHA-1 digests; otherwise it keeps the empty
    // text rom_select gave it.
    if (d->expected_sha1_count && d->expected_sha1) {
        uint8_t digest[20];
        launcher_sha1(p, n, digest);
        launcher_sha1_hex(digest, m->source_sha1);
        for (uint64_t i = 0; i < d->expected_sha1_count; ++i)
            if (sha1_entry_matches(d->expected_sha1[i], m->source_sha1)) {
                m->sha1_ok = 1;
                break;
            }
    }
}

// Brings current_disc into range, then moves it to the slot that already holds the chosen file.
// With no slots it becomes -1 and the disc_number setting is left alone.
void sync_disc_slots(LauncherModel* m) {
    if (m->disc_count <= 0) {
        m->current_disc = -1;
        return;
    }
    if (m->current_disc < 0 || m->current_disc >= m->disc_count) m->current_disc = 0;
    if (m->media_path[0]) {
        char want[128];
        const size_t want_n = file_stem_lower(m->media_path, want);
        int found = -1;
        for (int i = 0; i < m->disc_count && found < 0; ++i) {
            const char* p = launcher_disc_path(m, i);
            if (!*p) continue;
            char stem[128];
            // An exact path match or an equal lower-case stem will do, and the first such slot
            // wins. An empty stem is never compared, or two nameless paths would look alike.
            if (std::strcmp(p, m->media_path) == 0 || (want_n && file_stem_lower(p, stem) && !std::strcmp(stem, want)))
                found = i;
        }
        // A chosen file that belongs to no slot replaces the path of the current one, so the slot
        // number stays and only its file changes.
        if (found >= 0)
            m->current_disc = found;
        else if (m->media_selected)
            launcher_copy_text(m->disc_override[m->current_disc], 512, m->media_path);
    }
    m->settings.disc_number = launcher_disc_number(m, m->current_disc);
}

void publish_disc_fields(LauncherModel* m) {
    const DiscVerdict& v = m->disc;
    m->disc_result_present = m->media_selected;
    m->disc_verdict = v.verdict;
    m->disc_layout_ok = v.header_ok ? 1 : 0;
    m->disc_iso_header_ok = v.header_ok ? 1 : 0;
    launcher_copy_text(m->disc_serial, sizeof m->disc_serial, v.serial);
    launcher_copy_text(m->disc_id, sizeof m->disc_id, v.serial[0] ? v.serial : "--");
    launcher_copy_text(m->region, sizeof m->region, v.region);
    m->disc_sbi_state = v.sbi_state;
    m->disc_track_count = v.track_count;
    m->disc_tracks_good = v.tracks_ok ? 1 : 0;
    launcher_copy_text(m->disc_tracks_note, sizeof m->disc_tracks_note, v.note);
}

// Asks the port's own identify_disc first, then the console's, and last falls back to a default
// identity. Whichever answers fills m->disc, and publish_disc_fields then copies it to the fields
// shown, so these must not be set anywhere earlier.
void identify_disc(LauncherModel* m) {
    std::memset(&m->disc, 0, sizeof m->disc);
    const LauncherDescriptor* d = m->descriptor;
    DiscVerdict v;
    std::memset(&v, 0, sizeof v);
    if (d && d->identify_disc && m->media_selected && d->identify_disc(m->media_path, &v)) {
        DiscVerdict& o = m->disc;
        // The texts come from a callback and may fill their arrays with no terminator, so each
        // copy is bounded by the source's size as well as the target's.
        launcher_copy_field(o.serial, sizeof o.serial, v.serial, sizeof v.serial);
        launcher_copy_field(o.region, sizeof o.region, v.region, sizeof v.region);
        o.header_ok = v.header_ok ? 1 : 0;
        o.verdict = v.verdict;
        o.track_count = v.track_count;
        o.tracks_ok = v.tracks_ok;
        launcher_copy_field(o.identity, sizeof o.identity, v.identity, sizeof v.identity);
        launcher_copy_field(o.note, sizeof o.note, v.note, sizeof v.note);
        o.sbi_state = v.sbi_state;
    } else {
        bool done = false;
        if (m->console && m->console->identify) {
            // Cleared again because the port's callback may have written part of a verdict before
            // it returned false.
            std::memset(&v, 0, sizeof v);
            if (m->console->identify(m->media_path, &v)) {
                m->disc = v;
                // The whole struct was copied, so each text gets its last byte forced to zero here
                // in place of the bounded copies above.
                m->disc.serial[sizeof v.serial - 1] = 0;
                m->disc.region[sizeof v.region - 1] = 0;
                m->disc.identity[sizeof v.identity - 1] = 0;
                m->disc.note[sizeof v.note - 1] = 0;
                m->disc.header_ok = v.header_ok ? 1 : 0;
                done = true;
            }
        }
        if (!done && m->media_selected) {
            launcher_copy_text(m->disc.serial, sizeof m->disc.serial, DEFAULT_DISC_SERIAL);
            const char* sub = d && d->subtitle && *d->subtitle ? d->subtitle : "NTSC-U";
            launcher_copy_text(m->disc.region, sizeof m->disc.region, sub);
            m->disc.header_ok = 1;
            m->disc.verdict = 1;
        }
    }
    publish_disc_fields(m);
}

}  // namespace

// The length test keeps path + n - 4 inside the text; a name that is just ".sbi" still counts.
bool launcher_is_sbi(const char* path) {
    if (!path) return false;
    const size_t n = std::strlen(path);
    return n > 3 && launcher_strcaseeq(path + n - 4, ".sbi");
}

// Copies at most the smaller of field and size - 1 characters and always terminates. With a
// 16-byte target and a 32-byte field, that is 15 characters; a null source gives an empty text.
void launcher_copy_field(char* dst, size_t size, const char* src, size_t field) {
    if (!dst || size == 0) return;
    const size_t lim = field < size - 1 ? field : size - 1;
    const size_t n = src ? strnlen(src, lim) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool launcher_disc_console(const LauncherModel* m) { return m && m->console && m->console->disc_identity != 0; }

// Replaces the whole selection: earlier results are cleared, then the file is measured, hashed,
// matched to a slot and identified. A null or empty path deselects. An SBI file takes the first
// branch and is never itself the selected medium.
void rom_select(LauncherModel* m, const char* path) {
    if (!m) return;
    const LauncherDescriptor* d = m->descriptor;
    if (launcher_is_sbi(path)) {
        m->status_line[0] = 0;
        if (m->media_selected && d && d->resolve_sbi) {
            char disc[512] = {};
            if (d->resolve_sbi(m->media_path, path, disc, sizeof disc, m->status_line, sizeof m->status_line)) {
                disc[sizeof disc - 1] = 0;
                // The answer must not be another SBI path, which limits the recursion to one
                // level.
                if (!launcher_is_sbi(disc)) rom_select(m, disc);
            }
            m->status_line[sizeof m->status_line - 1] = 0;
        } else {
            launcher_copy_text(m->status_line, sizeof m->status_line, SBI_FIRST);
        }
        return;
    }
    m->status_line[0] = 0;
    if (path && *path && std::strlen(path) > 511) path = nullptr;  // never cut into another file's name
    m->media_selected = path && *path ? 1 : 0;
    launcher_copy_text(m->media_path, sizeof m->media_path, m->media_selected ? path : "");
    m->source_sha1[0] = 0;
    m->published_launch_path[0] = 0;
    m->published_sha1[0] = 0;
    launcher_copy_text(m->media_name, sizeof m->media_name,
                       m->media_selected ? launcher_base_name(m->media_path) : "(none)");
    m->size_text[0] = 0;
    m->crc32_ok = m->sha256_ok = m->sha1_ok = 0;
    const bool disc_console = launcher_disc_console(m);

    if (m->media_selected) {
        uint64_t size = 0;
        const int fd = file_open_regular(m->media_path, UINT64_MAX, &size, nullptr, 0);
        if (fd >= 0) {
            close(fd);
            if (size > 0) {
                // A megabit is 131072 bytes, hence the shift by 17: 4194304 bytes read "4.00 MB
                // (32 Mbit)".
                std::snprintf(m->size_text, sizeof m->size_text, "%.2f MB (%ld Mbit)", double(size) / 1048576.0,
                              long(size >> 17));
                if (!disc_console && size <= LAUNCHER_ROM_SIZE_MAX) {
                    size_t got = 0;
                    uint8_t* data = file_read_all(m->media_path, LAUNCHER_ROM_SIZE_MAX, &got, nullptr, 0);
                    // The file was opened once for its size and again for its bytes; if the two
                    // disagree nothing is hashed and the flags stay 0.
                    if (data && got == size) hash_image(m, data, got);
                    std::free(data);
                }
            }
        }
    }
    if (!m->size_text[0]) launcher_copy_text(m->size_text, sizeof m->size_text, "--");
    m->media_verified = launcher_rom_verified(m) ? 1 : 0;
    launcher_copy_text(m->media_check, sizeof m->media_check, m->media_verified ? "OK" : "--");

    sync_disc_slots(m);
    if (disc_console) identify_disc(m);

    // Depends on crc32_ok, so it has to follow the hashing above.
    m->msu1_offer = (d && d->msu1 && d->msu1_patch_path && *d->msu1_patch_path && m->media_selected &&
                     m->crc32_ok && !m->msu1_offer_done)
                        ? 1
                        : 0;
    if (d && d->bios_required && d->bios_verify_disc) bios_verify(m);
}
