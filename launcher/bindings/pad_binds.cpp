// The gamepad mapping store: a [mapping] default profile, 16 per-pad
// profiles keyed by SDL joystick GUID, and [gamepads] display names, for
// one console spec per store. Every change rewrites the whole file; lines
// outside the store's own sections are carried over byte for byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_names.h"
#include "launcher/bindings/binds_stores.h"

namespace {

// Static storage starts zeroed, and a null spec marks a free slot. A store belongs to one spec
// pointer, so two equal specs at different addresses would take two slots.
PadBindsStore s_stores[VUI_PAD_MAX_STORES];

// The reader, the renderer and the marker search share this limit, so they agree on which lines
// count.
constexpr size_t k_line_max = 255;
// The longest GUID a profile holds. SDL writes 32 hex digits; a longer one
// cut to fit could read as another pad's, so it is refused instead.
constexpr size_t k_guid_max = sizeof(PadProfile::guid) - 1;
// Refusals printed in full per read; the rest are counted in one line.
constexpr int k_refusals_shown = 10;

// Forces the spec's count into 0 to PAD_BINDS_MAX_INPUTS, the size of the value arrays; loops over
// inputs rely on it to stay inside them.
int spec_inputs(const PadBindsSpec* spec) {
    const int n = spec->input_count;
    return n < 0 ? 0 : n > PAD_BINDS_MAX_INPUTS ? PAD_BINDS_MAX_INPUTS : n;
}

// Gives "" and never null when there is no default, so callers can compare or copy the result
// directly.
const char* spec_default(const PadBindsSpec* spec, int i) {
    const char* d = spec->default_names && i < spec_inputs(spec) ? spec->default_names[i] : nullptr;
    return d ? d : "";
}

// Fills every row, also those past the spec's input count, which become empty.
void fill_defaults(const PadBindsSpec* spec, char (*values)[48]) {
    for (int i = 0; i < PAD_BINDS_MAX_INPUTS; ++i) binds_copy(values[i], 48, spec_default(spec, i));
}

// Takes a long so that a strtol result is limited before it is narrowed to int.
int clamp100(long v) { return v < 0 ? 0 : v > 100 ? 100 : int(v); }

PadProfile* find_profile(PadBindsStore* s, const char* guid) {
    if (!guid || !*guid) return nullptr;
    for (PadProfile& p : s->profiles)
        if (p.used && !strcmp(p.guid, guid)) return &p;
    return nullptr;
}

// Returns the pad's profile, or sets up the first free one. The result is null if the GUID is
// refused or all slots are taken, so callers must check it. Nothing is written to disk here.
PadProfile* claim_profile(PadBindsStore* s, const char* guid) {
    if (PadProfile* p = find_profile(s, guid)) return p;
    if (!binds_guid_ok(guid) || strlen(guid) > k_guid_max) return nullptr;
    for (PadProfile& p : s->profiles) {
        if (p.used) continue;
        memset(&p, 0, sizeof p);
        p.used = 1;
        p.deadzone = clamp100(long(s->spec->default_deadzone));
        binds_copy(p.guid, sizeof p.guid, guid);
        fill_defaults(s->spec, p.values);
        // A new profile copies the shared mapping as it stands now, and an empty shared value
        // leaves the spec default. Later changes to the shared mapping don't reach a profile that
        // already exists.
        for (int i = 0; i < PAD_BINDS_MAX_INPUTS; ++i)
            if (s->mapping[i][0]) binds_copy(p.values[i], 48, s->mapping[i]);
        return &p;
    }
    return nullptr;
}

// Stores one "input = value" pair in the given rows. A key that matches no input name is ignored.
void set_value(const PadBindsSpec* spec, const char* key_in, const char* value_in, char (*values)[48]) {
    char key[32];
    binds_copy(key, sizeof key, key_in);
    binds_lower(key);
    int index = -1;
    for (int i = 0; i < spec_inputs(spec); ++i)
        if (spec->input_names[i] && !strcmp(key, spec->input_names[i])) {
            index = i;
            break;
        }
    if (index < 0) return;
    std::string v(value_in, strnlen(value_in, 47));
    // Only the first name of a list is kept: "a,b" is stored as "a".
    const size_t comma = v.find(',');
    if (comma != std::string::npos) v.resize(comma);
    // Control bytes become blanks before the trim, so what is stored reads
    // back the same from the written line.
    char clean[48];
    binds_copy_clean(clean, sizeof clean, v.c_str());
    binds_lower(clean);
    // Unbound is held as an empty string; pad_binds_render turns it back into "none".
    if (!strcmp(clean, "none") || !strcmp(clean, "disabled")) clean[0] = 0;
    binds_copy(values[index], 48, clean);
}

int key_width(const PadBindsSpec* spec) {
    if (spec->key_width >= 1) return spec->key_width;
    // 11 is the length of "name_custom", the longest fixed key in a profile section, so the equals
    // signs line up unless an input name is longer.
    size_t w = 11;
    for (int i = 0; i < spec_inputs(spec); ++i)
        if (spec->input_names[i] && strlen(spec->input_names[i]) > w) w = strlen(spec->input_names[i]);
    return int(w);
}

// The section name of a header line (up to "]", 95 characters, lower case).
std::string section_of(const char* line) {
    std::string name;
    for (const char* c = line + 1; *c && *c != ']' && name.size() < 95; ++c)
        name += (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
    return name;
}

// Decides which sections pad_binds_render drops and writes anew. Any name that starts with
// "mapping." counts, even if the reader refused its GUID.
bool own_section(const std::string& name) {
    return name == "gamepads" || name == "mapping" || name.compare(0, 8, "mapping.") == 0;
}

bool has_marker(const PadBindsSpec* spec, const std::string& text) {
    for (const std::string& raw : binds_split_lines(text, 0)) {
        // The scan looks at a line's first 255 characters.
        const char* c = raw.c_str();
        while (binds_is_space(*c)) ++c;
        // The prefix list ends with a null entry. The list itself must not be null; pad_binds_open
        // checks that before calling.
        for (const char* const* m = spec->marker_prefixes; *m; ++m)
            if (strncmp(c, *m, strlen(*m)) == 0 && size_t(c - raw.c_str()) + strlen(*m) <= k_line_max) return true;
    }
    return false;
}

// Reads the file again before each write, so that foreign lines come from its present content and
// not from the time of opening. If the file can't be read, nothing is written and the change stays
// in memory.
bool write_store(PadBindsStore* s) {
    std::string existing;
    if (binds_file_read(s->path, &existing) == BINDS_READ_FAILED) return false;
    return binds_file_write(s->path, pad_binds_render(s, existing));
}

PadBindsStore* bind_store(const PadBindsSpec* spec) {
    if (!spec) return nullptr;
    // The search for an existing store must finish before a free slot is taken, or a spec could
    // end up with a second store.
    for (PadBindsStore& s : s_stores)
        if (s.spec == spec) return &s;
    for (PadBindsStore& s : s_stores)
        if (!s.spec) {
            memset(&s, 0, sizeof s);
            s.spec = spec;
            return &s;
        }
    fprintf(stderr, "[pad_binds] no free store for spec %p \xE2\x80\x94 raise VUI_PAD_MAX_STORES\n",
            static_cast<const void*>(spec));
    return nullptr;
}

bool input_ok(const PadBindsStore* s, int input) { return input >= 0 && input < spec_inputs(s->spec); }

}  // namespace

// Resets the shared mapping and all profiles before reading, so nothing from an earlier parse
// remains. Null text therefore leaves the store on the spec's defaults.
void pad_binds_parse(PadBindsStore* s, const char* text, size_t size) {
    fill_defaults(s->spec, s->mapping);
    memset(s->profiles, 0, sizeof s->profiles);
    if (!text) return;
    std::string section;
    PadProfile* current = nullptr;
    const char* file = s->path[0] ? s->path : "input.ini";
    int line_no = 0, refused = 0;
    // Counts a refusal and prints the first ten. With 13 refused GUIDs there are ten messages,
    // then one line at the end reporting 3 more.
    auto too_long = [&](size_t length) {
        if (length <= k_guid_max) return false;
        if (++refused <= k_refusals_shown)
            fprintf(stderr, "[pad_binds] %s:%d: pad GUID of %zu characters is longer than %zu; refused\n", file,
                    line_no, length, k_guid_max);
        return true;
    };
    // Over-long lines are skipped here rather than by the split, so that
    // the line numbers in messages stay those of the file.
    for (std::string& line : binds_split_lines(std::string(text, size), 0)) {
        ++line_no;
        if (line.size() > k_line_max) continue;
        while (!line.empty() && binds_is_space(line.back())) line.pop_back();
        size_t a = 0;
        while (a < line.size() && binds_is_space(line[a])) ++a;
        const char* c = line.c_str() + a;
        if (!*c || *c == '#' || *c == ';') continue;
        if (*c == '[') {
            section = section_of(c);
            // Stays null if the GUID is refused or no slot is free. The lines of that section are
            // then skipped instead of going to the profile before it.
            current = nullptr;
            if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0 &&
                !too_long(strlen(section.c_str() + 8)))
                current = claim_profile(s, section.c_str() + 8);
            continue;
        }
        const char* eq = strchr(c, '=');
        if (!eq) continue;
        std::string key(c, size_t(eq - c));
        while (!key.empty() && binds_is_space(key.back())) key.pop_back();
        const char* value = eq + 1;
        while (*value == ' ' || *value == '\t') ++value;
        if (section == "mapping") {
            set_value(s->spec, key.c_str(), value, s->mapping);
        } else if (section.size() > 8 && section.compare(0, 8, "mapping.") == 0) {
            if (!current) continue;
            char k[32];
            binds_copy(k, sizeof k, key.c_str());
            binds_lower(k);
            if (!strcmp(k, "deadzone"))
                current->deadzone = clamp100(strtol(value, nullptr, 10));
            else if (!strcmp(k, "name_custom"))
                current->name_custom = strtol(value, nullptr, 10) != 0;
            else if (!strcmp(k, "name")) {
                // A name already set is kept, while the [gamepads] branch below overwrites. So a
                // name from [gamepads] wins whichever section comes first.
                if (!current->name[0]) binds_copy_clean(current->name, sizeof current->name, value);
            } else
                set_value(s->spec, key.c_str(), value, current->values);
        } else if (section == "gamepads") {
            if (too_long(strlen(key.c_str()))) continue;
            char guid[sizeof(PadProfile::guid)];
            binds_copy(guid, sizeof guid, key.c_str());
            // Section names are lowered by section_of, so the GUID must be lowered here too, or
            // one pad could get two profiles.
            binds_lower(guid);
            if (!guid[0]) continue;
            // A name line is enough to create a profile, even if the file has no mapping section
            // for that pad.
            if (PadProfile* p = claim_profile(s, guid)) binds_copy_clean(p->name, sizeof p->name, value);
        }
    }
    if (refused > k_refusals_shown)
        fprintf(stderr, "[pad_binds] %s: %d more over-long pad GUIDs refused\n", file, refused - k_refusals_shown);
}

