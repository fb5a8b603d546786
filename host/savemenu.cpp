// The save-state menu: opening, controller and key input, the slot actions
// and the slot files.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/run/console_state.h"
#include "core/util/file_io.h"
#include "core/run/saves.h"
#include "core/run/savestate.h"
#include "host/hud.h"
#include "host/netplay_settings.h"
#include "host/savemenu_internal.h"

namespace {

// Drives the save-state menu: it turns pad words and key codes into cursor moves, saves, loads and
// closing, and reads and writes the state files behind the slots. Handlers share one
// `SaveMenuState` and mark it dirty, and `host_savemenu_surface` redraws only then. Without a
// session `host_savemenu_act` works on the slot file directly; in a session it only sends requests
// through netplay. The poll, input and filter calls belong in that order each frame, because they
// pass on the last pad word and the buttons to hold back.
constexpr uint32_t PAD_B = 1u << 0;
constexpr uint32_t PAD_SELECT = 1u << 2;
constexpr uint32_t PAD_UP = 1u << 4;
constexpr uint32_t PAD_DOWN = 1u << 5;
constexpr uint32_t PAD_A = 1u << 8;
constexpr uint32_t PAD_X = 1u << 9;
constexpr uint32_t PAD_R = 1u << 11;
constexpr uint32_t REPEAT_FIRST_MS = 350;
constexpr uint32_t REPEAT_NEXT_MS = 90;

SaveMenuState& m() { return *savemenu_state(); }

// Twelve in a session keeps the cursor from wrapping onto the quick slot, which has index 12.
int32_t slot_count() { return host_netplay_active() ? 12 : HOST_SAVEMENU_SLOTS; }

// In a session only the host drives the menu, once every peer has paused.
bool may_drive() { return !host_netplay_active() || (host_netplay_is_host() && host_netplay_all_paused()); }

void clear_notice() { m().notice[0] = '\0'; }

// Formats are this file's own literals, some without the number.
void notice(const char* format, int32_t slot) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Slots count from 0 inside and from 1 on screen. A format without a number simply ignores the
    // argument.
    snprintf(m().notice, sizeof m().notice, format, int(slot + 1));
#pragma GCC diagnostic pop
    m().dirty = 1;
}

void close_menu() {
    SaveMenuState& s = m();
    s.open = 0;
    s.remote = 0;
    s.repeat_dir = 0;
    // Buttons still held at closing are masked by `host_savemenu_filter_pad` until released, so
    // the A press that loaded a state does not reach the game as well.
    s.suppressed = s.last_pad;
    clear_notice();
    s.dirty = 1;
}

// B, Backspace, Escape and Select+R: in a session whose menu pause holds,
// only the host asks every peer to resume.
void leave() {
    if (host_netplay_active() && host_netplay_menu_paused()) {
        if (host_netplay_is_host()) host_netplay_request_resume();
        // The menu stays open after the request, and for a peer that is not the host nothing
        // happens at all.
        return;
    }
    close_menu();
}

void move_to(int32_t slot) {
    SaveMenuState& s = m();
    s.selected = slot;
    clear_notice();
    s.dirty = 1;
    // Netplay hears of cursor moves made here; `host_savemenu_select` changes the slot without
    // reporting it.
    host_netplay_cursor_moved(slot);
}

bool is_full_state(const uint8_t* bytes, uint64_t length) {
    // The length is tested before the tail is read, so short input counts as a plain stream. The
    // mark looked for is the start of the runtime block, counted back from the end.
    if (length < CONSOLE_SNAPSHOT_TAIL + SAVESTATE_TAIL) return false;
    const uint8_t* tail = bytes + length - CONSOLE_SNAPSHOT_TAIL - RUNTIME_BLOCK_SIZE;
    return memcmp(tail, "QWKT", 4) == 0;
}

