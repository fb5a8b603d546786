// The lobby mod plan's files list, the modal's open memory and the launch
// gate, over fake lobby and mod tables.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/netplay/lobby_mod_plan.h"

namespace {

// One file a mod feature asks for. A null path is handed over as an empty one by get_resource
// below.
struct FakeResource {
    const char* id;
    const char* label;
    int required;
    int ok;
    const char* path;
};

// The state behind both callback tables. Its defaults describe a launch that succeeds, so a test
// changes just the one answer it is about.
struct Fake {
    std::vector<LobbyModInfo> mods;
    std::map<std::string, std::vector<FakeResource>> resources;  // "package/feature"
    int session_answer = 1;
    uint32_t session_active = 1;
    int commits = 0;
    int clear_answer = 1;
    const char* clear_error = nullptr;
    // Stays empty until clear_for_match runs, and a null path is stored as "(null)", so a step
    // that was skipped can be told from one that ran without a path.
    std::string cleared_path;
};

// The record is zeroed first, so fields not set here read as 0, and snprintf cuts long texts to
// their field and terminates them.
LobbyModInfo mod(const char* id, const char* name, int installed, const char* features) {
    LobbyModInfo m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.package_id, sizeof m.package_id, "%s", id);
    std::snprintf(m.name, sizeof m.name, "%s", name);
    m.installed = installed;
    std::snprintf(m.features, sizeof m.features, "%s", features);
    return m;
}

// The callbacks are lambdas without captures because the tables hold plain C function pointers;
// they reach the Fake through the user pointer. The Fake must outlive the tables, and the tables
// must outlive a model that points to them.
struct Tables {
    LauncherNetplayOps ops{};
    LauncherModProvider provider{};
    explicit Tables(Fake* owner, bool with_clear = true) {
        ops.user = owner;
        ops.lobby_mod_count = [](void* u) { return int(static_cast<Fake*>(u)->mods.size()); };
        ops.get_lobby_mod = [](void* u, int i, LobbyModInfo* out) {
            auto* f = static_cast<Fake*>(u);
            // An index outside the list answers 0 and leaves the output record untouched.
            if (i < 0 || size_t(i) >= f->mods.size()) return 0;
            *out = f->mods[size_t(i)];
            return 1;
        };
        // Fills the record even when it answers 0, so the gate has to check the return value as
        // well as the active field. The numbers are markers to recognise after the copy, one of
        // them far into host_data so that a shortened copy shows.
        ops.session_info = [](void* u, NetplayMatchInfo* out) {
            auto* f = static_cast<Fake*>(u);
            out->active = f->session_active;
            out->local_slot = 2;
            out->match_number = 77;
            out->host_data[235] = 0xAB;
            return f->session_answer;
        };
        ops.launch_committed = [](void* u) { static_cast<Fake*>(u)->commits++; };
        provider.user = owner;
        provider.resource_count = [](void* u, const char* p, const char* feat) {
            auto* f = static_cast<Fake*>(u);
            // Uses find, so asking about an unknown package and feature gives 0 and adds no entry
            // to the map. get_resource indexes the list directly and relies on callers staying
            // below this count.
            auto it = f->resources.find(std::string(p) + "/" + feat);
            return it == f->resources.end() ? 0 : int(it->second.size());
        };
        provider.get_resource = [](void* u, const char* p, const char* feat, int i, VarnLauncherCModResource* out) {
            auto* f = static_cast<Fake*>(u);
            const FakeResource& r = f->resources[std::string(p) + "/" + feat][size_t(i)];
            std::snprintf(out->resource_id, sizeof out->resource_id, "%s", r.id);
            std::snprintf(out->label, sizeof out->label, "%s", r.label);
            std::snprintf(out->path, sizeof out->path, "%s", r.path ? r.path : "");
            out->required = uint32_t(r.required);
            out->ok = uint32_t(r.ok);
            return 1;
        };
        if (with_clear)
            provider.clear_for_match = [](void* u, const char* path) {
                auto* f = static_cast<Fake*>(u);
                f->cleared_path = path ? path : "(null)";
                return f->clear_answer;
            };
        provider.last_error = [](void* u) { return static_cast<Fake*>(u)->clear_error; };
    }
};

// Builds the smallest model that passes the media check. It is zeroed as raw bytes, which requires
// LauncherModel to stay a plain C-style struct, and it keeps pointers into the given tables.
std::unique_ptr<LauncherModel> model_with(Tables* t, bool provider = true) {
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->netplay_available = 1;
    m->netplay_ops = &t->ops;
    if (provider) m->mod_provider = &t->provider;
    m->media_selected = 1;
    std::strcpy(m->media_path, "/games/game.sfc");
    std::strcpy(m->size_text, "4 MiB");
    return m;
}

// Flattens each entry to package:feature:label, so order, origin and label are compared in a
// single expectation.
std::vector<std::string> labels(const std::vector<FilesNeededEntry>& v) {
    std::vector<std::string> out;
    for (const FilesNeededEntry& e : v) out.push_back(e.package_id + ":" + e.feature_id + ":" + e.resource.label);
    return out;
}

}  // namespace

