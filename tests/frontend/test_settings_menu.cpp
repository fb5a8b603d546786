// The settings menu engine: categories and folders from paths, navigation,
// activation, confirmation, notices, text edits and the limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/settings_menu.h"
#include "frontend/settings_menu_fixture.h"

namespace {

// The label doubles as the id, so items with equal labels would share one identity. Tests that
// depend on ids overwrite the field afterwards. Only pointers are stored, so a path built in a
// std::string has to outlive the item.
SettingsMenuItem item(const char* path, const char* label, uint32_t kind = SETTINGS_ITEM_RANGE, int min = 0,
                      int max = 10, int step = 1) {
    // Zeroing the struct leaves choices, choice_count and choice_values unset; tests of choice
    // rows fill those in themselves.
    SettingsMenuItem it{};
    it.id = label;
    it.path = path;
    it.label = label;
    it.kind = kind;
    it.min = min;
    it.max = max;
    it.step = step;
    return it;
}

std::vector<std::string> categories(const SettingsMenu* m) {
    std::vector<std::string> out;
    for (size_t i = 0; i < m->category_count; i++) out.push_back(m->categories[i]);
    return out;
}

// The current page as "label" for items and "[name]" for folders.
std::vector<std::string> page(const SettingsMenu* m) {
    std::vector<std::string> out;
    for (size_t r = 0; r < settings_menu_row_count(m); r++) {
        char name[64];
        // A null result inside the row count means a folder, and only then is the name buffer
        // read. An item row brings its own label.
        const SettingsMenuItem* it = settings_menu_row(m, r, name, sizeof name);
        out.push_back(it ? std::string(it->label) : "[" + std::string(name) + "]");
    }
    return out;
}

// Sends a key-down and expects the menu to consume it. That holds for an open menu or for a fresh
// close on a shut one, so tests of refused input call settings_menu_input directly.
void press(SettingsMenu* m, uint32_t code, int repeat = 0) { EXPECT_EQ(settings_menu_input(m, code, 1, repeat), 1); }

// Ties a menu to its fake port for one test. Freeing an open menu calls back into the port, which
// works here because the destructor body runs before the port member is destroyed. Don't copy a
// Menu: both copies would free the same pointer. The items array belongs to the test and must
// outlive it.
struct Menu {
    FakePort port;
    SettingsMenu* m;
    Menu(const SettingsMenuItem* items, size_t n) : port(items, n) {
        // The description is a local that dies with the constructor, while the menu goes on
        // calling the port through what it took from it.
        SettingsMenuDesc d = fake_port_desc(&port);
        m = settings_menu_create(&d);
    }
    ~Menu() { settings_menu_free(m); }
};

}  // namespace

TEST(SettingsMenuRows, CategoriesInOrderOfFirstOccurrence) {
    const SettingsMenuItem items[] = {
        item("Display", "a"), item("Graphics", "b"), item("Display", "c"), item("Audio", "d"), item("Graphics", "e"),
    };
    Menu t(items, 5);
    ASSERT_NE(t.m, nullptr);
    // The order is that of the items, not the alphabet, which would put Audio first. The second
    // Display and the second Graphics add no category, but their items still join the page, as row
    // "e" shows.
    EXPECT_EQ(categories(t.m), (std::vector<std::string>{"Display", "Graphics", "Audio"}));
    settings_menu_select_category(t.m, 1);
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"b", "e"}));
}

TEST(SettingsMenuRows, FolderRowStandsAtItsFirstItemOnce) {
    const SettingsMenuItem items[] = {
        item("Display", "scale"),        item("Display/Window", "w1"), item("Display", "dim"),
        item("Display/Window", "w2"),    item("Display/Window/Deep", "d1"),
        item("Display/Windowed", "x1"),  // same leading letters, another folder
    };
    Menu t(items, 6);
    settings_menu_select_category(t.m, 0);
    // The folder takes the place of w1, between scale and dim. Later items below Display/Window,
    // d1 included, add no second row. Windowed gets its own row because a folder name has to match
    // as a whole segment, not as a prefix.
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"scale", "[Window]", "dim", "[Windowed]"}));
    // The argument is a row index on the current page, not an item index. Row numbers change
    // meaning after each successful entry, so the next calls count within Window.
    ASSERT_EQ(settings_menu_enter_folder(t.m, 1), 1);
    EXPECT_STREQ(t.m->path, "Window");
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"w1", "w2", "[Deep]"}));
    EXPECT_EQ(settings_menu_enter_folder(t.m, 0), 0);  // an item row is no folder
    ASSERT_EQ(settings_menu_enter_folder(t.m, 2), 1);
    EXPECT_STREQ(t.m->path, "Window/Deep");
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"d1"}));
    // Null is also the answer for a folder row, so a caller has to compare the index with the row
    // count to tell the two apart. A null name buffer of size 0 is accepted.
    EXPECT_EQ(settings_menu_row(t.m, 1, nullptr, 0), nullptr);  // past the end
}

