// Start-up and shut-down of the application object and the entry function on a sample base
// folder, with a headless window and a headless device: what Init leaves behind, the mode
// fallback, the database failure that ends start-up, the entry function's boxes and trace,
// and the base folder rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "engine/EventTrace.h"
#include "engine/FrameTimer.h"
#include "engine/FileManager.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "game/GameAccaunt.h"
#include "game/Tournament.h"
#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "resources/TextureManager.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "resources/ResourceEngine.h"
#include "resources/SurfaceManager.h"
#include "game/XqApp.h"
#include "game/XqMain.h"
#include "presentation/Messager.h"
#include "presentation/Radar.h"
#include "ui/toolkit/BaseMenu.h"
#include "presentation/Cockpit.h"
#include "objects/Glider.h"
#include "objects/Mech.h"
#include "objects/equipment/MechConfig.h"
#include "objects/World.h"
#include "objects/ObjectList.h"
#include "objects/NetStream.h"
#include "objects/ObjectCategories.h"
#include "objects/track/Bonus.h"
#include "objects/track/MoveTrap.h"
#include "objects/track/RoadNode.h"
#include "objects/track/BoundaryNode.h"
#include "physics/IPhysObject.h"
#include "game/XqEngine.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "objects/CameraObject.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "scene/RenderCamera.h"
#include "tools/lib/SampleTracks.h"
#include "graphics/Graphic.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinDebug.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "platform/WinIni.h"
#include "platform/WinRegistry.h"
#include "platform/WinTime.h"
#include "platform/dsound/DSound.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/TestSupport.h"
#include "game/InputConfig.h"
#include "screens/ProfileServices.h"
#include "screens/RoadSelectScreen.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/ScrollList.h"
#include "game/XqAppEvent.h"
#include <algorithm>
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MissileManager.h"
#include "resources/ModelManager.h"
#include "tests/ui/UITestKit.h"
#include "tools/lib/SampleTrack.h"
#include "track/RoadDressing.h"
#include "track/RoadEngine2.h"
#include "world/Environment.h"
#include "world/Location.h"

namespace fs = std::filesystem;

namespace {

using SBox = std::pair<std::string, std::string>;  // caption, text

class XqStartup : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCwd = fs::current_path();
        std::snprintf(m_savedBase, sizeof(m_savedBase), "%s", g_szBaseFolder);
        m_savedLog = g_Log.GetFolder();
        g_Log.SetFolder(platform::ToWinPath(m_dir.Str()).c_str());
        g_Log.ForgetLastMessage();
        g_Log.ResetTrace();

        ASSERT_TRUE(testsupport::CopySampleBase(Base()));
        fs::current_path(Base());
        SetBaseFolder(Base());
        // Options cached by earlier tests of this process came from other folders.
        g_OptionsManager.ForgetValues();

        platform::SetClock(&m_clock);
        platform::SetHeadlessWindows(true);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        platform::SetMessageBoxHook([this](const char* text, const char* caption, UINT) {
            m_boxes.emplace_back(caption, text);
            return IDOK;
        });
        platform::SetRegistryFile((m_dir.Path() / "registry.ini").string());
        setenv("VELKOR_DOCUMENTS_DIR", (m_dir.Path() / "docs").c_str(), 1);
        setenv("VELKOR_PROGRAMS_DIR", (m_dir.Path() / "programs").c_str(), 1);
        g_EngineOptions = SEngineOptions();
    }

    void TearDown() override {
        unsetenv("VELKOR_REFUSE_DEVICES");
        unsetenv("VELKOR_THROW_IN_GRAPHIC");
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
        g_Log.ForgetLastMessage();
        g_Log.ResetTrace();
    }

    fs::path Base() const { return m_dir.Path() / "base"; }

    static void SetBaseFolder(const fs::path& folder) {
        std::string win = platform::ToWinPath(folder.string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
    }

    // Sets a key in every section of the sample cfg.ini that has it.
    void SetConfig(const char* section, const char* key, const char* value) {
        std::string ini = platform::ToWinPath((Base() / "Data" / "CONFIG" / "cfg.ini").string());
        WritePrivateProfileStringA(section, key, value, ini.c_str());
    }

    std::string ErrorLog() const { return testsupport::ReadFile(m_dir.Path() / "error.log"); }

    bool Init(CXqApp& app, const char* commandLine = "") {
        return app.Init(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(commandLine), SW_SHOW, 0, XQ_CAPTION);
    }

    // A quick race on a track in the given configuration, prepared: the player alone unless
    // opponents are asked for.
    static bool PrepareQuickRace(CXqApp& app, const char* config, const char* track, int opponents = 0) {
        CTournament* setup = GetTournament();
        setup->m_iCurrentProfile = -1;
        setup->m_iRaceMode = 1;
        setup->m_CurrentTrack = MakeNameID(track);
        setup->m_iQuickOpponents = opponents;
        setup->AddMap(setup->m_CurrentTrack);
        setup->m_CurrentConfig = MakeNameID(config);
        app.m_iState = XQ_STATE_QUICK_RACE;
        return app.PrepareGame();
    }
    static bool PrepareLakesideRace(CXqApp& app, const char* config) {
        return PrepareQuickRace(app, config, "TRACK_02");
    }

    testsupport::TempDir m_dir{"startup"};
    platform::FakeClock m_clock;
    std::vector<SBox> m_boxes;
    fs::path m_savedCwd;
    char m_savedBase[256];
    std::string m_savedLog;
};

TEST_F(XqStartup, UpOnTheSampleDataAndDownAgain) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(app.m_iInitError, XQ_INIT_ERROR_NONE);
    EXPECT_EQ(app.m_iState, XQ_STATE_NEW_PROFILE);  // no profile loads yet
    EXPECT_TRUE(app.m_bTranslateKeys);
    EXPECT_TRUE(app.m_bResourcesReady);
    EXPECT_EQ(g_iCurrentDifficulty, 1);
    char caption[64] = {};
    GetWindowTextA(app.m_hWnd, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Velkor Racing. v.1.1.120");
    ASSERT_NE(g_pFileManager, nullptr);
    EXPECT_NE(dynamic_cast<CMFMFileManager*>(g_pFileManager), nullptr);  // the pack-aware one
    ASSERT_NE(g_pDataBase, nullptr);
    EXPECT_TRUE(g_pDataBase->IsOpen());
    EXPECT_TRUE(g_EngineOptions.bWindowed);  // read from cfg.ini before the device
    EXPECT_FLOAT_EQ(g_fCameraFOV1, 100.0f);
    EXPECT_FLOAT_EQ(g_fCameraHeight, 39.0f);
    ASSERT_NE(graph.m_lpDevice, nullptr);
    EXPECT_TRUE(graph.m_PresentParams.Windowed);
    EXPECT_EQ(std::string(app.m_Cursor.GetText()), "TEX_INT_CURSOR");
    EXPECT_FALSE(app.m_bSoftCursor) << "the menus show the cursor while they run";

    // A quick race presents its frames until it is told to stop; the wait screen comes first.
    SXqTestSwitches quit;
    quit.iQuitAfterFrames = 3;
    app.SetTestSwitches(quit);
    app.m_iState = XQ_STATE_QUICK_RACE;
    GetTournament()->m_iRaceMode = 1;
    platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
    app.Run();
    EXPECT_EQ(app.m_iFramesShown, 3);
    EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iPresents, 4);
    EXPECT_EQ(app.m_iState, XQ_STATE_QUIT);
    EXPECT_FALSE(app.m_bSoftCursor) << "no cursor over a race started without a menu";

    app.Done();
    EXPECT_EQ(graph.m_lpDevice, nullptr);
    EXPECT_EQ(graph.m_lpD3D, nullptr);
    EXPECT_EQ(g_pFileManager, nullptr);
    EXPECT_EQ(g_pDataBase, nullptr);
    EXPECT_EQ(g_pMemoryAllocator, nullptr);
    EXPECT_EQ(g_pTreeAllocator, nullptr);
    EXPECT_EQ(ErrorLog(), "");
    DestroyWindow(app.m_hWnd);
}

// The configuration a new profile and a fresh championship set-up name is in the sample data:
// a race named on the command line starts on it rather than on another one, and a new pilot's
// glider is the one the data hold under that id.
TEST_F(XqStartup, TheSampleDataHoldTheConfigurationANewPilotStartsWith) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    // A command line would make the program's own folder the base: parsed here, as step 27 does.
    app.ParseCommandLine("-m TRACK_02");
    CMechConfigManager* configs = g_XqEngine.m_pConfigs;
    ASSERT_NE(configs, nullptr);
    CGameAccaunt fresh;
    EXPECT_NE(configs->GetConfig(fresh.m_GliderConfig), nullptr) << fresh.m_GliderConfig.GetText();
    CTournament* setup = GetTournament();
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->m_CurrentConfig.GetText(), fresh.m_GliderConfig.GetText()) << "kept, not replaced";
    EXPECT_NE(configs->GetConfig(setup->m_CurrentConfig), nullptr);
    EXPECT_EQ(testsupport::ReadFile(m_dir.Path() / "debug.log").find("not found; the player takes"), std::string::npos);
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// A runner that draws nothing (a headless race) starts and ends without a picture: no black,
// loading or wait screen is presented, the images they show are never loaded, and no texture is
// read. A drawing one presents and loads them.
TEST_F(XqStartup, AStartUpThatDrawsNothingPresentsAndLoadsNoPictures) {
    for (const bool draw : {false, true}) {
        SCOPED_TRACE(draw ? "drawn" : "headless");
        CXqApp app;
        app.m_bDrawFrames = draw;
        ASSERT_TRUE(Init(app));
        ASSERT_NE(g_pSurfaceManager, nullptr);
        const int presents = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iPresents;
        EXPECT_EQ(presents > 0, draw);
        for (const char* key : {"SUF_LOADING", "SUF_BARS", "SUF_WAITING0"}) {
            SNameID id(key);
            const int index = g_pSurfaceManager->FindID(id);
            ASSERT_GE(index, 0) << key;
            const bool shown = std::string(key) != "SUF_WAITING0";  // the wait screen comes at the end
            EXPECT_EQ(g_pSurfaceManager->GetStateResource(index) != CMTResourceManager::STATE_NOT_LOADED, draw && shown)
                << key;
        }
        // Nor does it read a texture: the presentation's requests are refused, not loaded.
        ASSERT_NE(g_pTextureManager, nullptr);
        g_pTextureManager->WaitLoad();
        int loaded = 0;
        for (int i = 0; i < g_pTextureManager->GetSlotCount(); ++i)
            if (g_pTextureManager->GetStateResource(i) == CMTResourceManager::STATE_LOADED) ++loaded;
        EXPECT_EQ(loaded > 0, draw);
        // The wait screen that race preparation and shut-down show.
        platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
        app.DrawWaitScreen("SUF_WAITING0", -1, "", false);
        EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iPresents, draw ? 1 : 0);
        SNameID wait("SUF_WAITING0");
        EXPECT_EQ(g_pSurfaceManager->GetStateResource(g_pSurfaceManager->FindID(wait)) != CMTResourceManager::STATE_NOT_LOADED,
                  draw);
        app.Done();
        EXPECT_EQ(ErrorLog(), "");
        DestroyWindow(app.m_hWnd);
    }
}

