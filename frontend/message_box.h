// A small layer over SDL's message box for the few questions the frontend
// asks before it has a window.
#pragma once

struct MessageBoxButton {
    int id;
    const char* text;
    bool return_default;  // chosen by Return
    bool escape_default;  // chosen by Escape
};

// Shows an information box without a parent window. Returns the id of the
// button pressed (-1 when it was closed without one), or MESSAGE_BOX_NOT_SHOWN
// when it could not be shown at all.
constexpr int MESSAGE_BOX_NOT_SHOWN = -2;
int message_box_ask(const char* title, const char* message, const MessageBoxButton* buttons,
                    int button_count);
