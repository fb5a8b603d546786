// Tapes and the recording: loading and refusing files, the word each frame
// or poll gets in each tape mode, when a recording is written, its flushes
// and its write errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/snes.h"
#include "frontend/frontend_fixture.h"
#include "frontend/tape.h"

namespace fs = std::filesystem;

// Feeds tapes and recordings through real files and checks the 16-bit little-endian words that
// come out or go in. A tape is loaded under a mode, which decides whether a word is picked by
// frame number or by a cursor that polls move. A recording runs from start through appends to
// stop, and the file sizes on the way show when data reaches the disk. The tape, the poll count
// and the recording are global, so tests that load a tape end with tape_free.
TEST(Tape, LoadAndRefuse) {
    std::string dir = scratch_dir("tape_load");
    // Two bytes make a word, so four bytes give a count of 2. The words field is compared only in
    // rows that load.
    struct Case { const char* why; std::vector<uint8_t> bytes; bool ok; size_t words; };
    const Case k_cases[] = {
        {"two words", {0x34, 0x12, 0x00, 0x80}, true, 2},
        {"empty: loads with no words", {}, true, 0},
        {"one byte: odd size", {0x01}, false, 0},
        {"three bytes: odd size", {1, 2, 3}, false, 0},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        std::string path = dir + "/t.tape";
        write_file(path, c.bytes);
        EXPECT_EQ(tape_load(path.c_str(), TAPE_RAW), c.ok);
        if (c.ok) {
            // An empty tape still counts as loaded, so the pointer must be set even with no words;
            // the next line dereferences it.
            ASSERT_NE(tape_current(), nullptr);
            EXPECT_EQ(tape_current()->count, c.words);
        } else {
            // The row before loaded a tape, so this also shows that a refused load does not keep
            // the earlier one.
            EXPECT_EQ(tape_mode(), TAPE_NONE);
        }
    }
    EXPECT_FALSE(tape_load((dir + "/missing").c_str(), TAPE_RAW));
    tape_free();
}

// TAPE_FRAMES mirrors the word, bit n going to bit 15 - n, and keeps the low twelve bits: 0x0010
// has bit 4 set, which moves to bit 11 and gives 0x800. TAPE_RAW hands the word over as stored.
TEST(Tape, WordOfEachFrameByMode) {
    std::string dir = scratch_dir("tape_words");
    std::string path = dir + "/t.tape";
    // 0x8000: B in register order. 0xF001: B in controller order plus the
    // second pad's low bits, meaningful only unchanged.
    write_file(path, {0x00, 0x80, 0x01, 0xF0, 0x10, 0x00});
    struct Row { TapeMode mode; int64_t frame; uint16_t word; };
    const Row k_rows[] = {
        {TAPE_FRAMES, 0, 0x001},   // register B becomes controller bit 0
        {TAPE_FRAMES, 1, 0x00F},   // 0xF001 reversed: bits 12-15 -> 0-3, bit 0 -> 15 is cut off
        {TAPE_FRAMES, 2, 0x800},   // register R (bit 4) is controller bit 11
        {TAPE_FRAMES, 3, 0},       // past the end
        {TAPE_FRAMES, -1, 0},      // before the start
        {TAPE_RAW, 0, 0x8000},     // unchanged, all 16 bits
        {TAPE_RAW, 1, 0xF001},
        {TAPE_RAW, 3, 0},
    };
    for (const Row& r : k_rows) {
        SCOPED_TRACE(r.frame);
        // The mode is fixed when the tape is loaded, so each row loads the file again.
        ASSERT_TRUE(tape_load(path.c_str(), r.mode));
        EXPECT_EQ(tape_frame_word(r.frame), r.word);
    }
    tape_free();
}

TEST(Tape, PolledTapeAdvancesPerPoll) {
    std::string dir = scratch_dir("tape_polled");
    std::string path = dir + "/p.tape";
    // The second word is 0x4000: bit 14 mirrors to bit 1, the 0x002 expected after one poll.
    write_file(path, {0x00, 0x80, 0x00, 0x40});  // B, then Y (register order)
    ASSERT_TRUE(tape_load(path.c_str(), TAPE_POLLED));
    // The count is global, so it starts from 0 here and the 3 below covers this test's polls
    // alone.
    poll_count_reset();
    EXPECT_EQ(tape_frame_word(99), 0x001) << "the frame starts with the word of the next poll";
    pad_poll_hook();
    EXPECT_EQ(tape_frame_word(0), 0x002) << "frame number does not matter; the cursor does";
    pad_poll_opcode_hook(nullptr, 0xC0A07C);  // the interpreter's hook is the same poll
    EXPECT_EQ(tape_current()->cursor, 2u);
    pad_poll_hook();  // past the end: 0, the cursor stays
    EXPECT_EQ(tape_current()->cursor, 2u);
    EXPECT_EQ(tape_frame_word(0), 0);
    // Polls are counted even after the tape has run out: three polls, while the cursor stopped at
    // 2.
    EXPECT_EQ(poll_count(), 3u);
    poll_count_reset();
    EXPECT_EQ(poll_count(), 0u);
    tape_free();
}

