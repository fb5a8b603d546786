/*
 * Runs the emulated machine one video frame at a time and ties it to the window, sound, input,
 * settings menu and batch options. Each pass of frame_loop_run drains the SDL events, then either
 * presents the held picture while the menu is open or picks a controller word, runs and renders a
 * frame, handles the options due at that frame number, feeds audio, presents and paces. The state
 * shared with other modules is in s_loop, reached through loop_state(), and the picture is in
 * g_frame_buffer. Loop timing goes through a LoopClock, which the caller supplies. Window and
 * audio stream may both be null, and the loop still runs.
 */
#include "frontend/frame_loop.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/audio_output.h"
#include "core/run/runtime.h"
#include "core/snes.h"
#include "frontend/cmdline.h"
#include "frontend/dumps.h"
#include "frontend/frontend_internal.h"
#include "frontend/input.h"
#include "frontend/menu_host.h"
#include "frontend/menu_items.h"
#include "frontend/practice.h"
#include "frontend/settings.h"
#include "frontend/state_files.h"
#include "frontend/tape.h"
#include "frontend/window.h"
#include "frontend/window_compose.h"
#include "ppu/ppu.h"
#include "ppu/widescreen/widescreen.h"

// binding_capture is -1 when no capture is running, since 0 and up mean that one is.
static LoopState s_loop = {.running = 1, .pacing = 1, .binding_capture = -1};
LoopState* loop_state() { return &s_loop; }
// The renderer draws each frame here, and the presenter, the hashes and the window dump all read
// it afterwards.
alignas(16) uint32_t g_frame_buffer[256 * 224];

namespace {
uint64_t sdl_now() { return SDL_GetTicksNS(); }
void sdl_delay(uint64_t ns) { SDL_DelayPrecise(ns); }

struct LoopLocals {
    bool menu_dump_armed;  // --menu-at fired: the menu's window dump is due
    char* hash_list;       // --hash-at wrapped as ",list,"
    uint32_t last_word;    // controller word of the last frame, for the turbo marker
};
LoopLocals s_ll;
}  // namespace

const LoopClock k_sdl_clock = {sdl_now, sdl_delay};

void notice_post(const char* text) {
    // Text longer than the notice buffer is cut, and stderr gets the same cut text.
    snprintf(s_loop.notice.text, sizeof s_loop.notice.text, "%s", text);
    s_loop.notice.deadline_ns = SDL_GetTicksNS() + NOTICE_NS;
    fprintf(stderr, "%s\n", s_loop.notice.text);
}

// --- pacing ------------------------------------------------------------------------

void pacer_start(Pacer* p, uint64_t now_ns) {
    p->deadline = now_ns;
    p->late_resyncs = 0;
}

void pacer_frame(Pacer* p, const LoopClock* clock) {
    // The deadline moves by a fixed period rather than from the current time, so errors in the
    // sleeps do not add up. A frame that ends 3 ms late makes the next wait 3 ms shorter.
    p->deadline += FRAME_NS;
    const uint64_t now = clock->now_ns();
    if (now < p->deadline) {
        clock->delay_ns(p->deadline - now);
    } else if (now - p->deadline >= LATE_RESYNC_NS) {
        // Far behind (a stall, a debugger): start again rather than racing
        // through the missed frames. Smaller lateness is caught up.
        ++p->late_resyncs;
        p->deadline = now;
    }
}

// --- audio feed ----------------------------------------------------------------------

int audio_feed_frames(double per_video_frame, int queue_target, bool have_stream, int queued, double* carry) {
    // The amount is bent by at most 0.5 percent to steer the queue to its target. With 800 per
    // video frame and a target of 2400, an empty queue asks for about 804, a queue of 2400 for 800
    // and one of 4800 for about 796.
    double want;
    if (have_stream && queue_target > 0) {
        double ratio = static_cast<double>(queue_target - queued) / queue_target;
        if (ratio > 1.0) ratio = 1.0;
        if (ratio < -1.0) ratio = -1.0;
        want = (1.0 + 0.005 * ratio) * per_video_frame + *carry;
    } else {
        want = per_video_frame + *carry;
    }
    // The fraction dropped here is carried into the next call, so the long-run rate stays exact:
    // 800.5 per frame gives 800, then 801.
    const int n = static_cast<int>(want);
    *carry = want - n;
    return n;
}

