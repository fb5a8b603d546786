// Plugin host registries and the three hooks the console calls.
#include "mods/mods_plugin.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Constant-initialised, so the hooks never test a construction guard and
// no first call can race to build them; released at exit.
struct HookRegistries {
    std::vector<ModFrameCallback> frame;
    std::vector<ModResetCallback> reset;
    std::vector<ModApuWriteInterceptor> apu_write;
    uint32_t sram_request = 0;
};
constinit HookRegistries s_hooks;

std::map<std::string, TrustedPluginEntry>& trusted_plugins() {
    static std::map<std::string, TrustedPluginEntry> registry;
    return registry;
}

template <typename Fn>
int add_unique(std::vector<Fn>& list, Fn fn) {
    if (!fn) return 0;
    for (Fn have : list)
        if (have == fn) return 1;
    list.push_back(fn);
    return 1;
}

}  // namespace

int mods_register_plugin(const char* plugin_id, ModPluginEntry entry) {
    if (!plugin_id || !entry || !mods_valid_id(plugin_id)) return 0;
    auto& reg = trusted_plugins();
    auto it = reg.find(plugin_id);
    if (it == reg.end()) {
        reg.emplace(plugin_id, TrustedPluginEntry{entry, false});
        return 1;
    }
    return it->second.entry == entry ? 1 : 0;
}

int mods_register_presentation_plugin(const char* plugin_id, ModPluginEntry entry) {
    if (!mods_register_plugin(plugin_id, entry)) return 0;
    trusted_plugins().find(plugin_id)->second.presentation = true;
    return 1;
}

const TrustedPluginEntry* mods_find_trusted_plugin(const std::string& plugin_id) {
    auto& reg = trusted_plugins();
    auto it = reg.find(plugin_id);
    return it == reg.end() ? nullptr : &it->second;
}

int mods_register_frame_callback(ModFrameCallback fn) { return add_unique(s_hooks.frame, fn); }
int mods_register_reset_callback(ModResetCallback fn) { return add_unique(s_hooks.reset, fn); }
int mods_register_apu_write_interceptor(ModApuWriteInterceptor fn) { return add_unique(s_hooks.apu_write, fn); }

int mods_request_sram_size(uint32_t bytes) {
    const bool power_of_two = bytes != 0 && (bytes & (bytes - 1)) == 0;
    if (!power_of_two || bytes < 1024 || bytes > 131072) return 0;
    if (s_hooks.sram_request != 0 && s_hooks.sram_request != bytes) return 0;
    s_hooks.sram_request = bytes;
    return 1;
}

uint32_t mods_requested_sram_size() { return s_hooks.sram_request; }

// The walks below go by index over the entries present when they started,
// bounded by the current size: a callback may register more (the vector
// may move) or activate (the vector empties) while it runs.
void mods_run_frame_callbacks() {
    if (s_hooks.frame.empty()) [[likely]] return;
    const size_t n = s_hooks.frame.size();
    for (size_t i = 0; i < n && i < s_hooks.frame.size(); ++i) s_hooks.frame[i]();
}

int mods_intercept_apu_write(uint16_t addr, uint8_t value) {
    if (s_hooks.apu_write.empty()) [[likely]] return 0;
    const size_t n = s_hooks.apu_write.size();
    for (size_t i = 0; i < n && i < s_hooks.apu_write.size(); ++i)
        if (s_hooks.apu_write[i](addr, value)) return 1;
    return 0;
}

void mods_activate_plugins() {
    ModRuntime& rt = mods_runtime();
    if (!rt.initialised) return;
    s_hooks.frame.clear();
    s_hooks.apu_write.clear();
    s_hooks.sram_request = 0;
    const size_t n = s_hooks.reset.size();
    for (size_t i = 0; i < n && i < s_hooks.reset.size(); ++i) s_hooks.reset[i]();
    // An entry may not touch the bindings, but walk a copy anyway: the
    // list belongs to the runtime, which a later gate replaces.
    const std::vector<ModPluginBinding> bindings = rt.active_bindings;
    for (const ModPluginBinding& b : bindings)
        if (b.entry) b.entry();
}

void mods_reset_plugins() { mods_activate_plugins(); }
