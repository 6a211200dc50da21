// Option values against the ini file they write, and the options screen through the real
// dialog: a round trip that changes only the value moved, edits of every page applied, the
// title of the page shown, one-frame slider clicks, the key list's rebinding and wheel, Reset,
// the detail switch, the control type switch, the network boxes' corrections and the
// resolution change.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Input.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "game/InputConfig.h"
#include "game/ProfileActions.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "screens/OptionScreen.h"
#include "screens/Options.h"
#include "screens/ScreenFactories.h"
#include "tests/screens/ScreenTestKit.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/TextInput.h"

namespace {

using screentest::ScreenFixture;

// Gives a test its own ini file in a temporary folder and puts counting stubs in place of the
// options hooks. The counters are static because the stubs capture nothing and so could not reach
// a member of one object; the constructor zeroes them, so the counts start afresh with each new
// world.
struct OptionsWorld {
    OptionsWorld() : dir("options") {
        ini = (dir.Path() / "cfg.ini").string();
        g_OptionsManager.SetIniPath(ini.c_str());
        // Values cached by earlier tests of this process came from their own files.
        g_OptionsManager.ForgetValues();
        // Default hooks go in first, so a hook that is not replaced below is back at its default
        // even if an earlier test had set it.
        g_OptionsHooks = SOptionsHooks{};
        s_resets = s_purges = 0;
        g_OptionsHooks.pfnMaxAnisotropy = [] { return 16u; };
        g_OptionsHooks.pfnResetDevice = [](int, int) { ++s_resets; };
        g_OptionsHooks.pfnPurgeTextures = [] { ++s_purges; };
        // The list repeats 1024x768 and includes 640x480 on purpose: the resolution test expects
        // just 800x600 and 1024x768 to come out of it.
        g_OptionsHooks.pfnDisplayModes = [](std::vector<std::pair<int, int>>& out) {
            out = {{640, 480}, {800, 600}, {1024, 768}, {1024, 768}};
        };
    }
    ~OptionsWorld() { g_OptionsHooks = SOptionsHooks{}; }
    // The value in the file (-99: absent).
    int Read(const char* key, const char* section = "CONFIG") const {
        // Reads the file through the profile API and not through g_OptionsManager, so a value that
        // the manager holds in memory but did not write out shows up as a mismatch. The -99 is
        // distinct from the -1 that SOptions reports for an absent port.
        return static_cast<int>(GetPrivateProfileIntA(section, key, -99, platform::ToWinPath(ini).c_str()));
    }
    // Goes through the manager, so that what it holds and what the file says agree before a screen
    // or SOptions reads the value.
    void Write(const char* key, int value) { g_OptionsManager.SetInt(key, value, "CONFIG"); }

