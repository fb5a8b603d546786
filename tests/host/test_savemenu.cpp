// The save-state menu on scripted controller words, keys and times, with a
// fake netplay table for sessions; the thumbnail files and the reader's
// refusals; the surface at its documented coordinates. No console is booted
// here: saves fail and loads of real slots live in test_host_console.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/run/runtime.h"
#include "core/run/saves.h"
#include "host/hud.h"
#include "host/host_shell_test_util.h"
#include "host/netplay_settings.h"
#include "host/overlay_draw.h"
#include "host/savemenu.h"

namespace {

// Drives the save-state menu through its public calls with controller words, key codes and
// explicit times, then checks the selection, notices, toasts, thumbnail files and pixels that
// result. The fixture sends saves to a temporary directory and installs callbacks backed by one
// shared record, s_net, which tests set to choose the answers and read to count the requests.
// Buttons act when newly pressed, so tests feed a word with them released before expecting the
// next press. A last test checks the 4:3 window fit, which uses none of this state.
constexpr uint32_t B = 1u << 0, SEL = 1u << 2, UP = 1u << 4, DOWN = 1u << 5, A = 1u << 8, X = 1u << 9,
                   R = 1u << 11;

// The first row holds the answers the callbacks give, the second records what the menu asked for.
// By default no session is active, and last_cursor starts at -1, which is no slot, so a move that
// was not reported shows.
struct FakeNet {
    int active = 0, host = 1, all_paused = 1, menu_paused = 0, pause_ok = 1, save_ok = 1, load_ok = 1;
    int pause_requests = 0, resume_requests = 0, last_cursor = -1, saves = 0, loads = 0;
};
// Global because the callbacks capture nothing and can reach only static state.
FakeNet s_net;

HostNetplayOps fake_ops() {
    HostNetplayOps o{};
    o.active = [] { return int32_t(s_net.active); };
    o.is_host = [] { return int32_t(s_net.host); };
    o.all_paused = [] { return int32_t(s_net.all_paused); };
    o.menu_paused = [] { return int32_t(s_net.menu_paused); };
    // Counts the request before answering, so a test can tell a refused pause from one that was
    // never asked for.
    o.request_pause = [] {
        ++s_net.pause_requests;
        return int32_t(s_net.pause_ok);
    };
    o.request_resume = [] {
        ++s_net.resume_requests;
        return int32_t(1);
    };
    o.cursor_moved = [](int32_t slot) { s_net.last_cursor = slot; };
    o.request_save = [](int32_t) {
        ++s_net.saves;
        return int32_t(s_net.save_ok);
    };
    o.request_load = [](int32_t) {
        ++s_net.loads;
        return int32_t(s_net.load_ok);
    };
    return o;
}

// Nothing here advances it, so the HUD's clock stands still and a toast cannot age before its
// width is measured.
uint32_t s_ms = 1000;
HostHudClock s_clock = {nullptr, nullptr, [] { return s_ms; }};

PortDescriptor s_port = {.name = "menu", .save_prefix = "t"};

// The HUD box's width for one line of toast text.
int32_t toast_width() {
    const uint32_t* px = nullptr;
    int32_t w = 0, h = 0;
    // With no toast the width is 0, which no expected width equals, so a missing toast fails the
    // comparison.
    return host_hud_surface(&px, &w, &h) ? w : 0;
}

class SaveMenu : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        set_port_descriptor(&s_port);
        saves_set_dir(dir.path.c_str());
        saves_set_quick_dir(nullptr);
        host_savemenu_reset();
        // Replaced whole, so counts and refusals set by an earlier test do not carry over.
        s_net = FakeNet{};
        const HostNetplayOps ops = fake_ops();
        host_netplay_set_ops(&ops);
        host_hud_reset();
        host_hud_set_clock(&s_clock);
    }
    // The callbacks, the clock and the save directory are process-wide, so they are taken out
    // here, before the destructor of dir runs.
    void TearDown() override {
        host_netplay_set_ops(nullptr);
        host_hud_set_clock(nullptr);
        host_savemenu_reset();
        saves_set_dir(nullptr);
    }
    // Select held, then R: the menu opens on the second word.
    void open_menu() {
        host_savemenu_poll_open(SEL);
        ASSERT_EQ(host_savemenu_poll_open(SEL | R), 1);
        // The empty word releases both buttons; without it a test that next presses Select or R
        // would be seen as still holding it.
        host_savemenu_input(0, s_ms);
    }
    // Slots count from 0 and 12 is the quick slot, while the menu shows slot 0 as "SLOT 01". A
    // slot's thumbnail is this path with ".thumb" added.
    std::string slot_file(int slot) {
        char p[1024];
        saves_slot_path(slot, p, sizeof p);
        return p;
    }
};

