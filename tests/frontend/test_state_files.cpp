// State files over the fake console: the header, the refusal table (every
// refused file leaves the machine and the frontend untouched), the
// temporary file and rename, and the frontend's resets after a slot load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/deadline.h"
#include "core/snes.h"
#include "frontend/frame_loop.h"
#include "frontend/frontend_fixture.h"
#include "frontend/frontend_internal.h"
#include "frontend/state_files.h"
#include "frontend/tape.h"
#include "ppu/widescreen/widescreen.h"

// Drives saving and loading against real files in scratch directories and judges each call by the
// globals it changes or spares: g_ram, next_deadline, the resume pc and the loop state. The
// pattern is to plant a known value, make the call, then look at which value is there. The discard
// counter declared here is the witness that a load has begun to touch the machine, so a refused
// load must not move it.
uint32_t fake_console_discards();
void fake_console_set_frames(uint32_t n);

namespace fs = std::filesystem;

namespace {
// Goes through std::string, which keeps NUL bytes, so a binary state arrives at its full length.
std::vector<uint8_t> read_bytes(const std::string& path) {
    std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
// One value over the whole of WRAM, so reading a single address tells which fill is in memory.
void fill_ram(uint8_t v) { memset(g_ram, v, SNES_WRAM_SIZE); }
}  // namespace

TEST(StateFiles, SaveWritesTheHeaderAndLoadRestores) {
    std::string dir = scratch_dir("state_roundtrip");
    std::string path = dir + "/a.state";
    // 41 differs from the 1234 passed to the save, so the header check below shows that the
    // argument is what gets stored.
    fake_console_set_frames(41);
    frame_set_resume_pc(0xC0ABCD);
    snes_set_field_parity(1);
    snes_set_nmi_pending(0);
    fill_ram(0x11);
    ASSERT_EQ(state_file_save(path.c_str(), 1234), 1);
    EXPECT_FALSE(file_exists(path + ".tmp"));

    std::vector<uint8_t> b = read_bytes(path);
    // Must stop the test when it fails: the memcpy of 32 bytes below would read past the end of a
    // shorter vector.
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ZEPSTAT1");
    StateFileHeader h;
    // The struct is filled straight from the file bytes, so its field order, sizes and byte order
    // have to match the file's first 32 bytes.
    memcpy(&h, b.data(), 32);
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.frame, 1234);
    EXPECT_EQ(h.main_loop_pc, 0xC0ABCDu);
    EXPECT_EQ(h.field_parity, 1);
    EXPECT_EQ(h.zero, 0);
    // The size counts only what follows the 32-byte header.
    EXPECT_EQ(h.blob_size, b.size() - 32);

    // Everything the load should bring back is overwritten first, so a load that restored nothing
    // could not pass on leftover values.
    fill_ram(0x22);
    frame_set_resume_pc(0);
    snes_set_field_parity(0);
    // Any nonzero value would do; it makes the 0 expected after the load a visible change.
    next_deadline = 777;
    const uint32_t discards = fake_console_discards();
    int32_t frame = 0;
    ASSERT_EQ(state_file_load(path.c_str(), &frame), 1);
    EXPECT_EQ(frame, 1234);
    EXPECT_EQ(g_ram[100], 0x11);
    EXPECT_EQ(frame_resume_pc(), 0xC0ABCDu);
    EXPECT_EQ(snes_field_parity(), 1);
    EXPECT_EQ(next_deadline, 0u) << "the next deadline check catches everything up";
    EXPECT_EQ(fake_console_discards(), discards + 1) << "a suspended run is dropped before the restore";
}