    testsupport::TempDir dir;
    std::string ini;
    static inline int s_resets = 0, s_purges = 0;
};

// With bUseDetail off, Set(1) spreads the single overall level over the separate detail keys and
// also stores the level itself. The 16 for Anisotropy is the figure given by the pfnMaxAnisotropy
// stub, so another stub value would need another row.
TEST(OptionValues, OverallLevelNineWritesItsDetailAndTheDeviceMaximum) {
    OptionsWorld w;
    SOptions o;
    o.video.iOverall = 9;
    o.video.bUseDetail = false;
    o.Set(1);
    const struct {
        const char* key;
        int value;
    } rows[] = {{"VisibleRadius", 512}, {"TextureQuality", 0}, {"Reflection", 2},  {"Bloom", 1},
                {"MotionBlur", 1},      {"HeatEffect", 1},     {"CollisionEffect", 1}, {"ScreenAA", 8},
                {"Anisotropy", 16},     {"Filtering", 2},      {"OverallGraphic", 9}, {"UseDetailVideo", 0}};
    for (const auto& r : rows) EXPECT_EQ(w.Read(r.key), r.value) << r.key;
    // Going down on the same object shows that the keys of level 9 are overwritten and not just
    // filled in when absent: VisibleRadius falls from 512 to 128, while TextureQuality rises from
    // 0 to 4, since its larger numbers mean less detail.
    o.video.iOverall = 0;
    o.Set(1);
    EXPECT_EQ(w.Read("Filtering"), 1);
    EXPECT_EQ(w.Read("VisibleRadius"), 128);
    EXPECT_EQ(w.Read("TextureQuality"), 4);
}

// The distance and texture levels reach the engine's copies at once: a purge reloads the
// textures at the new level, and the next race takes the new view range.
TEST(OptionValues, DistanceAndTextureLevelsActWithoutARestart) {
    OptionsWorld w;
    // g_EngineOptions is shared by the whole process and Set changes it, so it is copied here and
    // put back after the loop.
    const SEngineOptions saved = g_EngineOptions;
    // The levels go up and then down, so the radius has to change at every row and a stale copy
    // would be noticed. The two scales do not move in step: quality is already 0 at level 5, while
    // the radius still grows from 384 to 512 by level 9.
    const struct {
        int overall, radius, quality;
    } rows[] = {{0, 128, 4}, {9, 512, 0}, {5, 384, 0}, {1, 256, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.overall);
        SOptions o;
        o.video.bUseDetail = false;
        o.video.iOverall = r.overall;
        o.Set(1);
        EXPECT_EQ(g_EngineOptions.iVisibleRadius, r.radius);
        EXPECT_EQ(g_EngineOptions.iTextureQuality, r.quality);
    }
    g_EngineOptions = saved;
}

// The file's units differ from the fields'. A radius of 384 reads back as distance step 2, 10
// sound sources become 10 x 0.78125 = 7.8125 on a scale where 128 is 100, and a fade of 40 percent
// becomes 0.4. One Get(0) fills video, sound, network and game fields together.
TEST(OptionValues, ReadBackConversionsAndAbsentKeys) {
    OptionsWorld w;
    w.Write("VisibleRadius", 384);
    w.Write("TextureQuality", 2);
    w.Write("MaxSoundSources", 10);
    w.Write("PlayerFade", 40);
    SOptions o;
    o.Get(0);
    EXPECT_EQ(o.video.iDistance, 2);
    EXPECT_EQ(o.video.iTexture, 1);
    EXPECT_FLOAT_EQ(o.fSoundSources, 7.8125f);
    EXPECT_FLOAT_EQ(o.fPlayerFade, 0.4f);
    EXPECT_EQ(o.iPort, -1);
    EXPECT_EQ(o.sHost, "");
    EXPECT_FALSE(o.game[2]);  // an absent flag is off
}

TEST(OptionValues, OnlySizeAntialiasingAndPostEffectsResetTheDeviceAndOnlyTexturesPurge) {
    const struct {
        const char* change;
        int resets, purges;
    } rows[] = {{"collision", 0, 0}, {"reflection", 0, 0}, {"distance", 0, 0}, {"antialiasing", 1, 0},
                {"bloom", 1, 0},     {"width", 1, 0},      {"texture", 0, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.change);
        // A new world per row brings an empty ini file and zeroed counters, so one row's resets
        // cannot be counted in the next.
        OptionsWorld w;
        SOptions o;
        // The current values are read first so that the Set below sees a single difference. Detail
        // mode is then switched on so that the separate fields count; otherwise the overall level
        // would decide them.
        o.Get(1);
        o.video.bUseDetail = true;
        const std::string c = r.change;
        if (c == "collision") o.video.bCollision = !o.video.bCollision;
        if (c == "reflection") o.video.iReflection = 2;
        if (c == "distance") o.video.iDistance = 3;
        if (c == "antialiasing") o.video.iAntialiasing = 4;
        if (c == "bloom") o.video.bBloom = !o.video.bBloom;
        if (c == "width") o.video.iScreenWidth = 800;
        // Picks a texture level that differs from the one just read, because setting the same
        // level again would cause no purge and the row would prove nothing.
        if (c == "texture") o.video.iTexture = o.video.iTexture == 2 ? 1 : 2;
        o.Set(1);
        EXPECT_EQ(OptionsWorld::s_resets, r.resets);
        EXPECT_EQ(OptionsWorld::s_purges, r.purges);
        // The first Set has to remember what it applied: a row that reset the device once must
        // still show 1 here, not 2.
        o.Set(1);  // nothing changed since
        EXPECT_EQ(OptionsWorld::s_resets, r.resets);
        EXPECT_EQ(OptionsWorld::s_purges, r.purges);
    }
}

// Blank text takes the fallback, and the fallback is clamped as well: with 1 to 65535 and a
// fallback of 0 the result is 1. The twenty-digit number is too large even for 64 bits, so it has
// to end at the upper limit and not wrap round.
TEST(OptionValues, TypedNumbersAreClampedWithoutOverflow) {
    const struct {
        const char* text;
        int low, high, empty, expected;
    } rows[] = {{"", 1, 64, 5, 5},           {"0", 1, 64, 5, 1},         {"64", 1, 64, 5, 64},
                {"65", 1, 64, 5, 64},        {"99999999999999999999", 1, 65535, 0, 65535},
                {"8080", 1, 65535, 0, 8080}, {"", 1, 65535, 0, 1}};
    for (const auto& r : rows) EXPECT_EQ(ParseOptionNumber(r.text, r.low, r.high, r.empty), r.expected) << r.text;
}

// ------------------------------------------------------------------------------ the screen

COptionScreen* Options(ScreenFixture& f) { return dynamic_cast<COptionScreen*>(f.Screen()); }

// Registers the screen's factory but does not open it. Tests write their ini values between
// building this and calling Open, because the controls take their starting values from the file on
// opening.
struct OptionScreenFixture {
    OptionScreenFixture() { f.slots.Add("IGUID_COptionScreenUI", CreateOptionScreen); }
    ScreenFixture f;
    OptionsWorld w;
};

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
// Pages count from 1 and carousel items from 0, so page 2 is item 1.
POINT PageItem(COptionScreen* s, int page) { return Centre(s->m_pCarousel->GetItem(page - 1)->m_Rect); }
constexpr POINT kApply{800, 718};  // the Apply button at 1024 x 768

// Returns the whole file, so a comparison also notices added keys, changed order and altered
// sections that reading single keys would miss. A file that cannot be opened gives an empty
// string.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OptionScreen, SoundSlidersLeftAloneKeepTheirValuesAndAMovedOneWritesItsOwn) {
    // Counts read back as count x 0.78125 and shown truncated; volumes as percent x 0.01f, a hair
    // below the percent for 29 and 57.
    const struct {
        // A moveTo of -1 leaves the slider alone. 16 sources are 12.5 on the slider's scale and
        // show as 12; turning that 12 back into a count gives 15.36, so an untouched slider must
        // not be written from its shown value. Moved to 50, it gives 50 / 0.78125 = 64.
        int sources, shown, moveTo, written;
    } rows[] = {{10, 7, -1, 10}, {16, 12, -1, 16}, {128, 100, -1, 128}, {16, 12, 50, 64}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sources);
        OptionScreenFixture x;
        x.w.Write("MaxSoundSources", r.sources);
        x.w.Write("SoundVolume", 29);
        x.w.Write("PlayerFade", 57);
        x.f.Open("IGUID_COptionScreenUI");
        COptionScreen* s = Options(x.f);
        EXPECT_EQ(s->m_pSoundCount->GetValue(), r.shown);
        // Cutting off the fraction, as the source count does, would show 28 and 56 here, so the
        // volumes have to be rounded.
        EXPECT_EQ(s->m_pSoundVolume->GetValue(), 29);
        EXPECT_EQ(s->m_pEngineVolume->GetValue(), 57);
        // Commands are sent straight to the screen, without the mouse: 18004 shows the sound page
        // and 10102 applies.
        s->OnCommand(18004, 0);
        if (r.moveTo >= 0) s->m_pSoundCount->SetPos(r.moveTo);
        s->OnCommand(10102, 0);
        EXPECT_EQ(x.w.Read("MaxSoundSources"), r.written);
        EXPECT_EQ(x.w.Read("SoundVolume"), 29);
        EXPECT_EQ(x.w.Read("PlayerFade"), 57);
    }
}

