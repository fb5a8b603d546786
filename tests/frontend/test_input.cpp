// Gamepad input through SDL's virtual joystick: the bindings, the stick and
// trigger thresholds, turbo, the wait for release after the menu closes and
// hot-plugging.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "frontend/frame_loop.h"
#include "frontend/input.h"
#include "frontend/settings.h"
#include "settings_edit.h"

namespace {
// Plugs a virtual pad into SDL and lets the frontend open it like a real one. joy_ is the test's
// own handle and sets the state; the frontend reads the same device through the handle it opened
// in gamepad_open().
class VirtualPad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD)) << SDL_GetError();
        // Settings are shared by the whole process, so bindings changed in one test must not leak
        // into the next.
        settings_reset_defaults(SettingsEdit().get());
        SDL_VirtualJoystickDesc desc;
        // Clears the descriptor and records its size for SDL, so the fields may only be filled in
        // afterwards.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "zep test pad";
        id_ = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id_, 0u) << SDL_GetError();
        joy_ = SDL_OpenJoystick(id_);
        ASSERT_NE(joy_, nullptr);
        testing::internal::CaptureStderr();
        gamepad_open();
        notice_ = testing::internal::GetCapturedStderr();
        ASSERT_NE(input_gamepad(), nullptr);
        // The triggers rest at their lowest value.
        axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0);
        // Raw 0 is the middle of a trigger's range and would read as about 16383, above the
        // threshold of 16000, so a trigger left there would count as held.
        axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0);
    }
    void TearDown() override {
        // The frontend lets go of the pad before the device is detached. joy_ is null when a test
        // has already closed it.
        gamepad_close();
        if (joy_) SDL_CloseJoystick(joy_);
        SDL_DetachVirtualJoystick(id_);
        SDL_Quit();
    }
    // Sets the gamepad axis to `value` as the game reads it.
    void axis(SDL_GamepadAxis a, int16_t value) {
        // Sticks pass unchanged. For a trigger 0 becomes -32768, 16001 becomes 32002 - 32768 + 1 =
        // -765, and 32767 becomes 32767.
        int16_t raw = value;
        // A virtual trigger spans the whole joystick range for 0..32767.
        if (a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)
            raw = static_cast<int16_t>(value * 2 - 32768 + (value > 0 ? 1 : 0));
        // SDL takes over the new state only in SDL_UpdateJoysticks; without that call the next
        // read would still see the old value.
        SDL_SetJoystickVirtualAxis(joy_, a, raw);
        SDL_UpdateJoysticks();
        // Confirms that the raw value really reads back as asked. A failure here leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(SDL_GetGamepadAxis(input_gamepad(), a), value) << "axis " << a;
    }
    void button(SDL_GamepadButton b, bool down) {
        SDL_SetJoystickVirtualButton(joy_, b, down);
        SDL_UpdateJoysticks();
    }
    SDL_JoystickID id_ = 0;
    SDL_Joystick* joy_ = nullptr;
    std::string notice_;
};
}  // namespace

TEST_F(VirtualPad, OpeningPostsItsName) { EXPECT_EQ(notice_, "Gamepad: zep test pad\n"); }

TEST_F(VirtualPad, StickAndTriggerThresholds) {
    struct Row { SDL_GamepadAxis axis; int16_t value; uint16_t word; };
    const Row k_rows[] = {
        {SDL_GAMEPAD_AXIS_LEFTX, 16000, 0},            // exactly the threshold presses nothing
        {SDL_GAMEPAD_AXIS_LEFTX, 16001, 1u << 7},      // Right
        {SDL_GAMEPAD_AXIS_LEFTX, -16000, 0},
        {SDL_GAMEPAD_AXIS_LEFTX, -16001, 1u << 6},     // Left
        {SDL_GAMEPAD_AXIS_LEFTY, -16001, 1u << 4},     // Up
        {SDL_GAMEPAD_AXIS_LEFTY, 16001, 1u << 5},      // Down
        {SDL_GAMEPAD_AXIS_LEFTY, 16000, 0},
        {SDL_GAMEPAD_AXIS_RIGHTX, 32767, 0},           // the right stick is not read
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16000, 0},
        {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 16001, 1u << 10},   // L
        {SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 16001, 1u << 11},  // R
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(::testing::Message() << "axis " << r.axis << " value " << r.value);
        axis(r.axis, r.value);
        EXPECT_EQ(input_poll_pad(), r.word);
        // Back to rest, so the next row's word holds only its own direction.
        axis(r.axis, 0);
    }
}

