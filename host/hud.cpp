/*
 * Keeps one process-wide state for a text box and a volume bar, and draws both into pixel buffers
 * that a caller fetches or has drawn through SDL. Setters change the state and raise a flag, dirty
 * for the box or volume_redraw for the bar; the surface and present calls first expire what has
 * timed out, then redraw if the flag is up. host_fps_tick feeds a ring of 64 rate samples whose
 * mean goes into the text line. When an overlay vanishes, needs_clear tells the caller to repaint
 * the area under it, until a present, a new toast, a reset or host_overlay_clear_done lowers it.
 */
#include "host/hud.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/host_font.h"
#include "host/overlay_draw.h"

namespace {

constexpr int k_samples = 64;
constexpr size_t k_text = 64;  // 63 characters and the NUL
constexpr uint32_t k_toast_default_ms = 2000;
constexpr uint32_t k_volume_ms = 1500;

struct Hud {
    // Frame-rate counter.
    uint64_t previous;
    float sample[k_samples];
    // Sum of the ring divided by 64 even while fewer samples are in; host_fps_value corrects for
    // that.
    float mean;
    int32_t index;
    int32_t full;
    // Display flags.
    int32_t fps_visible;
    int32_t turbo;
    // HUD line.
    char line[k_text];
    int32_t has_text;
    int32_t dirty;
    int32_t needs_clear;
    // Toast.
    char toast[k_text];
    int32_t toast_active;
    uint32_t toast_deadline;
    // Volume bar.
    int32_t volume;
    int32_t volume_redraw;
    int32_t volume_visible;
    uint32_t volume_deadline;
    // Surfaces and the SDL texture made for the box.
    uint32_t box[HOST_HUD_MAX_W * HOST_HUD_MAX_H];
    int32_t box_w, box_h;
    uint32_t bar[HOST_VOLUME_W * HOST_VOLUME_H];
    SDL_Texture* texture;
    SDL_Renderer* texture_renderer;
    int32_t texture_w, texture_h;
};

Hud s_hud;
HostHudClock s_clock;

// Each slot is tested on every call, so a clock table may replace one source and leave the others
// to SDL.
uint64_t clock_counter() { return s_clock.counter ? s_clock.counter() : SDL_GetPerformanceCounter(); }
uint64_t clock_frequency() { return s_clock.frequency ? s_clock.frequency() : SDL_GetPerformanceFrequency(); }
uint32_t clock_ms() { return s_clock.ticks_ms ? s_clock.ticks_ms() : uint32_t(SDL_GetTicks()); }

// Deadlines compare by signed difference, so they survive the counter's wrap.
bool passed(uint32_t deadline) { return int32_t(clock_ms() - deadline) >= 0; }

// The cut at 63 bytes also bounds the box: 16 * 63 + 8 = 1016 pixels, exactly HOST_HUD_MAX_W.
// Raising k_text without that maximum would let compose_box overrun its buffer.
void copy_cut(char (&dest)[k_text], const char* src) {
    const size_t n = strnlen(src, k_text - 1);
    memcpy(dest, src, n);
    dest[n] = 0;
}

void reset_counter() {
    s_hud.previous = 0;
    std::fill(s_hud.sample, s_hud.sample + k_samples, 0.0f);
    s_hud.mean = 0;
    s_hud.index = 0;
    s_hud.full = 0;
}

int32_t displayed_fps() { return int32_t(host_fps_value() + 0.5f); }

void refresh_line() {
    char text[k_text];
    if (s_hud.fps_visible)
        snprintf(text, sizeof text, s_hud.turbo ? "%d FPS  TURBO" : "%d FPS", displayed_fps());
    else
        snprintf(text, sizeof text, "%s", s_hud.turbo ? "TURBO" : "");
    // An unchanged line stops here, so a steady rate does not redraw the box on every tick.
    if (!strcmp(text, s_hud.line)) return;
    const bool had = s_hud.has_text;
    copy_cut(s_hud.line, text);
    s_hud.dirty = 1;
    s_hud.has_text = text[0] != 0;
    if (had && !s_hud.has_text) s_hud.needs_clear = 1;
}

void expire_toast() {
    if (!s_hud.toast_active || !passed(s_hud.toast_deadline)) return;
    s_hud.toast_active = 0;
    s_hud.toast[0] = 0;
    s_hud.needs_clear = 1;
    s_hud.dirty = 1;
}

void expire_volume() {
    if (!s_hud.volume_visible || !passed(s_hud.volume_deadline)) return;
    s_hud.volume_visible = 0;
    s_hud.needs_clear = 1;
}

bool has_box() { return s_hud.has_text || s_hud.toast_active; }

// Needs has_box() to be true. With no HUD line the toast moves up to the first row.
void compose_box() {
    if (!s_hud.dirty) return;
    const char* first = s_hud.has_text ? s_hud.line : s_hud.toast;
    const char* second = s_hud.has_text && s_hud.toast_active ? s_hud.toast : nullptr;
    const size_t longest = std::max(strlen(first), second ? strlen(second) : size_t(0));
    // Each character is 16 pixels wide, with 4 pixels of margin on both sides: "60 FPS" gives 16 *
    // 6 + 8 = 104. The rows start at pixels 4 and 22 and are 16 high, so the box ends 4 pixels
    // below the last one, at 24 or 42.
    s_hud.box_w = int32_t(16 * longest + 8);
    s_hud.box_h = second ? 42 : 24;
    host_fill_rect(s_hud.box, s_hud.box_w, s_hud.box_h, 0, 0, s_hud.box_w, s_hud.box_h, HOST_HUD_BOX);
    host_hud_text(s_hud.box, s_hud.box_w, s_hud.box_h, 2, 2, first);
    if (second) host_hud_text(s_hud.box, s_hud.box_w, s_hud.box_h, 2, 11, second);
    s_hud.dirty = 0;
}

void draw_volume_bar() {
    uint32_t* px = s_hud.bar;
    const int32_t w = HOST_VOLUME_W, h = HOST_VOLUME_H;
    host_fill_rect(px, w, h, 0, 0, w, h, 0xC0202020);
    host_fill_rect(px, w, h, 22, 4, 16, 128, 0xFF505050);
    const int32_t v = s_hud.volume;
    if (v > 0) {
        // Rounds to 64 steps of two pixels, filled upwards from row 132. Volume 50 gives q = 32, a
        // bar 64 high starting at row 68, level with the middle tick.
        const int32_t q = (64 * v + 50) / 100;
        host_fill_rect(px, w, h, 22, 132 - 2 * q, 16, 2 * q, 0xFFFFFFFF);
    }
    for (int32_t row : {36, 68, 100}) {
        host_fill_rect(px, w, h, 20, row, 2, 2, 0xFFC0C0C0);
        host_fill_rect(px, w, h, 38, row, 2, 2, 0xFFC0C0C0);
    }
    char text[8];
    const int n = snprintf(text, sizeof text, "%d%%", v);
    // Centres the label on the 60-pixel width, in units of two pixels. "50%" gives (30 - 24) >> 1
    // = 3, or pixel 6; "100%" gives -1, so it starts at pixel -2 and loses two columns at each end
    // to clipping.
    host_hud_text(px, w, h, (30 - 8 * n) >> 1, 69, text);
    s_hud.volume_redraw = 0;
}

void toast_slot(const char* what, int32_t n) {
    char text[k_text];
    snprintf(text, sizeof text, "Slot %d %s", n, what);
    host_toast(text, 2000);
}

void start_state() {
    memset(&s_hud, 0, sizeof s_hud);
    s_hud.dirty = 1;
    // Lies outside the 0 to 100 that host_volume_osd_show stores, so the first show is sure to
    // draw the bar.
    s_hud.volume = -1;
}

struct StartUp {
    StartUp() { start_state(); }
} s_start_up;

}  // namespace