// An empty vector still creates a file, or cuts an old one to zero length; fwrite is skipped
// because data() may then be null.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Builds a 12-byte header, the magic then width and height, followed by pixel bytes all 0x11.
// Wrong sizes change only the header, so the length stays right and the reader has to refuse them
// by the fields.
std::vector<uint8_t> thumb_file(uint32_t w, uint32_t h, const char* magic = "STHB") {
    std::vector<uint8_t> f(HOST_THUMB_FILE_SIZE, 0x11);
    memcpy(f.data(), magic, 4);
    for (int i = 0; i < 4; ++i) {
        // Low byte first: width 128 is stored as 80 00 00 00.
        f[4 + i] = uint8_t(w >> (8 * i));
        f[8 + i] = uint8_t(h >> (8 * i));
    }
    return f;
}

TEST_F(SaveMenu, SelectAndROpenOnceAndCloseOnlyAfterARelease) {
    // R goes down first here and Select first in open_menu, so either button may complete the
    // pair.
    EXPECT_EQ(host_savemenu_poll_open(R), 0);
    EXPECT_EQ(host_savemenu_poll_open(R | SEL), 1);
    EXPECT_EQ(host_savemenu_is_open(), 1);
    EXPECT_EQ(host_savemenu_poll_open(R | SEL), 0);  // already open
    host_savemenu_input(R | SEL, s_ms);              // still held: no new press
    EXPECT_EQ(host_savemenu_is_open(), 1);
    host_savemenu_input(R, s_ms);
    host_savemenu_input(R | SEL, s_ms);  // Select pressed again with R held: closes
    EXPECT_EQ(host_savemenu_is_open(), 0);
    // Both still held: the menu does not reopen.
    EXPECT_EQ(host_savemenu_poll_open(R | SEL), 0);
    // The held buttons stay away from the game until released once.
    EXPECT_EQ(host_savemenu_filter_pad(R | SEL | A), A);
    // R has been down since before the menu closed and is still held back; once a word with
    // neither button has gone through, the same pair reaches the game whole.
    EXPECT_EQ(host_savemenu_filter_pad(R), 0u);
    EXPECT_EQ(host_savemenu_filter_pad(0), 0u);
    EXPECT_EQ(host_savemenu_filter_pad(R | SEL), R | SEL);
}

TEST_F(SaveMenu, BAndKeysCloseAndSelect) {
    open_menu();
    host_savemenu_input(B, s_ms);
    EXPECT_EQ(host_savemenu_is_open(), 0);
    host_savemenu_filter_pad(0);

    open_menu();
    struct KeyCase {
        int key, slot;
    };
    // Digits follow the keyboard row, so '0' comes after '9' as slot 9. The list ends on slot 4,
    // so that the ignored '2' and '3' below would show as a change.
    const KeyCase keys[] = {{'1', 0}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}, {'q', 12}, {'5', 4}};
    for (const KeyCase& k : keys) {
        host_savemenu_key(k.key, 0);
        EXPECT_EQ(host_savemenu_selected(), k.slot) << char(k.key);
        // The cursor is reported even with no session active.
        EXPECT_EQ(s_net.last_cursor, k.slot);
    }
    host_savemenu_key('2', 1);  // a key repeat is ignored
    EXPECT_EQ(host_savemenu_selected(), 4);
    // 27 is Escape and 8, further down, is Backspace. The selection outlives the close.
    host_savemenu_key(27, 0);
    EXPECT_EQ(host_savemenu_is_open(), 0);
    host_savemenu_key('3', 0);  // closed: ignored
    EXPECT_EQ(host_savemenu_selected(), 4);
    open_menu();
    host_savemenu_key(8, 0);
    EXPECT_EQ(host_savemenu_is_open(), 0);
}