// Seven resources go in and three come out. r2 is already satisfied, r3 is optional, r5 repeats
// the label of r1, and r7 belongs to a package that is not installed.
TEST(LobbyModFiles, ListsRequiredUnsatisfiedOncePerLabel) {
    Fake f;
    // The feature list is comma separated, and the stray commas in Pack A test that empty names
    // are skipped: it yields f1 and f2.
    f.mods = {mod("pa", "Pack A", 1, ",f1,,f2"), mod("pb", "Pack B", 1, "g1"), mod("pc", "Pack C", 0, "h1")};
    f.resources["pa/f1"] = {{"r1", "Other game image", 1, 0, nullptr}, {"r2", "Sound bank", 1, 1, "/ok"}};
    f.resources["pa/f2"] = {{"r3", "Optional", 0, 0, nullptr}, {"r4", "Folder", 1, 0, "/chosen/but/bad"}};
    // r5 asks for a label that Pack A has listed already, so the earlier entry stands for both and
    // the player is asked once.
    f.resources["pb/g1"] = {{"r5", "Other game image", 1, 0, nullptr}, {"r6", "Manual", 1, 0, nullptr}};
    f.resources["pc/h1"] = {{"r7", "Never", 1, 0, nullptr}};  // not installed: unknown yet
    Tables t(&f);
    auto m = model_with(&t);
    const std::vector<FilesNeededEntry> got = lobby_mod_files_needed(m.get());
    EXPECT_EQ(labels(got), (std::vector<std::string>{"pa:f1:Other game image", "pa:f2:Folder", "pb:g1:Manual"}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].package_name, "Pack A");
    // A chosen path does not satisfy a resource by itself; r4 is listed because its ok flag is 0,
    // and its path is kept in the entry.
    EXPECT_STREQ(got[1].resource.path, "/chosen/but/bad");
    // The signature is built from ids, not labels, as package/feature/resource with a semicolon
    // after each entry, in list order.
    EXPECT_EQ(files_needed_signature(got), "pa/f1/r1;pa/f2/r4;pb/g1/r6;");

    // Without the provider or the lobby's operations: nothing.
    m->mod_provider = nullptr;
    EXPECT_TRUE(lobby_mod_files_needed(m.get()).empty());
    // The provider is put back first, so the empty list that follows can be blamed on the missing
    // get_lobby_mod alone.
    m->mod_provider = &t.provider;
    t.ops.get_lobby_mod = nullptr;
    EXPECT_TRUE(lobby_mod_files_needed(m.get()).empty());
}

TEST(LobbyModFiles, UnterminatedRecordsAreReadWithinTheirFields) {
    Fake f;
    LobbyModInfo m0 = mod("p", "n", 1, "f");
    // Every byte of the field is used, so reading the name as an ordinary C string would run on
    // into the fields after it.
    std::memset(m0.name, 'N', sizeof m0.name);  // no terminator
    f.mods = {m0};
    f.resources["p/f"] = {{"r", "L", 1, 0, nullptr}};
    Tables t(&f);
    auto m = model_with(&t);
    const auto got = lobby_mod_files_needed(m.get());
    ASSERT_EQ(got.size(), 1u);
    // 64 is the full width of the name field: no character is lost and none is taken from beyond
    // it.
    EXPECT_EQ(got[0].package_name, std::string(64, 'N'));
}

// Counts come from the port: a huge one is asked only so far, so a frame
// never stalls on it.
TEST(LobbyModFiles, HugeCountsAreAskedOnlySoFar) {
    // Static because the lambdas below must convert to plain function pointers and so cannot
    // capture a local counter.
    static int asked = 0;
    Fake f;
    Tables t(&f);
    t.ops.lobby_mod_count = [](void*) { return 0x7FFFFFFF; };
    t.ops.get_lobby_mod = [](void*, int, LobbyModInfo*) {
        // Every question is counted and refused. A refused record does not end the walk, so the
        // cap is what stops it.
        ++asked;
        return 0;
    };
    auto m = model_with(&t);
    EXPECT_TRUE(lobby_mod_files_needed(m.get()).empty());
    // The count offered is 2147483647, the largest 32-bit signed value, yet the walk stops after
    // 1024 questions.
    EXPECT_EQ(asked, 1024);
    asked = 0;
    // One mod with one feature, so the 1024 questions counted in this half are all about
    // resources.
    f.mods = {mod("p", "n", 1, "f")};
    t.ops.lobby_mod_count = [](void*) { return 1; };
    t.ops.get_lobby_mod = [](void* u, int i, LobbyModInfo* out) {
        *out = static_cast<Fake*>(u)->mods[size_t(i)];
        return 1;
    };
    t.provider.resource_count = [](void*, const char*, const char*) { return 0x7FFFFFFF; };
    t.provider.get_resource = [](void*, const char*, const char*, int, VarnLauncherCModResource*) {
        ++asked;
        return 0;
    };
    EXPECT_TRUE(lobby_mod_files_needed(m.get()).empty());
    EXPECT_EQ(asked, 1024);
}

