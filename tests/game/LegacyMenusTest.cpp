// The legacy menus inside the game: a profile deleted through the legacy dialogs takes only
// its own files; the switches that turn the legacy menus on; a legacy root run by its id in
// the frame loop until it finishes or the shell stops it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <string>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "game/LegacyMenus.h"
#include "game/RegisterInterfaces.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "legacy_menus/LegacyProfiles.h"
#include "legacy_menus/MessageBoxes.h"
#include "platform/PathResolver.h"
#include "support/TestSupport.h"
#include "tests/game/PlayerFilesFixture.h"
#include "tests/ui/UITestKit.h"
#include "ui/toolkit/MenuBackground.h"
#include "ui/toolkit/UI.h"

namespace fs = std::filesystem;

TEST(LegacyMenusGame, DeletingAProfileTakesOnlyItsOwnFiles) {
    CPlayerFilesFixture files;
    SetProfileFolderSource(CPlayerFilesFixture::Folder);
    CTournament setup;
    SetTournament(&setup);
    testsupport::WriteFile(files.Dir() / "Data" / "CONFIG" / "cfg.ini", "[CONFIG]\n");
    std::vector<CGameAccaunt>& list = GetAccaunts();
    list.clear();
    for (const char* name : {"Ann", "Bob", "Cid"}) {
        CGameAccaunt a;
        a.SetName(name);
        ASSERT_TRUE(a.Save());
        testsupport::WriteFile(files.Profiles() / (std::string(name) + ".ini"), "[INPUT]\n");
        testsupport::WriteFile(files.Profiles() / (std::string(name) + ".trn"), "x");
        list.push_back(a);
    }
    setup.m_iCurrentProfile = 2;  // Cid plays; Bob is deleted
    InstallLegacyProfiles();
    ILegacyProfiles* profiles = GetLegacyProfiles();
    ASSERT_TRUE(profiles->Delete(1));
    for (const char* ext : {".acc", ".ini", ".trn"}) {
        EXPECT_FALSE(fs::exists(files.Profiles() / (std::string("Bob") + ext))) << ext;
        EXPECT_TRUE(fs::exists(files.Profiles() / (std::string("Ann") + ext))) << ext;
        EXPECT_TRUE(fs::exists(files.Profiles() / (std::string("Cid") + ext))) << ext;
    }
    EXPECT_TRUE(fs::exists(files.Dir() / "Data" / "CONFIG" / "cfg.ini"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1].GetName(), "Cid");
    EXPECT_EQ(setup.m_iCurrentProfile, 1);  // follows Cid
    ASSERT_TRUE(profiles->Delete(1));       // the current one itself: none current
    EXPECT_EQ(setup.m_iCurrentProfile, -1);

    // Names compare in code page 1251 upper case; a new profile starts without a level.
    EXPECT_TRUE(profiles->NameExists("aNN"));
    EXPECT_TRUE(profiles->Create(LegacyCp("Жанна").c_str()));
    EXPECT_TRUE(profiles->NameExists(LegacyCp("ЖАННА").c_str()));
    SLegacyProfile p;
    ASSERT_TRUE(profiles->Get(1, p));
    EXPECT_EQ(p.iLevel, -1);
    EXPECT_GT(p.created.iYear, 2000);
    list.clear();
    SetLegacyProfiles(nullptr);
    SetTournament(nullptr);
    SetProfileFolderSource(nullptr);
}

TEST(LegacyMenusGame, SwitchesFromSettingsEnvironmentAndCommandLine) {
    testsupport::TempDir dir("legacyswitches");
    const std::string ini = platform::ToWinPath((dir.Path() / "cfg.ini").string());
    testsupport::WriteFile(dir.Path() / "cfg.ini", "[DEVELOP]\nLegacyMenus=1\n");
    unsetenv("VELKOR_LEGACY_MENUS");
    unsetenv("VELKOR_LEGACY_BOX");
    EXPECT_FALSE(ReadLegacySwitches(nullptr, nullptr).bEnabled);
    EXPECT_TRUE(ReadLegacySwitches(nullptr, ini.c_str()).bEnabled);
    EXPECT_FALSE(ReadLegacySwitches("-legacymenus 0", ini.c_str()).bEnabled);
    setenv("VELKOR_LEGACY_MENUS", "1", 1);
    setenv("VELKOR_LEGACY_BOX", "INT_HELP", 1);
    SLegacySwitches s = ReadLegacySwitches("-quitafterframes 5 -LegacyBox INT_OTHER", nullptr);
    EXPECT_TRUE(s.bEnabled);
    EXPECT_EQ(s.sBoxKey, "INT_OTHER");
    unsetenv("VELKOR_LEGACY_MENUS");
    unsetenv("VELKOR_LEGACY_BOX");
}