// Within the range the spec gives, resets an input that took over another input's default while
// that other input still holds it. With defaults a and b, the values b, b become a, b; the swap b,
// a is left alone because neither input still has its own default. Returns whether anything
// changed, so the caller knows to write.
bool pad_binds_dedupe(const PadBindsSpec* spec, char (*values)[48]) {
    int start = spec->dedupe_start < 0 ? 0 : spec->dedupe_start;
    int end = start + (spec->dedupe_len < 0 ? 0 : spec->dedupe_len);
    if (end > spec_inputs(spec)) end = spec_inputs(spec);
    bool changed = false;
    for (int i = start; i < end; ++i) {
        // Unbound inputs and those on their own default are never changed.
        if (!values[i][0] || !strcmp(values[i], spec_default(spec, i))) continue;
        for (int j = start; j < end; ++j) {
            if (j == i) continue;
            const char* dj = spec_default(spec, j);
            if (*dj && !strcmp(values[i], dj) && !strcmp(values[j], dj)) {
                binds_copy(values[i], 48, spec_default(spec, i));
                changed = true;
                break;
            }
        }
    }
    return changed;
}

// Builds the new file text: foreign lines first, in their old order, then the store's own sections
// from memory. Only the text is made here; the callers write it.
std::string pad_binds_render(const PadBindsStore* s, const std::string& existing) {
    const PadBindsSpec* spec = s->spec;
    const int width = key_width(spec);
    std::string out;
    bool skipping = false, copied = false;
    // Empty lines vanish; every other foreign line is kept whole.
    for (const std::string& line : binds_split_lines(existing, 0)) {
        if (line.empty()) continue;
        size_t a = 0;
        while (a < line.size() && binds_is_space(line[a])) ++a;
        // A line the reader skips as over-long switches no section here either.
        if (a < line.size() && line[a] == '[' && line.size() <= k_line_max) {
            // The state holds from one header to the next. An own header starts the dropping of
            // lines, and a foreign one ends it and is copied itself.
            skipping = own_section(section_of(line.c_str() + a));
            if (skipping) continue;
        }
        if (skipping) continue;
        out += line;
        out += '\n';
        copied = true;
    }
    // Once written, the header comes back as foreign lines on the next render. Adding it only when
    // nothing was copied keeps it from piling up.
    if (!copied && spec->header_text) out += spec->header_text;
    std::string names;
    // Names go only into [gamepads]; the profile sections below don't repeat them.
    for (const PadProfile& p : s->profiles)
        if (p.used && p.name[0]) names += std::string(p.guid) + " = " + p.name + "\n";
    if (!names.empty()) out += "[gamepads]\n" + names + "\n";
    char buf[160];
    // Every input gets a line, and an empty one says "none". Without that line the next read would
    // leave the default in place and the unbinding would be lost.
    auto values_block = [&](const char (*values)[48]) {
        for (int i = 0; i < spec_inputs(spec); ++i) {
            snprintf(buf, sizeof buf, "%-*s = %s\n", width, spec->input_names[i], values[i][0] ? values[i] : "none");
            out += buf;
        }
    };
    out += "[mapping]\n";
    values_block(s->mapping);
    out += "\n";
    for (const PadProfile& p : s->profiles) {
        if (!p.used) continue;
        out += "[mapping.";
        out += p.guid;
        out += "]\n";
        snprintf(buf, sizeof buf, "%-*s = %d\n", width, "deadzone", clamp100(p.deadzone));
        out += buf;
        snprintf(buf, sizeof buf, "%-*s = %d\n", width, "name_custom", p.name_custom ? 1 : 0);
        out += buf;
        values_block(p.values);
        out += "\n";
    }
    return out;
}

