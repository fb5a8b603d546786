// The launcher's whole state for one visit.
//
// One flat object, created zero-filled, built from the port's descriptor
// and the caller's settings, read and edited by every back-end operation
// and every page on the UI thread, and gone when the visit ends (what must
// persist goes back through the settings block, config.ini and the media
// path files). Texts are fixed arrays, always terminated, cut to their size
// minus one; flags are bytes 0/1; paths are 512 bytes.
//
// Where the pages and the back end name one field differently, the field
// carries the back end's name:
//   pages' name            field here
//   capture_slot           capture_alternate
//   capture_hotkey         shortcut_capture
//   capture_walk           map_all (and its step map_all_step)
//   hotkey_chord_capture   hotkey_capture
//   lobby_seats            seat_count
//   job_detail             status_line
//   setup_required         setup_wizard
//   setup_offered          toolchain_setup (the descriptor flag's copy)
//   netplay_input_delay    input_delay
//   netplay_prediction     prediction
//   match_option_flag      rollback
//   lobby_url, lobby_name  the same
//   public_ip              public_address
//   lobby_port             host_port
//   (resume flag)          in_game
#pragma once

#include <cstdint>

#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_media_types.h"
#include "launcher/launcher_netplay_ops.h"
#include "launcher/launcher_settings.h"

enum LauncherPage : int32_t {
    LAUNCHER_PAGE_DASHBOARD = 0,
    LAUNCHER_PAGE_SETTINGS = 1,
    LAUNCHER_PAGE_CONTROLLER = 2,
    LAUNCHER_PAGE_LOBBY_BROWSER = 3,
    LAUNCHER_PAGE_MODS = 4,
    LAUNCHER_PAGE_ASSIST_TOOLS = 5,
    LAUNCHER_PAGE_CREDITS = 6,
    LAUNCHER_PAGE_LOBBY = 7,
    LAUNCHER_PAGE_NETPLAY_MODE = 8,
    LAUNCHER_PAGE_SIGN_IN = 9,
};

// What a port's Transfer Pak inspection reports for one slot.
struct LauncherTpakInfo {
    char title[64];
    char save_type[32];
    char id[16];
    int32_t colour;  // 1 red, 2 blue, 3 yellow, 4 green
};

#include "launcher/launcher_model_fields.h"

// The path handed to the game: the published patched-ROM cache path when
// there is one, else the selected media; "" for a null model.
const char* launcher_launch_path(const LauncherModel* m);
// The selected media path; "" for a null model.
const char* launcher_media_path(const LauncherModel* m);
