// The detail options in the drawn race: the game started on the sample base with each option's
// value in cfg.ini (or set through the options screen's record), a quick race prepared through
// the game's own registration and drawn on the headless device, and what the renderer drew
// counted: terrain cells, objects and their levels of detail, the post chain's draws, the
// screen target's size and the sizes of the loaded textures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/Application.h"
#include "engine/BasePath.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "engine/Random.h"
#include "game/MWorld.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqMain.h"
#include "graphics/Graphic.h"
#include "graphics/Texture.h"
#include "objects/GameObj.h"
#include "objects/Mech.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/Renderer.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "screens/Options.h"
#include "support/TestSupport.h"
#include "world/Location.h"

namespace fs = std::filesystem;

namespace {

// What the drawn frames of one race drew.
struct SDrawn {
    int cells = 0;       // terrain cells of the last frame, full and coarse
    int objects = 0;     // objects the object list drew in the last frame
    int lodSum = 0;      // their levels of detail added up (0 the finest)
    int postDraws = 0;   // draws of the post chain, all frames
    int screenWidth = 0; // the scene's target
    // Loaded plain colour textures of the program's own files by record: (TextureType, width).
    std::map<int, std::pair<int, int>> textures;
};

class DetailOptions : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCwd = fs::current_path();
        std::snprintf(m_savedBase, sizeof(m_savedBase), "%s", g_szBaseFolder);
        m_savedLog = g_Log.GetFolder();
        g_Log.SetFolder(platform::ToWinPath(m_dir.Str()).c_str());
        platform::SetClock(&m_clock);
        platform::SetHeadlessWindows(true);
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Headless);
        platform::SetMessageBoxHook([](const char*, const char*, UINT) { return IDOK; });
        setenv("VELKOR_DOCUMENTS_DIR", (m_dir.Path() / "docs").c_str(), 1);
        setenv("VELKOR_PROGRAMS_DIR", (m_dir.Path() / "programs").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VELKOR_DOCUMENTS_DIR");
        unsetenv("VELKOR_PROGRAMS_DIR");
        platform::SetMessageBoxHook({});
        platform::d3d8::SetBackend(platform::d3d8::EBackend::Auto);
        platform::SetHeadlessWindows(false);
        platform::SetClock(nullptr);
        fs::current_path(m_savedCwd);
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", m_savedBase);
        g_EngineOptions = SEngineOptions();
        g_OptionsManager.ForgetValues();
        g_FrameTimer = CFrameTimer();
        g_Log.SetFolder(m_savedLog.c_str());
    }

    // A fresh copy of the sample base with the given CONFIG keys in its cfg.ini.
    fs::path Base(const std::vector<std::pair<std::string, std::string>>& keys) {
        const fs::path base = m_dir.Path() / ("base" + std::to_string(m_iBases++));
        EXPECT_TRUE(testsupport::CopySampleBase(base));
        const std::string ini = platform::ToWinPath((base / "Data" / "CONFIG" / "cfg.ini").string());
        for (const auto& [key, value] : keys) WritePrivateProfileStringA("CONFIG", key.c_str(), value.c_str(), ini.c_str());
        return base;
    }

    // Starts the game on the base, lets `before` act on the started game (the options screen's
    // record), then races the sample track with eight opponents and draws a few frames after the
    // go.
    SDrawn Race(const fs::path& base, const std::function<void()>& before = {}) {
        SDrawn out;
        fs::current_path(base);
        const std::string win = platform::ToWinPath(base.string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        g_OptionsManager.ForgetValues();
        g_EngineOptions = SEngineOptions();
        g_FrameTimer = CFrameTimer();
        CXqApp app;
        // The options screen resets the device through the program's application, as the
        // entry function sets it.
        g_pApp = &app;
        char noCommandLine[1] = {0};
        EXPECT_TRUE(app.Init(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOW, 0, XQ_CAPTION));
        if (!app.m_pRenderer || !app.m_pRaceWorld) {
            g_pApp = nullptr;
            ADD_FAILURE() << "no renderer";
            return out;
        }
        if (before) before();
        CTournament* setup = GetTournament();
        setup->m_iCurrentProfile = -1;
        setup->m_iRaceMode = 1;
        setup->m_CurrentTrack = MakeNameID("TRACK_02");
        setup->m_CurrentConfig = MakeNameID("CFG_SCOUT");
        setup->m_iQuickOpponents = 8;
        setup->m_iQuickLaps = 1;
        setup->AddMap(setup->m_CurrentTrack);
        app.m_iState = XQ_STATE_QUICK_RACE;
        GetRandom()->SetSeed(1);
        EXPECT_TRUE(app.PrepareGame());
        CWorld* world = g_XqEngine.m_pWorld;
        if (!world || !world->GetPlayerMech()) {
            g_pApp = nullptr;
            ADD_FAILURE() << "no race";
            return out;
        }
        if (g_pModelManager) {
            for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
            g_pModelManager->WaitLoad();
        }
        if (IUnitAI* driver = world->GetPlayerMech()->GetDriver()) driver->On();
        app.m_bDrawFrames = false;
        app.Render(true);
        // Two seconds of the countdown, undrawn: the gliders on the grid, the camera behind the
        // player.
        for (int i = 0; i < 120; ++i) {
            m_clock.AdvanceSeconds(1.0 / 60.0);
            app.Render(false);
        }
        app.m_bDrawFrames = true;
        int draws = 0, passStart = 0;
        app.m_pRenderer->m_PassHook = [&](int pass) {
            const int now = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDrawCalls;
            if (pass == CRenderer::kPassPost) draws += now - passStart;
            passStart = now;
        };
        for (int i = 0; i < 4; ++i) {
            m_clock.AdvanceSeconds(1.0 / 60.0);
            app.Render(false);
            if (g_pTextureManager) g_pTextureManager->WaitLoad();
        }
        app.m_pRenderer->m_PassHook = nullptr;
        out.postDraws = draws;
        const STerrainStats& stats = g_Location.GetStats();
        out.cells = stats.iCellsFull + stats.iCellsCoarse;
        if (auto* list = dynamic_cast<CObjectList*>(world->GetObjectList())) {
            const auto& visible = list->GetVisible();
            out.objects = visible.iCount;
            for (int i = 0; i < visible.iCount; ++i) out.lodSum += visible.aItems[i]->lodLevel;
        }
        out.screenWidth = g_EffectRenderManager.m_Screen.iWidth;
        for (int i = 0; g_pTextureManager && i < g_pTextureManager->GetSlotCount(); ++i) {
            if (g_pTextureManager->GetStateResource(i) != CMTResourceManager::STATE_LOADED) continue;
            STextureRecord* r = g_pTextureManager->GetRecord(i);
            CTexture* t = g_pTextureManager->GetTextureByIndex(i);
            const std::string file = r ? r->szFileName : "";
            // The size reduction applies to the program's own texture files only.
            if (r && t && r->iType == 0 && (file.ends_with(".tm") || file.ends_with(".TM")))
                out.textures[i] = {r->iTextureType, t->m_iWidth};
        }
        app.CloseGame();
        app.Done();
        DestroyWindow(app.m_hWnd);
        g_pApp = nullptr;
        return out;
    }

    testsupport::TempDir m_dir{"detailoptions"};
    platform::FakeClock m_clock;
    fs::path m_savedCwd;
    char m_savedBase[256] = {};
    std::string m_savedLog;
    int m_iBases = 0;
};

