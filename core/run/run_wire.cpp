// Wires the run library into the layers below it: the port's name into the
// execution layer.
#include "core/run/run_wire.h"

#include "core/run/runtime.h"
#include "cpu/run_link.h"

namespace {

const CpuRunLink k_cpu_link = {port_descriptor_name};

}  // namespace

void run_wire() { cpu_set_run_link(&k_cpu_link); }
