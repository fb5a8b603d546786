// The moderation list: file format both ways, changes, refusals, the
// blocked-id join and its push to the lobby server.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/util/file_io.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_test_util.h"
#include "launcher/netplay/moderation.h"

namespace {

// Runs the moderation functions against a moderation.ini in a temporary directory. They take no
// list argument, so the tests work on one list shared by the whole process, and each test loads
// its own folder before anything else. A change through moderation_set also reaches the file,
// which is why tests can read it, or load again, without an explicit save. Most checks go through
// rows(), which writes an entry as "kind:id=label", with 1 for ignored and 2 for blocked.
class Moderation : public TempDirTest {
protected:
    // Hundreds of write-throughs: the syncs are not what is tested here.
    void SetUp() override {
        TempDirTest::SetUp();
        // Static because the seam is passed by address and has to stay valid until TearDown clears
        // it.
        static const FileIoSeam k_no_sync{nullptr, nullptr, 1, nullptr};
        file_io_set_seam(&k_no_sync);
    }
    void TearDown() override {
        // The seam is process-wide, so it is cleared here or later tests would run with it too.
        file_io_set_seam(nullptr);
        TempDirTest::TearDown();
    }
    std::string ini() const { return path("moderation.ini"); }
    void load() { moderation_load(dir_.c_str()); }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (int i = 0; i < moderation_count(); ++i) {
            // Room for 39 id bytes and 63 label bytes plus the terminator, the same limits that
            // ReaderRules checks.
            char id[40], label[64];
            // Starts at -1 so that a call that left it unset would show up as "-1:" in the row.
            int kind = -1;
            moderation_get(i, id, sizeof id, label, sizeof label, &kind);
            out.push_back(std::to_string(kind) + ":" + id + "=" + label);
        }
        return out;
    }
};

// An array rather than a pointer, so that sizeof minus 1 gives the length of the text.
const char k_header_start[] = "# Players you have chosen not to hear from, or not to meet.\n";

}  // namespace

TEST_F(Moderation, GoldenFile) {
    load();
    moderation_set("acct-b", "Bee", MODERATION_BLOCKED);
    moderation_set("acct-i", "Eye", MODERATION_IGNORED);
    moderation_set("acct-c", "Sea", MODERATION_BLOCKED);
    const std::string text = slurp(ini());
    // The fixed header takes 561 bytes. This must be an ASSERT, since substr(561) throws on a
    // shorter text.
    ASSERT_EQ(text.size(), 561u + std::string("\n[ignored]\nacct-i = Eye\n\n[blocked]\nacct-b = Bee\nacct-c = Sea\n").size());
    EXPECT_EQ(text.substr(0, sizeof k_header_start - 1), k_header_start);
    // Ignored entries come first whatever their order in memory.
    EXPECT_EQ(text.substr(561), "\n[ignored]\nacct-i = Eye\n\n[blocked]\nacct-b = Bee\nacct-c = Sea\n");
    // Read back.
    load();
    // Loading takes the order of the file: the list was b, i, c in memory and comes back as i, b,
    // c.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1:acct-i=Eye", "2:acct-b=Bee", "2:acct-c=Sea"}));
}

TEST_F(Moderation, ReaderRules) {
    // Entries before a section are dropped, and so are those after a header that is not exactly
    // "[ignored]" or "[blocked]": "[Ignored]" ends the section before it without opening a new
    // one. Blanks, tabs and the carriage return around id and label are trimmed.
    spit(ini(),
         "orphan = before any section\n"
         "[ignored]\n"
         "  spaced\t=\t Name With Spaces  \r\n"
         "no_equals\n"
         " = empty id\n"
         "; comment\n"
         "# comment\n"
         "\n"
         + std::string(40, 'x') + " = too long\n"
         + std::string(39, 'y') + " = just fits\n"
         "[Ignored]\n"
         "wrongcase = dropped\n"
         "[blocked] trailing\n"
         "trailing = dropped\n"
         "[blocked]\n"
         "dup = first\n"
         "dup = second\n"
         "eq = a = b\n"
         "long = " + std::string(600, 'L') + "tail_id = not an entry\n");
    load();
    // A line without "=" is an id with an empty label, and only the first "=" splits, so "eq = a =
    // b" keeps "a = b". The 600-byte label is cut to 63. Loading does not merge duplicates.
    const std::vector<std::string> want = {
        "1:spaced=Name With Spaces", "1:no_equals=", "1:" + std::string(39, 'y') + "=just fits",
        "2:dup=first",               "2:dup=second", "2:eq=a = b",
        "2:long=" + std::string(63, 'L'),
    };
    EXPECT_EQ(rows(), want);
    EXPECT_EQ(moderation_kind("dup"), MODERATION_BLOCKED);
    EXPECT_EQ(moderation_kind("orphan"), 0);
    EXPECT_EQ(moderation_kind("tail_id"), 0) << "an over-long line's tail is not a line";
}