// Clips pixel by pixel and computes positions in 64 bits, so text may lie partly or wholly outside
// the surface and large coordinates do not overflow. At most 64 characters are drawn.
void host_hud_text(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const char* text) {
    if (!pixels || !text || width <= 0 || height <= 0) return;
    const int64_t top = int64_t(y) * 2;
    for (int64_t k = 0; k < 64 && text[k]; ++k) {
        const int64_t left = int64_t(x) * 2 + 16 * k;
        if (left >= width) break;
        const uint8_t* g = host_font_glyph(static_cast<unsigned char>(text[k]));
        for (int64_t row = 0; row < 8; ++row)
            for (int64_t col = 0; col < 8; ++col) {
                // Bit 0 of a glyph row is its leftmost pixel; each set bit becomes a 2 by 2 block.
                if (!((g[row] >> col) & 1)) continue;
                for (int64_t dy = 0; dy < 2; ++dy)
                    for (int64_t dx = 0; dx < 2; ++dx) {
                        const int64_t px = left + col * 2 + dx, py = top + row * 2 + dy;
                        if (px >= 0 && px < width && py >= 0 && py < height) pixels[py * width + px] = 0xFFFFFFFF;
                    }
            }
    }
}

void host_fps_tick() {
    const uint64_t now = clock_counter();
    const uint64_t freq = clock_frequency();
    // A previous of 0 means there is no earlier tick to measure from. Equal counter values would
    // divide by zero, so they add no sample.
    if (freq != 0 && s_hud.previous != 0 && now != s_hud.previous) {
        const auto sample = static_cast<float>(double(freq) / double(now - s_hud.previous));
        // Swaps the oldest sample for the new one in the mean without summing the ring again.
        // Slots not yet filled hold 0, so nothing false is subtracted.
        s_hud.mean += (sample - s_hud.sample[s_hud.index]) / float(k_samples);
        s_hud.sample[s_hud.index] = sample;
        if (s_hud.index == k_samples - 1) s_hud.full = 1;
        s_hud.index = (s_hud.index + 1) % k_samples;
        if (s_hud.fps_visible) refresh_line();
    }
    s_hud.previous = now;
}