// A drawn start-up reads the menus' sheets beside its later steps and holds the race objects'
// textures back until the first menu frame is presented; a menu that asks for one of them gets it
// at once.
TEST_F(XqStartup, TheFirstMenusTexturesAreReadBeforeTheRaceObjects) {
    CXqApp app;
    app.m_bDrawFrames = true;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(g_pTextureManager, nullptr);
    auto state = [](const char* key) {
        SNameID id(key);
        return g_pTextureManager->GetStateResource(g_pTextureManager->FindID(id));
    };
    ASSERT_TRUE(g_pTextureManager->WaitLoad());
    for (const char* key : {"TEX_INT_UI1", "TEX_INT_UII", "TEX_MENU_ELEMENTS", "TEX_INT_CURSOR"})
        EXPECT_EQ(state(key), CMTResourceManager::STATE_LOADED) << key;
    EXPECT_FALSE(g_pTextureManager->IsHolding()) << "a menu's new request goes at once";
    EXPECT_GT(g_pTextureManager->GetHeldCount(), 0);
    for (const char* key : {"TEX_KT_ALL", "TEX_INT_ICONS", "TEX_MISC_BLUR_MASK"})
        EXPECT_EQ(state(key), CMTResourceManager::STATE_QUEUED) << key << " held";
    SNameID icons("TEX_INT_ICONS");
    g_pTextureManager->GetTexture(icons);
    ASSERT_TRUE(g_pTextureManager->WaitLoad());
    EXPECT_EQ(state("TEX_INT_ICONS"), CMTResourceManager::STATE_LOADED);
    EXPECT_EQ(state("TEX_KT_ALL"), CMTResourceManager::STATE_QUEUED);
    app.CountMenuFrame();
    EXPECT_EQ(g_pTextureManager->GetHeldCount(), 0);
    ASSERT_TRUE(g_pTextureManager->WaitLoad());
    for (const char* key : {"TEX_KT_ALL", "TEX_MISC_BLUR_MASK"})
        EXPECT_EQ(state(key), CMTResourceManager::STATE_LOADED) << key;
    app.Done();
    EXPECT_EQ(ErrorLog(), "");
    DestroyWindow(app.m_hWnd);
}

// A loader's wait presents the loading screen again only for a new cell, after another picture,
// or a second on: the same cells would draw the picture already shown.
TEST_F(XqStartup, TheLoadingScreenIsDrawnAgainOnlyWhenItsPictureCouldDiffer) {
    CXqApp app;
    app.m_bDrawFrames = true;
    ASSERT_TRUE(Init(app));
    auto presents = [] { return platform::d3d8::GetDeviceStats(graph.m_lpDevice).iPresents; };
    platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
    struct {
        const char* step;
        int cells;
        double wait;  // seconds before the call
        bool other;   // another picture presented before it
        int presented;
    } const cases[] = {
        {"new cells", 5, 0.0, false, 1},       {"the same cells", 5, 0.5, false, 0},
        {"one more cell", 6, 0.0, false, 1},   {"a second later", 6, 1.0, false, 1},
        {"after the wait screen", 6, 0.0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        m_clock.AdvanceSeconds(c.wait);
        if (c.other) app.DrawWaitScreen("SUF_WAITING0", -1, "", false);
        const int before = presents();
        app.DrawLoadingScreen(c.cells);
        EXPECT_EQ(presents() - before, c.presented);
    }
    app.Done();
    EXPECT_EQ(ErrorLog(), "");
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqStartup, ProfilesWrittenByTheGameLoadAtTheNextStart) {
    {
        CXqApp app;
        ASSERT_TRUE(Init(app));
        EXPECT_EQ(app.m_iState, XQ_STATE_NEW_PROFILE);
        GetAccaunts().assign(1, CGameAccaunt());
        GetAccaunts()[0].SetName("../Ann");
        GetAccaunts()[0].m_iDifficulty = 2;
        ASSERT_NE(GetTournament(), nullptr);
        GetTournament()->m_iCurrentProfile = 0;
        GetTournament()->AddStage(MakeNameID("STAGE_1"), "Cup");
        GetTournament()->AddMap(MakeNameID("TRACK_02"));
        EXPECT_TRUE(GetTournament()->Save());
        app.Done();  // saves every profile
        DestroyWindow(app.m_hWnd);
    }
    GetAccaunts().clear();
    // The folders named by the text database, below the documents folder only.
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(m_dir.Path() / "docs"))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), m_dir.Path() / "docs"));
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& f : files) EXPECT_EQ(f.stem(), "___Ann") << f;
    {
        CXqApp app;
        ASSERT_TRUE(Init(app));
        EXPECT_EQ(app.m_iState, XQ_STATE_SELECT_PROFILE);
        ASSERT_EQ(GetAccaunts().size(), 1u);
        EXPECT_STREQ(GetAccaunts()[0].GetName(), "../Ann");
        EXPECT_EQ(GetAccaunts()[0].m_iDifficulty, 2);
        GetTournament()->m_iCurrentProfile = 0;
        ASSERT_TRUE(GetTournament()->Load());
        ASSERT_EQ(GetTournament()->m_Stages.size(), 1u);
        EXPECT_EQ(GetTournament()->m_Stages[0].m_sCaption, "Cup");
        EXPECT_EQ(GetTournament()->m_Stages[0].m_Tracks.size(), 1u);
        app.Done();
        DestroyWindow(app.m_hWnd);
    }
    GetAccaunts().clear();
    EXPECT_EQ(ErrorLog(), "");
}

// A race named on the command line is the first pilot's, and the set-up is saved over that
// pilot's championship file after it. The pilot's championship is loaded first (its won race
// stays won); without one, the new championship's stages take their tracks, which a build in
// quick-race mode left empty (the championship then showed an empty first stage for good).
TEST_F(XqStartup, ARaceNamedOnTheCommandLineKeepsThePilotsChampionship) {
    fs::path file;
    {
        CXqApp app;
        ASSERT_TRUE(Init(app));
        GetAccaunts().assign(1, CGameAccaunt());
        GetAccaunts()[0].SetName("Ace");
        CTournament* setup = GetTournament();
        setup->m_iCurrentProfile = 0;
        setup->OnStartTournament();
        ASSERT_FALSE(setup->m_Stages.empty());
        ASSERT_FALSE(setup->m_Stages[0].m_Tracks.empty());
        setup->m_Stages[0].m_Tracks[0].bDone = 1;
        ASSERT_TRUE(setup->Save());
        app.Done();
        DestroyWindow(app.m_hWnd);
    }
    GetAccaunts().clear();
    for (const auto& e : fs::recursive_directory_iterator(m_dir.Path() / "docs"))
        if (e.path().extension() == ".trn") file = e.path();
    ASSERT_FALSE(file.empty());
    for (const bool kept : {true, false}) {
        if (!kept) fs::remove(file);
        CXqApp app;
        ASSERT_TRUE(Init(app));
        ASSERT_EQ(GetAccaunts().size(), 1u);
        // Steps 27 and 31 of the start-up, as a command line runs them.
        app.ParseCommandLine("-m TRACK_03");
        app.StartCommandLineChampionship();
        CTournament* setup = GetTournament();
        EXPECT_EQ(app.m_iState, XQ_STATE_QUICK_RACE);
        EXPECT_EQ(setup->m_iRaceMode, 1);
        EXPECT_STREQ(setup->m_CurrentTrack.GetText(), "TRACK_03");
        ASSERT_FALSE(setup->m_Stages.empty()) << kept;
        ASSERT_FALSE(setup->m_Stages[0].m_Tracks.empty()) << kept;
        EXPECT_EQ(setup->m_Stages[0].m_Tracks[0].bDone, kept ? 1 : 0);
        EXPECT_NE(g_XqEngine.m_pConfigs->GetConfig(setup->m_CurrentConfig), nullptr);
        // As after the race: what the next start loads has the same first stage.
        ASSERT_TRUE(setup->Save());
        CTournament again;
        SetTournament(&again);
        again.m_iCurrentProfile = 0;
        EXPECT_TRUE(again.Load());
        SetTournament(setup);
        ASSERT_FALSE(again.m_Stages.empty());
        EXPECT_EQ(again.m_Stages[0].m_Tracks.size(), setup->m_Stages[0].m_Tracks.size());
        app.Done();
        DestroyWindow(app.m_hWnd);
        GetAccaunts().clear();
    }
}

