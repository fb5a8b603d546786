// Practice mode in zep_sdl's real program, on a test build that accepts the
// practice cart: the cart writes the game words on the timetable of
// tests/carts/practice/timetable.inc and skips its joypad poll on chosen
// frames. The test reads the same timetable, works out when the attempt
// runs, which frames it counts and where its checkpoints fall, and checks
// the notices on standard error, the times file written beside the
// settings and the lag counter of the practice panel against those figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "frontend/practice.h"
#include "host/host_font.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_PRACTICE_PROGRAM;
const std::string k_cart = std::string(ZEP_TEST_CARTS_DIR) + "/practice.sfc";
const char* const k_header =
    "; zep_sdl practice best times: level difficulty frames (60.0988 per second)\n"
    "; checkpoints: cp level difficulty x y frames\n";

struct Event {
    int frame;
    uint32_t address;
    uint16_t value;
};

struct Timetable {
    std::vector<Event> events;
    std::vector<int> no_poll;
    int last_frame = 0;
};

uint32_t address_of(const std::string& name) {
    static const std::map<std::string, uint32_t> k_names = {
        {"PRACTICE_ADDR_LEVEL", PRACTICE_ADDR_LEVEL},
        {"PRACTICE_ADDR_START", PRACTICE_ADDR_START},
        {"PRACTICE_ADDR_FLAGS", PRACTICE_ADDR_FLAGS},
        {"PRACTICE_ADDR_PAUSE", PRACTICE_ADDR_PAUSE},
        {"PRACTICE_ADDR_X", PRACTICE_ADDR_X},
        {"PRACTICE_ADDR_Y", PRACTICE_ADDR_Y},
        {"PRACTICE_ADDR_ATTEMPT", PRACTICE_ADDR_ATTEMPT},
        {"PRACTICE_ADDR_COMPLETED", PRACTICE_ADDR_COMPLETED},
        {"PRACTICE_ADDR_DIFFICULTY", PRACTICE_ADDR_DIFFICULTY},
    };
    auto it = k_names.find(name);
    return it == k_names.end() ? 0 : it->second;
}

// "EV frame, NAME, value" and "NOPOLL frame"; ';' starts a comment.
bool read_timetable(Timetable* t, std::string* why) {
    std::ifstream in(ZEP_PRACTICE_TIMETABLE);
    if (!in) return *why = "cannot read " + std::string(ZEP_PRACTICE_TIMETABLE), false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find(';'));
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream s(line);
        std::string kind, name;
        if (!(s >> kind)) continue;
        int frame = 0;
        if (kind == "EV") {
            long value = -1;
            if (!(s >> frame >> name >> value) || address_of(name) == 0 || value < 0 || value > 0xFFFF)
                return *why = "bad line: " + line, false;
            t->events.push_back({frame, address_of(name), static_cast<uint16_t>(value)});
        } else if (kind == "NOPOLL") {
            if (!(s >> frame)) return *why = "bad line: " + line, false;
            t->no_poll.push_back(frame);
        } else {
            return *why = "unknown line: " + line, false;
        }
        if (frame > t->last_frame) t->last_frame = frame;
    }
    return true;
}

// The value of each watched word after every cart frame, from the events.
struct Words {
    std::vector<std::map<uint32_t, uint16_t>> after;  // index: cart frame
    uint16_t at(int frame, uint32_t address) const {
        auto it = after[frame].find(address);
        return it == after[frame].end() ? 0 : it->second;
    }
};

Words replay(const Timetable& t) {
    Words w;
    w.after.resize(t.last_frame + 2);
    std::map<uint32_t, uint16_t> now;  // the cart starts from cleared work RAM
    for (int f = 0; f <= t.last_frame + 1; ++f) {
        for (const Event& e : t.events)
            if (e.frame == f) now[e.address] = e.value;
        w.after[f] = now;
    }
    return w;
}

// What one attempt of the timetable comes to.
struct Attempt {
    int level = -1, difficulty = -1;
    int run_start = 0;  // first frame of the running timer
    int64_t frames = 0;  // at the completion
    int64_t lag = 0;
    struct Checkpoint {
        uint16_t x, y;
        int64_t frames;
    };
    std::vector<Checkpoint> checkpoints;
};

