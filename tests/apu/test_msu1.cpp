// MSU-1 with packs written by the tests: set-up from ORVIK_MSU1, the pack
// search, the registers, the data file, track files with and without a
// header, and the stream at several host rates.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apu/audio_output.h"
#include "apu/msu1.h"
#include "apu_fake_host.h"

namespace {

// mkdtemp overwrites the X's in place, so the template has to be a writable array. On failure the
// result is an empty string, which SetUp refuses.
std::string make_temp_dir() {
    char tmpl[] = "/tmp/zep_msu1_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

// The fatal assertion needs a void function and leaves only this helper: a caller runs on after a
// failed open. An empty vector still creates the file, with length 0.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Track bytes: an optional "MSU1" header with `loop`, then the frames.
std::vector<uint8_t> track_bytes(const std::vector<std::pair<int16_t, int16_t>>& frames, bool header = false,
                                 uint32_t loop = 0) {
    std::vector<uint8_t> b;
    if (header) {
        b = {'M', 'S', 'U', '1'};
        // The loop point is stored low byte first: 2 becomes 02 00 00 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(loop >> (8 * i)));
    }
    // Left comes before right, low byte first. The cast to uint16_t makes the shift work on the
    // bit pattern: -100 is 0xFF9C and is stored as 9C FF.
    for (auto [l, r] : frames) {
        b.push_back(static_cast<uint8_t>(l));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(l) >> 8));
        b.push_back(static_cast<uint8_t>(r));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(r) >> 8));
    }
    return b;
}

// A sample's value tells its frame number, and the negated right side shows up swapped channels.
// The product must fit 16 bits to stay a ramp: with scale 1000 that ends at frame 32, enough for a
// test that reads only the first few frames.
std::vector<std::pair<int16_t, int16_t>> ramp(int n, int scale = 100) {
    std::vector<std::pair<int16_t, int16_t>> f;
    for (int i = 0; i < n; ++i) f.emplace_back(static_cast<int16_t>(i * scale), static_cast<int16_t>(-i * scale));
    return f;
}

// Counts directory entries, so ".", ".." and the descriptor of the listing itself are included.
// The result is good only for comparing two calls.
int open_fds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d && readdir(d)) ++n;
    if (d) closedir(d);
    return n;
}

// The MSU-1 state and the output rate outlive a single test, so the fixture sets the rate before
// each test and switches MSU-1 off after it. Each test writes its packs into a directory of its
// own.
struct Msu1Rig : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        // Some tests change the rate and do not put it back, so every test starts by setting it.
        audio_set_output_rate(44100);
    }
    void TearDown() override {
        // The variable must be gone before msu1_init runs: that set-up then turns MSU-1 off and
        // closes the pack's files before the directory is deleted.
        unsetenv("ORVIK_MSU1");
        msu1_init();
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Sets ORVIK_MSU1 and runs the set-up; returns what it printed.
    static std::string init(const char* value) {
        // Null and "" are different cases here: null removes the variable, "" leaves it set but
        // empty.
        if (value)
            setenv("ORVIK_MSU1", value, 1);
        else
            unsetenv("ORVIK_MSU1");
        ::testing::internal::CaptureStdout();
        msu1_init();
        return ::testing::internal::GetCapturedStdout();
    }
    std::string base() const { return dir + "/pack"; }
    // The low byte must go first: it is only latched, and the write of the high byte makes the
    // selection.
    void select(uint16_t track) {
        msu1_write(0x2004, static_cast<uint8_t>(track));
        msu1_write(0x2005, static_cast<uint8_t>(track >> 8));
    }
    // Selects the track and starts it (bit 0), with repeat as asked.
    void play(uint16_t track, bool repeat = false, uint8_t volume = 255) {
        // Selecting stops playback, so it has to come before the start. The volume is set ahead of
        // the start so that it applies from the first frame. Control value 3 is start (bit 0) plus
        // repeat (bit 1).
        select(track);
        msu1_write(0x2006, volume);
        msu1_write(0x2007, repeat ? 3 : 1);
    }
    // Returns interleaved samples: frame i has its left sample at 2 * i and its right one at 2 * i
    // + 1.
    static std::vector<int16_t> stream(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(2 * frames), 0);
        msu1_stream(out.data(), frames);
        return out;
    }
};

}  // namespace

