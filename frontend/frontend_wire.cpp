// Wires the frontend into the layers below it (the audio lock, the
// fatal-error exit and the polled-input feed on joypad reads), and the whole
// console in order, bottom up.
#include "frontend/frontend_wire.h"

#include "core/bus.h"
#include "core/util/audio_lock.h"
#include "core/run/run_wire.h"
#include "cpu/cpu_wire.h"
#include "frontend/frontend_services.h"
#include "frontend/port_hooks.h"
#include "frontend/tape.h"
#include "host/host_log.h"
#include "host/host_wire.h"
#include "mods/mods_wire.h"

namespace {

const AudioLockLink k_lock = {frontend_audio_lock, frontend_audio_unlock, nullptr};

}  // namespace

void frontend_wire() {
    audio_set_lock_link(&k_lock);
    host_set_fatal_exit_hook(fatal);
    bus_set_joypad_read_hook(tape_joypad_read);
}

void console_wire() {
    cpu_wire();
    run_wire();
    host_wire();
    mods_wire();
    frontend_wire();
}