// The attempt runs from the first frame after the level-start word turns 4
// on which bit 0 of the flags is clear; a frame counts while the pause word
// is 0; a moved position is a checkpoint at the frames counted before it;
// the level index changing with the completion word set ends it at the
// frames counted before that frame. A counted frame without a poll is lag.
Attempt work_out(const Timetable& t) {
    const Words w = replay(t);
    Attempt a;
    int armed = 0;
    for (int f = 1; f <= t.last_frame && !armed; ++f)
        if (w.at(f, PRACTICE_ADDR_START) == 4 && w.at(f - 1, PRACTICE_ADDR_START) == 0) armed = f;
    if (!armed) return a;
    a.level = w.at(armed, PRACTICE_ADDR_LEVEL);
    for (int f = armed; f <= t.last_frame && !a.run_start; ++f)
        if (!(w.at(f, PRACTICE_ADDR_FLAGS) & 1)) a.run_start = f;
    int64_t counted = 0;
    for (int f = a.run_start; f <= t.last_frame; ++f) {
        if (w.at(f, PRACTICE_ADDR_LEVEL) != w.at(f - 1, PRACTICE_ADDR_LEVEL)) {
            if (w.at(f, PRACTICE_ADDR_COMPLETED) != 0) {
                a.frames = counted;
                a.difficulty = w.at(f, PRACTICE_ADDR_DIFFICULTY);
            }
            break;
        }
        const uint16_t x = w.at(f, PRACTICE_ADDR_X), y = w.at(f, PRACTICE_ADDR_Y);
        if (f > a.run_start && (x != w.at(f - 1, PRACTICE_ADDR_X) || y != w.at(f - 1, PRACTICE_ADDR_Y)))
            a.checkpoints.push_back({x, y, counted});
        if (w.at(f, PRACTICE_ADDR_PAUSE) == 0) {
            ++counted;
            for (int n : t.no_poll)
                if (n == f) ++a.lag;
        }
    }
    return a;
}

// m:ss.cc at the console's frame rate, the notices' time text.
std::string time_text(int64_t frames) {
    const long cs = std::lround(static_cast<double>(frames) * 100.0 / 60.098811862348406);
    char s[32];
    snprintf(s, sizeof s, "%ld:%02ld.%02ld", cs / 6000, (cs / 100) % 60, cs % 100);
    return s;
}

std::string hex4(uint16_t v) {
    char s[8];
    snprintf(s, sizeof s, "%04X", v);
    return s;
}

// The notices in the order they were posted, whatever else stderr holds.
bool in_order(const std::string& err, const std::vector<std::string>& lines, std::string* missing) {
    const std::string text = "\n" + err;
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t p = text.find("\n" + l + "\n", at);
        if (p == std::string::npos) return *missing = l, false;
        at = p + l.size() + 1;
    }
    return true;
}

class PracticeCart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(k_cart)) GTEST_SKIP() << "practice cart not built";
        std::string why;
        ASSERT_TRUE(read_timetable(&table_, &why)) << why;
        attempt_ = work_out(table_);
        ASSERT_GT(attempt_.frames, 0) << "the timetable completes no attempt";
    }
    void fresh_dir(const char* name) {
        dir_ = scratch_dir(name);
        fs::copy_file(k_cart, dir_ + "/practice.sfc");
        write_text(dir_ + "/zep_sdl.ini", "audio = 0\n");
    }
    ProcessResult run(std::vector<std::string> extra = {}) {
        // The cart's start-up takes a few frames before its first NMI.
        const int frames = table_.last_frame + 30;
        std::vector<std::string> args = {"--config", "zep_sdl.ini", "--rom", "practice.sfc", "--speedrun",
                                         "practice", "--no-pace", "--no-audio", "--frames", std::to_string(frames)};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_program(k_exe, args, {}, dir_);
    }
    std::string times_file() const { return read_text(dir_ + "/zep_practice_times.txt"); }
    // The file practice mode keeps after this attempt, bests as given.
    std::string expected_file(int64_t best, const std::vector<int64_t>& cp_frames) const {
        std::string s = k_header;
        s += std::to_string(attempt_.level) + " " + std::to_string(attempt_.difficulty) + " " +
             std::to_string(best) + "\n";
        for (size_t i = 0; i < attempt_.checkpoints.size(); ++i) {
            const auto& c = attempt_.checkpoints[i];
            s += "cp " + std::to_string(attempt_.level) + " " + std::to_string(attempt_.difficulty) + " " +
                 hex4(c.x) + " " + hex4(c.y) + " " + std::to_string(cp_frames[i]) + "\n";
        }
        return s;
    }
    std::vector<int64_t> cp_frames() const {
        std::vector<int64_t> v;
        for (const auto& c : attempt_.checkpoints) v.push_back(c.frames);
        return v;
    }
    std::string level_name() const { return "Level " + std::to_string(attempt_.level + 1); }

    Timetable table_;
    Attempt attempt_;
    std::string dir_;
};

// The timetable's own figures, worked out by hand from its comment, so a
// fault in the reading above cannot hide one in the program.
TEST_F(PracticeCart, TimetableComesToTheFiguresItsCommentGives) {
    EXPECT_EQ(attempt_.level, 0);
    EXPECT_EQ(attempt_.difficulty, 1);
    EXPECT_EQ(attempt_.run_start, 30);
    // Frames 30..299 less the ten paused ones.
    EXPECT_EQ(attempt_.frames, 270 - 10);
    // 40, 41, 42 and 250; 25 falls before the run, 205 in the pause.
    EXPECT_EQ(attempt_.lag, 4);
    ASSERT_EQ(attempt_.checkpoints.size(), 2u);
    EXPECT_EQ(attempt_.checkpoints[0].frames, 100 - 30);
    EXPECT_EQ(attempt_.checkpoints[1].frames, 150 - 30);
}

