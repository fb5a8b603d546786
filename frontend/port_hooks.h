// The frontend's small port hooks: the fatal-error exit, directory creation
// and the hand-over of the presenter's settings.
#pragma once

#include <cstdint>

// Prints "fatal: <message>" ("unknown error" for null) on standard error and
// ends the process with status 1. For allocation failures only.
[[noreturn]] void fatal(const char* message);

// mkdir with mode 0755; 0 on success, as mkdir returns.
int make_dir(const char* path);

// What the presenter reads on its next frame. The shader path arrives with an
// "assets/" prefix already resolved against the assets directory.
struct PresenterConfig {
    char shader[1200];     // empty = no shader
    uint8_t aspect;        // 0 = 4:3, 1 = 8:7, 2 = 1:1
    uint8_t smooth;        // bilinear filtering
    uint8_t shader_state;  // presenter's pending-shader flag; cleared on every change
};
// The one presenter configuration (file-static in port_hooks.cpp).
PresenterConfig* presenter_config();

// Called at start-up and whenever the menu changes shader, aspect or smoothing.
void presenter_configure(const char* shader, int aspect, int smooth);
