// The race flow: the menu runners over scripted screens, the race loop's exit codes, the race
// frame's time, the sound scheme, the input step and the time scale.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/Application.h"
#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "engine/Random.h"
#include "engine/BasePath.h"
#include "engine/OptionsManager.h"
#include "engine/PumpHook.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqAppSound.h"
#include "game/XqEngine.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "objects/World.h"
#include "objects/equipment/MechConfig.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/KeyMap.h"
#include "platform/WinMessages.h"
#include "platform/WinWindow.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Messager.h"
#include "scene/LightWare.h"
#include "scene/RenderCamera.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UITestKit.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadEngine2.h"
#include "track/RoadUtils.h"
#include "ui/toolkit/BaseMenu.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/UIDialog.h"

namespace fs = std::filesystem;

namespace {

// What the scripted screens were and the results they are to give, in order. A result of -1
// is a close request of the window while the screen runs.
std::vector<std::string> g_Shown;
std::deque<int> g_Results;
CXqApp* g_pTestApp = nullptr;

const char* const kScreens[] = {"IGUID_CStartScreenUI", "IGUID_CRoadSelectScreenQuickUI",
                                "IGUID_CGliderSelectScreenUI", "IGUID_CGameMenuScreenUI",
                                "IGUID_CRoadSelectScreenChampUI", "IGUID_CSelectModScreenUI"};

template <int I>
class CScriptScreen : public CScreenUI {
public:
    void ProcessMessages() override {
        CScreenUI::ProcessMessages();
        if (m_bGiven) return;
        m_bGiven = true;
        g_Shown.push_back(kScreens[I]);
        const int result = g_Results.empty() ? XQ_RESULT_QUIT : g_Results.front();
        if (!g_Results.empty()) g_Results.pop_front();
        if (result == -1) {
            g_pTestApp->m_iQuit = 1;
            g_pTestApp->OnQuit();
        } else {
            Finish(result);
        }
    }
    bool m_bGiven = false;
};

template <int I>
IInterface* MakeScreen() {
    return new CScriptScreen<I>();
}

// The application without its start-up, with the scripted screens registered.
class RaceFlow : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClock(&m_Clock);
        g_FrameTimer = CFrameTimer();
        m_pSavedTournament = GetTournament();
        SetTournament(new CTournament());
        g_Shown.clear();
        g_Results.clear();
        g_pTestApp = &m_App;
        ClearRaceExit();
        GetRaceExitRequest().iCode = 0;
        Register<0>();
        Register<1>();
        Register<2>();
        Register<3>();
        Register<4>();
        Register<5>();
        g_Log.SetFolder(platform::ToWinPath(m_Dir.Path().string()).c_str());
        g_Log.ForgetLastMessage();
    }
    void TearDown() override {
        for (size_t i = 0; i < m_Slots.size(); ++i) {
            RegisterInterfaceFactory(m_Slots[i].get(), nullptr, kScreens[i]);
        }
        delete GetTournament();
        SetTournament(m_pSavedTournament);
        ClearRaceExit();
        g_fGameTimeScale = 1.0f;
        g_pTestApp = nullptr;
        g_FrameTimer = CFrameTimer();
        platform::SetClock(nullptr);
        g_Log.SetFolder("");
    }
    template <int I>
    void Register() {
        m_Slots.push_back(std::make_unique<int>(-1));
        RegisterInterfaceFactory(m_Slots.back().get(), MakeScreen<I>, kScreens[I]);
    }
    std::string ErrorLog() { return testsupport::ReadFile(m_Dir.Path() / "error.log"); }

    testsupport::TempDir m_Dir{"raceflow"};
    platform::FakeClock m_Clock;
    CXqApp m_App;
    CTournament* m_pSavedTournament = nullptr;
    std::vector<std::unique_ptr<int>> m_Slots;
};

// A screen that never finishes by itself, as the finish screens' still picture.
int g_iStillFrames = 0;
class CStillScreen : public CScreenUI {
public:
    void ProcessMessages() override {
        CScreenUI::ProcessMessages();
        ++g_iStillFrames;
    }
};
IInterface* MakeStillScreen() { return new CStillScreen(); }

TEST_F(RaceFlow, TheFinishBackgroundDialogEndsAtOnce) {
    int slot = -1;
    RegisterInterfaceFactory(&slot, MakeStillScreen, "IGUID_CFinishScreenBackgroundUI");
    g_iStillFrames = 0;
    EXPECT_EQ(m_App.RunDialog("IGUID_CFinishScreenBackgroundUI", true, true), 0);
    EXPECT_LE(g_iStillFrames, 1);
    EXPECT_EQ(m_App.m_iQuit, 0);
    RegisterInterfaceFactory(&slot, nullptr, "IGUID_CFinishScreenBackgroundUI");
}

