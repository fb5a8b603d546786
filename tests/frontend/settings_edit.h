// Tests change the settings record the way the program does: a copy edited,
// then handed to settings_apply. The editor applies when it goes out of
// scope, so `SettingsEdit()->scale = 3;` takes effect at the end of the
// statement.
#pragma once

#include "frontend/settings.h"

struct SettingsEdit {
    FrontendSettings s = *settings_current();
    SettingsEdit() = default;
    SettingsEdit(const SettingsEdit&) = delete;
    SettingsEdit& operator=(const SettingsEdit&) = delete;
    ~SettingsEdit() { settings_apply(&s); }
    FrontendSettings* operator->() { return &s; }
    FrontendSettings* get() { return &s; }
};