void act_session(int32_t save, int32_t s) {
    if (!host_netplay_is_host() || !host_netplay_all_paused()) return;
    // The notice tells whether the request was accepted, not whether the save or load has
    // finished.
    if (save) {
        notice(host_netplay_request_save(s) ? "SAVING SLOT %02d ON EVERY PEER" : "BUSY - TRY AGAIN: SLOT %02d", s);
    } else if (savemenu_slot_size(s, nullptr) == 0) {
        notice("SLOT %02d IS EMPTY", s);
    } else {
        notice(host_netplay_request_load(s) ? "LOADING SLOT %02d ON EVERY PEER" : "BUSY - TRY AGAIN: SLOT %02d", s);
    }
    m().dirty = 1;
}

}  // namespace

// --- slot files ------------------------------------------------------------------------------

int32_t host_savemenu_write_file(const char* path) {
    if (!path || !*path) return 0;
    const uint64_t bound = console_snapshot_bound();
    uint8_t* buffer = bound ? static_cast<uint8_t*>(malloc(size_t(bound))) : nullptr;
    if (!buffer) return 0;
    const uint64_t n = console_snapshot_capture(buffer, bound);
    char why[160] = "";
    // A capture of 0 bytes stops here before the file is touched, so an existing save survives.
    const bool ok = n > 0 && file_write_atomic(path, buffer, size_t(n), why, sizeof why);
    free(buffer);
    if (!ok) printf("Save write error: %s%s%s\n", path, why[0] ? ": " : "", why);
    return ok ? 1 : 0;
}

int32_t host_savemenu_load_bytes(const uint8_t* bytes, uint64_t length) {
    if (!bytes || length == 0) return 0;
    // A complete state ends in the runtime block and the schedule; anything
    // else is read as a plain system stream, never as a part of both.
    if (is_full_state(bytes, length)) return console_snapshot_restore(bytes, length) ? 1 : 0;
    return savestate_read_buffer(bytes, length) ? 1 : 0;
}

int32_t host_savemenu_load_file(const char* path) {
    size_t size = 0;
    char why[160] = "";
    // Without a console bound the limit falls back to the plain stream's bound, so such a file can
    // still be read.
    const uint64_t limit = console_snapshot_bound() ? console_snapshot_bound() : SAVESTATE_BOUND;
    uint8_t* bytes = file_read_all(path, limit, &size, why, sizeof why);
    if (!bytes) {
        printf("Save read error: %s%s%s\n", path ? path : "", why[0] ? ": " : "", why);
        return 0;
    }
    const int32_t ok = host_savemenu_load_bytes(bytes, size);
    free(bytes);
    if (!ok) printf("Save file %s: refused; the console is unchanged\n", path);
    return ok;
}

// --- the menu ------------------------------------------------------------------------------------

int32_t host_savemenu_poll_open(uint32_t pad) {
    SaveMenuState& s = m();
    const uint32_t previous = s.last_pad;
    // Stored before any early return, so the next call compares against the true previous word.
    s.last_pad = pad;
    if (s.open) return 0;
    const uint32_t both = PAD_SELECT | PAD_R;
    // Opens only on the frame that completes the chord: from 0x004 to 0x804 it opens, while a
    // second 0x804 does nothing.
    if ((pad & both) != both || (previous & both) == both) return 0;
    const bool session = host_netplay_active() != 0;
    if (session) {
        // If the pause request is refused, the menu stays closed and the player has to press the
        // chord again.
        if (!host_netplay_request_pause()) return 0;
        if (s.selected == HOST_SAVEMENU_QUICK) s.selected = 0;
    }
    s.open = 1;
    s.remote = 0;
    clear_notice();
    if (session) snprintf(s.notice, sizeof s.notice, "PAUSING EVERY PEER ON ONE FRAME...");
    s.cache_loaded = 0;
    s.repeat_dir = 0;
    s.dirty = 1;
    return 1;
}

