/*
 * Supplies the do-nothing lock and unlock callbacks that fill an AudioLockLink.
 */
#include "frontend/frontend_services.h"

void frontend_audio_lock(void*) {}
void frontend_audio_unlock(void*) {}