TEST(SettingsMenuRows, MalformedPathsAreShownNowhere) {
    const SettingsMenuItem items[] = {
        item("/x", "lead"), item("a//b", "double"), item("a/", "trail"), item("a/ok", "fine"),
        item(nullptr, "nullpath"), item("", "empty"), item("/", "slash"),
    };
    Menu t(items, 7);
    // A null path and an empty one fall into a default category named Settings. "/x" and "/"
    // don't: an empty segment before a slash makes the path malformed, and the item is dropped
    // from every page.
    EXPECT_EQ(categories(t.m), (std::vector<std::string>{"a", "Settings"}));
    settings_menu_select_category(t.m, 0);
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"[ok]"}));  // no empty folder from a//b
    settings_menu_select_category(t.m, 1);
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"nullpath", "empty"}));
}

TEST(SettingsMenuRows, LongNamesMatchInFull) {
    // A category name past any page buffer still finds its items, and one
    // that differs only after 255 characters is another category.
    std::string name(300, 'c'), other = std::string(299, 'c') + "d";
    std::string folder = name + "/Sub";
    const SettingsMenuItem items[] = {item(name.c_str(), "a"), item(other.c_str(), "b"), item(folder.c_str(), "s")};
    Menu t(items, 3);
    ASSERT_EQ(t.m->category_count, 2u);
    settings_menu_select_category(t.m, 0);
    EXPECT_EQ(page(t.m), (std::vector<std::string>{"a", "[Sub]"}));
    // The full text would be 300 + 3 for the separator + 3 for Sub = 306 characters, which fits in
    // 400 bytes. The cut therefore comes from the menu's own buffer, not from this one.
    char crumb[400];
    settings_menu_enter_folder(t.m, 1);
    settings_menu_breadcrumb(t.m, crumb, sizeof crumb);
    EXPECT_EQ(strlen(crumb), 255u);  // the location is built in 256 bytes
}

TEST(SettingsMenuRows, CategoryListingMatchesWholePathsOnly) {
    const SettingsMenuItem items[] = {item("Audio", "a"), item("Audio/Sub", "b"), item("Audio", "c")};
    Menu t(items, 3);
    // This listing skips items in subfolders, unlike a page, which shows a row for the folder.
    // Index 1 is therefore the third array entry, and the pointer returned leads into the caller's
    // own array.
    EXPECT_EQ(settings_menu_category_item_count(t.m, 0), 2u);
    EXPECT_EQ(settings_menu_category_item(t.m, 0, 1), &items[2]);
    EXPECT_EQ(settings_menu_category_item(t.m, 0, 2), nullptr);
    // A category index out of range counts as empty.
    EXPECT_EQ(settings_menu_category_item_count(t.m, 5), 0u);
}

TEST(SettingsMenuNavigation, UpAndDownWrapOnTheListAndOnPages) {
    const SettingsMenuItem items[] = {item("A", "a1"), item("A", "a2"), item("A", "a3"), item("B", "b"), item("C", "c")};
    Menu t(items, 5);
    press(t.m, SETTINGS_INPUT_CLOSE);  // opens
    // The port records 1 for each opening and 0 for each closing.
    EXPECT_EQ(t.port.open_events, std::vector<int>{1});
    press(t.m, SETTINGS_INPUT_UP);
    EXPECT_EQ(t.m->category, 2u);  // up from the first is the last
    press(t.m, SETTINGS_INPUT_DOWN);
    EXPECT_EQ(t.m->category, 0u);  // down from the last is the first
    press(t.m, SETTINGS_INPUT_ACCEPT);
    ASSERT_EQ(t.m->in_category, 1);
    // Entering a category puts the cursor on row 0, so up wraps to row 2, the last of three.
    press(t.m, SETTINGS_INPUT_UP);
    EXPECT_EQ(t.m->cursor, 2u);
    press(t.m, SETTINGS_INPUT_DOWN);
    EXPECT_EQ(t.m->cursor, 0u);
    press(t.m, SETTINGS_INPUT_DOWN, 1);  // held keys move too
    EXPECT_EQ(t.m->cursor, 1u);
}

