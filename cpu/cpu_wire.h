// Installs guest code execution into the link tables of the layers below it.
// A program calls it once at the top of main (console_wire does, in order).
#pragma once

void cpu_wire();
