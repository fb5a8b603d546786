// The frontend's side of the audio lock that the board, the bridge and the
// audio unit take (core/audio_lock.h); frontend_wire() installs it.
#pragma once

// Everything runs on the main thread in this port, so both are empty and
// only mark the critical sections; a port with an audio thread locks here.
void frontend_audio_lock(void* user);
void frontend_audio_unlock(void* user);
