/*
 * Turns the raw fields of a port's descriptor into values the launcher can use directly: missing
 * texts become defaults and counts are forced into their ranges. The accessors accept a null
 * descriptor and change nothing. Some build on others, so the fast-forward maximum depends on the
 * minimum and the chord shortcut on the clamped shortcut count. The two path functions at the end
 * read the model instead.
 */
#include "launcher/launcher_descriptor.h"

#include "launcher/launcher_model.h"

namespace {

bool empty(const char* s) { return !s || !*s; }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Texts of different length fail at the shorter one's NUL, which matches no letter, so neither is
// read past its end.
bool text_ieq(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
        if (!*a) return true;
    }
}

bool descriptor_is_snes(const LauncherDescriptor* d) {
    return d && text_ieq(d->platform_name, "SUPER NINTENDO");
}

// Only a null title gets the default; an empty one is kept.
const char* descriptor_title(const LauncherDescriptor* d) {
    return d && d->title ? d->title : "Unknown Game";
}
const char* descriptor_subtitle(const LauncherDescriptor* d) { return d && d->subtitle ? d->subtitle : ""; }
const char* descriptor_media_noun(const LauncherDescriptor* d) {
    return d && d->media_noun ? d->media_noun : "ROM";
}
const char* descriptor_media_path_file(const LauncherDescriptor* d) {
    return d && !empty(d->media_path_file) ? d->media_path_file : "rom.cfg";
}
const char* descriptor_password_label(const LauncherDescriptor* d) {
    return d && !empty(d->password_label) ? d->password_label : "Password";
}

// 0 means not given, but other values are clamped: -3 gives 1 and 12 gives 8.
int descriptor_players(const LauncherDescriptor* d) {
    if (!d || d->players == 0) return 2;
    return clamp(d->players, 1, 8);
}
int descriptor_pak_count(const LauncherDescriptor* d) { return d ? clamp(d->pak_count, 0, 4) : 0; }
int descriptor_shortcut_count(const LauncherDescriptor* d) { return d ? clamp(d->shortcut_count, 0, 8) : 0; }
int descriptor_profile_count(const LauncherDescriptor* d) { return d ? clamp(d->profile_count, 0, 16) : 0; }

// Counting stops at the first entry without a path, so "a", "", "c" gives 1.
int descriptor_disc_count(const LauncherDescriptor* d) {
    if (!d || !d->discs) return 0;
    const int limit = clamp(d->disc_count, 0, 8);
    int n = 0;
    while (n < limit && !empty(d->discs[n].default_path)) ++n;
    return n;
}

int descriptor_password_save_size(const LauncherDescriptor* d) {
    return d && d->password_save_size > 0 ? d->password_save_size : 2048;
}
int descriptor_fast_forward_min(const LauncherDescriptor* d) {
    return d && d->fast_forward_min >= 1 ? d->fast_forward_min : 2;
}
// With a minimum of 4 and a maximum of 3 the result is 4, so the range is never reversed.
int descriptor_fast_forward_max(const LauncherDescriptor* d) {
    const int lo = descriptor_fast_forward_min(d);
    return d && d->fast_forward_max > lo ? d->fast_forward_max : lo;
}
// With three shortcuts, 3 becomes index 2 and 4 becomes -1.
int descriptor_chord_shortcut(const LauncherDescriptor* d) {
    if (!d) return -1;
    const int n = descriptor_shortcut_count(d);
    return d->chord_shortcut >= 1 && d->chord_shortcut <= n ? d->chord_shortcut - 1 : -1;
}

// An empty published path means the media path is used.
const char* launcher_launch_path(const LauncherModel* m) {
    if (!m) return "";
    return m->published_launch_path[0] ? m->published_launch_path : m->media_path;
}

const char* launcher_media_path(const LauncherModel* m) { return m ? m->media_path : ""; }
