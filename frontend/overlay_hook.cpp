// The presenter's overlay callback: what is drawn over the game picture
// before the buffers swap, so a window dump holds it too.
#include "frontend/frame_loop.h"
#include "frontend/menu_host.h"
#include "frontend/menu_items.h"
#include "frontend/window_compose.h"

void gl_overlay_hook(int drawable_w, int drawable_h) {
    if (loop_state()->menu_open && menu_host_running()) menu_host_frame(menu_current(), &loop_state()->about_shown);
    compose_overlay_hook(drawable_w, drawable_h);
}