TEST(SettingsMenuNavigation, BackRestoresFolderCursorThenListThenCloses) {
    // Display is the second category on purpose: index 1 at the end can't be mistaken for a reset
    // to 0.
    const SettingsMenuItem items[] = {
        item("Other", "o"), item("Display", "d0"), item("Display", "d1"), item("Display/Window", "w0"),
        item("Display/Window", "w1"),
    };
    Menu t(items, 5);
    settings_menu_open(t.m);
    press(t.m, SETTINGS_INPUT_DOWN);
    press(t.m, SETTINGS_INPUT_ACCEPT);  // Display
    press(t.m, SETTINGS_INPUT_DOWN);
    press(t.m, SETTINGS_INPUT_DOWN);    // the folder row, 2
    press(t.m, SETTINGS_INPUT_ACCEPT);
    ASSERT_STREQ(t.m->path, "Window");
    EXPECT_EQ(t.m->depth, 1u);
    // Moving to row 1 inside the folder makes the cursor differ from the saved 2, so the later
    // check shows a restored value and not one left over.
    press(t.m, SETTINGS_INPUT_DOWN);
    EXPECT_EQ(t.m->cursor, 1u);
    press(t.m, SETTINGS_INPUT_BACK, 1);  // a held back does nothing
    EXPECT_STREQ(t.m->path, "Window");
    // Each fresh back undoes one level: folder to category page, page to list, list to closed.
    // Leaving the folder takes the saved cursor back along with the shorter path.
    press(t.m, SETTINGS_INPUT_BACK);
    EXPECT_STREQ(t.m->path, "");
    EXPECT_EQ(t.m->depth, 0u);
    EXPECT_EQ(t.m->cursor, 2u);  // back on the folder row
    press(t.m, SETTINGS_INPUT_BACK);
    EXPECT_EQ(t.m->in_category, 0);
    EXPECT_EQ(t.m->category, 1u);  // the list keeps the category
    EXPECT_EQ(t.m->open, 1);
    press(t.m, SETTINGS_INPUT_BACK);
    EXPECT_EQ(t.m->open, 0);
    EXPECT_EQ(t.port.open_events, (std::vector<int>{1, 0}));
    // Reopening shows the list with the same category.
    press(t.m, SETTINGS_INPUT_CLOSE);
    EXPECT_EQ(t.m->in_category, 0);
    EXPECT_EQ(t.m->category, 1u);
}

TEST(SettingsMenuNavigation, ClosedMenuConsumesOnlyAFreshClosePress) {
    const SettingsMenuItem items[] = {item("A", "a")};
    Menu t(items, 1);
    // A result of 0 means the menu did not take the event. The press helper can't be used here,
    // since it expects 1.
    EXPECT_EQ(settings_menu_input(t.m, SETTINGS_INPUT_DOWN, 1, 0), 0);
    EXPECT_EQ(settings_menu_input(t.m, SETTINGS_INPUT_CLOSE, 1, 1), 0);  // a held key
    EXPECT_EQ(settings_menu_input(t.m, SETTINGS_INPUT_CLOSE, 0, 0), 0);  // a release
    EXPECT_EQ(t.m->open, 0);
    EXPECT_TRUE(t.port.open_events.empty());
    EXPECT_EQ(settings_menu_input(t.m, SETTINGS_INPUT_CLOSE, 1, 0), 1);
    EXPECT_EQ(t.m->open, 1);
    // Open, everything is consumed, even what does nothing.
    EXPECT_EQ(settings_menu_input(t.m, 99, 1, 0), 1);
    // Releasing accept is consumed but does not enter the category; only the press acts.
    EXPECT_EQ(settings_menu_input(t.m, SETTINGS_INPUT_ACCEPT, 0, 0), 1);
    EXPECT_EQ(t.m->in_category, 0);
    EXPECT_EQ(settings_menu_input(t.m, SETTINGS_INPUT_CLOSE, 1, 1), 1);
    EXPECT_EQ(t.m->open, 1);  // a held close does not close
}