TEST_F(Msu1Rig, EnvironmentKeywords) {
    struct EnvCase {
        const char* value;
        bool configured_active;  // msu1_active afterwards
        const char* printed;     // a piece of what is printed, "" for nothing
    };
    const EnvCase cases[] = {
        {nullptr, false, ""},
        {"", false, ""},                                   // empty: off
        {"1", false, "base='(awaiting ROM path)'"},       // keywords wait for the image path
        {"AUTO", false, "(awaiting ROM path)"},
        {"True", false, "(awaiting ROM path)"},
        {"oN", false, "(awaiting ROM path)"},
        {"2", true, "[MSU-1] enabled: base='2'\n"},       // any other value is the base
        {"01", true, "base='01'"},                         // only "1" exactly is a keyword
        {"truely", true, "base='truely'"},
    };
    for (const EnvCase& c : cases) {
        const std::string out = init(c.value);
        EXPECT_EQ(msu1_active(), c.configured_active) << (c.value ? c.value : "(unset)");
        // A search for "" would succeed in any text, so the silent cases compare the whole output
        // instead.
        if (*c.printed)
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        else
            EXPECT_EQ(out, "");
    }
}

TEST_F(Msu1Rig, OverLongBaseIsRefusedNotCut) {
    // 1024 and 1023 characters stand on either side of the limit. A base cut to fit would name
    // other files, so the long one must leave MSU-1 inactive.
    const std::string longer(1024, 'x');
    const std::string out = init(longer.c_str());
    EXPECT_FALSE(msu1_active());
    EXPECT_NE(out.find("too long"), std::string::npos) << out;
    const std::string fits(1023, 'x');
    init(fits.c_str());
    EXPECT_TRUE(msu1_active()) << "1023 characters still fit";
}

TEST_F(Msu1Rig, RomPathGivesTheWaitingBase) {
    init("auto");
    // An empty path does not end the wait: the base is still open when the real image path arrives
    // below.
    msu1_set_rom_path("");
    EXPECT_FALSE(msu1_active());
    write_file(dir + "/game-1.pcm", track_bytes(ramp(4)));
    msu1_set_rom_path((dir + "/game.sfc").c_str());
    ASSERT_TRUE(msu1_active());
    play(1);
    // Bit 0x08 reports a missing track and 0x10 playback, so masking with 0x18 and getting 0x10
    // proves both at once.
    EXPECT_EQ(msu1_read(0x2000) & 0x18, 0x10) << "game.sfc gave base game: track 1 found and playing";

    // The dot of a directory name is no extension.
    init("on");
    mkdir((dir + "/d.x").c_str(), 0700);
    write_file(dir + "/d.x/rom-1.pcm", track_bytes(ramp(4)));
    // Cutting at the last dot of the whole path would leave "<dir>/d" as the base, and no d-1.pcm
    // exists there.
    msu1_set_rom_path((dir + "/d.x/rom").c_str());
    play(1);
    EXPECT_EQ(msu1_read(0x2000) & 0x18, 0x10);

    init("2");
    msu1_set_rom_path((dir + "/game.sfc").c_str());
    // game-1.pcm from the first part still exists, so the missing bit shows that the base stayed
    // "2".
    select(1);
    EXPECT_EQ(msu1_read(0x2000) & 0x08, 0x08) << "an explicit base is not replaced";
}

