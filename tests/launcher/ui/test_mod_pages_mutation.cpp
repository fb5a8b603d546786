// Seeded mutation run: a provider whose every record is random bytes and
// whose counts are random (negative, huge, small), drawn by both Mods views
// for many frames with random clicks. Under ASan+UBSan this proves no read
// past a field; the opener proves only web addresses are ever opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "launcher/imgui_harness.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/ui/launcher_pages.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/mod_pages_internal.h"
#include "launcher/ui/setup_wizard.h"

namespace {

// Draws the mod and setup views from a table of callbacks whose counts, records and answers come
// from one seeded generator, for 40 seeds of 36 frames each. The callbacks capture nothing, so the
// generator, byte pools and returned strings they share sit in globals. g_rng points at a
// generator local to one pass of the seed loop, so it has to be set before make_pools or any
// callback runs. Opened addresses collect in g_opened and are checked once a seed's frames are
// done.
std::mt19937* g_rng = nullptr;
std::vector<std::string> g_opened;
// These own the text behind pointers handed to the views: g_error for last_error, the other two
// for the provider table. They must stay unchanged while a frame may still read those pointers.
std::string g_error, g_extension, g_filter;

uint32_t rnd() { return (*g_rng)(); }

// One call in four gives 0 to 11; the others pick from the table of extremes. The last entry is
// INT_MIN, written as a subtraction because 0x80000000 does not fit an int. Each call draws
// afresh, so a count can change between two reads within one frame.
int random_count() {
    static const int counts[] = {-1, 0, 1, 2, 3, 5, 9, 0x7fffffff, -0x7fffffff - 1};
    return rnd() % 4 == 0 ? int(rnd() % 12) : counts[rnd() % (sizeof counts / sizeof counts[0])];
}

// Three pools of bytes made per seed: any byte, letters, and "h" with
// scattered terminators; a record is a slice of one, so it is all random
// bytes, or texts that searches and links can take for words.
constexpr size_t POOL = 1 << 16;
std::vector<uint8_t> g_pools[3];
// Filling the pools once per seed costs one draw per byte; after that a record needs only two
// draws and a copy. The letters pool holds no zero at all, so a text field cut from it has no
// terminator.
void make_pools() {
    for (int k = 0; k < 3; ++k) {
        g_pools[k].resize(POOL);
        for (uint8_t& b : g_pools[k])
            b = k == 0 ? uint8_t(rnd()) : k == 1 ? uint8_t('a' + rnd() % 26) : uint8_t(rnd() % 4 ? 'h' : 0);
    }
}
// The size must be below POOL, as the modulo would otherwise divide by zero or wrap. The largest
// offset is POOL - size - 1, so the slice ends inside the pool.
void fill(void* out, size_t size) {
    const std::vector<uint8_t>& pool = g_pools[rnd() % 3];
    std::memcpy(out, pool.data() + rnd() % (POOL - size), size);
}

// Fails one time in five.
int answer() { return rnd() % 5 != 0; }

// The record is overwritten even when the answer is 0, so a caller that ignores a failure reads
// random bytes. R must be trivially copyable, since the bytes are copied straight over it.
template <class R>
int fill_record(R* out) {
    fill(out, sizeof *out);
    return answer();
}

// The length runs from 0 to max - 1, so max must not be 0. Bytes are 1 to 255, never 0, so c_str()
// shows the whole string, and high bytes can form invalid UTF-8.
std::string random_text(size_t max) {
    std::string s(rnd() % max, 'x');
    for (char& c : s) c = char(1 + rnd() % 255);
    return s;
}

// Reports success without opening anything.
bool record_open(const char* url) {
    g_opened.push_back(url);
    return true;
}

LauncherModProvider random_provider() {
    LauncherModProvider t{};
    t.package_count = [](void*) { return random_count(); };
    t.get_package = [](void*, int, VarnLauncherCModPackage* o) { return fill_record(o); };
    t.get_package_option = [](void*, const char*, int, VarnLauncherCModOption* o) { return fill_record(o); };
    t.get_package_option_choice = [](void*, const char*, const char*, int, VarnLauncherCModChoice* o) {
        return fill_record(o);
    };
    t.package_version_count = [](void*, const char*) { return random_count(); };
    t.get_package_version = [](void*, const char*, int, VarnLauncherCModVersion* o) { return fill_record(o); };
    t.install_package = [](void*, const char*) { return answer(); };
    t.remove_package = [](void*, const char*, const char*) { return answer(); };
    t.set_package_enabled = [](void*, const char*, int) { return answer(); };
    t.select_package_version = [](void*, const char*, const char*) { return answer(); };
    t.set_package_option = [](void*, const char*, const char*, const char*) { return answer(); };
    // Each call replaces g_error, so a pointer from an earlier call may no longer be valid. One
    // call in four returns null.
    t.last_error = [](void*) -> const char* {
        g_error = random_text(400);
        return rnd() % 4 ? g_error.c_str() : nullptr;
    };
    t.feature_count = [](void*) { return random_count(); };
    t.get_feature = [](void*, int, VarnLauncherCModFeature* o) { return fill_record(o); };
    t.get_option = [](void*, const char*, const char*, int, VarnLauncherCModOption* o) { return fill_record(o); };
    t.get_choice = [](void*, const char*, const char*, const char*, int, VarnLauncherCModChoice* o) {
        return fill_record(o);
    };
    t.set_feature_enabled = [](void*, const char*, const char*, int) { return answer(); };
    t.set_option_text = [](void*, const char*, const char*, const char*, const char*) { return answer(); };
    t.conflict_count = [](void*, const char*, const char*) { return random_count(); };
    t.get_conflict = [](void*, const char*, const char*, int, VarnLauncherCModConflict* o) { return fill_record(o); };
    t.resource_count = [](void*, const char*, const char*) { return random_count(); };
    t.get_resource = [](void*, const char*, const char*, int, VarnLauncherCModResource* o) { return fill_record(o); };
    t.pick_resource = [](void*, const char*, const char*, const char*, const char*) { return answer(); };
    return t;
}

// Taking the array by reference gives its real size. Unlike the provider's records, these model
// fields always end in a zero.
template <size_t N>
void random_field(char (&a)[N]) {
    fill(a, N);
    a[N - 1] = 0;
}

// Random flags and texts for every model field the wizard reads.
void randomise_setup(LauncherModel* m) {
    static const char* const platforms[] = {"PlayStation", "ps1", "GBA", "snes", "", "Genesis"};
    static const char* const nouns[] = {"disc image", "", "ROM"};
    m->toolchain_setup = 1;
    m->setup_wizard = uint8_t(rnd() % 4 != 0);
    m->platform_name = platforms[rnd() % 6];
    m->media_noun = rnd() % 4 ? nouns[rnd() % 3] : nullptr;
    m->title = rnd() % 3 ? "Game" : nullptr;
    m->bios_required = uint8_t(rnd() % 2);
    m->bios_ok = uint8_t(rnd() % 2), m->bios_rejected = uint8_t(rnd() % 2), m->bios_needs_rebuild = uint8_t(rnd() % 2);
    m->media_selected = uint8_t(rnd() % 2);
    m->toolchain_step = int32_t(rnd() % 2), m->toolchain_passed = uint8_t(rnd() % 2);
    m->toolchain_state = int32_t(rnd() % 2), m->toolchain_kept = uint8_t(rnd() % 2);
    m->toolchain_auto_download = uint8_t(rnd() % 2);
    m->toolchain_update_checked = uint8_t(rnd() % 2), m->toolchain_update_available = uint8_t(rnd() % 2);
    m->disc_prepare_offered = uint8_t(rnd() % 2), m->prepare_uses_selected_media = uint8_t(rnd() % 2);
    m->media_prepare_required = uint8_t(rnd() % 2), m->generate_rebuilds = uint8_t(rnd() % 2);
    // Gives -1 to 3.
    m->disc_verdict = int32_t(rnd() % 5) - 1;
    // Progress runs from -1.0 (draw 0) to 1.99 (draw 299), so values on both sides of 0 to 1 get
    // drawn.
    m->job_progress = float(rnd() % 300) / 100.0f - 1.0f;
    m->job_display_progress = float(rnd() % 300) / 100.0f - 1.0f;
    random_field(m->settings.bios_path), random_field(m->bios_message), random_field(m->media_path);
    random_field(m->media_check), random_field(m->toolchain_installed), random_field(m->toolchain_latest);
    random_field(m->toolchain_zip), random_field(m->generate_label), random_field(m->generate_text);
    random_field(m->generate_title), random_field(m->job_title), random_field(m->job_message);
    random_field(m->status_line);
}

}  // namespace