TEST_F(RaceFlow, MenuRunnersFollowTheScreensResults) {
    struct SCase {
        const char* name;
        std::vector<int> results;
        std::vector<const char*> shown;
        int state;
    };
    const std::vector<SCase> cases = {
        // Quick race, then back on track choice: the main menu again.
        {"quick race, back", {1008, 1011}, {kScreens[0], kScreens[1]}, XQ_STATE_MAIN_MENU},
        // Track, glider, back on glider choice (1015: the set-up's track choice): track choice
        // again inside the same dialog; then start.
        {"glider back", {1008, 1016, 1015, 1016, 1010}, {kScreens[0], kScreens[1], kScreens[2], kScreens[1], kScreens[2]},
         XQ_STATE_QUICK_RACE},
        // A championship goes to the championship's track choice.
        {"championship", {1005, 1016, 1010}, {kScreens[0], kScreens[4], kScreens[2]}, XQ_STATE_CHAMPIONSHIP_RACE},
        // Results that mean nothing here show the main menu again.
        {"other result", {1030, 1001}, {kScreens[0], kScreens[0]}, XQ_STATE_MAIN_MENU},
    };
    g_pfnTournamentMode = [] { return GetTournament()->m_iRaceMode; };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_Shown.clear();
        g_Results.assign(c.results.begin(), c.results.end());
        m_App.m_iQuit = 0;
        m_App.m_iState = XQ_STATE_MAIN_MENU;
        m_App.RunMainMenu(0);
        EXPECT_EQ(g_Shown, std::vector<std::string>(c.shown.begin(), c.shown.end()));
        EXPECT_EQ(m_App.m_iState, c.state);
        EXPECT_TRUE(g_Results.empty());
    }
    g_pfnTournamentMode = nullptr;
}

// A race won and saved, then the game closed on its results: the offer waits in the file and
// comes before the next main menu; closed again during the offer, it waits once more.
TEST_F(RaceFlow, AnUpgradeOfferLeftPendingComesBeforeTheMainMenu) {
    CTournament& setup = *GetTournament();
    setup.m_bOfferPending = 1;
    g_Results = {-1};
    m_App.RunMainMenu(0);
    EXPECT_EQ(g_Shown, (std::vector<std::string>{kScreens[5]}));
    EXPECT_EQ(setup.m_bOfferPending, 1);

    m_App.m_iQuit = 0;
    g_Shown.clear();
    g_Results = {1001, 1001};
    m_App.RunMainMenu(0);
    EXPECT_EQ(g_Shown, (std::vector<std::string>{kScreens[5], kScreens[0]}));
    EXPECT_EQ(setup.m_bOfferPending, 0);

    // Offered once: the next menu goes straight to the main menu.
    m_App.m_iQuit = 0;
    g_Shown.clear();
    g_Results = {1001};
    m_App.RunMainMenu(0);
    EXPECT_EQ(g_Shown, (std::vector<std::string>{kScreens[0]}));
}

TEST_F(RaceFlow, AQuitWhileAMenuRunsEndsEveryRunner) {
    // The modal loop clears the exit request at each round's start; the quit flag still ends
    // the runner (it used to show the main menu for ever) and the next one shows nothing.
    g_Results = {1008, -1};
    m_App.m_iState = XQ_STATE_MAIN_MENU;
    m_App.Process();
    EXPECT_EQ(g_Shown, (std::vector<std::string>{kScreens[0], kScreens[1]}));
    EXPECT_EQ(m_App.m_iQuit, 1);
    g_Shown.clear();
    EXPECT_EQ(m_App.RunSetupMenu(), XQ_RESULT_QUIT);
    EXPECT_EQ(m_App.RunDialog(kScreens[0]), XQ_RESULT_EXIT_PENDING);
    EXPECT_TRUE(g_Shown.empty());
}

TEST_F(RaceFlow, AScreenThatIsNotThereEndsTheProgram) {
    m_App.m_iState = XQ_STATE_NEW_PROFILE;
    m_App.Process();
    EXPECT_EQ(m_App.m_iQuit, 1);
    EXPECT_EQ(m_App.m_iState, XQ_STATE_QUIT);
    EXPECT_TRUE(GetRaceExitRequest().bRequested);
    EXPECT_EQ(GetRaceExitRequest().iCode, 6);
    EXPECT_NE(ErrorLog().find("CXqApp::RunDialog screen 'IGUID_CNewPlayerScreenUI' is not available"),
              std::string::npos);
    ClearRaceExit();
    m_App.m_iQuit = 0;
    EXPECT_EQ(m_App.RunDialog("IGUID_CRecordScreenUI"), XQ_RESULT_QUIT);
}

