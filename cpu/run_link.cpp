/*
 * Holds one replaceable name callback that is never null, so callers can invoke it
 * unconditionally.
 */
#include "cpu/run_link.h"

namespace {

const char* no_port_name() { return "unknown"; }

CpuRunLink s_link = {no_port_name};

}  // namespace

void cpu_set_run_link(const CpuRunLink* link) {
    s_link.port_name = link && link->port_name ? link->port_name : no_port_name;
}

const char* cpu_port_name() { return s_link.port_name(); }
