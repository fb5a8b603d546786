#include "frontend/window_compose.h"

#include <SDL3/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>

#include "frontend/gl_loader.h"
#include "frontend/settings.h"
#include "host/host_font.h"
#include "ppu/ppu.h"
#include "ppu/widescreen/widescreen.h"

static FrameCompose s_compose;
FrameCompose* compose_state() { return &s_compose; }

namespace {
constexpr int k_pitch_px = COMPOSE_W;

// Nearest-neighbour scaling for the software renderer (soft_scale), built
// for the sizes it last served.
struct SoftScaler {
    int32_t src_w, src_h, dst_w, dst_h;
    int32_t cap_cols, cap_rows;  // entries the column and row arrays hold
    uint16_t* cols;        // source column of each destination column
    uint16_t* rows;        // source row of each destination row
    uint32_t* line;        // one scaled row
    // Eight destination columns at a time: the first of eight source pixels
    // loaded together and the lane of them each column takes.
    uint16_t* block_base;
    uint8_t* block_lane;
    int32_t blocks;        // blocks the AVX2 path covers; 0 = pixel by pixel
    int8_t avx2;           // the processor has AVX2: -1 until looked up
};

struct ComposeState {
    alignas(16) uint32_t overlay[COMPOSE_W * COMPOSE_H];
    alignas(16) uint32_t wide[COMPOSE_MAX_WIDE * COMPOSE_H];
    uint32_t text_color;
    int32_t extra_columns;  // per side, this frame
    double ratio;           // display ratio of the wide picture, 0 when not widened
    uint32_t* hd_surface;
    int32_t hd_factor;      // 1 when no surface is bound
    SoftScaler scaler;
    uint32_t* staging;      // widened or HD picture before it is scaled
    size_t staging_cap;     // pixels
};
ComposeState s_cmp = {.hd_factor = 1, .scaler = {.avx2 = -1}};

// Practice levels' reference times, frames.
const int64_t k_reference_frames[10] = {1390, 7757, 4240, 4185, 1431, 4016, 4716, 2695, 2491, 3064};

struct PadKey {
    char ch;
    uint8_t bit;
};
const PadKey k_pad_keys[12] = {{'<', 6}, {'^', 4}, {'v', 5}, {'>', 7}, {'B', 0}, {'A', 8},
                               {'Y', 1}, {'X', 9}, {'L', 10}, {'R', 11}, {'s', 2}, {'S', 3}};

// (num, den) of the display width per aspect index: pw = frame_w * num / den.
const int k_aspect_num[3] = {7, 1, 7};
const int k_aspect_den[3] = {6, 1, 8};

int aspect_index(int a) { return (a >= 0 && a <= 2) ? a : 0; }

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// Darkens an inclusive rectangle of the overlay frame to 25/255 of itself.
void darken(int x0, int y0, int x1, int y1) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > COMPOSE_W - 1) x1 = COMPOSE_W - 1;
    if (y1 > COMPOSE_H - 1) y1 = COMPOSE_H - 1;
    for (int y = y0; y <= y1; ++y) {
        uint32_t* row = s_cmp.overlay + y * k_pitch_px;
        for (int x = x0; x <= x1; ++x) {
            uint32_t p = row[x];
            uint32_t b = (p & 0xFF) * 25 / 255, g = ((p >> 8) & 0xFF) * 25 / 255, r = ((p >> 16) & 0xFF) * 25 / 255;
            row[x] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
}

void text_at(int x, int y, uint32_t color, const char* text) {
    s_cmp.text_color = color;
    overlay_draw_text(x, y, text);
}

void format_time(int64_t frames, char* out, size_t size) {
    long cs = static_cast<long>(static_cast<double>(frames) * 100.0 / 60.098811862348406 + 0.5);
    snprintf(out, size, "%ld:%02ld.%02ld", cs / 6000, (cs / 100) % 60, cs % 100);
}

void draw_practice_panel() {
    const PracticePanel& pr = s_compose.practice;
    char timer[32], ref[32] = "", second[40] = "", counter[24];
    if (pr.timer_state == 0) {
        snprintf(timer, sizeof timer, "-:--.--");
    } else {
        char t[28];
        format_time(pr.timer_state == 1 ? 0 : pr.run_frames, t, sizeof t);
        snprintf(timer, sizeof timer, "%s%s", pr.timer_state == 4 ? "x" : "", t);
    }
    if (pr.level >= 0 && pr.level <= 9 && pr.timer_state != 0) format_time(k_reference_frames[pr.level], ref, sizeof ref);
    if (pr.second_set) {
        char t[28];
        format_time(pr.second_frames, t, sizeof t);
        snprintf(second, sizeof second, "%s%s", t, pr.second_star ? "*" : "");
    }
    snprintf(counter, sizeof counter, "%ld", pr.counter);

    darken(58, 2, 197, 21);
    uint32_t timer_color = pr.timer_state == 3 ? rgb(120, 255, 120) : pr.timer_state == 4 ? rgb(255, 120, 120)
                                                                                            : rgb(255, 255, 255);
    const uint32_t label = rgb(150, 150, 150), value = rgb(200, 200, 200);
    text_at(60, 4, timer_color, timer);
    // A label shows only with its value: a bare "T" or "R" says nothing.
    if (ref[0]) {
        text_at(132, 4, label, "T");
        text_at(140, 4, value, ref);
    }
    if (second[0]) {
        text_at(60, 13, label, "R");
        text_at(68, 13, value, second);
    }
    text_at(156, 13, label, "L");
    text_at(164, 13, value, counter);

    darken(154, 210, 253, 221);
    for (int i = 0; i < 12; ++i) {
        char s[2] = {k_pad_keys[i].ch, 0};
        bool down = (s_compose.last_pad >> k_pad_keys[i].bit) & 1;
        text_at(156 + 8 * i, 212, down ? rgb(255, 210, 80) : rgb(70, 70, 70), s);
    }
}

void draw_markings() {
    const bool panel = s_compose.practice.on && !s_compose.menu_open;
    if (panel) draw_practice_panel();
    if (s_compose.notice[0] && SDL_GetTicksNS() <= s_compose.notice_deadline_ns) {
        int n = static_cast<int>(strnlen(s_compose.notice, sizeof s_compose.notice));
        int x1 = 11 + 8 * n < 255 ? 11 + 8 * n : 255;
        if (panel) {
            darken(4, 24, x1, 39);
            text_at(8, 28, rgb(255, 255, 255), s_compose.notice);
        } else {
            darken(4, 4, x1, 19);
            text_at(8, 8, rgb(255, 255, 255), s_compose.notice);
        }
    }
    if (s_compose.turbo_held && !s_compose.menu_open) {
        char s[8];
        snprintf(s, sizeof s, ">>%dx", settings_current()->turbo_speed);
        darken(208, 4, 251, 19);
        text_at(212, 8, rgb(255, 255, 255), s);
    }
    if (s_compose.menu_open && !s_compose.imgui_running && s_compose.draw_menu)
        s_compose.draw_menu(s_cmp.overlay, COMPOSE_W, COMPOSE_H, COMPOSE_W * 4);
}

// Writes the picture of this frame (pw x ph) at `pitch_bytes`.
void write_picture(uint32_t* dst, int pitch_bytes, int wide_w, int k) {
    if (wide_w) {
        widescreen_present(dst, pitch_bytes, wide_w);
    } else if (k > 1) {
        hd_mode7_present(dst, pitch_bytes);
    } else {
        for (int y = 0; y < COMPOSE_H; ++y)
            memcpy(reinterpret_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch_bytes,
                   s_cmp.overlay + y * k_pitch_px, COMPOSE_W * 4);
    }
}

bool is_software_renderer(SDL_Renderer* r) {
    const char* name = SDL_GetRendererName(r);
    return name && strcmp(name, SDL_SOFTWARE_RENDERER) == 0;
}

// Source index of each of the dst destination samples, placed the way SDL's
// own nearest-neighbour stretch places them (16.16 steps of src/dst starting
// half a step in), so the scaled picture is the one SDL would have drawn.
void fill_nearest_map(uint16_t* map, int src, int dst) {
    const uint64_t step = (static_cast<uint64_t>(src) << 16) / static_cast<uint64_t>(dst);
    uint64_t pos = step / 2;
    for (int i = 0; i < dst; ++i, pos += step) map[i] = static_cast<uint16_t>(pos >> 16);
}

template <typename T>
bool grow_array(T** a, size_t n) {
    void* p = realloc(*a, n * sizeof(T));
    if (!p) return false;
    *a = static_cast<T*>(p);
    return true;
}

// Column arrays for dw destination columns (rounded up to whole blocks).
bool scaler_reserve_cols(SoftScaler* sc, int dw) {
    if (dw <= sc->cap_cols) return true;
    const size_t n = (static_cast<size_t>(dw) + 7) & ~size_t{7};
    if (!grow_array(&sc->cols, n) || !grow_array(&sc->line, n) || !grow_array(&sc->block_lane, n) ||
        !grow_array(&sc->block_base, n / 8))
        return false;
    sc->cap_cols = static_cast<int32_t>(n);
    return true;
}

// Blocks of eight destination columns whose sources lie within eight
// consecutive source pixels (always so when enlarging), as far as they go.
void scaler_build_blocks(SoftScaler* sc, int sw, int dw) {
    sc->blocks = 0;
    if (sw < 8) return;
    const int whole = dw / 8;
    for (int j = 0; j < whole; ++j) {
        const uint16_t* c = sc->cols + 8 * j;
        int base = c[0] < sw - 8 ? c[0] : sw - 8;  // the load stays inside the row
        if (c[7] - base > 7) return;  // shrinking: the rest goes pixel by pixel
        sc->block_base[j] = static_cast<uint16_t>(base);
        for (int t = 0; t < 8; ++t) sc->block_lane[8 * j + t] = static_cast<uint8_t>(c[t] - base);
        sc->blocks = j + 1;
    }
}

__attribute__((target("avx2"))) void scale_line_avx2(const uint32_t* in, const SoftScaler* sc, uint32_t* out) {
    for (int j = 0; j < sc->blocks; ++j) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + sc->block_base[j]));
        const __m256i lane =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sc->block_lane + 8 * j)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * j), _mm256_permutevar8x32_epi32(px, lane));
    }
}

