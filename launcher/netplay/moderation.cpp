// The moderation list: moderation.ini reader and writer, lookups, changes
// and the blocked-id push to the lobby server.
#include "launcher/netplay/moderation.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/util/file_io.h"
#include "launcher/launcher_model.h"

namespace {

// Keeps the user's ignored and blocked players in one static list, backed by moderation.ini.
// moderation_load resets the list and fills it line by line through parse_line; moderation_set
// changes it in memory and rewrites the whole file. Lookups scan the list, and
// moderation_push_blocked, run repeatedly, sends the blocked ids when they differ from the last
// send. Loading has to come first, because moderation_save refuses to write until then. A failed
// save leaves its reason in the list, and the next push moves it to the status line.
constexpr size_t LINE_BUFFER = 512;
constexpr uint64_t MAX_FILE = 16u << 20;
// Every id of a full list with a separator after each: the push never cuts
// the list short.
constexpr size_t PUSH_BUFFER = MODERATION_CAPACITY * sizeof(ModerationEntry::id);

const char k_header[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
// Stops the build when the block's text changes length; an intended edit must update this number
// too.
static_assert(sizeof k_header - 1 == 561, "the file's comment block is 561 bytes");

// Entries 0 to count - 1 are in use, without gaps. The path is fixed by moderation_load and reused
// by each save.
struct ModerationList {
    ModerationEntry entries[MODERATION_CAPACITY];
    int count;
    bool loaded;
    char path[1024];
    char save_error[160];  // the last failed save, until shown
};
ModerationList s_list;

// While sent is false, the next connected push goes out even if the list is empty or unchanged.
struct PushState {
    bool sent;
    char last[PUSH_BUFFER];
};
PushState s_push;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// An id the reader would give back unchanged: it is the text before the
// line's first '=', trimmed, and a line starting with '[', '#' or ';' is
// not an entry at all. A cut id would match a stranger.
bool id_storable(const char* id) {
    const size_t n = std::strlen(id);
    // An id of 40 bytes or more would lose its end in the entry's field, so it is refused instead
    // of cut.
    if (n == 0 || n >= sizeof(ModerationEntry::id)) return false;
    if (id[0] == '[' || id[0] == '#' || id[0] == ';' || id[0] == ' ' || id[0] == '\t') return false;
    if (id[n - 1] == ' ' || id[n - 1] == '\t') return false;
    for (const char* p = id; *p; ++p)
        if (is_control(static_cast<unsigned char>(*p)) || *p == '=') return false;
    return true;
}

// A label as one line of the file: control bytes become spaces.
void copy_label(char (&dst)[64], const char* src) {
    std::snprintf(dst, sizeof dst, "%s", src ? src : "");
    for (char* p = dst; *p; ++p)
        if (is_control(static_cast<unsigned char>(*p))) *p = ' ';
}

// Returns the first match. parse_line does not look for duplicates, so a file can hold the same id
// twice, and the earlier entry then decides.
int find(const char* id) {
    for (int i = 0; i < s_list.count; ++i)
        if (std::strcmp(s_list.entries[i].id, id) == 0) return i;
    return -1;
}

// Edits the buffer in place. In an [ignored] section, " ab12 = Bob = x" gives the id "ab12" and
// the label "Bob = x", since only the first '=' splits. A line without '=' is an id with an empty
// label.
void parse_line(char* raw, int* section) {
    char* line = moderation_trim(raw);
    if (!*line || *line == '#' || *line == ';') return;
    if (*line == '[') {
        *section = std::strcmp(line, "[ignored]") == 0   ? MODERATION_IGNORED
                   : std::strcmp(line, "[blocked]") == 0 ? MODERATION_BLOCKED
                                                         : 0;
        return;
    }
    // Section 0 means no header yet or an unknown one; lines there are passed over until a known
    // header follows.
    if (*section == 0 || s_list.count >= MODERATION_CAPACITY) return;
    char* eq = std::strchr(line, '=');
    const char* label = "";
    if (eq) {
        *eq = 0;
        label = moderation_trim(eq + 1);
    }
    const char* id = moderation_trim(line);
    if (!id_storable(id)) return;
    // The count grows only after the id has passed the check, so a refused line leaves no empty
    // entry.
    ModerationEntry& e = s_list.entries[s_list.count++];
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.id, sizeof e.id, "%s", id);
    copy_label(e.label, label);
    e.kind = *section;
}

}  // namespace