TEST_F(RaceFlow, PauseMenuResults) {
    struct SCase {
        std::vector<int> results;  // of the pause menu's dialogs, in turn
        bool ends;
        bool exit;
        int code;
        int state;
    };
    constexpr int kResume = 1000;  // the pause menu's Continue
    // Back from the options (1011) opens the pause menu again, whose answer then counts.
    const SCase cases[] = {{{XQ_RESULT_RESTART}, true, true, 9, XQ_STATE_QUICK_RACE},
                           {{XQ_RESULT_LEAVE_RACE}, true, true, 5, XQ_STATE_QUICK_RACE},
                           {{XQ_RESULT_QUIT}, true, true, 6, XQ_STATE_QUIT},
                           {{kResume}, false, false, 0, XQ_STATE_QUICK_RACE},
                           {{XQ_RESULT_BACK, kResume}, false, false, 0, XQ_STATE_QUICK_RACE},
                           {{XQ_RESULT_BACK, XQ_RESULT_BACK, XQ_RESULT_LEAVE_RACE}, true, true, 5, XQ_STATE_QUICK_RACE}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.results.size() * 10000 + c.results.back());
        ClearRaceExit();
        GetRaceExitRequest().iCode = 0;
        m_App.m_iQuit = 0;
        m_App.m_iState = XQ_STATE_QUICK_RACE;
        g_Results.assign(c.results.begin(), c.results.end());
        EXPECT_EQ(m_App.RunPauseMenu(), c.ends);
        EXPECT_TRUE(g_Results.empty()) << "every dialog of the case ran";
        EXPECT_EQ(GetRaceExitRequest().bRequested, c.exit);
        EXPECT_EQ(GetRaceExitRequest().iCode, c.code);
        EXPECT_EQ(m_App.m_iState, c.state);
        EXPECT_EQ(m_App.m_iQuit, c.results.back() == XQ_RESULT_QUIT ? 1 : 0);
    }
}

// Raises an exit code after a number of frames; records the frame time each frame ends with.
class CScriptedRace : public CXqApp {
public:
    void OnRaceFrameEnd() override {
        endTimes.push_back(g_FrameTimer.m_fFrameTime);
        if (++frames == exitAfter) RaiseRaceExit(code);
    }
    int frames = 0, exitAfter = 3, code = 0;
    std::vector<float> endTimes;
};

TEST_F(RaceFlow, RaceExitCodesPickTheNextState) {
    struct SCase {
        int code;
        int raceMode;
        int startState;
        int state;
    };
    const SCase cases[] = {{5, 1, XQ_STATE_QUICK_RACE, XQ_STATE_MAIN_MENU},
                           {6, 1, XQ_STATE_QUICK_RACE, XQ_STATE_QUIT},
                           {9, 1, XQ_STATE_QUICK_RACE, XQ_STATE_QUICK_RACE},
                           {9, 0, XQ_STATE_CHAMPIONSHIP_RACE, XQ_STATE_CHAMPIONSHIP_RACE},
                           {10, 2, XQ_STATE_NET_RACE, XQ_STATE_NET_LOBBY},
                           {2, 1, XQ_STATE_QUICK_RACE, XQ_STATE_FINISH},
                           {0, 2, XQ_STATE_NET_RACE, XQ_STATE_FINISH_NET}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        CScriptedRace app;
        app.code = c.code;
        app.m_iState = c.startState;
        GetTournament()->m_iRaceMode = c.raceMode;
        app.CycleGame(0);
        EXPECT_EQ(app.frames, 3);
        EXPECT_EQ(app.m_iState, c.state);
        EXPECT_EQ(app.m_iLastRaceExit, c.code);
        EXPECT_EQ(app.m_iQuit, 0);
        EXPECT_FALSE(GetRaceExitRequest().bRequested);
    }
    // The quit flag alone (a failed device, the frame limit) ends the program.
    CScriptedRace app;
    app.exitAfter = -1;
    app.m_iState = XQ_STATE_QUICK_RACE;
    SXqTestSwitches limit;
    limit.iQuitAfterFrames = 2;
    app.SetTestSwitches(limit);
    app.CycleGame(0);
    EXPECT_EQ(app.frames, 2);
    EXPECT_EQ(app.m_iState, XQ_STATE_QUIT);
}

// The race loop remembers the world's start point before its frames: the road's start line,
// where the world puts its gliders.
TEST_F(RaceFlow, TheRaceLoopRemembersTheWorldsStartPoint) {
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, sampletrack::BuildRoadNodes());
    D3DXVECTOR3 start(0.0f, 0.0f, 0.0f);
    road.GetCoordFromPosition(start, 0.0f, 0, false);
    ASSERT_NE(start, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    IRoadEngine* saved = g_XqEngine.m_pRoadEngine;
    g_XqEngine.m_pRoadEngine = &road;
    g_vRaceStartPoint = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    CScriptedRace app;
    app.code = 5;
    app.m_iState = XQ_STATE_QUICK_RACE;
    app.CycleGame(0);
    g_XqEngine.m_pRoadEngine = saved;
    EXPECT_EQ(g_vRaceStartPoint, start);
}

