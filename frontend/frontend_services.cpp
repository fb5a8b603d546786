#include "frontend/frontend_services.h"

void audio_lock() {}
void audio_unlock() {}