TEST(SettingsMenuValues, RangesClampAndChoicesWrap) {
    static const char* const labels[] = {"Low", "Mid", "High"};
    // The three labels stand for the values 5, 6 and 7. No value list is given, so the label
    // follows from the distance to the minimum.
    SettingsMenuItem choice = item("A", "choice", SETTINGS_ITEM_CHOICE, 5, 7);
    choice.choices = labels;
    const SettingsMenuItem items[] = {item("A", "range", SETTINGS_ITEM_RANGE, 0, 10, 4), choice,
                                      item("A", "zero step", SETTINGS_ITEM_RANGE, -3, 3, 0)};
    Menu t(items, 3);
    settings_menu_select_category(t.m, 0);
    t.port.value(0) = 10;
    // The arguments after the menu are the direction and whether the key was accept. The row acted
    // on is the one under the cursor, so tests move the cursor directly to choose it.
    settings_menu_activate(t.m, 1, 0, 0);  // at the maximum: no call, no notice
    EXPECT_EQ(t.port.set_calls, 0);
    EXPECT_EQ(t.m->notice_frames, 0);
    // A step of 4 takes 10 to 6. A value that really changes is stored, reported to the port once
    // and announced for 90 frames, half the life of a plain notice.
    settings_menu_activate(t.m, -1, 0, 0);
    EXPECT_EQ(t.port.value(0), 6);
    EXPECT_STREQ(t.m->notice, "Saved");
    EXPECT_EQ(t.m->notice_frames, 90);
    EXPECT_EQ(t.port.changed_calls, 1);
    t.port.value(0) = 1;
    // 1 - 4 = -3 is clamped to 0. Unlike a move that starts at the limit, this one still changes
    // the value and is stored.
    settings_menu_activate(t.m, -1, 0, 0);  // a step below the minimum stops at it
    EXPECT_EQ(t.port.value(0), 0);

    t.m->cursor = 1;
    t.port.value(1) = 7;  // the last label
    // 7 + 1 passes the maximum, so a choice goes round to 5, where a range would stay at 7. The
    // step back from 5 lands on 7 again.
    settings_menu_activate(t.m, 1, 0, 0);
    EXPECT_EQ(t.port.value(1), 5);
    settings_menu_activate(t.m, -1, 0, 0);
    EXPECT_EQ(t.port.value(1), 7);
    settings_menu_activate(t.m, 1, 1, 0);  // accept steps forward too
    EXPECT_EQ(t.port.value(1), 5);

    t.m->cursor = 2;
    settings_menu_activate(t.m, 1, 0, 0);
    EXPECT_EQ(t.port.value(2), 1);  // a step of 0 acts as 1
}

TEST(SettingsMenuValues, ChoiceValueListStepsByLabel) {
    static const char* const labels[] = {"Off", "Two", "Three", "Four"};
    // The list has no 1, although the minimum and maximum would allow it. Steps move through label
    // positions and then look up the value: 3 is at position 2, so forward gives position 3, value
    // 4.
    static const int32_t values[] = {0, 2, 3, 4};
    SettingsMenuItem c = item("A", "c", SETTINGS_ITEM_CHOICE, 0, 4);
    c.choices = labels;
    c.choice_count = 4;
    c.choice_values = values;
    const SettingsMenuItem items[] = {c};
    struct Case { int from; int direction; int expect; };
    static const Case k_cases[] = {
        {3, 1, 4},   // the next label's value
        {3, -1, 2},  // the previous label's value, skipping the unlisted 1
        {4, 1, 0},   // wraps from the last label
        {0, -1, 4},  // and from the first
        {7, 1, 2},   // an unlisted value counts as the first label
        {1, -1, 4},
    };
    for (const Case& k : k_cases) {
        // A new menu for each case keeps values and notices from one run out of the next.
        Menu t(items, 1);
        settings_menu_select_category(t.m, 0);
        t.port.value(0) = k.from;
        settings_menu_activate(t.m, k.direction, 0, 0);
        EXPECT_EQ(t.port.value(0), k.expect) << k.from << " " << k.direction;
    }
}

TEST(SettingsMenuValues, HeldKeysStepRangesButNeverFlipOrRun) {
    SettingsMenuItem text = item("A", "name", SETTINGS_ITEM_TEXT);
    const SettingsMenuItem items[] = {item("A", "range"), item("A", "toggle", SETTINGS_ITEM_TOGGLE, 0, 1),
                                      item("A", "go", SETTINGS_ITEM_ACTION), text};
    Menu t(items, 4);
    settings_menu_open(t.m);
    settings_menu_select_category(t.m, 0);
    // Two repeats with a step of 1 move the range from 0 to 2, so each repeat counts as a full
    // step.
    press(t.m, SETTINGS_INPUT_RIGHT, 1);
    press(t.m, SETTINGS_INPUT_RIGHT, 1);
    EXPECT_EQ(t.port.value(0), 2);
    t.m->cursor = 1;
    press(t.m, SETTINGS_INPUT_RIGHT, 1);
    press(t.m, SETTINGS_INPUT_ACCEPT, 1);
    EXPECT_EQ(t.port.value(1), 0);
    // Left turns 0 into 1 here. A range would have been clamped at 0, but a toggle ignores the
    // direction.
    press(t.m, SETTINGS_INPUT_LEFT);  // left, right and accept all flip it
    EXPECT_EQ(t.port.value(1), 1);
    t.m->cursor = 2;
    press(t.m, SETTINGS_INPUT_ACCEPT, 1);
    // An action runs on accept only; left and right have no value to change on such a row.
    press(t.m, SETTINGS_INPUT_RIGHT);  // not an accept
    EXPECT_TRUE(t.port.actions.empty());
    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_EQ(t.port.actions.size(), 1u);
    EXPECT_STREQ(t.m->notice, "Done");
    t.m->cursor = 3;
    press(t.m, SETTINGS_INPUT_ACCEPT, 1);
    EXPECT_EQ(t.m->editing_text, 0);
}

