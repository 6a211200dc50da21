// Option values against the ini file they write, and the options screen through the real
// dialog: the page shown is the only one applied, Reset, the detail switch, the control type
// switch, the network boxes' corrections and the resolution change.
#include <gtest/gtest.h>

#include <string>

#include "engine/OptionsManager.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "screens/OptionScreen.h"
#include "screens/Options.h"
#include "screens/ScreenFactories.h"
#include "tests/screens/ScreenTestKit.h"
#include "tests/support/TestSupport.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/TextInput.h"

namespace {

using screentest::ScreenFixture;

struct OptionsWorld {
    OptionsWorld() : dir("options") {
        ini = (dir.Path() / "cfg.ini").string();
        g_OptionsManager.SetIniPath(ini.c_str());
        // Values cached by earlier tests of this process came from their own files.
        g_OptionsManager.ForgetValues();
        g_OptionsHooks = SOptionsHooks{};
        s_resets = s_purges = 0;
        g_OptionsHooks.pfnMaxAnisotropy = [] { return 16u; };
        g_OptionsHooks.pfnResetDevice = [](int, int) { ++s_resets; };
        g_OptionsHooks.pfnPurgeTextures = [] { ++s_purges; };
        g_OptionsHooks.pfnDisplayModes = [](std::vector<std::pair<int, int>>& out) {
            out = {{640, 480}, {800, 600}, {1024, 768}, {1024, 768}};
        };
    }
    ~OptionsWorld() { g_OptionsHooks = SOptionsHooks{}; }
    // The value in the file (-99: absent).
    int Read(const char* key, const char* section = "CONFIG") const {
        return static_cast<int>(GetPrivateProfileIntA(section, key, -99, platform::ToWinPath(ini).c_str()));
    }
    void Write(const char* key, int value) { g_OptionsManager.SetInt(key, value, "CONFIG"); }

    testsupport::TempDir dir;
    std::string ini;
    static inline int s_resets = 0, s_purges = 0;
};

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
    o.video.iOverall = 0;
    o.Set(1);
    EXPECT_EQ(w.Read("Filtering"), 1);
    EXPECT_EQ(w.Read("VisibleRadius"), 128);
    EXPECT_EQ(w.Read("TextureQuality"), 4);
}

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
        OptionsWorld w;
        SOptions o;
        o.Get(1);
        o.video.bUseDetail = true;
        const std::string c = r.change;
        if (c == "collision") o.video.bCollision = !o.video.bCollision;
        if (c == "reflection") o.video.iReflection = 2;
        if (c == "distance") o.video.iDistance = 3;
        if (c == "antialiasing") o.video.iAntialiasing = 4;
        if (c == "bloom") o.video.bBloom = !o.video.bBloom;
        if (c == "width") o.video.iScreenWidth = 800;
        if (c == "texture") o.video.iTexture = o.video.iTexture == 2 ? 1 : 2;
        o.Set(1);
        EXPECT_EQ(OptionsWorld::s_resets, r.resets);
        EXPECT_EQ(OptionsWorld::s_purges, r.purges);
        o.Set(1);  // nothing changed since
        EXPECT_EQ(OptionsWorld::s_resets, r.resets);
        EXPECT_EQ(OptionsWorld::s_purges, r.purges);
    }
}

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

struct OptionScreenFixture {
    OptionScreenFixture() { f.slots.Add("IGUID_COptionScreenUI", CreateOptionScreen); }
    ScreenFixture f;
    OptionsWorld w;
};

TEST(OptionScreen, SoundSliderShowsTheTruncatedCountAndApplyWritesItBack) {
    OptionScreenFixture x;
    x.w.Write("MaxSoundSources", 10);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    EXPECT_EQ(s->m_pSoundCount->GetValue(), 7);
    s->OnCommand(18004, 0);
    s->OnCommand(10102, 0);
    EXPECT_EQ(x.w.Read("MaxSoundSources"), 8);
}

