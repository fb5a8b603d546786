// Disc slots of a multi-disc title and the BIOS state with its prompts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"

namespace {

// Shown when an SBI file arrives for a slot with no disc path, or when the port has no resolve_sbi
// callback.
constexpr const char* SBI_FIRST = "Select a supported disc first, then select its matching SBI file.";
constexpr const char* BIOS_NOT_BUILT =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

// Covers the null model as well as the range, so callers may use m freely once it has passed.
bool slot_ok(const LauncherModel* m, int slot) { return m && slot >= 0 && slot < m->disc_count; }

// Two equal terminators count as a mismatch, so the loop stops at the end of the shorter string
// and never reads beyond it.
bool ascii_ieq_n(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y || !x) return false;
    }
    return true;
}

// Replaces every token+sep+from not followed by a digit with the token and
// separator as written, then `to`. False when nothing was replaced or the
// result passes 511 characters.
bool replace_disc_number(const char* tmpl, const char* token, const char* sep, int from, int to, char out[512]) {
    // Twelve bytes hold the longest int, "-2147483648", with its terminator.
    char digits[12], repl[12];
    std::snprintf(digits, sizeof digits, "%d", from);
    std::snprintf(repl, sizeof repl, "%d", to);
    const size_t tl = std::strlen(token), sl = std::strlen(sep), dl = std::strlen(digits), rl = std::strlen(repl);
    size_t o = 0;
    int count = 0;
    for (const char* p = tmpl; *p;) {
        // The tests run in this order because each one looks further ahead and may do so only when
        // the characters before it matched. Nothing is asked of the character before the token,
        // and folder names take part: from 1 to 2, "/Disc 1/Game (Disc 1).cue" becomes "/Disc
        // 2/Game (Disc 2).cue".
        const bool hit = ascii_ieq_n(p, token, tl) && std::strncmp(p + tl, sep, sl) == 0 &&
                         std::strncmp(p + tl + sl, digits, dl) == 0 &&
                         !(p[tl + sl + dl] >= '0' && p[tl + sl + dl] <= '9');
        if (hit) {
            if (o + tl + sl + rl > 511) return false;
            // Copies from the path and not from the token, which keeps the capitals of "Disc".
            std::memcpy(out + o, p, tl + sl);
            o += tl + sl;
            std::memcpy(out + o, repl, rl);
            o += rl;
            p += tl + sl + dl;
            ++count;
        } else {
            if (o + 1 > 511) return false;
            out[o++] = *p++;
        }
    }
    out[o] = 0;
    // Without a replacement, out is just a copy of the template, so it must not be taken as a
    // candidate.
    return count > 0;
}

// One check through the port; returns -1 without a callback, else the
// callback's answer (0 or 1).
int run_check(const LauncherModel* m, const char* bios, BiosCheck* rec) {
    // Zeroed first, so a callback that leaves a member alone reports 0 or an empty message.
    std::memset(rec, 0, sizeof *rec);
    const LauncherDescriptor* d = m->descriptor;
    int r = -1;
    // The callback that knows the disc takes precedence. It gets an empty string while no media is
    // selected.
    if (d && d->bios_verify_disc)
        r = d->bios_verify_disc(d->bios_verify_disc_data, bios, m->media_selected ? m->media_path : "", rec) ? 1 : 0;
    else if (d && d->bios_verify)
        r = d->bios_verify(bios, rec) ? 1 : 0;
    rec->message[sizeof rec->message - 1] = 0;
    return r;
}

// Resets the verdict and its message but leaves the pending and previous paths, which
// clear_pending handles.
void clear_state(LauncherModel* m) {
    m->bios_ok = 0;
    m->bios_message_warning = 0;
    m->bios_needs_rebuild = 0;
    m->bios_message[0] = 0;
    m->bios_hide_panel = 0;
    m->bios_rejected = 0;
}

void set_message(LauncherModel* m, const char* text) { launcher_copy_text(m->bios_message, sizeof m->bios_message, text); }

// The check itself, on the current BIOS path.
void check_current(LauncherModel* m) {
    const LauncherDescriptor* d = m->descriptor;
    // A title that needs no BIOS passes without a message. The code below only sets what differs
    // from cleared state, so clear_state has to run first.
    if (!d || !d->bios_required) {
        m->bios_ok = 1;
        return;
    }
    const char* bios = m->settings.bios_path;
    BiosCheck rec;
    const int r = run_check(m, bios, &rec);
    // Without a callback only the file's presence can be tested. An empty path stands for OpenBIOS
    // and passes.
    if (r < 0) {
        if (bios[0]) {
            if (launcher_file_present(bios))
                m->bios_ok = 1;
            else
                set_message(m, "BIOS file not found.");
        } else {
            m->bios_ok = 1;
            set_message(m, "Using OpenBIOS.");
        }
        return;
    }
    if (r == 0) {
        set_message(m, "BIOS verification failed.");
        return;
    }
    m->bios_hide_panel = rec.no_choice_needed ? 1 : 0;
    // A record that needs no choice counts as passed even when it is not marked usable.
    m->bios_ok = (rec.usable || rec.no_choice_needed) ? 1 : 0;
    m->bios_message_warning = rec.style ? 1 : 0;
    // A rebuild is reported only for a chosen file. With an empty path the callback's message
    // comes first, and the OpenBIOS text is used only if there is none, the check passed and the
    // descriptor names no BIOS.
    if (bios[0]) {
        m->bios_needs_rebuild = rec.needs_prepare ? 1 : 0;
        set_message(m, rec.message);
    } else if (rec.message[0]) {
        set_message(m, rec.message);
    } else if (m->bios_ok && !d->bios_name) {
        set_message(m, "Using OpenBIOS.");
    }
}