TEST_F(PracticeCart, FirstRunSetsBestsAndSecondRunReportsTheDifference) {
    fresh_dir("practice_cart_runs");
    const auto& cps = attempt_.checkpoints;
    ASSERT_EQ(cps.size(), 2u);
    // The second checkpoint is level 0's reference point: compared with it.
    const PracticeReference& ref = k_practice_references[0];
    ASSERT_EQ(ref.level, attempt_.level);
    ASSERT_TRUE(cps[1].x == ref.x && cps[1].y == ref.y);
    ASSERT_LT(cps[1].frames, ref.frames);

    ProcessResult first = run();
    ASSERT_EQ(first.exit_code, 0) << first.err;
    std::string missing;
    EXPECT_TRUE(in_order(first.err,
                         {"CP " + time_text(cps[0].frames),
                          "CP " + time_text(cps[1].frames) + " TAS -" + time_text(ref.frames - cps[1].frames),
                          level_name() + " " + time_text(attempt_.frames) + " best"},
                         &missing))
        << "missing or out of order: " << missing << "\n" << first.err;
    EXPECT_EQ(times_file(), expected_file(attempt_.frames, cp_frames()));
    EXPECT_TRUE(fs::exists(dir_ + "/zep_practice_restart.state")) << "the counted level start is kept for F9";
    EXPECT_FALSE(fs::exists(dir_ + "/zep_practice_times.txt.tmp"));

    // The same attempt again: equal to every best, so "+" and no new file.
    ProcessResult second = run();
    ASSERT_EQ(second.exit_code, 0) << second.err;
    const std::string same = " +" + time_text(0);
    EXPECT_TRUE(in_order(second.err,
                         {"CP " + time_text(cps[0].frames) + same, "CP " + time_text(cps[1].frames) + same,
                          level_name() + " " + time_text(attempt_.frames) + same},
                         &missing))
        << "missing or out of order: " << missing << "\n" << second.err;
    EXPECT_EQ(second.err.find(" best"), std::string::npos) << second.err;
    EXPECT_EQ(times_file(), expected_file(attempt_.frames, cp_frames()));
}

// A hand-written file with slower bests (one second on the level, half on
// the first checkpoint) and a faster second checkpoint: the run beats the
// first two and rewrites them, and only reports the third.
TEST_F(PracticeCart, FasterRunReplacesSlowerBestsOfAHandWrittenFile) {
    fresh_dir("practice_cart_faster");
    const auto& cps = attempt_.checkpoints;
    ASSERT_EQ(cps.size(), 2u);
    const int64_t slow_level = attempt_.frames + 60, slow_cp = cps[0].frames + 30, fast_cp = cps[1].frames - 6;
    write_text(dir_ + "/zep_practice_times.txt", expected_file(slow_level, {slow_cp, fast_cp}));

    ProcessResult r = run();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string missing;
    EXPECT_TRUE(in_order(r.err,
                         {"CP " + time_text(cps[0].frames) + " best -" + time_text(30),
                          "CP " + time_text(cps[1].frames) + " +" + time_text(6),
                          level_name() + " " + time_text(attempt_.frames) + " best -" + time_text(60)},
                         &missing))
        << "missing or out of order: " << missing << "\n" << r.err;
    EXPECT_EQ(times_file(), expected_file(attempt_.frames, {cps[0].frames, fast_cp}));
}

// The cart's picture is black (forced blank), so the panel's lag counter
// at (164, 13) is its digits in the value colour over black. The plain
// renderer at scale 1 and 8:7 dumps the 256 x 224 composition as it is.
TEST_F(PracticeCart, PanelCountsTheFramesWithoutAPollAsLag) {
    fresh_dir("practice_cart_lag");
    write_text(dir_ + "/zep_sdl.ini", "audio = 0\nscale = 1\naspect = 8:7\nopengl = 0\nshader =\n");
    ProcessResult r = run({"--dump-window", "w.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0, n = 0;
    uint8_t* px = stbi_load((dir_ + "/w.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << r.out << r.err;
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 224);
    const std::string digits = std::to_string(attempt_.lag);
    int wrong = 0;
    // One column past the digits: a larger count would show there.
    for (size_t i = 0; i <= digits.size(); ++i) {
        const uint8_t* g = host_font_glyph(i < digits.size() ? static_cast<unsigned char>(digits[i]) : ' ');
        for (int y = 0; y < 8; ++y)
            for (int b = 0; b < 8; ++b) {
                const uint8_t* p = px + ((13 + y) * w + 164 + 8 * static_cast<int>(i) + b) * 3;
                const uint32_t got = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
                const uint32_t want = (g[y] >> b) & 1 ? 0xC8C8C8u : 0u;
                if (got != want) ++wrong;
            }
    }
    stbi_image_free(px);
    EXPECT_EQ(wrong, 0) << "the panel's lag counter is not " << digits;
}

}  // namespace