void scale_line(const uint32_t* in, const SoftScaler* sc, uint32_t* out) {
    int x = 0;
    if (sc->blocks > 0 && sc->avx2 > 0) {
        scale_line_avx2(in, sc, out);
        x = 8 * sc->blocks;
    }
    const uint16_t* cols = sc->cols;
    for (const int dw = sc->dst_w; x < dw; ++x) out[x] = in[cols[x]];
}

// Nearest-neighbour scaling of a sw x sh picture (pitch in pixels) into a
// dw x dh destination. Rebuilds its maps only when a size changes. Each
// source row is scaled once into a line that stays in the first-level
// cache and copied to every destination row it covers: the destination is
// megabytes at large scales, and whole-row copies write it far faster than
// one pixel store at a time.
bool soft_scale(const uint32_t* src, int src_pitch_px, int sw, int sh, uint8_t* dst, int dst_pitch, int dw, int dh) {
    SoftScaler* sc = &s_cmp.scaler;
    if (sc->avx2 < 0) sc->avx2 = __builtin_cpu_supports("avx2") ? 1 : 0;
    if (sw != sc->src_w || dw != sc->dst_w) {
        sc->src_w = sc->dst_w = 0;  // stays unbuilt if memory runs out
        if (!scaler_reserve_cols(sc, dw)) return false;
        fill_nearest_map(sc->cols, sw, dw);
        scaler_build_blocks(sc, sw, dw);
        sc->src_w = sw;
        sc->dst_w = dw;
    }
    if (sh != sc->src_h || dh != sc->dst_h) {
        sc->src_h = sc->dst_h = 0;
        if (dh > sc->cap_rows) {
            if (!grow_array(&sc->rows, static_cast<size_t>(dh))) return false;
            sc->cap_rows = dh;
        }
        fill_nearest_map(sc->rows, sh, dh);
        sc->src_h = sh;
        sc->dst_h = dh;
    }
    const size_t row_bytes = static_cast<size_t>(dw) * 4;
    int last = -1;
    const uint32_t* from = sc->line;
    for (int y = 0; y < dh; ++y) {
        const int sy = sc->rows[y];
        if (sy != last) {
            const uint32_t* in = src + static_cast<size_t>(sy) * src_pitch_px;
            if (dw == sw) {
                from = in;  // no horizontal scaling: rows are copied as they are
            } else {
                scale_line(in, sc, sc->line);
                from = sc->line;
            }
            last = sy;
        }
        memcpy(dst + static_cast<size_t>(y) * dst_pitch, from, row_bytes);
    }
    return true;
}