TEST_F(SaveMenu, HeldDirectionRepeatsAfter350ThenEvery90Ms) {
    open_menu();
    uint32_t t = 5000;
    host_savemenu_input(DOWN, t);
    EXPECT_EQ(host_savemenu_selected(), 1);
    host_savemenu_input(DOWN, t + 349);
    EXPECT_EQ(host_savemenu_selected(), 1);
    host_savemenu_input(DOWN, t + 350);
    EXPECT_EQ(host_savemenu_selected(), 2);
    // The second repeat counts from the first: 350 + 90 = 440, so 439 is one millisecond early.
    host_savemenu_input(DOWN, t + 439);
    EXPECT_EQ(host_savemenu_selected(), 2);
    host_savemenu_input(DOWN, t + 440);
    EXPECT_EQ(host_savemenu_selected(), 3);
    host_savemenu_input(0, t + 450);
    host_savemenu_input(UP, t + 451);  // a new direction moves at once
    EXPECT_EQ(host_savemenu_selected(), 2);
    // The millisecond counter wrapping does not stall the repeat.
    host_savemenu_input(0, 0);
    host_savemenu_input(DOWN, 0xFFFFFF00u);
    // The press falls 256 ms before the counter wraps, so 350 ms later it reads 94; only an
    // unsigned difference still gives 350. The press moves 2 to 3 and the repeat 3 to 4.
    host_savemenu_input(DOWN, 0xFFFFFF00u + 350);
    EXPECT_EQ(host_savemenu_selected(), 4);
}

// Alone there are 13 slots, 0 to 12, and the list wraps both ways. A session leaves out quick slot
// 12, so Up from 0 lands on 11.
TEST_F(SaveMenu, UpFromSlotZeroWrapsToQuickAloneAndToElevenInASession) {
    open_menu();
    host_savemenu_input(UP, s_ms);
    EXPECT_EQ(host_savemenu_selected(), 12);
    host_savemenu_input(0, s_ms);
    host_savemenu_input(DOWN, s_ms);
    EXPECT_EQ(host_savemenu_selected(), 0);
    host_savemenu_close();

    s_net.active = 1;
    host_savemenu_poll_open(0);
    ASSERT_EQ(host_savemenu_poll_open(SEL | R), 1);
    EXPECT_STREQ(host_savemenu_notice(), "PAUSING EVERY PEER ON ONE FRAME...");
    host_savemenu_input(0, s_ms);
    host_savemenu_input(UP, s_ms);
    EXPECT_EQ(host_savemenu_selected(), 11);
    EXPECT_EQ(s_net.last_cursor, 11);
}

TEST_F(SaveMenu, SessionRefusalsPausesAndTheHostAlone) {
    s_net.active = 1;
    s_net.pause_ok = 0;
    host_savemenu_poll_open(0);
    EXPECT_EQ(host_savemenu_poll_open(SEL | R), 0);  // the pause was refused
    EXPECT_EQ(s_net.pause_requests, 1);
    s_net.pause_ok = 1;
    // The pair was held through the refusal, so it is released here to make the next word a new
    // press.
    host_savemenu_poll_open(0);
    ASSERT_EQ(host_savemenu_poll_open(SEL | R), 1);
    host_savemenu_input(0, s_ms);

    // A quick slot chosen before becomes slot 0 in a session.
    s_net.menu_paused = 1;
    host_savemenu_input(B, s_ms);  // the host asks every peer to resume
    EXPECT_EQ(s_net.resume_requests, 1);
    // B only sends the request while the peers are paused. The fake leaves menu_paused at 1, so
    // the menu stays open for the steps below.
    EXPECT_EQ(host_savemenu_is_open(), 1);
    host_savemenu_input(0, s_ms);

    host_savemenu_input(X, s_ms);
    EXPECT_STREQ(host_savemenu_notice(), "SAVING SLOT 01 ON EVERY PEER");
    host_savemenu_input(0, s_ms);
    s_net.save_ok = 0;
    host_savemenu_input(X, s_ms);
    EXPECT_STREQ(host_savemenu_notice(), "BUSY - TRY AGAIN: SLOT 01");
    host_savemenu_input(0, s_ms);
    host_savemenu_input(A, s_ms);  // nothing saved there yet
    EXPECT_STREQ(host_savemenu_notice(), "SLOT 01 IS EMPTY");
    // The empty slot is found before any peer is asked, so the load callback is not reached.
    EXPECT_EQ(s_net.loads, 0);
    // Three bytes are not a state, but in a session the file's presence is enough for the request
    // to go out, and the fake loads nothing.
    write_bytes(slot_file(0), {1, 2, 3});
    host_savemenu_input(0, s_ms);
    host_savemenu_input(A, s_ms);
    EXPECT_STREQ(host_savemenu_notice(), "LOADING SLOT 01 ON EVERY PEER");
    EXPECT_EQ(s_net.loads, 1);

    // Another peer: controller and keys change nothing; the foot line says so.
    s_net.host = 0;
    EXPECT_EQ(host_savemenu_open_remote(), 1);
    host_savemenu_input(0, s_ms);
    host_savemenu_input(DOWN, s_ms);
    host_savemenu_key('4', 0);
    host_savemenu_input(B, s_ms);
    EXPECT_EQ(host_savemenu_selected(), 0);
    EXPECT_EQ(host_savemenu_is_open(), 1);
    host_savemenu_back();  // not the host: nothing
    EXPECT_EQ(host_savemenu_is_open(), 1);
    // Still the one request from the host's part: neither B nor the back call sent another.
    EXPECT_EQ(s_net.resume_requests, 1);

    const uint32_t* px = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(host_savemenu_surface(&px, &w, &h), 1);
    static uint32_t expect[HOST_SAVEMENU_W * 16];
    // Filled with the menu's background colour so that whole character cells compare, gaps
    // included. The text is 36 characters of 8 pixels, and strip row 2 stands for menu row 422.
    for (uint32_t& p : expect) p = 0xFF171B25;
    host_draw_text(expect, HOST_SAVEMENU_W, 16, 20, 2, "NETPLAY: THE HOST CONTROLS THIS MENU", 0xFFB8BDC8, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 20; x < 20 + 8 * 36; ++x)
            ASSERT_EQ(px[(422 + y) * HOST_SAVEMENU_W + x], expect[(2 + y) * HOST_SAVEMENU_W + x]) << x << "," << y;
}