TEST_F(Msu1Rig, PackSearchPicksThePrefixWithMostTracks) {
    // Only a-1, a-2 and b-1 are track names. The rest lack a number, a prefix, the hyphen or the
    // right extension; counting a-x.pcm, for example, would report 3 tracks for "a".
    for (const char* n : {"a-1.pcm", "a-2.pcm", "b-1.pcm", "a-x.pcm", "-1.pcm", "c-.pcm", "d-1.wav", "e1.pcm"})
        write_file(dir + "/" + n, track_bytes(ramp(2)));
    // The trailing slashes must go, since the expected base has a single one between directory and
    // prefix.
    const std::string out = init((dir + "///").c_str());
    EXPECT_NE(out.find("[MSU-1] pack base auto-detected: " + dir + "/a (2 tracks)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[MSU-1] enabled: base='" + dir + "/a'"), std::string::npos) << out;
    ASSERT_TRUE(msu1_active());
    play(2);
    EXPECT_EQ(msu1_read(0x2000) & 0x18, 0x10) << "a-2.pcm plays";
}

TEST_F(Msu1Rig, PackSearchOddNames) {
    // Upper-case extension counts; 20 one-track prefixes: at most 16 are
    // counted, any of them may win the tie, and nothing breaks.
    write_file(dir + "/Big-07.PCM", track_bytes(ramp(2)));
    // A leading zero is accepted in the number: "07" and "8" both count for the prefix "Big".
    write_file(dir + "/Big-8.pcm", track_bytes(ramp(2)));
    std::string out = init(dir.c_str());
    EXPECT_NE(out.find(dir + "/Big (2 tracks)"), std::string::npos) << out;

    const std::string many = dir + "/many";
    mkdir(many.c_str(), 0700);
    // Empty files will do, because the search counts names and not contents.
    for (int i = 0; i < 20; ++i) write_file(many + "/p" + std::to_string(i) + "-1.pcm", {});
    out = init(many.c_str());
    EXPECT_NE(out.find("(1 tracks)"), std::string::npos) << out;

    const std::string none = dir + "/none";
    mkdir(none.c_str(), 0700);
    out = init(none.c_str());
    EXPECT_EQ(out.find("auto-detected"), std::string::npos);
    EXPECT_NE(out.find("base='" + none + "'"), std::string::npos) << "no track file: the base stays the directory";
}

TEST_F(Msu1Rig, PackBaseThatWouldNotFitIsNotCounted) {
    // A directory path near the limit: "<dir>/<prefix>" of a long prefix
    // passes 1023 characters and is skipped, a short prefix still fits.
    std::string deep = dir;
    // Each round adds 61 characters. From the 20 of the temporary directory, 15 rounds give 935:
    // with "/" and 200 more that is 1136, too long, while "/s" makes 937.
    while (deep.size() < 900) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    const std::string long_prefix(200, 'p');
    // Three tracks against one: if the long prefix were counted, it would win over "s".
    for (int i = 1; i <= 3; ++i) write_file(deep + "/" + long_prefix + "-" + std::to_string(i) + ".pcm", {});
    write_file(deep + "/s-1.pcm", {});
    const std::string out = init(deep.c_str());
    EXPECT_NE(out.find("3 track file(s) skipped"), std::string::npos) << out;
    EXPECT_NE(out.find(deep + "/s (1 tracks)"), std::string::npos) << out;
}

TEST_F(Msu1Rig, RegistersAndDataFile) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    write_file(base() + ".msu", data);
    init(base().c_str());
    // The second round shows that reading the identification letters does not use them up.
    for (int round = 0; round < 2; ++round)
        for (int r = 2; r < 8; ++r) EXPECT_EQ(msu1_read(static_cast<uint16_t>(0x2000 + r)), "S-MSU1"[r - 2]);
    EXPECT_EQ(msu1_read(0x2000), 0x01) << "revision 1, nothing playing";
    EXPECT_EQ(msu1_read(0x2001), data[0]);
    EXPECT_EQ(msu1_read(0x2001), data[1]);
    // Seek to 0x00000102 (byte 3 last triggers the seek).
    msu1_write(0x2000, 0x02);
    msu1_write(0x2001, 0x01);
    msu1_write(0x2002, 0x00);
    msu1_write(0x2003, 0x00);
    EXPECT_EQ(msu1_read(0x2001), data[0x102]);
    EXPECT_EQ(msu1_read(0x2009), data[0x103]) << "mirrors by address & 7";
    // Past the end: zeros, no error.
    msu1_write(0x2003, 0x80);
    // The lower bytes were not written again, so the offset asked for is 0x80000102, beyond the
    // range of a signed 32-bit number.
    EXPECT_EQ(msu1_read(0x2001), 0);
    msu1_write(0x2003, 0x00);
    msu1_write(0x2000, 0x2B);  // 0x12B = 299, the last byte
    msu1_write(0x2001, 0x01);
    // 0x2002 is not rewritten and still holds 0 from the first seek; the four bytes 2B 01 00 00
    // make 299.
    msu1_write(0x2003, 0x00);
    EXPECT_EQ(msu1_read(0x2001), data[299]);
    EXPECT_EQ(msu1_read(0x2001), 0) << "end of file";

    init((dir + "/nothing").c_str());
    EXPECT_TRUE(msu1_active()) << "active without a data file";
    EXPECT_EQ(msu1_read(0x2001), 0);
    // A seek without a data file must do no harm; the identification registers go on answering.
    msu1_write(0x2003, 0);
    EXPECT_EQ(msu1_read(0x2002), 'S');

    init(nullptr);
    EXPECT_EQ(msu1_read(0x2002), 0) << "inactive reads answer 0";
}

