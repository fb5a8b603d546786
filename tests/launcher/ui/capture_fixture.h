// A model on one of the console rows over a temp folder of binding files,
// SDL's gamepad subsystem with virtual pads in the run loop's table, and
// SDL events made by hand for the binding capture.
#pragma once

#include <SDL3/SDL.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/bindings/binds.h"
#include "launcher/binds_test_util.h"
#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_input_ops.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/ui/dash_settings.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/virtual_pad.h"

// Lets a test drive the binding capture without hardware, by passing hand-made SDL events straight
// to binding_capture_event. A test calls load first, since the model does not exist before it and
// pad_player and send work on that model. attach adds a virtual pad and puts it in the table of
// open gamepads, from which pad_player takes the GUID it gives a player. hold sets the state SDL
// reports when polled, while send delivers events. console_row finds the console by id and gives
// null for an unknown one.
inline const ConsoleDescriptor* console_row(const char* id) {
    int count = 0;
    const ConsoleDescriptor* rows = launcher_consoles(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].id && std::strcmp(rows[i].id, id) == 0) return &rows[i];
    return nullptr;
}

class CaptureFixture : public BindsDirTest {
protected:
    void SetUp() override {
        BindsDirTest::SetUp();
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
    }
    // Works back from the handles to the devices: the fixture's joysticks and the table's gamepads
    // are closed before the virtual devices are detached, and the table is refreshed while SDL's
    // gamepad subsystem is still running.
    void TearDown() override {
        for (SDL_Joystick* j : held_) SDL_CloseJoystick(j);
        gamepads_close_all();
        for (SDL_JoystickID id : ids_) SDL_DetachVirtualJoystick(id);
        backend_gamepads_refresh(false);
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
        BindsDirTest::TearDown();
    }
    LauncherModel* load(const char* id) {
        // Destroys the model of an earlier load, so pointers taken from that one are no longer
        // valid.
        m_.reset(new LauncherModel{});
        m_->console = console_row(id);
        m_->players = 8;
        m_->chord_shortcut = -1;
        testing::internal::CaptureStdout();
        binds_load_all(m_.get(), "config.ini", nullptr);
        testing::internal::GetCapturedStdout();
        return m_.get();
    }
    LauncherModel* m() { return m_.get(); }

    // A virtual pad (with a gyro when asked), opened into the run loop's
    // table with its GUID.
    SDL_JoystickID attach(const char* name = "Test Pad", bool gyro = false) {
        const SDL_JoystickID id = virtual_pad_attach(name, gyro);
        // A non-fatal check, because the ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_NE(id, 0u) << SDL_GetError();
        ids_.push_back(id);
        // hold looks the pad up with SDL_GetJoystickFromID, which finds opened joysticks only, so
        // this comes before the hold call below.
        held_.push_back(SDL_OpenJoystick(id));
        testing::internal::CaptureStderr();
        backend_gamepads_refresh(gyro);
        testing::internal::GetCapturedStderr();
        hold(id, -1);
        return id;
    }
    // A pad missing from the table gives an empty string, which pad_player would then store as the
    // GUID.
    std::string guid_of(SDL_JoystickID id) {
        int count = 0;
        const GamepadInfo* rows = launcher_open_gamepads(&count);
        for (int i = 0; i < count; ++i)
            if (rows[i].instance == id) return rows[i].guid;
        return "";
    }
    // Player p uses the pad: source gamepad, its GUID, assigned or not.
    void pad_player(int p, SDL_JoystickID id, bool assigned = true) {
        m_->settings.input_source[p] = 2;
        snprintf(m_->settings.pad_guid[p], 40, "%s", guid_of(id).c_str());
        snprintf(m_->pad_name[p], 64, "Test Pad");
        // SDL gives no device the id 0, so 0 stands for a player whose GUID is remembered but
        // whose pad is not assigned.
        m_->pad_instance[p] = assigned ? static_cast<int32_t>(id) : 0;
    }
    // Holds these buttons (-1 none) and leaves every axis at rest.
    void hold(SDL_JoystickID id, std::initializer_list<int> buttons) {
        SDL_Joystick* j = SDL_GetJoystickFromID(id);
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b) {
            bool down = false;
            // Buttons not in the list are released, so a call replaces the whole held set instead
            // of adding to it.
            for (int x : buttons) down = down || x == b;
            SDL_SetJoystickVirtualButton(j, b, down);
        }
        for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) {
            const bool trigger = a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
            // A trigger's raw axis runs from minimum to maximum, so 0 would read as about half
            // pulled; sticks rest at 0.
            SDL_SetJoystickVirtualAxis(j, a, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
        }
        SDL_UpdateJoysticks();
        flush();
    }
    void hold(SDL_JoystickID id, int button) {
        if (button < 0)
            hold(id, std::initializer_list<int>{});
        else
            hold(id, {button});
    }
    // Pumping comes first so that events still on their way reach the queue and are dropped with
    // the rest, leaving the state itself unchanged.
    static void flush() {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }

    // ---- events
    void send(const SDL_Event& e) { binding_capture_event(m(), &e); }
    static SDL_Event key(SDL_Scancode sc, SDL_Keycode k, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.scancode = sc;
        e.key.key = k;
        e.key.mod = mod;
        e.key.repeat = repeat;
        e.key.down = true;
        return e;
    }
    static SDL_Event key(SDL_Scancode sc) { return key(sc, SDL_GetKeyFromScancode(sc, SDL_KMOD_NONE, false)); }
    static SDL_Event mouse(int button) {
        SDL_Event e{};
        e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
        e.button.button = static_cast<uint8_t>(button);
        e.button.down = true;
        return e;
    }
    // Does not press the button on the virtual pad: code that polls the pad sees only what hold
    // has set.
    static SDL_Event pad_button(SDL_JoystickID id, int button, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_GAMEPAD_BUTTON_DOWN : SDL_EVENT_GAMEPAD_BUTTON_UP;
        e.gbutton.which = id;
        e.gbutton.button = static_cast<uint8_t>(button);
        e.gbutton.down = down;
        return e;
    }
    static SDL_Event axis(SDL_JoystickID id, int a, int value) {
        SDL_Event e{};
        e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
        e.gaxis.which = id;
        e.gaxis.axis = static_cast<uint8_t>(a);
        // The value has to lie in -32768..32767 to survive the cast.
        e.gaxis.value = static_cast<int16_t>(value);
        return e;
    }

    std::unique_ptr<LauncherModel> m_;
    std::vector<SDL_JoystickID> ids_;
    std::vector<SDL_Joystick*> held_;
};
