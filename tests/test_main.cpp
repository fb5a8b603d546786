// The main of every test program: each run gets a fresh folder of its own
// as its working directory and TMPDIR, removed when the run ends. A test
// that writes a relative path, or makes a temporary file, then never meets
// another test's files (ctest runs the cases of one program side by side)
// and never leaves anything in the build or source tree. A program of the
// whole console (ZEP_TEST_WIRE) is wired first, as the console's own
// programs are.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#ifdef ZEP_TEST_WIRE
#include "frontend/frontend_wire.h"
#endif

int main(int argc, char** argv) {
#ifdef ZEP_TEST_WIRE
    console_wire();
#endif
    // A death test's child re-run of the program keeps its parent's folder
    // (inherited as the working directory and TMPDIR), which the parent
    // removes.
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], "--gtest_internal_run_death_test", 31)) {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zep-test-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "test: cannot make a working folder under %s\n", tmp && *tmp ? tmp : "/tmp");
        return 1;
    }
    setenv("TMPDIR", dir.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(dir, ec);
    return result;
}
