/*
 * Turns raw menu settings into the one stored configuration the presenter reads, replacing missing
 * or out-of-range values with defaults, and wraps the process exit and directory creation.
 */
#include "frontend/port_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "frontend/assets.h"

static PresenterConfig s_presenter_config = {{0}, 1, 0, 0};
PresenterConfig* presenter_config() { return &s_presenter_config; }

void fatal(const char* message) {
    fprintf(stderr, "fatal: %s\n", message ? message : "unknown error");
    fflush(stderr);
    exit(1);
}

int make_dir(const char* path) { return mkdir(path, 0755); }

void presenter_configure(const char* shader, int aspect, int smooth) {
    PresenterConfig& c = s_presenter_config;
    if (!shader || !shader[0]) {
        c.shader[0] = '\0';
    } else if (strncmp(shader, "assets/", 7) == 0) {
        asset_path(shader, c.shader, sizeof c.shader);
    } else {
        snprintf(c.shader, sizeof c.shader, "%s", shader);
    }
    c.smooth = smooth ? 1 : 0;
    // An aspect outside 0 to 2, such as 3 or -1, becomes 0, so the stored value stays in range.
    c.aspect = (aspect >= 0 && aspect <= 2) ? static_cast<uint8_t>(aspect) : 0;
    c.shader_state = 0;
}