// A lost device in the frame loop: the surfaces are let go, the device reset, and frames go on.
TEST_F(XqStartup, FramesGoOnAfterALostDevice) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    SXqTestSwitches quit;
    quit.iQuitAfterFrames = 4;
    app.SetTestSwitches(quit);
    app.m_iState = XQ_STATE_QUICK_RACE;
    GetTournament()->m_iRaceMode = 1;
    platform::d3d8::ResetDeviceStats(graph.m_lpDevice);
    platform::d3d8::SimulateDeviceLoss(3);
    app.Run();
    platform::d3d8::ClearDeviceLossSimulation();
    platform::d3d8::SDeviceStats stats = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    EXPECT_EQ(stats.iResets, 1);
    EXPECT_EQ(stats.iFailedResets, 0);
    EXPECT_EQ(app.m_iFramesShown, 4);
    EXPECT_NE(graph.m_lpBackBuffer, nullptr);
    EXPECT_EQ(ErrorLog(), "");
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// Once the text database names the folders, start-up makes the user's music folder and
// records it for the uninstaller.
TEST_F(XqStartup, UserMusicFolderMadeWhenTheTextsNameIt) {
    class CNamedApp : public CXqApp {
    protected:
        const char* GetTextName(const char* key) override {
            if (std::string(key) == "MY_MUSIC_FOLDER") return "\\Velkor\\My Music\\";
            if (std::string(key) == "PATH_REG_KEY") return "SOFTWARE\\VelkorTest\\Folders";
            return nullptr;
        }
    } app;
    ASSERT_TRUE(Init(app));
    std::string docs = platform::ToWinPath((m_dir.Path() / "docs").string());
    EXPECT_EQ(app.m_sUserMusicFolder, docs + "\\Velkor\\My Music\\");
    EXPECT_TRUE(fs::is_directory(m_dir.Path() / "docs" / "Velkor" / "My Music"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VelkorTest\\Folders", 0, KEY_READ, &key), ERROR_SUCCESS);
    char value[300] = {};
    DWORD size = sizeof(value) - 1, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "1", nullptr, &type, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::string(value), app.m_sUserMusicFolder);
    app.Done();
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqStartup, RefusedModeFallsBackTo800x600) {
    SetConfig("CONFIG", "Windowed", "0");
    SetConfig("DEVELOP", "Windowed", "0");
    SetConfig("CONFIG", "Antializing", "4");
    struct {
        int iRefused;
        bool bUp;
        int iWidth, iHeight;
    } const cases[] = {{0, true, 1024, 768}, {1, true, 800, 600}, {2, false, 0, 0}};
    for (const auto& c : cases) {
        m_boxes.clear();
        CXqApp app;
        SXqTestSwitches refuse;
        refuse.iRefuseDevices = c.iRefused;
        app.SetTestSwitches(refuse);
        EXPECT_EQ(Init(app), c.bUp) << c.iRefused;
        if (c.bUp) {
            EXPECT_FALSE(graph.m_PresentParams.Windowed);
            EXPECT_EQ(graph.m_iScreenWidth, c.iWidth);
            EXPECT_EQ(graph.m_iScreenHeight, c.iHeight);
            EXPECT_EQ(graph.m_PresentParams.BackBufferWidth, static_cast<UINT>(c.iWidth));
            EXPECT_EQ(graph.m_BackBufferFormat, D3DFMT_X8R8G8B8);
            // Full screen: the window covers the desktop without a frame.
            EXPECT_EQ(GetWindowLongA(app.m_hWnd, GWL_STYLE) & static_cast<LONG>(WS_POPUP), static_cast<LONG>(WS_POPUP));
            if (c.iRefused == 1) {
                EXPECT_EQ(graph.m_PresentParams.MultiSampleType, D3DMULTISAMPLE_NONE);
            }
        } else {
            EXPECT_EQ(app.m_iInitError, XQ_INIT_ERROR_GRAPHIC);
            EXPECT_EQ(graph.m_lpDevice, nullptr);
        }
        app.Done();
        DestroyWindow(app.m_hWnd);
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(XqStartup, DatabaseThatCannotOpenEndsStartUpBeforeTheDevice) {
    fs::remove_all(Base() / "Data");
    CXqApp app;
    EXPECT_FALSE(Init(app));
    EXPECT_EQ(app.m_iInitError, XQ_INIT_ERROR_NONE);
    EXPECT_EQ(m_boxes, (std::vector<SBox>{{"Error (code 0x0001)", "Error for open database"}}));
    EXPECT_EQ(graph.m_lpDevice, nullptr);
    app.Done();
    EXPECT_EQ(g_pDataBase, nullptr);
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqStartup, EntryFunctionReportsFailuresAndEndsWithOne) {
    struct {
        const char* szCase;
        const char* szEnv;       // switch set for the run
        bool bNoData;
        std::vector<SBox> boxes;
        const char* szTrace;     // expected at the end of error.log, or null
    } const cases[] = {
        {"device refused", "VELKOR_REFUSE_DEVICES", false,
         {{"Initialization error", "Graphic initialization fails."}}, nullptr},
        {"exception", "VELKOR_THROW_IN_GRAPHIC", false, {}, "EXEPTION:->CXqApp::InitGraphic->CXqApp::Init\n"},
        {"no data", nullptr, true,
         {{"Error (code 0x0001)", "Error for open database"}, {"Initialization error", "Unknown Error."}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCase);
        m_boxes.clear();
        fs::remove(m_dir.Path() / "error.log");
        g_Log.ForgetLastMessage();
        if (c.bNoData) fs::rename(Base() / "Data", Base() / "Data.away");
        if (c.szEnv) setenv(c.szEnv, "2", 1);
        EXPECT_EQ(XqWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOW), 1) << "a failed start-up exits non-zero";
        if (c.szEnv) unsetenv(c.szEnv);
        if (c.bNoData) fs::rename(Base() / "Data.away", Base() / "Data");
        EXPECT_EQ(m_boxes, c.boxes);
        std::string log = ErrorLog();
        if (c.szTrace) {
            ASSERT_GE(log.size(), std::string(c.szTrace).size());
            EXPECT_EQ(log.substr(log.size() - std::string(c.szTrace).size()), c.szTrace);
            EXPECT_STREQ(g_Log.GetTrace(), "EXEPTION:");  // flushed
            // After an exception the application object is left to the process's end.
            ASSERT_NE(g_pApp, nullptr);
            delete g_pApp;
            g_pApp = nullptr;
        } else {
            EXPECT_EQ(log.find("EXEPTION:"), std::string::npos);
            EXPECT_EQ(g_pApp, nullptr);
        }
        EXPECT_EQ(graph.m_lpDevice, nullptr);
        EXPECT_EQ(g_pDataBase, nullptr);
    }
}

TEST_F(XqStartup, CommandLineMakesTheProgramsFolderTheBase) {
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, sizeof(module));
    std::string programFolder = ModuleFolder(module);
    ASSERT_FALSE(programFolder.empty());

    CXqApp app;
    Init(app, "-freecamera 1");
    EXPECT_STREQ(g_szBaseFolder, programFolder.c_str());
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof(current), current);
    EXPECT_EQ(std::string(current) + "\\", programFolder);
    EXPECT_EQ(std::string(g_szStartFolder), platform::ToWinPath(Base().string()));
    app.Done();
    DestroyWindow(app.m_hWnd);

    // Without a command line the current folder stays the base.
    fs::current_path(Base());
    SetBaseFolder(Base());
    CXqApp plain;
    EXPECT_TRUE(Init(plain));
    EXPECT_EQ(fs::current_path(), Base());
    plain.Done();
    DestroyWindow(plain.m_hWnd);
}

TEST_F(XqStartup, ChangedSettingsActAtOnce) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(g_pSoundManager, nullptr);
    ASSERT_NE(g_pMusicMng, nullptr);
    ASSERT_NE(g_pTextureManager, nullptr);
    // A texture loaded under the old options.
    SNameID tex = MakeNameID(g_pTextureManager->GetItem(0).id.GetText());
    g_pTextureManager->GetTexture(tex);
    g_pTextureManager->WaitLoad();
    ASSERT_NE(g_pTextureManager->GetTexture(tex), nullptr);

    const bool hardware = g_pSoundManager->IsHardwareSounds();
    SetConfig("CONFIG", "MusicVolume", "40");
    SetConfig("CONFIG", "SoundVolume", "70");
    SetConfig("CONFIG", "MaxSoundSources", "5");
    SetConfig("CONFIG", "HardwareSounds", hardware ? "0" : "1");
    SetConfig("CONFIG", "TextureQuality", std::to_string(g_EngineOptions.iTextureQuality + 1).c_str());
    app.ApplySettings();
    EXPECT_FLOAT_EQ(g_pMusicMng->GetVolume(), 0.4f);
    EXPECT_FLOAT_EQ(g_pSoundManager->GetVolume(), 0.7f);
    EXPECT_EQ(g_pSoundManager->GetLimitSoundSource(), 5);
    EXPECT_NE(g_pSoundManager->IsHardwareSounds(), hardware);
    // The texture is dropped, to load again at the new quality.
    EXPECT_EQ(g_pTextureManager->GetTexture(tex), nullptr);
    g_pTextureManager->WaitLoad();
    EXPECT_NE(g_pTextureManager->GetTexture(tex), nullptr);
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// The race objects bring the presentation: the registry's cockpit and the radar, which race
// preparation points at the track (its map image beside the landscape) and the race frame
// keeps up to date; the race glue's messages and damage reach the cockpit; the race's log is
// cleared at track load and follows the pause; the in-race menu host's services are filled.
// A championship stage's opponent is one name everywhere: the stage's opponent list, the race's
// standings and the results show the text of its key ("UNIT_VEGA" is "Vega" in the sample texts).
TEST_F(XqStartup, AChampionshipOpponentHasOneNameOnTheStageInTheRaceAndInTheResults) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    CTournament* setup = GetTournament();
    setup->m_iCurrentProfile = -1;
    setup->m_iRaceMode = 0;
    CMechConfigManager* configs = g_XqEngine.m_pConfigs;
    ASSERT_TRUE(configs && configs->GetCount() > 0);
    setup->m_CurrentConfig = configs->GetItem(0).id;
    setup->AddStage(MakeNameID("STAGE_1"), "");
    const SNameID track = MakeNameID("TRACK_02");
    setup->AddMap(track);
    setup->AddEnemy(track, MakeNameID("UNIT_VEGA"), SNameID(), 0, configs->GetItem(0).id);
    setup->m_CurrentTrack = track;

    // The stage's screen, made through the registry with the game's services.
    SNameID screenId = MakeNameID("IGUID_CRoadSelectScreenChampUI");
    auto* stage = dynamic_cast<CRoadSelectScreenChamp*>(CreateInterface(ResolveInterfaceSlot(screenId)));
    ASSERT_NE(stage, nullptr);
    stage->Init(app.m_pGraphicInterface, g_pInput);
    ASSERT_TRUE(stage->m_pOpponents && stage->m_pOpponents->GetItemCount() == 1);
    auto* listed = dynamic_cast<CEnemyListItem*>(stage->m_pOpponents->GetItem(0));
    ASSERT_NE(listed, nullptr);
    const std::string name = listed->m_Caption.c_str();
    EXPECT_EQ(name, "Vega");
    stage->Done();
    delete stage;

    // The race: the cockpit's standings.
    app.m_iState = XQ_STATE_CHAMPIONSHIP_RACE;
    ASSERT_TRUE(app.PrepareGame());
    auto* cockpit = dynamic_cast<CCockpit*>(GetCockpit());
    ASSERT_NE(cockpit, nullptr);
    app.m_bDrawFrames = false;
    app.Render(true);
    cockpit->FillInfo();
    std::vector<std::string> standings;
    for (int i = 0; i < cockpit->info.racerCount; ++i) standings.push_back(cockpit->info.racers[i].name.c_str());
    EXPECT_NE(std::find(standings.begin(), standings.end(), name), standings.end()) << testing::PrintToString(standings);

    // The results of the track, as the finish screens read them.
    ASSERT_NE(app.m_pRaceEvents, nullptr);
    app.m_pRaceEvents->UpdateResults();
    std::vector<SFinishResult> results;
    ASSERT_TRUE(g_ScreenServices.pfnGetResults && g_ScreenServices.pfnGetResults(results));
    std::vector<std::string> racers;
    for (const SFinishResult& r : results) racers.push_back(r.sName);
    EXPECT_NE(std::find(racers.begin(), racers.end(), name), racers.end()) << testing::PrintToString(racers);
    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// A track the list does not hold (-m NOPE) races the list's first track, said in the log: the
// fallback's TRACK_01 is not in the sample's list, and an empty location raced on in the dark.
TEST_F(XqStartup, ATrackNotInTheListRacesTheFirstTrack) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_TRUE(PrepareQuickRace(app, g_XqEngine.m_pConfigs->GetItem(0).id.szID, "NOPE", 2));
    EXPECT_STREQ(GetTournament()->m_CurrentTrack.szID, "TRACK_02");
    EXPECT_GT(g_Location.GetCellsX(), 0);
    int gliders = 0;
    for (CMech* mech : g_XqEngine.m_pWorld->GetMechs()) gliders += mech->Object() ? 1 : 0;
    EXPECT_EQ(gliders, 3) << "the player and the two opponents of a quick race";
    EXPECT_NE(ErrorLog().find("track 'NOPE' not in the track list; the first track races"), std::string::npos);
    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqStartup, ARacePreparedOnTheSampleTrackHasItsCockpitRadarAndLog) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    auto* cockpit = dynamic_cast<CCockpit*>(GetCockpit());
    CRadar* radar = GetRadar();
    ASSERT_NE(cockpit, nullptr) << "IGUID_ICockpit made with the race objects";
    ASSERT_NE(radar, nullptr);
    ASSERT_NE(app.m_pRenderer, nullptr);
    CTournament* setup = GetTournament();
    setup->m_iCurrentProfile = -1;
    setup->m_iRaceMode = 1;
    setup->m_CurrentTrack = MakeNameID("TRACK_02");
    setup->m_iQuickOpponents = 2;
    setup->AddMap(setup->m_CurrentTrack);
    CMechConfigManager* configs = g_XqEngine.m_pConfigs;
    ASSERT_TRUE(configs && configs->GetCount() > 0);
    setup->m_CurrentConfig = configs->GetItem(0).id;
    setup->m_uGliderColour = 0xFF6080A0u;
    app.m_iState = XQ_STATE_QUICK_RACE;
    radar->m_LastUpdate = D3DXVECTOR3(1e6f, 1e6f, 1e6f);
    CMessager* log = GetMessager();
    ASSERT_NE(log, nullptr);
    log->AddMessage(nullptr, 1, "an earlier race");
    ASSERT_TRUE(app.PrepareGame());
    EXPECT_EQ(log->MessageCount(), 0) << "the track load clears the race's log";
    EXPECT_GT(radar->m_MapFile.m_iTilesX, 0) << "the track's map image is loaded";
    EXPECT_GT(radar->m_iExploredWidth, 0);
    EXPECT_EQ(radar->m_LastUpdate, D3DXVECTOR3(-1e8f, -1e8f, 0.0f)) << "reset by the race preparation";
    // The track's environment: its weathers, a current one, the horizon of its landscape, and
    // the terrain shaded through it.
    EXPECT_GT(g_Environment.GetWeatherCount(), 0) << "the landscape's environment chunk is loaded";
    EXPECT_GE(g_Environment.m_iCurrent, 0);
    EXPECT_NE(g_Environment.GetHorizont(), nullptr);
    EXPECT_EQ(g_Location.GetEnvironment(), GetTerrainEnvironment());
    // The player's glider wears the set-up's colour.
    auto* own = dynamic_cast<CGliderObj*>(g_XqEngine.m_pWorld->GetPlayerMech()->Object());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->color, 0xFF6080A0u);

    GetRaceHooks().AddMessage("COCKPIT_START_GO", 3.0f, "");
    EXPECT_EQ(cockpit->messageCount, 1);
    GetRaceHooks().AddDamage(0.25f);
    EXPECT_FLOAT_EQ(cockpit->pendingDamage, 0.25f);
    GetRaceHooks().ClearMessages();
    EXPECT_EQ(cockpit->messageCount, 0);

    app.m_bDrawFrames = false;
    app.Render(true);
    CWorld* world = g_XqEngine.m_pWorld;
    ASSERT_TRUE(world && world->GetPlayerGlider());
    EXPECT_EQ(radar->m_LastUpdate, world->GetPlayerGlider()->GetPosition()) << "the frame's radar step";
    EXPECT_EQ(cockpit->race.stage, app.m_pRaceWorld->m_iStage);
    EXPECT_EQ(cockpit->race.cameraMode, GetRaceHooks().GetCameraMode());
    // The pause opens the log's panel and the log keeps its lines at full strength meanwhile.
    ASSERT_TRUE(log->GetWindow() && log->m_IsPaused);
    app.TogglePause();
    EXPECT_TRUE(log->m_IsPaused());
    EXPECT_EQ(log->GetWindow()->m_Rect.bottom - log->GetWindow()->m_Rect.top, 384);
    app.Render(false);
    EXPECT_TRUE(cockpit->race.paused);
    ASSERT_TRUE(BaseMenuServices().textCapture);
    BaseMenuServices().textCapture(true);
    EXPECT_TRUE(app.m_bTextCapture);
    BaseMenuServices().textCapture(false);
    app.TogglePause();
    EXPECT_FALSE(log->m_IsPaused());
    EXPECT_EQ(log->GetWindow()->m_Rect.bottom - log->GetWindow()->m_Rect.top, 8 * log->m_iLineHeight);
    // The time scale's pause (slowed down to 0) opens the same panel; speeding up closes it.
    g_fGameTimeScale = 0.25f;
    app.ChangeTimeScale(false);
    EXPECT_TRUE(app.m_bPaused);
    EXPECT_EQ(log->GetWindow()->m_Rect.bottom - log->GetWindow()->m_Rect.top, 384);
    app.ChangeTimeScale(true);
    EXPECT_FALSE(app.m_bPaused);
    EXPECT_EQ(log->GetWindow()->m_Rect.bottom - log->GetWindow()->m_Rect.top, 8 * log->m_iLineHeight);
    // The race's end takes the player's mech with it: equipment, configuration and all.
    ASSERT_NE(world->GetPlayerMech()->GetMechEqp(), nullptr);
    app.CloseGame();
    ASSERT_NE(world->GetPlayerMech(), nullptr);
    EXPECT_EQ(world->GetPlayerMech()->GetMechEqp(), nullptr);
    app.Done();
    DestroyWindow(app.m_hWnd);
    EXPECT_EQ(GetCockpit(), nullptr);
    EXPECT_EQ(GetRadar(), nullptr);
}