TEST(SettingsMenuValues, FailingOrMissingCallbacksLeaveRowsInert) {
    const SettingsMenuItem items[] = {item("A", "range"), item("A", "go", SETTINGS_ITEM_ACTION)};
    Menu t(items, 2);
    settings_menu_select_category(t.m, 0);
    // The new value is worked out from the current one, so a failed read ends the step before
    // anything is stored.
    t.port.get_fails = true;
    settings_menu_activate(t.m, 1, 0, 0);
    EXPECT_EQ(t.port.set_calls, 0);
    t.port.get_fails = false;
    t.port.set_fails = true;
    // The fake counts the attempt even though it refuses it. The notice and the changed call come
    // only after a successful store.
    settings_menu_activate(t.m, 1, 0, 0);
    EXPECT_EQ(t.port.set_calls, 1);
    EXPECT_EQ(t.m->notice_frames, 0);  // nothing shown for a refused value
    EXPECT_EQ(t.port.changed_calls, 0);
    t.port.set_fails = false;
    // With the port healthy again, only the disabled flag stops the step, so the count stays at 1.
    t.port.disabled[0] = 1;
    settings_menu_activate(t.m, 1, 0, 0);
    EXPECT_EQ(t.port.set_calls, 1);
    t.m->cursor = 1;
    t.port.action_fails = true;
    settings_menu_activate(t.m, 1, 1, 0);
    EXPECT_EQ(t.port.actions.size(), 1u);
    EXPECT_EQ(t.m->notice_frames, 0);  // no "Done" for a failed action

    // Only the items are set, so every callback is null and both a value row and an action row
    // must do nothing. It is built by hand because the Menu helper would install the fake port.
    SettingsMenuDesc bare{};
    bare.items = items;
    bare.item_count = 2;
    SettingsMenu* m = settings_menu_create(&bare);
    ASSERT_NE(m, nullptr);
    settings_menu_select_category(m, 0);
    settings_menu_activate(m, 1, 1, 0);
    m->cursor = 1;
    settings_menu_activate(m, 1, 1, 0);
    EXPECT_EQ(m->notice_frames, 0);
    EXPECT_EQ(settings_menu_item_enabled(m, &items[0]), 1);  // no callback: enabled
    int v = 5;
    EXPECT_EQ(settings_menu_item_value(m, &items[0], &v), 0);
    settings_menu_free(m);
}

// Built-in confirmation: the menu owns a prompt table like the standard
// builder's.
TEST(SettingsMenuConfirm, BuiltInPromptNeedsTwoPressesWithinItsLife) {
    SettingsMenuItem quit = item("S", "quit", SETTINGS_ITEM_ACTION);
    quit.id = "system.quit";
    SettingsMenuItem other = item("S", "other", SETTINGS_ITEM_ACTION);
    other.id = "system.other";
    const SettingsMenuItem items[] = {quit, other};
    Menu t(items, 2);
    // The table holds one prompt per item, in item order. It is allocated on the heap because the
    // menu takes ownership; an array on the stack could not be released with it.
    const char** prompts = static_cast<const char**>(calloc(2, sizeof(const char*)));
    prompts[0] = "Press again to quit";
    prompts[1] = "Press again for other";
    t.m->confirm_texts = prompts;  // freed with the menu
    settings_menu_open(t.m);
    settings_menu_select_category(t.m, 0);

    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_TRUE(t.port.actions.empty());
    EXPECT_STREQ(t.m->notice, "Press again to quit");
    EXPECT_EQ(t.m->notice_frames, 180);
    press(t.m, SETTINGS_INPUT_ACCEPT);
    ASSERT_EQ(t.port.actions.size(), 1u);
    // Running the action clears the pending item, so a third press starts over with the prompt.
    EXPECT_EQ(t.m->pending_confirm, nullptr);

    // The prompt expires after 180 drawn frames; the next press asks again.
    press(t.m, SETTINGS_INPUT_ACCEPT);
    // Each draw takes one frame off the notice. The last argument is the row pitch in bytes: 256
    // pixels of 4 bytes make 1024.
    std::vector<uint32_t> pic(256 * 224);
    for (int f = 0; f < 180; f++) settings_menu_draw(t.m, pic.data(), 256, 224, 1024);
    EXPECT_EQ(t.m->notice_frames, 0);
    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_EQ(t.port.actions.size(), 1u);
    EXPECT_EQ(t.m->notice_frames, 180);

    // Another confirmed item in between restarts the confirmation.
    press(t.m, SETTINGS_INPUT_DOWN);
    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_STREQ(t.m->notice, "Press again for other");
    press(t.m, SETTINGS_INPUT_UP);
    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_EQ(t.port.actions.size(), 1u);
    EXPECT_STREQ(t.m->notice, "Press again to quit");
    // A plain notice cancels the pending press.
    settings_menu_notice(t.m, "Hello");
    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_EQ(t.port.actions.size(), 1u);
    press(t.m, SETTINGS_INPUT_ACCEPT);
    EXPECT_EQ(t.port.actions.size(), 2u);
}