TEST_F(Moderation, ChangesAndRemoval) {
    load();
    moderation_set("a", "A", MODERATION_IGNORED);
    moderation_set("b", "B", MODERATION_IGNORED);
    moderation_set("c", "C", MODERATION_IGNORED);
    moderation_set("a", "", MODERATION_BLOCKED);  // blocking an ignored player keeps one entry and its label
    EXPECT_EQ(rows(), (std::vector<std::string>{"2:a=A", "1:b=B", "1:c=C"}));
    EXPECT_TRUE(moderation_is_blocked("a"));
    EXPECT_TRUE(moderation_is_listed("b"));
    moderation_set("a", nullptr, 0);  // the last entry moves into the freed place
    // From a, b, c the removal of index 0 gives c, b. Indexes are therefore not stable across a
    // removal.
    EXPECT_EQ(rows(), (std::vector<std::string>{"1:c=C", "1:b=B"}));
    moderation_set("zz", "Z", 0);  // removing what is not there: nothing
    EXPECT_EQ(moderation_count(), 2);
    EXPECT_EQ(moderation_kind(nullptr), 0);
    EXPECT_EQ(moderation_kind(""), 0);
    char id[4];
    int kind = 0;
    // Index 5 of 2 entries answers 0. Label and kind may be null when the caller does not want
    // them.
    EXPECT_EQ(moderation_get(5, id, sizeof id, nullptr, 0, &kind), 0);
    EXPECT_EQ(moderation_get(0, id, sizeof id, nullptr, 0, nullptr), 1);
    EXPECT_STREQ(id, "c");
}

TEST_F(Moderation, IdsThatCouldNotBeReadBackAreRefused) {
    load();
    // Each of these would come back from the file changed or not at all: "[" opens a section, "#"
    // and ";" a comment, outer spaces are trimmed, "=" splits, a newline ends the line and 40
    // bytes are too long.
    for (const std::string& bad :
         {std::string(""), std::string("[x"), std::string("#x"), std::string(";x"), std::string(" x"),
          std::string("x "), std::string("a=b"), std::string("a\nb"), std::string(40, 'q')}) {
        moderation_set(bad.c_str(), "label", MODERATION_BLOCKED);
        EXPECT_EQ(moderation_count(), 0) << "refused: [" << bad << "]";
    }
    moderation_set(std::string(39, 'q').c_str(), "ok", MODERATION_BLOCKED);
    EXPECT_EQ(moderation_count(), 1);
}