// The sample track as a player meets it, after the game's own start-up and race preparation:
// every object the track loads stands in the location's cells its sphere covers (the grid is
// set while the objects load: the world load has cleared it and the landscape comes after);
// its ambient sounds come from the track's music record; its own music starts at the first
// race frame after GO, the player's own music in its place when chosen, once per start.
TEST_F(XqStartup, TheSampleTracksObjectsStandInTheirCellsAndItsSoundsFollowTheRace) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    CTournament* setup = GetTournament();
    setup->m_iCurrentProfile = -1;
    setup->m_iRaceMode = 1;
    setup->m_CurrentTrack = MakeNameID("TRACK_02");
    setup->m_iQuickOpponents = 1;
    setup->AddMap(setup->m_CurrentTrack);
    CMechConfigManager* configs = g_XqEngine.m_pConfigs;
    ASSERT_TRUE(configs && configs->GetCount() > 0);
    setup->m_CurrentConfig = configs->GetItem(0).id;
    app.m_iState = XQ_STATE_QUICK_RACE;
    ASSERT_TRUE(app.PrepareGame());
    CWorld* world = g_XqEngine.m_pWorld;
    ASSERT_TRUE(world && world->GetObjectList());

    SObjectListResult all;
    world->GetObjectList()->GetObjectList(&all, SNameID(kAllObjectManager));
    ASSERT_GT(all.iCount, 160);
    int placed = 0;
    for (int i = 0; i < all.iCount; ++i) {
        CGameObj* o = all.pObjects[i];
        const D3DXVECTOR3 p = o->GetPosition();
        int hx = -1, hy = -1;
        if (!g_Location.GetHomeCell(p, &hx, &hy)) {
            ADD_FAILURE() << o->managerId.szID << " " << o->recordId.szID << " at " << p.x << " " << p.y
                          << " lies outside the landscape";
            continue;
        }
        EXPECT_TRUE(o->cellHomeSet) << o->managerId.szID << " " << o->recordId.szID << " entered no cell";
        std::set<std::pair<int, int>> entered;
        for (const SCellEntry& e : o->cellEntries) {
            entered.insert({e.x, e.y});
            CXList<CCellOccupant>* list = g_Location.GetCellObjects(e.x, e.y);
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(list->Contains(o)) << o->managerId.szID << " recorded in a cell that lost it";
        }
        if (o->radius > 0.0f && !o->hidden && !o->movingBody) {
            // Every cell the sphere's square touches.
            for (const D3DXVECTOR3& corner : {p + D3DXVECTOR3(-o->radius, -o->radius, 0),
                                              p + D3DXVECTOR3(o->radius, o->radius, 0),
                                              p + D3DXVECTOR3(-o->radius, o->radius, 0),
                                              p + D3DXVECTOR3(o->radius, -o->radius, 0)}) {
                int cx, cy;
                if (g_Location.GetHomeCell(corner, &cx, &cy)) {
                    EXPECT_TRUE(entered.count({cx, cy})) << o->managerId.szID << " missing from cell " << cx << " " << cy;
                }
            }
        }
        if (o->cellHomeSet) ++placed;
    }
    EXPECT_EQ(placed, all.iCount);
    delete[] all.pObjects;

    // Trees have a manager of their own: a tree record hits with the tree's sound and draws in
    // the alpha pass, where a stone keeps the plain defaults.
    struct SDefaults {
        const char* category;
        const char* sound;
        bool alphaOnly;
    } const defaults[] = {{"Trees", "SND_G_HIT_TREE", true}, {"Stones", "", false}};
    for (const SDefaults& d : defaults) {
        CObjectManager* manager = g_XqEngine.GetCategoryManager(d.category);
        ASSERT_NE(manager, nullptr) << d.category;
        SNameID id("DEFAULT_UID");
        const auto* r = static_cast<const SGameObjRecord*>(manager->FindRecord(id));
        ASSERT_NE(r, nullptr) << d.category;
        EXPECT_STREQ(r->CollisionSound.szID, d.sound) << d.category;
        EXPECT_EQ(r->AlphaOnly, d.alphaOnly) << d.category;
    }

    // The slide and the swing, locked to the race clock (2 s rest, 1 s out, 2 s rest, 1 s back):
    // twelve seconds of frames start or stop a movement eight times, each with its one sound.
    // Run alone, a slide's body never moves, so it comes to rest at once: it waits for the
    // clock, where it used to start again in the next frame.
    {
        SObjectListResult traps;
        world->GetObjectList()->GetObjectList(&traps, SNameID("MoveTrap"));
        CMoveTrapObj* byType[3] = {};
        for (int i = 0; i < traps.iCount; ++i)
            if (auto* t = dynamic_cast<CMoveTrapObj*>(traps.pObjects[i]); t && t->MoveTrapRecord()->Type >= 1 &&
                                                                         t->MoveTrapRecord()->Type <= 2)
                byType[t->MoveTrapRecord()->Type] = t;
        delete[] traps.pObjects;
        const float savedTime = world->m_fWorldTime;
        for (int type : {1, 2}) {
            CMoveTrapObj* trap = byType[type];
            ASSERT_TRUE(trap && trap->body) << type;
            trap->body->Enable();
            world->m_fWorldTime = 0.5f;
            int changes = 0, state = trap->state;
            for (int frame = 0; frame < 720; ++frame) {
                trap->Run(1.0f / 60.0f);
                world->m_fWorldTime += 1.0f / 60.0f;
                if (trap->state != state) ++changes;
                state = trap->state;
            }
            EXPECT_EQ(changes, 8) << "type " << type;
        }
        world->m_fWorldTime = savedTime;
    }

    // The ambient sounds of the track's music record, scheduled from the load on.
    ASSERT_EQ(app.m_GlobalSound.GetCount(), 2);
    EXPECT_STREQ(app.m_GlobalSound.GetEntry(0).sound.szID, "SND_AMB_LAKE");
    EXPECT_TRUE(app.m_GlobalSound.GetEntry(0).bLooped);
    EXPECT_EQ(app.m_GlobalSound.GetEntry(0).iStartHour, 5);
    EXPECT_EQ(app.m_GlobalSound.GetEntry(0).iEndHour, 21);
    EXPECT_GT(app.m_GlobalSound.GetEntry(1).fNextStart, static_cast<float>(g_FrameTimer.m_dElapsed));

    // The music asked of the music manager, as the race goes from the countdown past GO.
    std::vector<std::string> music;
    eventtrace::SetListener([&](const char* kind, const char* id, const char*) {
        if (std::string(kind) == "music") music.push_back(id);
    });
    ASSERT_NE(g_pMusicMng, nullptr);
    g_pMusicMng->Enable(true);
    app.m_bActive = true;
    CMWorld* race = app.m_pRaceWorld;
    struct SCase {
        const char* own;  // the player's own music, "" for none
        const char* heard;
    } const cases[] = {{"", "MUS_TRACK_02"}, {"MUS_MENU", "MUS_MENU"}};
    for (const SCase& c : cases) {
        app.SelectRaceMusic();
        app.m_Music.m_Wanted = SNameID(c.own);
        music.clear();
        race->m_iStage = CMWorld::kStageStart;
        app.m_Music.AnalizeMusicSituation(app);
        EXPECT_TRUE(music.empty()) << "nothing before GO";
        race->m_iStage = CMWorld::kStageRace;
        app.m_Music.AnalizeMusicSituation(app);
        app.m_Music.AnalizeMusicSituation(app);
        ASSERT_EQ(music.size(), 1u) << c.heard;
        EXPECT_EQ(music[0], c.heard);
    }
    eventtrace::SetListener({});

    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// The sample track's bonuses as a race meets them: the player's glider, placed at the height it