// The calls that take a spec and a path get their store here. A loaded store with the same path is
// returned without touching the disk. Another path, or a null one, reads the file and replaces
// what the store held.
PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* s = bind_store(spec);
    if (!s) return nullptr;
    if (s->loaded && path && s->path[0] && !strcmp(s->path, path)) return s;
    binds_copy(s->path, sizeof s->path, path ? path : "input.ini");
    std::string text;
    const BindsRead r = binds_file_read(s->path, &text);
    pad_binds_parse(s, r == BINDS_READ_OK ? text.data() : nullptr, text.size());
    bool changed = pad_binds_dedupe(spec, s->mapping);
    // The call stands left of the "or" so that it runs for each profile; the other way round, the
    // first change would stop the rest from being checked.
    for (PadProfile& p : s->profiles)
        if (p.used) changed = pad_binds_dedupe(spec, p.values) || changed;
    bool write = false;
    if (r == BINDS_READ_MISSING)
        write = true;
    else if (r == BINDS_READ_OK)
        write = changed || (spec->marker_prefixes && *spec->marker_prefixes && !has_marker(spec, text));
    // An unreadable file is never replaced: the store runs on defaults.
    if (write) binds_file_write(s->path, pad_binds_render(s, text));
    // Set after a failed read too, so later calls with the same path go on with the defaults in
    // memory instead of reading again.
    s->loaded = 1;
    return s;
}

