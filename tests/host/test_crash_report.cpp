// Crash report members, the disabled probes and the report copier.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "host/host_internal.h"
#include "host/host_log.h"
#include "host_test_util.h"

namespace {

class CrashReport : public ::testing::Test {
protected:
    void SetUp() override { host_report_reset(); }
    void TearDown() override { host_report_reset(); }
};

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// `    {"base": <decimal>, "path": "<text without raw quotes>"}` with an
// optional trailing comma.
bool module_line(std::string l) {
    const std::string head = "    {\"base\": ";
    if (l.rfind(head, 0) != 0) return false;
    if (!l.empty() && l.back() == ',') l.pop_back();
    size_t comma = l.find(", \"path\": \"", head.size());
    if (comma == std::string::npos || !all_digits(l.substr(head.size(), comma - head.size())))
        return false;
    if (l.size() < 2 || l.substr(l.size() - 2) != "\"}") return false;
    std::string path = l.substr(comma + 11, l.size() - 2 - (comma + 11));
    for (size_t k = 0; k < path.size(); ++k)
        if (path[k] == '"' && (k == 0 || path[k - 1] != '\\')) return false;
    return true;
}

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST_F(CrashReport, MembersInOrderWithTheirFixedShapes) {
    std::string r = report_text();
    std::vector<std::string> lines = lines_of(r);
    ASSERT_GE(lines.size(), 6u) << r;
    EXPECT_EQ(lines[0], "  \"build\": {\"game\": \"unknown\", \"version\": \"dev\", \"pe_timestamp\": 0},");

    utsname u;
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(lines[1].rfind(std::string("  \"os\": {\"platform\": \"") + u.sysname +
                                 "\", \"version\": \"" + u.release + "\", \"arch\": \"" +
                                 u.machine + "\", \"cpu_brand\": \"",
                             0),
              0u)
        << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "\"},");

    // SDL is not initialised here, so both drivers are "(none)".
    int v = SDL_GetVersion();
    char sdl[256];
    snprintf(sdl, sizeof sdl,
             "  \"sdl\": {\"compiled\": \"%d.%d.%d\", \"linked\": \"%d.%d.%d\", "
             "\"video_driver\": \"(none)\", \"audio_driver\": \"(none)\"},",
             SDL_MAJOR_VERSION, SDL_MINOR_VERSION, SDL_MICRO_VERSION, v / 1000000,
             (v / 1000) % 1000, v % 1000);
    EXPECT_EQ(lines[2], sdl);

    EXPECT_EQ(lines[3], "  \"modules\": [");
    // The main program has no path of its own; SDL is one of the loaded objects.
    size_t k = 4;
    bool saw_main = false;
    bool saw_sdl = false;
    for (; k < lines.size() && lines[k] != "  ],"; ++k) {
        EXPECT_TRUE(module_line(lines[k])) << lines[k];
        saw_main |= lines[k].find("\"path\": \"(main)\"") != std::string::npos;
        saw_sdl |= lines[k].find("libSDL3") != std::string::npos;
    }
    EXPECT_TRUE(saw_main);
    EXPECT_TRUE(saw_sdl);
    ASSERT_LT(k + 2, lines.size());
    EXPECT_EQ(lines[k + 1], "  \"breadcrumbs\": {\"write_idx\": 0, \"events\": [");
    EXPECT_EQ(lines[k + 2], "  ]},");
    EXPECT_EQ(k + 3, lines.size());
    // Every member line ends with a comma, so the caller closes the object.
    EXPECT_EQ(r.back(), '\n');
}

TEST_F(CrashReport, ReportIsStillValidJsonWithHostileTexts) {
    // Control bytes and quotes in every stored text must come out escaped:
    // no raw control character and no unescaped quote inside a value.
    ::testing::internal::CaptureStderr();
    host_report("g\"\n\x02", "v\\\t");
    host_log("m\"\x1b[0m\r");
    host_fatal("f\"\x7f\n");
    ::testing::internal::GetCapturedStderr();
    std::string r = report_text();
    for (char c : r) {
        if (c == '\n') continue;
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << int(c);
    }
    EXPECT_NE(r.find("\"game\": \"g\\\"\\n\\u0002\", \"version\": \"v\\\\\\t\""), std::string::npos);
    EXPECT_NE(r.find("\"msg\": \"m\\\"\\u001b[0m\\r\""), std::string::npos);
    EXPECT_NE(r.find("  \"fatal\": \"f\\\"\x7f\\n\",\n"), std::string::npos);
}

TEST_F(CrashReport, DisabledProbes) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    host_report_write_probes(f);
    fclose(f);
    EXPECT_EQ(std::string(buf, len),
              "  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n"
              "  \"wram_probes\": {\"disabled\":true},\n"
              "  \"dma_events\": {\"disabled\":true,\"events\":[]},\n");
    free(buf);
}

std::string make_temp_dir() {
    const char* tmp = std::getenv("TMPDIR");  // the run's own folder, removed with it
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/host_report_XXXXXX";
    std::vector<char> t(base.begin(), base.end());
    t.push_back('\0');
    EXPECT_NE(mkdtemp(t.data()), nullptr);
    return t.data();
}

int open_fd_count() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (readdir(d)) ++n;
    closedir(d);
    return n;
}

