// S-DD1 environment switches and trace limits.
#include <cstdio>
#include <cstdlib>

#include "coproc/sdd1_internal.h"
#include "core/util/env_switch.h"

// The switches; their caches are s_debug and s_mmc_map, which the tests force.
static const EnvSwitch k_debug = {"ORVIK_SDD1_DEBUG", EnvKind::present, "off",
                                  "trace the S-DD1 decompressor (any value, \"0\" included)"};
static const EnvSwitch k_mmc_map = {"ORVIK_MMC_MAP", EnvKind::flag, "off", "trace the S-DD1 bank mapping"};

static int s_debug = -1;
static int s_mmc_map = -1;
static uint32_t s_counts[SDD1T_KINDS];
static const uint32_t k_limits[SDD1T_KINDS] = {30, 30, 50, 10, 20, 10, 10};

// Any value switches the decompressor's trace on, even "0".
bool sdd1_debug() {
    return env_on_cached(&k_debug, &s_debug);
}

bool sdd1_mmc_map_trace() {
    return env_on_cached(&k_mmc_map, &s_mmc_map);
}

bool sdd1_trace_take(Sdd1Trace kind) {
    if (s_counts[kind] >= k_limits[kind]) return false;
    s_counts[kind]++;
    return true;
}

void sdd1_trace_bytes(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n && i < 16; ++i) std::fprintf(stderr, "%02X ", p[i]);
    std::fputc('\n', stderr);
}

void sdd1_diag_force(int debug, int mmc_map) {
    s_debug = debug;
    s_mmc_map = mmc_map;
    for (uint32_t& n : s_counts) n = 0;
}
