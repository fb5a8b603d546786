// config.ini: which keys reach the settings block, and which changes are
// written back.
#include <cstring>
#include <string>

#include "launcher/launcher_descriptor.h"
#include "launcher/launcher_settings.h"
#include "launcher_test_util.h"

namespace {

// Checks both directions between config.ini and the settings block. Loading is table driven: each
// case loads a text over baseline() and must equal a second baseline with just the expected fields
// changed. Saving compares the live settings with a snapshot and must touch the lines of changed
// fields only, leaving the rest of the file as it was. The Gate bits choose which optional keys
// the descriptor offers, and set_gates() turns them into its fields.
enum Gate : uint32_t {
    G_SHADER = 1, G_ASPECT = 2, G_BLEND = 4, G_VSYNC = 8, G_RENDERER = 16, G_MSU1 = 32, G_RUNAHEAD = 64, G_REWIND = 128,
    G_ALL = 255,
};

// Several fields start at values that are neither zero nor what the cases load, so both a wrongly
// cleared field and a missed load show up. A volume of 50 after loading, for example, means that
// no Volume line was accepted.
LauncherSettings baseline() {
    LauncherSettings s{};
    s.window_scale = 2;
    s.audio_freq = 48000;
    s.volume = 50;
    s.vsync_mode = 1;
    s.rewind_depth = 100;
    s.rewind_interval = 4;
    s.input_source[0] = 1;
    return s;
}

// expect is a plain function pointer, so the lambdas in the table cannot capture anything; they
// edit the baseline they are given.
struct LoadCase {
    const char* why;
    std::string text;
    uint32_t gates;
    void (*expect)(LauncherSettings&);  // what changes from the baseline
};

// For lines that must be refused or ignored: the settings have to stay equal to the baseline.
void nothing(LauncherSettings&) {}

// A literal with NUL bytes in it, whole.
#define BYTES(lit) std::string(lit, sizeof(lit) - 1)

// The 2047-character line adds up as 7 for "Volume=", 2033 spaces, the digit and 6 spaces. A GUID
// field holds 40 bytes, so 39 characters and the terminator fit, while 40 are refused whole
// instead of cut. In the NUL cases the literal "4\0" "5" is split so that the 5 does not become
// part of the octal escape.
const LoadCase k_loads[] = {
    {"case of section and key does not matter", "[graphics]\nwindowscale = 3\n", 0,
     [](LauncherSettings& s) { s.window_scale = 3; }},
    {"9 is outside 1..8", "[Graphics]\nWindowScale=9\n", 0, nothing},
    {"a semicolon comment after a number", "[Graphics]\nWindowScale=3 ; bigger\n", 0,
     [](LauncherSettings& s) { s.window_scale = 3; }},
    {"3x is not a number", "[Graphics]\nWindowScale=3x\n", 0, nothing},
    {"a shader path keeps its hash sign", "[Graphics]\nShader = shaders/crt#2.glslp # mine\n", G_SHADER,
     [](LauncherSettings& s) { std::strcpy(s.shader_path, "shaders/crt#2.glslp # mine"); }},
    {"adaptive VSync", "[Graphics]\nVSync=adaptive\n", G_VSYNC, [](LauncherSettings& s) { s.vsync_mode = 3; }},
    {"VSync false is mode 2", "[Graphics]\nVSync=FALSE\n", G_VSYNC, [](LauncherSettings& s) { s.vsync_mode = 2; }},
    {"off is not a VSync word", "[Graphics]\nVSync=off\n", G_VSYNC, nothing},
    {"SquarePixels with the aspect key offered", "[Graphics]\nDisplayAspect=SquarePixels\n", G_ASPECT,
     [](LauncherSettings& s) { s.display_aspect = 1; }},
    {"SquarePixels without it", "[Graphics]\nDisplayAspect=SquarePixels\n", G_ALL & ~G_ASPECT, nothing},
    {"Msu1Dir in a port without MSU-1", "[Sound]\nMsu1Dir=/music\nMsu1Enabled=true\n", G_ALL & ~G_MSU1, nothing},
    {"Msu1 keys with MSU-1", "[Sound]\nMsu1Dir=/music\nMsu1Enabled=true\n", G_MSU1,
     [](LauncherSettings& s) {
         // One gate covers both keys; the case before this one loads the same text with that gate
         // closed and expects no change.
         std::strcpy(s.msu1_dir, "/music");
         s.msu1_enabled = 1;
     }},
    {"a 3000-character line is skipped, the next is read",
     "[Sound]\nVolume=" + std::string(3000, '7') + "\nAudioFreq=32000\n", 0,
     [](LauncherSettings& s) { s.audio_freq = 32000; }},
    {"a 2047-character line is still read", "[Sound]\nVolume=" + std::string(2040 - 7, ' ') + "7" + std::string(6, ' ') + "\n", 0,
     [](LauncherSettings& s) { s.volume = 7; }},
    {"unknown keys and sections", "[Sound]\nLoudness=3\n[Extra]\nVolume=3\n", 0, nothing},
    {"keys before any section", "Volume=3\n[Sound]\n", 0, nothing},
    {"a header without its bracket ends the section", "[Sound]\n[Broken\nVolume=3\n", 0, nothing},
    {"a plus sign", "[Sound]\nVolume=+7\n", 0, [](LauncherSettings& s) { s.volume = 7; }},
    {"a minus sign out of range", "[Graphics]\nFullscreen=-1\n", 0, nothing},
    {"overflow", "[Sound]\nAudioFreq=99999999999\n", 0, nothing},
    {"overflow past 64 bits", "[Sound]\nAudioFreq=99999999999999999999999\n", 0, nothing},
    {"trailing text", "[Sound]\nVolume=7 dB\n", 0, nothing},
    {"NUL inside a number", BYTES("[Sound]\nVolume=4\0" "5\n"), 0, nothing},
    {"NUL inside a text", BYTES("[Controller]\nGuidP1=ab\0cd\n"), 0, nothing},
    {"NUL inside a key", BYTES("[Sound]\nVol\0ume=4\n"), 0, nothing},
    {"CR-only line ends make one line", "[Sound]\rVolume=7\rAudioFreq=32000\r", 0, nothing},
    {"CR LF line ends", "[Sound]\r\nVolume=7\r\n", 0, [](LauncherSettings& s) { s.volume = 7; }},
    {"closed gates pass every gated row", "[Graphics]\nShader=a\nFrameBlend=1\nVSync=3\nRenderer=gl\n"
     "[General]\nRunAhead=2\n[Rewind]\nEnabled=1\nDepth=5\n", 0, nothing},
    {"3 is not a VSync word", "[Graphics]\nVSync=3\n", G_VSYNC, nothing},
    {"open gates take them", "[Graphics]\nShader=a\nFrameBlend=1\nVSync=adaptive\nRenderer=gl\n"
     "[General]\nRunAhead=2\n[Rewind]\nEnabled=true\nDepth=5\nInterval=60\n", G_ALL,
     [](LauncherSettings& s) {
         // Rewind depth and interval replace the baseline's 100 and 4, so these two also prove
         // that nonzero values are overwritten.
         std::strcpy(s.shader_path, "a");
         s.frame_blend = 1;
         s.vsync_mode = 3;
         std::strcpy(s.renderer, "gl");
         s.run_ahead = 2;
         s.rewind_enabled = 1;
         s.rewind_depth = 5;
         s.rewind_interval = 60;
     }},
    {"output method words", "[Graphics]\nOutputMethod=sdl-software\n", 0,
     [](LauncherSettings& s) { s.output_method = 1; }},
    {"output method numbers are not words", "[Graphics]\nOutputMethod=2\n", 0, nothing},
    {"a boolean as a number", "[Sound]\nEnableAudio=1\n[General]\nSkipLauncher=2\n", 0,
     [](LauncherSettings& s) { s.enable_audio = 1; }},
    {"player two's rows", "[Controller]\nSourceP2=2\nGuidP2=0300abcd\n[GamepadMap]\nDeadzoneP2=15\nDeadzone=101\n", 0,
     [](LauncherSettings& s) {
         // Index 1 is player two. The Deadzone=101 line in the same text must leave no trace, so
         // deadzone[0] stays 0.
         s.input_source[1] = 2;
         std::strcpy(s.pad_guid[1], "0300abcd");
         s.deadzone[1] = 15;
     }},
    {"a GUID of 39 characters fits, 40 does not",
     "[Controller]\nGuidP1=" + std::string(39, 'a') + "\nGuidP2=" + std::string(40, 'b') + "\n", 0,
     [](LauncherSettings& s) { std::memset(s.pad_guid[0], 'a', 39); }},
    {"a later line of the same key wins", "[Sound]\nVolume=3\nVolume=4\n", 0,
     [](LauncherSettings& s) { s.volume = 4; }},
};

class ConfigIniTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        config_ = path("config.ini");
        d_.platform_name = "SUPER NINTENDO";
        // The descriptor keeps a pointer into config_, so config_ must not be reassigned while d_
        // is in use.
        d_.config_path = config_.c_str();
    }
    // Writes all eight gate fields on every call, so a gate opened by one case cannot stay open
    // for the next.
    void set_gates(uint32_t g) {
        d_.shader = (g & G_SHADER) != 0;
        d_.display_aspect = (g & G_ASPECT) != 0;
        d_.frame_blending = (g & G_BLEND) != 0;
        d_.vsync = (g & G_VSYNC) != 0;
        d_.renderer_choice = (g & G_RENDERER) != 0;
        d_.msu1 = (g & G_MSU1) != 0;
        d_.run_ahead = (g & G_RUNAHEAD) != 0;
        d_.rewind = (g & G_REWIND) != 0;
    }

    std::string config_;
    LauncherDescriptor d_{};
};