TEST(SettingsMenuConfirm, CallersConfirmBySameId) {
    SettingsMenuItem a = item("S", "a", SETTINGS_ITEM_ACTION), b = item("S", "b", SETTINGS_ITEM_ACTION);
    a.id = nullptr;
    b.id = "";  // a null id and an empty id are the same id
    const SettingsMenuItem items[] = {a, b};
    Menu t(items, 2);
    // A null item is refused and leaves nothing pending. Had it counted as a null id, the next
    // call would already have returned 1.
    EXPECT_EQ(settings_menu_confirm(t.m, nullptr, "x"), 0);
    EXPECT_EQ(settings_menu_confirm(t.m, &items[0], nullptr), 0);
    EXPECT_STREQ(t.m->notice, "Press again to confirm");
    // The comparison uses ids, not addresses: the first item armed the prompt and the second
    // confirms it, because null and "" count as equal.
    EXPECT_EQ(settings_menu_confirm(t.m, &items[1], "x"), 1);
    EXPECT_EQ(t.m->pending_confirm, nullptr);
    // Through a port action, as a Quit item asks.
    t.port.confirm_menu = t.m;
    t.port.confirm_prompt = "Press again to quit";
    settings_menu_select_category(t.m, 0);
    settings_menu_activate(t.m, 1, 1, 0);
    EXPECT_TRUE(t.port.actions.empty());
    EXPECT_STREQ(t.m->notice, "Press again to quit");
    settings_menu_activate(t.m, 1, 1, 0);
    EXPECT_EQ(t.port.actions.size(), 1u);
    EXPECT_STREQ(t.m->notice, "Done");
    // An expired prompt does not count.
    EXPECT_EQ(settings_menu_confirm(t.m, &items[0], "again"), 0);
    // Setting the counter to 0 stands for expiry without drawing. The same item is still asked
    // for, so a matching id alone is not enough: the prompt has to be running as well.
    t.m->notice_frames = 0;
    EXPECT_EQ(settings_menu_confirm(t.m, &items[0], "again"), 0);
}

TEST(SettingsMenuNotice, CutToItsBufferAndTimed) {
    const SettingsMenuItem items[] = {item("A", "a")};
    Menu t(items, 1);
    std::string longer(60, 'n');
    settings_menu_notice(t.m, longer.c_str());
    // The notice buffer holds 48 bytes, 47 characters and the terminator.
    EXPECT_EQ(strlen(t.m->notice), 47u);
    EXPECT_EQ(t.m->notice_frames, 180);
    // Set by hand to show that a new notice also clears the part of a frame left from the one
    // before.
    t.m->notice_fraction = 0.5f;
    settings_menu_notice(t.m, nullptr);
    EXPECT_STREQ(t.m->notice, "");
    EXPECT_EQ(t.m->notice_frames, 0);
    EXPECT_EQ(t.m->notice_fraction, 0.0f);
    // Closing drops a pending confirmation with its prompt and the edit.
    settings_menu_open(t.m);
    settings_menu_confirm(t.m, &items[0], "sure?");
    // Set directly because this menu has no text item that could start an edit.
    t.m->editing_text = 1;
    settings_menu_close(t.m);
    EXPECT_EQ(t.m->pending_confirm, nullptr);
    EXPECT_EQ(t.m->notice_frames, 0);
    EXPECT_STREQ(t.m->notice, "");
    EXPECT_EQ(t.m->editing_text, 0);
}

