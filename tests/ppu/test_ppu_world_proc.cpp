// World-map behaviour that needs a process of its own: the first-use
// allocation (arrays are never reallocated once present) and the
// ORVIK_WS_YLOG log (the switch is read once per process).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ppu_scene.h"

namespace {

int g_calls;
int g_fail_at;
std::vector<void*> g_live;

void* failing_alloc(size_t count, size_t size) {
    if (++g_calls == g_fail_at) return nullptr;
    void* p = std::calloc(count, size);
    g_live.push_back(p);
    return p;
}
void tracked_release(void* p) {
    for (auto& q : g_live)
        if (q == p) q = nullptr;
    std::free(p);
}

TEST(WorldProcess, FailedFirstAllocationZeroesTheRecord) {
    for (int fail_at : {1, 2, 3, 4}) {
        g_calls = 0;
        g_fail_at = fail_at;
        ws_world_set_allocator(failing_alloc, tracked_release);
        ws_world_set_fallback_tile(1, 5);
        ws_world_set_fixed_rows(1, 1);
        ws_world_set_scroll(1, 800, 16);
        const WsWorldLayer* l = ws_world_layer(1);
        EXPECT_EQ(g_calls, 4) << "all four are asked for";
        for (void* p : g_live) EXPECT_EQ(p, nullptr) << "every block went back, fail at " << fail_at;
        g_live.clear();
        const WsWorldLayer zero{};
        EXPECT_EQ(std::memcmp(l, &zero, sizeof(zero)), 0) << fail_at;
        // Later calls stay safe on the empty record.
        ws_world_put_checked(1, 3, 3, 1);
        ws_world_put_aged(1, 3, 3, 1);
        ws_world_put_screen(1, 3, 3, 1);
        ws_world_forget(1, 3, 3);
        ws_world_vram_write(0x1000, 1);
        EXPECT_EQ(ws_world_get(1, 3, 3, nullptr), 0);
        EXPECT_EQ(ws_world_tile(1, -8, 0, 0, 0x1000, 0x0042), 0x0042);
        EXPECT_FALSE(ws_world_source(1));
    }
    // With the allocator working the layer comes up, and stays allocated.
    g_calls = 0;
    g_fail_at = 0;
    ws_world_set_scroll(1, 800, 16);
    EXPECT_EQ(g_calls, 4);
    ASSERT_NE(ws_world_layer(1)->tiles, nullptr);
    ws_world_set_scroll(1, 900, 16);
    EXPECT_EQ(g_calls, 4) << "never reallocated";
    ws_world_set_allocator(nullptr, nullptr);
    ws_world_clear_all();
}

// Runs `frames` captures of an active BG1 layer in a child with the log
// switched on; returns what the child wrote on standard error.
std::string child_log(int frames, bool move) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        setenv("ORVIK_WS_YLOG", "1x", 1);
        Scene s;
        s.regs({{0x05, 0x01}, {0x07, 0x10}});
        for (int r = 0; r < 32; r++)
            for (int c = 0; c < 32; c++) s.map_entry(0x1000, c, r, uint16_t(r < 10 ? 1 + c : 0));
        ws_world_set_fixed_rows(0, 1);
        for (int f = 0; f < frames; f++) {
            // Moving one tile row down every other frame makes world_dty non-zero.
            const uint32_t y = move ? uint32_t(f / 2) * 8 : 0;
            ws_world_set_scroll(0, 800, y);
            ws_ylog(s.ppu());
        }
        std::fflush(stderr);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    size_t at = 0;
    while (at < s.size()) {
        const size_t nl = s.find('\n', at);
        if (nl == std::string::npos) break;
        v.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

TEST(WorldProcess, YlogLinesTheirFormatAndCap) {
    // A still view: every frame is logged for the first 16 lines, then none.
    const std::vector<std::string> still = lines_of(child_log(40, false));
    ASSERT_EQ(still.size(), 16u);
    EXPECT_EQ(still[0], "[ws_ylog] est=0 mass=0 reveal=0 deck_d=0 world_dty=0 apply=0 ldeck=0 best=0 id=0 "
                        "wy=0 sy=0 wrap=0");
    // Second frame: a snapshot is there, the same window matches itself:
    // 10 rows of 32 occupied cells, each scoring 2; deck rows 0-9.
    EXPECT_EQ(still[1], "[ws_ylog] est=0 mass=0 reveal=0 deck_d=0 world_dty=0 apply=0 ldeck=9 best=640 id=640 "
                        "wy=0 sy=0 wrap=0");
    // A moving view logs whenever world_dty is non-zero, up to 200 lines.
    const std::vector<std::string> moving = lines_of(child_log(600, true));
    EXPECT_EQ(moving.size(), 200u);
    int with_dty = 0;
    for (const std::string& l : moving) {
        EXPECT_EQ(l.rfind("[ws_ylog] est=", 0), 0u) << l;
        with_dty += l.find("world_dty=1 ") != std::string::npos;
    }
    EXPECT_GT(with_dty, 100);
}

} // namespace
