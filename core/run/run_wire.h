// Installs the run library into the link tables of the layers below it
// (the execution layer). A program calls it once at
// the top of main, after cpu_wire (console_wire does, in order).
#pragma once

void run_wire();