namespace {
void audio_feed(int step, int queue_target, double per_video_frame, uint64_t* underruns) {
    // Sound is rendered if either the device or the WAV file wants it. With only the WAV file, the
    // queue correction is off and the amount depends on the rate alone.
    if (!s_loop.audio && !wav_output()->file) return;
    int queued = 0;
    if (s_loop.audio) {
        // A stereo 16-bit frame is 4 bytes.
        queued = SDL_GetAudioStreamQueued(s_loop.audio) / 4;
        // An empty queue counts as an underrun only at paced normal speed, as otherwise nothing is
        // queued. The first ten frames are left out while the queue fills.
        if (queued <= 0 && s_loop.frame > 10 && step == 1 && s_loop.pacing) ++*underruns;
    }
    int n = audio_feed_frames(per_video_frame, queue_target, s_loop.audio != nullptr, queued, &s_loop.audio_carry);
    // Sound made during turbo, pre-roll or an unpaced run is not queued for the device, but it
    // still reaches the WAV file.
    const bool push = s_loop.audio && s_loop.pacing && step == 1;
    static int16_t block[AUDIO_CHUNK_FRAMES * 2];  // 16 KiB
    const int volume = settings_current()->volume;
    while (n > 0) {
        const int chunk = n < AUDIO_CHUNK_FRAMES ? n : AUDIO_CHUNK_FRAMES;
        n -= chunk;
        audio_render(block, chunk, 2);
        // Scaling happens before both outputs, so the WAV file follows the volume setting too. At
        // volume 50 a sample of 1000 becomes 500.
        if (volume <= 99)
            for (int i = 0; i < chunk * 2; ++i) block[i] = static_cast<int16_t>(block[i] * volume / 100);
        if (push) SDL_PutAudioStreamData(s_loop.audio, block, chunk * 4);
        wav_append(block, chunk);
    }
}
}  // namespace

// --- batch options ----------------------------------------------------------------------

bool hash_list_match(const char* wrapped_list, int64_t frame) {
    // The commas on both sides force a whole-number match: in ",60,120," frame 60 is found, but
    // frame 6 or 12 is not.
    char needle[32];
    snprintf(needle, sizeof needle, ",%ld,", static_cast<long>(frame));
    return strstr(wrapped_list, needle) != nullptr;
}

