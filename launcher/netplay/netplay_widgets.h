// The netplay widgets the lobby browser builds and the lobby page reuses:
// the chat box, the player menu, the room panel, the copyable field, the
// "Mod files needed" modal and the connection helpers. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/launcher_theme.h"

struct LauncherModel;
struct LauncherNetplayOps;
struct ChatLine;
struct AutomatchQueue;

// One chat source: lobby chat or server chat.
struct ChatOps {
    void* user_data;
    int (*send)(void* user, const char* text);        // 0 sent, else refused
    int (*count)(void* user);
    int (*get)(void* user, int index, ChatLine* out);  // non-zero filled
};

// A titled chat log with an input line; `input` is a 256-byte buffer.
void draw_chat(LauncherModel* m, const LauncherTheme& theme, const ChatOps& ops, const char* id, const char* title,
               const char* empty_hint, const char* input_hint, const char* failure_text, char* input,
               uint32_t* seen_serial, uint8_t* refocus);
// The context menu of the item drawn just before; message_id may be null.
void draw_player_menu(LauncherModel* m, const LauncherTheme& theme, const char* account_id, const char* display_name,
                      const char* message_id);
void draw_room_panel(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops);
void draw_copyable_field(const char* label_id, char* text, size_t size, const LauncherTheme& theme);
void draw_mod_files_needed_modal(LauncherModel* m, const LauncherTheme& theme, const LauncherNetplayOps* ops,
                                 bool local_is_host);

// The name shown for the local player (may be empty).
const char* online_display_name(const LauncherModel* m);
void lobby_connect(LauncherModel* m);
void lobby_join_selected(LauncherModel* m);
void automatch_join(LauncherModel* m, const AutomatchQueue& queue);