// A race frame on the recording device of a 1024 x 768 screen.
class RaceFrame : public RaceFlow {
protected:
    void SetUp() override {
        RaceFlow::SetUp();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        SGraphicMode mode{0, 1024, 768, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE,
                          false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
        m_App.m_pRaceWorld = &m_Race;
        m_Race.m_iStage = CMWorld::kStageFinish;  // stage time runs by the frame time alone
    }
    void TearDown() override {
        m_App.m_pRaceWorld = nullptr;
        graph.Release();
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        RaceFlow::TearDown();
    }
    CMWorld m_Race;
};

TEST_F(RaceFrame, FrameTimeScaledPausedAndKept) {
    CScriptedRace app;
    app.m_pRaceWorld = &m_Race;
    app.exitAfter = -1;
    struct SCase {
        bool paused;
        float scale;
        float worldDt;
    };
    const SCase cases[] = {{false, 1.0f, 0.02f}, {false, 0.5f, 0.01f}, {true, 1.0f, 0.0f}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.scale);
        app.m_bPaused = c.paused;
        g_fGameTimeScale = c.scale;
        g_FrameTimer.m_fFrameTime = 0.02f;
        m_Race.m_fStageTime = 0.0f;
        app.endTimes.clear();
        platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
        app.Render(false);
        EXPECT_FLOAT_EQ(m_Race.m_fStageTime, c.worldDt);
        // Paused, the frame time comes back unchanged; else the world's time stays.
        ASSERT_EQ(app.endTimes.size(), 1u);
        EXPECT_FLOAT_EQ(app.endTimes[0], c.paused ? 0.02f : c.worldDt);
        // Drawn and presented either way.
        EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iPresents, 1);
    }
}

TEST_F(RaceFrame, ExternalViewsTakeTheConfiguredFieldOfView) {
    const float saved = g_fCameraFOV1;
    g_fCameraFOV1 = 60.0f;
    GetRaceHooks().SetCameraMode(3);
    m_App.Render(false);
    EXPECT_NEAR(g_RenderCamera.matProjection._11, 1.0f / std::tan(60.0f * D3DX_PI / 360.0f), 1e-5f);
    EXPECT_NEAR(g_RenderCamera.matProjection._22, 1.0f / std::tan(45.0f * D3DX_PI / 360.0f), 1e-5f);
    GetRaceHooks().SetCameraMode(0);
    g_fCameraFOV1 = saved;
}

TEST_F(RaceFrame, AFramethatSeesAnExitDrawsNothingAndKeepsTheClock) {
    m_App.m_iFramesShown = 0;
    RaiseRaceExit(5);
    g_FrameTimer.m_fFrameTime = 0.02f;
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
    platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
    m_App.Render(false);
    EXPECT_TRUE(platform::d3d8::GetRecordedCalls(graph.m_lpDevice).empty());
    EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iPresents, 0);
    EXPECT_FLOAT_EQ(m_Race.m_fStageTime, 0.0f);
    EXPECT_FLOAT_EQ(g_FrameTimer.m_fFrameTime, 0.02f);
    EXPECT_EQ(m_App.m_iFramesShown, 0);
}

// The PAUSE key's in-race host over the game's race frame: its veil (two multiplied quads a
// frame) rises on the frame's own time while the race's stands at 0, and once the race goes on
// it falls away and is no longer drawn.
TEST_F(RaceFrame, ThePausedRaceLiesUnderTheHostsVeil) {
    struct SVeilGraphic : uitest::RecordingGraphic {
        void DrawImageFlip(SNameID&, const RECT& r, const POINT&, const RECT&, int kind) override {
            multiplied += kind == SHADER_MULTIPLY && r.right == 1024 && r.bottom == 768;
        }
        int multiplied = 0;
    } veil;
    CMessager host;
    host.m_pGraphic = &veil;
    SetMessager(&host);
    struct SStep {
        bool toggle;  // the PAUSE key before the frame
        float fade;
        int quads;
    };
    const SStep steps[] = {{false, 0.0f, 0}, {true, 0.4f, 2}, {false, 0.8f, 2}, {false, 1.0f, 2},
                           {true, 0.2f, 2},  {false, 0.0f, 2}, {false, 0.0f, 0}};
    for (const SStep& s : steps) {
        SCOPED_TRACE(s.fade);
        if (s.toggle) m_App.TogglePause();
        veil.multiplied = 0;
        m_Race.m_fStageTime = 0.0f;
        g_FrameTimer.m_fFrameTime = 0.1f;
        m_App.Render(false);
        EXPECT_NEAR(host.m_fMapFade, s.fade, 1e-5f);
        EXPECT_EQ(veil.multiplied, s.quads);
        EXPECT_FLOAT_EQ(m_Race.m_fStageTime, m_App.m_bPaused ? 0.0f : 0.1f);
    }
    SetMessager(nullptr);
}