namespace {
void print_hashes(int64_t frame) {
    printf("frame=%ld frame_sha256=", static_cast<long>(frame));
    sha256_print_hex(g_frame_buffer, sizeof g_frame_buffer);
    printf(" wram_sha256=");
    sha256_print_hex(g_ram, SNES_WRAM_SIZE);
    printf("\n");
    fflush(stdout);
}

void hash_at(const char* list) {
    if (!list) return;
    if (!s_ll.hash_list) {
        // Three extra bytes hold the two commas and the terminator. The wrapped list is built once
        // and kept for the rest of the run.
        size_t n = strlen(list) + 3;
        s_ll.hash_list = static_cast<char*>(malloc(n));
        if (!s_ll.hash_list) return;  // tried again on the next frame
        snprintf(s_ll.hash_list, n, ",%s,", list);
    }
    if (hash_list_match(s_ll.hash_list, s_loop.frame)) print_hashes(s_loop.frame);
}

void menu_at(const RunOptions* o) {
    SettingsMenu* menu = menu_current();
    settings_menu_open(menu);
    if (o->menu_page_steps > 0) {
        // The category is reached by the same inputs a user would give: this many steps down, then
        // accept.
        for (int k = 0; k < o->menu_page_steps; ++k) settings_menu_input(menu, SETTINGS_INPUT_DOWN, 1, 0);
        settings_menu_input(menu, SETTINGS_INPUT_ACCEPT, 1, 0);
        if (o->menu_page_steps == 7) settings_menu_input(menu, SETTINGS_INPUT_ACCEPT, 1, 0);  // the About text itself
        else settings_menu_open(menu);  // back to the category list, that category selected
    }
    // The dump itself waits for the loop's menu branch, which has to present the menu first.
    s_ll.menu_dump_armed = true;
}

// The frame's controller word: pre-roll, then tape, then live input.
uint32_t choose_word() {
    // Pre-roll words are used up one per frame and come before everything else. While a tape is
    // active, pad and keyboard are not read for the word.
    PrerollScript& pr = s_loop.preroll;
    if (pr.position < pr.count) return pr.words[pr.position++];
    if (tape_mode() != TAPE_NONE) return tape_frame_word(s_loop.frame);
    uint16_t word = input_gamepad() ? input_poll_pad() : 0;
    return word | input_keyboard_word();
}

void present(uint32_t word) {
    if (!s_loop.window) return;
    // The copy takes the destination's size, so the loop's notice buffer must be at least as
    // large.
    memcpy(compose_state()->notice, s_loop.notice.text, sizeof compose_state()->notice);
    compose_state()->notice_deadline_ns = s_loop.notice.deadline_ns;
    compose_state()->menu_open = s_loop.menu_open != 0;
    compose_state()->turbo_held = turbo_held() != 0;
    compose_state()->last_pad = word;
    practice_panel_fill(&compose_state()->practice, settings_current()->speedrun != 0);
    window_present(s_loop.window, g_frame_buffer);
}

void dump_window(const char* path) {
    // A failed dump is only noted here, and the loop goes on to its normal end.
    if (!window_dump(s_loop.window, g_frame_buffer, path)) s_loop.output_failed = 1;
}

// --- keys and buttons -------------------------------------------------------------------

void slot_save(int slot) {
    char path[1100], text[64];
    // Without a path no save is tried. The frame counter is cut to 32 bits, which is all the state
    // file call takes.
    bool ok = state_slot_path(slot, path, sizeof path) && state_file_save(path, static_cast<int32_t>(s_loop.frame));
    snprintf(text, sizeof text, ok ? "Saved slot %d" : "Slot %d: save failed", slot);
    notice_post(text);
    if (!ok) fprintf(stderr, "  %s: %s\n", path, state_file_error());
}

void slot_load(int slot) {
    char path[1100], text[64];
    // A refused load changes nothing: the old machine keeps playing.
    bool ok = state_slot_path(slot, path, sizeof path) && state_slot_load(path);
    if (ok && settings_current()->speedrun) practice_arm(0);  // a loaded attempt never sets best times
    snprintf(text, sizeof text, ok ? "Loaded slot %d" : "Slot %d: no state", slot);
    notice_post(text);
    if (!ok) fprintf(stderr, "  %s: %s\n", path, state_file_error());
}

void toggle_fullscreen() {
    // The change is made on a copy and handed to settings_apply, so the settings record and the
    // window switch together.
    FrontendSettings next = *settings_current();
    next.fullscreen = !next.fullscreen;
    settings_apply(&next);
    if (s_loop.window && s_loop.window->window) SDL_SetWindowFullscreen(s_loop.window->window, next.fullscreen != 0);
}

// Keyboard and pad share these codes: 0 for Tab, Start and Guide, 1 for back, 2 to 5 for up, down,
// left and right, and 6 for accept.
void menu_input(int code, bool repeat) { settings_menu_input(menu_current(), code, 1, repeat ? 1 : 0); }

void menu_key(const SDL_KeyboardEvent* e) {
    const SDL_Keycode key = e->key;
    // A running capture must be tested first, or a key meant for binding, such as Tab or an arrow,
    // would move the menu instead. Escape cancels and so cannot be bound here.
    if (s_loop.binding_capture >= 0) {
        if (key == SDLK_ESCAPE) binding_capture_cancel();
        else binding_capture_finish(true, static_cast<int32_t>(key));
        return;
    }
    // The About text swallows the navigation keys, so the selection behind it does not move.
    if (s_loop.about_shown) {
        if (key == SDLK_TAB) menu_input(0, e->repeat);
        else if (key == SDLK_BACKSPACE || key == SDLK_RETURN || key == SDLK_ESCAPE || key == SDLK_KP_ENTER)
            s_loop.about_shown = 0;
        return;
    }
    switch (key) {
    case SDLK_TAB: menu_input(0, e->repeat); break;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE: menu_input(1, e->repeat); break;
    case SDLK_UP: menu_input(2, e->repeat); break;
    case SDLK_DOWN: menu_input(3, e->repeat); break;
    case SDLK_LEFT: menu_input(4, e->repeat); break;
    case SDLK_RIGHT: menu_input(5, e->repeat); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: menu_input(6, e->repeat); break;
    default: break;
    }
}

// Menu closed, a fresh press: true when the key was an action key.
bool action_key(SDL_Keycode key, SDL_Keymod mod) {
    const bool alt = (mod & SDL_KMOD_ALT) != 0;
    const bool shift = (mod & SDL_KMOD_SHIFT) != 0;
    if (key == SDLK_ESCAPE || key == SDLK_TAB) {
        settings_menu_open(menu_current());
        return true;
    }
    // Return without Alt is not an action key and goes on to the game.
    if (key == SDLK_F11 || (key == SDLK_RETURN && alt)) {
        toggle_fullscreen();
        return true;
    }
    // The key codes of F1 to F4 are consecutive, so F3 gives slot 3. Shift turns the save into a
    // load.
    if (key >= SDLK_F1 && key <= SDLK_F4) {
        const int slot = static_cast<int>(key - SDLK_F1) + 1;
        if (shift) slot_load(slot);
        else slot_save(slot);
        return true;
    }
    // Outside speedrun mode F9 is not consumed and reaches the game's input like other keys.
    if (key == SDLK_F9 && settings_current()->speedrun) {
        practice_restart();
        return true;
    }
    if (key >= SDLK_F5 && key <= SDLK_F8) {
        slot_load(static_cast<int>(key - SDLK_F5) + 1);
        return true;
    }
    return false;
}

void gamepad_button(const SDL_GamepadButtonEvent* e) {
    const int b = e->button;
    if (!s_loop.menu_open) {
        SDL_Gamepad* pad = input_gamepad();
        // Start and Back open the menu in either order of pressing, because each one checks that
        // the other is already held. Other buttons are ignored here; choose_word polls the pad for
        // the game.
        const bool start_back =
            pad && ((b == SDL_GAMEPAD_BUTTON_START && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_BACK)) ||
                    (b == SDL_GAMEPAD_BUTTON_BACK && SDL_GetGamepadButton(pad, SDL_GAMEPAD_BUTTON_START)));
        if (b == SDL_GAMEPAD_BUTTON_GUIDE || start_back) settings_menu_open(menu_current());
        return;
    }
    // The order matches menu_key: capture, then About, then navigation. Guide cancels the capture,
    // so it cannot be bound.
    if (s_loop.binding_capture >= 0) {
        if (b == SDL_GAMEPAD_BUTTON_GUIDE) binding_capture_cancel();
        else binding_capture_finish(false, b);
        return;
    }
    if (s_loop.about_shown) {
        if (b == SDL_GAMEPAD_BUTTON_GUIDE || b == SDL_GAMEPAD_BUTTON_START) menu_input(0, false);
        else if (b == SDL_GAMEPAD_BUTTON_SOUTH || b == SDL_GAMEPAD_BUTTON_EAST) s_loop.about_shown = 0;
        return;
    }
    switch (b) {
    case SDL_GAMEPAD_BUTTON_SOUTH: menu_input(6, false); break;
    case SDL_GAMEPAD_BUTTON_EAST: menu_input(1, false); break;
    case SDL_GAMEPAD_BUTTON_GUIDE:
    case SDL_GAMEPAD_BUTTON_START: menu_input(0, false); break;
    case SDL_GAMEPAD_BUTTON_DPAD_UP: menu_input(2, false); break;
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN: menu_input(3, false); break;
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT: menu_input(4, false); break;
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: menu_input(5, false); break;
    default: break;
    }
}
}  // namespace