void host_savemenu_input(uint32_t pad, uint32_t now_ms) {
    SaveMenuState& s = m();
    const uint32_t previous = s.last_pad;
    s.last_pad = pad;
    if (!s.open || !may_drive()) return;
    const uint32_t pressed = pad & ~previous;
    const uint32_t both = PAD_SELECT | PAD_R;
    // One of the two chord buttons must be newly pressed. The chord that opened the menu, still
    // held, is already in `last_pad` and so does not close it again.
    if (((pressed & both) && (pad & both) == both) || (pressed & PAD_B)) {
        leave();
        return;
    }
    if (pressed & PAD_A) {
        host_savemenu_act(0);
        return;
    }
    if (pressed & PAD_X) {
        host_savemenu_act(1);
        return;
    }
    int32_t dir = 0;
    // Down wins when both directions are held.
    if (pad & PAD_DOWN)
        dir = 1;
    else if (pad & PAD_UP)
        dir = -1;
    if (dir == 0) {
        s.repeat_dir = 0;
        return;
    }
    if (dir != s.repeat_dir) {
        s.repeat_dir = dir;
        s.next_repeat_ms = now_ms + REPEAT_FIRST_MS;
    } else if (int32_t(now_ms - s.next_repeat_ms) >= 0) {
        s.next_repeat_ms = now_ms + REPEAT_NEXT_MS;
    } else {
        return;
    }
    const int32_t count = slot_count();
    int32_t slot = s.selected + dir;
    // Wraps at both ends: up from slot 0 gives -1 + 13 = 12, or 11 in a session; down from the
    // last slot gives 0.
    if (slot < 0) slot += count;
    if (slot >= count) slot -= count;
    move_to(slot);
}

void host_savemenu_key(int32_t keycode, int32_t repeat) {
    if (!m().open || repeat || !may_drive()) return;
    switch (keycode) {
    case 8:
    case 27:
        leave();
        return;
    // The codes are ASCII: digits 1 to 9 pick slots 0 to 8, and 0, minus and equals continue the
    // row with slots 9, 10 and 11.
    case 48:
        move_to(9);
        return;
    case 45:
        move_to(10);
        return;
    case 61:
        move_to(11);
        return;
    case 113:
        // Q picks the quick slot, which a session does not offer.
        if (!host_netplay_active()) move_to(HOST_SAVEMENU_QUICK);
        return;
    default:
        if (keycode >= 49 && keycode <= 57) move_to(keycode - 49);
        return;
    }
}

void host_savemenu_act(int32_t save) {
    SaveMenuState& s = m();
    const int32_t slot = s.selected;
    const bool quick = slot == HOST_SAVEMENU_QUICK;
    if (host_netplay_active()) {
        act_session(save, slot);
        return;
    }
    saves_make_dirs();
    char path[HOST_SLOT_PATH];
    const bool named = savemenu_slot_path(slot, path, sizeof path);
    if (save) {
        if (named && host_savemenu_write_file(path)) {
            // The thumbnail is stored only after the state file is written, so a failed save
            // leaves the slot's old picture alone.
            host_thumb_capture_save(slot);
            notice(quick ? "QUICK STATE SAVED" : "SAVED SLOT %02d", slot);
            if (quick)
                host_toast("Quick state saved", 0);
            else
                host_toast_slot_saved(slot + 1);
        } else {
            notice(quick ? "QUICK SAVE FAILED" : "SAVE FAILED: SLOT %02d", slot);
        }
    } else if (!named || savemenu_slot_size(slot, nullptr) == 0) {
        notice(quick ? "QUICK SLOT IS EMPTY" : "SLOT %02d IS EMPTY", slot);
        if (quick)
            host_toast("Quick slot is empty", 0);
        else
            host_toast_slot_empty(slot + 1);
    } else if (host_savemenu_load_file(path)) {
        if (quick)
            host_toast("Quick state loaded", 0);
        else
            host_toast_slot_loaded(slot + 1);
        // Only a successful load closes the menu; after a failure it stays open to show the
        // notice.
        close_menu();
    } else {
        notice(quick ? "QUICK LOAD FAILED" : "LOAD FAILED: SLOT %02d", slot);
    }
    s.dirty = 1;
}