// The legacy pause menu (CBaseMenu::RenderMap, through the host's race view) prepares the
// race behind it every frame with no race step between, and each prepare has the visible
// lamps register their lights: a prepare starts from an empty array, so the lights neither
// pile up to its overflow nor outlive a lamp that went.
TEST_F(RaceFrame, EveryPrepareOfTheMenusRaceStartsFromAnEmptyLightArray) {
    const SBaseMenuServices savedHost = BaseMenuServices();
    m_App.InstallBaseMenuServices();
    auto lamp = std::make_unique<D3DLIGHT8>();
    lamp->Type = D3DLIGHT_POINT;
    lamp->Range = 10.0f;
    const float at[3] = {0.0f, 0.0f, 0.0f};
    for (int frame = 0; frame <= CLightWare::kMaxLights; ++frame) {
        BaseMenuServices().renderRaceView(false);
        ASSERT_TRUE(g_LightWare.AddLight(lamp.get(), 1.0f)) << frame;  // as the lamp's PreDraw
        g_LightWare.SetLights(at, 1.0f);
    }
    EXPECT_EQ(g_LightWare.GetLightCount(), 1);
    EXPECT_EQ(g_LightWare.GetEnabledCount(), 1);
    lamp.reset();
    BaseMenuServices().renderRaceView(false);
    EXPECT_EQ(g_LightWare.GetLightCount(), 0);
    EXPECT_EQ(g_LightWare.GetEnabledCount(), 0);
    g_LightWare.SetLights(at, 1.0f);  // under ASan it would read the lamp that went
    EXPECT_EQ(g_LightWare.GetEnabledCount(), 0);
    BaseMenuServices() = savedHost;
}

// The wait screen stands while a race is built: its frame answers the window as every loop
// does, so Print Screen shoots it and a close ends the game; a scripted walk takes no step there.
TEST_F(RaceFrame, TheWaitScreenPumpsTheWindowsMessages) {
    platform::SetHeadlessWindows(true);
    const SApplicationServices saved = g_AppServices;
    CApplication* current = g_pCurrentApp;
    ASSERT_TRUE(m_App.CApplication::Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, "Wait"));
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    static int shots;
    shots = 0;
    g_AppServices.pfnWriteScreenshot = [] { ++shots; };
    // No step of a scripted walk: its frames are the loops' own.
    static int walkSteps;
    walkSteps = 0;
    void (*savedPump)() = g_pfnBeforePump;
    g_pfnBeforePump = [] { ++walkSteps; };
    PostMessageA(m_App.m_hWnd, WM_KEYUP, VK_SNAPSHOT, 0);
    m_App.DrawWaitScreen("SUF_WAITING0", -1, "", false);
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(walkSteps, 0);
    m_App.ProcessMessages(false);
    EXPECT_EQ(walkSteps, 1);
    g_pfnBeforePump = savedPump;
    EXPECT_EQ(m_App.m_iQuit, 0);
    PostMessageA(m_App.m_hWnd, WM_CLOSE, 0, 0);
    m_App.DrawWaitScreen("SUF_WAITING0", -1, "", false);
    EXPECT_EQ(m_App.m_iQuit, 1);
    EXPECT_EQ(GetRaceExitRequest().iCode, 6);
    if (IsWindow(m_App.m_hWnd)) DestroyWindow(m_App.m_hWnd);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    g_pCurrentApp = current;
    g_AppServices = saved;
    platform::SetHeadlessWindows(false);
}