// The picture of this frame in memory: the overlay frame itself, or the
// widened or HD picture written into the staging buffer. Null when the
// staging buffer cannot grow.
const uint32_t* picture_pixels(int pw, int ph, int wide_w, int k) {
    if (!wide_w && k <= 1) return s_cmp.overlay;
    const size_t need = static_cast<size_t>(pw) * static_cast<size_t>(ph);
    if (need > s_cmp.staging_cap) {
        void* p = realloc(s_cmp.staging, need * 4);
        if (!p) return nullptr;
        s_cmp.staging = static_cast<uint32_t*>(p);
        s_cmp.staging_cap = need;
    }
    write_picture(s_cmp.staging, pw * 4, wide_w, k);
    return s_cmp.staging;
}

// Makes `tex` a streaming texture of w x h; false when it cannot be had.
bool ensure_texture(SDL_Renderer* r, SDL_Texture*& tex, int w, int h) {
    if (tex && (tex->w != w || tex->h != h)) {
        SDL_DestroyTexture(tex);
        tex = nullptr;
    }
    if (!tex) {
        tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!tex) return false;
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    }
    return true;
}

void present_sdl(int pw, int ph, int wide_w, int k) {
    SDL_Renderer* r = s_compose.renderer;
    int ow = 0, oh = 0;
    SDL_GetRenderOutputSize(r, &ow, &oh);
    ViewportRect rect;
    aspect_fit(wide_w ? wide_w : COMPOSE_W, COMPOSE_H, ow, oh, &rect);
    // The fit is in GL's bottom-left convention; the SDL renderer counts from the top.
    const int top = oh - rect.y - rect.h;
    SDL_FRect dst = {static_cast<float>(rect.x), static_cast<float>(top), static_cast<float>(rect.w),
                     static_cast<float>(rect.h)};
    SDL_Texture*& tex = s_compose.texture;
    // SDL's software renderer stretches with a per-pixel loop that costs more
    // than the emulated frame at the default scale. With nearest sampling and
    // the picture inside the window, the picture is scaled here, once, into a
    // texture of the destination's size, which SDL then copies as it is.
    const bool prescale = !settings_current()->smooth && rect.w > 0 && rect.h > 0 && rect.w <= 0xFFFF &&
                          rect.h <= 0xFFFF && rect.x >= 0 && top >= 0 && rect.x + rect.w <= ow &&
                          top + rect.h <= oh && (rect.w != pw || rect.h != ph) && is_software_renderer(r);
    if (prescale) {
        const uint32_t* pic = picture_pixels(pw, ph, wide_w, k);
        if (!pic || !ensure_texture(r, tex, rect.w, rect.h)) return;
        void* px = nullptr;
        int pitch = 0;
        if (!SDL_LockTexture(tex, nullptr, &px, &pitch)) return;
        const bool scaled = soft_scale(pic, pw, pw, ph, static_cast<uint8_t*>(px), pitch, rect.w, rect.h);
        SDL_UnlockTexture(tex);
        if (!scaled) return;
        SDL_SetTextureScaleMode(tex, SDL_SCALEMODE_NEAREST);
    } else {
        if (!ensure_texture(r, tex, pw, ph)) return;
        SDL_SetTextureScaleMode(tex, settings_current()->smooth ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
        if (wide_w || k > 1) {
            void* px = nullptr;
            int pitch = 0;
            if (!SDL_LockTexture(tex, nullptr, &px, &pitch)) return;
            write_picture(static_cast<uint32_t*>(px), pitch, wide_w, k);
            SDL_UnlockTexture(tex);
        } else {
            SDL_UpdateTexture(tex, nullptr, s_cmp.overlay, COMPOSE_W * 4);
        }
    }
    // A picture that covers the whole window leaves nothing of the clear to see.
    if (rect.x != 0 || top != 0 || rect.w != ow || rect.h != oh) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
    }
    SDL_RenderTexture(r, tex, nullptr, &dst);
    if (s_compose.dump_path) {
        int result = 0;
        SDL_Surface* shot = SDL_RenderReadPixels(r, nullptr);
        SDL_Surface* conv = shot ? SDL_ConvertSurface(shot, SDL_PIXELFORMAT_XRGB8888) : nullptr;
        if (conv && s_compose.dump_write)
            result = s_compose.dump_write(s_compose.dump_path, static_cast<const uint32_t*>(conv->pixels), conv->w,
                                          conv->h, conv->pitch);
        if (conv) SDL_DestroySurface(conv);
        if (shot) SDL_DestroySurface(shot);
        s_compose.dump_result = result;
    }
    SDL_RenderPresent(r);
}
}  // namespace