// The state remembers the last list as well as whether the modal is open, so the calls below form
// one sequence and cannot be reordered.
TEST(LobbyModFiles, ModalOpensOnlyWhenTheListGrows) {
    FilesNeededState s{std::string(), false};
    auto entry = [](const char* res) {
        FilesNeededEntry e;
        // The resource is a C struct without initial values, so it is zeroed before its id is
        // written; the entries then differ in nothing but that id.
        std::memset(&e.resource, 0, sizeof e.resource);
        e.package_id = "p";
        e.feature_id = "f";
        std::snprintf(e.resource.resource_id, sizeof e.resource.resource_id, "%s", res);
        return e;
    };
    const std::vector<FilesNeededEntry> one = {entry("a")}, two = {entry("a"), entry("b")};
    files_needed_update(&s, one);
    EXPECT_TRUE(s.open);
    s.open = false;  // "Later"
    files_needed_update(&s, one);
    EXPECT_FALSE(s.open) << "the same list keeps it closed";
    files_needed_update(&s, two);
    EXPECT_TRUE(s.open) << "one more file opens it again";
    s.open = false;
    // Going from a and b to a alone means a file was supplied, which is no reason to interrupt the
    // player again.
    files_needed_update(&s, one);
    EXPECT_FALSE(s.open) << "a shrinking list keeps it closed";
    // Opened by hand, because the modal is closed at this point and the closing effect of an empty
    // list could not be seen otherwise.
    s.open = true;
    files_needed_update(&s, {});
    EXPECT_FALSE(s.open) << "an empty list closes it";
}

// Follows the gate through its stages: session, media, mod step, then the copy and the launch.
// Each block has its own fake, tables and model, so no count or text carries over.
TEST(NetplayLaunchGate, Cases) {
    {
        SCOPED_TRACE("no match set up: nothing happens");
        Fake f;
        f.session_active = 0;
        Tables t(&f);
        auto m = model_with(&t);
        netplay_launch_gate(m.get());
        EXPECT_EQ(m->launch_state, 0);
        EXPECT_EQ(f.commits, 0);
        // The other way to have no match: the record says active, but the call answers 0. Either
        // one is enough to stop the gate.
        f.session_active = 1;
        f.session_answer = 0;
        netplay_launch_gate(m.get());
        EXPECT_EQ(m->launch_state, 0);
    }
    {
        SCOPED_TRACE("media not ready: refused and acknowledged");
        Fake f;
        Tables t(&f);
        auto m = model_with(&t);
        m->media_selected = 0;
        // The noun goes into both the log line and the status text, so the player is told to
        // select a disc here.
        m->media_noun = "disc";
        testing::internal::CaptureStderr();
        netplay_launch_gate(m.get());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "netplay: launch refused: no verified disc selected\n");
        EXPECT_STREQ(m->netplay_status, "Cannot start: select your disc first.");
        // The refusal is still committed, unlike the failed mod step in the next block, while
        // launch_state stays 0 so that no game starts.
        EXPECT_EQ(f.commits, 1);
        EXPECT_EQ(m->launch_state, 0);
    }
    {
        SCOPED_TRACE("the mod step fails: pending, with the provider's text");
        Fake f;
        f.clear_answer = 0;
        f.clear_error = "plan could not be applied";
        Tables t(&f);
        auto m = model_with(&t);
        netplay_launch_gate(m.get());
        // The mod step receives the path of the selected media, which also shows that the media
        // check was passed.
        EXPECT_EQ(f.cleared_path, "/games/game.sfc");
        EXPECT_STREQ(m->mod_status, "plan could not be applied");
        EXPECT_STREQ(m->netplay_status, "Cannot start: plan could not be applied");
        // With no commit the match stays pending, so the gate can be called again and retries the
        // mod step, as it does right below.
        EXPECT_EQ(f.commits, 0) << "a mod failure is not acknowledged";
        EXPECT_EQ(m->launch_state, 0);
        f.clear_error = "";
        netplay_launch_gate(m.get());
        EXPECT_STREQ(m->mod_status, "The mod operation failed.");
    }
    {
        SCOPED_TRACE("success copies the whole record and plays");
        Fake f;
        Tables t(&f);
        auto m = model_with(&t);
        netplay_launch_gate(m.get());
        EXPECT_EQ(m->launch_state, 1);
        EXPECT_EQ(f.commits, 1);
        EXPECT_EQ(m->settings.netplay_match.active, 1u);
        EXPECT_EQ(m->settings.netplay_match.local_slot, 2);
        EXPECT_EQ(m->settings.netplay_match.match_number, 77u);
        // The marker byte that session_info wrote has to arrive in the settings along with the
        // slot and match number, which shows that host_data was copied too.
        EXPECT_EQ(m->settings.netplay_match.host_data[235], 0xAB);
    }
    {
        SCOPED_TRACE("no mod provider: straight from the media check to the launch");
        Fake f;
        Tables t(&f);
        auto m = model_with(&t, /*provider*/ false);
        netplay_launch_gate(m.get());
        EXPECT_EQ(m->launch_state, 1);
        // The fake would have stored some text had clear_for_match run, so an empty path shows
        // that the mod step was skipped.
        EXPECT_TRUE(f.cleared_path.empty());
    }
}