// The textures loaded in both races whose TextureType is `type`, with their widths (low, high).
std::vector<std::pair<int, int>> Widths(const SDrawn& low, const SDrawn& high, int type) {
    std::vector<std::pair<int, int>> out;
    for (const auto& [index, t] : low.textures) {
        const auto other = high.textures.find(index);
        if (t.first == type && other != high.textures.end()) out.emplace_back(t.second, other->second.second);
    }
    return out;
}

TEST_F(DetailOptions, EachOptionChangesWhatTheRaceDraws) {
    using Keys = std::vector<std::pair<std::string, std::string>>;
    const Keys quiet = {{"Bloom", "0"}, {"MotionBlur", "0"}, {"HeatEffect", "0"}, {"ScreenAA", "4"}, {"Reflection", "0"}};
    auto with = [&quiet](Keys extra) {
        Keys k = quiet;
        k.insert(k.end(), extra.begin(), extra.end());
        return k;
    };
    const struct SRow {
        const char* option;
        Keys low, high;
    } rows[] = {
        {"VisibleRadius", with({{"VisibleRadius", "128"}}), with({{"VisibleRadius", "512"}})},
        {"ModelQuality", with({{"ModelQuality", "-100"}}), with({{"ModelQuality", "100"}})},
        {"TextureQuality", with({{"TextureQuality", "4"}}), with({{"TextureQuality", "0"}})},
        {"ScreenAA", with({{"ScreenAA", "0"}}), with({{"ScreenAA", "8"}})},
        {"post effects", quiet, with({{"Bloom", "1"}, {"MotionBlur", "1"}, {"HeatEffect", "1"}})},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.option);
        const SDrawn low = Race(Base(row.low)), high = Race(Base(row.high));
        ASSERT_GT(high.cells, 0);
        ASSERT_GT(high.objects, 0);
        const std::string option = row.option;
        if (option == "VisibleRadius") {
            EXPECT_LT(low.cells, high.cells);
        } else if (option == "ModelQuality") {
            // The coarse factor leaves the farther objects out and draws the others at coarser
            // levels.
            EXPECT_LT(low.objects, high.objects);
            EXPECT_GT(low.lodSum * high.objects, high.lodSum * low.objects);
        } else if (option == "TextureQuality") {
            // The ground's kind (TextureType 0) at a quarter of its size; the kind kept whole (2)
            // at its size.
            const auto ground = Widths(low, high, 0), whole = Widths(low, high, 2);
            ASSERT_FALSE(ground.empty());
            ASSERT_FALSE(whole.empty());
            for (const auto& [l, h] : ground) EXPECT_EQ(l * 4, h);
            for (const auto& [l, h] : whole) EXPECT_EQ(l, h);
        } else if (option == "ScreenAA") {
            // The scene drawn at three quarters and at one and a half times the screen, then
            // scaled onto it.
            EXPECT_EQ(low.screenWidth, 768);
            EXPECT_EQ(high.screenWidth, 1536);
            EXPECT_GT(low.postDraws, 0);
            EXPECT_GT(high.postDraws, 0);
        } else {
            EXPECT_EQ(low.postDraws, 0);
            EXPECT_GT(high.postDraws, 4);
        }
    }
}

// The overall level set on the options screen acts on the next race without a restart: at 0 the
// race draws fewer cells and objects, smaller ground textures, a smaller scene and no post chain
// than at 9.
TEST_F(DetailOptions, TheOverallLevelOfTheOptionsScreenReachesTheNextRace) {
    auto overall = [](int level) {
        return [level] {
            SOptions o;
            o.Get(0);
            o.video.bUseDetail = false;
            o.video.iOverall = level;
            o.Set(1);
        };
    };
    // Both start from the sample's own settings; only the screen's record differs.
    const SDrawn low = Race(Base({}), overall(0)), high = Race(Base({}), overall(9));
    EXPECT_LT(low.cells, high.cells);
    EXPECT_EQ(low.screenWidth, 768);
    EXPECT_EQ(high.screenWidth, 1536);
    EXPECT_EQ(low.postDraws, 4) << "the scaled scene's composite alone, one a frame";
    EXPECT_GT(high.postDraws, 4);
    const auto ground = Widths(low, high, 0);
    ASSERT_FALSE(ground.empty());
    for (const auto& [l, h] : ground) EXPECT_EQ(l * 4, h);
}

}  // namespace
