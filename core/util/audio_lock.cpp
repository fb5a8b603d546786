/*
 * Forwards both calls through a process-wide copy of the link, handing its user pointer back each
 * time.
 */
#include "core/util/audio_lock.h"

namespace {
AudioLockLink s_link = {nullptr, nullptr, nullptr};
}

void audio_set_lock_link(const AudioLockLink* link) { s_link = link ? *link : AudioLockLink{nullptr, nullptr, nullptr}; }

void audio_lock() {
    if (s_link.lock) s_link.lock(s_link.user);
}

void audio_unlock() {
    if (s_link.unlock) s_link.unlock(s_link.user);
}