TEST(RaceSoundScheme, WarningsPlayOnceWhenTheyBegin) {
    struct SStep {
        float energy, shield, hit;
        std::vector<std::string> sounds;
    };
    struct SCase {
        const char* name;
        std::vector<SStep> steps;
    };
    const std::vector<SCase> cases = {
        {"energy low once, again after rising",
         {{0.3f, 1, 0, {}}, {0.2f, 1, 0, {"SND_C_ENERGY_LOW"}}, {0.2f, 1, 0, {}}, {0.25f, 1, 0, {}},
          {0.2f, 1, 0, {"SND_C_ENERGY_LOW"}}}},
        {"shield 0.8 to 0.7 in a hit", {{1, 0.8f, 0, {}}, {1, 0.7f, 1, {"SND_C_SHIELD_HIT_75"}}}},
        {"shield band from the old value", {{1, 0.8f, 0, {}}, {1, 0.3f, 1, {"SND_C_SHIELD_HIT_75"}}}},
        {"shield gone below 0.05", {{1, 0.3f, 0, {}}, {1, 0.04f, 1, {}}}},
        {"shield 0.3 to 0.1", {{1, 0.3f, 0, {}}, {1, 0.1f, 1, {"SND_C_SHIELD_HIT_25"}}}},
        {"shield falls without a hit", {{1, 0.8f, 0, {}}, {1, 0.3f, 0, {}}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t scheme = 0;
        float last = 1.0f;
        for (const SStep& s : c.steps) {
            SSchemeInput in;
            in.fEnergy = s.energy;
            in.fShield = s.shield;
            in.fShieldHit = s.hit;
            std::vector<SSchemeSound> out;
            scheme = StepSoundScheme(scheme, last, in, out);
            std::vector<std::string> keys;
            for (const SSchemeSound& o : out) keys.push_back(o.key);
            EXPECT_EQ(keys, s.sounds);
        }
    }
}

TEST(RaceSoundScheme, WeaponsDamageAndTheCriticalLoop) {
    auto step = [](std::uint32_t& scheme, const SSchemeInput& in) {
        float last = in.fShield;
        std::vector<SSchemeSound> out;
        scheme = StepSoundScheme(scheme, last, in, out);
        std::vector<std::string> keys;
        for (const SSchemeSound& o : out) keys.push_back(o.key + (o.bLoop ? " loop" : "") + (o.bStop ? " stop" : ""));
        return keys;
    };
    using V = std::vector<std::string>;
    std::uint32_t scheme = 0;
    SSchemeInput in;
    // A gun whose fire time is 3 s never reports overheating.
    in.guns[0] = SSchemeGun{true, 3.0f, true, 0.0f, true, 1.0f, 0.0f, 0};
    EXPECT_EQ(step(scheme, in), V{});
    // With a longer fire time it does, once; not-available waits while the overheat begins.
    in.guns[0].fTFire = 10.0f;
    in.guns[0].iState = 2;
    EXPECT_EQ(step(scheme, in), V{"SND_C_WEAPON_OVERHEAT"});
    EXPECT_EQ(step(scheme, in), V{"SND_C_WEAPON_NA"});
    EXPECT_EQ(step(scheme, in), V{});
    // A rapid gun, loaded: ready.
    in.guns[1] = SSchemeGun{true, 10.0f, false, 1.0f, false, 0.5f, 1.0f, 0};
    EXPECT_EQ(step(scheme, in), V{"SND_C_WEAPON_READY"});
    EXPECT_TRUE(scheme & (XQ_SCHEME_READY_1 << 1));
    // A part past 0.75 damage: the core warning once; a destroyed glider clears the bits.
    in.fPartDamage[2] = 0.8f;
    EXPECT_EQ(step(scheme, in), V{"SND_C_DAMAGE_CORE"});
    EXPECT_EQ(step(scheme, in), V{});
    in.bDestroyed = true;
    step(scheme, in);
    EXPECT_EQ(scheme & (XQ_SCHEME_CORE_FIRST * 0x1F), 0u);
    // Critical damage loops until it ends.
    in.bCritical = true;
    EXPECT_EQ(step(scheme, in), V{"SND_C_DAMAGE_CRITICAL_L loop"});
    EXPECT_EQ(step(scheme, in), V{});
    in.bCritical = false;
    EXPECT_EQ(step(scheme, in), V{"SND_C_DAMAGE_CRITICAL_L stop"});
}

TEST(RaceInput, DriveSteeringAndGamma) {
    struct SDrive {
        float drive;
        bool run, alwaysRun, cruiseBefore;
        float out;
        bool cruiseAfter;
    };
    const SDrive drives[] = {
        {0.5f, false, false, false, 0.5f, false}, {0.0f, false, false, true, 1.0f, true},
        {-1.0f, false, false, true, -1.0f, false},  // pulling back ends cruise
        {1.0f, true, false, false, 2.0f, false},    {1.0f, false, true, false, 2.0f, false},
        {1.0f, true, true, false, 1.0f, false},     // run held with always-run: the keys' drive
    };
    for (const SDrive& d : drives) {
        bool cruise = d.cruiseBefore;
        EXPECT_FLOAT_EQ(DriveFromControls(d.drive, d.run, d.alwaysRun, cruise), d.out) << d.drive << d.run << d.alwaysRun;
        EXPECT_EQ(cruise, d.cruiseAfter);
    }
    float turn = 0.0f;
    // Full turn: the glider turns by 1 (0.5 x 2), the state settles back by the damping.
    float h = SteerStep(0.0f, 1.0f, 0.0f, 0.5f, false, turn);
    EXPECT_FLOAT_EQ(turn, 1.0f);
    EXPECT_FLOAT_EQ(h, 0.0f);
    // A large yaw is held at 0.5; damped with k = 4, half a second halves it.
    h = SteerStep(0.0f, 0.0f, -100.0f, 0.5f, false, turn);
    EXPECT_FLOAT_EQ(turn, -1.0f);
    EXPECT_NEAR(h, 0.25f, 1e-5f);
    // With mouse auto-rotation a state of 0.2 or more keeps its value.
    EXPECT_FLOAT_EQ(SteerStep(0.0f, 0.0f, -100.0f, 0.5f, true, turn), 0.5f);
    int gamma = 0;
    for (int i = 0; i < 30; ++i) gamma = GammaStep(gamma, false, true);
    EXPECT_EQ(gamma, 10);
    EXPECT_EQ(GammaStep(0, true, true), 1);  // F12 wins
    EXPECT_EQ(GammaStep(-10, true, false), -10);
}

TEST_F(RaceFlow, HeldF12WritesTheGammaOnlyWhileItChanges) {
    fs::create_directories(m_Dir.Path() / "DATA" / "CONFIG");
    const std::string base = platform::ToWinPath(m_Dir.Path().string()) + "\\";
    char saved[sizeof(g_szBaseFolder)];
    std::snprintf(saved, sizeof(saved), "%s", g_szBaseFolder);
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
    const std::string ini = base + "DATA\\CONFIG\\cfg.ini";
    uitest::FakeInput input;
    IInput* savedInput = g_pInput;
    g_pInput = &input;
    CMWorld race;
    race.m_iStage = CMWorld::kStageRace;
    m_App.m_pRaceWorld = &race;
    auto gamma = [&] {
        char v[16] = {};
        GetPrivateProfileStringA("CONFIG", "Gamma", "", v, sizeof(v), ini.c_str());
        return std::string(v);
    };
    for (int i = 0; i < 12; ++i) {
        input.Frame(0, 0, false);
        input.PressKey(88);
        m_App.ProcessInput();
    }
    EXPECT_EQ(m_App.m_iGamma, 10);
    EXPECT_EQ(gamma(), "10");
    // Held at the top: nothing more is written.
    WritePrivateProfileStringA("CONFIG", "Gamma", "x", ini.c_str());
    for (int i = 0; i < 5; ++i) m_App.ProcessInput();
    EXPECT_EQ(gamma(), "x");
    m_App.m_pRaceWorld = nullptr;
    g_pInput = savedInput;
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", saved);
}

// Escape during the start skips the fly-in to the count (once: from 8 s on it does nothing) and
// never pauses; F10 opens the pause menu there, and once racing Escape does too.
TEST_F(RaceFlow, EscapeSkipsTheStartAndF10PausesIt) {
    struct SCase {
        int stage;
        float stageTime;
        int key;
        float stageTimeAfter;
        bool menu;
    };
    constexpr int kEscape = 1, kF10 = 68;  // scan codes
    const SCase cases[] = {{CMWorld::kStageStart, 3.0f, kEscape, 8.0f, false},
                           {CMWorld::kStageStart, 9.0f, kEscape, 9.0f, false},
                           {CMWorld::kStageStart, 9.0f, kF10, 9.0f, true},
                           {CMWorld::kStageRace, 20.0f, kEscape, 20.0f, true}};
    uitest::FakeInput input;
    IInput* savedInput = g_pInput;
    g_pInput = &input;
    CMWorld race;
    m_App.m_pRaceWorld = &race;
    m_App.m_iState = XQ_STATE_QUICK_RACE;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage << " " << c.stageTime << " " << c.key);
        race.m_iStage = c.stage;
        race.m_fStageTime = c.stageTime;
        g_Shown.clear();
        g_Results = {1000};  // the pause menu's Continue
        input.Frame(0, 0, false);
        input.PressKey(c.key);
        m_App.ProcessInput();
        EXPECT_FLOAT_EQ(race.m_fStageTime, c.stageTimeAfter);
        EXPECT_EQ(g_Shown, c.menu ? std::vector<std::string>{kScreens[3]} : std::vector<std::string>{});
        EXPECT_FALSE(GetRaceExitRequest().bRequested);
    }
    m_App.m_pRaceWorld = nullptr;
    g_pInput = savedInput;
}

