// The plugin host's registries and the three hooks the console calls. The
// registries live for the process, so every case starts from an activation
// (which empties the frame and write hooks and the RAM request) and counts
// reset callbacks as differences.
#include <gtest/gtest.h>

#include <vector>

#include "mods/mods_plugin.h"

namespace {

// Frame callbacks log small letters and interceptors capitals, so one list shows the order of both
// kinds.
std::vector<char> g_calls;   // who ran, in order
int g_frames_a = 0, g_frames_b = 0;
// SetUp does not zero this one: reset callbacks stay registered across cases, so activations in
// SetUp may raise it too. Cases note the value first and compare the difference.
int g_resets = 0;
int g_entry_runs = 0;
bool g_a_consumes = false;

void frame_a() { ++g_frames_a; g_calls.push_back('a'); }
void frame_b() { ++g_frames_b; g_calls.push_back('b'); }
// Consumes only address 0x2140, and only while g_a_consumes is set; any other write passes on to
// the next interceptor.
int icpt_a(uint16_t addr, uint8_t) { g_calls.push_back('A'); return g_a_consumes && addr == 0x2140; }
int icpt_b(uint16_t, uint8_t) { g_calls.push_back('B'); return 0; }
void reset_counter() { ++g_resets; }

// A plugin entry as a binding's entry would be: installs its hooks.
void entry_installs() {
    ++g_entry_runs;
    mods_register_frame_callback(frame_a);
    mods_register_apu_write_interceptor(icpt_a);
    mods_request_sram_size(8192);
}
// Does nothing; it only provides a second function address, so that a registration can clash with
// entry_installs.
void entry_other() {}

// The order in SetUp matters: activation changes nothing unless initialised is set, and the fresh
// runtime has no bindings, so no entry runs and the hooks stay empty. TearDown repeats this to
// drop the case's hooks, then leaves a default runtime behind.
struct Plugins : ::testing::Test {
    void SetUp() override {
        ModRuntime& rt = mods_runtime();
        rt = ModRuntime{};
        rt.initialised = true;
        mods_activate_plugins();
        g_calls.clear();
        g_frames_a = g_frames_b = g_entry_runs = 0;
        g_a_consumes = false;
    }
    void TearDown() override { SetUp(); mods_runtime() = ModRuntime{}; }
};

}  // namespace

TEST_F(Plugins, CallbackRegistration) {
    EXPECT_EQ(mods_register_frame_callback(nullptr), 0);
    EXPECT_EQ(mods_register_reset_callback(nullptr), 0);
    EXPECT_EQ(mods_register_apu_write_interceptor(nullptr), 0);
    mods_run_frame_callbacks();
    EXPECT_EQ(mods_intercept_apu_write(0x2140, 1), 0) << "nothing registered: nothing consumed";
    EXPECT_TRUE(g_calls.empty());

    EXPECT_EQ(mods_register_frame_callback(frame_a), 1);
    // A duplicate still returns 1, so the return value means "is registered", not "was added"; the
    // single 'a' in the log below shows the difference.
    EXPECT_EQ(mods_register_frame_callback(frame_a), 1) << "again: accepted, not added";
    EXPECT_EQ(mods_register_frame_callback(frame_b), 1);
    mods_run_frame_callbacks();
    EXPECT_EQ(g_calls, (std::vector<char>{'a', 'b'})) << "once each, in registration order";
}

TEST_F(Plugins, InterceptorOrderAndConsumption) {
    ASSERT_EQ(mods_register_apu_write_interceptor(icpt_a), 1);
    ASSERT_EQ(mods_register_apu_write_interceptor(icpt_b), 1);
    g_a_consumes = true;
    EXPECT_EQ(mods_intercept_apu_write(0x2140, 0x55), 1);
    EXPECT_EQ(g_calls, (std::vector<char>{'A'})) << "B is not asked once A consumed";
    g_calls.clear();
    // With 0x2141 icpt_a declines in spite of the flag, icpt_b never consumes, and the result is
    // 0.
    EXPECT_EQ(mods_intercept_apu_write(0x2141, 0x55), 0);
    EXPECT_EQ(g_calls, (std::vector<char>{'A', 'B'})) << "neither consumed: both asked, in order";
}

