/*
 * Checks how a cartridge image is found, accepted or refused, mostly on real files that the tests
 * write into scratch directories. test_image gives the accepted content, other_image gives wrong
 * content of a chosen size, and a 512-byte header can be put in front of either. The loader tests
 * pin the refusal texts, and the last dialog test passes such texts from load_rom on to the
 * message box. The search test fills its directory table by hand, then judges the run by the
 * returned image, the candidate count and the captured stderr.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/image_identity.h"
#include "core/util/checksum.h"
#include "frontend/frontend_fixture.h"
#include "frontend/image_search.h"

namespace {
// The whole buffer is filled with 0xAA and the image then copied in from offset 512. With a filler
// that is not zero, a digest or comparison that took in the header would not match.
std::vector<uint8_t> with_header(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> out(512 + image.size(), 0xAA);
    std::copy(image.begin(), image.end(), out.begin() + 512);
    return out;
}

// 32 digest bytes become 64 hex digits, and the 65th character is the terminator.
std::string sha_hex(const uint8_t* data, size_t n) {
    uint8_t d[32];
    char hex[65];
    sha256(data, n, d);
    digest_hex(d, 32, hex);
    return hex;
}
}  // namespace

TEST(LoadRom, AcceptanceBySizeAndDigest) {
    std::string dir = scratch_dir("load_rom");
    const std::vector<uint8_t> good = test_image();
    // 1024 extra zero bytes are not the 512 of a copier header, so the size alone must refuse this
    // file: 3145728 + 1024 = 3146752.
    std::vector<uint8_t> plus1k = good;
    plus1k.resize(good.size() + 1024);
    const std::vector<uint8_t> other = other_image(0x300000, 77);
    const std::vector<uint8_t> other_headered = with_header(other);

    write_file(dir + "/good.sfc", good);
    write_file(dir + "/headered.smc", with_header(good));
    write_file(dir + "/plus1k.sfc", plus1k);
    write_file(dir + "/other.sfc", other_headered);
    write_file(dir + "/empty.sfc", {});
    // Nothing ever opens the other end, so a loader that opened the FIFO in blocking mode would
    // hang the test here.
    ASSERT_EQ(mkfifo((dir + "/fifo.sfc").c_str(), 0600), 0);

    const std::string other_msg = "unsupported ROM (size=3145728 sha256=" + sha_hex(other.data(), other.size()) + ")";
    // For a refused row, why is the expected start of the message. Accepted rows do not use it, as
    // their message must be empty.
    struct Case { std::string path; bool accept; std::string why; };
    const Case k_cases[] = {
        {dir + "/good.sfc", true, ""},
        {dir + "/headered.smc", true, ""},       // 512-byte copier header dropped
        {dir + "/plus1k.sfc", false, "unsupported ROM (size=3146752, not 3145728 bytes)"},
        {dir + "/other.sfc", false, other_msg},  // digest of the data after the header
        {dir + "/empty.sfc", false, "ROM is empty or unreadable"},
        {dir + "/missing.sfc", false, "unable to open ROM"},
        {dir, false, "unable to open ROM"},      // a directory is never read as an image
        {dir + "/fifo.sfc", false, "unable to open ROM"},  // nor waited on as a FIFO
        {"", false, "invalid ROM path or output pointer"},
    };
    uint64_t size_dummy = 0;
    for (const Case& c : k_cases) {
        // Both outputs start with leftovers, to show that load_rom overwrites them: the size
        // becomes 0 on refusal and the message becomes empty on success.
        uint64_t size = 123;
        char why[256] = "stale";
        uint8_t* image = load_rom(c.path.c_str(), &size, why, sizeof why);
        if (c.accept) {
            ASSERT_NE(image, nullptr) << c.path << ": " << why;
            EXPECT_EQ(size, ROM_IMAGE_SIZE);
            EXPECT_STREQ(why, "");
            // Holds for the headered file too, so the header is gone from the returned buffer and
            // not just from the reported size.
            EXPECT_EQ(memcmp(image, good.data(), good.size()), 0);
        } else {
            EXPECT_EQ(image, nullptr) << c.path;
            EXPECT_EQ(size, 0u) << c.path;
            // rfind from position 0 can match only at the start, so the message may go on after
            // the expected text.
            EXPECT_EQ(std::string(why).rfind(c.why, 0), 0u) << c.path << ": " << why;
        }
        // The caller owns the returned buffer and releases it with free, which accepts the null of
        // a refused row.
        free(image);
    }
    // A null message buffer of size 0 is allowed. The detail text then tells more than the "unable
    // to open ROM" reported for the same directory in the table.
    load_rom(dir.c_str(), &size_dummy, nullptr, 0);
    EXPECT_STREQ(load_rom_detail(), "not a regular file");
    char small[16];
    // The path is the existing other.sfc, so it is the null size pointer that gets refused. 15
    // characters and the terminator fill the 16 bytes.
    load_rom(k_cases[3].path.c_str(), nullptr, small, sizeof small);
    EXPECT_STREQ(small, "invalid ROM pat");  // cut to the buffer, still terminated
}

TEST(LoadRom, HugeFileIsRefusedBeforeReading) {
    std::string dir = scratch_dir("load_rom_huge");
    std::string path = dir + "/huge.sfc";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // A sparse terabyte: reading or allocating it whole would fail differently.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(1) << 40), 0);
    close(fd);
    uint64_t size = 1;
    char why[256];
    // The file's length is 1 << 40 = 1099511627776 bytes, and the message must name that size
    // although no data was ever written.
    EXPECT_EQ(load_rom(path.c_str(), &size, why, sizeof why), nullptr);
    EXPECT_STREQ(why, "unsupported ROM (size=1099511627776, not 3145728 bytes)");
    unlink(path.c_str());
}

TEST(FileCrc, MatchesAnIndependentCrc) {
    std::string dir = scratch_dir("file_crc");
    // Longer than one 64 KiB read and not a multiple of it.
    std::vector<uint8_t> bytes = other_image(200000, 5);
    // 200000 bytes are three full reads of 65536 (196608) and a tail of 3392, so the CRC has to
    // carry over from read to read and take in a short last one.
    write_file(dir + "/f.bin", bytes);
    EXPECT_EQ(file_crc32((dir + "/f.bin").c_str()), reference_crc32(bytes));
    // A missing file gives 0, which a caller cannot tell from a file whose CRC happens to be 0.
    EXPECT_EQ(file_crc32((dir + "/none").c_str()), 0u);
    // Tests the reference itself against the standard CRC-32 check value, so the two
    // implementations cannot simply agree on a wrong result.
    EXPECT_EQ(reference_crc32({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
}

TEST(ImageSearch, DirectoryList) {
    SearchDirs d;
    // The third argument comes back as the comparison text for "./", so the current directory can
    // be recognised when an earlier entry names it by its absolute path.
    image_search_dirs("/opt/zep/", "cfg/zep_sdl.ini", "/home/u/", &d);
    EXPECT_STREQ(d.glob[0], "/opt/zep/");
    EXPECT_STREQ(d.glob[1], "cfg/");
    EXPECT_STREQ(d.glob[2], "./");
    EXPECT_STREQ(d.compare[2], "/home/u/");
    // With a null first argument, "./" moves up into the first entry.
    image_search_dirs(nullptr, "zep_sdl.ini", nullptr, &d);
    EXPECT_STREQ(d.glob[0], "./");
    EXPECT_STREQ(d.glob[1], "");  // no slash: no settings directory
}

TEST(ImageSearch, FindsAnyCaseSkipsOthersAndSearchesEachPlaceOnce) {
    std::string a = scratch_dir("search_a");
    std::string b = scratch_dir("search_b");
    std::vector<uint8_t> junk = other_image(0x300000, 9);
    write_file(a + "/junk.SFC", junk);
    write_file(a + "/notes.txt", {1, 2, 3});
    write_file(b + "/Game.SMC", with_header(test_image()));

    SearchDirs d = {};
    snprintf(d.glob[0], sizeof d.glob[0], "%s", a.c_str());
    snprintf(d.compare[0], sizeof d.compare[0], "%s", a.c_str());
    snprintf(d.glob[1], sizeof d.glob[1], "%s/", a.c_str());  // same place, other text: searched again
    snprintf(d.compare[1], sizeof d.compare[1], "%s/", a.c_str());
    snprintf(d.glob[2], sizeof d.glob[2], "%s", b.c_str());
    snprintf(d.compare[2], sizeof d.compare[2], "%s", b.c_str());

    uint64_t size = 0;
    int candidates = -1;
    char found[2048];
    testing::internal::CaptureStderr();
    uint8_t* image = image_search_run(&d, &size, &candidates, found, sizeof found);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(image, nullptr) << err;
    free(image);
    EXPECT_EQ(candidates, 2);
    EXPECT_EQ(std::string(found), b + "/Game.SMC");
    // The junk file has the right size, so its CRC is what the message must name. The first entry
    // has no trailing slash, yet the reported path has one before the file name.
    char skip[2200];
    snprintf(skip, sizeof skip, "skipping %s/junk.SFC: CRC32 %08X, not The Amber Crown (USA)\n", a.c_str(),
             static_cast<unsigned>(reference_crc32(junk)));
    EXPECT_NE(err.find(skip), std::string::npos) << err;
    EXPECT_NE(err.find("rom: " + b + "/Game.SMC\n"), std::string::npos) << err;

    // Entries whose comparison text repeats an earlier one are skipped.
    snprintf(d.compare[1], sizeof d.compare[1], "%s", a.c_str());
    snprintf(d.glob[2], sizeof d.glob[2], "%s", a.c_str());
    snprintf(d.compare[2], sizeof d.compare[2], "%s", a.c_str());
    testing::internal::CaptureStderr();
    // The found-path buffer is optional: null with size 0 is accepted.
    EXPECT_EQ(image_search_run(&d, &size, &candidates, nullptr, 0), nullptr);
    testing::internal::GetCapturedStderr();
    // All three entries now share one comparison text, so only the first is walked. Its junk.SFC
    // is the single candidate and notes.txt is not counted.
    EXPECT_EQ(candidates, 1);
}

TEST(RomDialog, CallbackHandsOverThePath) {
    RomDialogState st = {};
    const char* files[] = {"/picked/one.sfc", "/picked/two.sfc", nullptr};
    // When several files are picked, only the first path is kept.
    rom_dialog_done(&st, files, 0);
    EXPECT_EQ(SDL_GetAtomicInt(&st.done), 1);
    EXPECT_STREQ(st.path, "/picked/one.sfc");

    // The flag is reset by hand but the earlier path stays, so the empty path below proves that
    // the callback clears it on a cancel.
    SDL_SetAtomicInt(&st.done, 0);
    const char* none[] = {nullptr};  // cancelled
    rom_dialog_done(&st, none, 0);
    EXPECT_EQ(SDL_GetAtomicInt(&st.done), 1);
    EXPECT_STREQ(st.path, "");

    testing::internal::CaptureStderr();
    rom_dialog_done(&st, nullptr, 0);  // an error
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("file dialog: ", 0), 0u);
    EXPECT_STREQ(st.path, "");
}

// The box after a refused choice says what to do next, as the terminal
// does for the same refusal: the reason comes from load_rom itself.
TEST(RomDialog, RefusalBoxSaysWhatToDoNext) {
    const std::string dir = scratch_dir("rom_box");
    write_file(dir + "/other.sfc", other_image(0x300000, 5));
    write_file(dir + "/small.sfc", std::vector<uint8_t>(1000, 1));
    std::filesystem::create_directories(dir + "/folder.sfc");
    char crc[16];
    snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(k_supported_image.crc32));
    // The opening shared by the three boxes. Title and CRC come from k_supported_image, so this
    // part follows the supported image if that changes.
    const std::string first = std::string("That file is not ") + k_supported_image.title + " (CRC32 " + crc +
                              ").\nOther regions, revisions and hacks are not supported.";
    struct Case {
        const char* file;
        std::string next;
    };
    // One row for each kind of refusal: right size with wrong content, wrong size, and not
    // readable as a file. 3145728 + 512 gives the 3146240 of the second text.
    const Case k_cases[] = {
        {"other.sfc", "\n\nThis build plays only the image it was built for;\nbuild for yours with scripts/run.sh IMAGE."},
        {"small.sfc", "\n\nThe image must be 3145728 bytes, or 3146240 with a copier header."},
        {"folder.sfc", "\n\nIt could not be read (unable to open ROM)."},
    };
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.file);
        char why[256] = "";
        uint64_t size = 0;
        ASSERT_EQ(load_rom((dir + "/" + c.file).c_str(), &size, why, sizeof why), nullptr);
        char box[512];
        // The function gets nothing but the reason text, so the hint it picks depends on
        // load_rom's wording. Taking the reason from a real call keeps the two in step.
        image_refusal_box_text(why, box, sizeof box);
        EXPECT_EQ(std::string(box), first + c.next);
    }
}