TEST(LegacyMenusGame, RunLegacyUIRunsARootByItsId) {
    ResetInterfaceRegistry();
    RegisterGameInterfaces();
    uitest::RecordingGraphic g;
    uitest::FakeInput input;
    uitest::FakeFrameClock clock(0.02f);
    int frames = 0, clears = 0;
    SLegacyFrame frame;
    frame.beginFrame = [&] {
        input.Frame(0, 0, false);
        if (++frames == 3) input.PressKey(LEGACY_KEY_ENTER);
    };
    frame.clear = [&] { ++clears; };
    EXPECT_EQ(RunLegacyUILoop("IGUID_CBoxUI", 0, &g, &input, frame, 100), 1);  // OK on the third frame
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(clears, 2);
    EXPECT_FALSE(g.fills.empty());

    frames = 0;
    frame.stop = [&] { return frames >= 5; };
    frame.beginFrame = [&] {
        input.Frame(0, 0, false);
        ++frames;
    };
    EXPECT_EQ(RunLegacyUILoop("IGUID_CEscUI", 0, &g, &input, frame, 100), 0);  // stopped by the shell
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(RunLegacyUILoop("IGUID_NoSuchUI", 0, &g, &input, frame, 100), 0);
    ResetInterfaceRegistry();
}

namespace {

// A legacy root that finishes on its first frame with the next of the scripted results.
std::vector<int> g_LegacyResults;
std::vector<std::string> g_LegacyRoots;
template <int N>
struct ScriptedRoot : CUI {
    void ProcessMessages() override {
        static const char* const kIds[] = {"IGUID_CMainUI", "IGUID_CRaceUI", "IGUID_CEscUI"};
        g_LegacyRoots.push_back(kIds[N]);
        int r = 0;
        if (!g_LegacyResults.empty()) {
            r = g_LegacyResults.front();
            g_LegacyResults.erase(g_LegacyResults.begin());
        }
        Finish(r);
    }
};
template <int N>
IInterface* MakeScriptedRoot() { return new ScriptedRoot<N>(); }

}  // namespace

