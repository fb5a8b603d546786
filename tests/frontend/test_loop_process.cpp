// zep_sdl's real entry over the echo-like fake console (test_loop_console.cpp)
// as a process: batch digests, tapes, the recording, state files and the
// save/load options, slot keys, and the PNG, WAV and window dumps.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "test_loop_expect.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace fs = std::filesystem;

namespace {
const std::string k_exe = ZEP_LOOP_FAKE_PROGRAM;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A run directory with the test image, so the search finds it.
std::string run_dir(const char* name) {
    std::string dir = scratch_dir(name);
    write_file(dir + "/game.sfc", test_image());
    return dir;
}

ProcessResult run(const std::string& dir, std::vector<std::string> args, const std::vector<EnvVar>& env = {}) {
    return run_program(k_exe, args, env, dir);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
}  // namespace

TEST(LoopProcess, HashAtPrintsPredictedDigestsOnlyAtListedFrames) {
    std::string dir = run_dir("loop_hash");
    struct Case { const char* why; const char* list; std::vector<long> frames; };
    const Case k_cases[] = {
        {"two frames", "2,5", {2, 5}},
        {"one frame", "3", {3}},
        {"a space never matches", " 3,4", {4}},
        {"frame 0 is before the first check", "0,1", {1}},
        {"beyond the run", "9", {}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        ProcessResult r = run(dir, {"--frames", "5", "--no-pace", "--no-audio", "--hash-at", c.list});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto got = parse_hash_lines(r.out);
        ASSERT_EQ(got.size(), c.frames.size()) << r.out;
        for (long n : c.frames) {
            ASSERT_TRUE(got.count(n)) << n;
            // Live input with no keys held: every frame gets word 0.
            EXPECT_EQ(got[n].frame, fake_frame_sha(static_cast<uint32_t>(n), 0));
            EXPECT_EQ(got[n].wram, fake_wram_sha(static_cast<uint32_t>(n), 0));
        }
        // The summary hashes the last frame.
        EXPECT_EQ(out_value(r.out, "frame_sha256"), fake_frame_sha(5, 0)) << r.out;
    }
}

TEST(LoopProcess, TapesGiveEachFrameItsWord) {
    std::string dir = run_dir("loop_tapes");
    // Register order: B is bit 15, R bit 4. Controller order: B bit 0.
    const std::vector<uint16_t> reg = {0x8000, 0x0010, 0x0800, 0xFFF0, 0x000F};
    const std::vector<uint16_t> raw = {0x0001, 0x0800, 0xF123, 0x0000};
    write_file(dir + "/reg.tape", words_le(reg));
    write_file(dir + "/raw.rec", words_le(raw));
    struct Case { const char* why; const char* option; const char* file; const char* loaded; std::vector<uint32_t> words; };
    const Case k_cases[] = {
        // Bit-reversed, low 12 bits; after the tape ends every frame gets 0.
        {"--input reverses register order", "--input", "reg.tape", "input: 5 frames from reg.tape\n",
         {0x001, 0x800, 0x010, 0xFFF, 0x000, 0, 0}},
        // Used unchanged, bits 12-15 included (the second pad's bits).
        {"--input-raw is used as recorded", "--input-raw", "raw.rec", "input: 4 frames from raw.rec\n",
         {0x0001, 0x0800, 0xF123, 0x0000, 0, 0, 0}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        ProcessResult r = run(dir, {c.option, c.file, "--frames", "7", "--no-pace", "--hash-at", frame_list(7)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(has(r.err, c.loaded)) << r.err;
        auto got = parse_hash_lines(r.out);
        ASSERT_EQ(got.size(), 7u) << r.out;
        for (uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(got[n].frame, fake_frame_sha(n, c.words[n - 1])) << "frame " << n;
        // A tape run writes no last_session.rec.
        EXPECT_FALSE(file_exists(dir + "/last_session.rec"));
    }
}

TEST(LoopProcess, TapeRefusals) {
    std::string dir = run_dir("loop_tape_refusals");
    write_file(dir + "/odd.tape", {1, 2, 3});
    write_file(dir + "/one.tape", {7});
    write_file(dir + "/empty.tape", {});
    struct Case { const char* file; int code; const char* err; };
    const Case k_cases[] = {
        {"odd.tape", 2, "cannot load tape odd.tape\n"},
        {"one.tape", 2, "cannot load tape one.tape\n"},
        {"missing.tape", 2, "cannot load tape missing.tape\n"},
        {"empty.tape", 0, "input: 0 frames from empty.tape\n"},  // 0 for every frame
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.file);
        ProcessResult r = run(dir, {"--input", c.file, "--frames", "2", "--no-pace"});
        EXPECT_EQ(r.exit_code, c.code) << r.err;
        EXPECT_TRUE(has(r.err, c.err)) << r.err;
        if (c.code == 0) {
            EXPECT_EQ(out_value(r.out, "frame_sha256"), fake_frame_sha(2, 0));
        }
    }
}

TEST(LoopProcess, PolledTapeFollowsThePolls) {
    std::string dir = run_dir("loop_polled");
    // Two polls a frame: frame n ends with the word of poll 2n (register order).
    const std::vector<uint16_t> reg = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800};
    write_file(dir + "/p.tape", words_le(reg));
    ProcessResult r = run(dir, {"--input-polled", "p.tape", "--frames", "4", "--no-pace", "--hash-at", "1,2,3"},
                          {{"ZEP_FAKE_POLLS", "2"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "input: 5 polls from p.tape\n")) << r.err;
    auto got = parse_hash_lines(r.out);
    EXPECT_EQ(got[1].frame, fake_frame_sha(1, 0x002));  // polls 1-2: Y last
    EXPECT_EQ(got[2].frame, fake_frame_sha(2, 0x008));  // polls 3-4: Start last
    EXPECT_EQ(got[3].frame, fake_frame_sha(3, 0x000));  // poll 5 is the tape's last, then 0
    EXPECT_TRUE(has(r.out, "tape_words_used=5/5\n")) << r.out;
}

TEST(LoopProcess, RecordingReplaysTheRunWithInputRaw) {
    std::string dir = run_dir("loop_record");
    const std::vector<uint16_t> reg = {0x8000, 0x0800, 0x0400, 0x0210, 0x0000, 0xC000};
    write_file(dir + "/t.tape", words_le(reg));
    const std::string list = frame_list(8);
    ProcessResult a = run(dir, {"--input", "t.tape", "--record", "run.rec", "--frames", "8", "--no-pace",
                                "--hash-at", list});
    ASSERT_EQ(a.exit_code, 0) << a.err;
    EXPECT_TRUE(has(a.err, "recording input to run.rec (replay: --input-raw run.rec)\n")) << a.err;
    EXPECT_TRUE(has(a.err, "input recording stopped: session ended\n")) << a.err;
    // One controller-order word per frame, from the first frame on.
    std::vector<uint16_t> want;
    for (uint16_t w : reg) want.push_back(reverse16(w) & 0x0FFF);
    want.resize(8, 0);
    EXPECT_EQ(read_bytes(dir + "/run.rec"), words_le(want));

    ProcessResult b = run(dir, {"--input-raw", "run.rec", "--frames", "8", "--no-pace", "--hash-at", list});
    ASSERT_EQ(b.exit_code, 0) << b.err;
    auto ga = parse_hash_lines(a.out), gb = parse_hash_lines(b.out);
    ASSERT_EQ(ga.size(), 8u);
    for (long n = 1; n <= 8; ++n) EXPECT_EQ(ga[n].frame, gb[n].frame) << n;
}

TEST(LoopProcess, InteractiveRunRecordsLastSession) {
    std::string dir = run_dir("loop_last_session");
    // No --frames: an interactive run, ended by a quit event during frame 3.
    ProcessResult r = run(dir, {"--no-pace"}, {{"ZEP_FAKE_EVENTS", "3:quit"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "frames=3 ")) << r.out;
    EXPECT_EQ(read_bytes(dir + "/last_session.rec"), words_le({0, 0, 0}));
    // A batch run records nothing unless --record names a file.
    std::string batch = run_dir("loop_last_session_batch");
    ProcessResult b = run(batch, {"--frames", "2", "--no-pace"});
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_FALSE(file_exists(batch + "/last_session.rec"));
    EXPECT_FALSE(file_exists(batch + "/zep_practice_boot.state"));
}

// The power-on state is a practice file: a plain run leaves none beside the
// settings file; practice mode (from the file or the command line) and
// --practice-level write it before the first frame.
TEST(LoopProcess, OnlyPracticeWritesThePowerOnState) {
    struct Case {
        const char* why;
        std::vector<std::string> args;
        const char* ini;
        bool written;
    };
    const Case k_cases[] = {
        {"a plain interactive run", {"--no-pace"}, "", false},
        {"practice mode on the command line", {"--no-pace", "--speedrun", "practice"}, "", true},
        {"practice mode in the settings file", {"--no-pace"}, "speedrun = practice\n", true},
        {"a practice level, scripted", {"--no-pace", "--frames", "2", "--practice-level", "0"}, "", true},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::string dir = run_dir("loop_boot_state");
        write_text(dir + "/zep_sdl.ini", c.ini);
        ProcessResult r = run(dir, c.args, {{"ZEP_FAKE_EVENTS", "2:quit"}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(file_exists(dir + "/zep_practice_boot.state"), c.written);
    }
}

// The open menu holds the game; in a scripted run the frames it presents
// count towards --frames, so the run ends instead of waiting for ever.
TEST(LoopProcess, MenuAtInAScriptedRunStillEnds) {
    std::string dir = run_dir("loop_menu_held");
    ProcessResult r = run(dir, {"--frames", "12", "--menu-at", "4", "--no-pace", "--no-audio", "--hash-at", "4,5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "zep_sdl: --menu-at 4: the menu holds the game from frame 4 on; the frames it presents "
                           "count towards --frames 12\n"))
        << r.err;
    // Four frames ran and eight menu frames were presented; frame numbers
    // stay the game's own.
    EXPECT_TRUE(has(r.out, "frames=4 ")) << r.out;
    auto digests = parse_hash_lines(r.out);
    EXPECT_EQ(digests.size(), 1u);
    EXPECT_EQ(digests.count(4), 1u);
    // The menu frames wait 16 ms each between them: paused time.
    const size_t at = r.out.find("paused_s=");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_GE(std::stod(r.out.substr(at + 9)), 0.05) << r.out;
}

TEST(LoopProcess, SaveAtThenLoadReproducesTheStraightRun) {
    std::string dir = run_dir("loop_save_load");
    const std::vector<uint16_t> reg = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                       0x0080, 0x0040, 0x0020, 0x0010};
    write_file(dir + "/t.tape", words_le(reg));
    const std::vector<std::string> base = {"--input", "t.tape", "--frames", "12", "--no-pace", "--hash-at",
                                           "8,10,12"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = base;
        a.insert(a.end(), extra.begin(), extra.end());
        return run(dir, a);
    };
    ProcessResult straight = with({"--save-at", "6", "s.state"});
    ASSERT_EQ(straight.exit_code, 0) << straight.err;
    EXPECT_TRUE(has(straight.out, "saved_state=s.state at_frame=6\n")) << straight.out;
    ASSERT_TRUE(file_exists(dir + "/s.state"));
    EXPECT_FALSE(file_exists(dir + "/s.state.tmp"));
    auto want = parse_hash_lines(straight.out);
    ASSERT_EQ(want.size(), 3u);

    ProcessResult loaded = with({"--load", "s.state"});
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    EXPECT_TRUE(has(loaded.out, "loaded_state=s.state at_frame=6\n")) << loaded.out;
    // --load at frame 6 runs frames 7..12 only; the tape continues at frame 6.
    EXPECT_TRUE(has(loaded.out, "frames=12 ")) << loaded.out;
    auto got = parse_hash_lines(loaded.out);
    for (long n : {8L, 10L, 12L}) EXPECT_EQ(got[n].frame, want[n].frame) << n;

    // At frame 9 go back to frame 6: frames 7..12 run again.
    ProcessResult later = with({"--load-at", "9", "s.state"});
    ASSERT_EQ(later.exit_code, 0) << later.err;
    EXPECT_TRUE(has(later.out, "loaded_state=s.state at_frame=9 -> 6\n")) << later.out;
    EXPECT_TRUE(has(later.err, "Loaded state\n")) << later.err;
    got = parse_hash_lines(later.out);
    for (long n : {8L, 10L, 12L}) EXPECT_EQ(got[n].frame, want[n].frame) << n;
    // Frame 8 ran twice, before and after the jump, and was hashed both times.
    size_t eights = 0;
    for (size_t at = 0; (at = later.out.find("frame=8 ", at)) != std::string::npos; ++at) ++eights;
    EXPECT_EQ(eights, 2u) << later.out;
}

TEST(LoopProcess, StateOptionFailuresEndWith8AtOnce) {
    std::string dir = run_dir("loop_state_fail");
    write_file(dir + "/bad.state", std::vector<uint8_t>(64, 0x5A));
    struct Case { const char* why; std::vector<std::string> args; const char* err; std::vector<EnvVar> env; };
    const Case k_cases[] = {
        {"missing --load", {"--load", "none.state"}, "cannot load state none.state\n", {}},
        {"refused --load", {"--load", "bad.state"}, "cannot load state bad.state\n", {}},
        {"--load-at refused", {"--load-at", "2", "bad.state"}, "cannot load state bad.state\n", {}},
        {"--save-at into a missing directory", {"--save-at", "2", "nodir/s.state"},
         "cannot save state nodir/s.state\n", {}},
        {"restore refused by the runtime", {"--save-at", "1", "ok.state", "--load-at", "2", "ok.state"},
         "cannot load state ok.state\n", {{"ZEP_FAKE_REFUSE_RESTORE", "1"}}},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = {"--frames", "5", "--no-pace"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = run(dir, args, c.env);
        EXPECT_EQ(r.exit_code, 8) << r.err;
        EXPECT_TRUE(has(r.err, c.err)) << r.err;
        EXPECT_FALSE(has(r.out, "frames=")) << r.out;  // no summary
    }
    EXPECT_FALSE(file_exists(dir + "/nodir"));
}

TEST(LoopProcess, SlotKeysSaveAndLoad) {
    std::string dir = run_dir("loop_slots");
    const std::vector<uint16_t> reg = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100};
    write_file(dir + "/t.tape", words_le(reg));
    // F1 after frame 2 saves slot 1; F5 after frame 4 loads it back: with a
    // frame-indexed tape the counter returns to 2, so frames 3 and 4 replay.
    ProcessResult r = run(dir, {"--input", "t.tape", "--frames", "6", "--no-pace", "--hash-at", "3,4"},
                          {{"ZEP_FAKE_EVENTS", "2:F1,4:F5,5:F6"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "Saved slot 1\n")) << r.err;
    EXPECT_TRUE(has(r.err, "Loaded slot 1\n")) << r.err;
    EXPECT_TRUE(has(r.err, "Slot 2: no state\n")) << r.err;
    EXPECT_TRUE(file_exists(dir + "/zep_slot1.state"));
    // Frames 3 and 4 hashed twice each, then the three summary lines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4 + 3) << r.out;
    EXPECT_TRUE(has(r.out, "frames=6 ")) << r.out;
    auto got = parse_hash_lines(r.out);
    EXPECT_EQ(got[4].frame, fake_frame_sha(4, 0x008));
}

TEST(LoopProcess, RefusedSlotLoadKeepsPlayingTheOldMachine) {
    std::string dir = run_dir("loop_slot_refused");
    // The slot exists and its header is good, but the runtime refuses it:
    // nothing changes, the recording goes on and the run ends as if no key
    // had been pressed.
    const std::vector<EnvVar> env = {{"ZEP_FAKE_EVENTS", "1:F1,3:F5,5:quit"}, {"ZEP_FAKE_REFUSE_RESTORE", "1"}};
    ProcessResult r = run(dir, {"--no-pace"}, env);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "Saved slot 1\n")) << r.err;
    EXPECT_TRUE(has(r.err, "Slot 1: no state\n")) << r.err;
    EXPECT_FALSE(has(r.err, "Loaded slot")) << r.err;
    EXPECT_FALSE(has(r.err, "a savestate was loaded")) << r.err;
    EXPECT_TRUE(has(r.out, "frames=5 ")) << r.out;
    EXPECT_EQ(out_value(r.out, "frame_sha256"), fake_frame_sha(5, 0));
    EXPECT_EQ(read_bytes(dir + "/last_session.rec"), words_le({0, 0, 0, 0, 0}));

    // Loaded for real, the recording stops where the jump happened.
    std::string ok = run_dir("loop_slot_loaded");
    ProcessResult l = run(ok, {"--no-pace"}, {{"ZEP_FAKE_EVENTS", "1:F1,3:F5,5:quit"}});
    ASSERT_EQ(l.exit_code, 0) << l.err;
    EXPECT_TRUE(has(l.err, "input recording stopped: a savestate was loaded (the recording replays only up to "
                           "here)\n"))
        << l.err;
    EXPECT_EQ(read_bytes(ok + "/last_session.rec"), words_le({0, 0, 0}));
}

TEST(LoopProcess, PngDumpDecodesToTheLastFrame) {
    std::string dir = run_dir("loop_png");
    ProcessResult r = run(dir, {"--frames", "3", "--no-pace", "--dump-png", "f.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "dump_png=f.png\n")) << r.out;
    EXPECT_EQ(fs::file_size(dir + "/f.png"), 172334u);
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((dir + "/f.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 224);
    const uint32_t base = 3 * 0x00010101u;
    int wrong = 0;
    for (uint32_t i = 0; i < 256 * 224; ++i) {
        uint32_t p = base ^ i;
        wrong += px[3 * i] != (p >> 16 & 0xFF) || px[3 * i + 1] != (p >> 8 & 0xFF) || px[3 * i + 2] != (p & 0xFF);
    }
    stbi_image_free(px);
    EXPECT_EQ(wrong, 0);

    ProcessResult bad = run(dir, {"--frames", "1", "--no-pace", "--dump-png", "nodir/f.png"});
    EXPECT_EQ(bad.exit_code, 7);
    EXPECT_TRUE(has(bad.out, "frames=1 ")) << "the summary comes first";
}

TEST(LoopProcess, WavHoldsTheRunsAudio) {
    std::string dir = run_dir("loop_wav");
    // 48,000 Hz by default: without a device 30 frames make 30 x 48000 /
    // 60.0988... frames of audio (the fraction carried between frames).
    // With a device but no pacing nothing is pushed, the queue stays empty
    // and every frame asks for 0.5 % more; all of it still goes to the file.
    const double per_frame = 48000 / 60.098811862348406;
    const uint32_t plain = static_cast<uint32_t>(30 * per_frame);
    const uint32_t steered = static_cast<uint32_t>(30 * 1.005 * per_frame);
    struct Case { const char* why; std::vector<std::string> extra; uint32_t frames; };
    const Case k_cases[] = {
        {"whole run", {"--no-audio"}, plain},
        {"cut at the limit", {"--no-audio", "--wav-seconds", "0.25"}, 12000},
        {"zero seconds", {"--no-audio", "--wav-seconds", "0"}, 0},
        {"a device without pacing gets nothing, the file everything", {}, steered},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = {"--frames", "30", "--no-pace", "--wav", "w.wav"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProcessResult r = run(dir, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(has(r.out, "wav=w.wav frames=" + std::to_string(c.frames) + " rate=48000\n")) << r.out;
        std::vector<uint8_t> b = read_bytes(dir + "/w.wav");
        ASSERT_EQ(b.size(), 44 + c.frames * 4);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le32(b, 4), c.frames * 4 + 36);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le32(b, 16), 16u);
        EXPECT_EQ(le32(b, 20), 1u | 2u << 16);  // PCM, two channels
        EXPECT_EQ(le32(b, 24), 48000u);
        EXPECT_EQ(le32(b, 28), 192000u);
        EXPECT_EQ(le32(b, 32), 4u | 16u << 16);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(le32(b, 40), c.frames * 4);
        // The fake's sample k: left k, right -k, at full volume.
        for (uint32_t k : {0u, 1u, c.frames / 2, c.frames ? c.frames - 1 : 0u}) {
            if (k >= c.frames) continue;
            int16_t left = static_cast<int16_t>(b[44 + 4 * k] | b[45 + 4 * k] << 8);
            int16_t right = static_cast<int16_t>(b[46 + 4 * k] | b[47 + 4 * k] << 8);
            EXPECT_EQ(left, static_cast<int16_t>(k & 0x7FFF));
            EXPECT_EQ(right, static_cast<int16_t>(-(static_cast<int>(k) & 0x7FFF)));
        }
    }
}

TEST(LoopProcess, WavFailuresEndWith7) {
    std::string dir = run_dir("loop_wav_fail");
    ProcessResult missing = run(dir, {"--frames", "2", "--no-pace", "--wav", "nodir/w.wav"});
    EXPECT_EQ(missing.exit_code, 7);
    EXPECT_TRUE(has(missing.err, "cannot write nodir/w.wav\n")) << missing.err;
    EXPECT_FALSE(has(missing.out, "frames=")) << "ends before the runtime boots";
    // A device that takes no data: the run finishes but is not a success.
    ProcessResult full = run(dir, {"--frames", "30", "--no-pace", "--no-audio", "--wav", "/dev/full"});
    EXPECT_EQ(full.exit_code, 7) << full.err;
    EXPECT_TRUE(has(full.out, "frames=30 ")) << full.out;
}

TEST(LoopProcess, WindowDump) {
    std::string dir = run_dir("loop_window");
    write_text(dir + "/zep_sdl.ini", "scale = 1\naspect = 1\nopengl = 0\n");
    ProcessResult r = run(dir, {"--frames", "1", "--no-pace", "--dump-window", "win.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "dump_window=win.png\n")) << r.out;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load((dir + "/win.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << stbi_failure_reason();
    // 8:7 at scale 1 is the frame itself: 256 x 224 pixels, pixel for pixel.
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 224);
    if (w == 256 && h == 224) {
        for (uint32_t i : {0u, 1000u, 256u * 112 + 128}) {
            uint32_t p = 0x00010101u ^ i;
            EXPECT_EQ(px[3 * i], p >> 16 & 0xFF) << i;
            EXPECT_EQ(px[3 * i + 1], p >> 8 & 0xFF) << i;
            EXPECT_EQ(px[3 * i + 2], p & 0xFF) << i;
        }
    }
    stbi_image_free(px);

    ProcessResult bad = run(dir, {"--frames", "1", "--no-pace", "--dump-window", "nodir/win.png"});
    EXPECT_EQ(bad.exit_code, 7);
    EXPECT_TRUE(has(bad.err, "dump-window: cannot write nodir/win.png\n")) << bad.err;
}

TEST(LoopProcess, RuntimeFailureStillPrintsTheSummary) {
    std::string dir = run_dir("loop_fail");
    ProcessResult r = run(dir, {"--frames", "10", "--no-pace", "--dump-png", "f.png"}, {{"ZEP_FAKE_FAIL_AT", "4"}});
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_TRUE(has(r.err, "runtime failure (g_fail) at frame 4\n")) << r.err;
    EXPECT_TRUE(has(r.out, "frames=4 ")) << r.out;
    EXPECT_TRUE(has(r.out, "dump_png=f.png\n")) << r.out;
}

// Frame numbers keep counting from the loaded state's frame; options that
// fall at or before it are named at start-up.
TEST(LoopProcess, LoadNamesOptionsBehindTheStatesFrame) {
    std::string dir = run_dir("loop_load_behind");
    ProcessResult made = run(dir, {"--frames", "6", "--no-pace", "--no-audio", "--save-at", "6", "s.state"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ProcessResult r = run(dir, {"--load", "s.state", "--frames", "3", "--hash-at", "2,7", "--no-pace", "--no-audio"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "zep_sdl: --frames 3 is before the loaded state's frame 6; the run ends after its first "
                           "frame\n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "zep_sdl: --hash-at 2 is before the loaded state's frame 6; no digest\n")) << r.err;
    EXPECT_FALSE(has(r.err, "--hash-at 7")) << r.err;
    EXPECT_TRUE(has(r.out, "frames=7 ")) << r.out;
    auto digests = parse_hash_lines(r.out);
    EXPECT_EQ(digests.size(), 1u);
    EXPECT_EQ(digests.count(7), 1u);
}

// A state's frame value is 32 bits and may read negative; loading it sets
// the counter there, and --frames must still end the run after N frames.
TEST(LoopProcess, NegativeLoadedFrameStillEndsTheRun) {
    std::string dir = run_dir("loop_negative_frame");
    ProcessResult made = run(dir, {"--frames", "2", "--no-pace", "--no-audio", "--save-at", "2", "s.state"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::vector<uint8_t> b = read_bytes(dir + "/s.state");
    ASSERT_GE(b.size(), 32u);
    const int32_t frame = -2000000000;
    memcpy(b.data() + 12, &frame, 4);
    write_file(dir + "/s.state", b);
    ProcessResult r = run(dir, {"--frames", "5", "--no-pace", "--no-audio", "--load", "s.state"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "loaded_state=s.state at_frame=-2000000000\n")) << r.out;
    EXPECT_TRUE(has(r.out, "frames=-1999999995 ")) << r.out;
}

// The frame loop hands the widened picture's extra columns to the renderer
// as the enemy margin only with "out of view"; 16:9 at 8:7 gives 71.
TEST(LoopProcess, EnemyMarginFollowsTheWidescreenSettings) {
    struct Case {
        const char* ini;
        const char* line;  // expected on standard error, or null for none
    } cases[] = {
        {"widescreen = 16:9\nwidescreen_enemies = out of view\n", "fake_enemy_margin=71\n"},
        {"widescreen = 21:9\nwidescreen_enemies = out of view\n", "fake_enemy_margin="},
        {"widescreen = 16:9\nwidescreen_enemies = as the game\n", nullptr},
        {"widescreen = off\nwidescreen_enemies = out of view\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        std::string dir = run_dir("loop_margin");
        write_text(dir + "/zep_sdl.ini", std::string("scale = 1\naspect = 1\nopengl = 0\n") + c.ini);
        ProcessResult r = run(dir, {"--frames", "3", "--no-pace", "--no-audio"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (c.line) EXPECT_TRUE(has(r.err, c.line)) << r.err;
        else EXPECT_FALSE(has(r.err, "fake_enemy_margin=")) << r.err;
    }
}
