// The host's mod operations, handed over through
// `LauncherDescriptor.mod_provider`.
//
// The launcher never touches a mod package itself. The table starts with
// the host's user data; every operation receives it first, and every slot
// may be null. The mod runtime's own operations table is this type (its
// layout and records live with the runtime, which never reaches up into
// the launcher), so positions are fixed: slot n is word n. Integer results
// are 0 for failure unless stated; out records are zeroed by the caller
// before each call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mods/mod_ops.h"

// Positions a table built by position relies on (the mod runtime fills
// words 0..27 and leaves the rest zero).
#define LAUNCHER_MOD_SLOT(field) (offsetof(LauncherModProvider, field) / sizeof(void*))
static_assert(LAUNCHER_MOD_SLOT(package_count) == 1);
static_assert(LAUNCHER_MOD_SLOT(commit) == 12);
static_assert(LAUNCHER_MOD_SLOT(last_error) == 13);
static_assert(LAUNCHER_MOD_SLOT(package_extension) == 22);
static_assert(LAUNCHER_MOD_SLOT(package_filter_label) == 23);
static_assert(LAUNCHER_MOD_SLOT(clear_for_match) == 24);
static_assert(LAUNCHER_MOD_SLOT(pick_resource) == 27);
static_assert(LAUNCHER_MOD_SLOT(get_failed_package) == 29);
static_assert(offsetof(LauncherModProvider, hide_dev_features) == 30 * sizeof(void*));
static_assert(offsetof(LauncherModProvider, mods_enabled) == 30 * sizeof(void*) + 4);
static_assert(LAUNCHER_MOD_SLOT(plan_token) == 32);
