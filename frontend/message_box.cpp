/*
 * Translates the caller's button list into SDL's structures on the stack, shows the box and waits
 * for an answer.
 */
#include "frontend/message_box.h"

#include <SDL3/SDL.h>

int message_box_ask(const char* title, const char* message, const MessageBoxButton* buttons,
                    int button_count) {
    SDL_MessageBoxButtonData data[8];
    if (button_count < 0) button_count = 0;
    // The array holds eight buttons, so a list of ten shows only its first eight.
    if (button_count > 8) button_count = 8;
    for (int i = 0; i < button_count; ++i) {
        data[i].flags = 0;
        if (buttons[i].return_default) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].escape_default) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data[i].buttonID = buttons[i].id;
        data[i].text = buttons[i].text;
    }
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = nullptr;
    box.title = title;
    box.message = message;
    box.numbuttons = button_count;
    box.buttons = data;
    // Button ids share the return value with -1 and MESSAGE_BOX_NOT_SHOWN, so callers need ids
    // other than these two.
    int pressed = -1;
    if (!SDL_ShowMessageBox(&box, &pressed)) return MESSAGE_BOX_NOT_SHOWN;
    return pressed;
}