uint32_t* overlay_frame() { return s_cmp.overlay; }

void compose_overlay_hook(int w, int h) {
    if (!s_compose.dump_path) return;
    int result = 0;
    size_t row = static_cast<size_t>(w) * 4;
    uint8_t* px = (w > 0 && h > 0) ? static_cast<uint8_t*>(malloc(row * static_cast<size_t>(h))) : nullptr;
    uint8_t* tmp = px ? static_cast<uint8_t*>(malloc(row)) : nullptr;
    if (px && tmp) {
        g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        g_gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, px);
        // GL's rows start at the bottom of the drawable.
        for (int i = 0; i < h / 2; ++i) {
            uint8_t* a = px + static_cast<size_t>(i) * row;
            uint8_t* b = px + static_cast<size_t>(h - 1 - i) * row;
            memcpy(tmp, a, row);
            memcpy(a, b, row);
            memcpy(b, tmp, row);
        }
        if (s_compose.dump_write)
            result = s_compose.dump_write(s_compose.dump_path, reinterpret_cast<const uint32_t*>(px), w, h,
                                          static_cast<int>(row));
    }
    free(tmp);
    free(px);
    s_compose.dump_result = result;
}

void overlay_set_text_color(uint32_t color) { s_cmp.text_color = color; }

void overlay_draw_text(int x, int y, const char* text) {
    for (const char* c = text; *c; ++c, x += 8) {
        const uint8_t* g = host_font_glyph(static_cast<unsigned char>(*c));
        for (int r = 0; r < 8; ++r) {
            // Rows are the caller's to keep on the frame; only a row past the
            // buffer's end is dropped so a bad y cannot write out of bounds.
            int py = y + r;
            if (py < 0 || py >= COMPOSE_H) continue;
            for (int b = 0; b < 8; ++b) {
                int px = x + b;
                if ((g[r] >> b) & 1 && px >= 0 && px < COMPOSE_W) s_cmp.overlay[py * k_pitch_px + px] = s_cmp.text_color;
            }
        }
    }
}