int32_t host_savemenu_is_open() { return m().open; }
int32_t host_savemenu_selected() { return m().selected; }
const char* host_savemenu_notice() { return m().notice; }

void host_savemenu_select(int32_t slot) {
    // The quick slot is refused too, and an index outside 0 to 11 leaves cursor and notice as they
    // were.
    if (slot < 0 || slot > 11) return;
    m().selected = slot;
    clear_notice();
    m().dirty = 1;
}

void host_savemenu_set_notice(const char* format, int32_t slot, int32_t a, int32_t b) {
    SaveMenuState& s = m();
    if (format) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(s.notice, sizeof s.notice, format, int(slot + 1), int(a), int(b));
#pragma GCC diagnostic pop
    } else {
        clear_notice();
    }
    s.cache_loaded = 0;
    s.dirty = 1;
}

int32_t host_savemenu_save_slot(int32_t slot) {
    if (slot < 0 || slot > 11) return 0;
    saves_make_dirs();
    char path[HOST_SLOT_PATH];
    if (!savemenu_slot_path(slot, path, sizeof path) || !host_savemenu_write_file(path)) return 0;
    // The thumbnail's result is ignored: 1 means the state file was written. Neither notice nor
    // toast is set here.
    host_thumb_capture_save(slot);
    return 1;
}

int32_t host_savemenu_open_remote() {
    SaveMenuState& s = m();
    if (s.selected == HOST_SAVEMENU_QUICK) s.selected = 0;
    if (!s.open) {
        s.open = 1;
        s.repeat_dir = 0;
        clear_notice();
    }
    // The host keeps its flag as it is, so it can go on driving the menu. Calling this on an open
    // menu is allowed and keeps the notice.
    if (!host_netplay_is_host()) s.remote = 1;
    s.cache_loaded = 0;
    s.dirty = 1;
    return s.remote;
}

uint32_t host_savemenu_close() {
    if (!m().open) return 0;
    close_menu();
    // Returns the pad word last seen, the same one `close_menu` has just put in `suppressed`; an
    // already closed menu gives 0.
    return m().last_pad;
}

void host_savemenu_back() { leave(); }

uint32_t host_savemenu_filter_pad(uint32_t pad) {
    SaveMenuState& s = m();
    const uint32_t out = pad & ~s.suppressed;
    // A bit drops out once its button is up. With 0x001 suppressed, 0x011 passes as 0x010; after
    // one word without bit 0, the next press gets through.
    s.suppressed &= pad;
    return out;
}

int32_t host_savemenu_surface(const uint32_t** pixels, int32_t* width, int32_t* height) {
    SaveMenuState& s = m();
    if (!s.open) {
        if (pixels) *pixels = nullptr;
        if (width) *width = 0;
        if (height) *height = 0;
        return 0;
    }
    if (s.dirty) savemenu_draw();
    // The pointer leads into the menu's own state, so the caller must not free it, and a later
    // redraw changes the pixels behind it.
    if (pixels) *pixels = s.surface;
    if (width) *width = HOST_SAVEMENU_W;
    if (height) *height = HOST_SAVEMENU_H;
    return 1;
}

void host_savemenu_reset() {
    SaveMenuState& s = m();
    s.selected = s.remote = s.open = 0;
    s.dirty = 1;
    clear_notice();
    // With the last word at 0, a chord held across the reset counts as new and opens the menu at
    // the next poll.
    s.last_pad = s.suppressed = 0;
    s.repeat_dir = 0;
    s.next_repeat_ms = 0;
    s.cache_loaded = 0;
    memset(s.cache_valid, 0, sizeof s.cache_valid);
    s.captured = 0;
    s.grab = nullptr;
}
