// What the execution layer needs of the run library above it (core/run/):
// the port's name, which titles the coverage files. The run library installs
// the link when a program wires itself; unset, the name is "unknown", as for
// a port with no descriptor.
#pragma once

struct CpuRunLink {
    const char* (*port_name)();
};

// Copies the link; a null link or entry takes the default again.
void cpu_set_run_link(const CpuRunLink* link);
// The port's name through the installed link.
const char* cpu_port_name();