TEST_F(ConfigIniTest, LoadChangesOnlyTheMatchingField) {
    for (const LoadCase& c : k_loads) {
        SCOPED_TRACE(c.why);
        spit(config_, c.text);
        set_gates(c.gates);
        LauncherSettings got = baseline();
        config_ini_load(&got, &d_);
        LauncherSettings want = baseline();
        c.expect(want);
        // Comparing the whole block catches a write to any field, also one the case does not
        // mention, and stray bytes behind a text's terminator. The two checks after it show actual
        // numbers when those common fields differ.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
        EXPECT_EQ(got.volume, want.volume);
        EXPECT_EQ(got.window_scale, want.window_scale);
    }
}

TEST_F(ConfigIniTest, LoadNeedsTheSnesPlatformAndAFile) {
    spit(config_, "[Sound]\nVolume=7\n");
    LauncherSettings s = baseline();
    // The file is valid here, so a volume still at 50 can only come from the platform name.
    d_.platform_name = "PLAYSTATION";
    config_ini_load(&s, &d_);
    EXPECT_EQ(s.volume, 50);
    // Lower case is accepted, as the last load shows, which leaves the missing file as the sole
    // reason for the next refusal.
    d_.platform_name = "super nintendo";
    const std::string missing = path("missing.ini");
    d_.config_path = missing.c_str();
    config_ini_load(&s, &d_);
    EXPECT_EQ(s.volume, 50);
    // Null settings or a null descriptor must simply return; there is nothing to compare but that
    // the test goes on.
    config_ini_load(nullptr, &d_);
    config_ini_load(&s, nullptr);
    d_.config_path = config_.c_str();
    config_ini_load(&s, &d_);
    EXPECT_EQ(s.volume, 7);
}