void key_event(const SDL_KeyboardEvent* e) {
    if (s_loop.menu_open) {
        // Auto-repeat presses reach the menu so that a held arrow keeps moving; releases mean
        // nothing to it.
        if (e->down) menu_key(e);
        return;
    }
    // Only fresh presses act, so holding F11 does not keep flipping fullscreen.
    if (e->down && !e->repeat && action_key(e->key, e->mod)) return;
    // Alt+Return belongs to fullscreen in every phase of the key.
    if (e->key == SDLK_RETURN && (e->mod & SDL_KMOD_ALT)) return;
    // Releases are passed on as well, since the input code needs both edges to know what is held.
    input_key(e->key, e->down);
}

void frame_loop_event(const SDL_Event* e) {
    // The menu host sees the event in addition to the switch below, not instead of it.
    if (s_loop.menu_open) menu_host_event(e);
    switch (e->type) {
    case SDL_EVENT_QUIT: s_loop.running = 0; break;
    // The release of a key held now may go to another window, which would leave the key stuck
    // down.
    case SDL_EVENT_WINDOW_FOCUS_LOST: input_clear_keyboard(); break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: key_event(&e->key); break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: gamepad_button(&e->gbutton); break;
    case SDL_EVENT_GAMEPAD_ADDED:
        // A further pad is ignored while one is open.
        if (!input_gamepad()) gamepad_open();
        break;
    case SDL_EVENT_GAMEPAD_REMOVED: input_gamepad_removed(e->gdevice.which); break;
    default: break;
    }
}