TEST(OptionScreen, RoundTripThroughTheScreenChangesOnlyTheValueMoved) {
    OptionScreenFixture x;
    const std::pair<const char*, int> keys[] = {
        {"MusicVolume", 70}, {"SoundVolume", 29}, {"PlayerFade", 57},  {"MaxSoundSources", 16},
        {"HardwareSounds", 0}, {"UseUserMusic", 0}, {"ScreenWidth", 1024}, {"ScreenHeight", 768}};
    for (const auto& k : keys) x.w.Write(k.first, k.second);
    // Taken before the screen opens, so a write made merely by opening it or changing page would
    // also break the comparison at the end.
    const std::string before = FileText(x.w.ini);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    const POINT sound = PageItem(s, 2);
    x.f.Click(sound.x, sound.y);
    ASSERT_EQ(s->m_iPage, 2);
    const RECT music = s->m_pMusicVolume->m_Rect;
    x.f.Click(music.left + 1, (music.top + music.bottom) / 2);  // the slider's low end
    EXPECT_EQ(s->m_pMusicVolume->GetValue(), 0);
    x.f.Click(kApply.x, kApply.y);
    std::string expected = before;
    const std::string from = "MusicVolume=70", to = "MusicVolume=0";
    ASSERT_NE(expected.find(from), std::string::npos);
    // The expected file is the old text with this one value replaced. 29, 57 and 16 are among the
    // other values because they are the ones that a careless conversion through a slider would
    // shift.
    expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(FileText(x.w.ini), expected);
}