TEST_F(ConfigIniTest, SchemaRowsMatchTheirFields) {
    const ConfigIniSchema* t = config_ini_schema();
    // Pins the first and last rows, so a row added or moved at either end shows here.
    EXPECT_STREQ(t[0].key, "WindowScale");
    EXPECT_EQ(t[0].offset, offsetof(LauncherSettings, window_scale));
    EXPECT_STREQ(t[CONFIG_INI_ROWS - 1].key, "GuidP2");
    // pad_guid is an array of 40-byte texts, so player two's starts 40 bytes after player one's.
    EXPECT_EQ(t[CONFIG_INI_ROWS - 1].offset, offsetof(LauncherSettings, pad_guid) + 40);
    EXPECT_EQ(t[CONFIG_INI_ROWS - 1].size, 40u);
    // A gate is stored as the byte offset of the descriptor field that has to be set; a row
    // without one carries CONFIG_NO_GATE.
    EXPECT_EQ(t[5].gate, int32_t(offsetof(LauncherDescriptor, shader)));
    EXPECT_EQ(t[0].gate, CONFIG_NO_GATE);
}

// Holds what a careless rewrite would damage: a commented-out key, an unknown key, uneven spacing
// around the equals signs, and a second Volume in a section that does not belong to the settings.
const char k_golden[] =
    "; written by hand\n"
    "[Graphics]\n"
    "WindowScale=2\n"
    "  # Shader = old.glslp\n"
    "Custom = kept\n"
    "\n"
    "[Sound]\n"
    "EnableAudio = 1\n"
    "Volume=50 ; half\n"
    "AudioFreq = 48000\n"
    "\n"
    "[Other]\n"
    "Volume = 99\n";