// Clearing the flag defeats the early return in pad_binds_open, so the file is read even if the
// path is the same. Changes held only in memory are lost.
PadBindsStore* pad_binds_reload(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* s = bind_store(spec);
    if (!s) return nullptr;
    s->loaded = 0;
    return pad_binds_open(spec, path);
}

// Looks in the pad's profile, then the shared mapping, then the spec default, and takes the first
// that isn't empty. A null or unknown GUID simply starts at the shared mapping.
void pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int input, char* out, int cap) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!out || cap <= 0) return;
    out[0] = 0;
    const char* text = "(unbound)";
    if (s && input_ok(s, input)) {
        const PadProfile* p = find_profile(s, guid);
        if (p && p->values[input][0])
            text = p->values[input];
        else if (s->mapping[input][0])
            text = s->mapping[input];
        else if (*spec_default(spec, input))
            text = spec_default(spec, input);
    }
    binds_copy(out, size_t(cap), text);
}

// Kind 1 stores a button name and kind 2 an axis with its sign; any other kind stores an empty
// value, which unbinds the input. A pad without a profile gets one first.
void pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int input, int kind, int code,
                   int direction) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s || !guid || !*guid || !input_ok(s, input)) return;
    PadProfile* p = claim_profile(s, guid);
    if (!p) return;
    char value[48] = "";
    if (kind == 1) {
        binds_copy(value, sizeof value, binds_sdl_pad_button_name(code));
    } else if (kind == 2) {
        const char* axis = binds_sdl_pad_axis_name(code);
        // A direction of 0 or more gives "+". An axis code without a name and direction 0 is
        // stored as "axis+".
        snprintf(value, 32, "%s%c", *axis ? axis : "axis", direction < 0 ? '-' : '+');
    }
    binds_copy(p->values[input], 48, value);
    write_store(s);
}

void pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s || !guid || !*guid) return;
    PadProfile* p = claim_profile(s, guid);
    if (!p) return;
    // Goes back to the spec's defaults and not to the shared mapping. The pad's name and deadzone
    // are kept.
    fill_defaults(spec, p->values);
    write_store(s);
}

void pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                        int deadzone) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s || !guid || !*guid) return;
    PadProfile* p = claim_profile(s, guid);
    if (!p) return;
    // A name the user chose is kept: the new one is taken only if the profile isn't marked custom
    // or has no name yet.
    if (binds_is_name(name) && (!p->name_custom || !p->name[0])) binds_copy_clean(p->name, sizeof p->name, name);
    // A negative deadzone means keep the present one, unlike in pad_binds_profile_save, where it
    // selects the spec default.
    if (deadzone >= 0) p->deadzone = deadzone > 100 ? 100 : deadzone;
    write_store(s);
}

// Sets the name flag and deadzone as given, while a null or empty name keeps the old one. The
// bindings aren't touched, though a new profile gets its starting values.
void pad_binds_profile_save(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                            int name_custom, int deadzone) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s || !guid || !*guid) return;
    PadProfile* p = claim_profile(s, guid);
    if (!p) return;
    if (name && *name) binds_copy_clean(p->name, sizeof p->name, name);
    p->name_custom = name_custom != 0;
    p->deadzone = clamp100(deadzone < 0 ? long(spec->default_deadzone) : deadzone);
    write_store(s);
}

void pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid, const char* name) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s || !guid || !*guid || !name || !*name) return;
    PadProfile* p = claim_profile(s, guid);
    if (!p) return;
    binds_copy_clean(p->name, sizeof p->name, name);
    // The mark stops pad_binds_remember from replacing this name later.
    p->name_custom = 1;
    write_store(s);
}

