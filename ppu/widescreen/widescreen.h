// The game's widescreen renderer: it knows where the game keeps its level
// map, camera and objects, records what drew every line of the replay pass,
// tracks the game's objects through hooks at fixed guest PCs and composes
// a picture wider than the console's. It sits above the frame runner and
// guest code execution and calls them by name: the live work RAM (g_cpu),
// the frame counter, the interpreter's pre-opcode hooks, the translated
// code's PC hook and the replay pass's per-line callback. Driven by the
// frontend once per frame: the enemy margin, the frame, the replay pass,
// the capture, then the composition at presentation.
#pragma once

#include <cstddef>
#include <cstdint>

// The user's image as `load_rom` returns it (no copier header); null stops
// every image read. The bytes must outlive the renderer's use.
void widescreen_set_rom(const uint8_t* image, size_t size);
// On: object hooks at the 18 guest PCs (registered once per process, gated
// at every call) and the per-line callback. Off: the callback goes and the
// tracking is cleared.
void widescreen_set_enabled(bool on);
bool widescreen_enabled();
// Extra columns per side the game may create objects in; negative counts as 0.
void widescreen_set_enemy_margin(int columns);
void widescreen_reset_tracking();
// After the replay pass: the 256x224 frame (pitch 256 pixels). Nonzero when
// the frame was captured for composition.
int widescreen_capture_frame(const uint32_t* frame_pixels);
// Writes width x 224 pixels (row stride = width) and returns true, or
// returns false and leaves dst untouched: nothing captured, dst null, or a
// width that is odd or outside 256..1024. hud: HUD moved to the edges.
bool widescreen_compose(uint32_t* dst, int width, bool hud);
// Pixels the object hook added to the game's spawn position and has yet to
// take back. Part of the port's save-state block: a state saved between the
// two hooks must load with the same pending shift.
int32_t widescreen_camera_shift();
void widescreen_set_camera_shift(int32_t shift);
// Lines drawn wide, lines copied native, objects, object pixels drawn,
// pixels that differ from the native frame, picture offset, widen flag.
struct WidescreenStats {
    uint32_t wide_lines, native_lines, objects, object_pixels, changed_pixels, offset, widen;
};
void widescreen_stats(WidescreenStats* out);