TEST_F(ConfigIniTest, ChangingOnlyTheVolumeRewritesOnlyThatLine) {
    set_gates(G_ALL);
    spit(config_, k_golden);
    LauncherSettings live = baseline();
    config_ini_load(&live, &d_);
    // The snapshot is what the file said when loaded. Saving writes a field only where live
    // differs from it, so here only the volume counts.
    const LauncherSettings snapshot = live;
    live.volume = 35;
    config_ini_save(&live, &snapshot, &d_);
    std::string want = k_golden;
    // The whole line is replaced, so the "; half" remark goes with the old value, and the new line
    // has spaces around the equals sign. Volume = 99 under [Other] stays.
    want.replace(want.find("Volume=50 ; half"), std::strlen("Volume=50 ; half"), "Volume = 35");
    EXPECT_EQ(slurp(config_), want);
    // Nothing changed: nothing is written, not even the line ends.
    const std::string before = slurp(config_);
    config_ini_save(&live, &live, &d_);
    EXPECT_EQ(slurp(config_), before);
}

TEST_F(ConfigIniTest, SourceChangesSetTheGamepadSwitches) {
    spit(config_, "[Controller]\nSourceP1 = 1\nSourceP2 = 2\n");
    LauncherSettings snapshot = baseline();
    // Makes the snapshot agree with the file, so that both sources count as changed below: player
    // one from 1 to 2, player two from 2 to 0.
    snapshot.input_source[1] = 2;
    LauncherSettings live = snapshot;
    live.input_source[0] = 2;
    live.input_source[1] = 0;
    // A changed source also writes the player's gamepad switch: 2 gives true, 0 gives false. The
    // section for the switches is not in the file yet and is appended after a blank line.
    config_ini_save(&live, &snapshot, &d_);
    EXPECT_EQ(slurp(config_),
              "[Controller]\nSourceP1 = 2\nSourceP2 = 0\n\n[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = false\n");
}

TEST_F(ConfigIniTest, SaveWritesValueWordsAndSkipsWhatMustNotBeWritten) {
    // The shader gate is closed so that the changed shader path below has to be left out, although
    // it differs from the snapshot.
    set_gates(G_ALL & ~G_SHADER);
    const LauncherSettings snapshot = baseline();
    LauncherSettings live = snapshot;
    live.output_method = 2;
    live.display_aspect = 1;
    live.vsync_mode = 2;
    live.enable_audio = 1;
    std::strcpy(live.renderer, "gl\ncore");  // would split the line
    live.audio_freq = 100000;                // outside 8000..96000
    std::strcpy(live.shader_path, "x.glslp");  // gate closed
    std::strcpy(live.pad_guid[0], "0300");
    // No file exists yet, so the expected text is the complete output: just the sections that
    // received a key. Renderer, AudioFreq and Shader are missing from it, and a refused value does
    // not stop the others from being saved.
    config_ini_save(&live, &snapshot, &d_);
    EXPECT_EQ(slurp(config_),
              "[Graphics]\nOutputMethod = OpenGL\nDisplayAspect = 8:7\nVSync = 0\n\n"
              "[Sound]\nEnableAudio = 1\n\n[Controller]\nGuidP1 = 0300\n");
    live = snapshot;
    // Mode 3 is written as a word, the same one that loading turns back into 3. This save goes
    // into the file of the first one, so only the new line is looked for.
    live.vsync_mode = 3;
    config_ini_save(&live, &snapshot, &d_);
    EXPECT_NE(slurp(config_).find("VSync = adaptive\n"), std::string::npos);
}

TEST_F(ConfigIniTest, SaveSkipsUnterminatedTextsAndOtherPlatforms) {
    const LauncherSettings snapshot = baseline();
    LauncherSettings live = snapshot;
    // All 40 bytes are filled, so reading the field as a string would run past its end. As this is
    // the only change, nothing is left to write and no file may appear.
    std::memset(live.pad_guid[0], 'g', sizeof live.pad_guid[0]);  // no terminator
    config_ini_save(&live, &snapshot, &d_);
    EXPECT_FALSE(file_exists(config_));
    live = snapshot;
    live.volume = 10;
    // The volume did change this time, so the absent file is due to the platform alone; the same
    // save goes through once the name is put back.
    d_.platform_name = "NINTENDO 64";
    config_ini_save(&live, &snapshot, &d_);
    EXPECT_FALSE(file_exists(config_));
    d_.platform_name = "SUPER NINTENDO";
    config_ini_save(&live, &snapshot, &d_);
    EXPECT_EQ(slurp(config_), "[Sound]\nVolume = 10\n");
}

}  // namespace
