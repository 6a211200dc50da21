// Named to run after the other tests that start the whole application: the game's registration
// stays in the interface registry, and the options' keys keep their cache places, after them.
// The game's race behind the menus on the sample menu track, through the real dialog's frame
// step: five named pilots that never finish, the replay cameras without the finish's, a camera
// cut only after 2 s and within 600 units, a frozen or paused race that never moves, the race's
// event sink and CRandom as they were once the menu ends, and the menu music's draw from the
// race flow's sound generator alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "audio/MusicMng.h"
#include "engine/Application.h"
#include "engine/BasePath.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/Random.h"
#include "game/MWorld.h"
#include "game/MenuBackgroundGame.h"
#include "game/RaceHooks.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqMain.h"
#include "graphics/Graphic.h"
#include "objects/CameraObject.h"
#include "objects/Mech.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinMessages.h"
#include "platform/WinRegistry.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ModelManager.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleMenuMap.h"
#include "ui/toolkit/MenuBackground.h"
#include "ui/toolkit/UIDialog.h"

namespace fs = std::filesystem;

namespace {

constexpr float kFrame = 1.0f / 30.0f;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class XqMenuBackground : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCwd = fs::current_path();
        std::snprintf(m_savedBase, sizeof(m_savedBase), "%s", g_szBaseFolder);
        m_savedLog = g_Log.GetFolder();
        g_Log.SetFolder(platform::ToWinPath(m_dir.Str()).c_str());
        ASSERT_TRUE(testsupport::CopySampleBase(Base()));
        fs::current_path(Base());
        const std::string win = platform::ToWinPath(Base().string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        platform::SetClock(&m_clock);
        platform::SetHeadlessWindows(true);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        platform::SetRegistryFile((m_dir.Path() / "registry.ini").string());
        setenv("VELKOR_DOCUMENTS_DIR", (m_dir.Path() / "docs").c_str(), 1);
        setenv("VELKOR_PROGRAMS_DIR", (m_dir.Path() / "programs").c_str(), 1);
        g_EngineOptions = SEngineOptions();
    }

    void TearDown() override {
        // The destroyed window's quit message and the application pointer go with the test:
        // the next test's frame loop would end on them.
        MSG message;
        for (int i = 0; i < 1000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
        }
        g_pApp = nullptr;
        unsetenv("VELKOR_MENU_BACKGROUND");
        unsetenv("VELKOR_DOCUMENTS_DIR");
        unsetenv("VELKOR_PROGRAMS_DIR");
        platform::SetRegistryFile("");
        platform::SetMessageBoxHook({});
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::SetHeadlessWindows(false);
        platform::SetClock(nullptr);
        fs::current_path(m_savedCwd);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", m_savedBase);
        g_EngineOptions = SEngineOptions();
        g_Log.SetFolder(m_savedLog.c_str());
    }

    fs::path Base() const { return m_dir.Path() / "base"; }

    bool Init(CXqApp& app) {
        if (!app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW, 0, XQ_CAPTION)) return false;
        app.m_bDrawFrames = false;
        return true;
    }

    // One menu frame of the dialog's background step.
    static void Frame(CBaseMenuUI& dialog) {
        g_FrameTimer.m_fFrameTime = kFrame;
        dialog.Cycle();
    }

    static D3DXVECTOR3 Followed() {
        float p[3] = {0, 0, 0};
        EXPECT_TRUE(g_pMenuBackground->FollowedPosition(p));
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }

    testsupport::TempDir m_dir{"menubg"};
    platform::FakeClock m_clock;
    fs::path m_savedCwd;
    char m_savedBase[256];
    std::string m_savedLog;
};