TEST(ModPagesMutation, RandomRecordsAndCountsDrawSafely) {
    // A random click may hand the media over, which writes the media path
    // files into the working folder: keep them in a temp one.
    char tmpl[] = "/tmp/zep_mod_mutation_XXXXXX";
    // mkdtemp writes the final name into tmpl and returns that same buffer, so dir is valid for as
    // long as tmpl is.
    const char* dir = mkdtemp(tmpl);
    ASSERT_NE(dir, nullptr);
    const std::string was = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    setenv("VARN_UI_BUILTIN_FILE_PICKER", "1", 1);
    mod_set_url_opener(record_open);
    const LauncherTheme theme = launcher_ui_theme();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // Names the seed in any failure, so the failing pass can be found again.
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        g_rng = &rng;
        make_pools();
        g_opened.clear();
        // The browser state is global; without this a picker left open by one seed would carry
        // into the next.
        browser_state() = BrowserState{};
        ImguiHarness h{ImVec2(1280, 800)};
        std::unique_ptr<LauncherModel> m{new LauncherModel()};
        LauncherModProvider table = random_provider();
        g_extension = random_text(220);
        g_filter = random_text(220);
        table.package_extension = rnd() % 2 ? g_extension.c_str() : nullptr;
        table.package_filter_label = rnd() % 2 ? g_filter.c_str() : nullptr;
        table.hide_dev_features = int32_t(rnd() % 2);
        m->mod_provider = &table;
        // Selections start from -2 to 5, so they may be negative or past the count the provider
        // reports.
        m->mod_feature_selected = int32_t(rnd() % 8) - 2;
        m->mod_package_selected = int32_t(rnd() % 8) - 2;
        std::memset(m->mod_search, 0, sizeof m->mod_search);
        // Fills all but the last byte, the longest search text the field holds; runs of 'a' can
        // also occur in the letters pool.
        if (rnd() % 3 == 0) std::memset(m->mod_search, 'a', sizeof m->mod_search - 1);
        for (int frame = 0; frame < 36; ++frame) {
            // Counts of 2^31-1 with reads that succeed would be slow to draw
            // under the sanitizer without the count limit; this also bounds them.
            if (rnd() % 2) h.click(ImVec2(float(rnd() % 1280), float(rnd() % 800)));
            // Each view keeps four frames in a row: 0 to 3 features, 4 to 7 packages, 8 to 11
            // setup, then features again, three rounds in all.
            const int view = (frame / 4) % 3;
            // The setup fields change only on the first frame of a block, such as frame 8, and
            // then hold, so later frames and clicks meet the same state.
            if (view == 2 && frame % 4 == 0) randomise_setup(m.get());
            // A job that "runs" shows the progress modal; the poll finds none.
            if (view == 2 && frame % 4 == 1) m->job_running = uint8_t(rnd() % 2);
            h.frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1280, 800));
                ImGui::Begin("page");
                if (view == 1)
                    draw_mod_packages(m.get(), theme);
                else if (view == 0)
                    draw_mod_features(m.get(), theme);
                ImGui::End();
                // The modals are drawn after End, outside the page window, which stays empty for
                // this view.
                if (view == 2) {
                    if (m->job_running)
                        draw_setup_progress_modal(m.get(), theme);
                    else
                        draw_setup_wizard_modal(m.get(), theme);
                }
            });
            if (browser_state().open) picker_deliver_result(rnd() % 2 ? "/tmp/x" : nullptr);
            // A status built from unterminated record text must still leave the buffer's last byte
            // zero.
            ASSERT_EQ(m->mod_status[sizeof m->mod_status - 1], 0);
        }
        for (const std::string& url : g_opened) EXPECT_TRUE(mod_url_is_web(url.c_str())) << url;
        EXPECT_TRUE(h.checks().empty());
    }
    // The generator it pointed to went out of scope with the loop.
    g_rng = nullptr;
    browser_state() = BrowserState{};
    mod_set_url_opener(nullptr);
    // Leave the temp folder before deleting it. The error_code form keeps a failed delete from
    // throwing.
    std::filesystem::current_path(was);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
