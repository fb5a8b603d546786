// The blank memory card image, the password record, battery save backups
// (with the copy failing), and the smaller console settings.
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "launcher/launcher_console_ops.h"
#include "media_fixture.h"

namespace {

// Runs the launcher's memory card, password, battery save and netplay calls on a model built from
// the descriptor d_, and compares both the model's fields and the bytes left on disk. A test fills
// d_, calls init() for a model, then acts through that model. Each change to d_ is followed by
// another init() before the model is used again. Host callbacks and the file seam stand in for the
// parts a real host would supply, so refusals and read errors can be produced at will.
class ConsoleOps : public MediaTest {};

// XORs the first 127 bytes of a 128-byte frame, which is the value the card image keeps in the
// frame's last byte.
uint8_t xor127(const uint8_t* f) {
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= f[i];
    return x;
}

TEST_F(ConsoleOps, BlankCardImageByHand) {
    ASSERT_EQ(memcard_format("card.mcd"), 0);
    const std::string s = slurp("card.mcd");
    // 131072 bytes are 1024 frames of 128; the checks below cover the first 64 frames by kind and
    // the rest as one run.
    ASSERT_EQ(s.size(), 131072u);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
    EXPECT_EQ(b[0], 'M');
    EXPECT_EQ(b[1], 'C');
    EXPECT_EQ(b[127], 0x0E);  // 'M' ^ 'C'
    for (int f = 1; f <= 15; ++f) {
        const uint8_t* fr = b + 128 * f;
        EXPECT_EQ(fr[0], 0xA0) << f;
        EXPECT_EQ(fr[8], 0xFF);
        EXPECT_EQ(fr[9], 0xFF);
        EXPECT_EQ(fr[127], 0xA0);  // 0xA0 ^ 0xFF ^ 0xFF
    }
    for (int f = 16; f <= 35; ++f) {
        const uint8_t* fr = b + 128 * f;
        // memcmp with a length of 10 is needed because the pattern holds zero bytes, where a
        // string compare would stop. Its six 0xFF bytes cancel in pairs, so the check byte is 0.
        EXPECT_EQ(std::memcmp(fr, "\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF", 10), 0) << f;
        EXPECT_EQ(fr[127], 0x00);
        EXPECT_EQ(xor127(fr), fr[127]);
    }
    // Frames 36 to 62 are zero throughout, and a check byte of 0 fits them too. ASSERT ends the
    // test at the first wrong byte instead of printing thousands.
    for (int i = 36 * 128; i < 63 * 128; ++i) ASSERT_EQ(b[i], 0) << i;
    // Frame 63, the last of the first 8192 bytes, repeats frame 0 in full, check byte included.
    EXPECT_EQ(std::memcmp(b + 63 * 128, b, 128), 0);
    for (size_t i = 8192; i < s.size(); ++i) ASSERT_EQ(b[i], 0xFF) << i;
    EXPECT_EQ(memcard_format(""), -1);
    EXPECT_EQ(memcard_format(nullptr), -1);
    // A directory already holds this name, so the image cannot be written there as a file.
    ASSERT_EQ(mkdir("dir.mcd", 0755), 0);
    EXPECT_EQ(memcard_format("dir.mcd"), -1);
}

// Plays the host's card inspector: a path containing "bad" is refused with the record untouched,
// others report a formatted card with the first and last of fifteen blocks in use. The 9 shows
// that a nonzero use sets just one status bit.
int inspect_card(const char* path, LauncherMemcardRecord* r) {
    if (std::strstr(path, "bad")) return 0;
    r->formatted = 1;
    r->block_use[0] = 1;
    r->block_use[14] = 9;
    return 1;
}

TEST_F(ConsoleOps, CardStatusPlaceholdersAndInspection) {
    d_.platform_name = "PLAYSTATION";
    LauncherModel* m = init();
    // With no inspector set, the status is a fixed placeholder for each slot, not something read
    // from a card.
    EXPECT_EQ(launcher_memcard_status(m, 0), 37);
    EXPECT_EQ(launcher_memcard_status(m, 1), 9);
    EXPECT_EQ(launcher_memcard_status(m, 2), 0);
    launcher_memcard_create(m, 1, "new.mcd");
    EXPECT_TRUE(m->memcard_created[1]);
    EXPECT_EQ(launcher_memcard_status(m, 1), 0);  // made here: empty
    d_.memcard_inspect = inspect_card;
    m = init();
    launcher_memcard_set_path(m, 0, "good.mcd");
    // Bit n stands for block n, so use in blocks 0 and 14 gives 1 + 16384 = 16385.
    EXPECT_EQ(launcher_memcard_status(m, 0), (1u << 0) | (1u << 14));
    EXPECT_TRUE(m->memcard_formatted[0]);
    launcher_memcard_set_path(m, 0, "bad.mcd");
    EXPECT_FALSE(m->memcard_valid[0]);
    EXPECT_EQ(launcher_memcard_status(m, 0), 0);  // an inspector exists
}

TEST_F(ConsoleOps, PasswordRecordRoundTripAndRefusals) {
    d_.password_save_path = "save.srm";
    d_.password_offset = 64;
    LauncherModel* m = init();
    EXPECT_TRUE(password_store_write(m, "1234-5678-1234"));
    EXPECT_STREQ(m->password, "1234-5678-1234");
    const std::string s = slurp("save.srm");
    ASSERT_EQ(s.size(), 2048u);  // created with zeros to the minimum size
    EXPECT_EQ(s.substr(0, 64), std::string(64, '\0'));
    // The record opens with seven letters, a zero byte and the version byte 1. The twelve digits
    // follow at offsets 9 to 20 and the check byte at 21, which makes 22 bytes.
    EXPECT_EQ(std::memcmp(s.data() + 64, "QZTPASS\0\x01", 9), 0);
    // The check byte by hand: h = 1 ^ 0x9A, then h = h*33 ^ d.
    uint8_t h = 1 ^ 0x9A;
    const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    // The inner cast keeps only the low byte of each product. First step: 155 * 33 = 5115, low
    // byte 251, and 251 ^ 2 = 249.
    for (int i = 1; i < 12; ++i) h = uint8_t(uint8_t(h * 33) ^ digits[i]);
    EXPECT_EQ(uint8_t(s[64 + 21]), h);
    EXPECT_EQ(password_check_byte(digits), h);

    // In turn: a 9, one digit too few, one too many, a leading 0, and letters. A refusal must
    // leave the password already in the model alone.
    for (const char* bad : {"1234-5678-1239", "1234-5678-123", "1234-5678-12345", "0234-5678-1234", "abcd"}) {
        EXPECT_FALSE(password_store_write(m, bad)) << bad;
        EXPECT_STREQ(m->password, "1234-5678-1234") << bad;
    }
    // A record with version 2 or a digit 0 reads as none.
    std::string t = s;
    t[64 + 8] = 2;
    spit("save.srm", t);
    password_store_read(m);
    EXPECT_STREQ(m->password, "");
    // Starts again from the good record, so the version byte is valid and only the digit is at
    // fault.
    t = s;
    t[64 + 9] = 0;
    spit("save.srm", t);
    password_store_read(m);
    EXPECT_STREQ(m->password, "");
}

TEST_F(ConsoleOps, PasswordFileGrowsToTheRecordsEnd) {
    d_.password_save_path = "save.srm";
    // The record ends at 2040 + 22 = 2062, past the usual minimum of 2048, so the file has to grow
    // to that size.
    d_.password_offset = 2040;
    LauncherModel* m = init();
    spit("save.srm", std::string(100, 'k'));
    EXPECT_TRUE(password_store_write(m, " 8888 7777\t6666 \n"));
    const std::string s = slurp("save.srm");
    EXPECT_EQ(s.size(), 2062u);
    EXPECT_EQ(s.substr(0, 100), std::string(100, 'k'));
    EXPECT_STREQ(m->password, "8888-7777-6666");
    // Past the end or negative offsets.
    d_.password_offset = 5000;
    m = init();
    EXPECT_STREQ(m->password, "");
    // A negative offset counts as 0, so the record lands on the file's first bytes.
    d_.password_offset = -5;
    m = init();
    EXPECT_TRUE(password_store_write(m, "111122223333"));
    EXPECT_EQ(std::memcmp(slurp("save.srm").data(), "QZTPASS", 7), 0);
    EXPECT_STREQ(m->password, "1111-2222-3333");
}

TEST_F(ConsoleOps, PasswordTextFile) {
    d_.password_file = "pw.txt";
    LauncherModel* m = init();
    // A text file takes the password as one line, without the digit rules of the binary record.
    EXPECT_TRUE(password_store_write(m, "LETTERS-OK"));
    EXPECT_EQ(slurp("pw.txt"), "LETTERS-OK\n");
    spit("pw.txt", "CRLF\r\n");
    password_store_read(m);
    EXPECT_STREQ(m->password, "CRLF");
}

// The file layer's seam stops the atomic copy before its rename.
int fail_read(void* user, const char* p) {
    const char* victim = static_cast<const char*>(user);
    // Nonzero makes the read fail. The match is by substring, so a victim of "game.srm" also
    // covers names that extend it.
    return std::strstr(p, victim) ? 13 : 0;
}

TEST_F(ConsoleOps, BatterySaveBackupsNeverOverwriteAnOriginal) {
    d_.battery_save_path = "game.srm";
    LauncherModel* m = init();
    spit("game.srm", "original");
    spit("import1.srm", "first");
    spit("import2.srm", "second");
    EXPECT_TRUE(launcher_battery_save_import(m, "import1.srm"));
    EXPECT_EQ(slurp("game.srm"), "first");
    EXPECT_EQ(slurp("game.srm.bak"), "original");
    EXPECT_TRUE(launcher_battery_save_import(m, "import2.srm"));
    EXPECT_EQ(slurp("game.srm"), "second");
    // The newest backup holds the plain .bak name; the one before it moved to the first free
    // number. After the clear below, .bak.1 is taken, so "first" goes to .bak.2.
    EXPECT_EQ(slurp("game.srm.bak"), "first");
    EXPECT_EQ(slurp("game.srm.bak.1"), "original");
    EXPECT_TRUE(launcher_battery_save_clear(m));
    EXPECT_FALSE(file_exists("game.srm"));
    EXPECT_EQ(slurp("game.srm.bak"), "second");
    EXPECT_EQ(slurp("game.srm.bak.2"), "first");
    EXPECT_FALSE(launcher_battery_save_clear(m));  // nothing left to clear
}

TEST_F(ConsoleOps, FailedBackupKeepsTheSave) {
    d_.battery_save_path = "game.srm";
    LauncherModel* m = init();
    spit("game.srm", "original");
    spit("import.srm", "new");
    // The save cannot be read for its backup: nothing is replaced.
    static char victim[] = "game.srm";
    // The file layer is handed a pointer, so the seam must outlive the call; it is removed again
    // before the results are checked.
    static FileIoSeam seam{fail_read, nullptr, 1, victim};
    file_io_set_seam(&seam);
    EXPECT_FALSE(launcher_battery_save_import(m, "import.srm"));
    file_io_set_seam(nullptr);
    EXPECT_EQ(slurp("game.srm"), "original");
    EXPECT_FALSE(file_exists("game.srm.bak.tmp"));
    // The import itself cannot be read: the save stays, the backup is made.
    static char victim2[] = "import.srm";
    static FileIoSeam seam2{fail_read, nullptr, 1, victim2};
    file_io_set_seam(&seam2);
    EXPECT_FALSE(launcher_battery_save_import(m, "import.srm"));
    file_io_set_seam(nullptr);
    EXPECT_EQ(slurp("game.srm"), "original");
    // The backup succeeded this time and the copy over the save failed, which must leave no
    // temporary file behind.
    EXPECT_FALSE(file_exists("game.srm.tmp"));
}

TEST_F(ConsoleOps, PaksStylusSolarAndSeats) {
    d_.platform_name = "NINTENDO 64";
    d_.players = 4;
    d_.pak_count = 2;
    LauncherModel* m = init();
    EXPECT_EQ(launcher_pak_slot_count(m), 4);  // the console's pak support wins
    d_.platform_name = "SUPER NINTENDO";
    d_.players = 2;
    m = init();
    EXPECT_EQ(launcher_pak_slot_count(m), 2);
    launcher_tpak_set_rom(m, 1, "gb.gb");
    // Choosing a ROM also selects pak kind 1. The toggle turns that into -1, and clearing the ROM
    // returns it to 0.
    EXPECT_EQ(m->settings.pak_kind[1], 1);
    EXPECT_TRUE(launcher_pak_kind(m, 1));
    launcher_pak_kind_toggle(m, 1);
    EXPECT_EQ(m->settings.pak_kind[1], -1);
    launcher_tpak_clear(m, 1);
    EXPECT_EQ(m->settings.pak_kind[1], 0);
    EXPECT_FALSE(launcher_pak_kind(m, 1));

    d_.stylus = 1;
    d_.solar_sensor = 1;
    m = init();
    EXPECT_TRUE(launcher_stylus_enabled(m));
    launcher_stylus_toggle(m);
    EXPECT_FALSE(launcher_stylus_enabled(m));
    launcher_solar_postal_code_set(m, "  12345  ");
    EXPECT_STREQ(m->settings.solar_postal_code, "12345");
    launcher_solar_postal_code_set(m, "12345678901234567890");
    // Blanks at the ends are trimmed, and twenty digits are cut to the fifteen that are kept.
    EXPECT_STREQ(m->settings.solar_postal_code, "123456789012345");
    launcher_solar_full_sun_set(m, 5000);
    EXPECT_EQ(m->settings.solar_full_sun, 1200);
    EXPECT_STREQ(launcher_audio_output_name(m), "(system default)");
}

struct Seats {
    static int answer;
    static int last_online;
    static int seat_count(void*, int online, int) {
        last_online = online;
        return answer;
    }
};
int Seats::answer = 0;
// Neither call passes -1, so a recorded 0 or 1 proves that the callback ran.
int Seats::last_online = -1;

TEST_F(ConsoleOps, NetplaySeatsAskTheHostWithOnlineAsNotLan) {
    static LauncherNetplayOps ops{};
    ops.seat_count = Seats::seat_count;
    d_.netplay = 1;
    d_.netplay_ops = &ops;
    d_.platform_name = "PLAYSTATION";
    d_.players = 1;
    LauncherModel* m = init();
    Seats::answer = 12;
    // The host's answer is held between 2 and 8: 12 comes back as 8, and 1 as 2 further down.
    EXPECT_EQ(launcher_netplay_seat_count(m, 1), 8);
    EXPECT_EQ(Seats::last_online, 0);
    Seats::answer = 1;
    EXPECT_EQ(launcher_netplay_seat_count(m, 0), 2);  // one player: two seats
    EXPECT_EQ(Seats::last_online, 1);
    d_.players = 4;
    m = init();
    EXPECT_EQ(launcher_player_count(m), 2);  // multitap off
    launcher_multitap_toggle(m);
    EXPECT_EQ(launcher_player_count(m), 4);
    // Player 3 does not exist once the multitap is off and two players remain, so the toggle must
    // pull the selection back to 1.
    m->configured_player = 3;
    launcher_multitap_toggle(m);
    EXPECT_EQ(m->configured_player, 1);
}

}  // namespace
