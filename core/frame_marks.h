// The frame marks: frames started since the runtime's reset, whether a frame
// has started, and the vector runs in progress. The board keeps them as
// plain variables because it and the execution layer read them on hot paths
// (the interpreter at every instruction, the $4212 read, the APU clock
// sync); the frame runner above moves them only through the functions here.
#pragma once

#include <cstdint>

extern uint32_t frame_counter;   // frames started since runtime reset
extern uint8_t frame_started;    // set at every frame start, cleared by resets
extern int32_t interrupt_depth;  // vector runs in progress

// A frame starts (frame_started = 1) and, at its end, is counted.
void frame_marks_start_frame();
void frame_marks_count_frame();
// Both values at once: 0 and 0 at a reset, a state's values at its load.
void frame_marks_set(uint32_t counter, uint8_t started);
// A vector run begins or ends; after an abandoned frame none is in progress.
void frame_marks_enter_interrupt();
void frame_marks_leave_interrupt();
void frame_marks_clear_interrupts();
