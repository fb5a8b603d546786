// Brackets every access to APU or S-DSP state made outside the audio unit.
// Everything runs on the main thread in this port, so the lock the frontend
// installs is empty and only marks the critical sections; a port with an
// audio thread installs a real one. Without a link both calls do nothing.
#pragma once

struct AudioLockLink {
    void (*lock)(void* user);
    void (*unlock)(void* user);
    void* user;
};

// Copies the link; null (or a null entry) means no lock.
void audio_set_lock_link(const AudioLockLink* link);
void audio_lock();
void audio_unlock();