// rides and beside the middle of a bonus of the first run, takes it in the bonus's own step through
// the race's object list, with its equipment's effect, the pick-up event and the cockpit's
// message. A bonus the equipment refuses stays; a taken one comes back after its respawn time,
// and killed equipment takes nothing.
TEST_F(XqStartup, TheSampleBonusesArePickedUpByTheRacesGliderThroughItsObjectList) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_TRUE(PrepareLakesideRace(app, "CFG_SCOUT"));
    CWorld* world = g_XqEngine.m_pWorld;
    ASSERT_TRUE(world && world->GetObjectList());
    auto* glider = dynamic_cast<CGliderObj*>(world->GetPlayerGlider());
    ASSERT_TRUE(glider && glider->GetMech());
    CMechEqp* eqp = glider->GetMech()->GetMechEqp();
    ASSERT_TRUE(eqp && eqp->gun1.record);
    eqp->UpdateAmmo(true, false);
    // Two seconds of the countdown's frames settle the glider on its hover units: the height it
    // rides at over the ground.
    for (int i = 0; i < 120; ++i) app.m_pRaceWorld->Run(1.0f / 60.0f);
    const D3DXVECTOR3 settled = glider->GetPosition();
    const float ride = settled.z - g_Location.GetGroundHeight(settled, false);

    std::vector<std::string> events;
    eventtrace::SetListener([&](const char* kind, const char* first, const char* second) {
        const std::string k = kind;
        if (k == "bonus") events.push_back("bonus " + std::string(first ? first : "") + " " + (second ? second : ""));
        if (k == "message") events.push_back("message " + std::string(first ? first : ""));
    });
    auto bonusNamed = [&](const char* name) {
        return dynamic_cast<CBonusObj*>(world->GetObjectList()->FindObject(SNameID(name), SNameID("Bonus")));
    };
    auto rockets = [&] {
        int n = eqp->launcher1.projectileId == SNameID("MSL_HOMING") ? static_cast<int>(eqp->launcher1.charge) : 0;
        for (int i = 0; i < eqp->ammoCount; ++i)
            if (eqp->ammo[i].id == SNameID("MSL_HOMING")) n += eqp->ammo[i].count;
        return n;
    };
    const int rocketsBefore = rockets();
    const float dt = 1.0f / 60.0f;
    // A step of the bonus with the glider riding over the ground 3 units beside its middle:
    // does it take it?
    auto pass = [&](CBonusObj* bonus) {
        events.clear();
        D3DXVECTOR3 at = bonus->GetPosition() + D3DXVECTOR3(3.0f, 0.0f, 0.0f);
        at.z = g_Location.GetGroundHeight(at, false) + ride;
        glider->SetPosition(at);
        bonus->Run(dt);
        return bonus->nState == 1;
    };
    const std::string player = glider->GetMech()->name.szID;
    struct SCase {
        const char* bonus;
        int type;
        const char* message;  // nullptr: the type has none
        std::function<bool()> effect;
    } const cases[] = {
        {"BONUS_1", 1, "BONUS_SHIELD", [&] { return !glider->hasStrength; }},
        {"BONUS_2", 2, "BONUS_HEAL", [&] { return !eqp->IsDamaged(); }},
        {"BONUS_3", 3, "BONUS_DRIVE", [&] { return std::fabs(eqp->config.h.Rotate - eqp->baseRotate * 1.3f) < 1e-3f; }},
        {"BONUS_4", 4, "BONUS_MULTIPLIER", [&] { return eqp->gun1.selector == 1; }},
        {"BONUS_5", 5, "BONUS_ACCELERATOR_2",
         [&] { return std::fabs(eqp->config.h.EngineMult - eqp->baseEngineMult * 1.8f) < 1e-6f; }},
        {"BONUS_6", 6, nullptr, [&] { return eqp->gun2.gunId == SNameID("GUN_CHARGE") && eqp->gun2.charge == 40.0f; }},
        {"BONUS_7", 7, nullptr, [&] { return rockets() == rocketsBefore + 3; }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bonus);
        CBonusObj* bonus = bonusNamed(c.bonus);
        ASSERT_NE(bonus, nullptr);
        ASSERT_EQ(bonus->BonusRecord()->Type, c.type);
        if (c.type == 2) {
            // Undamaged equipment has nothing to heal: the bonus stays for the next glider.
            EXPECT_FALSE(pass(bonus));
            EXPECT_TRUE(events.empty());
            eqp->engine.hit = true;
        }
        ASSERT_TRUE(pass(bonus));
        EXPECT_TRUE(c.effect());
        std::vector<std::string> expected{"bonus " + player + " " + std::to_string(c.type)};
        if (c.message) expected.push_back(std::string("message ") + c.message);
        EXPECT_EQ(events, expected);
    }

    // Back after exactly its respawn time (Random 1), and taken again by the glider over it;
    // not while the glider rides past out of reach.
    CBonusObj* shield = bonusNamed("BONUS_1");
    const float respawn = shield->BonusRecord()->Respawn;
    int frames = 0;
    glider->SetPosition(shield->GetPosition() + D3DXVECTOR3(0.0f, 0.0f, 30.0f));
    while (shield->nState == 1 && frames < 10000) {
        shield->Run(dt);
        ++frames;
    }
    EXPECT_NEAR(frames * dt, respawn, 1.5f * dt);
    shield->Run(dt);
    EXPECT_EQ(shield->nState, 0) << "out of reach 30 units above it";
    EXPECT_TRUE(pass(shield));

    // A second multiplier while the first runs is refused; so is every bonus once the
    // equipment is killed.
    CBonusObj* multiplier = bonusNamed("BONUS_4");
    multiplier->Respawn();
    EXPECT_FALSE(pass(multiplier));
    shield->Respawn();
    eqp->engine.destroyed = true;
    EXPECT_FALSE(pass(shield));
    EXPECT_TRUE(events.empty());
    eqp->engine.destroyed = false;
    eventtrace::SetListener({});

    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// The canyon's tunnels as the race loads them: every drawn arch stands across the road on both
// sides, and its body meets a ray from the road's centre line at the drawn wall.
TEST_F(XqStartup, TheCanyonsTunnelsCollideWhereTheyAreDrawn) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_TRUE(PrepareQuickRace(app, g_XqEngine.m_pConfigs->GetItem(0).id.szID, "TRACK_03"));
    CWorld* world = g_XqEngine.m_pWorld;
    ASSERT_TRUE(world && world->GetObjectList());
    SObjectListResult roads;
    world->GetObjectList()->GetObjectList(&roads, SNameID("Roads"));
    const std::vector<CGameObj*> nodes(roads.pObjects, roads.pObjects + roads.iCount);
    delete[] roads.pObjects;
    int tunnels = 0;
    for (CGameObj* o : nodes) {
        auto* node = dynamic_cast<CRoadNodeObj*>(o);
        ASSERT_NE(node, nullptr);
        const SRoadNodeRecord* r = node->RoadRecord();
        if (!r || r->Tunnel.szID[0] == '\0') continue;
        ++tunnels;
        const char* name = node->nameId.szID;
        const STunnelModel* tunnel = GetTunnelModel(r->Tunnel);
        ASSERT_TRUE(tunnel && tunnel->model && node->body && node->GetSegmentCount() > 0) << name;
        const float* coef = node->GetSegment(0).aCoef;
        D3DXMATRIX keys[4];
        NRoadDressing::BuildTunnelMatrices(coef, r->Size, keys);
        for (float l : {0.25f, 0.5f, 0.75f}) {
            // The device's three-weight blend of the four keys at this fraction of the segment.
            const float w[4] = {l * l * l / 3, l * l / 3, l / 3, 1 - l * l * l / 3 - l * l / 3 - l / 3};
            D3DXMATRIX blend;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    blend.m[i][j] = w[0] * keys[0].m[i][j] + w[1] * keys[1].m[i][j] + w[2] * keys[2].m[i][j] +
                                    w[3] * keys[3].m[i][j];
            const D3DXVECTOR3 centre = NRoadDressing::CubicAt(coef, l);
            D3DXVECTOR3 tangent = NRoadDressing::CubicTangentAt(coef, l);
            tangent.z = 0.0f;
            D3DXVec3Normalize(&tangent, &tangent);
            for (float side : {1.0f, -1.0f}) {
                // A point of the arch's wall 40 degrees up from its foot, high above the valley floor.
                const float up = 0.7f;
                const D3DXVECTOR3 vertex(side * tunnel->radius * std::cos(up), 0.0f, tunnel->radius * std::sin(up));
                D3DXVECTOR3 wall;
                D3DXVec3TransformCoord(&wall, &vertex, &blend);
                const D3DXVECTOR3 start(centre.x, centre.y, wall.z);
                D3DXVECTOR3 out = wall - start;
                const float reach = D3DXVec3Length(&out);
                out /= reach;
                // The keys blend the start and end turns, so the arch lags a tight bend a little.
                EXPECT_LT(std::fabs(D3DXVec3Dot(&out, &tangent)), 0.35f)
                    << name << " " << l << ": the arch lies along the road";
                EXPECT_NEAR(reach, tunnel->radius * r->Size * std::cos(up), 0.06f * reach) << name << " " << l;
                D3DXVECTOR3 hit;
                ASSERT_TRUE(node->body->RayIntersection(start, out, reach + 30.0f, &hit))
                    << name << " " << l << " " << side << ": no body at the drawn wall";
                const D3DXVECTOR3 off = hit - wall;
                EXPECT_LT(D3DXVec3Length(&off), 2.0f) << name << " " << l << " " << side;
            }
        }
    }
    EXPECT_GT(tunnels, 0);
    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

