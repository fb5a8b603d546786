// The wiring of a program: each folder installs its functions into the link
// tables of the layers below it, once, at the top of main, before anything
// else runs. The layers below reach a higher one only through those tables,
// so a program that calls nothing here runs as if no higher layer were there.
#pragma once

// The frontend's part: the audio lock and the fatal-error exit.
void frontend_wire();
// The whole console, bottom up: cpu_wire, run_wire, host_wire, mods_wire,
// frontend_wire.
void console_wire();
