/*
 * Turns environment variables into netplay settings and routes the host's netplay calls through
 * one replaceable table of functions. Settings are built in two steps: the defaults first, then
 * the environment on top, since a variable that is not set leaves its field as it was. The table
 * starts out as the defaults and has no empty entry at any time, so the host_ wrappers at the end
 * call through it without testing.
 */
#include "host/netplay_settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/host_internal.h"

namespace {

// Set and non-empty, else null.
const char* env_nonempty(const EnvSwitch* sw) {
    const char* v = env_text(sw);
    return v && *v ? v : nullptr;
}

// Parses base 10 and ignores what follows the digits, so "12abc" gives 12. Text with no leading
// number gives 0 and still overwrites the field.
void env_i32(const EnvSwitch* sw, int32_t* field) {
    const char* v = env_nonempty(sw);
    if (!v) return;
    errno = 0;
    const long n = strtol(v, nullptr, 10);
    *field = n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : int32_t(n);
}

void env_u32(const EnvSwitch* sw, uint32_t* field) {
    const char* v = env_nonempty(sw);
    if (!v) return;
    const unsigned long n = strtoul(v, nullptr, 10);
    *field = n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

void env_copy(const EnvSwitch* sw, char (&field)[64]) {
    const char* v = env_nonempty(sw);
    if (!v) return;
    // At most 63 characters are taken, which leaves room for the terminator written below; longer
    // text is cut, not refused.
    const size_t n = strnlen(v, sizeof field - 1);
    memcpy(field, v, n);
    field[n] = 0;
}

// --- the default operations: no netplay session --------------------------------
int32_t s_hook_flag = 0;

int32_t def_zero() { return 0; }
int32_t def_zero_slot(int32_t) { return 0; }
void def_nothing_slot(int32_t) {}
// The hook flag works even with no session: these three share s_hook_flag, the one piece of state
// behind the defaults. Installing another table does not clear it.
void def_flag_set() { s_hook_flag = 1; }
int32_t def_flag() { return s_hook_flag; }
void def_flag_clear() { s_hook_flag = 0; }

// Designated initialisers must follow the member order of HostNetplayOps, so a new operation goes
// in the same place in both.
constexpr HostNetplayOps k_defaults = {
    .active = def_zero,
    .hook_flag_set = def_flag_set,
    .hook_flag = def_flag,
    .hook_flag_clear = def_flag_clear,
    .is_host = def_zero,
    .request_pause = def_zero,
    .menu_paused = def_zero,
    .all_paused = def_zero,
    .cursor_moved = def_nothing_slot,
    .request_save = def_zero_slot,
    .request_load = def_zero_slot,
    .request_resume = def_zero,
};
HostNetplayOps s_ops = k_defaults;

template <typename F>
F pick(F installed, F fallback) {
    return installed ? installed : fallback;
}

}  // namespace

// The memset also clears the reserved and trailing bytes and leaves the transport at "not chosen".
void netplay_settings_defaults(NetplaySettings* s) {
    if (!s) return;
    memset(s, 0, sizeof *s);
    s->slots = 2;
    s->input_player = -1;
    s->delay = 2;
    s->rollback = 1;
    s->session_id = 1;
    // The lengths count the terminator: 12 characters and the zero make 13.
    memcpy(s->bind, "0.0.0.0:7777", 13);
    memcpy(s->peer, "127.0.0.1:7778", 15);
}

void netplay_settings_from_env(NetplaySettings* s) {
    if (!s) return;
    // Looks at the first character alone. A value starting with "0" leaves enabled as it was and
    // does not clear it.
    if (const char* v = env_nonempty(&g_host_sw.netplay); v && v[0] != '0') s->enabled = 1;
    env_i32(&g_host_sw.net_slot, &s->slot);
    env_i32(&g_host_sw.net_slots, &s->slots);
    env_i32(&g_host_sw.net_input_player, &s->input_player);
    env_i32(&g_host_sw.net_delay, &s->delay);
    env_u32(&g_host_sw.net_session_id, &s->session_id);
    env_copy(&g_host_sw.net_bind, s->bind);
    env_copy(&g_host_sw.net_peer, s->peer);
    env_i32(&g_host_sw.rb_prediction, &s->prediction);
    // Any other non-empty mode turns rollback off, whereas an unknown transport name below changes
    // nothing.
    if (const char* v = env_nonempty(&g_host_sw.net_mode)) s->rollback = !strcmp(v, "rollback") || !strcmp(v, "rb");
    if (const char* v = env_nonempty(&g_host_sw.net_transport)) {
        if (!strcmp(v, "ice") || !strcmp(v, "ICE")) s->transport = NETPLAY_TRANSPORT_ICE;
        else if (!strcmp(v, "lan") || !strcmp(v, "LAN")) s->transport = NETPLAY_TRANSPORT_LAN;
    }
}

void host_netplay_set_ops(const HostNetplayOps* ops) {
    if (!ops) {
        s_ops = k_defaults;
        return;
    }
    // A null slot falls back to the default, not to the function installed before, so nothing of
    // an earlier table survives a new one.
    s_ops.active = pick(ops->active, k_defaults.active);
    s_ops.hook_flag_set = pick(ops->hook_flag_set, k_defaults.hook_flag_set);
    s_ops.hook_flag = pick(ops->hook_flag, k_defaults.hook_flag);
    s_ops.hook_flag_clear = pick(ops->hook_flag_clear, k_defaults.hook_flag_clear);
    s_ops.is_host = pick(ops->is_host, k_defaults.is_host);
    s_ops.request_pause = pick(ops->request_pause, k_defaults.request_pause);
    s_ops.menu_paused = pick(ops->menu_paused, k_defaults.menu_paused);
    s_ops.all_paused = pick(ops->all_paused, k_defaults.all_paused);
    s_ops.cursor_moved = pick(ops->cursor_moved, k_defaults.cursor_moved);
    s_ops.request_save = pick(ops->request_save, k_defaults.request_save);
    s_ops.request_load = pick(ops->request_load, k_defaults.request_load);
    s_ops.request_resume = pick(ops->request_resume, k_defaults.request_resume);
}

int32_t host_netplay_active() { return s_ops.active(); }
void host_hook_flag_set() { s_ops.hook_flag_set(); }
int32_t host_hook_flag() { return s_ops.hook_flag(); }
void host_hook_flag_clear() { s_ops.hook_flag_clear(); }
int32_t host_netplay_is_host() { return s_ops.is_host(); }
int32_t host_netplay_request_pause() { return s_ops.request_pause(); }
int32_t host_netplay_menu_paused() { return s_ops.menu_paused(); }
int32_t host_netplay_all_paused() { return s_ops.all_paused(); }
void host_netplay_cursor_moved(int32_t slot) { s_ops.cursor_moved(slot); }
int32_t host_netplay_request_save(int32_t slot) { return s_ops.request_save(slot); }
int32_t host_netplay_request_load(int32_t slot) { return s_ops.request_load(slot); }
int32_t host_netplay_request_resume() { return s_ops.request_resume(); }
