// The plugin host: trusted code compiled into the executable hooks itself
// into the running console through these registries on behalf of a mod
// package. The console's side of the hooks is mods/plugin_hooks.h.
//
// Registration, activation and the hooks run on one thread; nothing here
// prints or stores a message, a refusal is the result 0 and leaves every
// registry as it was.
#pragma once

#include <cstdint>

#include "mods/mods.h"
#include "mods/plugin_hooks.h"

using ModFrameCallback = void (*)();
using ModResetCallback = void (*)();
using ModApuWriteInterceptor = int (*)(uint16_t address, uint8_t value);   // non-zero: consumed

struct TrustedPluginEntry {
    ModPluginEntry entry;   // never null
    bool presentation;      // a feature using it may claim presentation_only
};

// 1 registered (or already registered with this entry); 0 for a null or
// invalid id, a null entry, or an id already bound to another entry.
int mods_register_plugin(const char* plugin_id, ModPluginEntry entry);
// As mods_register_plugin; on success the plugin is also marked
// presentation-only for good.
int mods_register_presentation_plugin(const char* plugin_id, ModPluginEntry entry);
// The registry entry of a plugin id, null when none.
const TrustedPluginEntry* mods_find_trusted_plugin(const std::string& plugin_id);

// 0 for null, else 1; registering the same function again adds nothing.
int mods_register_frame_callback(ModFrameCallback fn);
int mods_register_reset_callback(ModResetCallback fn);
int mods_register_apu_write_interceptor(ModApuWriteInterceptor fn);

// A power of two from 1 KiB to 128 KiB; the first accepted request holds
// until the next activation. 1 accepted, 0 refused.
int mods_request_sram_size(uint32_t bytes);

// After a successful catalog load: clears the frame callbacks, the
// interceptors and the RAM request, calls every reset callback, then every
// active binding's entry. Before it, nothing happens at all.
void mods_activate_plugins();
void mods_reset_plugins();
