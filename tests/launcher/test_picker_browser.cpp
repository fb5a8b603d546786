// Picker requests, the built-in browser's state and controls, its
// listing, and a few frames of it drawn by a headless Dear ImGui.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "imgui.h"
#include "imgui_internal.h"
#include "launcher/launcher_entry.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "picker_fixture.h"

namespace {

// Counts the answers a picker request gives and keeps the last one. The function from make() holds
// a pointer to this object, so the object must stay alive and in place until the request ends.
// Assigning a fresh Completions{} is fine because the address stays the same.
struct Completions {
    int calls = 0;
    bool got_null = false;
    std::string path;
    PickerCompletion make() {
        return [this](const char* p) {
            ++calls;
            // A null answer and an empty path both leave path empty; this flag tells them apart.
            got_null = p == nullptr;
            path = p ? p : "";
        };
    }
};

class Browser : public FakePickerTest {
protected:
    void SetUp() override {
        FakePickerTest::SetUp();
        save("HOME");
        save("VARN_APPIMAGE_PATH");
        // This variable and HOME take part in choosing the starting folder, so both get known
        // values and the user's own environment cannot change the results.
        unsetenv("VARN_APPIMAGE_PATH");
        setenv("HOME", path("home").c_str(), 1);
        mkdir(path("home").c_str(), 0755);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd_ = cwd;
        work_ = path("work");
        mkdir(work_.c_str(), 0755);
        ASSERT_EQ(chdir(work_.c_str()), 0);
        // The picker's state is shared by the whole process. A null result ends any request that
        // an earlier test left open.
        picker_deliver_result(nullptr);  // a clean state
    }
    void TearDown() override {
        // A pending completion points into done_, so it has to be used up while this fixture still
        // exists.
        picker_deliver_result(nullptr);
        // old_cwd_ is still empty when SetUp stopped before reading the working directory, and
        // then there is nothing to go back to. The negation only keeps the compiler from warning
        // about an ignored result.
        if (!old_cwd_.empty()) (void)!chdir(old_cwd_.c_str());
        FakePickerTest::TearDown();
    }
    // Makes the missing parent folders first, so a test can name a nested file directly. Returns
    // the full path.
    std::string touch(const std::string& rel, const std::string& bytes = "x") {
        const std::string p = path(rel);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        spit(p, bytes);
        return p;
    }
    std::string folder(const std::string& rel) {
        const std::string p = path(rel);
        std::filesystem::create_directories(p);
        return p;
    }
    // Sends a request without a model straight to the built-in browser. It does not reset done_,
    // so counts carry on over several requests in one test.
    void open_request(PickerKind kind, const std::string& initial, std::vector<std::string> patterns = {},
                      const std::string& label = "") {
        PickerRequest r;
        r.kind = kind;
        r.initial_path = initial;
        r.patterns = std::move(patterns);
        r.label = label;
        r.completion = done_.make();
        picker_request(nullptr, r);
    }
    BrowserState& b() { return browser_state(); }
    Completions done_;
    std::string old_cwd_, work_;
};

// ---- dispatch ------------------------------------------------------------------------

TEST_F(Browser, SwitchForcesTheBuiltInBrowser) {
    // Unset, empty, "0", "false" and "FALSE" leave the desktop dialog in use. The other values in
    // the table switch to the built-in browser, among them "False", because mixed case is not
    // recognised as off.
    struct Case {
        const char* value;
        bool desktop;
    } cases[] = {{nullptr, true}, {"", true},     {"0", true},    {"false", true}, {"FALSE", true},
                 {"1", false},    {"yes", false}, {"False", false}};
    fake("zenity", "echo /chosen/file.sfc; exit 0");
    for (const Case& c : cases) {
        // Forgets the runs of earlier rows, so that ran() speaks for this row alone.
        clear_runs();
        if (c.value) setenv("VARN_UI_BUILTIN_FILE_PICKER", c.value, 1); else unsetenv("VARN_UI_BUILTIN_FILE_PICKER");
        done_ = Completions{};
        launcher_pick_file(nullptr, "Pick", {"*.sfc"}, "SNES", done_.make());
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(ran("zenity"), c.desktop);
        EXPECT_EQ(builtin_picker_open(), c.desktop ? 0 : 1);
        // The desktop dialog has answered by the time the call returns. The built-in browser only
        // opens, and its completion waits for a later result.
        EXPECT_EQ(done_.calls, c.desktop ? 1 : 0);
        if (c.desktop) {
            EXPECT_EQ(done_.path, "/chosen/file.sfc");
            EXPECT_STREQ(picker_result_path(), "/chosen/file.sfc");
        }
        // Ends the request that a built-in row leaves open, before the next row looks at the
        // state.
        picker_deliver_result(nullptr);
    }
}

TEST_F(Browser, DesktopCancelAndFailure) {
    // zenity exits with 1 when the user cancels. That is an answer, so the caller gets null and
    // the built-in browser stays closed.
    fake("zenity", "exit 1");
    launcher_pick_folder(nullptr, "Where", done_.make());
    EXPECT_EQ(done_.calls, 1);
    EXPECT_TRUE(done_.got_null);
    EXPECT_EQ(builtin_picker_open(), 0);
    EXPECT_FALSE(picker_desktop_failed());

    // Any answer would have to come with status 0 or 1, so 2 is treated as a failed dialog. The
    // same title, patterns and label then move to the built-in browser, and the completion is kept
    // until that one answers.
    fake("zenity", "exit 2");
    done_ = Completions{};
    testing::internal::CaptureStderr();
    launcher_pick_file(nullptr, "Pick a game", {"*.sfc", "*.smc"}, "SNES images", done_.make());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(picker_desktop_failed());
    EXPECT_EQ(done_.calls, 0);
    ASSERT_EQ(builtin_picker_open(), 1);
    EXPECT_STREQ(b().title, "Pick a game");
    EXPECT_EQ(b().patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
    EXPECT_EQ(b().label, "SNES images");
    picker_deliver_result("/x/y.sfc");
    EXPECT_EQ(done_.calls, 1);
    EXPECT_EQ(done_.path, "/x/y.sfc");
    EXPECT_EQ(builtin_picker_open(), 0);
}

TEST_F(Browser, SecondRequestDropsTheFirst) {
    Completions first, second;
    PickerRequest r1;
    r1.completion = first.make();
    picker_request(nullptr, r1);
    PickerRequest r2;
    r2.completion = second.make();
    picker_request(nullptr, r2);
    picker_deliver_result("/p");
    // The replaced request is dropped silently: its completion is not even called with null.
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    // The first delivery used up the pending completion, so a second result has nobody to go to.
    picker_deliver_result("/again");  // nothing pending now
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(builtin_picker_open(), 0);
}

// Follows the fallbacks for the starting folder. A missing initial path gives way to the
// AppImage's folder; when that is gone too, HOME is used, and when HOME does not exist, the
// working folder. A path that names a file opens its folder. The name field is filled in from that
// file unless a folder is being chosen.
TEST_F(Browser, StartingFolderAndName) {
    const std::string file = touch("media/game.sfc");
    const std::string media = path("media");
    struct Case {
        const char* name;
        PickerKind kind;
        std::string initial, appimage, home, model_media;
        std::string folder, chosen;
    } cases[] = {
        {"save over an existing file", PICKER_SAVE, file, "", "", "", media, file},
        {"folder from a file", PICKER_FOLDER, file, "", "", "", media, ""},
        {"a folder", PICKER_OPEN, media, "", "", "", media, ""},
        {"model media", PICKER_OPEN, "", "", "", file, media, file},
        {"missing initial, AppImage", PICKER_OPEN, path("nope"), path("media/app.AppImage"), "", "", media, ""},
        {"home", PICKER_OPEN, "", path("gone/app.AppImage"), path("home"), "", path("home"), ""},
        {"home missing: working folder", PICKER_OPEN, "", "", path("missing-home"), "", work_, ""},
    };
    for (const Case& c : cases) {
        // An empty appimage field removes the variable, while an empty home field leaves HOME as
        // SetUp or an earlier row set it.
        if (c.appimage.empty()) unsetenv("VARN_APPIMAGE_PATH"); else setenv("VARN_APPIMAGE_PATH", c.appimage.c_str(), 1);
        if (!c.home.empty()) setenv("HOME", c.home.c_str(), 1);
        auto m = std::make_unique<LauncherModel>();
        snprintf(m->media_path, sizeof m->media_path, "%s", c.model_media.c_str());
        PickerRequest r;
        r.kind = c.kind;
        r.initial_path = c.initial;
        picker_request(m.get(), r);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(b().folder, c.folder.c_str());
        EXPECT_STREQ(b().name, c.chosen.c_str());
        EXPECT_EQ(b().focus_name, 1);
        EXPECT_STREQ(b().title, c.kind == PICKER_FOLDER ? "Select folder" : c.kind == PICKER_SAVE ? "Save file"
                                                                                                   : "Select file");
    }
    PickerRequest r;
    r.title = std::string(200, 't');
    picker_request(nullptr, r);
    // A title of 200 characters is cut to 95 and not refused.
    EXPECT_EQ(strlen(b().title), 95u);
}

TEST(PickerUri, Forms) {
    // A colon is escaped unless it follows a drive letter and comes before a slash: "C:/games"
    // keeps it, "a:b/c" becomes "a%3Ab/c". Bytes outside ASCII are escaped one by one, so \xC3\xA9
    // gives "%C3%A9". Dot parts and doubled slashes are resolved first, but two slashes at the
    // very start introduce a server name.
    struct Case {
        const char* path;
        const char* uri;
    } cases[] = {
        {"", "file:///"},
        {nullptr, "file:///"},
        {"/home/u/My Game\xC3\xA9.sfc", "file:///home/u/My%20Game%C3%A9.sfc"},
        {"games/a.sfc", "file:///games/a.sfc"},
        {"C:/games/a.sfc", "file:///C:/games/a.sfc"},
        {"a:b/c", "file:///a%3Ab/c"},
        {"/a/./b//c/../d", "file:///a/b/d"},
        {"//server/share/x", "file://server/share/x"},
        {"/x:y", "file:///x%3Ay"},
        {"/~user/-_.", "file:///~user/-_."},
    };
    for (const Case& c : cases) EXPECT_EQ(path_to_file_uri(c.path), c.uri) << (c.path ? c.path : "(null)");
}

// ---- matching, ordering, listing ------------------------------------------------------

TEST_F(Browser, PatternMatching) {
    // Only the last part of the path is matched, without regard to case, so "/a.sfc/readme" fails
    // "*.sfc". No patterns at all, or an empty one in the list, lets everything through. A
    // question mark is no wildcard: "g?me.sfc" does not match "game.sfc".
    struct Case {
        std::vector<std::string> patterns;
        const char* path;
        bool pass;
    } cases[] = {
        {{}, "/a/anything", true},
        {{"*.sfc"}, "/a/GAME.SFC", true},
        {{"*.SFC"}, "/a/game.sfc", true},
        {{"*.sfc"}, "/a/game.smc", false},
        {{"*.tar.gz"}, "/a/x.TAR.GZ", true},
        {{"*.sfc"}, "/a.sfc/readme", false},
        {{"game.cue"}, "/d/Game.CUE", true},
        {{"game.cue"}, "/d/game.cue.bak", false},
        {{"", "*.x"}, "/d/other", true},
        {{"*"}, "/d/x", true},
        {{"*.*"}, "/d/x", true},
        {{"g?me.sfc"}, "/d/game.sfc", false},
    };
    for (const Case& c : cases) {
        // The match reads its patterns from the browser's state, so no request has to be opened
        // for this.
        b().patterns = c.patterns;
        EXPECT_EQ(browser_entry_matches(c.path), c.pass) << c.path;
    }
}

TEST_F(Browser, ListingOrderFilterAndOddEntries) {
    const std::string dir = folder("list");
    touch("list/b.sfc");
    touch("list/A.sfc");
    touch("list/readme.txt");
    touch("list/.hidden.sfc");
    folder("list/z");
    touch("list/\xFF\xFEname.SFC");  // not UTF-8
    // The target is never created, so the entry is neither file nor folder and must be missing
    // from the list. The link made next leads to a real folder and is listed as one.
    symlink(path("list/missing").c_str(), path("list/dangling.sfc").c_str());
    symlink(path("list/z").c_str(), path("list/linked").c_str());
    open_request(PICKER_OPEN, dir, {"*.sfc"});
    std::vector<BrowserEntry> e;
    ASSERT_TRUE(browser_list(dir.c_str(), PICKER_OPEN, &e));
    std::vector<std::string> names;
    // Cuts the folder and its separator off the front and marks folders with a slash, so the table
    // below shows both order and kind.
    for (const BrowserEntry& x : e) names.push_back(x.path.substr(dir.size() + 1) + (x.is_folder ? "/" : ""));
    // Folders come first. Among the files the dot sorts before the letters, "A" before "b" without
    // regard to case, and the 0xFF name last, which needs the bytes compared as unsigned values.
    EXPECT_EQ(names, (std::vector<std::string>{"linked/", "z/", ".hidden.sfc", "A.sfc", "b.sfc", "\xFF\xFEname.SFC"}));
    ASSERT_TRUE(browser_list(dir.c_str(), PICKER_FOLDER, &e));
    // Only "linked" and "z" remain when a folder is chosen. The count also shows that a new
    // listing replaces the old entries and does not add to them.
    EXPECT_EQ(e.size(), 2u);
    EXPECT_FALSE(browser_list(path("no/such").c_str(), PICKER_OPEN, &e));
    // A failed listing leaves the list empty, so rows of the folder shown before cannot stay on
    // screen.
    EXPECT_TRUE(e.empty());
    if (geteuid() != 0) {  // root reads every folder
        const std::string locked = folder("locked");
        chmod(locked.c_str(), 0);
        // The folder exists but cannot be read. That counts as an empty folder and not as a
        // failure, unlike the missing one above.
        EXPECT_TRUE(browser_list(locked.c_str(), PICKER_OPEN, &e));
        EXPECT_TRUE(e.empty());
        // Gives the permissions back so that the folder can be read and removed again later.
        chmod(locked.c_str(), 0755);
    }
}

TEST(PickerOrder, FoldersFirstThenCaseBlind) {
    const BrowserEntry z{"/d/z", 1}, A{"/d/A", 0}, b{"/d/b", 0}, ab{"/d/ab", 0}, a{"/d/a", 0};
    EXPECT_TRUE(picker_entry_less(z, A));
    EXPECT_FALSE(picker_entry_less(A, z));
    EXPECT_TRUE(picker_entry_less(A, b));
    EXPECT_TRUE(picker_entry_less(a, ab));  // a prefix sorts first
    // "a" and "A" are equal when case is ignored, so the length decides and the longer "ab" does
    // not come before "A".
    EXPECT_FALSE(picker_entry_less(ab, A));
}

// ---- the controls ----------------------------------------------------------------------

TEST_F(Browser, ConfirmFolder) {
    const std::string dir = folder("pick");
    open_request(PICKER_FOLDER, dir);
    // Written straight into the state, as if the user had typed it into the folder field.
    snprintf(b().folder, sizeof b().folder, "%s", path("gone").c_str());
    // A refused confirm leaves the request open with a message, so the same request can succeed a
    // few lines below.
    EXPECT_FALSE(browser_confirm(false));
    EXPECT_STREQ(b().message, "Open an existing folder first.");
    snprintf(b().folder, sizeof b().folder, "%s", dir.c_str());
    EXPECT_TRUE(browser_confirm(false));
    EXPECT_EQ(done_.path, dir);
    EXPECT_EQ(builtin_picker_open(), 0);
}

TEST_F(Browser, ConfirmSave) {
    const std::string dir = folder("saves");
    const std::string existing = touch("saves/old.srm");
    // The rows are played in order on one request, and the last two belong together. The first try
    // on old.srm is refused and marks the overwrite as pending; the second, with the flag left
    // alone, delivers the path. "sub/" is refused because nothing follows its last slash.
    struct Step {
        const char* name;  // typed into the name field
        bool edit;         // the edit clears the overwrite flag
        bool delivered;
        const char* message;
        std::string target;
    } steps[] = {
        {"", true, false, "Type a file name to save as.", ""},
        {"sub/", true, false, "Type a file name to save as.", ""},
        {"/nowhere/at/all.srm", true, false, "That folder does not exist.", ""},
        {"old.srm", true, false, "That file already exists. Press Overwrite to replace it.", ""},
        {"old.srm", false, true, "", existing},
    };
    open_request(PICKER_SAVE, dir);
    for (const Step& s : steps) {
        snprintf(b().name, sizeof b().name, "%s", s.name);
        // Stands in for typing into the name field. Without it, a flag set for one name could let
        // another existing file be replaced on the first press.
        if (s.edit) b().overwrite_pending = 0;
        SCOPED_TRACE(s.name);
        EXPECT_EQ(browser_confirm(false), s.delivered);
        if (!s.delivered) {
            EXPECT_STREQ(b().message, s.message);
        } else {
            EXPECT_EQ(done_.path, s.target);
        }
    }
    // A new name is delivered at once, joined to the folder shown.
    open_request(PICKER_SAVE, dir);
    snprintf(b().name, sizeof b().name, "new.srm");
    EXPECT_TRUE(browser_confirm(false));
    EXPECT_EQ(done_.path, dir + "/new.srm");
    // Rows, Up and Home leave a pending overwrite alone.
    open_request(PICKER_SAVE, dir);
    snprintf(b().name, sizeof b().name, "old.srm");
    // The file exists, so this first press only marks the overwrite as pending.
    EXPECT_FALSE(browser_confirm(false));
    browser_pick_entry({dir + "/x", 0});
    browser_go_up();
    browser_go_home();
    EXPECT_EQ(b().overwrite_pending, 1);
}

TEST_F(Browser, ConfirmOpen) {
    const std::string dir = folder("roms");
    const std::string rom = touch("roms/game.sfc");
    touch("roms/notes.txt");
    open_request(PICKER_OPEN, dir, {"*.sfc"}, "SNES images");
    // The first three names fail for different reasons: the wrong type, no such file, and a folder
    // where a file is needed. All three give the same message and leave the request open for the
    // row that succeeds.
    struct Step {
        std::string name;
        bool delivered;
        std::string got;
    } steps[] = {
        {"notes.txt", false, ""},
        {"missing.sfc", false, ""},
        {dir, false, ""},
        {"game.sfc", true, rom},  // relative to the folder shown
    };
    for (const Step& s : steps) {
        snprintf(b().name, sizeof b().name, "%s", s.name.c_str());
        SCOPED_TRACE(s.name);
        EXPECT_EQ(browser_confirm(false), s.delivered);
        if (s.delivered) {
            EXPECT_EQ(done_.path, s.got);
        } else {
            EXPECT_STREQ(b().message, "Select an existing file matching: SNES images");
        }
    }
    // Without a label there is nothing to name in the message, so the general wording is used.
    open_request(PICKER_OPEN, dir, {"*.sfc"});
    snprintf(b().name, sizeof b().name, "%s", "nothing.sfc");
    EXPECT_FALSE(browser_confirm(false));
    EXPECT_STREQ(b().message, "Select an existing file of the right type.");
}

TEST_F(Browser, PathsTooLongForTheCallerAreRefused) {
    // A folder chain deeper than the 511 characters a caller keeps.
    std::string rel = "deep";
    while (path(rel).size() < 600) rel += "/" + std::string(50, 'd');
    // Each added part is only 50 characters long, well within the usual limit for a single name,
    // so it is the whole path that is too long.
    const std::string dir = folder(rel);
    const std::string file = touch(rel + "/g.sfc");
    open_request(PICKER_OPEN, dir);
    // The file exists and can be opened by this name, so the refusal below comes from the length
    // alone.
    snprintf(b().name, sizeof b().name, "%s", file.c_str());
    EXPECT_FALSE(browser_confirm(false));
    EXPECT_STREQ(b().message, "That path is too long.");
    open_request(PICKER_SAVE, dir);
    // The typed name is short. It is the path joined from folder and name that passes the limit.
    snprintf(b().name, sizeof b().name, "new.srm");
    EXPECT_FALSE(browser_confirm(false));
    EXPECT_STREQ(b().message, "That path is too long.");
    open_request(PICKER_FOLDER, dir);
    EXPECT_FALSE(browser_confirm(false));
    // None of the three refusals may reach the caller, not even as a shortened path.
    EXPECT_EQ(done_.calls, 0);
}

TEST_F(Browser, UpHomeEnterAndRows) {
    open_request(PICKER_OPEN, "/");
    snprintf(b().folder, sizeof b().folder, "/");
    // The root has no parent, so Up leaves it as it is.
    browser_go_up();
    EXPECT_STREQ(b().folder, "/");
    snprintf(b().folder, sizeof b().folder, "relative");
    snprintf(b().name, sizeof b().name, "keep");
    // There is no separator to cut at, so Up changes nothing and the typed name stays as well.
    browser_go_up();
    EXPECT_STREQ(b().folder, "relative");
    EXPECT_STREQ(b().name, "keep");
    // Entering checks the folder as typed. "relative" would have to lie in the working folder,
    // where nothing by that name exists.
    browser_folder_entered();
    EXPECT_STREQ(b().message, "That folder does not exist or cannot be opened.");
    snprintf(b().folder, sizeof b().folder, "%s", work_.c_str());
    // A folder that opens also clears the message of the failed attempt.
    browser_folder_entered();
    EXPECT_STREQ(b().message, "");
    browser_go_up();
    EXPECT_STREQ(b().folder, dir_.c_str());
    browser_go_home();
    EXPECT_STREQ(b().folder, path("home").c_str());
    unsetenv("HOME");
    // Without HOME the button does nothing, so the folder reached just before stays.
    browser_go_home();
    EXPECT_STREQ(b().folder, path("home").c_str());
    // Picking a file puts its full path into the name field and leaves the folder alone. The
    // second pick shows that the path replaces the old text and is not added to it.
    browser_pick_entry({"/d/file.sfc", 0});
    browser_pick_entry({"/d/file.sfc", 0});
    EXPECT_STREQ(b().name, "/d/file.sfc");
    EXPECT_STREQ(b().folder, path("home").c_str());
    // Picking a folder moves into it and clears the name, which belonged to a file elsewhere.
    browser_pick_entry({"/d/sub", 1});
    EXPECT_STREQ(b().folder, "/d/sub");
    EXPECT_STREQ(b().name, "");
}

// ---- frames in a headless Dear ImGui ---------------------------------------------------------

class BrowserFrames : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        IMGUI_CHECKVERSION();
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Keeps Dear ImGui from reading or writing its settings file in the working folder, so
        // that no window position carries over between runs.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 900);
        // Tells Dear ImGui that its textures are managed for it, so frames can be built without a
        // font atlas prepared by a real renderer.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        theme_ = launcher_theme_for_family(nullptr);
    }
    void TearDown() override {
        ImGui::DestroyContext(ctx_);
        Browser::TearDown();
    }
    // One frame; the last item drawn is Cancel unless the request ended.
    // With `modal` the browser is drawn the way the launcher frame hosts it.
    void frame(ImVec2 click = ImVec2(-1, -1)) {
        ImGuiIO& io = ImGui::GetIO();
        // There is no clock behind these frames, and Dear ImGui needs a time step above zero to
        // advance.
        io.DeltaTime = 1.0f / 60.0f;
        // The default of -1 means that the mouse stays where it is, which lets click() press and
        // release without moving it.
        if (click.x >= 0) io.AddMousePosEvent(click.x, click.y);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(760, 880));
        ImGui::Begin("host");
        if (modal_) {
            // The popup is opened once and popup_opened_ then blocks a second time. If it
            // disappears later, the browser closed it, and this helper does not bring it back.
            if (builtin_picker_open() && !ImGui::IsPopupOpen("##builtin_picker_modal") && !popup_opened_) {
                ImGui::OpenPopup("##builtin_picker_modal");
                popup_opened_ = true;
            }
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(720, 0));
            if (ImGui::BeginPopupModal("##builtin_picker_modal", nullptr,
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
                if (builtin_picker_open()) builtin_picker_draw(theme_, close_popup_);
                // Reads the rectangle right after drawing, while Cancel is still the last item.
                // click() aims at it in a later frame.
                cancel_ = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                ImGui::EndPopup();
            }
        } else if (builtin_picker_open()) {
            builtin_picker_draw(theme_, false);
            cancel_ = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        }
        // Asked before End() because a popup's id depends on the window it is looked up from.
        // Outside "host" the same name would give another id.
        popup_shown_ = ImGui::IsPopupOpen("##builtin_picker_modal");
        ImGui::End();
        ImGui::EndFrame();
        ImGui::Render();
    }
    bool modal_ = false, close_popup_ = false, popup_opened_ = false, popup_shown_ = false;
    void click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        // A click takes three frames: move, press, release. The move needs its own frame so that
        // the button is already hovered when the press arrives, and a button acts when the mouse
        // is released over it.
        frame(at);
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
    }
    ImVec2 centre(const ImRect& r) const { return ImVec2((r.Min.x + r.Max.x) / 2, (r.Min.y + r.Max.y) / 2); }
    ImGuiContext* ctx_ = nullptr;
    LauncherTheme theme_;
    ImRect cancel_;
};

