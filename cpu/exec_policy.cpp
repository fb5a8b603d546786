// The execution-mode policy and its optimization registry.
#include "cpu/exec_policy.h"
#include "cpu/bridge_diag.h"

#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

// Settles one process-wide policy from a build default and the environment, and keeps the list of
// optimizations and the fallback count beside it. The first execution_mode call decides, prints a
// report and sets decided; from then on the stored mode is returned. Optimizations should register
// before that call, since the report shows only what s_policy holds at that moment.
constexpr uint32_t k_slots = 32;

struct Policy {
    int32_t mode;
    bool decided;
    const char* names[k_slots];
    uint32_t registered;
    uint32_t fallbacks;
};
Policy s_policy;

struct NamedMode {
    const char* name;
    int32_t mode;
};
// Several names may map to one mode. The report prints the canonical name from
// execution_mode_name, so "lle" is shown as "off".
const NamedMode k_names[] = {
    {"off", EXEC_MODE_OFF},       {"on", EXEC_MODE_ON},   {"force", EXEC_MODE_FORCE},
    {"verify", EXEC_MODE_VERIFY}, {"auto", EXEC_MODE_AUTO},
    {"lle", EXEC_MODE_OFF},  // the faithful floor
    {"hle", EXEC_MODE_ON},   // high-level replacements
};

}  // namespace

const char* execution_mode_name(int32_t policy) {
    switch (policy) {
    case EXEC_MODE_ON: return "on";
    case EXEC_MODE_FORCE: return "force";
    case EXEC_MODE_VERIFY: return "verify";
    case EXEC_MODE_AUTO: return "auto";
    default: return "off";
    }
}

bool execution_mode_allows_optimized(int32_t policy) { return policy != EXEC_MODE_OFF; }
// Verify is the one named mode that allows optimized code and still publishes the floor's results.
bool execution_mode_publishes_floor(int32_t policy) {
    return policy == EXEC_MODE_OFF || policy == EXEC_MODE_VERIFY;
}
bool execution_mode_is_force(int32_t policy) { return policy == EXEC_MODE_FORCE; }

int32_t execution_mode(int32_t build_default) {
    if (s_policy.decided) return s_policy.mode;
    int32_t mode = build_default;
    const char* source = "build default";
    const char* env = bridge_env_execution_mode();
    if (env && *env) {
        bool matched = false;
        for (const NamedMode& n : k_names) {
            if (strcasecmp(env, n.name) == 0) {
                mode = n.mode;
                source = g_bridge_sw.execution_mode.name;
                matched = true;
                break;
            }
        }
        // An unknown name leaves the build default in force and is only reported.
        if (!matched)
            std::fprintf(stderr,
                         "[execution_mode] ignoring ORVIK_EXECUTION_MODE='%s' (expected off|on|force|verify|auto)\n",
                         env);
    }
    // Checked last so that it overrides the named mode: "force" together with the forced floor
    // ends as off.
    if (bridge_env_force_floor()) {
        mode = EXEC_MODE_OFF;
        source = g_bridge_sw.force_floor.name;
    }
    std::fprintf(stderr,
                 "[execution_mode] policy=%s (default %s, from %s) \xE2\x80\x94 optimized=%s publishes=%s "
                 "registered=%u\n",
                 execution_mode_name(mode), execution_mode_name(build_default), source,
                 execution_mode_allows_optimized(mode) ? "allowed" : "blocked",
                 execution_mode_publishes_floor(mode) ? "floor" : "optimized", s_policy.registered);
    if (s_policy.registered == 0) {
        std::fprintf(stderr,
                     "[execution_mode] no optimized replacements are registered in this build \xE2\x80\x94 every "
                     "policy runs the faithful floor.\n");
    } else {
        // registered can exceed the array, so the listing is clamped: with 40 registrations, 32
        // names are printed.
        const uint32_t shown = s_policy.registered < k_slots ? s_policy.registered : k_slots;
        for (uint32_t i = 0; i < shown; ++i)
            std::fprintf(stderr, "[execution_mode]   optimization[%u]=%s\n", i, s_policy.names[i]);
    }
    s_policy.mode = mode;
    s_policy.decided = true;
    return mode;
}

// Null and empty names are ignored. Repeats are not detected, so registering a name twice counts
// twice.
void execution_mode_register(const char* name) {
    if (!name || !*name) return;
    if (s_policy.registered < k_slots) s_policy.names[s_policy.registered] = name;
    s_policy.registered++;
    std::fprintf(stderr, "[execution_mode] registered optimization: %s\n", name);
}

uint32_t execution_mode_registered_count() { return s_policy.registered; }

uint32_t execution_mode_note_floor_fallback(const char* name) {
    const uint32_t total = ++s_policy.fallbacks;
    // Limits the output: fallbacks 1 to 8 are printed, then 256, 512 and so on. The count covers
    // all names together, not each one separately.
    if (total <= 8 || total % 256 == 0)
        std::fprintf(stderr, "[execution_mode] FALLBACK to floor: %s (total %u)\n", name ? name : "(unnamed)", total);
    return total;
}

uint32_t execution_mode_floor_fallbacks() { return s_policy.fallbacks; }