TEST_F(Moderation, ALabelCannotInjectEntries) {
    load();
    // Newlines in a label become spaces, so the entry stays on one line. Otherwise the next load
    // would read a section and a second entry from it.
    moderation_set("x", "x\n[blocked]\nvictim = y", MODERATION_IGNORED);
    load();
    EXPECT_EQ(moderation_count(), 1);
    EXPECT_EQ(moderation_kind("victim"), 0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1:x=x [blocked] victim = y"}));
}

TEST_F(Moderation, AFullListRefusesNewcomers) {
    std::string many = "[ignored]\n";
    // More lines than the list holds. Loading keeps MODERATION_CAPACITY entries and drops the
    // rest.
    for (int i = 0; i < 600; ++i) many += "id" + std::to_string(i) + " = n\n";
    spit(ini(), many);
    load();
    EXPECT_EQ(moderation_count(), MODERATION_CAPACITY);
    moderation_set("newcomer", "n", MODERATION_BLOCKED);
    EXPECT_EQ(moderation_kind("newcomer"), 0);
    moderation_set("id3", "n", MODERATION_BLOCKED);  // changing one still works
    EXPECT_EQ(moderation_kind("id3"), MODERATION_BLOCKED);
}

TEST_F(Moderation, FailedSaveShowsInTheStatusLine) {
    const std::string sub = path("ro");
    mkdir(sub.c_str(), 0755);
    moderation_load(sub.c_str());
    // A folder where the file must go: the rename fails, also for root.
    mkdir((sub + "/moderation.ini").c_str(), 0755);
    moderation_set("a", "A", MODERATION_BLOCKED);
    EXPECT_EQ(moderation_save(), -1);
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    // The model is all zero, so there are no netplay ops to push to, yet the save error still
    // reaches the status.
    moderation_push_blocked(m.get());
    EXPECT_EQ(std::string(m->netplay_status).substr(0, 30), "Could not save moderation.ini:");
}

TEST_F(Moderation, BlockedIdsJoinWholeIds) {
    load();
    moderation_set("a", "", MODERATION_BLOCKED);
    moderation_set("i", "", MODERATION_IGNORED);
    moderation_set("bb", "", MODERATION_BLOCKED);
    moderation_set("ccc", "", MODERATION_BLOCKED);
    char buf[32];
    // The answer is the full length without terminator, 1+1+2+1+3 = 8, whatever the buffer holds.
    EXPECT_EQ(moderation_blocked_ids(buf, sizeof buf), 8u);
    EXPECT_STREQ(buf, "a;bb;ccc");
    char six[6];
    // Five bytes are usable: "a;bb" takes four, and ";ccc" does not fit. It is left out whole,
    // because a shortened id could name somebody else.
    EXPECT_EQ(moderation_blocked_ids(six, sizeof six), 8u);
    EXPECT_STREQ(six, "a;bb");
    char one[1];
    EXPECT_EQ(moderation_blocked_ids(one, sizeof one), 8u);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(moderation_blocked_ids(nullptr, 0), 8u);
}

namespace {
// State behind the ops' user pointer. The callbacks are lambdas without captures, so they can
// reach it only that way.
struct FakePush {
    int connected = 1;
    std::vector<std::string> sent;
};
}  // namespace

TEST_F(Moderation, PushOncePerConnection) {
    load();
    // A full list of 39-byte ids is sent whole.
    for (int i = 0; i < MODERATION_CAPACITY; ++i) {
        std::string id = "id" + std::to_string(i);
        // Padding to the longest allowed id. The number in front keeps the ids distinct.
        id.resize(39, 'p');
        moderation_set(id.c_str(), "", MODERATION_BLOCKED);
    }
    FakePush f;
    LauncherNetplayOps ops{};
    ops.user = &f;
    ops.is_connected = [](void* u) { return static_cast<FakePush*>(u)->connected; };
    ops.set_blocked_players = [](void* u, const char* ids) { static_cast<FakePush*>(u)->sent.push_back(ids); };
    auto m = std::make_unique<LauncherModel>();
    std::memset(m.get(), 0, sizeof *m);
    m->netplay_available = 1;
    m->netplay_ops = &ops;
    moderation_push_blocked(m.get());
    moderation_push_blocked(m.get());
    ASSERT_EQ(f.sent.size(), 1u);
    // 39 bytes for an id and one separator between neighbours: 40 per entry, less the one after
    // the last.
    EXPECT_EQ(f.sent[0].size(), size_t(MODERATION_CAPACITY) * 40 - 1);
    f.connected = 0;
    // This call has to happen while disconnected: polling is_connected is the only way the push
    // can notice the break.
    moderation_push_blocked(m.get());
    f.connected = 1;
    moderation_push_blocked(m.get());
    EXPECT_EQ(f.sent.size(), 2u) << "sent again after a reconnection";
    std::string first = "id0";
    first.resize(39, 'p');
    moderation_set(first.c_str(), "", 0);  // the first id leaves: a new list goes out
    moderation_push_blocked(m.get());
    EXPECT_EQ(f.sent.size(), 3u);
}
