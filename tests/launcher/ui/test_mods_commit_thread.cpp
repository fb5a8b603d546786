// The real mod commit (the runtime's own operations table, not a fake
// provider) run by the launcher's commit job on its worker thread while the
// main thread keeps reading the environment, as SDL and the switches do.
// setenv is not safe beside any reader, so the commit must leave the
// environment alone until the main thread applies it. Built and run under
// ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "apu/msu1.h"
#include "launcher/ui/launch_prepare.h"
#include "mods/mod_ops.h"
#include "mods/mods_edit.h"
#include "mods/mods_feature.h"
#include "mods/mods_fixture.h"

namespace {

struct CommitThread : ::testing::Test, ModRoot {
    void SetUp() override { unsetenv(msu1_env_name()); }
    void TearDown() override {
        unsetenv(msu1_env_name());
        mods_runtime() = ModRuntime{};
    }
};

}  // namespace

TEST_F(CommitThread, RealCommitLeavesTheEnvironmentToTheMainThread) {
    const std::string msu = "[[resource]]\nfeature = \"m\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                            "identity = \"snes.msu1.pack\"\n";
    put_package(root, "a", "1", feature_text("m") + msu);
    ASSERT_TRUE(load());
    const std::string pack = dir.path + "/msu-a";
    make_dirs(pack);
    ASSERT_EQ(mods_set_resource_path(nullptr, "a", "m", "pack", pack.c_str()), 1);
    ASSERT_EQ(mods_set_feature_enabled(nullptr, "a", "m", 1), 1);

    const ModOps* ops = mods_ops_table();
    LauncherModCommitJob job;
    job.commit = ops->commit;
    job.last_error = ops->last_error;
    job.user_data = ops->user;
    job.media_path = "";
    job.active = true;
    job.start();
    size_t reads = 0;
    while (!job.done.load(std::memory_order_acquire)) {
        if (std::getenv(msu1_env_name())) ++reads;   // never set while the worker runs
        (void)std::getenv("PATH");
    }
    job.thread.join();
    ASSERT_TRUE(job.ok) << job.error;
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(std::getenv(msu1_env_name()), nullptr) << "the worker changed the environment";

    // The main thread applies what the commit decided.
    ASSERT_EQ(mods_apply_launch_environment(), 1);
    const char* v = std::getenv(msu1_env_name());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v), pack);

    // A second commit with the pack off removes it, again only when applied.
    ASSERT_EQ(mods_set_feature_enabled(nullptr, "a", "m", 0), 1);
    LauncherModCommitJob again;
    again.commit = ops->commit;
    again.last_error = ops->last_error;
    again.media_path = "";
    again.active = true;
    again.start();
    while (!again.done.load(std::memory_order_acquire)) (void)std::getenv(msu1_env_name());
    again.thread.join();
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_NE(std::getenv(msu1_env_name()), nullptr);
    ASSERT_EQ(mods_apply_launch_environment(), 1);
    EXPECT_EQ(std::getenv(msu1_env_name()), nullptr);
    EXPECT_EQ(mods_apply_launch_environment(), 1) << "nothing waits: nothing to do";
}
