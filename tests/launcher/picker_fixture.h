// Fake zenity and kdialog programs in a temp folder that becomes PATH: each
// logs its arguments and environment, then does what the test asked.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher_test_util.h"

// Swaps the process environment for a controlled one, so that a program looked up through PATH can
// be found only if fake() wrote it into the bin folder. Each fake leaves <name>.args and
// <name>.env in the temp folder, which ran() and args() read and clear_runs() deletes between
// runs. SetUp must save the variables before it changes them, because TearDown puts back exactly
// what save() noted.
class FakePickerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        save("PATH");
        save("XDG_SESSION_DESKTOP");
        save("XDG_CURRENT_DESKTOP");
        save("VARN_HOST_LD_LIBRARY_PATH");
        save("VARN_UI_BUILTIN_FILE_PICKER");
        save("VARN_UI_PICKER_SELFTEST");
        bin_ = path("bin");
        mkdir(bin_.c_str(), 0755);
        setenv("PATH", bin_.c_str(), 1);
        unsetenv("XDG_SESSION_DESKTOP");
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("VARN_HOST_LD_LIBRARY_PATH");
        unsetenv("VARN_UI_BUILTIN_FILE_PICKER");
        unsetenv("VARN_UI_PICKER_SELFTEST");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            // A variable that was unset is removed again instead of being set to an empty text.
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        TempDirTest::TearDown();
    }
    void save(const char* name) {
        const char* v = getenv(name);
        // The flag tells unset from empty, and the value is copied because setenv may invalidate
        // getenv's pointer.
        saved_.push_back({name, {v != nullptr, v ? v : ""}});
    }
    // A fake program: logs its arguments (one a line) to <name>.args and its
    // environment to <name>.env, then runs `body` (shell).
    void fake(const std::string& name, const std::string& body, const std::string& where = "") {
        const std::string file = (where.empty() ? bin_ : where) + "/" + name;
        // PATH holds just the bin folder, hence the full path to env. Arguments are appended over
        // several runs, the environment is overwritten.
        spit(file, "#!/bin/sh\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + path(name + ".args") + "'; done\n"
                   "/usr/bin/env > '" + path(name + ".env") + "'\n" + body + "\n");
        chmod(file.c_str(), 0755);
    }
    // Forgets earlier runs; with `programs` also removes the fakes.
    void clear_runs(bool programs = false) {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".args" || ext == ".env") fs::remove(e.path());
        }
        if (programs)
            for (const auto& e : fs::directory_iterator(bin_)) fs::remove_all(e.path());
    }
    // A run without arguments writes no .args file, but it still leaves .env.
    bool ran(const std::string& name) const { return file_exists(path(name + ".args")) || file_exists(path(name + ".env")); }
    std::vector<std::string> args(const std::string& name) const {
        std::vector<std::string> out;
        std::string all = slurp(path(name + ".args")), line;
        // An argument that contains a line break comes back as two entries.
        for (char c : all) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return out;
    }
    std::string bin_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};