TEST_F(RaceFlow, TimeScaleStepsAndPauses) {
    struct SCase {
        bool faster;
        float scale;
        bool paused;
    };
    const std::vector<std::vector<SCase>> runs = {
        {{true, 2.0f, false}, {true, 4.0f, false}, {true, 4.0f, false}},
        {{false, 0.5f, false}, {false, 0.25f, false}, {false, 0.0f, true}, {true, 0.25f, false}},
    };
    for (const auto& run : runs) {
        g_fGameTimeScale = 1.0f;
        m_App.m_bPaused = false;
        for (const SCase& c : run) {
            g_FrameTimer.m_fFrameTime = 0.02f;
            m_App.ChangeTimeScale(c.faster);
            EXPECT_FLOAT_EQ(g_fGameTimeScale, c.scale);
            EXPECT_FLOAT_EQ(g_FrameTimer.m_fFrameTime, 0.02f * c.scale);
            EXPECT_EQ(m_App.m_bPaused, c.paused);
        }
    }
}

TEST_F(RaceFlow, TypedSequencesActOnThePlayer) {
    CWorld* saved = g_XqEngine.m_pWorld;
    CWorld world;
    world.NewPlayer(SNameID());
    g_XqEngine.m_pWorld = &world;
    CMechEqp* eqp = world.GetPlayerMech()->GetMechEqp();
    ASSERT_NE(eqp, nullptr);
    const float money = eqp->cargo.money;
    m_App.OnCheat(0);
    EXPECT_FLOAT_EQ(eqp->cargo.money, money + 1000000.0f);
    m_App.OnCheat(1);
    EXPECT_TRUE(m_App.m_bDeveloper);
    EXPECT_FLOAT_EQ(eqp->damageFactor, 0.0f);
    m_App.OnCheat(1);
    EXPECT_FALSE(m_App.m_bDeveloper);
    EXPECT_FLOAT_EQ(eqp->damageFactor, 1.0f);
    m_App.OnCheat(3);
    EXPECT_TRUE(m_App.m_bGliderSwitch);
    g_XqEngine.m_pWorld = saved;
}

