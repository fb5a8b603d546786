// Installs the host shell into the link tables of the layers below it (the
// board's trace link, the audio unit's run-ahead query). A program calls it
// once at the top of main (console_wire does, in order).
#pragma once

void host_wire();