TEST_F(VirtualPad, ButtonsThroughTheBindings) {
    button(SDL_GAMEPAD_BUTTON_SOUTH, true);  // B
    button(SDL_GAMEPAD_BUTTON_EAST, true);   // A
    // B is bit 0 and A is bit 8, together 0x101.
    EXPECT_EQ(input_poll_pad(), 0x101);
    // Bindings are looked up at each poll, so the change works at once with no call to apply it.
    // South is still held but no longer bound to B, which leaves A alone.
    SettingsEdit()->pads[0] = SDL_GAMEPAD_BUTTON_NORTH;  // rebinding B moves it away from South
    EXPECT_EQ(input_poll_pad(), 0x100);
    SettingsEdit()->pads[0] = 99;  // an impossible button binding reads as released
    EXPECT_EQ(input_poll_pad(), 0x100);
}

TEST_F(VirtualPad, NothingReachesTheGameUntilReleasedAfterTheMenu) {
    button(SDL_GAMEPAD_BUTTON_EAST, true);  // the button that closed the menu
    // From here polls return 0 until one of them finds nothing held. That poll ends the wait but
    // still returns 0 itself, so a new press counts from the following poll.
    input_wait_release();
    EXPECT_EQ(input_poll_pad(), 0);
    EXPECT_EQ(input_poll_pad(), 0) << "still held";
    button(SDL_GAMEPAD_BUTTON_EAST, false);
    button(SDL_GAMEPAD_BUTTON_GUIDE, true);
    EXPECT_EQ(input_poll_pad(), 0) << "Guide held keeps the wait";
    button(SDL_GAMEPAD_BUTTON_GUIDE, false);
    EXPECT_EQ(input_poll_pad(), 0) << "the idle poll ends the wait and returns 0";
    button(SDL_GAMEPAD_BUTTON_EAST, true);
    EXPECT_EQ(input_poll_pad(), 0x100);
}

TEST_F(VirtualPad, TurboFromTheGamepad) {
    // Taken from the settings rather than written out, so the test keeps working if the default
    // turbo button changes.
    const auto turbo = static_cast<SDL_GamepadButton>(settings_current()->pads[SETTINGS_TURBO_ROW]);
    EXPECT_EQ(turbo_held(), 0);
    button(turbo, true);
    EXPECT_EQ(turbo_held(), 1);
    // The wait masks turbo as well, although the button is still down.
    input_wait_release();
    EXPECT_EQ(turbo_held(), 0) << "waiting for release";
}

TEST_F(VirtualPad, UnplugClosesAndReopens) {
    // Read while the pad is open, because the removal below leaves no gamepad to ask.
    SDL_JoystickID open_id = SDL_GetGamepadID(input_gamepad());
    EXPECT_FALSE(input_gamepad_removed(open_id + 1000)) << "another device";
    EXPECT_NE(input_gamepad(), nullptr);
    SDL_CloseJoystick(joy_);
    // Keeps TearDown from closing the handle a second time.
    joy_ = nullptr;
    // The device has to be gone before the removal is reported, or the frontend could find it
    // again while looking for another pad.
    SDL_DetachVirtualJoystick(id_);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(input_gamepad_removed(open_id));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Gamepad disconnected\n");
    EXPECT_EQ(input_gamepad(), nullptr) << "no other pad to open";
    EXPECT_EQ(input_poll_pad(), 0);
}