ViewportRect fit_rect(int frame_w, int frame_h, int drawable_w, int drawable_h, int aspect) {
    int a = aspect_index(aspect);
    double pw = static_cast<double>(frame_w) * k_aspect_num[a] / k_aspect_den[a];
    double scale = std::fmin(drawable_w / pw, static_cast<double>(drawable_h) / frame_h);
    int w = static_cast<int>(pw * scale + 0.5);
    int h = static_cast<int>(frame_h * scale + 0.5);
    ViewportRect r;
    int sw = drawable_w - w;
    if (sw > 0 && sw <= (drawable_w + frame_w - 1) / frame_w) {
        r.x = 0;
        r.w = drawable_w;
    } else {
        r.x = sw / 2;
        r.w = w;
    }
    int sh = drawable_h - h;
    if (sh > 0 && sh <= (drawable_h + frame_h - 1) / frame_h) {
        r.y = 0;
        r.h = drawable_h;
    } else {
        r.y = sh / 2;
        r.h = h;
    }
    return r;
}

void aspect_fit_rule(int fw, int fh, int dw, int dh, int aspect, bool integer_scale, double R, ViewportRect* rect) {
    if (R > 0 && fh == COMPOSE_H && fw > COMPOSE_W) {
        if (dw <= 0 || dh <= 0) {
            *rect = ViewportRect{0, 0, 0, 0};
            return;
        }
        int w, h;
        if (static_cast<double>(dw) / dh > R) {
            h = dh;
            w = static_cast<int>(R * dh + 0.5);
        } else {
            w = dw;
            h = static_cast<int>(dw / R + 0.5);
        }
        if (w < 1) w = 1;
        if (h < 1) h = 1;
        if (integer_scale && h >= COMPOSE_H) {
            h = h / COMPOSE_H * COMPOSE_H;
            w = static_cast<int>(R * h + 0.5);
        }
        *rect = ViewportRect{(dw - w) / 2, (dh - h) / 2, w, h};
        return;
    }
    if (fw > COMPOSE_W) {
        fh = fh * COMPOSE_W / fw;  // HD Mode 7 pictures fit as 256 x 224
        fw = COMPOSE_W;
    }
    *rect = ViewportRect{0, 0, dw > 1 ? dw : 1, dh > 1 ? dh : 1};
    if (fw <= 0 || fh <= 0 || dw <= 0 || dh <= 0) return;
    if (!integer_scale) {
        *rect = fit_rect(fw, fh, dw, dh, aspect);
        return;
    }
    int a = aspect_index(aspect);
    double pw = static_cast<double>(fw) * k_aspect_num[a] / k_aspect_den[a];
    double s = std::fmin(dw / pw, static_cast<double>(dh) / fh);
    if (s >= 1) s = std::floor(s);
    int w = static_cast<int>(pw * s + 0.5), h = static_cast<int>(fh * s + 0.5);
    *rect = ViewportRect{(dw - w) / 2, (dh - h) / 2, w, h};
}