TEST(OptionScreen, ApplyTakesTheEditsOfEveryPageAndWritesNoUntouchedPage) {
    OptionScreenFixture x;
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    s->OnCommand(18004, 0);  // sound
    s->m_pSoundVolume->SetPos(30);
    // The page changes with no Apply between, so the volume of 30 has to be kept by the screen
    // while the game page is shown.
    s->OnCommand(18007, 0);  // game
    s->m_pGame[2]->m_bOn = true;
    s->OnCommand(10102, 0);
    EXPECT_EQ(x.w.Read("DrawMap"), 1);
    EXPECT_EQ(x.w.Read("SoundVolume"), 30);
    EXPECT_EQ(x.w.Read("Port", "NET"), -99);  // the network page was not edited
    EXPECT_EQ(x.w.Read("ScreenWidth"), -99);  // nor the video page
    // Applied edits are not applied again: a value changed behind the screen stays.
    x.w.Write("SoundVolume", 44);
    s->OnCommand(10102, 0);
    EXPECT_EQ(x.w.Read("SoundVolume"), 44);
}

TEST(OptionScreen, TheTitleNamesThePageShownAndOneFrameClicksLeaveNoCapture) {
    OptionScreenFixture x;
    x.w.Write("SoundVolume", 80);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    const char* captions[] = {"INT_OPTIONS_SEL_VIDEO", "INT_OPTIONS_SEL_SOUND", "INT_OPTIONS_SEL_CONTROLS",
                              "INT_OPTIONS_SEL_NETWORK", "INT_OPTIONS_SEL_GAME"};
    // The order visits all five pages, steps back from the last to the first, and ends on the
    // sound page, whose volume slider is used below.
    for (int page : {2, 3, 4, 5, 1, 2}) {
        SCOPED_TRACE(page);
        const POINT p = PageItem(s, page);
        x.f.Tap(p.x, p.y);  // the item's command comes before the carousel moves its selection
        EXPECT_EQ(s->m_iPage, page);
        EXPECT_STREQ(s->m_pPageTitle->GetText().c_str(), captions[page - 1]);
        EXPECT_EQ(s->m_pCarousel->GetCurSelect(), page - 1);
    }
    // A one-frame click on a slider moves it and lets the mouse go.
    const RECT volume = s->m_pSoundVolume->m_Rect;
    x.f.Tap(volume.left + 1, (volume.top + volume.bottom) / 2);
    EXPECT_EQ(s->m_pSoundVolume->GetValue(), 0);
    // The capture is checked a frame later, once the screen has had a step in which to handle the
    // release.
    x.f.Wait(1);
    EXPECT_EQ(s->m_bCapture, 0);
    x.f.Click(kApply.x, kApply.y);  // the screen still answers
    EXPECT_EQ(x.w.Read("SoundVolume"), 0);
}