// The lakeside's checkpoint gate as a championship race meets it: the race preparation builds
// it from the pair of marks (centre between them, reach half their distance + 100, the road
// position of the centre), and the race glue judges the player by it, passed inside the reach
// and missed outside once the player's road position comes to it. A gate off the road (a
// sector the road never reaches, or no road near it at all) is dropped with an error line.
TEST_F(XqStartup, TheLakesidesCheckpointGateIsBuiltAtTheRaceStartAndJudgesThePlayer) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    CTournament* setup = GetTournament();
    setup->m_iCurrentProfile = -1;
    setup->m_iRaceMode = 0;
    setup->m_iQuickOpponents = 0;
    setup->AddStage(MakeNameID("STAGE_GATES"), "gates");
    setup->m_CurrentTrack = MakeNameID("TRACK_02");
    setup->AddMap(setup->m_CurrentTrack);
    ASSERT_NE(setup->GetCurTrack(), nullptr);
    setup->m_CurrentConfig = g_XqEngine.m_pConfigs->GetItem(0).id;
    // A gate left from an earlier race goes with the new track's set-up.
    setup->m_iGateCount = 3;
    app.m_iState = XQ_STATE_CHAMPIONSHIP_RACE;
    ASSERT_TRUE(app.PrepareGame());
    CWorld* world = g_XqEngine.m_pWorld;
    IRoadEngine* road = g_XqEngine.m_pRoadEngine;
    ASSERT_TRUE(world && world->GetObjectList() && road);
    const SNameID any(kAllObjectManager);
    CGameObj* left = world->GetObjectList()->FindObject(SNameID(sampletrack::kCheckpointLeft), any);
    CGameObj* right = world->GetObjectList()->FindObject(SNameID(sampletrack::kCheckpointRight), any);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->body, nullptr) << "a mark touches nothing";

    ASSERT_EQ(setup->m_iGateCount, 1);
    const SCheckpointGate& gate = setup->m_Gates[0];
    const D3DXVECTOR3 a = left->GetPosition(), b = right->GetPosition();
    const D3DXVECTOR3 centre(gate.vCentre[0], gate.vCentre[1], gate.vCentre[2]);
    const D3DXVECTOR3 offMid = centre - (a + b) * 0.5f;
    EXPECT_LT(D3DXVec3Length(&offMid), 1e-3f);
    const D3DXVECTOR3 ab = b - a;
    const float reach = D3DXVec3Length(&ab) * 0.5f + 100.0f;
    EXPECT_NEAR(gate.fRadius2, reach * reach, 0.5f);
    EXPECT_GT(reach, sampletrack::kCheckpointHalfWidth + 99.0f);
    EXPECT_EQ(gate.bPassed + gate.bMissed, 0);
    // The road at the gate's position runs between the marks, a tenth of the lap on.
    EXPECT_GT(gate.fRoadPosition, 0.02f);
    EXPECT_LT(gate.fRoadPosition, 0.2f);
    D3DXVECTOR3 onRoad;
    road->GetCoordFromPosition(onRoad, gate.fRoadPosition, 0, true);
    EXPECT_LT(std::hypot(onRoad.x - centre.x, onRoad.y - centre.y), 10.0f)
        << "road point " << onRoad.x << " " << onRoad.y << ", centre " << centre.x << " " << centre.y;

    // The glue, a frame each: the player at the gate's road position, inside its reach and
    // outside it (beyond the far mark).
    auto* cockpit = dynamic_cast<CCockpit*>(GetCockpit());
    auto* player = dynamic_cast<CGliderObj*>(world->GetPlayerGlider());
    ASSERT_TRUE(cockpit && player);
    // Gates are judged in a recorded race only (the fixture's stream is off).
    ASSERT_NE(g_XqEngine.m_pStream, nullptr);
    const int streamMode = CWorld::StreamMode();
    g_XqEngine.m_pStream->SetMode(kNetRecord);
    D3DXVECTOR3 across = b - a;
    across.z = 0.0f;
    D3DXVec3Normalize(&across, &across);
    const struct {
        float out;          // from the centre across the road
        float roadBefore;   // the player's road position this much before the gate's
        const char* message;
        bool passed, missed;
    } cases[] = {
        {0.0f, 0.05f, nullptr, false, false},             // not come to it yet
        {reach + 20.0f, 0.0005f, nullptr, false, false},  // nearly there, outside: not judged yet
        {reach - 5.0f, 0.0005f, "COCKPIT_LAP_CHECKPOINT", true, false},
        {0.0f, 0.0f, "COCKPIT_LAP_CHECKPOINT", true, false},
        {reach + 20.0f, 0.0f, "COCKPIT_LAP_CHECKPOINT_FAIL", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.out << " " << c.roadBefore);
        setup->ResetGates();
        app.m_pRaceWorld->SetRaceStage(CMWorld::kStageRace);
        app.m_pRaceWorld->m_bPenalty = false;
        GetRaceHooks().ClearMessages();
        player->SetPosition(centre + across * c.out + D3DXVECTOR3(0.0f, 0.0f, 3.0f));
        // Set after the move, whose own road tracking projects the point on the curve.
        player->roadDistance = gate.fRoadPosition - c.roadBefore;
        app.m_pRaceWorld->RunRaceStage(0.02f);
        EXPECT_EQ(gate.bPassed != 0, c.passed);
        EXPECT_EQ(gate.bMissed != 0, c.missed);
        EXPECT_EQ(app.m_pRaceWorld->m_bPenalty, c.missed) << "a miss respawns the player a second later";
        std::vector<std::string> shown;
        for (int i = 0; i < cockpit->messageCount; ++i) shown.emplace_back(cockpit->messages[i].id.szID);
        if (c.message) EXPECT_EQ(shown, std::vector<std::string>{c.message});
        else EXPECT_TRUE(shown.empty());
    }

    g_XqEngine.m_pStream->SetMode(streamMode);

    // Off the road: the marks beside a sector the road never reaches (its road stretch unset),
    // and on a track without road sectors, where the engine's answer 0 would judge the gate at
    // the start line.
    CRoadEngine2 offRoad;
    const int lone = offRoad.CreateNewSector(centre + D3DXVECTOR3(0.0f, -60.0f, 0.0f));
    offRoad.AddPointInSector(centre, lone);
    offRoad.AddPointInSector(centre + D3DXVECTOR3(0.0f, 60.0f, 0.0f), lone);
    offRoad.SetFinishSector(lone);
    offRoad.InitRoadData();
    CRoadEngine2 noRoad;
    auto dropped = [&] {
        const std::string log = ErrorLog();
        int n = 0;
        for (size_t at = log.find("CTournament::OnStartLap checkpoint 1 lies off the road"); at != std::string::npos;
             at = log.find("CTournament::OnStartLap checkpoint 1 lies off the road", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(dropped(), 0);
    int expected = 0;
    for (IRoadEngine* other : {static_cast<IRoadEngine*>(&offRoad), static_cast<IRoadEngine*>(&noRoad)}) {
        g_Log.ForgetLastMessage();
        setup->m_iGateCount = 0;
        setup->AddGates(world->GetObjectList(), other);
        EXPECT_EQ(setup->m_iGateCount, 0);
        EXPECT_EQ(dropped(), ++expected);
    }
    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

}  // namespace

namespace {

// The weapon keys through the application's own input step: each bound action reaches the
// glider's Fire with its slot (seen as the slot's gun taking a firing direction), centre fire
// aims along the body, and nothing fires while paused or before the weapons are allowed.
TEST_F(XqStartup, WeaponKeysReachTheirSlotsThroughTheInputStep) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_TRUE(PrepareLakesideRace(app, "CFG_SCOUT"));
    if (g_pModelManager) {
        for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
        g_pModelManager->WaitLoad();
    }
    app.m_bDrawFrames = false;
    app.Render(true);
    auto* glider = dynamic_cast<CGliderObj*>(g_XqEngine.m_pWorld->GetPlayerGlider());
    ASSERT_NE(glider, nullptr);
    CMWorld* race = app.m_pRaceWorld;
    ASSERT_NE(race, nullptr);
    race->m_iStage = CMWorld::kStageRace;
    race->m_bWeaponsAllowed = true;
    uitest::FakeInput input;
    IInput* savedInput = g_pInput;
    g_pInput = &input;
    const int scheme = std::max(g_InputConfig.m_iControlType, 0);

    // Which slots one frame with the action's key down reaches.
    auto reached = [&](int action) {
        CMechEqp* eqp = glider->GetMech()->GetMechEqp();
        CGun* guns = eqp->Guns();
        for (int s = 0; s < 4; ++s) guns[s].direction = D3DXVECTOR3(0, 0, 0);
        input.Frame(0, 0, false);
        input.Frame(0, 0, false);
        const int key = g_InputConfig.GetKey(scheme, action, false);
        EXPECT_GT(key, 0) << GetInputActionName(action);
        input.PressKey(key);
        app.ProcessInput();
        std::string slots;
        for (int s = 0; s < 4; ++s)
            if (guns[s].direction != D3DXVECTOR3(0, 0, 0)) slots += std::to_string(s);
        return slots;
    };
    auto configure = [&](const char* id) {
        // As a race starts it: the missiles carried, the launchers not loaded yet.
        glider->SetConfiguration(MakeNameID(id));
        glider->controlsEnabled = true;
    };
    struct SCase {
        const char* config;
        int action;
        const char* slots;
    } cases[] = {
        // Scout: a Type 0 gun, homing rockets in the first launcher, mines in the second.
        {"CFG_SCOUT", IA_FIRE, "0"},   {"CFG_SCOUT", IA_FIREALT, ""}, {"CFG_SCOUT", IA_ROCKET, "2"},
        {"CFG_SCOUT", IA_BOMB, "3"},   {"CFG_SCOUT", IA_MINE, "3"},   {"CFG_SCOUT", IA_JUMP, ""},
        // Racer: its second gun is Type 1, fired by the alternative trigger only.
        {"CFG_RACER", IA_FIRE, "0"},   {"CFG_RACER", IA_FIREALT, "1"},
        // Racer carries no mine: the mine key lays nothing.
        {"CFG_RACER", IA_MINE, ""},
    };
    for (const SCase& c : cases) {
        configure(c.config);
        ASSERT_TRUE(glider->GetMech()->GetMechEqp()->gun1.assigned) << c.config;
        EXPECT_EQ(reached(c.action), c.slots) << c.config << " " << GetInputActionName(c.action);
    }

    // The second launcher takes a direction fixed for the shot: the mine goes straight down,
    // where a bomb leaves along the construction forward axis.
    {
        configure("CFG_SCOUT");
        CGun& dropper = glider->GetMech()->GetMechEqp()->Guns()[3];
        EXPECT_EQ(reached(IA_MINE), "3");
        EXPECT_NEAR(dropper.direction.z, -1.0f, 1e-5f);
        configure("CFG_SCOUT");
        EXPECT_EQ(reached(IA_BOMB), "3");
        EXPECT_GT(dropper.direction.y, 0.9f);
        EXPECT_FALSE(glider->fireDirectionFixed);
    }

    // The change-ammunition key turns the second launcher through the bombs and mines carried:
    // the Bruiser carries cluster bombs, then mines, and no rocket of another kind.
    {
        configure("CFG_BRUISER");
        CMechEqp* eqp = glider->GetMech()->GetMechEqp();
        CMissileManager* missiles = GetMissileManager();
        ASSERT_NE(missiles, nullptr);
        auto loaded = [&]() {
            const auto* r = static_cast<const SMissileRecord*>(missiles->GetData(eqp->launcher2.projectileId));
            return std::make_pair(r ? r->Type : -1, static_cast<int>(eqp->launcher2.charge));
        };
        const std::vector<std::pair<int, int>> expected = {{4, 3}, {9, 2}, {4, 3}};
        for (const auto& e : expected) {
            EXPECT_EQ(reached(IA_CHANGEAMMO), "");
            EXPECT_EQ(loaded(), e);
            EXPECT_EQ(eqp->launcher1.charge, 0.0f) << "no rocket to load";
        }
        // Shot down, the glider keeps what it carries.
        glider->controlsEnabled = false;
        EXPECT_EQ(reached(IA_CHANGEAMMO), "");
        EXPECT_EQ(loaded(), expected.back());
        glider->controlsEnabled = true;
    }

    // The night-light key flips the race setting the world saves with a game.
    const bool night = g_XqEngine.m_pWorld->m_bNightLight;
    EXPECT_EQ(reached(IA_NIGHTLIGHTTOGGLE), "");
    EXPECT_NE(g_XqEngine.m_pWorld->m_bNightLight, night);

    // The view keys hold the camera's view flag that the game's renderer reads: CHANGEVIEW flips
    // it, F2 clears it, the menus' F3 sets it.
    {
        CCameraObject2::viewFlag = false;
        ASSERT_NE(app.m_pRaceView, nullptr);
        EXPECT_EQ(reached(IA_CHANGEVIEW), "");
        EXPECT_TRUE(app.m_pRaceView->CameraViewFlag());
        EXPECT_EQ(reached(IA_CHANGEVIEW), "");
        EXPECT_FALSE(app.m_pRaceView->CameraViewFlag());
        EXPECT_EQ(reached(IA_CHANGEVIEW), "");
        ASSERT_TRUE(app.m_pRaceView->CameraViewFlag());
        ASSERT_NE(GetRaceHooks().GetCameraMode(), 1);
        input.Frame(0, 0, false);
        input.Frame(0, 0, false);
        input.PressKey(60);
        app.ProcessInput();
        EXPECT_FALSE(app.m_pRaceView->CameraViewFlag()) << "F2";
        input.Frame(0, 0, false);
        input.Frame(0, 0, false);
        input.PressKey(61);
        app.ProcessTimeScaleKeys();
        EXPECT_TRUE(app.m_pRaceView->CameraViewFlag()) << "F3";
        CCameraObject2::viewFlag = false;
    }

    // Centre fire aims along the body's forward axis and leaves the firing direction as it was.
    configure("CFG_SCOUT");
    g_InputConfig.m_bCenterFire = true;
    glider->fireDirection = D3DXVECTOR3(0.3f, 0.4f, 0.5f);
    EXPECT_EQ(reached(IA_FIRE), "0");
    D3DXVECTOR3 L, U, F;
    glider->Axes(L, U, F);
    const D3DXVECTOR3 d = glider->GetMech()->GetMechEqp()->gun1.direction;
    EXPECT_NEAR(d.x, F.x, 1e-5f);
    EXPECT_NEAR(d.y, F.y, 1e-5f);
    EXPECT_NEAR(d.z, F.z, 1e-5f);
    EXPECT_EQ(glider->fireDirection, D3DXVECTOR3(0.3f, 0.4f, 0.5f));
    EXPECT_FALSE(glider->fireDirectionFixed);
    g_InputConfig.m_bCenterFire = false;

    // Paused, or before the weapons are allowed: nothing fires.
    app.m_bPaused = true;
    EXPECT_EQ(reached(IA_FIRE), "");
    app.m_bPaused = false;
    race->m_bWeaponsAllowed = false;
    EXPECT_EQ(reached(IA_FIRE), "");
    EXPECT_EQ(reached(IA_ROCKET), "");

    g_pInput = savedInput;
    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
}

}  // namespace

namespace {

// A player made without a configuration takes the current profile's glider, through the hook
// the game's start-up installs; without a current profile it stays without one.
TEST_F(XqStartup, APlayerMadeWithoutAConfigurationTakesTheProfilesGlider) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    GetAccaunts().assign(1, CGameAccaunt());
    GetAccaunts()[0].m_GliderConfig = MakeNameID("CFG_RACER");
    CTournament* setup = GetTournament();
    struct SCase {
        int profile;
        const char* given;
        const char* config;
    } const cases[] = {{0, "", "CFG_RACER"}, {0, "CFG_SCOUT", "CFG_SCOUT"}, {-1, "", ""}};
    {
        CWorld world;
        for (const SCase& c : cases) {
            setup->m_iCurrentProfile = c.profile;
            world.NewPlayer(MakeNameID(c.given));
            ASSERT_TRUE(world.GetPlayerMech() && world.GetPlayerMech()->GetMechEqp());
            EXPECT_STREQ(world.GetPlayerMech()->GetMechEqp()->configId.szID, c.config) << c.profile << c.given;
        }
    }
    GetAccaunts().clear();
    setup->m_iCurrentProfile = -1;
    app.Done();
    DestroyWindow(app.m_hWnd);
}

TEST_F(XqStartup, AProfileBeforeItsFirstChoiceShowsAGliderOnThePilotScreen) {
    CXqApp app;
    ASSERT_TRUE(Init(app));
    CTournament* setup = GetTournament();
    ASSERT_TRUE(setup);
    GetAccaunts().assign(2, CGameAccaunt());
    // A configuration the data lack (a profile made with other data; the sample data hold the
    // default a new profile names).
    GetAccaunts()[0].m_GliderConfig = MakeNameID("CFG_M9_GONE");
    GetAccaunts()[1].m_GliderConfig = MakeNameID("CFG_GUNSHIP");
    const std::string defaultId = GetAccaunts()[0].m_GliderConfig.GetText();
    SGliderConfigView known;
    ASSERT_FALSE(g_ScreenServices.pfnGetGliderConfig(GetAccaunts()[0].m_GliderConfig, known)) << defaultId;
    // The pilot screens come before any race is set up.
    std::string shown[2];
    for (int profile : {0, 1}) {
        SProfileView view;
        ASSERT_TRUE(g_ProfileServices.pfnGetProfile(profile, view));
        shown[profile] = view.config.GetText();
        SGliderConfigView glider;
        EXPECT_TRUE(g_ScreenServices.pfnGetGliderConfig(view.config, glider)) << profile;
        EXPECT_FALSE(glider.model.IsEmpty()) << profile;
        EXPECT_GT(glider.fMax[0], 0.0f) << profile;
    }
    EXPECT_EQ(shown[1], "CFG_GUNSHIP");
    // The first quick race's glider choice starts on the first configuration it offers: the same.
    setup->m_iRaceMode = 1;
    setup->OnStartTournament();
    std::vector<SNameID> offered;
    ASSERT_TRUE(g_ScreenServices.pfnGetStageConfigs && g_ScreenServices.pfnGetStageConfigs(offered));
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(shown[0], offered[0].GetText());
    SProfileView view;
    ASSERT_TRUE(g_ProfileServices.pfnGetProfile(0, view));
    EXPECT_STREQ(view.config.GetText(), offered[0].GetText());
    // The profile keeps the id it was made with.
    EXPECT_EQ(GetAccaunts()[0].m_GliderConfig.GetText(), defaultId);
    // A network game offers its league's configurations by name: each name once, none of them
    // the game's own twins, every one armed but the one named so.
    setup->m_iRaceMode = 2;
    setup->m_iQuickGliderClass = 1;
    offered.clear();
    ASSERT_TRUE(g_ScreenServices.pfnGetStageConfigs(offered));
    std::set<std::string> names;
    for (const SNameID& id : offered) {
        SGliderConfigView glider;
        ASSERT_TRUE(g_ScreenServices.pfnGetGliderConfig(id, glider)) << id.GetText();
        EXPECT_TRUE(names.insert(glider.sName).second) << glider.sName << " offered twice";
        EXPECT_NE(std::string(id.GetText()), defaultId);
        EXPECT_EQ(glider.fRating[4] > 0.0f, glider.sName.find("Unarmed") == std::string::npos) << glider.sName;
    }
    EXPECT_GE(names.size(), 5u);
    GetAccaunts().clear();
    setup->m_iRaceMode = 0;
    app.Done();
    DestroyWindow(app.m_hWnd);
}

}  // namespace