float host_fps_value() {
    if (s_hud.full) return s_hud.mean;
    // Before the ring is full, scales the mean to the samples present. Ten samples of 60 leave
    // mean at 600 / 64 = 9.375, and 64 * 9.375 / 10 gives 60.
    if (s_hud.index > 0) return float(k_samples) * s_hud.mean / float(s_hud.index);
    return 0.0f;
}

void host_fps_set_visible(int32_t flag) {
    const int32_t on = flag != 0;
    if (on == s_hud.fps_visible) return;
    // Starts a fresh average, so the line reads "0 FPS" until two ticks have passed.
    if (on) reset_counter();
    s_hud.fps_visible = on;
    refresh_line();
}

void host_fps_toggle() { host_fps_set_visible(!s_hud.fps_visible); }
int32_t host_fps_visible() { return s_hud.fps_visible; }

void host_set_turbo(int32_t flag) {
    const int32_t on = flag != 0;
    if (on == s_hud.turbo) return;
    s_hud.turbo = on;
    refresh_line();
}

int32_t host_turbo() { return s_hud.turbo; }

void host_toast(const char* text, int32_t duration_ms) {
    if (!text || !*text) return;
    copy_cut(s_hud.toast, text);
    s_hud.toast_deadline = clock_ms() + (duration_ms > 0 ? uint32_t(duration_ms) : k_toast_default_ms);
    s_hud.toast_active = 1;
    s_hud.needs_clear = 0;
    s_hud.dirty = 1;
}