// The game's legacy flow over scripted roots: what each result does to the state machine, the
// race exit and the quit flag.
TEST(LegacyMenusGame, MainAndPauseMenusResultsDriveTheGame) {
    ResetInterfaceRegistry();
    int slots[3] = {-1, -1, -1};
    RegisterInterfaceFactory(&slots[0], MakeScriptedRoot<0>, "IGUID_CMainUI");
    RegisterInterfaceFactory(&slots[1], MakeScriptedRoot<1>, "IGUID_CRaceUI");
    RegisterInterfaceFactory(&slots[2], MakeScriptedRoot<2>, "IGUID_CEscUI");
    struct SCase {
        const char* what;
        std::vector<int> results;
        bool pause;
        std::vector<std::string> roots;
        int state, exitCode, quit;
        bool ends;
    };
    // No championship set-up: the start keeps the set-up's track and touches no files.
    CTournament* savedSetup = GetTournament();
    SetTournament(nullptr);
    const std::vector<SCase> cases = {
        {"main: quit", {1001}, false, {"IGUID_CMainUI"}, XQ_STATE_QUIT, 0, 1, false},
        {"main: profile, race menu back, quit", {1009, 1006, 1001}, false,
         {"IGUID_CMainUI", "IGUID_CRaceUI", "IGUID_CMainUI"}, XQ_STATE_QUIT, 0, 1, false},
        {"main: profile, start", {1009, 1010}, false, {"IGUID_CMainUI", "IGUID_CRaceUI"}, XQ_STATE_QUICK_RACE, 0, 0,
         false},
        {"pause: resume", {1000}, true, {"IGUID_CEscUI"}, XQ_STATE_QUICK_RACE, 0, 0, false},
        {"pause: leave the race", {1006}, true, {"IGUID_CEscUI"}, XQ_STATE_QUICK_RACE, 5, 0, true},
        {"pause: quit", {1001}, true, {"IGUID_CEscUI"}, XQ_STATE_QUIT, 6, 1, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CXqApp app;
        app.m_LegacySwitches.bEnabled = true;
        app.m_iState = c.pause ? XQ_STATE_QUICK_RACE : XQ_STATE_MAIN_MENU;
        ClearRaceExit();
        g_LegacyResults = c.results;
        g_LegacyRoots.clear();
        bool ends = false;
        if (c.pause) ends = app.RunLegacyPauseMenu();
        else app.RunLegacyMainMenu();
        EXPECT_EQ(g_LegacyRoots, c.roots);
        EXPECT_EQ(app.m_iState, c.state);
        EXPECT_EQ(app.m_iQuit, c.quit);
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(GetRaceExitRequest().bRequested ? GetRaceExitRequest().iCode : 0, c.exitCode);
    }
    ClearRaceExit();
    g_LegacyResults.clear();
    SetTournament(savedSetup);
    ResetInterfaceRegistry();
}

// A legacy race is a quick race: its track joins the quick-race stage, never the pilot's current
// championship stage.
TEST(LegacyMenusGame, ALegacyRaceLeavesTheChampionshipStagesAlone) {
    CPlayerFilesFixture files;
    ResetInterfaceRegistry();
    int slots[2] = {-1, -1};
    RegisterInterfaceFactory(&slots[0], MakeScriptedRoot<0>, "IGUID_CMainUI");
    RegisterInterfaceFactory(&slots[1], MakeScriptedRoot<1>, "IGUID_CRaceUI");
    CTournament* savedSetup = GetTournament();
    CTournament setup;
    SetTournament(&setup);
    // The pilot's championship as its script starts it: a stage of TRACK_01.
    SetTournamentScriptRunner([](const char* procedure, const char*) {
        if (std::string(procedure) != "OnStartTournament") return;
        GetTournament()->AddStage(MakeNameID("STAGE_1"), "");
        GetTournament()->AddMap(MakeNameID("TRACK_01"));
    });
    const std::string savedTrack = g_XqEngine.m_szStartTrack;
    std::snprintf(g_XqEngine.m_szStartTrack, sizeof(g_XqEngine.m_szStartTrack), "%s", "track02.xqp");
    CXqApp app;
    app.m_LegacySwitches.bEnabled = true;
    app.m_iState = XQ_STATE_MAIN_MENU;
    ClearRaceExit();
    g_LegacyResults = {1009, 1010};  // a profile, then the race menu's start
    app.RunLegacyMainMenu();
    EXPECT_EQ(app.m_iState, XQ_STATE_QUICK_RACE);
    EXPECT_EQ(setup.m_iRaceMode, 1);
    EXPECT_STREQ(setup.m_CurrentTrack.szID, "TRACK_02");
    ASSERT_EQ(setup.m_Stages.size(), 1u);
    ASSERT_EQ(setup.m_Stages[0].m_Tracks.size(), 1u);
    EXPECT_STREQ(setup.m_Stages[0].m_Tracks[0].idTrack.szID, "TRACK_01");
    ASSERT_NE(setup.GetCurTrack(), nullptr);
    EXPECT_STREQ(setup.GetCurTrack()->idTrack.szID, "TRACK_02");
    std::snprintf(g_XqEngine.m_szStartTrack, sizeof(g_XqEngine.m_szStartTrack), "%s", savedTrack.c_str());
    SetTournamentScriptRunner(nullptr);
    SetTournament(savedSetup);
    g_LegacyResults.clear();
    ResetInterfaceRegistry();
}

namespace {

// The race behind the menus as the dialogs drive it: the steps it was given.
struct CStepsBackground : IMenuBackground {
    void Start(bool, bool) override {}
    void Stop(bool, bool) override {}
    bool MenuTrackLoaded() override { return true; }
    const std::vector<SMenuCamera>& Cameras() override { return cameras; }
    bool FollowedPosition(float[3]) override { return false; }
    int RaceCameraMode() override { return 1; }
    void SetRaceCameraMode(int) override {}
    void UseReplayCamera(int) override {}
    void UpdateFollowView() override { ++views; }
    void Step(float dt) override { steps.push_back(dt); }
    std::vector<SMenuCamera> cameras;
    std::vector<float> steps;
    int views = 0;
};

// A legacy root that gives its result on its third frame, having been drawn twice; it notes
// whether the application's sprite cursor showed while it ran.
CXqApp* g_pCursorApp = nullptr;
bool g_bCursorSeen = false;
template <int N>
struct ThirdFrameRoot : CUI {
    void ProcessMessages() override {
        if (g_pCursorApp && g_pCursorApp->m_bSoftCursor) g_bCursorSeen = true;
        if (++frames == 3) Finish(N);
    }
    int frames = 0;
};
template <int N>
IInterface* MakeThirdFrameRoot() { return new ThirdFrameRoot<N>(); }

}  // namespace

// The legacy pause menu stands over the race as it stands (drawn, never stepped); the main
// menu, with no race to show, stands on black. Each shows the sprite cursor while it runs, and
// the race gets back none.
TEST(LegacyMenusGame, ThePauseMenuShowsTheStillRaceBehindIt) {
    ResetInterfaceRegistry();
    int slots[2] = {-1, -1};
    RegisterInterfaceFactory(&slots[0], MakeThirdFrameRoot<1000>, "IGUID_CEscUI");
    RegisterInterfaceFactory(&slots[1], MakeThirdFrameRoot<1001>, "IGUID_CMainUI");
    IMenuBackground* saved = g_pMenuBackground;
    CStepsBackground race;
    g_pMenuBackground = &race;
    ClearRaceExit();
    CXqApp app;
    app.m_LegacySwitches.bEnabled = true;
    app.m_iState = XQ_STATE_QUICK_RACE;
    app.m_bSoftCursor = false;
    g_pCursorApp = &app;
    g_bCursorSeen = false;
    EXPECT_FALSE(app.RunLegacyPauseMenu());
    EXPECT_EQ(race.steps, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(race.views, 2);
    EXPECT_TRUE(g_bCursorSeen);
    EXPECT_FALSE(app.m_bSoftCursor);
    g_pCursorApp = nullptr;
    race.steps.clear();
    app.m_iState = XQ_STATE_MAIN_MENU;
    app.RunLegacyMainMenu();
    EXPECT_TRUE(race.steps.empty());
    g_pMenuBackground = saved;
    ClearRaceExit();
    ResetInterfaceRegistry();
}