namespace {

// The player's own race, through the game's race frame and its listener step, on a sound device
// whose mix the test renders: each kind of effect is started by the frame's sound processing
// (the event tap tells it there), sounds at the listener and reaches the mix, and no one-shot of
// the race is left waiting in the queue.
TEST_F(XqStartup, TheRaceFrameStartsItsEffectsAtTheListener) {
    platform::dsound::SetLoopbackOutput(true);
    SetConfig("CONFIG", "MaxSoundSources", "32");
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(g_pSoundManager, nullptr);
    ASSERT_FALSE(g_pSoundManager->IsSoundOff());
    CTournament* setup = GetTournament();
    setup->m_iCurrentProfile = -1;
    setup->m_iRaceMode = 1;
    setup->m_CurrentTrack = MakeNameID("TRACK_02");
    setup->m_iQuickOpponents = 1;
    setup->AddMap(setup->m_CurrentTrack);
    setup->m_CurrentConfig = MakeNameID("CFG_SCOUT");
    app.m_iState = XQ_STATE_QUICK_RACE;
    ASSERT_TRUE(app.PrepareGame());
    if (g_pModelManager) {
        for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
        g_pModelManager->WaitLoad();
    }
    std::vector<std::string> started;
    eventtrace::SetListener([&](const char* kind, const char* id, const char*) {
        if (std::string(kind) == "sound") started.push_back(id);
    });
    uitest::FakeInput input;
    IInput* savedInput = g_pInput;
    g_pInput = &input;
    app.m_bDrawFrames = false;
    app.m_bActive = true;
    app.Render(true);
    auto* glider = dynamic_cast<CGliderObj*>(g_XqEngine.m_pWorld->GetPlayerGlider());
    ASSERT_NE(glider, nullptr);
    CMWorld* race = app.m_pRaceWorld;
    race->m_iStage = CMWorld::kStageRace;
    race->m_bWeaponsAllowed = true;
    glider->controlsEnabled = true;
    glider->GetMech()->GetMechEqp()->UpdateAmmo(true, false);
    auto* camera = dynamic_cast<CCameraObject2*>(g_XqEngine.m_pWorld->GetCamera());
    ASSERT_NE(camera, nullptr);
    camera->mode = 0;  // the race's own view behind the glider, as from GO
    // Each frame's thirtieth of a second of the mix is rendered, as a device plays on; the
    // loudness of the last frames' mix is kept.
    double mixSquares = 0.0;
    std::size_t mixSamples = 0;
    auto frames = [&](int n, const std::function<void()>& cause) {
        mixSquares = 0.0;
        mixSamples = 0;
        std::vector<std::int16_t> mix(2 * 1470);
        for (int i = 0; i < n; ++i) {
            input.Frame(0, 0, false);
            cause();
            m_clock.AdvanceSeconds(1.0 / 30.0);
            app.Render(false);
            ASSERT_TRUE(platform::dsound::RenderLoopback(mix.data(), 1470));
            for (std::int16_t v : mix) mixSquares += static_cast<double>(v) * v;
            mixSamples += mix.size();
        }
    };
    frames(15, [] {});
    const int scheme = std::max(g_InputConfig.m_iControlType, 0);

    const struct {
        const char* what;
        std::function<void()> cause;  // before each of the case's frames (a key is held)
        const char* sound;  // the id that must sound
    } cases[] = {
        {"the player's gun",
         [&] { input.PressKey(g_InputConfig.GetKey(scheme, IA_FIRE, false)); },
         "SND_GUN_SHOT"},
        {"a cockpit signal", [] { GetRaceHooks().PlaySound("SND_C_START_GO"); }, "SND_C_START_GO"},
        {"a blast beside the player",
         [&] {
             SNameID blast("SND_EXPLOSION");
             const D3DXVECTOR3 at = glider->GetPosition() + D3DXVECTOR3(6.0f, 0.0f, 0.0f);
             g_pSoundManager->Play3DMotionless(at, blast, g_pSoundManager->GetListenerPosition(), true);
         },
         "SND_EXPLOSION"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Its container loaded beforehand, as after the race's first such sound: the loader
        // thread's timing stays out of the check.
        SNameID preload(c.sound);
        g_pSoundManager->LoadResource(preload);
        g_pSoundManager->WaitLoad();
        frames(3, c.cause);
        auto matches = [&](const char* id) { return std::strcmp(id, c.sound) == 0; };
        EXPECT_TRUE(std::any_of(started.begin(), started.end(), [&](const std::string& id) { return matches(id.c_str()); }))
            << "not started by the frame's sound processing";
        bool sounding = false;
        for (int h = 1; h <= CSoundManager::kMaxSources; ++h) {
            const SSndSrc* s = g_pSoundManager->GetSource(h);
            if (!s || !s->bUsed) continue;
            // A one-shot the frame was asked for is started (or dropped), never left waiting.
            if (s->bQueued && s->bPlay && !s->bLoop) {
                EXPECT_NE(s->iStatus, SndSrcStop) << s->id.szID << " left queued";
            }
            if (!matches(s->id.szID) || s->iStatus == SndSrcStop || !s->pObject || !s->pObject->IsPlaying()) continue;
            const D3DXVECTOR3 d = s->vPos - g_pSoundManager->GetListenerPosition();
            const bool inReach = !s->b3D || s->iMode != 0 || D3DXVec3Length(&d) < s->fMaxDist;
            sounding = sounding || (inReach && s->pObject->GetVolume() > 0.0f);
        }
        EXPECT_TRUE(sounding) << "no source of it sounds at the listener";
        EXPECT_GT(std::sqrt(mixSquares / static_cast<double>(mixSamples)), 30.0) << "the mix is silent";
    }

    eventtrace::SetListener({});
    g_pInput = savedInput;
    app.CloseGame();
    app.Done();
    DestroyWindow(app.m_hWnd);
    platform::dsound::SetLoopbackOutput(false);
}

// What a newcomer sees from the grid of each sample track during the countdown, through the
// race's own camera and the renderer's field of view at rest: the road's centre line at the
// first bend and the bend's fence stand in the view, no terrain between, and the fence rises
// high enough on a 768-line screen to be seen (it was a row of dots two pixels high).
TEST_F(XqStartup, FromEachGridTheFirstBendAndItsFenceAreInView) {
    constexpr float kScreenLines = 768.0f, kLeastFencePixels = 16.0f;
    CXqApp app;
    ASSERT_TRUE(Init(app));
    ASSERT_NE(app.m_pRenderer, nullptr);
    for (const sampletracks::SSampleTrack& t : sampletracks::SampleTracks()) {
        SCOPED_TRACE(t.def->id);
        ASSERT_TRUE(PrepareQuickRace(app, g_XqEngine.m_pConfigs->GetItem(0).id.szID, t.def->id));
        app.m_bDrawFrames = false;
        // Past the fly-in of the start's first 6 s, into the countdown.
        ASSERT_NE(app.m_pRaceWorld, nullptr);
        app.Render(true);
        app.m_pRaceWorld->SetStageTime(5.999f);
        for (int frame = 0; frame < 200 && app.m_pRaceWorld->m_fStageTime < 6.01f; ++frame) app.Render(false);
        CWorld* world = g_XqEngine.m_pWorld;
        ASSERT_TRUE(world && world->GetObjectList() && world->GetPlayerGlider());
        EXPECT_EQ(app.m_pRaceWorld->m_iStage, CMWorld::kStageStart) << "still on the grid";
        EXPECT_TRUE(IsGliderCameraMode(GetRaceHooks().GetCameraMode())) << GetRaceHooks().GetCameraMode();
        app.m_pRenderer->UpdateFOV(0.0f);
        g_RenderCamera.Apply(true);
        const D3DXVECTOR3 eye = g_RenderCamera.position;
        // Clip coordinates, and whether the ground stands between the eye and the point.
        auto clip = [](const D3DXVECTOR3& p) {
            D3DXVECTOR4 c;
            D3DXVec3Transform(&c, &p, &g_RenderCamera.matViewProj);
            return c;
        };
        auto inView = [&](const D3DXVECTOR3& p) {
            const D3DXVECTOR4 c = clip(p);
            return c.w > 0.0f && std::fabs(c.x) < c.w && std::fabs(c.y) < c.w;
        };
        auto hidden = [&](const D3DXVECTOR3& p) {
            const D3DXVECTOR3 d = p - eye;
            const float length = D3DXVec3Length(&d);
            for (float s = 5.0f; s < length - 5.0f; s += 5.0f) {
                const D3DXVECTOR3 q = eye + d * (s / length);
                if (g_Location.GetExactHeight(q, false, true, nullptr) > q.z) return true;
            }
            return false;
        };
        // The first bend: the first road node from which the road runs 20 degrees off the start's way.
        const std::vector<NRoadUtils::SLinkNode> road = sampletrack::BuildRoadNodes(*t.def);
        const D3DXVECTOR3 start = road[0].Position(), ahead = road[1].Position() - start;
        int first = 0;
        for (int i = 1; i < sampletrack::kRoadNodes && first == 0; ++i) {
            const D3DXVECTOR3 d = road[static_cast<size_t>(i + 1)].Position() - road[static_cast<size_t>(i)].Position();
            if (std::fabs(std::atan2(ahead.x * d.y - ahead.y * d.x, ahead.x * d.x + ahead.y * d.y)) > 0.35f) first = i;
        }
        ASSERT_GT(first, 1);
        const D3DXVECTOR3 bend = road[static_cast<size_t>(first)].Position();
        EXPECT_GT(std::hypot(bend.x - eye.x, bend.y - eye.y), 500.0f) << "the grid stands back from the bend";
        // The road's surface up to the bend, and a glider in the bend: the bend's inside bank may
        // hide the surface there, not a glider riding over it.
        for (int i = 1; i < first; ++i) {
            const D3DXVECTOR3 p = road[static_cast<size_t>(i)].Position();
            EXPECT_TRUE(inView(p) && !hidden(p)) << "the road is out of sight at node " << i;
        }
        // No tunnel's arch stands over the road from the grid through the bend.
        for (const auto& [firstTunnel, count] : t.def->tunnels)
            EXPECT_TRUE(firstTunnel > first || firstTunnel + count <= 0) << "a tunnel hides the road at node " << firstTunnel;
        const D3DXVECTOR3 rider = bend + D3DXVECTOR3(0.0f, 0.0f, sampletrack::kBonusLift);
        EXPECT_TRUE(inView(rider)) << "the bend is outside the view";
        EXPECT_FALSE(hidden(rider)) << "the terrain hides the bend";
        // Its fence: the posts within two valley widths of it, as the race loaded them.
        SObjectListResult found;
        world->GetObjectList()->GetObjectList(&found, SNameID("Boundary"));
        const std::vector<CGameObj*> posts(found.pObjects, found.pObjects + found.iCount);
        delete[] found.pObjects;
        float tallest = 0.0f;
        int seen = 0;
        for (CGameObj* o : posts) {
            auto* post = dynamic_cast<CBoundaryNodeObj*>(o);
            ASSERT_NE(post, nullptr);
            const D3DXVECTOR3 foot = post->GetPosition();
            const bool near = std::hypot(foot.x - bend.x, foot.y - bend.y) < 2.0f * t.def->land->valleyWidth;
            if (!near || post->nQuads == 0) continue;
            // The wall band's height at the post: the object's radius less its longest half-link.
            const D3DXVECTOR3 top = foot + D3DXVECTOR3(0.0f, 0.0f, post->radius - post->fMaxHalf);
            if (!inView(top) || hidden(top)) continue;
            ++seen;
            const D3DXVECTOR4 a = clip(foot), b = clip(top);
            tallest = std::max(tallest, (b.y / b.w - a.y / a.w) * kScreenLines / 2.0f);
        }
        EXPECT_GE(seen, 2) << "the fence of the first bend is hidden";
        EXPECT_GE(tallest, kLeastFencePixels) << "the fence of the first bend is too low to be seen";
        app.CloseGame();
    }
    app.Done();
    DestroyWindow(app.m_hWnd);
}

}  // namespace