TEST(Recording, WhenALastSessionIsWritten) {
    std::string dir = scratch_dir("rec_when");
    // The file field is expected twice: as the active flag after the start and as a file on disk
    // after the stop. A null record means the default name, last_session.rec.
    struct Case { const char* why; TapeMode tape; const char* load; int64_t frames; bool no_record; const char* record; bool file; };
    const Case k_cases[] = {
        {"interactive run", TAPE_NONE, nullptr, 0, false, nullptr, true},
        {"with a tape", TAPE_FRAMES, nullptr, 0, false, nullptr, false},
        {"with --load", TAPE_NONE, "x.state", 0, false, nullptr, false},
        {"batch run", TAPE_NONE, nullptr, 10, false, nullptr, false},
        {"endless batch run", TAPE_NONE, nullptr, -1, false, nullptr, false},
        {"--no-record", TAPE_NONE, nullptr, 0, true, nullptr, false},
        {"--record always records", TAPE_FRAMES, "x.state", 10, true, "named.rec", true},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        // Both names are cleared so that a file from an earlier row cannot satisfy the check.
        fs::remove(dir + "/last_session.rec");
        fs::remove(dir + "/named.rec");
        RunOptions o;
        run_options_defaults(&o);
        // No tape is loaded and no x.state is created: the decision has to follow from the option
        // values alone.
        o.tape_mode = c.tape;
        o.load_path = c.load;
        o.frames = c.frames;
        o.no_record = c.no_record;
        std::string named = dir + "/named.rec";
        if (c.record) o.record_path = named.c_str();
        recording_start(&o, dir.c_str());
        EXPECT_EQ(recording_active(), c.file);
        // Comes before the file check because last_session.rec gets its final name only at the
        // close. It also runs in rows where nothing was started.
        recording_stop("test");
        EXPECT_EQ(file_exists(dir + (c.record ? "/named.rec" : "/last_session.rec")), c.file);
    }
}

TEST(Recording, WordsFlushEverySixtyFrames) {
    std::string dir = scratch_dir("rec_flush");
    RunOptions o;
    run_options_defaults(&o);
    const std::string path = dir + "/last_session.rec";
    // The previous session's recording stays whole until this one closes.
    write_text(path, "prev");
    recording_start(&o, dir.c_str());
    const std::string tmp = path + ".tmp";
    recording_append(0x0A01, 0);  // frame 0: flushed at once
    EXPECT_EQ(fs::file_size(tmp), 2u);
    // These 59 words come to 118 bytes, none of which may show in the file yet.
    for (int64_t f = 1; f < 60; ++f) recording_append(static_cast<uint16_t>(f), f);
    EXPECT_EQ(fs::file_size(tmp), 2u) << "frames 1-59 wait in the buffer";
    recording_append(0xF00F, 60);
    // 61 words of two bytes: 2 already written, 118 buffered and 2 for frame 60 itself, so the
    // flush includes the word that triggers it.
    EXPECT_EQ(fs::file_size(tmp), 122u);
    EXPECT_EQ(read_text(path), "prev");
    // Capturing starts here so that the exact comparison sees only what the stop prints.
    testing::internal::CaptureStderr();
    recording_stop("session ended");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "input recording stopped: session ended\n");
    EXPECT_FALSE(fs::exists(tmp));
    std::string s = read_text(path);
    ASSERT_EQ(s.size(), 122u);
    EXPECT_EQ(static_cast<uint8_t>(s[0]), 0x01);  // little-endian
    EXPECT_EQ(static_cast<uint8_t>(s[1]), 0x0A);
    // The last byte is the high half of 0xF00F, so the words kept their order to the end.
    EXPECT_EQ(static_cast<uint8_t>(s[121]), 0xF0);
}

TEST(Recording, WriteErrorIsReportedOnce) {
    RunOptions o;
    run_options_defaults(&o);
    // This Linux device opens normally and fails each write with "no space left", so the start
    // succeeds and the error appears only when data is written.
    o.record_path = "/dev/full";
    testing::internal::CaptureStderr();
    recording_start(&o, ".");
    ASSERT_TRUE(recording_active());
    // Runs across the flush frames 0, 60, 120 and 180, which gives the error several chances to be
    // reported again.
    for (int64_t f = 0; f < 200; ++f) recording_append(1, f);
    recording_stop("session ended");
    std::string err = testing::internal::GetCapturedStderr();
    size_t count = 0;
    // Counts the matches; stepping one past each hit keeps find from returning the same one
    // forever.
    for (size_t at = 0; (at = err.find("cannot write /dev/full", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 1u) << err;
}