TEST(StateFiles, RefusedFilesLeaveTheMachineUntouched) {
    std::string dir = scratch_dir("state_refusals");
    std::string good = dir + "/good.state";
    fill_ram(0x33);
    ASSERT_EQ(state_file_save(good.c_str(), 5), 1);
    const std::vector<uint8_t> ok = read_bytes(good);

    // Patches a fresh copy of the good file at a byte offset, so each case differs from it in one
    // place and edits do not pile up. Offset 8 is the version.
    auto with_u32 = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = ok;
        memcpy(b.data() + at, &v, 4);
        return b;
    };
    // The same for eight-byte fields; offset 24 is the blob size, the last field of the header.
    auto with_u64 = [&](size_t at, uint64_t v) {
        std::vector<uint8_t> b = ok;
        memcpy(b.data() + at, &v, 8);
        return b;
    };
    std::vector<uint8_t> magic = ok;
    magic[7] = '2';
    // The check field is the verdict on the header alone. A row with STATE_HEADER_OK has a header
    // that passes, and the load must still refuse it because the blob and the file length
    // disagree: "blob size beyond the file" claims ok.size() bytes where only ok.size() - 32
    // follow.
    struct Case { const char* why; std::vector<uint8_t> bytes; StateHeaderCheck check; };
    const Case k_cases[] = {
        {"version 2", with_u32(8, 2), STATE_HEADER_VERSION},
        {"blob size 0", with_u64(24, 0), STATE_HEADER_BLOB_SIZE},
        {"blob size 0x4000000", with_u64(24, 0x4000000), STATE_HEADER_BLOB_SIZE},
        {"other magic", magic, STATE_HEADER_MAGIC},
        {"cut inside the header", std::vector<uint8_t>(ok.begin(), ok.begin() + 20), STATE_HEADER_SHORT},
        {"cut inside the blob", std::vector<uint8_t>(ok.begin(), ok.end() - 1), STATE_HEADER_OK},
        {"blob size beyond the file", with_u64(24, ok.size()), STATE_HEADER_OK},
        {"empty file", {}, STATE_HEADER_SHORT},
        {"bytes after the blob", [&] { auto b = ok; b.push_back(0); return b; }(), STATE_HEADER_OK},
        {"wait flag 2", [&] { auto b = ok; b[20] = 2; return b; }(), STATE_HEADER_FIELDS},
        {"field parity 255", [&] { auto b = ok; b[21] = 255; return b; }(), STATE_HEADER_FIELDS},
        {"NMI flag 7", [&] { auto b = ok; b[22] = 7; return b; }(), STATE_HEADER_FIELDS},
        {"zero byte set", [&] { auto b = ok; b[23] = 1; return b; }(), STATE_HEADER_FIELDS},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(state_header_check(c.bytes.data(), c.bytes.size(), nullptr), c.check);
        std::string path = dir + "/bad.state";
        write_file(path, c.bytes);
        // 0x44 is not the 0x33 held in the saved state, so a restore that began before the refusal
        // would show in g_ram[0].
        fill_ram(0x44);
        const uint32_t discards = fake_console_discards();
        // A sentinel: a refused load must not write the output frame.
        int32_t frame = -7;
        EXPECT_EQ(state_file_load(path.c_str(), &frame), 0);
        EXPECT_EQ(g_ram[0], 0x44);
        EXPECT_EQ(frame, -7);
        EXPECT_EQ(fake_console_discards(), discards) << "refused before anything is touched";
    }
    // The unedited bytes pass, so the refusals above come from the edits and not from the
    // template.
    EXPECT_EQ(state_header_check(ok.data(), ok.size(), nullptr), STATE_HEADER_OK);
    EXPECT_EQ(state_file_load((dir + "/missing.state").c_str(), nullptr), 0);
    // A FIFO named as a state would block the load forever.
    const std::string fifo = dir + "/fifo.state";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(state_file_load(fifo.c_str(), nullptr), 0);
    // The message pins the reason to the file type; a return of 0 alone could also mean a failed
    // open or a short read.
    EXPECT_STREQ(state_file_error(), "not a regular file");
}

TEST(StateFiles, FailedSavesLeaveTheOldFile) {
    std::string dir = scratch_dir("state_save_fail");
    // A directory that does not exist: nothing, not even a temporary file.
    EXPECT_EQ(state_file_save((dir + "/nodir/x.state").c_str(), 1), 0);
    // A save does not create missing parent directories.
    EXPECT_FALSE(fs::exists(dir + "/nodir"));

    std::string slot = dir + "/zep_slot1.state";
    fill_ram(0x55);
    ASSERT_EQ(state_file_save(slot.c_str(), 1), 1);
    const std::vector<uint8_t> first = read_bytes(slot);
    // The temporary name is taken by a directory: the save fails and the
    // slot keeps the state it had.
    fs::create_directory(slot + ".tmp");
    // Changes the state about to be saved, so the equality below proves the slot was not
    // rewritten.
    fill_ram(0x66);
    EXPECT_EQ(state_file_save(slot.c_str(), 2), 0);
    EXPECT_EQ(read_bytes(slot), first);
    // Frees the temporary name, without which the next save would fail the same way.
    fs::remove(slot + ".tmp");
    // Saving over it replaces it whole.
    ASSERT_EQ(state_file_save(slot.c_str(), 3), 1);
    std::vector<uint8_t> second = read_bytes(slot);
    // Different RAM contents and another frame number change bytes but not the length.
    ASSERT_EQ(second.size(), first.size());
    EXPECT_NE(second, first);
}

