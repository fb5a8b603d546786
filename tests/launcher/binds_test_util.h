// A temporary working folder with every binding store back at its start.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/util/file_io.h"
#include "launcher/bindings/binds_stores.h"
#include "launcher_test_util.h"

inline void binds_reset_all_stores() {
    keybinds_defaults();
    pad_binds_forget_all_stores();
    psx_keybinds_unload();
    n64_input_cfg_unload();
    nes_keybinds_unload();
    genesis_input_unload();
    gb_prefs_unload();
}

class BindsDirTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        binds_reset_all_stores();
    }
    void TearDown() override {
        file_io_set_seam(nullptr);
        if (chdir(old_cwd_) != 0) ADD_FAILURE() << "chdir back";
        binds_reset_all_stores();
        TempDirTest::TearDown();
    }
    // Reading `name` (a file of the folder, by any path) fails with EACCES
    // from now on: tests may run as root, who reads anything.
    void make_unreadable(const std::string& name) {
        denied_ = "/" + name;
        seam_.read_errno = [](void* user, const char* p) -> int {
            const std::string want = *static_cast<std::string*>(user);
            const std::string got = std::string("/") + p;
            return got.size() >= want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0 ? EACCES
                                                                                                               : 0;
        };
        seam_.user = &denied_;
        file_io_set_seam(&seam_);
    }

    char old_cwd_[4096] = {0};
    std::string denied_;
    FileIoSeam seam_{};
};
