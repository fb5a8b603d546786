/*
 * Defines the frame and interrupt marks with their updates; interrupt entry and exit must pair,
 * because the depth is a count, not a flag.
 */
#include "core/frame_marks.h"

uint32_t frame_counter = 0;
uint8_t frame_started = 0;
int32_t interrupt_depth = 0;

void frame_marks_start_frame() { frame_started = 1; }

void frame_marks_count_frame() { frame_counter += 1; }

void frame_marks_set(uint32_t counter, uint8_t started) {
    frame_counter = counter;
    frame_started = started ? 1 : 0;
}

void frame_marks_enter_interrupt() { interrupt_depth += 1; }

void frame_marks_leave_interrupt() { interrupt_depth -= 1; }

void frame_marks_clear_interrupts() { interrupt_depth = 0; }
