// The launcher's table of open gamepads: exactly the listed pads stay open.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_platform.h"

namespace {

// The id means something only while pad is set; gyro_on records that the sensor was switched on
// here.
struct PadSlot {
    SDL_JoystickID id;
    SDL_Gamepad* pad;  // null: free
    uint32_t gyro_on;
};

PadSlot s_slots[LAUNCHER_GAMEPAD_SLOTS];

// Must not pass 32, as gamepad_button_mask gives each button one bit of a uint32_t.
constexpr int PAD_BUTTONS = 26;
constexpr int PAD_AXES = 6;
constexpr int AXIS_MOVED = 7999;

// The sensor is switched off while the handle is still valid, and the reset then marks the slot
// free.
void slot_close(PadSlot* s) {
    if (!s->pad) return;
    if (s->gyro_on) SDL_SetGamepadSensorEnabled(s->pad, SDL_SENSOR_GYRO, false);
    SDL_CloseGamepad(s->pad);
    *s = PadSlot{};
}

PadSlot* slot_of(uint32_t id) {
    for (PadSlot& s : s_slots)
        if (s.pad && s.id == id) return &s;
    return nullptr;
}

// gyro_on stays 0 when the pad has no gyro or refuses, so gamepads_open_all tries again on its
// next call.
void gyro_enable(PadSlot* s) {
    if (SDL_GamepadHasSensor(s->pad, SDL_SENSOR_GYRO) && SDL_SetGamepadSensorEnabled(s->pad, SDL_SENSOR_GYRO, true))
        s->gyro_on = 1;
}

}  // namespace

// Meant to be called repeatedly: pads already open keep their slots, new ones are opened, and
// those no longer listed are closed. A pad that can't be opened still gets a row, with its gyro
// fields zero.
int gamepads_open_all(GamepadInfo* rows, int max_rows, bool read_gyro) {
    if (!rows || max_rows < 1) return 0;
    if (max_rows > LAUNCHER_GAMEPAD_SLOTS) max_rows = LAUNCHER_GAMEPAD_SLOTS;
    memset(rows, 0, sizeof(GamepadInfo) * static_cast<size_t>(max_rows));
    int count = 0;
    int listed = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&listed);
    if (!ids) {
        gamepads_close_all();
        return 0;
    }
    for (int i = 0; i < listed && count < max_rows; ++i) {
        GamepadInfo& row = rows[count++];
        const SDL_JoystickID id = ids[i];
        row.instance = id;
        const char* name = SDL_GetGamepadNameForID(id);
        snprintf(row.name, sizeof row.name, "%s", name && *name ? name : "Gamepad");
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), row.guid, static_cast<int>(sizeof row.guid));
        PadSlot* slot = slot_of(id);
        if (!slot) {
            for (PadSlot& s : s_slots)
                if (!s.pad) {
                    slot = &s;
                    break;
                }
            // Slots are released only after this loop, so a new pad that finds the table full is
            // listed without being opened.
            if (slot) {
                slot->pad = SDL_OpenGamepad(id);
                if (slot->pad) {
                    slot->id = id;
                    char* mapping = SDL_GetGamepadMapping(slot->pad);
                    fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                            static_cast<unsigned>(id), row.name, row.guid[0] ? row.guid : "unknown",
                            mapping ? mapping : "");
                    // SDL allocates the mapping text and leaves it to the caller to free.
                    SDL_free(mapping);
                    if (read_gyro) gyro_enable(slot);
                } else {
                    slot = nullptr;
                }
            }
        }
        if (!slot) continue;
        if (read_gyro) {
            // A pad whose gyro was off until now is only switched on here; its sample comes with a
            // later call.
            if (!slot->gyro_on) {
                gyro_enable(slot);
            } else {
                float g[3];
                if (SDL_GetGamepadSensorData(slot->pad, SDL_SENSOR_GYRO, g, 3)) {
                    row.gyro_present = 1;
                    row.gyro_sample = g[2];
                }
            }
        } else if (slot->gyro_on) {
            SDL_SetGamepadSensorEnabled(slot->pad, SDL_SENSOR_GYRO, false);
            slot->gyro_on = 0;
        }
    }
    SDL_free(ids);
    // Runs after the rows are complete, since a pad is kept only if some row names it; pads beyond
    // max_rows are closed too.
    for (PadSlot& s : s_slots) {
        if (!s.pad) continue;
        bool kept = false;
        for (int r = 0; r < count; ++r) kept = kept || rows[r].instance == s.id;
        if (!kept) slot_close(&s);
    }
    return count;
}

void gamepads_close_all() {
    for (PadSlot& s : s_slots) slot_close(&s);
}

// A pad that isn't open counts as idle. Otherwise no button may be down and each axis must lie
// within -7999..7999, so 8000 already counts as moved.
bool gamepad_idle(uint32_t instance) {
    PadSlot* s = slot_of(instance);
    if (!s) return true;
    for (int b = 0; b < PAD_BUTTONS; ++b)
        if (SDL_GetGamepadButton(s->pad, static_cast<SDL_GamepadButton>(b))) return false;
    for (int a = 0; a < PAD_AXES; ++a) {
        const int v = SDL_GetGamepadAxis(s->pad, static_cast<SDL_GamepadAxis>(a));
        if (v < -AXIS_MOVED || v > AXIS_MOVED) return false;
    }
    return true;
}

// Bit b stands for SDL button number b; with buttons 0 and 2 held the mask is 5. A pad that isn't
// open gives 0, the same as one with nothing pressed.
uint32_t gamepad_button_mask(uint32_t instance) {
    PadSlot* s = slot_of(instance);
    if (!s) return 0;
    uint32_t mask = 0;
    for (int b = 0; b < PAD_BUTTONS; ++b)
        if (SDL_GetGamepadButton(s->pad, static_cast<SDL_GamepadButton>(b))) mask |= 1u << b;
    return mask;
}