TEST_F(XqMenuBackground, TheMenuTrackRacesFiveNamedPilotsThatNeverFinish) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(g_pMenuBackground, nullptr) << "installed at start-up";
    CMWorld* race = app.m_pRaceWorld;
    ASSERT_TRUE(race && !race->m_bLoaded);
    const std::uint32_t gameSeed = GetRandom()->GetSeed();

    g_pMenuBackground->Start(false, true);
    CWorld* world = g_XqEngine.m_pWorld;
    ASSERT_TRUE(world && race->m_bLoaded && g_pMenuBackground->MenuTrackLoaded());
    EXPECT_STREQ(world->name.GetText(), "track02m") << "the track of the option MenuMap";
    EXPECT_EQ(CWorld::StreamMode(), kNetOff) << "the background records nothing";
    EXPECT_EQ(race->m_iStage, CMWorld::kStageRace);
    EXPECT_EQ(world->m_iLapCount, kMenuLaps);
    std::vector<CMech*>& mechs = world->GetMechs();
    ASSERT_EQ(mechs.size(), 1u + kMenuGliders);
    std::set<std::string> names;
    for (size_t i = 1; i < mechs.size(); ++i) {
        EXPECT_NE(mechs[i]->Object(), nullptr) << i;
        EXPECT_FALSE(mechs[i]->name.IsEmpty()) << i;
        names.insert(mechs[i]->name.GetText());
    }
    EXPECT_GE(names.size(), 2u) << "the pilot-name generator names them";
    for (CMech* mech : mechs) EXPECT_EQ(mech->lives, kMenuLives);
    // The player's configuration is in the data: its glider races too, and the camera follows it.
    ASSERT_EQ(mechs[0], world->GetPlayerMech());
    EXPECT_NE(mechs[0]->Object(), nullptr) << kMenuPlayerConfig;

    // The finish's post stands nearest the start, but the menus never cut to it.
    const std::vector<SMenuCamera>& cameras = g_pMenuBackground->Cameras();
    EXPECT_EQ(static_cast<int>(cameras.size()), samplemenumap::kMenuCameras);
    CGameObj* finish = world->GetObjectList()->FindObject(SNameID(samplemenumap::kFinishCamera), SNameID("ReplayCamera"));
    ASSERT_NE(finish, nullptr);
    for (const SMenuCamera& c : cameras)
        EXPECT_FALSE(c.position[0] == finish->GetPosition().x && c.position[1] == finish->GetPosition().y);

    // The race's events go to a quiet sink meanwhile; the menu leaves the race's sink and seed.
    EXPECT_NE(g_WorldLinks.pEvents, nullptr);
    EXPECT_NE(g_WorldLinks.pEvents, reinterpret_cast<IGameEvents*>(app.m_pRaceEvents));
    CUIDialog dialog;
    dialog.m_bWithBackground = 1;
    dialog.m_bBackgroundStarted = true;  // started above
    const D3DXVECTOR3 from = Followed();
    for (int i = 0; i < 90; ++i) Frame(dialog);
    const D3DXVECTOR3 to = Followed();
    EXPECT_GT(Distance(to, from), 10.0f) << "the followed glider drives";
    EXPECT_GT(world->m_fWorldTime, 2.9f);
    dialog.Done();
    EXPECT_EQ(g_XqEngine.m_pEvents, reinterpret_cast<IGameEvents*>(app.m_pRaceEvents));
    EXPECT_EQ(g_WorldLinks.pEvents, reinterpret_cast<IGameEvents*>(app.m_pRaceEvents));
    EXPECT_EQ(GetRandom()->GetSeed(), gameSeed) << "a race started from the menu repeats";

    // A later dialog goes on with the same race.
    CMech* first = mechs[1];
    g_pMenuBackground->Start(false, true);
    ASSERT_EQ(world->GetMechs().size(), 1u + kMenuGliders);
    EXPECT_EQ(world->GetMechs()[1], first);
    g_pMenuBackground->Stop(false, true);
    app.Done();
    DestroyWindow(app.m_hWnd);
    EXPECT_EQ(g_pMenuBackground, nullptr) << "taken down at shut-down";
}

