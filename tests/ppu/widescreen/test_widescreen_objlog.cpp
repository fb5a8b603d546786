// The object log: ZEP_WIDE_OBJLOG is read once per process, so the run goes
// to a child process of its own, which sets the variable before the first
// end of the object pass; the parent reads the file it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "widescreen_fixture.h"

namespace {

void child_run(const std::string& path) {
    setenv("ZEP_WIDE_OBJLOG", path.c_str(), 1);
    WsFixture f;
    widescreen_set_enabled(true);
    frame_counter = 77;
    f.set_limits(300, 200); // inverted: the split is even
    f.wram16(0x0404, 48879);
    f.wram16(0x0504, 7);
    CpuRegs r = ws_regs_for(f);
    WsObjectSpec o;
    o.fx = 0;
    o.anchored = 1;
    for (int x : {150, 170}) {
        o.x = x;
        ws_place_object(f, o);
        widescreen_object_hook(&r, 0xC0A727);
    }
    o.id = 0x0500;
    o.anchored = 0;
    o.x = 10;
    ws_place_object(f, o);
    widescreen_object_hook(&r, 0xC0A7AE);
    widescreen_object_hook(&r, 0xC0A033);
    // A later frame whose picture had 40 extra columns per side.
    frame_counter = 78;
    ws_track().picture_extra = 40;
    o.id = 0x0400;
    o.anchored = 1;
    o.x = -30;
    ws_place_object(f, o);
    widescreen_object_hook(&r, 0xC0A727);
    widescreen_object_hook(&r, 0xC0A033);
}

}  // namespace

TEST(WidescreenObjectLog, OneLinePerRunOfTheSameId) {
    char tmpl[] = "/tmp/zep_objlog_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = tmpl;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        child_run(path);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    // frame, id, smallest x, largest x + size, smallest y, largest y + size,
    // anchored, the u16 at id + 4, the margin split of the picture's extra
    // columns (0 0 before any composition). y = 50 + 3 - 2.
    EXPECT_EQ(text.str(),
              "77 0400 150 186 51 67 1 48879 0 0\n"
              "77 0500 10 18 51 59 0 7 0 0\n"
              "78 0400 -30 -14 51 67 1 48879 40 40\n");
}