TEST_F(SaveMenu, EmptySlotAndFailedSaveNoticesAndToasts) {
    open_menu();
    host_savemenu_key('5', 0);
    host_savemenu_act(0);
    EXPECT_EQ(host_savemenu_is_open(), 1);
    EXPECT_STREQ(host_savemenu_notice(), "SLOT 05 IS EMPTY");
    // The toast gives the slot number without padding: 12 characters make 16 * 12 + 8 = 200
    // pixels. This checks the length of the text, not its letters.
    EXPECT_EQ(toast_width(), 16 * int32_t(strlen("Slot 5 empty")) + 8);

    host_savemenu_key('q', 0);
    host_savemenu_act(0);
    EXPECT_STREQ(host_savemenu_notice(), "QUICK SLOT IS EMPTY");
    EXPECT_EQ(toast_width(), 16 * int32_t(strlen("Quick slot is empty")) + 8);

    // Without a console nothing can be captured: the save fails, the old
    // file and thumbnail stay.
    write_bytes(slot_file(12), {9, 9, 9});
    write_bytes(slot_file(12) + ".thumb", thumb_file(128, 112));
    Captured c = capture_output([] { host_savemenu_act(1); });
    EXPECT_STREQ(host_savemenu_notice(), "QUICK SAVE FAILED");
    host_savemenu_key('2', 0);
    c = capture_output([] { host_savemenu_act(1); });
    EXPECT_STREQ(host_savemenu_notice(), "SAVE FAILED: SLOT 02");
    struct stat st;
    ASSERT_EQ(stat(slot_file(12).c_str(), &st), 0);
    // The three bytes written above, so the failed save did not truncate the old file.
    EXPECT_EQ(st.st_size, 3);
    uint32_t px[HOST_THUMB_PIXELS];
    EXPECT_EQ(host_thumb_read(12, px), 1);

    // A slot that is not a state loads as a failure and changes nothing.
    host_savemenu_key('q', 0);
    // The quick slot's file exists but holds three 9 bytes, so the notice says failed, not empty.
    c = capture_output([] { host_savemenu_act(0); });
    EXPECT_STREQ(host_savemenu_notice(), "QUICK LOAD FAILED");
    EXPECT_EQ(host_savemenu_is_open(), 1);
}