// A window's start-up shows its first menu before the menu track loads; the race then starts
// only once every model it asked for has loaded, and its camera's two seconds start with it.
TEST_F(XqMenuBackground, ADrawnStartUpShowsTheFirstMenuBeforeTheTrackLoads) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    app.m_bDrawFrames = true;
    CMWorld* race = app.m_pRaceWorld;
    ASSERT_TRUE(race && !race->m_bLoaded);
    CUIDialog dialog;
    dialog.m_bWithBackground = 1;
    dialog.Init();
    ASSERT_TRUE(dialog.m_bBackgroundStarted);
    for (int i = 0; i < 3; ++i) Frame(dialog);
    EXPECT_FALSE(race->m_bLoaded) << "no menu frame presented yet";
    EXPECT_FALSE(g_pMenuBackground->MenuTrackLoaded());

    graph.Present();
    Frame(dialog);
    ASSERT_TRUE(race->m_bLoaded) << "the frame after the first menu frame loads the track";
    CWorld* world = g_XqEngine.m_pWorld;
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetMechs().size(), 1u + kMenuGliders);
    // Nothing is drawn from here on: the test's device has no picture.
    app.m_bDrawFrames = false;
    int held = 0;
    while (!g_pMenuBackground->MenuTrackLoaded() && held < 100000) {
        EXPECT_EQ(world->m_fWorldTime, 0.0f) << "the race waits for its models";
        Frame(dialog);
        ++held;
    }
    ASSERT_TRUE(g_pMenuBackground->MenuTrackLoaded());
    for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i)
        EXPECT_NE(g_pModelManager->GetStateResource(i), CMTResourceManager::STATE_QUEUED) << "model slot " << i;
    EXPECT_EQ(dialog.m_fCameraTime, 0.0f) << "the camera's time starts with the race";
    EXPECT_FALSE(g_pMenuBackground->Cameras().empty()) << "the track's cameras listed once it loaded";
    for (int i = 0; i < 30; ++i) Frame(dialog);
    EXPECT_GT(world->m_fWorldTime, 0.5f) << "the race runs once loaded";
    dialog.Done();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqMenuBackground, TheCameraCutsAfterTwoSecondsToAPostWithinSixHundredUnits) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    CUIDialog dialog;
    dialog.m_bWithBackground = 1;
    dialog.Init();
    ASSERT_TRUE(dialog.m_bBackgroundStarted);
    float elapsed = 0.0f, cutAt = -1.0f;
    for (int i = 0; i < 30 * 60 && cutAt < 0.0f; ++i) {
        Frame(dialog);
        elapsed += kFrame;
        if (dialog.m_iCurrentCamera >= 0) cutAt = elapsed;
    }
    ASSERT_GE(cutAt, 0.0f) << "no cut in a minute of the menu race";
    EXPECT_GT(cutAt, 2.0f);
    const SMenuCamera& post = g_pMenuBackground->Cameras()[static_cast<size_t>(dialog.m_iCurrentCamera)];
    const float reach = post.type == 1 ? 500.0f : 0.0f;
    const D3DXVECTOR3 at = Followed();
    const D3DXVECTOR3 point(post.position[0] + reach * post.axis[0], post.position[1] + reach * post.axis[1],
                            post.position[2] + reach * post.axis[2]);
    EXPECT_LT(Distance(point, at), 600.0f + 30.0f) << "within 600 units when it cut (a frame's drive more)";
    EXPECT_EQ(GetRaceHooks().GetCameraMode(), post.type == 1 ? 2 : 3);
    CWorld* world = g_XqEngine.m_pWorld;
    auto* camera = dynamic_cast<ICameraObject*>(world->GetCamera());
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->GetPosition().x, post.position[0], 0.01f) << "the race camera took the post's place";
    EXPECT_NEAR(camera->GetPosition().y, post.position[1], 0.01f);
    dialog.Done();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqMenuBackground, AFrozenOrPausedRaceNeverMoves) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    {
        CUIDialog menu;
        menu.m_bWithBackground = 1;
        menu.Init();
        for (int i = 0; i < 60; ++i) Frame(menu);
        menu.Done();
    }
    CWorld* world = g_XqEngine.m_pWorld;
    struct {
        const char* name;
        bool frozen, paused;
    } const cases[] = {{"pause menu", true, false}, {"paused game", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.m_bPaused = c.paused;
        const std::uint32_t seed = GetRandom()->GetSeed();
        const float time = world->m_fWorldTime;
        const D3DXVECTOR3 at = Followed();
        CUIDialog dialog;
        dialog.m_bWithBackground = 1;
        dialog.m_bFrozen = c.frozen ? 1 : 0;
        dialog.Init();
        for (int i = 0; i < 150; ++i) Frame(dialog);
        EXPECT_EQ(world->m_fWorldTime, time);
        EXPECT_EQ(Followed(), at);
        if (c.frozen) {
            EXPECT_EQ(dialog.m_iCurrentCamera, -1) << "no cuts behind the pause menu";
        }
        dialog.Done();
        EXPECT_EQ(GetRandom()->GetSeed(), seed);
    }
    app.m_bPaused = false;
    app.Done();
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqMenuBackground, SwitchedOffTheMenusStandOnBlack) {
    setenv("VELKOR_MENU_BACKGROUND", "0", 1);
    CXqApp app;
    ASSERT_TRUE(Init(app));
    EXPECT_EQ(g_pMenuBackground, nullptr);
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// The next seed of the formula whose bits 8-9 are (or are not) 2, from a start of 0 upwards.
std::uint32_t SeedBefore(bool second) {
    for (std::uint32_t s = 0;; ++s) {
        const std::uint32_t next = (s * 9301u + 49297u) % 233280u;
        if ((((next >> 8) & 3u) == 2u) == second) return s;
    }
}

TEST_F(XqMenuBackground, MenuMusicDrawsFromTheSoundGeneratorAlone) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(g_pMusicMng, nullptr);
    if (INetStream* stream = g_XqEngine.m_pStream) stream->SetMode(kNetOff);
    struct {
        bool second;
        const char* track;
    } const cases[] = {{true, "MUS_MENU_2"}, {false, "MUS_MENU"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        g_pMusicMng->StopMusic(0.0f);
        const std::uint32_t seed = SeedBefore(c.second);
        app.m_SoundRandom.SetSeed(seed);
        const std::uint32_t game = GetRandom()->GetSeed();
        CUIDialog dialog;
        dialog.ProcessMusic(0);
        SNameID track(c.track);
        EXPECT_TRUE(g_pMusicMng->IsPlayed(track));
        EXPECT_EQ(app.m_SoundRandom.GetSeed(), (seed * 9301u + 49297u) % 233280u) << "one step of the sound generator";
        EXPECT_EQ(GetRandom()->GetSeed(), game) << "CRandom untouched";
    }
    app.Done();
    DestroyWindow(app.m_hWnd);
}

}  // namespace