TEST(StateFiles, SlotLoadResetsTheFrontendOnlyOnSuccess) {
    std::string dir = scratch_dir("state_slot");
    std::string slot = dir + "/s.state";
    // Saved at frame 100 while each row sets the counter to 500, so the two possible outcomes can
    // be told apart.
    ASSERT_EQ(state_file_save(slot.c_str(), 100), 1);
    // Four bytes make two tape words; an odd size would be refused by tape_load.
    write_file(dir + "/t.tape", {0, 0, 0, 0});
    write_file(dir + "/bad.state", {1, 2, 3});

    // A frame-indexed tape picks its word by frame number, so the counter must return to 100 to
    // stay in step with it; without a tape it stays at 500. A successful load also ends the
    // recording, a failed one lets it run on.
    struct Case { const char* why; bool tape; const char* file; int result; int64_t frame_after; bool recording_after; };
    const Case k_cases[] = {
        {"frame-indexed tape: back to the saved frame", true, "s.state", 1, 100, false},
        {"live play: the counter keeps running", false, "s.state", 1, 500, false},
        {"refused: nothing changes", true, "bad.state", 0, 500, true},
        {"missing: nothing changes", false, "none.state", 0, 500, true},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.why);
        // The tape is global and survives from the row before, so rows without one have to drop
        // it.
        if (c.tape) ASSERT_TRUE(tape_load((dir + "/t.tape").c_str(), TAPE_FRAMES));
        else tape_free();
        RunOptions o;
        run_options_defaults(&o);
        std::string rec = dir + "/r.rec";
        // A named path records even with a tape loaded. Only the pointer is stored in the options,
        // so rec has to live until the recording stops.
        o.record_path = rec.c_str();
        recording_start(&o, dir.c_str());
        ASSERT_TRUE(recording_active());
        loop_state()->frame = 500;
        // 0.75 is exact in binary, so the plain equality check below is reliable.
        loop_state()->audio_carry = 0.75;
        EXPECT_EQ(state_slot_load((dir + "/" + c.file).c_str()), c.result);
        EXPECT_EQ(loop_state()->frame, c.frame_after);
        EXPECT_EQ(recording_active(), c.recording_after);
        EXPECT_EQ(loop_state()->audio_carry, c.result ? 0.0 : 0.75);
        // In the successful rows the load has already ended the recording, so this call must also
        // accept that none is active.
        recording_stop("test");
    }
    tape_free();
}

// The port's block of the full state: the widescreen spawn shift, applied
// only by after_load, which gives 0 to a state that brought no block.
TEST(StateFiles, PortBlockCarriesTheSpawnShift) {
    // Larger than the four bytes needed, so the save's return value shows the length written and
    // not the room offered.
    uint8_t block[8] = {};
    // -48 is 0xFFFFFFD0 in two's complement, stored low byte first as D0 FF FF FF; a negative
    // value also tests that the sign survives.
    widescreen_set_camera_shift(-48);
    EXPECT_EQ(port_state_extra_size(), 4u);
    EXPECT_EQ(port_state_extra_save(block, 3), 0u);  // no room
    ASSERT_EQ(port_state_extra_save(block, sizeof block), 4u);
    EXPECT_EQ(block[0], 0xD0);
    EXPECT_EQ(block[3], 0xFF);

    widescreen_set_camera_shift(0);
    // Only sets the value aside; port_state_after_load applies it and uses it up, which is why the
    // second call below yields 0.
    ASSERT_TRUE(port_state_extra_load(block, 4));
    EXPECT_EQ(widescreen_camera_shift(), 0);  // not before after_load
    port_state_after_load(10);
    EXPECT_EQ(widescreen_camera_shift(), -48);

    // No block with the next load: the shift is dropped.
    port_state_after_load(10);
    EXPECT_EQ(widescreen_camera_shift(), 0);

    // A block of another length is refused and leaves nothing pending.
    widescreen_set_camera_shift(16);
    // One byte too short and one too long. The shift is 16 beforehand, so the 0 at the end is
    // written by after_load and not left over.
    EXPECT_FALSE(port_state_extra_load(block, 3));
    EXPECT_FALSE(port_state_extra_load(block, 5));
    port_state_after_load(10);
    EXPECT_EQ(widescreen_camera_shift(), 0);
}