size_t dir_entries(const std::string& dir) {
    size_t n = 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(CrashReport, CopyFilesTheReportUnderAStampedName) {
    std::string src_dir = make_temp_dir();
    std::string dst_dir = make_temp_dir();
    std::string src = src_dir + "/report.json";
    // Larger than one copy block, with every byte value.
    std::string body;
    for (int k = 0; k < 10000; ++k) body += char(k * 7);
    std::ofstream(src, std::ios::binary) << body;

    host_report_set_dir(dst_dir.c_str());
    host_report_set_dir(nullptr);  // ignored
    host_report_set_dir("");       // ignored
    const char* dst = host_report_copy(src.c_str());
    ASSERT_NE(dst, nullptr);
    // "<dir>/crash_report_YYYYmmdd_HHMMSS.json"
    std::string got = dst;
    std::string prefix = dst_dir + "/crash_report_";
    ASSERT_EQ(got.size(), prefix.size() + 15 + 5) << got;
    EXPECT_EQ(got.rfind(prefix, 0), 0u) << got;
    EXPECT_TRUE(all_digits(got.substr(prefix.size(), 8))) << got;
    EXPECT_EQ(got[prefix.size() + 8], '_') << got;
    EXPECT_TRUE(all_digits(got.substr(prefix.size() + 9, 6))) << got;
    EXPECT_EQ(got.substr(got.size() - 5), ".json") << got;
    EXPECT_EQ(slurp(dst), body);

    // Copies made within one second each keep their own file: the name
    // taken gets a numeric suffix, and the first copy stays whole.
    const std::string first = got;
    std::ofstream(src, std::ios::binary | std::ios::trunc) << "short";
    std::vector<std::string> copies;
    for (int i = 0; i < 3; ++i) {
        const char* again = host_report_copy(src.c_str());
        ASSERT_NE(again, nullptr);
        copies.push_back(again);
        EXPECT_EQ(slurp(again), "short");
    }
    EXPECT_EQ(slurp(first), body);
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_NE(copies[i], first);
        for (size_t k = 0; k < i; ++k) EXPECT_NE(copies[i], copies[k]);
    }
    // Nothing else is left in the folder: no temporary files.
    EXPECT_EQ(dir_entries(dst_dir), copies.size() + 1);
}

// A copy cut short (here by a file-size limit, as a full disk would) is
// not reported as written and leaves no file that looks whole. In a child,
// so that the limit stays there.
TEST_F(CrashReport, ShortWriteIsAFailure) {
    std::string src_dir = make_temp_dir();
    std::string dst_dir = make_temp_dir();
    std::string src = src_dir + "/report.json";
    std::ofstream(src, std::ios::binary) << std::string(64 * 1024, 'r');
    host_report_set_dir(dst_dir.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(host_report_copy(src.c_str()) == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a cut copy was reported as written";
    EXPECT_EQ(dir_entries(dst_dir), 0u) << "a cut copy or its temporary file was left";
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A copy killed part-way (its source is a FIFO that the test keeps open, so
// the copy waits mid-way until the kill) leaves no report that looks filed,
// empty or not; the next copy removes what the killed one left and what
// older killed copies left, keeps a temporary whose writer still runs, and
// files a whole report.
TEST_F(CrashReport, KilledCopyLeavesNoReportAndItsTemporaryIsCleanedUp) {
    const std::string src_dir = make_temp_dir();
    const std::string dst_dir = make_temp_dir();
    const std::string fifo = src_dir + "/report.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dst_dir + "/crash_report_20260101_000000.json.tmp") << std::string(300, 'o');  // an older build's
    std::ofstream(dst_dir + "/crash_report_1_0.tmp") << "init never exits: a live writer";
    std::ofstream(dst_dir + "/crash_report_20250101_000000.json") << "{\"earlier\": 1}";
    const std::vector<std::string> before = names_in(dst_dir);
    host_report_set_dir(dst_dir.c_str());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(30);   // never outlive the test
        host_report_copy(fifo.c_str());
        _exit(0);
    }
    const int w = open(fifo.c_str(), O_WRONLY);   // waits for the child to open it
    ASSERT_GE(w, 0);
    ASSERT_EQ(write(w, "{\"partial\": ", 12), 12);
    // Wait (bounded) until the child has made its temporary, then kill it.
    std::string made;
    for (int i = 0; i < 4000 && made.empty(); ++i) {
        for (const std::string& n : names_in(dst_dir))
            if (std::find(before.begin(), before.end(), n) == before.end()) made = n;
        if (made.empty()) usleep(2000);
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(w);
    ASSERT_FALSE(made.empty()) << "the copy made no file";
    for (const std::string& n : names_in(dst_dir)) {
        if (std::find(before.begin(), before.end(), n) != before.end()) continue;
        EXPECT_TRUE(ends_with(n, ".tmp")) << n << ": a killed copy left a file under a report's name";
    }

    const std::string src = src_dir + "/report.json";
    std::ofstream(src) << "{\"whole\": true}";
    const char* dst = host_report_copy(src.c_str());
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(slurp(dst), "{\"whole\": true}");
    const std::string filed = std::string(dst).substr(dst_dir.size() + 1);
    std::vector<std::string> expect = {"crash_report_1_0.tmp", "crash_report_20250101_000000.json", filed};
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(names_in(dst_dir), expect);
    EXPECT_EQ(slurp(dst_dir + "/crash_report_20250101_000000.json"), "{\"earlier\": 1}");
}

TEST_F(CrashReport, CopyFailures) {
    std::string dir = make_temp_dir();
    std::string src = dir + "/report.json";
    std::ofstream(src) << "{}";

    EXPECT_EQ(host_report_copy((dir + "/missing.json").c_str()), nullptr);
    EXPECT_EQ(host_report_copy(nullptr), nullptr);

    // The destination directory does not exist: the open source is closed.
    host_report_set_dir((dir + "/no/such/dir").c_str());
    int before = open_fd_count();
    EXPECT_EQ(host_report_copy(src.c_str()), nullptr);
    EXPECT_EQ(open_fd_count(), before);
}

}  // namespace