TEST_F(SaveMenu, ThumbnailReaderRefusesEveryMalformedFile) {
    uint32_t px[HOST_THUMB_PIXELS];
    const std::string p = dir / "x.thumb";
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        int ok;
    };
    std::vector<uint8_t> shorter = thumb_file(128, 112);
    shorter.pop_back();
    std::vector<uint8_t> longer = thumb_file(128, 112);
    longer.push_back(7);
    const Case cases[] = {
        {"valid", thumb_file(128, 112), 1},
        {"bytes after the pixels are ignored", longer, 1},
        {"one pixel byte short", shorter, 0},
        {"width 64", thumb_file(64, 112), 0},
        {"height 113", thumb_file(128, 113), 0},
        {"wrong magic", thumb_file(128, 112, "STHC"), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        write_bytes(p, c.bytes);
        EXPECT_EQ(host_thumb_read_path(p.c_str(), px), c.ok) << c.why;
    }
    // The last files in the table were refused, so this also shows that a refusal leaves the
    // caller's pixels alone.
    EXPECT_EQ(px[0], 0x11111111u);
    // On Linux a directory can be opened for reading, so the refusal may have to come from the
    // read itself.
    EXPECT_EQ(host_thumb_read_path(dir.path.c_str(), px), 0);  // a directory
    EXPECT_EQ(host_thumb_read_path((dir / "missing").c_str(), px), 0);
}

TEST_F(SaveMenu, DownscaleTakesNearestPixelsWithOpaqueAlpha) {
    // 256 x 224, each pixel its own coordinates: thumbnail (r, c) must come
    // from source (2r, 2c).
    std::vector<uint32_t> src(256 * 224);
    // Both coordinates fit in a byte and the source alpha is 0. Thumbnail (55, 64) comes from
    // source (110, 128) and reads 0xFF006E80.
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x) src[size_t(y) * 256 + size_t(x)] = uint32_t(y) << 8 | uint32_t(x);
    host_thumb_capture(src.data(), 256, 224);
    host_thumb_write(3);
    uint32_t t[HOST_THUMB_PIXELS];
    ASSERT_EQ(host_thumb_read(3, t), 1);
    for (int r : {0, 1, 55, 111})
        for (int c : {0, 1, 64, 127}) EXPECT_EQ(t[r * 128 + c], 0xFF000000u | uint32_t(2 * r) << 8 | uint32_t(2 * c));
    struct stat st;
    ASSERT_EQ(stat((slot_file(3) + ".thumb").c_str(), &st), 0);
    // 12 header bytes + 128 * 112 pixels * 4 bytes.
    EXPECT_EQ(st.st_size, 57356);

    // While the menu is open the menu itself must not become the thumbnail.
    open_menu();
    std::vector<uint32_t> white(256 * 224, 0xFFFFFFFF);
    host_thumb_capture(white.data(), 256, 224);
    host_thumb_write(4);
    ASSERT_EQ(host_thumb_read(4, t), 1);
    // The white frame was not taken, so slot 4 gets the earlier picture, whose first pixel is 0
    // with the alpha made opaque.
    EXPECT_EQ(t[0], 0xFF000000u);
}