void pad_binds_forget(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s) return;
    // Looks up without claiming, so an unknown pad isn't given a slot just to be removed, and the
    // file isn't rewritten.
    PadProfile* p = find_profile(s, guid);
    if (!p) return;
    // Zeroing also clears the used mark. The slot is free again, and the write below leaves the
    // pad out of the file.
    memset(p, 0, sizeof *p);
    write_store(s);
}

int pad_binds_known_count(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s) return 0;
    int n = 0;
    for (const PadProfile& p : s->profiles) n += p.used ? 1 : 0;
    return n;
}

// The index counts used profiles and not slots, so it runs from 0 to pad_binds_known_count less
// one even with gaps. Returns 0 past the end. Forgetting a pad moves the later ones down.
int pad_binds_known_get(const PadBindsSpec* spec, const char* path, int index, char* guid, int guid_cap,
                        char* name, int name_cap) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!s || index < 0) return 0;
    for (const PadProfile& p : s->profiles) {
        // The index is lowered only for used slots, as the left test ends the check for free ones.
        // With index 2, two used profiles are passed over and the third is returned.
        if (!p.used || index-- > 0) continue;
        if (guid && guid_cap > 0) binds_copy(guid, size_t(guid_cap), p.guid);
        if (name && name_cap > 0) {
            // Without a usable name the caller gets one made from the GUID, or "Controller" if the
            // GUID has fewer than eight characters. The profile itself isn't changed.
            if (binds_is_name(p.name))
                binds_copy(name, size_t(name_cap), p.name);
            else if (strlen(p.guid) >= 8)
                binds_fallback_pad_name(p.guid, name, size_t(name_cap));
            else
                binds_copy(name, size_t(name_cap), "Controller");
        }
        return 1;
    }
    return 0;
}

// Gives the stored name as it is, without the fallbacks of pad_binds_known_get; an unknown pad
// gives an empty string.
void pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* out, int cap) {
    PadBindsStore* s = pad_binds_open(spec, path);
    if (!out || cap <= 0) return;
    out[0] = 0;
    if (!s) return;
    if (const PadProfile* p = find_profile(s, guid)) binds_copy(out, size_t(cap), p->name);
}

int pad_binds_name_custom(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* s = pad_binds_open(spec, path);
    const PadProfile* p = s ? find_profile(s, guid) : nullptr;
    return p && p->name_custom ? 1 : 0;
}

// A pad without a profile gets the spec's default deadzone, and a null spec gives 0. Asking
// doesn't create a profile.
int pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid) {
    PadBindsStore* s = pad_binds_open(spec, path);
    const PadProfile* p = s ? find_profile(s, guid) : nullptr;
    if (p) return clamp100(p->deadzone);
    return spec ? clamp100(long(spec->default_deadzone)) : 0;
}

// Puts file in the directory of base: "cfg/a.ini" and "pads.ini" give "cfg/pads.ini". Without a
// "/" in base the result is file alone.
void path_beside(const char* base, const char* file, char* out, int cap) {
    if (!out || cap <= 0) return;
    out[0] = 0;
    if (!file || !*file) return;
    const char* slash = base ? strrchr(base, '/') : nullptr;
    if (!slash) {
        binds_copy(out, size_t(cap), file);
        return;
    }
    size_t dir = size_t(slash - base) + 1;
    // One byte is kept for the closing zero, and what doesn't fit is cut. With cap 8, "cfg/" takes
    // 4 bytes and leaves room for 3, giving "cfg/pad".
    if (dir > size_t(cap) - 1) dir = size_t(cap) - 1;
    memcpy(out, base, dir);
    out[dir] = 0;
    size_t room = size_t(cap) - 1 - dir;
    size_t n = strlen(file);
    if (n > room) n = room;
    memcpy(out + dir, file, n);
    out[dir + n] = 0;
}

// Clears the specs too, so all slots are free again and the next open reads its file. A store
// pointer obtained earlier then points to an empty store.
void pad_binds_forget_all_stores() { memset(s_stores, 0, sizeof s_stores); }
