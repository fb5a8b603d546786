// The three console layouts of the gamepad mapping store and their wrapper
// sets, which pass their PadBindsSpec and forward everything else unchanged.
#include <cstring>

#include "launcher/bindings/binds_internal.h"
#include "launcher/bindings/binds_stores.h"

namespace {

// Entries pair by position with k_psx_defaults, so inserting or moving a name here needs the same
// change there and in the count of 24 in PAD_SPEC_PSX.
const char* const k_psx_inputs[] = {"up",    "down",     "left",    "right",   "triangle", "circle",
                                    "cross", "square",   "l1",      "l2",      "r1",       "r2",
                                    "l3",    "r3",       "start",   "select",  "ls_up",    "ls_down",
                                    "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Default source for each input at the same index: triangle at 4 gets "y", cross at 6 gets "a".
// Stick directions carry a sign for the half of the axis they use, so ls_up is "lefty-" and
// ls_down "lefty+".
const char* const k_psx_defaults[] = {"dpup",       "dpdown",      "dpleft",       "dpright",       "y",
                                      "b",          "a",           "x",            "leftshoulder",  "lefttrigger",
                                      "rightshoulder", "righttrigger", "leftstick", "rightstick",    "start",
                                      "back",       "lefty-",      "lefty+",       "leftx-",        "leftx+",
                                      "righty-",    "righty+",     "rightx-",      "rightx+"};
// Both markers occur only in the eight stick inputs at the end of k_psx_inputs. The null entry
// closes the list and has to stay last.
const char* const k_psx_markers[] = {"ls_", "rs_", nullptr};
// Adjacent literals join into one string. Unlike the SNES and N64 headers, this one holds live INI
// lines as well as comments: it opens a [controller] section with three keys.
const char k_psx_header[] =
    "; PSXVarn input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

// The order matters twice: entries pair with k_snes_defaults, and the numbers in
// snes_pad_slot_index are positions in this list.
const char* const k_snes_inputs[] = {"up", "down", "left", "right", "select", "start",
                                     "a",  "b",    "x",    "y",     "l",      "r"};
// The face buttons are crossed: SNES a takes pad "b", b takes "a", x takes "y" and y takes "x".
// SDL names pad buttons by the Xbox layout, so this keeps each SNES button at its physical place.
const char* const k_snes_defaults[] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                       "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
// Comment lines only, so a file that starts with this text has no section open yet.
const char k_snes_header[] =
    "; orvik input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";

// The four C buttons and the four stick directions are separate inputs here, each with its own
// default at the same index in k_n64_defaults.
const char* const k_n64_inputs[] = {"a",         "b",          "z",          "start",    "dpad_up",   "dpad_down",
                                    "dpad_left", "dpad_right", "l",          "r",        "c_up",      "c_down",
                                    "c_left",    "c_right",    "stick_up",   "stick_down", "stick_left",
                                    "stick_right"};
// The C buttons sit on the right stick, so c_up at index 10 gets "righty-". The z default is
// written "lefttrigger+" with a sign, whereas the PSX table names the same trigger without one.
const char* const k_n64_defaults[] = {"a",       "b",       "lefttrigger+", "start",   "dpup",   "dpdown",
                                      "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                      "rightx-", "rightx+", "lefty-",       "lefty+",  "leftx-", "leftx+"};
// The three hex escapes are the UTF-8 bytes of a dash. A hex escape swallows every hex digit after
// it, so the space behind \x94 is needed to end it before any letter or digit.
const char k_n64_header[] =
    "; dravel input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

}  // namespace

// The arrays decay to pointers and lose their length, so 24 must equal the number of entries in
// both tables; a larger value would read past their ends.
const PadBindsSpec PAD_SPEC_PSX = {k_psx_inputs, k_psx_defaults, 24, 4, 10, 9, k_psx_header, k_psx_markers, 0};
// Both SNES tables hold 12 entries. No input name here has a stick prefix, and the marker list is
// null.
const PadBindsSpec PAD_SPEC_SNES = {k_snes_inputs, k_snes_defaults, 12, 4, 10, 0, k_snes_header, nullptr, 0};
// Both N64 tables hold 18 entries. The marker list is null although the layout has stick inputs,
// and the last value differs from the other two specs.
const PadBindsSpec PAD_SPEC_N64 = {k_n64_inputs, k_n64_defaults, 18, 4, 15, 0, k_n64_header, nullptr, 4};

// One expansion defines thirteen functions for a prefix. The spec argument is used as &spec, so it
// must name an object and not an expression. A new store operation needs its wrapper added here
// once to reach all three consoles.
#define BINDS_PAD_WRAPPER_BODIES(prefix, spec)                                                                 \
    void prefix##_pad_reload(const char* path) { pad_binds_reload(&spec, path); }                              \
    void prefix##_pad_label(const char* path, const char* guid, int input, char* out, int cap) {               \
        pad_binds_label(&spec, path, guid, input, out, cap);                                                   \
    }                                                                                                          \
    void prefix##_pad_set(const char* path, const char* guid, int input, int kind, int code, int dir) {        \
        pad_binds_set(&spec, path, guid, input, kind, code, dir);                                              \
    }                                                                                                          \
    void prefix##_pad_reset(const char* path, const char* guid) { pad_binds_reset(&spec, path, guid); }        \
    void prefix##_pad_remember(const char* path, const char* guid, const char* name, int deadzone) {           \
        pad_binds_remember(&spec, path, guid, name, deadzone);                                                 \
    }                                                                                                          \
    void prefix##_pad_profile_save(const char* path, const char* guid, const char* name, int name_custom,      \
                                   int deadzone) {                                                             \
        pad_binds_profile_save(&spec, path, guid, name, name_custom, deadzone);                                \
    }                                                                                                          \
    void prefix##_pad_rename(const char* path, const char* guid, const char* name) {                           \
        pad_binds_rename(&spec, path, guid, name);                                                             \
    }                                                                                                          \
    void prefix##_pad_forget(const char* path, const char* guid) { pad_binds_forget(&spec, path, guid); }      \
    int prefix##_pad_known_count(const char* path) { return pad_binds_known_count(&spec, path); }              \
    int prefix##_pad_known_get(const char* path, int index, char* guid, int guid_cap, char* name,              \
                               int name_cap) {                                                                 \
        return pad_binds_known_get(&spec, path, index, guid, guid_cap, name, name_cap);                        \
    }                                                                                                          \
    void prefix##_pad_name(const char* path, const char* guid, char* out, int cap) {                           \
        pad_binds_name(&spec, path, guid, out, cap);                                                           \
    }                                                                                                          \
    int prefix##_pad_name_custom(const char* path, const char* guid) {                                         \
        return pad_binds_name_custom(&spec, path, guid);                                                       \
    }                                                                                                          \
    int prefix##_pad_deadzone(const char* path, const char* guid) { return pad_binds_deadzone(&spec, path, guid); }

