// Every launcher test program sits in one build folder, and the launcher
// keeps its media path files (rom.cfg, disc.cfg) beside its executable as
// well as where it runs. Left alone, tests running side by side would read
// each other's choice of image there; each run takes its own folder (the
// test main's TMPDIR) as the executable's folder instead.
#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/launcher_internal.h"

namespace {

struct RunFolderIsExeDir : ::testing::Environment {
    void SetUp() override { launcher_exe_dir_override(std::getenv("TMPDIR")); }
};

[[maybe_unused]] ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new RunFolderIsExeDir);

}  // namespace
