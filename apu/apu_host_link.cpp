// The audio unit's side of its host link: the installed entries, or the
// answers of a console that has no system object.
#include "apu/apu_host.h"
#include "apu/apu_internal.h"

namespace {

// Passes the audio unit's questions about the console on to installed function pointers, handing
// each link entry the link's user pointer. Do-nothing answers stand in wherever nothing is
// installed, so the pointers are never null and the forwarders at the end call them without a
// check.
bool no_system(void*) { return false; }
double* no_owed(void*) { return nullptr; }
void nothing(void*) {}
uint64_t no_u64(void*) { return 0; }
uint32_t no_u32(void*) { return 0; }
int no_runahead() { return 0; }

// The order must follow the fields of ApuHostLink: several entries share a signature, so the
// compiler would accept a swap of two such answers.
constexpr ApuHostLink k_defaults = {no_system, no_owed, nothing, no_u64, no_u32, no_system, no_system, no_u64,
                                    nullptr};

struct {
    ApuHostLink link = k_defaults;
    int (*runahead)() = no_runahead;
} s_host;

}  // namespace

void apu_set_host_link(const ApuHostLink* l) {
    const ApuHostLink& d = k_defaults;
    if (!l) {
        s_host.link = d;
        return;
    }
    // A missing entry goes back to its default, not to the one installed before, so each call
    // replaces the whole link. The defaults ignore their argument and work with whatever user is
    // set below.
    s_host.link.system_exists = l->system_exists ? l->system_exists : d.system_exists;
    s_host.link.apu_owed = l->apu_owed ? l->apu_owed : d.apu_owed;
    s_host.link.run_owed = l->run_owed ? l->run_owed : d.run_owed;
    s_host.link.touch_counter = l->touch_counter ? l->touch_counter : d.touch_counter;
    s_host.link.frame_counter = l->frame_counter ? l->frame_counter : d.frame_counter;
    s_host.link.clock_sync = l->clock_sync ? l->clock_sync : d.clock_sync;
    s_host.link.bridge_apu_timing = l->bridge_apu_timing ? l->bridge_apu_timing : d.bridge_apu_timing;
    s_host.link.master_time = l->master_time ? l->master_time : d.master_time;
    // Only the pointer is copied: what it points to must outlive the link's use.
    s_host.link.user = l->user;
}

void apu_set_runahead_hook(int (*active)()) { s_host.runahead = active ? active : no_runahead; }

bool apu_host_system_exists() { return s_host.link.system_exists(s_host.link.user); }
// Null under the default answer, so test the result before using it.
double* apu_host_apu_owed() { return s_host.link.apu_owed(s_host.link.user); }
void apu_host_run_owed() { s_host.link.run_owed(s_host.link.user); }
uint64_t apu_host_touch_counter() { return s_host.link.touch_counter(s_host.link.user); }
uint32_t apu_host_frame_counter() { return s_host.link.frame_counter(s_host.link.user); }
bool apu_host_clock_sync() { return s_host.link.clock_sync(s_host.link.user); }
bool apu_host_bridge_apu_timing() { return s_host.link.bridge_apu_timing(s_host.link.user); }
uint64_t apu_host_master_time() { return s_host.link.master_time(s_host.link.user); }
bool apu_host_runahead_active() { return s_host.runahead() != 0; }
