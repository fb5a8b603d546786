// A temp working directory with a separate "executable folder", and a
// model built from a test descriptor.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/launcher_internal.h"
#include "launcher/launcher_media.h"
#include "launcher/launcher_model_init.h"
#include "launcher_test_util.h"

// Lower-case hex SHA-1 of some bytes.
inline std::string sha1_text(const std::string& s) {
    uint8_t d[20];
    char hex[41];
    launcher_sha1(s.data(), s.size(), d);
    launcher_sha1_hex(d, hex);
    return hex;
}

class MediaTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        exe_ = path("exe");
        ASSERT_EQ(mkdir(exe_.c_str(), 0755), 0);
        launcher_exe_dir_override(exe_.c_str());
        static const FileIoSeam no_sync{nullptr, nullptr, 1, nullptr};  // tmpfs speed; the renames still happen
        file_io_set_seam(&no_sync);
        m_ = std::make_unique<LauncherModel>();
        d_ = LauncherDescriptor{};
    }
    void TearDown() override {
        launcher_exe_dir_override(std::getenv("TMPDIR"));  // the run's own folder, as the test main set it
        file_io_set_seam(nullptr);
        if (!old_cwd_.empty()) (void)!chdir(old_cwd_.c_str());
        TempDirTest::TearDown();
    }
    // Builds the model from `d_` and optional settings.
    LauncherModel* init(const char* initial = nullptr, const LauncherSettings* s = nullptr) {
        launcher_model_init(m_.get(), s, &d_, initial);
        return m_.get();
    }
    std::string exe(const std::string& name) const { return exe_ + "/" + name; }

    std::string old_cwd_;
    std::string exe_;
    std::unique_ptr<LauncherModel> m_;
    LauncherDescriptor d_;
};