void aspect_fit(int frame_w, int frame_h, int drawable_w, int drawable_h, ViewportRect* rect) {
    const FrontendSettings* s = settings_current();
    aspect_fit_rule(frame_w, frame_h, drawable_w, drawable_h, s->aspect, s->integer_scale != 0, s_cmp.ratio, rect);
}

int widescreen_columns_rule(int mode, int aspect, int window_w, int window_h, int* extra, double* ratio) {
    double T;
    if (mode == 1) {
        T = 16.0 / 9.0;
    } else if (mode == 3) {
        T = (window_w > 0 && window_h > 0) ? static_cast<double>(window_w) / window_h : 16.0 / 9.0;
    } else {
        T = 2.3333333333333335;
    }
    int a = aspect_index(aspect);
    double c = static_cast<double>(k_aspect_den[a] * 224 / k_aspect_num[a]);
    double lo = 256.0 / c, hi = 1024.0 / c;
    double R = T < lo ? lo : T;
    if (R > hi) R = hi;
    int e = static_cast<int>((c * R - 256.0) * 0.5 + 0.5);
    int W = 2 * e + 256;
    if (W <= 256) return 0;
    *extra = e;
    *ratio = R;
    return W;
}

int widescreen_extra_columns() {
    int ww = 0, wh = 0;
    if (s_compose.window) SDL_GetWindowSizeInPixels(s_compose.window, &ww, &wh);
    int extra = 0;
    double ratio = 0;
    int W = widescreen_columns_rule(settings_current()->widescreen, settings_current()->aspect, ww, wh, &extra, &ratio);
    if (W) {
        s_cmp.extra_columns = extra;
        s_cmp.ratio = ratio;
    }
    return W;
}

int widescreen_extra_per_side() { return s_cmp.extra_columns; }
double widescreen_display_ratio() { return s_cmp.ratio; }