TEST_F(BrowserFrames, CancelDeliversNull) {
    open_request(PICKER_OPEN, folder("f"));
    frame();
    EXPECT_EQ(b().focus_name, 0);  // the name field took the focus once
    click(centre(cancel_));
    EXPECT_EQ(builtin_picker_open(), 0);
    EXPECT_EQ(done_.calls, 1);
    EXPECT_TRUE(done_.got_null);
}

TEST_F(BrowserFrames, CancelClosesItsOwnModalOnly) {
    for (bool own : {true, false}) {
        modal_ = true;
        close_popup_ = own;  // the wizard's modal stays open for its own page
        popup_opened_ = false;
        done_ = Completions{};
        // The same fixture serves both rows, so the helper's flag and the completion record are
        // reset before each request.
        open_request(PICKER_OPEN, folder("m"));
        frame();
        // Dear ImGui hides an auto-sized window during its first frame to measure it. The second
        // frame gives the place where Cancel can really be clicked.
        frame();
        ASSERT_TRUE(popup_shown_);
        click(centre(cancel_));
        SCOPED_TRACE(own ? "own modal" : "wizard modal");
        EXPECT_EQ(done_.calls, 1);
        EXPECT_TRUE(done_.got_null);
        // One more frame lets the popup state settle after the click, so popup_shown_ tells
        // whether the modal was closed.
        frame();
        EXPECT_EQ(popup_shown_, !own);
        // In the second row the modal stays open on purpose. A new context starts each row without
        // popups or mouse state, and TearDown destroys the last one.
        ImGui::DestroyContext(ctx_);
        ctx_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(1280, 900);
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    }
}