// The game's own hooks: the rebinding reaches the input bindings that the race reads.
TEST(OptionScreen, ARebindAPageChangeAndApplyReachTheNextRaceInputStep) {
    OptionScreenFixture x;
    // This test works on the process-wide input configuration, so both Fire keys of scheme 0 and
    // the control type are kept here and restored at the end.
    const int fire[2] = {g_InputConfig.GetKey(0, IA_FIRE, false), g_InputConfig.GetKey(0, IA_FIRE, true)};
    const int scheme = g_InputConfig.m_iControlType;
    const std::string bindings = (x.w.dir.Path() / "bindings.ini").string();
    // Saving and loading at once keeps the bindings as they are while moving to a file in the
    // temporary folder. The Load further down reads that same file and expects to find what Apply
    // saved.
    g_InputConfig.Save(bindings.c_str());
    g_InputConfig.Load(bindings.c_str());
    g_InputConfig.m_iControlType = 0;
    // Has to follow the fixture, whose constructor resets the hooks and installs the counting
    // stubs; these replace them with the game's own.
    InstallOptionsHooks();
    SetUIKeyNameHook([](int code) -> const char* { return code == 33 ? "F" : "KEY"; });
    // The key names the bindings file is written with; the table as it was comes back after.
    std::string names = std::to_string(GetDICodeCount());
    for (int i = 0; i < GetDICodeCount(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "%x", GetDICodes()[i].iCode);
        names += std::string(" k ") + hex + " " + GetDICodes()[i].szName;
    }
    // Codes are hexadecimal here, so 21 is key 33, the one pressed later, and 1d is 29.
    const std::string fewNames = "2 k 21 F k 1d LCTRL";
    ASSERT_TRUE(ParseDICodes(fewNames.data(), fewNames.size()));
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    const POINT controls = PageItem(s, 3);
    x.f.Click(controls.x, controls.y);
    ASSERT_EQ(s->m_iPage, 3);
    // Scrolled by the wheel and back, then the Fire row (entry 5) chosen, Enter, F (33).
    const RECT list = s->m_pKeys->m_Rect;
    x.f.Wheel(list.left + 20, list.top + 20, -120.0f);
    EXPECT_EQ(s->m_pKeys->GetFirstShown(), 1);
    x.f.Wheel(list.left + 20, list.top + 20, 120.0f);
    EXPECT_EQ(s->m_pKeys->GetFirstShown(), 0);
    // Rows are 27 pixels high, so entry 5 begins 135 pixels down and 148 is its middle. This holds
    // only while the list is scrolled to the top, which is why the wheel was turned back first.
    x.f.Click(list.left + 20, list.top + 5 * 27 + 13);
    x.f.Key(28);
    x.f.Key(33);
    EXPECT_EQ(s->m_pKeys->GetBinding(5).first, 33);
    // Leaves the controls page before Apply, so the new binding has to survive the page change and
    // be applied while another page is shown.
    const POINT sound = PageItem(s, 2);
    x.f.Click(sound.x, sound.y);
    EXPECT_STREQ(s->m_pPageTitle->GetText().c_str(), "INT_OPTIONS_SEL_SOUND");
    x.f.Click(kApply.x, kApply.y);
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), 33);
    // Clears the key in memory, so the 33 found after the Load can have come only from the file.
    g_InputConfig.SetKey(0, IA_FIRE, false, 0);
    g_InputConfig.Load(bindings.c_str());  // saved, too
    EXPECT_EQ(g_InputConfig.GetKey(0, IA_FIRE, false), 33);

    // ProcessInput reads the global input object, so the fixture's own input takes its place for
    // one step. The old pointer goes back before the fixture, and that input with it, is
    // destroyed.
    IInput* saved = g_pInput;
    g_pInput = &x.f.input;
    x.f.input.Frame(0, 0, false);
    x.f.input.PressKey(33);
    g_InputConfig.ProcessInput(true);
    EXPECT_TRUE(g_InputConfig.GetState().bFire);
    g_pInput = saved;

    g_OptionsHooks = SOptionsHooks{};
    SetUIKeyNameHook(nullptr);
    ParseDICodes(names.data(), names.size());
    g_InputConfig.SetKey(0, IA_FIRE, false, fire[0]);
    g_InputConfig.SetKey(0, IA_FIRE, true, fire[1]);
    g_InputConfig.m_iControlType = scheme;
}

TEST(OptionScreen, ResetRestoresThePageFromTheLastValues) {
    OptionScreenFixture x;
    x.w.Write("HeatEffect", 1);
    // Detail mode is needed for the heat switch to be visible on the page.
    x.w.Write("UseDetailVideo", 1);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    EXPECT_TRUE(s->m_pHeat->m_bVisible);
    // Changes the control alone and applies nothing, so Reset (18008) still has the stored 1 to go
    // back to.
    s->m_pHeat->m_bOn = false;
    s->OnCommand(18008, 0);
    EXPECT_TRUE(s->m_pHeat->m_bOn);
}