// Prefix and spec must belong together: a mismatched pair would still compile and then use another
// console's layout. The expansion ends with a function body, so no semicolon follows.
BINDS_PAD_WRAPPER_BODIES(psx, PAD_SPEC_PSX)
BINDS_PAD_WRAPPER_BODIES(snes, PAD_SPEC_SNES)
BINDS_PAD_WRAPPER_BODIES(n64, PAD_SPEC_N64)

const char* snes_pad_alias(const char* name) {
    // Left is the accepted spelling, in lower case, and right the name used by the default tables.
    // Several spellings may share a result: "l1" and "lb" both give "leftshoulder".
    static const char* const k_alias[][2] = {
        {"dpadup", "dpup"}, {"dpaddown", "dpdown"}, {"dpadleft", "dpleft"}, {"dpadright", "dpright"},
        {"a", "a"},         {"b", "b"},             {"x", "x"},             {"y", "y"},
        {"back", "back"},   {"start", "start"},     {"guide", "guide"},     {"l1", "leftshoulder"},
        {"lb", "leftshoulder"}, {"r1", "rightshoulder"}, {"rb", "rightshoulder"}, {"l2", "lefttrigger"},
        {"r2", "righttrigger"}, {"l3", "leftstick"},     {"r3", "rightstick"}};
    if (!name) return nullptr;
    const size_t n = strlen(name);
    // Rejects the empty name and whatever would not fit in the 24-byte buffer with its terminator.
    // The longest spelling in the table has 9 characters, so no match is lost.
    if (n < 1 || n > 23) return nullptr;
    char lower[24];
    // Copying n + 1 bytes takes the terminator along, which strcmp below needs.
    memcpy(lower, name, n + 1);
    binds_lower(lower);
    for (const auto& a : k_alias)
        if (!strcmp(lower, a[0])) return a[1];
    // Null also comes back for names already in the right-hand form, such as "dpup" or
    // "leftshoulder", because they are not listed as spellings.
    return nullptr;
}

// Translates a slot number into a position in k_snes_inputs, with -1 for a slot outside 0 to 11.
int snes_pad_slot_index(int slot) {
    // The directions keep their place, but select and start move to the end and swap: slot 4 gives
    // 6 ("a"), slot 10 gives 5 ("start") and slot 11 gives 4 ("select").
    static const int k_index[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    return slot >= 0 && slot < 12 ? k_index[slot] : -1;
}

// The N64 mapping has a fixed file name, distinct from the input.cfg that k_n64_header names for
// keyboard binds.
void n64_pad_path(const char* base, char* out, int cap) { path_beside(base, "input.ini", out, cap); }