TEST_F(BrowserFrames, ConfirmButtonAndFolderKind) {
    const std::string dir = folder("pick");
    open_request(PICKER_FOLDER, dir);
    frame();
    EXPECT_EQ(b().focus_name, 1);  // no name field for a folder
    // The confirm button sits left of Cancel: 180 wide plus the spacing.
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // The middle of the confirm button: one gap to the left of Cancel and then half of its 180
    // pixels. Both buttons share a line, so the height is taken from Cancel.
    const ImVec2 at(cancel_.Min.x - gap - 90, (cancel_.Min.y + cancel_.Max.y) / 2);
    click(at);
    EXPECT_EQ(done_.calls, 1);
    EXPECT_EQ(done_.path, dir);
}

TEST_F(BrowserFrames, RowsShowNamesWithMarkersWhole) {
    const std::string dir = folder("odd");
    // Dear ImGui hides the text after "##" in a label, so both names would show as "a" if they
    // were used as labels unchanged.
    touch("odd/a##b.sfc");
    touch("odd/a##c.sfc");
    open_request(PICKER_OPEN, dir);
    frame();
    frame();
    // Each row is its own item: clicking the second selects that file.
    ImGuiWindow* list = nullptr;
    // Dear ImGui builds a child window's name from its parent's name and an id, so the search
    // looks for the part that is known.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (strstr(w->Name, "##builtin_picker_entries")) list = w;
    ASSERT_NE(list, nullptr);
    const float row = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    // Rows are counted from the top of the list: the first covers 0 to 1 row heights and the
    // second 1 to 2, so 1.5 is the middle of the second.
    const ImVec2 second(list->InnerRect.Min.x + 10, list->InnerRect.Min.y + ImGui::GetStyle().WindowPadding.y + row * 1.5f);
    click(second);
    EXPECT_STREQ(b().name, (dir + "/a##c.sfc").c_str());
    // One row height further up is the middle of the first row. Getting the other file there shows
    // that the two rows do not share an id.
    click(ImVec2(second.x, second.y - row));
    EXPECT_STREQ(b().name, (dir + "/a##b.sfc").c_str());
}

}  // namespace