TEST(OptionScreen, DetailSwitchPresetsTheDetailControlsFromTheOverallLevel) {
    OptionScreenFixture x;
    x.w.Write("UseDetailVideo", 0);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    EXPECT_TRUE(s->m_pOverall->m_bVisible);
    EXPECT_FALSE(s->m_pDistance->m_bVisible);
    // The level is moved but not applied. The presets must therefore come from the slider's
    // present position and not from the file: level 9 gives distance step 3, which is radius 512,
    // with antialiasing 8 and the stub's maximum of 16 for anisotropy.
    s->m_pOverall->SetPos(9);
    s->OnCommand(18009, 0);
    EXPECT_FALSE(s->m_pOverall->m_bVisible);
    EXPECT_TRUE(s->m_pDistance->m_bVisible);
    EXPECT_EQ(s->m_pDistance->GetValue(), 3);
    EXPECT_EQ(s->m_pAntialiasing->GetValue(), 8);
    EXPECT_EQ(s->m_pAnisotropy->GetValue(), 16);
    EXPECT_TRUE(s->m_pBloom->m_bOn);
}

TEST(OptionScreen, ControlTypeSwitchKeepsTheEditedBindings) {
    OptionScreenFixture x;
    // Static because the hooks below capture nothing. It outlives the test body, so it is cleared
    // before use. It serves both as the source the screen reads and as the place where Apply
    // leaves its result.
    static SOptions s_controls;
    s_controls = SOptions{};
    // Fire is index 6 in the stored bindings but entry 5 in the list shown, so GetValues and
    // SetValues below use 6 while GetBinding uses 5.
    s_controls.keys[0][6] = {57, 0};
    s_controls.keys[1][6] = {257, 0};
    s_controls.iMouseSensitivity = 5;
    g_OptionsHooks.pfnGetControls = [](SOptions& out) {
        // Copies the bindings of all schemes as one flat run of kOptionSchemes x kOptionKeys
        // elements, which works because a two-dimensional array has no gaps between its rows.
        std::copy(&s_controls.keys[0][0], &s_controls.keys[0][0] + kOptionSchemes * kOptionKeys, &out.keys[0][0]);
        out.iControlType = 0;
        out.iMouseSensitivity = s_controls.iMouseSensitivity;
    };
    g_OptionsHooks.pfnSetControls = [](const SOptions& in) { s_controls = in; };
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    s->OnCommand(18005, 0);
    EXPECT_FALSE(s->m_pMouseSens->m_bVisible);
    SKeyBinding edited[kOptionKeys];
    s->m_pKeys->GetValues(edited);
    EXPECT_EQ(edited[6].first, 57);
    edited[6].first = 29;  // Fire rebound
    s->m_pKeys->SetValues(edited);
    s->m_pControlType->SetCurSel(1);
    // The command is sent by hand with the new index, so this test covers the switch itself;
    // whether the list sends it is left to the next test.
    s->OnCommand(18012, 1);
    EXPECT_TRUE(s->m_pMouseSens->m_bVisible);
    EXPECT_TRUE(s->m_pAutoRotate->m_bVisible);
    // The slider counts from 0 and the setting from 1, so a sensitivity of 5 stands at 4.
    EXPECT_EQ(s->m_pMouseSens->GetValue(), 4);
    EXPECT_EQ(s->m_pKeys->GetBinding(5).first, 257);  // the mouse scheme's Fire (entry 5)
    s->OnCommand(10102, 0);
    EXPECT_EQ(s_controls.iControlType, 1);
    // Scheme 0 was edited and then left before Apply. Its 29 must arrive all the same, and scheme
    // 1, shown but not edited, must keep 257.
    EXPECT_EQ(s_controls.keys[0][6].first, 29);
    EXPECT_EQ(s_controls.keys[1][6].first, 257);
}