TEST_F(RaceFlow, SwitchingAwayPausesALocalRaceAndBackLeavesItPaused) {
    CSoundManager* savedSound = g_pSoundManager;
    auto sound = std::make_unique<CSoundManager>();
    g_pSoundManager = sound.get();
    CMWorld race;
    SetRaceWorld(&race);
    m_App.m_pRaceWorld = &race;
    struct SCase {
        int state;
        float stageTime;
        bool pausedAway, pausedBack;
    };
    const SCase cases[] = {{XQ_STATE_QUICK_RACE, 5.0f, true, true},
                           {XQ_STATE_CHAMPIONSHIP_RACE, 0.0f, true, false},  // not started yet: goes on
                           {XQ_STATE_REPLAY, 5.0f, false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.state);
        m_App.m_iState = c.state;
        m_App.m_bPaused = false;
        race.m_fStageTime = c.stageTime;
        m_App.OnActivate(false);
        EXPECT_EQ(m_App.m_bPaused, c.pausedAway);
        m_App.OnActivate(true);
        EXPECT_EQ(m_App.m_bPaused, c.pausedBack);
    }
    SetRaceWorld(nullptr);
    m_App.m_pRaceWorld = nullptr;
    g_pSoundManager = savedSound;
}

TEST_F(RaceFlow, AMusicWatchThatCannotBeReArmedIsDroppedNotTheGame) {
    CSoundManager* savedSound = g_pSoundManager;
    auto sound = std::make_unique<CSoundManager>();
    g_pSoundManager = sound.get();
    // A signalled handle that is no change notification: re-arming it fails.
    HANDLE signalled = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m_App.m_hMusicChange = signalled;
    m_App.m_iState = XQ_STATE_QUICK_RACE;
    m_App.OnActivate(true);
    EXPECT_EQ(m_App.m_hMusicChange, nullptr);
    EXPECT_NE(ErrorLog().find("Change notification of user music is fail"), std::string::npos);
    m_App.OnActivate(true);  // and nothing more happens
    CloseHandle(signalled);
    g_pSoundManager = savedSound;
}

TEST_F(RaceFlow, OpponentConfigurationsOfTheClass) {
    // No configuration at all: no opponent and a line, where "rand modulo the count" divided by 0.
    CMechConfigManager empty;
    EXPECT_TRUE(RandomConfigOfClass(&empty, 1).IsEmpty());
    EXPECT_TRUE(RandomConfigOfClass(nullptr, 1).IsEmpty());
    EXPECT_NE(ErrorLog().find("no glider configuration for an opponent"), std::string::npos);
    CMechConfigManager configs;
    const char* ids[] = {"CFG_A", "CFG_B", "CFG_C"};
    for (int i = 0; i < 3; ++i) {
        SNameID id(ids[i]);
        ASSERT_TRUE(configs.AddRecord(id, true));
        configs.GetConfigByIndex(configs.FindID(id))->League = i == 1 ? 2 : 1;
    }
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(RandomConfigOfClass(&configs, 2).szID, "CFG_B");
    // None of the class: the last of the 100 draws stays.
    EXPECT_FALSE(RandomConfigOfClass(&configs, 4).IsEmpty());
}

TEST_F(RaceFlow, RaceMusicAmongTheUsersTracksLeavesTheGameGeneratorAlone) {
    CMusicMng* savedMusic = g_pMusicMng;
    auto* music = new CMusicMng(false);
    g_pMusicMng = music;
    const std::string ini = platform::ToWinPath((m_Dir.Path() / "cfg.ini").string());
    const std::string savedIni = g_OptionsManager.GetIniPath();
    g_OptionsManager.SetIniPath(ini.c_str());
    g_OptionsManager.SetInt("UseUserMusic", 1, "CONFIG");
    m_App.SelectRaceMusic();
    EXPECT_TRUE(m_App.m_Music.m_Wanted.IsEmpty());  // none: the track's own music
    ASSERT_TRUE(music->AddLocalTrack("MUS_USER_0000000", "C:\\music\\a.ogg", kUserMusicKind));
    ASSERT_TRUE(music->AddLocalTrack("MUS_USER_0000001", "C:\\music\\b.ogg", kUserMusicKind));
    GetRandom()->SetSeed(1234);
    m_App.m_SoundRandom.SetSeed(1);
    m_App.SelectRaceMusic();
    EXPECT_EQ(std::string(m_App.m_Music.m_Wanted.szID).rfind("MUS_USER_000000", 0), 0u);
    EXPECT_EQ(GetRandom()->GetSeed(), 1234u);
    // Rescanning retires the old tracks; a track added again is back.
    music->RetireLocalTracks(kUserMusicKind);
    EXPECT_TRUE(music->GetTracksOfKind(kUserMusicKind).empty());
    ASSERT_TRUE(music->AddLocalTrack("MUS_USER_0000001", "C:\\music\\c.ogg", kUserMusicKind));
    ASSERT_EQ(music->GetTracksOfKind(kUserMusicKind).size(), 1u);
    EXPECT_STREQ(music->GetTracksOfKind(kUserMusicKind)[0].szID, "MUS_USER_0000001");
    g_OptionsManager.SetInt("UseUserMusic", 0, "CONFIG");
    m_App.SelectRaceMusic();
    EXPECT_TRUE(m_App.m_Music.m_Wanted.IsEmpty());
    g_OptionsManager.SetIniPath(savedIni.c_str());
    g_pMusicMng = savedMusic;
    delete music;
}

}  // namespace
