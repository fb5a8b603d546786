#include "cpu/coverage_cli.h"

namespace {
struct CoverageCli {
    int32_t mod_exposed = 0;
    int32_t config_value = -1;
    int32_t launch_override = -1;
};
CoverageCli s_cli;
}  // namespace

void coverage_set_cli(int32_t expose_mod, int32_t config_value, int32_t launch_override) {
    s_cli.mod_exposed = expose_mod != 0;
    s_cli.config_value = config_value;
    s_cli.launch_override = launch_override;
}

int32_t coverage_mod_exposed() { return s_cli.mod_exposed; }

int32_t coverage_cli_capture() {
    if (s_cli.launch_override == 0 || s_cli.launch_override == 1) return s_cli.launch_override;
    if (s_cli.config_value == 0 || s_cli.config_value == 1) return s_cli.config_value;
    return -1;
}