TEST_F(Msu1Rig, StatusBitsAndTrackSelection) {
    write_file(base() + "-1.pcm", track_bytes(ramp(100)));
    init(base().c_str());
    select(2);
    // 0x09 is the revision, 1, plus the missing bit, 0x08.
    EXPECT_EQ(msu1_read(0x2000), 0x09) << "track 2 is missing";
    msu1_write(0x2007, 1);
    EXPECT_EQ(msu1_read(0x2000) & 0x10, 0) << "a missing track never plays";
    play(1, true);
    // 0x31 is revision 0x01, playing 0x10 and repeat 0x20.
    EXPECT_EQ(msu1_read(0x2000), 0x31) << "playing and repeat";
    select(1);
    EXPECT_EQ(msu1_read(0x2000), 0x21) << "selection stops playback; repeat stays";
    // Writing 1 starts the track with bit 1 clear, so the repeat bit goes away: 0x21 becomes 0x11.
    msu1_write(0x2007, 1);
    EXPECT_EQ(msu1_read(0x2000), 0x11);
    msu1_write(0x2007, 0);
    EXPECT_EQ(msu1_read(0x2000), 0x01);
    // A high byte selects 0x0101 from the latched low byte.
    write_file(base() + "-257.pcm", track_bytes(ramp(4)));
    msu1_write(0x2004, 0x01);
    msu1_write(0x2005, 0x01);
    // 0x0101 is 257, and the file name carries the number in decimal.
    EXPECT_EQ(msu1_read(0x2000) & 0x08, 0);
}

TEST_F(Msu1Rig, StreamAt44100IsTheTrackTimesVolume) {
    write_file(base() + "-1.pcm", track_bytes(ramp(300, 97)));
    init(base().c_str());
    play(1, false, 200);
    std::vector<int16_t> all;
    // Uneven blocks adding up to 200 frames: the position must carry over from call to call, even
    // after a block of one.
    for (int block : {64, 1, 100, 35}) {
        const std::vector<int16_t> b = stream(block);
        all.insert(all.end(), b.begin(), b.end());
    }
    for (int i = 0; i < 200; ++i) {
        // The division drops the fraction toward zero on both sides: frame 1 is 97 * 200 / 255 =
        // 76.07, so 76 on the left and -76 on the right.
        EXPECT_EQ(all[2 * i], i * 97 * 200 / 255) << i;
        EXPECT_EQ(all[2 * i + 1], -i * 97 * 200 / 255) << i;
    }
}

TEST_F(Msu1Rig, StreamAt48000FollowsTheLinearFormula) {
    write_file(base() + "-1.pcm", track_bytes(ramp(300, 1000)));
    init(base().c_str());
    audio_set_output_rate(48000);
    play(1);
    const std::vector<int16_t> out = stream(5);
    // h = i × 44100 / 48000; the ramp gives int(1000 h), by hand:
    // 0, 918.75, 1837.5, 2756.25, 3675.
    const int expect[5] = {0, 918, 1837, 2756, 3675};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[2 * i], expect[i]) << i;
        // The right side is cut toward zero too; rounding down would turn -918.75 into -919.
        EXPECT_EQ(out[2 * i + 1], -expect[i]) << i;
    }
}