void events_pump() {
    SDL_UpdateJoysticks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) frame_loop_event(&e);
}

// --- the loop ------------------------------------------------------------------------------

int enemy_margin_rule(int widescreen_enemies, int widescreen, bool renderer_on, int wide_width, int extra) {
    // Each condition alone is enough to give no margin, and a negative extra also becomes 0.
    if (widescreen_enemies != 1 || widescreen == 0 || !renderer_on || wide_width <= 0) return 0;
    return extra > 0 ? extra : 0;
}

int frame_enemy_margin() {
    // The renderer's switch follows the widescreen setting (settings_apply).
    const FrontendSettings* s = settings_current();
    if (s->widescreen_enemies != 1 || !widescreen_enabled()) return 0;
    const int wide = widescreen_extra_columns();
    return enemy_margin_rule(s->widescreen_enemies, s->widescreen, true, wide, widescreen_extra_per_side());
}

LoopResult frame_loop_run(const RunOptions* o, const LoopClock* clock) {
    // The rate is read once, so a change made during the run does not alter the amount rendered
    // per frame.
    const double per_video_frame = settings_current()->audio_rate / VIDEO_FRAME_RATE;
    // The queue aims at three video frames of sound.
    const int queue_target = static_cast<int>(per_video_frame * 3);
    int64_t load_at = o->load_at_frame;
    int64_t menu_at_frame = o->menu_at;
    uint64_t underruns = 0;
    LoopResult r = {};
    const uint64_t start = clock->now_ns();
    Pacer pacer;
    pacer_start(&pacer, start);
    // The counter need not start at 0, for example after a loaded state, so the frames of this run
    // are counted from here.
    const int64_t first = s_loop.frame;
    bool level_pending = o->practice_level >= 0;  // --practice-level: on the first frame

    // Frames the open menu presented: they count towards --frames, or a
    // scripted run whose menu holds the game would never reach its end.
    int64_t held = 0;
    uint64_t paused_ns = 0;  // time the menu held the game

    for (;;) {
        const uint64_t iteration_start = clock->now_ns();
        SDL_Event e;
        while (SDL_PollEvent(&e)) frame_loop_event(&e);
        if (!s_loop.running) break;

        // While the menu is open the machine stands still: no frame runs, no sound is fed and the
        // frame counter does not move.
        if (s_loop.menu_open) {
            present(s_ll.last_word);
            ++held;
            // Either the absolute number or the count of this run can end it. With --frames 600
            // and a start at frame 500, the first test ends the run after 100 frames.
            const bool held_to_limit =
                o->frames > 0 && (s_loop.frame + held >= o->frames || s_loop.frame - first + held >= o->frames);
            if ((s_ll.menu_dump_armed || held_to_limit) && o->dump_window) {
                dump_window(o->dump_window);
                s_loop.running = 0;
            }
            if (held_to_limit) s_loop.running = 0;
            // Nothing else in this branch is sure to wait, so the short sleep keeps an open menu
            // from spinning.
            if (s_loop.running) SDL_Delay(16);
            // Moving the deadline along keeps the time in the menu from looking like lateness when
            // the game resumes.
            pacer.deadline = clock->now_ns();
            paused_ns += pacer.deadline - iteration_start;
            if (!s_loop.running) break;
            continue;
        }

        if (level_pending) {
            // The remainder keeps the level below PRACTICE_SELECT_LEVELS for large arguments.
            level_select(o->practice_level % PRACTICE_SELECT_LEVELS);
            level_pending = false;
        }
        const uint32_t word = choose_word();
        s_ll.last_word = word;
        // The word is recorded under the number before the increment, the same number
        // tape_frame_word is asked for.
        recording_append(static_cast<uint16_t>(word), s_loop.frame);
        // The margin is worked out afresh each frame, before the machine runs, because the menu
        // can change the settings in between.
        widescreen_set_enemy_margin(frame_enemy_margin());
        frame_entry(word);
        if (g_snes && g_snes->ppu) ppu_set_output(g_snes->ppu, g_frame_buffer, FRAME_PITCH, 1);
        port_render_frame();
        widescreen_capture_frame(g_frame_buffer);
        // From here on the counter means frames completed, so in a run that starts at 0, --save-at
        // 60 saves after the sixtieth frame.
        ++s_loop.frame;
        // Practice mode reads the frame's poll count for its lag count.
        if (settings_current()->speedrun) practice_update(static_cast<uint16_t>(word));
        poll_count_reset();

        // A failure is checked before the batch options, so a failed machine is neither saved nor
        // hashed.
        if (g_fail) {
            fprintf(stderr, "runtime failure (g_fail) at frame %ld\n", static_cast<long>(s_loop.frame));
            r.end = LOOP_END_RUNTIME;
            break;
        }
        // Saving comes before loading, so when both name the same frame the file holds the machine
        // as it was before the load.
        if (o->save_at_path && o->save_at_frame == s_loop.frame) {
            if (!state_file_save(o->save_at_path, static_cast<int32_t>(s_loop.frame))) {
                fprintf(stderr, "cannot save state %s\n  %s\n", o->save_at_path, state_file_error());
                r.end = LOOP_END_STATE;
                break;
            }
            printf("saved_state=%s at_frame=%ld\n", o->save_at_path, static_cast<long>(s_loop.frame));
            fflush(stdout);
        }
        if (o->load_at_path && load_at >= 0 && load_at == s_loop.frame) {
            int32_t v = 0;
            if (!state_file_load(o->load_at_path, &v)) {
                fprintf(stderr, "cannot load state %s\n  %s\n", o->load_at_path, state_file_error());
                r.end = LOOP_END_STATE;
                break;
            }
            widescreen_reset_tracking();
            printf("loaded_state=%s at_frame=%ld -> %u\n", o->load_at_path, static_cast<long>(load_at),
                   static_cast<unsigned>(v));
            fflush(stdout);
            // The counter jumps to the state's number, and the menu, hash and limit tests below
            // already use it.
            s_loop.frame = v;
            if (settings_current()->speedrun) practice_arm(0);
            notice_post("Loaded state");
            // The load happens once. A state from an earlier frame would otherwise bring the run
            // back to this point again and again.
            load_at = -1;
        }
        if (menu_at_frame >= 0 && menu_at_frame == s_loop.frame) {
            menu_at(o);
            menu_at_frame = -1;
        }
        hash_at(o->hash_at);

        // choose_word has already taken this frame's word, so the last pre-roll frame counts as a
        // normal one here.
        const bool preroll = s_loop.preroll.position < s_loop.preroll.count;
        int step = 1;
        if (preroll) step = PREROLL_PRESENT_STEP;
        else if (turbo_held()) step = settings_current()->turbo_speed > 0 ? settings_current()->turbo_speed : 1;
        // Only each step-th frame is presented: a turbo speed of 4 shows frames 4, 8 and 12.
        const int64_t phase = s_loop.frame % step;

        audio_feed(step, queue_target, per_video_frame, &underruns);

        // The counter may start negative (a state's 32-bit frame value wraps);
        // counting the frames run as well keeps such a run finite.
        const bool at_limit = o->frames > 0 && (s_loop.frame + held >= o->frames || s_loop.frame - first + held >= o->frames);
        if (phase == 0) {
            present(word);
            if (o->dump_window && at_limit) dump_window(o->dump_window);
        } else if (o->dump_window && at_limit) {
            // The last frame may be one that turbo or pre-roll would skip, so it is presented
            // before it is dumped.
            present(word);
            dump_window(o->dump_window);
        }
        if (at_limit) break;

        if (preroll) {
            // Pre-roll runs without waiting, and the deadline follows so that normal pacing starts
            // from the present.
            pacer.deadline = clock->now_ns();
        } else if (s_loop.pacing && !settings_current()->vsync && phase == 0) {
            // There is one wait per presented frame, so turbo speed 4 runs four machine frames in
            // one frame period. With the vsync setting on, the pacer is not used.
            pacer_frame(&pacer, clock);
        }
    }
    // Failed runs leave the loop by break as well, so their result carries the same figures.
    r.wall_ns = clock->now_ns() - start;
    r.paused_ns = paused_ns < r.wall_ns ? paused_ns : r.wall_ns;
    r.frames_run = s_loop.frame - first;
    r.audio_underruns = underruns;
    r.late_resyncs = pacer.late_resyncs;
    return r;
}