TEST(SettingsMenuText, EditStartsFromTheSourceAndCommitSaves) {
    SettingsMenuItem name = item("A", "name", SETTINGS_ITEM_TEXT);
    const SettingsMenuItem items[] = {name};
    Menu t(items, 1);
    settings_menu_open(t.m);
    settings_menu_select_category(t.m, 0);
    t.port.text = std::string(200, 'q');  // longer than the edit buffer
    settings_menu_activate(t.m, 1, 1, 0);
    EXPECT_EQ(t.m->editing_text, 1);
    EXPECT_EQ(settings_menu_is_editing_text(t.m), 1);
    // The edit buffer holds 127 characters and a terminator, so the 200 from the source are cut.
    EXPECT_EQ(strlen(t.m->edit_text), 127u);
    t.port.text_fails = true;
    settings_menu_activate(t.m, 1, 1, 0);
    EXPECT_STREQ(t.m->edit_text, "");  // a failing source leaves nothing behind
    // Left uninitialised on purpose: even when the source fails, the call must write an empty
    // string to the caller's buffer.
    char buf[4];
    settings_menu_item_text(t.m, &items[0], buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(settings_menu_commit_text(t.m, &items[0], "new"), 0);
    t.port.text_fails = false;
    settings_menu_item_text(t.m, &items[0], buf, sizeof buf);
    EXPECT_STREQ(buf, "qqq");  // cut to the caller's buffer
    EXPECT_EQ(settings_menu_commit_text(t.m, &items[0], nullptr), 0);
    EXPECT_EQ(settings_menu_commit_text(t.m, &items[0], "new"), 1);
    // Only the successful commit is recorded; the failed one and the one with null text left
    // nothing in the list. Success is then announced and reported like a stored value.
    EXPECT_EQ(t.port.commits, std::vector<std::string>{"new"});
    EXPECT_STREQ(t.m->notice, "Saved");
    EXPECT_EQ(t.m->notice_frames, 90);
    EXPECT_EQ(t.port.changed_calls, 1);
    settings_menu_close(t.m);
    EXPECT_EQ(settings_menu_is_editing_text(t.m), 0);
}

TEST(SettingsMenuLimits, NoNinthFolderAndNoPathPast191) {
    const SettingsMenuItem items[] = {item("C/1/2/3/4/5/6/7/8/9", "deep")};
    Menu t(items, 1);
    settings_menu_select_category(t.m, 0);
    // Each page holds a single folder row, so row 0 leads one level down every time. The category
    // C is not part of the path and does not count towards the depth.
    for (int level = 1; level <= 8; level++) {
        ASSERT_EQ(settings_menu_enter_folder(t.m, 0), 1) << level;
        EXPECT_EQ(t.m->depth, static_cast<size_t>(level));
    }
    EXPECT_STREQ(t.m->path, "1/2/3/4/5/6/7/8");
    EXPECT_EQ(settings_menu_enter_folder(t.m, 0), 0);
    settings_menu_activate(t.m, 1, 1, 0);  // accept refuses the ninth as well
    EXPECT_EQ(t.m->depth, 8u);
    EXPECT_STREQ(t.m->path, "1/2/3/4/5/6/7/8");
    // Going up returns 0 once the category page is reached, which ends the loop with an empty
    // path.
    while (settings_menu_folder_up(t.m)) {}
    EXPECT_EQ(t.m->depth, 0u);
    EXPECT_STREQ(t.m->path, "");

    // 95 + 1 + 95 = 191 fits; a further folder would not.
    std::string a(95, 'a'), b(95, 'b');
    // The extra /c/d gives the second folder a real row c to enter. With a depth of only 2, the
    // refusal can only come from the length, and it leaves path and depth as they were.
    std::string long_path = "C/" + a + "/" + b + "/c/d";
    const SettingsMenuItem longer[] = {item(long_path.c_str(), "far")};
    Menu u(longer, 1);
    settings_menu_select_category(u.m, 0);
    ASSERT_EQ(settings_menu_enter_folder(u.m, 0), 1);
    ASSERT_EQ(settings_menu_enter_folder(u.m, 0), 1);
    EXPECT_EQ(strlen(u.m->path), 191u);
    EXPECT_EQ(settings_menu_enter_folder(u.m, 0), 0);
    EXPECT_EQ(strlen(u.m->path), 191u);
    EXPECT_EQ(u.m->depth, 2u);
}

TEST(SettingsMenuBreadcrumb, SeparatorsAndCap) {
    const SettingsMenuItem items[] = {item("Display/Window/Size", "s")};
    Menu t(items, 1);
    char out[64];
    // The list is still showing, yet the breadcrumb already names the category under the
    // selection.
    settings_menu_breadcrumb(t.m, out, sizeof out);
    EXPECT_STREQ(out, "Display");
    char small[10];
    settings_menu_breadcrumb(t.m, small, sizeof small);
    // A result that is cut ends up four characters shorter than the buffer: 10 bytes give 6
    // characters, although all 7 of Display would fit, and the 4 bytes further down give none.
    EXPECT_STREQ(small, "Displa");
    settings_menu_select_category(t.m, 0);
    settings_menu_enter_folder(t.m, 0);
    settings_menu_enter_folder(t.m, 0);
    settings_menu_breadcrumb(t.m, out, sizeof out);
    EXPECT_STREQ(out, "Display > Window > Size");
    char tiny[4] = {'x', 'x', 'x', 'x'};
    settings_menu_breadcrumb(t.m, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "");
    // There is one category, so index 3 has no name to read. The result is an empty string, not
    // the text of the previous call.
    t.m->category = 3;  // no such category
    settings_menu_breadcrumb(t.m, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST(SettingsMenuLife, RefusalsNullMenusAndStyle) {
    const SettingsMenuItem items[] = {item("A", "a")};
    SettingsMenuDesc d{};
    EXPECT_EQ(settings_menu_create(nullptr), nullptr);
    EXPECT_EQ(settings_menu_create(&d), nullptr);
    d.items = items;
    EXPECT_EQ(settings_menu_create(&d), nullptr);  // a zero count

    // Every operation takes a null menu.
    char buf[8] = "x";
    settings_menu_free(nullptr);
    settings_menu_open(nullptr);
    settings_menu_close(nullptr);
    EXPECT_EQ(settings_menu_is_open(nullptr), 0);
    EXPECT_EQ(settings_menu_input(nullptr, 0, 1, 0), 0);
    settings_menu_activate(nullptr, 1, 1, 0);
    EXPECT_EQ(settings_menu_row_count(nullptr), 0u);
    EXPECT_EQ(settings_menu_row(nullptr, 0, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(settings_menu_enter_folder(nullptr, 0), 0);
    EXPECT_EQ(settings_menu_folder_up(nullptr), 0);
    settings_menu_breadcrumb(nullptr, buf, sizeof buf);
    settings_menu_select_category(nullptr, 0);
    settings_menu_show_categories(nullptr);
    EXPECT_EQ(settings_menu_item_enabled(nullptr, &items[0]), 0);
    EXPECT_EQ(settings_menu_item_value(nullptr, &items[0], nullptr), 0);
    settings_menu_item_text(nullptr, &items[0], buf, sizeof buf);
    EXPECT_EQ(settings_menu_commit_text(nullptr, &items[0], "t"), 0);
    EXPECT_EQ(settings_menu_is_editing_text(nullptr), 0);
    settings_menu_set_style(nullptr, 0, 0);
    settings_menu_notice(nullptr, "n");
    EXPECT_EQ(settings_menu_confirm(nullptr, &items[0], "p"), 0);
    settings_menu_set_overlay(nullptr, "t", "b");
    EXPECT_EQ(settings_menu_has_overlay(nullptr), 0);
    EXPECT_EQ(settings_menu_category_item_count(nullptr, 0), 0u);
    EXPECT_EQ(settings_menu_category_item(nullptr, 0, 0), nullptr);
    settings_menu_draw(nullptr, nullptr, 0, 0, 0);
    settings_menu_draw_overlay(nullptr, nullptr, 0, 0, 0, 1);

    Menu t(items, 1);
    EXPECT_FLOAT_EQ(t.m->dim, 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(t.m->opacity, 1.0f);
    // Both values are clamped to the range 0 to 1, so -0.5 becomes 0 and 3 becomes 1.
    settings_menu_set_style(t.m, -0.5f, 3.0f);
    EXPECT_EQ(t.m->dim, 0.0f);
    EXPECT_EQ(t.m->opacity, 1.0f);
    // A null title with an empty body counts as no overlay. Body text alone is enough to make one,
    // and it is cut to 319 characters.
    settings_menu_set_overlay(t.m, nullptr, "");
    EXPECT_EQ(settings_menu_has_overlay(t.m), 0);
    std::string body(400, 'b');
    settings_menu_set_overlay(t.m, nullptr, body.c_str());
    EXPECT_EQ(settings_menu_has_overlay(t.m), 1);
    EXPECT_EQ(strlen(t.m->overlay_body), 319u);
    // Freeing an open menu tells the port it closed.
    settings_menu_open(t.m);
    settings_menu_free(t.m);
    // Clearing the pointer keeps the destructor from freeing the menu twice; it then passes null,
    // which settings_menu_free accepts.
    t.m = nullptr;
    EXPECT_EQ(t.port.open_events, (std::vector<int>{1, 0}));
}