TEST_F(SaveMenu, SurfaceHeaderRowsThumbnailAndTime) {
    // Slot 2 holds a known thumbnail and a state file with a known time.
    std::vector<uint32_t> th(HOST_THUMB_PIXELS);
    // The multiplier scatters the values so that neighbouring pixels differ and a sample taken one
    // off shows. The shift leaves 24 bits, which keeps the alpha at FF.
    for (int i = 0; i < HOST_THUMB_PIXELS; ++i) th[size_t(i)] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<uint8_t> file(HOST_THUMB_FILE_SIZE);
    host_thumb_encode(th.data(), file.data());
    write_bytes(slot_file(2) + ".thumb", file);
    write_bytes(slot_file(2), {1});
    write_bytes(slot_file(1), {1});  // a state without thumbnail: "SAVED"
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};  // 2023-11-14 22:13 UTC
    // Must follow the write, which sets the file's time to now.
    utimensat(AT_FDCWD, slot_file(2).c_str(), times, 0);
    setenv("TZ", "UTC", 1);
    tzset();

    open_menu();
    host_savemenu_select(1);
    const uint32_t* px = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(host_savemenu_surface(&px, &w, &h), 1);
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 448);
    auto at = [&](int x, int y) { return px[y * 512 + x]; };
    // Rows of slots 0..2 at y0 = 52, 164, 276: the selected one is framed gold.
    EXPECT_EQ(at(20, 164), 0xFFFFD24Du);
    EXPECT_EQ(at(21, 165), 0xFF2B2830u);
    EXPECT_EQ(at(20, 52), 0xFF303746u);
    EXPECT_EQ(at(21, 53), 0xFF191D27u);
    EXPECT_EQ(at(0, 0), 0xFF171B25u);
    EXPECT_EQ(at(0, 45), 0xFF0F1118u);

    // Texts, against the same words drawn into an empty surface.
    static uint32_t ref[512 * 448];
    // Compares only the pixels the text sets: it proves the glyphs and their colour, not that the
    // space around them is empty.
    auto text_matches = [&](int x, int y, const char* s, uint32_t colour, int scale) {
        const int tw = 8 * scale * int(strlen(s)), thh = 8 * scale;
        memset(ref, 0, sizeof ref);
        host_draw_text(ref, 512, 448, x, y, s, colour, scale);
        for (int yy = y; yy < y + thh; ++yy)
            for (int xx = x; xx < x + tw; ++xx)
                if (ref[yy * 512 + xx] && ref[yy * 512 + xx] != at(xx, yy)) return false;
        return true;
    };
    EXPECT_TRUE(text_matches(20, 12, "SAVE STATES", 0xFFFFD24D, 2));
    EXPECT_TRUE(text_matches(20, 42, "01-03 / 13", 0xFF7F8796, 1));
    EXPECT_TRUE(text_matches(32, 52 + 14, "SLOT 01", 0xFFE2E5EB, 1));
    EXPECT_TRUE(text_matches(32, 164 + 14, "SLOT 02", 0xFFFFD24D, 1));
    EXPECT_TRUE(text_matches(142, 52 + 46, "NEW", 0xFF707887, 1));
    EXPECT_TRUE(text_matches(142, 164 + 46, "SAVED", 0xFF9AA3B2, 1));
    EXPECT_TRUE(text_matches(242, 52 + 42, "NEW SLOT", 0xFFB2B8C2, 1));
    EXPECT_TRUE(text_matches(242, 276 + 42, "2023-11-14 22:13", 0xFFB2B8C2, 1));
    EXPECT_TRUE(text_matches(420, 164 + 84, "SELECT", 0xFFFFD24D, 1));
    EXPECT_TRUE(text_matches(20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  Q QUICK", 0xFFB8BDC8, 1));

    // Slot 2's thumbnail at 116 x 100 inside its outline at (108, 279).
    const int y0 = 276 + 3;
    // The samples stay inside the one-pixel outline. Row 50 takes source row 50 * 112 / 100 = 56,
    // and column 57 takes 57 * 128 / 116 = 62, rounded down.
    for (int r : {1, 50, 98})
        for (int c : {1, 57, 114})
            EXPECT_EQ(at(108 + c, y0 + r), th[size_t(r * 112 / 100) * 128 + size_t(c * 128 / 116)]) << r << "," << c;
    EXPECT_EQ(at(108, y0), 0xFF3A4352u);
    EXPECT_EQ(at(108 + 115, y0 + 99), 0xFF3A4352u);

    // With the quick slot selected the header reads 11-13 and the notice
    // shows at the foot.
    host_savemenu_key('q', 0);
    // The first argument is a slot counted from 0 and is printed one higher, 4 as 05; the other
    // two are printed as given.
    host_savemenu_set_notice("SLOT %02d X %d %d", 4, 7, 8);
    EXPECT_STREQ(host_savemenu_notice(), "SLOT 05 X 7 8");
    ASSERT_EQ(host_savemenu_surface(&px, &w, &h), 1);
    EXPECT_TRUE(text_matches(20, 42, "11-13 / 13", 0xFF7F8796, 1));
    EXPECT_TRUE(text_matches(32, 276 + 14, "QUICK", 0xFFFFD24D, 1));
    EXPECT_TRUE(text_matches(20, 436, "SLOT 05 X 7 8", 0xFFFFD24D, 1));
    unsetenv("TZ");
    tzset();
    host_savemenu_close();
    EXPECT_EQ(host_savemenu_surface(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
}

// 1080 high allows 1080 * 4 / 3 = 1440 wide, leaving (1920 - 1440) / 2 = 240 at each side. 600
// wide allows 450 high, leaving (800 - 450) / 2 = 175 above.
TEST(HostFit, LargestCentredFourByThree) {
    struct Case {
        int w, h, x, y, rw, rh;
    };
    const Case cases[] = {
        {1920, 1080, 240, 0, 1440, 1080},  // wide: full height
        {640, 480, 0, 0, 640, 480},        // exact
        {600, 800, 0, 175, 600, 450},      // tall: full width
        {0, 100, 0, 0, 0, 0},
        {100, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that an empty or negative window has its zeros written, not left
        // unset.
        int32_t x = -1, y = -1, w = -1, h = -1;
        host_fit_4x3(c.w, c.h, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.rw);
        EXPECT_EQ(h, c.rh);
    }
}

}  // namespace
