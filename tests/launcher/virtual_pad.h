// An SDL virtual gamepad with every standard button and axis, and a gyro
// when asked: the pad the capture, panel and window tests plug in.
#pragma once

#include <SDL3/SDL.h>

inline SDL_JoystickID virtual_pad_attach(const char* name, bool gyro = false) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    static const SDL_VirtualJoystickSensorDesc sensor = {SDL_SENSOR_GYRO, 100.0f};
    if (gyro) {
        desc.nsensors = 1;
        desc.sensors = &sensor;
    }
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}