void clear_pending(LauncherModel* m) {
    m->bios_pending[0] = 0;
    m->bios_previous_saved = 0;
    m->bios_previous[0] = 0;
}

}  // namespace

// Gives the resolved path, or the path as passed if realpath fails, for instance because the file
// is missing. A result over 511 characters leaves out empty. The path must not point into out,
// which is emptied before the path is read.
void launcher_real_or_same(const char* path, char out[512]) {
    out[0] = 0;
    if (!path || !*path) return;
    char* real = realpath(path, nullptr);
    const char* use = real ? real : path;
    if (std::strlen(use) <= 511) launcher_copy_text(out, 512, use);
    // realpath allocates the result when given a null buffer; freeing null after a failure does
    // nothing.
    std::free(real);
}

// ---- disc slots ----

void launcher_disc_select(LauncherModel* m, int slot) {
    // Choosing the current slot again does nothing, so the media is not reloaded.
    if (!slot_ok(m, slot) || slot == m->current_disc) return;
    m->current_disc = slot;
    char path[512];
    launcher_copy_text(path, sizeof path, launcher_disc_path(m, slot));
    rom_select(m, path);
}

void launcher_disc_set_path(LauncherModel* m, int slot, const char* path) {
    if (!slot_ok(m, slot)) return;
    const LauncherDescriptor* d = m->descriptor;
    // Declared outside the branch because path may point to it until the end of the function.
    char resolved[512] = {};
    if (launcher_is_sbi(path)) {
        const char* disc = launcher_disc_path(m, slot);
        // An SBI file is resolved against the disc already in the slot, so that disc must have a
        // path first.
        if (m->discs && *disc && d && d->resolve_sbi) {
            m->status_line[0] = 0;
            char slot_path[512];
            launcher_copy_text(slot_path, sizeof slot_path, disc);
            const int ok = d->resolve_sbi(slot_path, path, resolved, sizeof resolved, m->status_line,
                                          sizeof m->status_line);
            m->status_line[sizeof m->status_line - 1] = 0;
            resolved[sizeof resolved - 1] = 0;
            // On failure the slot keeps its path, and the status line keeps whatever the callback
            // wrote there.
            if (!ok) return;
            path = resolved;
        } else {
            launcher_copy_text(m->status_line, sizeof m->status_line, SBI_FIRST);
            return;
        }
    }
    if (path && std::strlen(path) > 511) return;  // refused, not cut into another name
    launcher_copy_text(m->disc_override[slot], 512, path);
    // Only the current disc is loaded at once; other slots just remember their path until
    // launcher_disc_select.
    if (slot == m->current_disc) {
        char p[512];
        launcher_copy_text(p, sizeof p, launcher_disc_path(m, slot));
        rom_select(m, p);
    }
}

// Fills empty slots by renumbering the path of the first disc that is present, and returns how
// many it filled.
int launcher_discs_autolocate(LauncherModel* m) {
    if (!m || m->disc_count <= 1 || !m->discs) return 0;
    int k = -1;
    for (int i = 0; i < m->disc_count && k < 0; ++i)
        if (launcher_disc_present(m, i)) k = i;
    if (k < 0) return 0;
    static const char* const k_tokens[] = {"disc", "cd"};
    static const char* const k_seps[] = {" ", ""};
    int filled = 0;
    for (int j = 0; j < m->disc_count; ++j) {
        if (j == k || launcher_disc_present(m, j)) continue;
        const int nk = launcher_disc_number(m, k), nj = launcher_disc_number(m, j);
        // With equal numbers the renamed path would be the template itself, and both slots would
        // get the same disc.
        if (nj == nk) continue;
        char tmpl[512];
        launcher_copy_text(tmpl, sizeof tmpl, launcher_disc_path(m, k));
        for (const char* token : k_tokens) {
            // Once a candidate was accepted the slot counts as present, so "cd" is not tried after
            // "disc" succeeded. The order is "disc 1", "disc1", "cd 1", "cd1".
            if (launcher_disc_present(m, j)) break;
            for (const char* sep : k_seps) {
                char cand[512];
                if (!replace_disc_number(tmpl, token, sep, nk, nj, cand)) continue;
                // A renumbered name is only a guess until the file is found to exist.
                if (!launcher_file_present(cand)) continue;
                launcher_disc_set_path(m, j, cand);
                ++filled;
                break;
            }
        }
    }
    return filled;
}