TEST_F(Msu1Rig, TwoBlocksJoinLikeOne) {
    write_file(base() + "-1.pcm", track_bytes(ramp(400, 37)));
    init(base().c_str());
    // The steps through the track are 0.5, 0.91875, 1.378125 and 2 frames per output frame. A join
    // is seamless only if the fractional position survives between calls. Even at step 2, 180
    // frames use about 360 of the 400, so the end plays no part.
    for (int rate : {88200, 48000, 32000, 22050}) {
        audio_set_output_rate(rate);
        play(1);
        std::vector<int16_t> two = stream(90);
        const std::vector<int16_t> b = stream(90);
        two.insert(two.end(), b.begin(), b.end());
        // Selecting again rewinds the track, so the single block starts from the same frame as the
        // pair did.
        play(1);
        EXPECT_EQ(stream(180), two) << rate;
    }
}

TEST_F(Msu1Rig, EndPadsSilenceOrLoops) {
    write_file(base() + "-1.pcm", track_bytes(ramp(10, 10)));
    std::vector<std::pair<int16_t, int16_t>> eight;
    for (int i = 1; i <= 8; ++i) eight.emplace_back(static_cast<int16_t>(i * 100), 0);
    write_file(base() + "-2.pcm", track_bytes(eight, true, 2));
    init(base().c_str());
    play(1);
    std::vector<int16_t> out = stream(16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[2 * i], i < 10 ? i * 10 : 0) << i;
    EXPECT_EQ(msu1_read(0x2000) & 0x10, 0) << "the end without repeat stops playback";
    EXPECT_EQ(stream(4), std::vector<int16_t>(8, 0));

    // Loop point 2: 100 .. 800, then back to 300 .. 800 and again.
    play(2, true);
    std::vector<int16_t> left;
    // Blocks of 3 put the end of the 8 frames inside the third block, which must hold 700, 800 and
    // then 300. The 18 frames are 8, then a full loop of 6, then 4 more.
    for (int block = 0; block < 6; ++block) {
        out = stream(3);
        for (int i = 0; i < 3; ++i) left.push_back(out[2 * i]);
    }
    EXPECT_EQ(left, (std::vector<int16_t>{100, 200, 300, 400, 500, 600, 700, 800, 300, 400, 500, 600, 700, 800, 300,
                                          400, 500, 600}));
    EXPECT_EQ(msu1_read(0x2000) & 0x10, 0x10);
}

TEST_F(Msu1Rig, LoopPointPastTheEndStops) {
    // The loop point lies far beyond the two frames, so repeat has nowhere to go back to and
    // playback must end as if it were off.
    write_file(base() + "-1.pcm", track_bytes({{5, 5}, {6, 6}}, true, 0xFFFFFFFFu));
    init(base().c_str());
    play(1, true);
    const std::vector<int16_t> out = stream(8);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
}