// Returns a pointer into the caller's buffer, possibly past its start, so the result is valid only
// as long as that buffer and must not be freed itself. Null comes back as null.
char* moderation_trim(char* text) {
    if (!text) return text;
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = std::strlen(text);
    while (n && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = 0;
    return text;
}

void moderation_load(const char* dir) {
    // Also drops the save error of an earlier load. The loaded flag is set before the file is
    // opened, so a first start without a file can still save later.
    std::memset(&s_list, 0, sizeof s_list);
    s_list.loaded = true;
    std::snprintf(s_list.path, sizeof s_list.path, "%s/moderation.ini", dir && *dir ? dir : ".");
    FILE* f = file_fopen_regular(s_list.path, MAX_FILE, nullptr, nullptr, 0);
    if (!f) return;
    char line[LINE_BUFFER];
    int section = 0;
    bool tail = false;  // the rest of a line longer than the buffer is no line of its own
    while (s_list.count < MODERATION_CAPACITY && std::fgets(line, sizeof line, f)) {
        // Must be read before parse_line, which trims the newline away in place. A line of 1200
        // bytes arrives as pieces of 511, 511 and 178 bytes, and only the first is parsed.
        const bool whole = std::strchr(line, '\n') != nullptr;
        if (!tail) parse_line(line, &section);
        tail = !whole;
    }
    std::fclose(f);
}

int moderation_save() {
    if (!s_list.loaded) return -1;
    std::string text(k_header, sizeof k_header - 1);
    static const char* const k_names[3] = {nullptr, "ignored", "blocked"};
    // One pass per kind groups the entries under their headers, and a kind without entries gets no
    // header. Order within a kind is kept, but after a reload all ignored entries precede the
    // blocked ones.
    for (int kind = MODERATION_IGNORED; kind <= MODERATION_BLOCKED; ++kind) {
        bool any = false;
        for (int i = 0; i < s_list.count; ++i) {
            const ModerationEntry& e = s_list.entries[i];
            if (e.kind != kind) continue;
            if (!any) text += std::string("\n[") + k_names[kind] + "]\n";
            any = true;
            char label[64];
            copy_label(label, e.label);
            text += std::string(e.id) + " = " + label + "\n";
        }
    }
    char why[128] = {};
    // A true result is success. On failure the change stays in memory, and the next successful
    // save writes it.
    if (file_write_atomic(s_list.path, text.data(), text.size(), why, sizeof why)) return 0;
    std::snprintf(s_list.save_error, sizeof s_list.save_error, "Could not save moderation.ini: %s", why);
    return -1;
}

// Four cases: update a listed id, remove it, do nothing, or append. Doing nothing, for an unlisted
// id with kind 0 or a full list, returns early and so skips the save.
void moderation_set(const char* id, const char* label, int kind) {
    if (!id || !id_storable(id) || kind < 0 || kind > MODERATION_BLOCKED) return;
    const int at = find(id);
    if (at >= 0 && kind != 0) {
        ModerationEntry& e = s_list.entries[at];
        // A null or empty label keeps the stored one, so a change of kind alone does not lose the
        // name.
        if (label && *label) copy_label(e.label, label);
        e.kind = kind;
    } else if (at >= 0) {
        // The last entry fills the gap: removing A from A, B, C leaves C, B. This also works when
        // the removed entry is the last one. Indexes given to moderation_get before a removal may
        // then name another player.
        s_list.entries[at] = s_list.entries[s_list.count - 1];
        s_list.count--;
    } else if (kind == 0 || s_list.count >= MODERATION_CAPACITY) {
        return;
    } else {
        ModerationEntry& e = s_list.entries[s_list.count++];
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.id, sizeof e.id, "%s", id);
        copy_label(e.label, label);
        e.kind = kind;
    }
    moderation_save();
}

int moderation_kind(const char* id) {
    if (!id || !*id) return 0;
    const int at = find(id);
    return at < 0 ? 0 : s_list.entries[at].kind;
}

bool moderation_is_listed(const char* id) { return moderation_kind(id) != 0; }
bool moderation_is_blocked(const char* id) { return moderation_kind(id) == MODERATION_BLOCKED; }
int moderation_count() { return s_list.count; }

int moderation_get(int index, char* id, size_t id_size, char* label, size_t label_size, int* kind) {
    if (index < 0 || index >= s_list.count) return 0;
    const ModerationEntry& e = s_list.entries[index];
    if (id && id_size) std::snprintf(id, id_size, "%s", e.id);
    if (label && label_size) std::snprintf(label, label_size, "%s", e.label);
    if (kind) *kind = e.kind;
    return 1;
}

// Passing a null buffer measures the length without the terminator; a result of size or more means
// the list was cut.
size_t moderation_blocked_ids(char* out, size_t size) {
    const bool write = out && size;
    if (write) out[0] = 0;
    size_t total = 0, used = 0;
    bool first = true, full = false;
    for (int i = 0; i < s_list.count; ++i) {
        const ModerationEntry& e = s_list.entries[i];
        if (e.kind != MODERATION_BLOCKED) continue;
        const size_t n = std::strlen(e.id);
        const size_t sep = first ? 0 : 1;
        total += sep + n;
        if (write && !full) {
            if (used + sep + n + 1 <= size) {
                if (sep) out[used++] = ';';
                std::memcpy(out + used, e.id, n);
                used += n;
                out[used] = 0;
            } else {
                // Once an id does not fit, later shorter ones are not written either, so the
                // output is a plain prefix of the list. With "aa", "bbbb", "c" and a size of 6 it
                // holds "aa", and the result is 9.
                full = true;
            }
        }
        first = false;
    }
    return total;
}

void moderation_push_blocked(LauncherModel* m) {
    if (!m) return;
    // Comes before the connection checks, so a failed save shows even offline. Clearing it
    // afterwards shows it once and leaves the status line free for other messages.
    if (s_list.save_error[0]) {
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", s_list.save_error);
        s_list.save_error[0] = 0;
    }
    if (!m->netplay_available || !m->netplay_ops || !m->netplay_ops->set_blocked_players) return;
    const LauncherNetplayOps* ops = m->netplay_ops;
    // 512 entries of 40 bytes make 20480 bytes, so the buffer is static rather than on the stack.
    static char s_ids[PUSH_BUFFER];
    moderation_blocked_ids(s_ids, sizeof s_ids);
    if (ops->is_connected && ops->is_connected(ops->user)) {
        // The frequent calls end here as long as the joined ids are unchanged. The comparison is
        // by text, so a new order from a removal also triggers a send.
        if (s_push.sent && std::strcmp(s_ids, s_push.last) == 0) return;
        s_push.sent = true;
        // Both buffers have the same size, so the whole block is copied, terminator included.
        std::memcpy(s_push.last, s_ids, sizeof s_push.last);
        ops->set_blocked_players(ops->user, s_ids);
        return;
    }
    // Offline the flag is dropped, so a new connection gets the full list again even when nothing
    // changed.
    s_push.sent = false;
}