TEST_F(Plugins, SramRequestTable) {
    // held is the size expected after the request. The rows run in order on one registry, so each
    // depends on those before it: the five refused sizes leave 0 held, and 2048 is therefore still
    // the first valid request.
    struct Step { uint32_t bytes; int expect; uint32_t held; const char* why; };
    const Step steps[] = {
        {0, 0, 0, "zero is no size"},
        {512, 0, 0, "below 1 KiB"},
        {1023, 0, 0, "not a power of two"},
        {3072, 0, 0, "not a power of two"},
        {262144, 0, 0, "above 128 KiB"},
        {2048, 1, 2048, "first request wins"},
        {2048, 1, 2048, "asking again for the held size"},
        {4096, 0, 2048, "a different size is refused and the first stays"},
        {131072, 0, 2048, "even the largest valid size"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(mods_request_sram_size(s.bytes), s.expect) << s.bytes << ": " << s.why;
        EXPECT_EQ(mods_requested_sram_size(), s.held) << s.why;
    }
    for (uint32_t edge : {1024u, 131072u}) {
        // Each edge needs an empty request. Without this, 131072 would be refused for differing
        // from the held 1024, as in the table's last row.
        SetUp();
        EXPECT_EQ(mods_request_sram_size(edge), 1) << edge << " is accepted with no other request";
        EXPECT_EQ(mods_requested_sram_size(), edge);
    }
}

TEST_F(Plugins, ActivationBeforeInitChangesNothing) {
    mods_register_frame_callback(frame_a);
    mods_request_sram_size(1024);
    const int resets = g_resets;
    mods_register_reset_callback(reset_counter);
    // With the flag cleared both calls below return without effect. Had the entry run, it would
    // have counted itself, and had the request been emptied, 1024 would be gone.
    mods_runtime().initialised = false;
    mods_runtime().active_bindings.push_back({"p", "pkg", "f", entry_installs});
    mods_activate_plugins();
    mods_reset_plugins();
    EXPECT_EQ(g_resets, resets) << "no reset callback ran";
    EXPECT_EQ(g_entry_runs, 0) << "no entry ran";
    EXPECT_EQ(mods_requested_sram_size(), 1024u) << "the request stays";
    mods_run_frame_callbacks();
    EXPECT_EQ(g_frames_a, 1) << "earlier frame callbacks keep running";
}

TEST_F(Plugins, ActivationStartsFromACleanSet) {
    // The case above registers the same function, and the process keeps it; the exact count below
    // needs a repeated registration to add no second call.
    mods_register_reset_callback(reset_counter);
    mods_register_frame_callback(frame_b);   // outside activation
    mods_request_sram_size(1024);
    ModRuntime& rt = mods_runtime();
    rt.active_bindings.push_back({"p", "pkg", "f", entry_installs});
    rt.active_bindings.push_back({"q", "pkg", "g", nullptr});   // a null entry is skipped
    // Taken after the registration and after SetUp's own activation, so only the calls below
    // count.
    const int resets = g_resets;
    for (int i = 0; i < 3; ++i) mods_activate_plugins();
    // A reset runs the reset callbacks and the entries just as an activation does: three
    // activations and one reset make 4 of each.
    mods_reset_plugins();
    EXPECT_EQ(g_resets, resets + 4) << "reset callbacks run at every activation";
    EXPECT_EQ(g_entry_runs, 4);
    // The 1024 held before is emptied ahead of the entries; otherwise the entry's 8192 would be
    // refused as a different size.
    EXPECT_EQ(mods_requested_sram_size(), 8192u) << "the entry asked again";
    mods_run_frame_callbacks();
    EXPECT_EQ(g_frames_a, 1) << "one call per frame however many activations";
    EXPECT_EQ(g_frames_b, 0) << "a registration outside activation is dropped by the next one";

    rt.active_bindings.clear();
    // The fifth run of the reset callbacks. No binding is left to ask for RAM, so the request
    // stays at 0.
    mods_activate_plugins();
    EXPECT_EQ(mods_requested_sram_size(), 0u) << "nobody asked during this activation";
    EXPECT_EQ(g_resets, resets + 5) << "the reset-callback array is never emptied";
}

namespace {
// Counts runs of all three callbacks below. SetUp does not clear it, so the second part of the
// case does so itself.
int g_mid_runs = 0;
void mid_late() { ++g_mid_runs; }
void mid_registers() {
    ++g_mid_runs;
    // The new entry moves the array while it is walked.
    mods_register_frame_callback(mid_late);
}
// The activation finds no bindings in this case, so the frame hooks stay empty after it, and
// mid_late loses its turn.
void mid_activates() {
    ++g_mid_runs;
    mods_activate_plugins();   // empties the array being walked
}
// Returns 0 and logs nothing, so an entry in g_calls can only come from the interceptor it adds.
int icpt_registers(uint16_t, uint8_t) {
    mods_register_apu_write_interceptor(icpt_b);
    return 0;
}
}  // namespace

TEST_F(Plugins, RegistrationAndActivationMidWalk) {
    mods_register_frame_callback(mid_registers);
    mods_run_frame_callbacks();
    EXPECT_EQ(g_mid_runs, 1) << "an entry added during the walk waits for the next frame";
    mods_run_frame_callbacks();
    // The second frame runs mid_registers and then mid_late: 1 + 2 = 3. Registering mid_late again
    // during that walk adds nothing.
    EXPECT_EQ(g_mid_runs, 3);

    SetUp();
    g_mid_runs = 0;
    mods_register_frame_callback(mid_activates);
    mods_register_frame_callback(mid_late);
    mods_run_frame_callbacks();
    EXPECT_EQ(g_mid_runs, 1) << "the walk stops at the emptied array's end";

    SetUp();
    mods_register_apu_write_interceptor(icpt_registers);
    EXPECT_EQ(mods_intercept_apu_write(0x2140, 0), 0);
    EXPECT_TRUE(g_calls.empty()) << "B joined during the walk and is asked from the next write";
    // This write asks icpt_registers and then icpt_b. The repeated registration is not added,
    // hence a single 'B'.
    mods_intercept_apu_write(0x2140, 0);
    EXPECT_EQ(g_calls, (std::vector<char>{'B'}));
}

TEST_F(Plugins, TrustedRegistry) {
    EXPECT_EQ(mods_register_plugin(nullptr, entry_other), 0);
    EXPECT_EQ(mods_register_plugin("t-null", nullptr), 0);
    EXPECT_EQ(mods_register_plugin("Caps", entry_other), 0) << "capital letter";
    EXPECT_EQ(mods_register_plugin(".dot", entry_other), 0) << "leading full stop";
    EXPECT_EQ(mods_find_trusted_plugin("Caps"), nullptr);

    EXPECT_EQ(mods_register_plugin("t-first", entry_installs), 1);
    EXPECT_EQ(mods_register_plugin("t-first", entry_installs), 1) << "same entry again";
    // The id is already bound to entry_installs. A different entry is refused and the bound one
    // stays, as the lookup below confirms.
    EXPECT_EQ(mods_register_plugin("t-first", entry_other), 0) << "first registration wins";
    const TrustedPluginEntry* e = mods_find_trusted_plugin("t-first");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->entry, &entry_installs);
    EXPECT_FALSE(e->presentation);

    EXPECT_EQ(mods_register_presentation_plugin("t-pres", entry_other), 1);
    // Registering the same entry the plain way succeeds but does not clear the presentation mark.
    EXPECT_EQ(mods_register_plugin("t-pres", entry_other), 1);
    EXPECT_TRUE(mods_find_trusted_plugin("t-pres")->presentation) << "stays presentation-only";
    EXPECT_EQ(mods_register_presentation_plugin("t-pres", entry_installs), 0) << "bound to another entry";
    // The mark can be added later, provided the entry is the one already bound; in this case it
    // only ever goes from false to true.
    EXPECT_EQ(mods_register_presentation_plugin("t-first", entry_installs), 1) << "marks an existing plugin";
    EXPECT_TRUE(mods_find_trusted_plugin("t-first")->presentation);
}