TEST_F(Msu1Rig, OddTrackFiles) {
    struct FileCase {
        const char* why;
        std::vector<uint8_t> bytes;
        std::vector<int16_t> left;  // the first frames' left samples
    };
    // Most cases ask for one frame more than the file holds, to see the silence after it. In the
    // last one 'M' (0x4D) is the low byte and 'S' (0x53) the high byte of the first left sample,
    // hence 0x534D.
    const FileCase cases[] = {
        {"empty file", {}, {0, 0}},
        {"one frame, under 8 bytes: played from the first byte", {0x10, 0, 0, 0}, {16, 0}},
        {"9 bytes without a header: two frames, the odd byte dropped", {1, 0, 0, 0, 2, 0, 0, 0, 9}, {1, 2, 0}},
        {"header only", {'M', 'S', 'U', '1', 0, 0, 0, 0}, {0, 0}},
        {"a header and half a frame", {'M', 'S', 'U', '1', 0, 0, 0, 0, 7, 0}, {0, 0}},
        {"another tag is sample data", {'M', 'S', 'U', '2', 0, 0, 0, 0}, {0x534D, 0}},
    };
    for (const FileCase& c : cases) {
        write_file(base() + "-1.pcm", c.bytes);
        init(base().c_str());
        play(1);
        const std::vector<int16_t> out = stream(static_cast<int>(c.left.size()));
        for (size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(out[2 * i], c.left[i]) << c.why << " frame " << i;
        EXPECT_EQ(stream(4).size(), 8u) << c.why;
    }
}

TEST_F(Msu1Rig, VolumeZeroStillAdvances) {
    write_file(base() + "-1.pcm", track_bytes(ramp(300, 10)));
    init(base().c_str());
    play(1, false, 0);
    EXPECT_EQ(stream(100), std::vector<int16_t>(200, 0));
    msu1_write(0x2006, 255);
    // Frame 100 of the ramp is 100 * 10 at full volume. Had the silent block not moved the
    // position, this would be 0.
    EXPECT_EQ(stream(1)[0], 1000) << "frame 100 comes next";
}

TEST_F(Msu1Rig, ResolverNamesTheTrackFile) {
    write_file(dir + "/elsewhere.pcm", track_bytes(ramp(4, 50)));
    init(base().c_str());
    struct Ctx {
        std::string path;
        int calls = 0;
        int mode = 0;  // 0 the path, 1 false, 2 empty, 3 unterminated
    } ctx{dir + "/elsewhere.pcm"};
    // The lambda captures nothing, so it can serve as a plain function pointer; its state comes in
    // through the user pointer.
    msu1_set_resolver(
        [](void* user, const char*, uint16_t, char* out, size_t size) {
            Ctx* c = static_cast<Ctx*>(user);
            c->calls++;
            if (c->mode == 1) return false;
            if (c->mode == 2) return (out[0] = 0, true);
            // Fills the whole buffer and leaves no terminator, which must count as no file.
            if (c->mode == 3) return (memset(out, 'x', size), true);
            snprintf(out, size, "%s", c->path.c_str());
            return true;
        },
        &ctx);
    play(9);
    EXPECT_EQ(msu1_read(0x2000) & 0x18, 0x10);
    EXPECT_EQ(stream(2)[2], 50);
    for (int mode = 1; mode <= 3; ++mode) {
        // There is no pack-9.pcm either, so in each of these modes the track has to be reported
        // missing.
        ctx.mode = mode;
        select(9);
        EXPECT_EQ(msu1_read(0x2000) & 0x08, 0x08) << "mode " << mode;
    }
    // One call for each selection: one from play and three from the loop. Starting the track does
    // not ask again.
    EXPECT_EQ(ctx.calls, 4);
    // ctx lives on this function's stack, so the resolver must be removed before the test returns.
    msu1_set_resolver(nullptr, nullptr);
}

TEST_F(Msu1Rig, InitClosesWhatIsOpen) {
    write_file(base() + ".msu", {1, 2, 3});
    write_file(base() + "-1.pcm", track_bytes(ramp(10)));
    const int before = open_fds();
    // Each round opens the data file and a track over those of the round before, so a descriptor
    // left open even once a round would add up to 40.
    for (int i = 0; i < 40; ++i) {
        init(base().c_str());
        msu1_read(0x2001);
        play(1);
    }
    // The last round's files are still open; switching off has to close them before the count is
    // compared.
    init(nullptr);
    EXPECT_EQ(open_fds(), before);
}

TEST_F(Msu1Rig, RegistersTakeTheAudioLock) {
    init(base().c_str());
    // The baseline is taken after the set-up, so locking done there does not count. One read and
    // one write then add exactly 2, and a depth of 0 shows that each lock was released.
    const int calls = g_fake_host.lock_calls;
    msu1_read(0x2000);
    msu1_write(0x2006, 1);
    EXPECT_EQ(g_fake_host.lock_calls, calls + 2);
    EXPECT_EQ(g_fake_host.lock_depth, 0);
}
