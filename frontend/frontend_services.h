// What the console core and the bridge use of the port frontend.
#pragma once

// Bracket every access to APU or S-DSP state made outside the audio unit.
// Everything runs on the main thread in this port, so both are empty and
// only mark the critical sections; a port with an audio thread locks here.
void audio_lock();
void audio_unlock();