void host_toast_slot_saved(int32_t n) { toast_slot("saved", n); }
void host_toast_slot_loaded(int32_t n) { toast_slot("loaded", n); }
void host_toast_slot_empty(int32_t n) { toast_slot("empty", n); }

void host_volume_osd_show(int32_t volume) {
    const int32_t v = std::clamp(volume, 0, 100);
    // Showing the same volume again just extends the deadline; the pixels drawn before are still
    // right.
    if (v != s_hud.volume) s_hud.volume_redraw = 1;
    s_hud.volume = v;
    s_hud.volume_visible = 1;
    s_hud.volume_deadline = clock_ms() + k_volume_ms;
}

int32_t host_volume_osd_surface(const uint32_t** pixels, int32_t* width, int32_t* height) {
    expire_volume();
    const bool show = s_hud.volume_visible != 0;
    if (show && s_hud.volume_redraw) draw_volume_bar();
    if (pixels) *pixels = show ? s_hud.bar : nullptr;
    if (width) *width = show ? HOST_VOLUME_W : 0;
    if (height) *height = show ? HOST_VOLUME_H : 0;
    return show ? 1 : 0;
}

// The pointer handed out is the shared buffer itself, which a later change redraws in place,
// possibly at another width. Rows are packed at the returned width, not at HOST_HUD_MAX_W.
int32_t host_hud_surface(const uint32_t** pixels, int32_t* width, int32_t* height) {
    expire_toast();
    const bool show = has_box();
    if (show) compose_box();
    if (pixels) *pixels = show ? s_hud.box : nullptr;
    if (width) *width = show ? s_hud.box_w : 0;
    if (height) *height = show ? s_hud.box_h : 0;
    return show ? 1 : 0;
}

int32_t host_hud_present(SDL_Renderer* renderer) {
    expire_toast();
    if (!has_box() || !renderer) {
        s_hud.needs_clear = 0;
        return 0;
    }
    compose_box();
    // The texture is kept between frames and made anew when the renderer or the box size changes,
    // for instance when a toast adds a second row.
    if (!s_hud.texture || s_hud.texture_renderer != renderer || s_hud.texture_w != s_hud.box_w ||
        s_hud.texture_h != s_hud.box_h) {
        if (s_hud.texture) SDL_DestroyTexture(s_hud.texture);
        s_hud.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                          s_hud.box_w, s_hud.box_h);
        // If creation failed, these fields are cleared along with the null texture, and the next
        // present tries again.
        s_hud.texture_renderer = s_hud.texture ? renderer : nullptr;
        s_hud.texture_w = s_hud.texture ? s_hud.box_w : 0;
        s_hud.texture_h = s_hud.texture ? s_hud.box_h : 0;
        if (s_hud.texture) SDL_SetTextureBlendMode(s_hud.texture, SDL_BLENDMODE_BLEND);
    }
    if (s_hud.texture) {
        SDL_UpdateTexture(s_hud.texture, nullptr, s_hud.box, s_hud.box_w * 4);
        const SDL_FRect dst = {8.0f, 8.0f, float(s_hud.box_w), float(s_hud.box_h)};
        SDL_RenderTexture(renderer, s_hud.texture, nullptr, &dst);
    }
    s_hud.needs_clear = 0;
    return 0;
}

int32_t host_overlay_active() {
    // Both expiries must run before the test, since either may hide an overlay and raise
    // needs_clear in this very call.
    expire_toast();
    expire_volume();
    if (s_hud.toast_active || s_hud.has_text || s_hud.volume_visible) return 1;
    return s_hud.needs_clear;
}

void host_overlay_clear_done() { s_hud.needs_clear = 0; }

void host_hud_set_clock(const HostHudClock* clock) { s_clock = clock ? *clock : HostHudClock{}; }

SDL_Texture* host_hud_texture() { return s_hud.texture; }

// A clock set through host_hud_set_clock stays in place, as it lives outside s_hud.
void host_hud_reset() { start_state(); }