TEST(OptionScreen, OnlyTheShownPageIsApplied) {
    OptionScreenFixture x;
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    s->OnCommand(18004, 0);  // sound
    s->m_pSoundVolume->SetPos(30);
    s->OnCommand(18007, 0);  // game
    s->m_pGame[2]->m_bOn = true;
    s->OnCommand(10102, 0);
    EXPECT_EQ(x.w.Read("DrawMap"), 1);
    EXPECT_EQ(x.w.Read("SoundVolume"), -99);
    EXPECT_EQ(s->m_pSoundVolume->GetValue(), 30);  // kept in its control until its page applies
}

TEST(OptionScreen, ResetRestoresThePageFromTheLastValues) {
    OptionScreenFixture x;
    x.w.Write("HeatEffect", 1);
    x.w.Write("UseDetailVideo", 1);
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    EXPECT_TRUE(s->m_pHeat->m_bVisible);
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
    static SOptions s_controls;
    s_controls = SOptions{};
    s_controls.keys[0][6] = {57, 0};
    s_controls.keys[1][6] = {257, 0};
    s_controls.iMouseSensitivity = 5;
    g_OptionsHooks.pfnGetControls = [](SOptions& out) {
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
    s->OnCommand(18012, 1);
    EXPECT_TRUE(s->m_pMouseSens->m_bVisible);
    EXPECT_TRUE(s->m_pAutoRotate->m_bVisible);
    EXPECT_EQ(s->m_pMouseSens->GetValue(), 4);
    EXPECT_EQ(s->m_pKeys->GetBinding(5).first, 257);  // the mouse scheme's Fire (entry 5)
    s->OnCommand(10102, 0);
    EXPECT_EQ(s_controls.iControlType, 1);
    EXPECT_EQ(s_controls.keys[0][6].first, 29);
    EXPECT_EQ(s_controls.keys[1][6].first, 257);
}

TEST(OptionScreen, NetworkBoxesAreCorrectedAndTheHostTakesThirtyOneCharacters) {
    OptionScreenFixture x;
    x.f.Open("IGUID_COptionScreenUI");
    COptionScreen* s = Options(x.f);
    s->OnCommand(18006, 0);
    EXPECT_EQ(s->m_pHost->m_iMaxLength, 31);
    const std::string host(31, 'h');
    s->m_pHost->Text() = host.c_str();
    s->m_pPort->Text() = "99999";
    s->m_pReplaySize->Text() = "";
    s->OnCommand(10102, 0);
    EXPECT_STREQ(s->m_pPort->Text().c_str(), "65535");
    EXPECT_STREQ(s->m_pReplaySize->Text().c_str(), "5");
    EXPECT_EQ(x.w.Read("Port", "NET"), 65535);
    EXPECT_EQ(x.w.Read("ReplayBufferSizeMB"), 5);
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
    ASSERT_EQ(s->m_pResolution->GetCount(), 2);
    EXPECT_STREQ(s->m_pResolution->GetItemText(0), "800x600");
    EXPECT_STREQ(s->m_pResolution->GetItemText(1), "1024x768");
    EXPECT_EQ(s->m_pResolution->GetCurSel(), 1);
    s->m_pResolution->SetCurSel(0);
    s->OnCommand(10102, 0);
    EXPECT_EQ(OptionsWorld::s_resets, 1);
    EXPECT_EQ(x.w.Read("ScreenWidth"), 800);
    x.f.Wait(1);
    EXPECT_FALSE(x.f.dialog->m_bDone);
    ASSERT_EQ(x.f.ScreenId(), "IGUID_COptionScreen");
    EXPECT_NE(x.f.Screen(), s);  // a new screen
    Options(x.f)->OnCommand(10101, 0);
    x.f.Wait(1);
    EXPECT_EQ(x.f.dialog->m_iResult, 1011);
}

}  // namespace