// ---- BIOS ----

void bios_verify(LauncherModel* m) {
    if (!m) return;
    clear_state(m);
    check_current(m);
}

// Stores the path first and checks it afterwards, so it is kept and written out even if the check
// fails. bios_select checks before it stores.
void bios_path_set(LauncherModel* m, const char* path) {
    if (!m) return;
    if (path && std::strlen(path) > 511) return;
    launcher_real_or_same(path, m->settings.bios_path);
    clear_pending(m);
    clear_state(m);
    check_current(m);
    media_paths_write(m);
}

// Checks a candidate and then takes one of three ways: accept and save it, hold it as pending
// until a rebuild, or reject it and keep the current path. A null path selects OpenBIOS.
void bios_select(LauncherModel* m, const char* path) {
    if (!m) return;
    if (path && std::strlen(path) > 511) return;
    char cand[512];
    launcher_real_or_same(path, cand);
    if (std::strcmp(cand, m->settings.bios_path) == 0) return;
    const LauncherDescriptor* d = m->descriptor;
    BiosCheck rec;
    const int r = run_check(m, cand, &rec);
    bool pending = false;
    if (r < 0) {
        launcher_copy_text(m->settings.bios_path, 512, cand);
    } else if (r == 0) {
        // After a failed callback the record can't be relied on, so message and flags are
        // overwritten. A named file then becomes pending, while an empty path is still accepted.
        launcher_copy_text(rec.message, sizeof rec.message, "BIOS verification failed.");
        rec.usable = 0;
        rec.needs_prepare = cand[0] ? 1 : 0;
        if (cand[0])
            pending = true;
        else
            m->settings.bios_path[0] = 0;
    } else if (!cand[0]) {
        m->settings.bios_path[0] = 0;
    } else if (rec.usable && !rec.needs_prepare) {
        launcher_copy_text(m->settings.bios_path, 512, cand);
    } else if (rec.needs_prepare) {
        pending = true;
    } else {
        // Returns before anything is stored, so the current BIOS stays selected and only the
        // message and the rejected flag change.
        set_message(m, rec.message[0] ? rec.message : "That file is not a usable BIOS.");
        m->bios_rejected = 1;
        return;
    }
    if (pending) {
        launcher_copy_text(m->bios_pending, sizeof m->bios_pending, cand);
        set_message(m, rec.message[0] ? rec.message : BIOS_NOT_BUILT);
        // Outside the wizard the current path stays in use, and the switch prompt opens with the
        // candidate in bios_pending.
        if (!m->setup_wizard) {
            m->bios_switch_open = 1;
            return;
        }
        // Saved only once: going from A to B and then to C in the wizard keeps A as the previous
        // path. The chosen file takes effect in the model, but this branch returns without calling
        // media_paths_write.
        if (!m->bios_previous_saved)
            launcher_copy_text(m->bios_previous, sizeof m->bios_previous, m->settings.bios_path);
        launcher_copy_text(m->settings.bios_path, 512, cand);
        m->bios_previous_saved = 1;
        char kept[256];
        // bios_verify clears the message, so the text is copied and put back if the new check has
        // nothing to say.
        launcher_copy_text(kept, sizeof kept, m->bios_message);
        bios_verify(m);
        if (!m->bios_message[0]) set_message(m, kept);
        return;
    }
    (void)d;
    // Reached only for accepted choices: older pending state is dropped, the verdict is rebuilt
    // for the new path, and then the paths are written.
    clear_pending(m);
    bios_verify(m);
    media_paths_write(m);
}

// Drops the pending file and returns to the setup wizard if the prompt was opened from there. The
// new check replaces the candidate's message with that of the BIOS in use.
void launcher_bios_switch_dismiss(LauncherModel* m) {
    if (!m) return;
    m->bios_switch_open = 0;
    m->bios_pending[0] = 0;
    if (m->return_to_setup) {
        m->return_to_setup = 0;
        m->setup_wizard = 1;
    }
    bios_verify(m);
}

void launcher_bios_use_openbios(LauncherModel* m) {
    if (!m) return;
    m->bios_prompt_open = 0;
    // Null becomes an empty candidate. If the path is already empty, bios_select returns at once
    // and only the prompt closes.
    bios_select(m, nullptr);
}

void launcher_bios_prompt_open(LauncherModel* m) {
    if (m) m->bios_prompt_open = 1;
}

void launcher_bios_prompt_close(LauncherModel* m) {
    if (m) m->bios_prompt_open = 0;
}
