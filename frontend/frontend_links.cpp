// Installs the frontend's pieces that the layers below call, before main:
// the audio lock and the fatal-error exit. Programs link this unit whole
// (zep_runtime).
#include "core/audio_lock.h"
#include "frontend/frontend_services.h"
#include "frontend/port_hooks.h"
#include "host/host_log.h"

namespace {

const AudioLockLink k_lock = {frontend_audio_lock, frontend_audio_unlock, nullptr};

struct Install {
    Install() {
        audio_lock_set_link(&k_lock);
        host_set_fatal_exit(fatal);
    }
};
const Install s_install;

}  // namespace