void widescreen_present(uint32_t* dst, int pitch_bytes, int W) {
    if (W <= COMPOSE_W || W > COMPOSE_MAX_WIDE) return;
    const int off = W / 2 - 128;
    const uint32_t* frame = s_compose.frame;
    if (!widescreen_compose(s_cmp.wide, W, settings_current()->widescreen_hud != 0)) {
        memset(s_cmp.wide, 0, static_cast<size_t>(W) * COMPOSE_H * 4);
        for (int y = 0; y < COMPOSE_H; ++y)
            memcpy(s_cmp.wide + static_cast<size_t>(y) * W + off, frame + y * k_pitch_px, COMPOSE_W * 4);
    }
    for (int y = 0; y < COMPOSE_H; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch_bytes);
        memcpy(out, s_cmp.wide + static_cast<size_t>(y) * W, static_cast<size_t>(W) * 4);
        const uint32_t* ov = s_cmp.overlay + y * k_pitch_px;
        const uint32_t* fr = frame + y * k_pitch_px;
        for (int x = 0; x < COMPOSE_W; ++x)
            if (ov[x] != fr[x]) out[off + x] = ov[x];
    }
}

void hd_mode7_bind() {
    Ppu* ppu = s_compose.ppu;
    if (ppu) ppu_bind_hd_surface(ppu, nullptr, 0, 0, 0, 0, 0);
    free(s_cmp.hd_surface);
    s_cmp.hd_surface = nullptr;
    s_cmp.hd_factor = 1;
    const int k = settings_current()->hd_mode7;
    if (k < 2) return;
    uint32_t* buf = nullptr;
    bool ok = false;
    if (k <= 4) {
        size_t pitch = static_cast<size_t>(1024) * k;
        size_t bytes = static_cast<size_t>(k) * pitch * 224;
        buf = static_cast<uint32_t*>(calloc(1, bytes));
        ok = buf && ppu && ppu_bind_hd_surface(ppu, buf, bytes, pitch, 256, 224, static_cast<uint32_t>(k));
    }
    if (!ok) {
        fprintf(stderr, "HD Mode 7: cannot bind a %dx surface\n", k);
        free(buf);
        FrontendSettings next = *settings_current();
        next.hd_mode7 = 0;
        settings_apply(&next);
        return;
    }
    s_cmp.hd_surface = buf;
    s_cmp.hd_factor = k;
}

int hd_mode7_factor() { return s_cmp.hd_surface ? s_cmp.hd_factor : 1; }

void hd_mode7_present(uint32_t* dst, int pitch_bytes) {
    const int k = hd_mode7_factor();
    if (k < 2) return;
    const int w = COMPOSE_W * k, h = COMPOSE_H * k;
    for (int y = 0; y < h; ++y)
        memcpy(reinterpret_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch_bytes,
               s_cmp.hd_surface + static_cast<size_t>(y) * w, static_cast<size_t>(w) * 4);
    const uint32_t* frame = s_compose.frame;
    for (int y = 0; y < COMPOSE_H; ++y) {
        const uint32_t* ov = s_cmp.overlay + y * k_pitch_px;
        const uint32_t* fr = frame + y * k_pitch_px;
        for (int x = 0; x < COMPOSE_W; ++x) {
            if (ov[x] == fr[x]) continue;
            for (int dy = 0; dy < k; ++dy) {
                uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) +
                                                            static_cast<size_t>(k * y + dy) * pitch_bytes);
                for (int dx = 0; dx < k; ++dx) out[k * x + dx] = ov[x];
            }
        }
    }
}

void frame_present() {
    if (!s_compose.frame) return;
    for (int y = 0; y < COMPOSE_H; ++y)
        memcpy(s_cmp.overlay + y * k_pitch_px, s_compose.frame + y * k_pitch_px, COMPOSE_W * 4);
    draw_markings();

    s_cmp.extra_columns = 0;
    s_cmp.ratio = 0;
    const int k = hd_mode7_factor();
    int wide_w = 0;
    if (widescreen_enabled()) wide_w = widescreen_extra_columns();
    const int pw = wide_w ? wide_w : COMPOSE_W * k;
    const int ph = wide_w ? COMPOSE_H : COMPOSE_H * k;

    if (s_compose.gl) {
        uint32_t* px = nullptr;
        int pitch = 0;
        s_compose.gl->begin_draw(pw, ph, &px, &pitch);
        write_picture(px, pitch, wide_w, wide_w ? 1 : k);
        s_compose.gl->present();
    } else if (s_compose.renderer) {
        present_sdl(pw, ph, wide_w, wide_w ? 1 : k);
    }
}