// The control type picked in its drop-down list, as a player picks it, switches the page to
// that scheme's keys and its own settings: the list's choice once stopped in the list.
TEST(OptionScreen, TheControlTypeChosenInItsListSwitchesThePage) {
    OptionScreenFixture x;
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    const POINT controls = PageItem(s, 3);
    x.f.Click(controls.x, controls.y);
    ASSERT_FALSE(s->m_pMouseSens->m_bVisible);
    // Here the list has to send the command itself. Checking its text as well as m_iControlType
    // tells a choice that stayed in the list from one that reached the page.
    x.f.Choose(s->m_pControlType, 1);
    EXPECT_STREQ(s->m_pControlType->GetText().c_str(), s->m_pControlType->GetItemText(1));
    EXPECT_EQ(s->m_iControlType, 1);
    EXPECT_TRUE(s->m_pMouseSens->m_bVisible);
    EXPECT_TRUE(s->m_pAutoRotate->m_bVisible);
    // Goes straight from type 1 to type 2, so the mouse settings have to be hidden as the
    // joystick's appear.
    x.f.Choose(s->m_pControlType, 2);
    EXPECT_EQ(s->m_iControlType, 2);
    EXPECT_FALSE(s->m_pMouseSens->m_bVisible);
    EXPECT_TRUE(s->m_pJoySens->m_bVisible);
}

TEST(OptionScreen, NetworkBoxesAreCorrectedAndTheHostTakesThirtyOneCharacters) {
    OptionScreenFixture x;
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    s->OnCommand(18006, 0);
    EXPECT_EQ(s->m_pHost->m_iMaxLength, 31);
    const std::string host(31, 'h');
    // The texts are put into the boxes directly, past any limit on typing, so Apply itself has to
    // correct them. 99999 becomes 65535 and the blank size becomes 5, in the box as well as in the
    // file, so the player sees what was stored.
    s->m_pHost->Text() = host.c_str();
    s->m_pPort->Text() = "99999";
    s->m_pReplaySize->Text() = "";
    s->OnCommand(10102, 0);
    EXPECT_STREQ(s->m_pPort->Text().c_str(), "65535");
    EXPECT_STREQ(s->m_pReplaySize->Text().c_str(), "5");
    EXPECT_EQ(x.w.Read("Port", "NET"), 65535);
    EXPECT_EQ(x.w.Read("ReplayBufferSizeMB"), 5);
    // 64 bytes leave ample room for 31 characters and the terminator, so a shortened host could
    // not be blamed on this buffer.
    char text[64] = {};
    GetPrivateProfileStringA("NET", "Host", "", text, sizeof(text), platform::ToWinPath(x.w.ini).c_str());
    EXPECT_EQ(std::string(text), host);
}

TEST(OptionScreen, ResolutionsListedOnceAndAChangeReopensTheScreenAtTheNewSize) {
    OptionScreenFixture x;
    x.w.Write("ScreenWidth", 1024);
    x.w.Write("ScreenHeight", 768);
    x.w.Write("UseDetailVideo", 1);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    // The stub reports four modes: 640x480 is left out and the two 1024x768 entries become one,
    // leaving two.
    ASSERT_EQ(s->m_pResolution->GetCount(), 2);
    EXPECT_STREQ(s->m_pResolution->GetItemText(0), "800x600");
    EXPECT_STREQ(s->m_pResolution->GetItemText(1), "1024x768");
    EXPECT_EQ(s->m_pResolution->GetCurSel(), 1);
    s->m_pResolution->SetCurSel(0);
    s->OnCommand(10102, 0);
    // Width and height both change, yet the device is reset once for the pair.
    EXPECT_EQ(OptionsWorld::s_resets, 1);
    EXPECT_EQ(x.w.Read("ScreenWidth"), 800);
    // The new screen is in place after the next frame. From here the old pointer is only compared,
    // and commands go to the screen fetched anew.
    x.f.Wait(1);
    EXPECT_FALSE(x.f.dialog->m_bDone);
    ASSERT_EQ(x.f.ScreenId(), "IGUID_COptionScreen");
    EXPECT_NE(x.f.Screen(), s);  // a new screen
    // Shows that the reopened screen is still connected to the dialog: 10101 closes it with result
    // 1011.
    Options(x.f)->OnCommand(10101, 0);
    x.f.Wait(1);
    EXPECT_EQ(x.f.dialog->m_iResult, 1011);
}

}  // namespace
