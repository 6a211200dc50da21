// The race frame's overlays on the GL device, in the game's own order (CXqApp::Render with the
// race glue and the renderer): the scene, the stage's black fade over it, the cockpit above the
// fade; paused, the cockpit's messages over the fade in any view. The cockpit here fills a
// square of its own for its dials and one for its messages with the game's 2D interface, so a
// pixel tells which layer came last.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/OptionsManager.h"
#include "engine/RaceExitRequest.h"
#include "game/MWorld.h"
#include "game/RegisterInterfaces.h"
#include "game/XqApp.h"
#include "graphics/Graphic.h"
#include "presentation/Cockpit.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "resources/GraphicInterface.h"
#include "scene/EffectRenderManager.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"

namespace {

constexpr int kW = 320, kH = 240;
constexpr std::uint32_t kScene = 0xFF4080C0u;
constexpr std::uint32_t kDials = 0xFF20E040u;
constexpr std::uint32_t kMessages = 0xFFF0D020u;
const RECT kDialsRect{20, 20, 60, 60};
const RECT kMessagesRect{200, 20, 240, 60};

// A scene of one colour (only the clear draws), seen in the camera mode the test sets.
class FlatView : public IRaceView {
public:
    void UpdateCamera() override {}
    int GetCameraMode() override { return mode; }
    D3DCOLOR GetClearColour() override { return kScene; }
    void RenderEnv() override {}
    void RenderTerrain() override {}
    void RenderDetails() override {}
    void RenderObjects() override {}
    void RenderDetailObjects() override {}
    void RenderWater() override {}
    void RenderWeather() override {}
    void FogOff() override {}
    int GetMechCount() override { return 1; }
    bool HasGlider(int) override { return false; }
    bool GetDrawFlag(int) override { return false; }
    void SetDrawFlag(int, bool) override {}
    void DrawGlider(int) override {}
    bool GetPlayerMotion(D3DXVECTOR3&, D3DXVECTOR3&) override { return false; }
    int mode = 0;
};

class SquaresCockpit : public ICockpit {
public:
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(int) override { return true; }
    void DrawKokpit() override {
        if (graphic) graphic->FillRect(kDialsRect, kDials);
    }
    void DrawMessages() override {
        if (graphic) graphic->FillRect(kMessagesRect, kMessages);
    }
    void AddMessage(const SNameID&, float, const SNameID&) override {}
    void AddDamage(float) override {}
    void ClearMessages() override {}
    void EnableMessages(bool) override {}
    IGraphicInterface* graphic = nullptr;
};

std::uint32_t Scaled(std::uint32_t colour, float k) {
    std::uint32_t out = 0;
    for (int s = 0; s < 24; s += 8)
        out |= static_cast<std::uint32_t>(static_cast<float>((colour >> s) & 0xFF) * k + 0.5f) << s;
    return out;
}

class RaceOverlayGL : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        started = true;
        stage.Begin(testsupport::SampleBaseFolder());
        ASSERT_TRUE(stage.OpenData());
        ASSERT_NE(stage.MakeWindow("RaceOverlayGLWindow", DefWindowProcA, kW, kH), nullptr);
        ASSERT_TRUE(stage.MakeDevice(kW, kH));
        // Options written here stay in this test's folder, not the shared sample base.
        savedIni = g_OptionsManager.GetIniPath();
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        for (const char* key : {"Bloom", "MotionBlur", "HeatEffect"}) g_OptionsManager.SetInt(key, 0, "CONFIG");
        g_OptionsManager.SetInt("ScreenAA", 4, "CONFIG");
        app = std::make_unique<CXqApp>();
        // The race's fade and its paused messages reach the running application, as in the game.
        savedApp = g_pApp;
        g_pApp = app.get();
        app->m_pGraphicInterface = CreateInterfaceAs<IGraphicInterface>(g_iSlot_IGraphicInterface);
        ASSERT_NE(app->m_pGraphicInterface, nullptr);
        app->m_pGraphicInterface->Init();
        cockpit.graphic = app->m_pGraphicInterface;
        effects = std::make_unique<CEffectRenderManager>();
        renderer.SetEffectManager(effects.get());
        renderer.SetRaceView(&view);
        renderer.SetCockpit(&cockpit);
        renderer.Init();
        app->m_pRenderer = &renderer;
        app->m_pRaceWorld = &race;
        app->m_bDrawFrames = true;
        GetRaceExitRequest() = SRaceExitRequest{};
    }
    void TearDown() override {
        if (!started) return;
        if (app) {
            app->m_pRenderer = nullptr;
            app->m_pRaceWorld = nullptr;
            delete app->m_pGraphicInterface;
            app->m_pGraphicInterface = nullptr;
            app.reset();
        }
        g_pApp = savedApp;
        renderer.SetCockpit(nullptr);
        renderer.SetRaceView(nullptr);
        renderer.SetEffectManager(nullptr);
        effects.reset();
        stage.End();
        // The later tests of this program read the options of their own base folder again.
        g_OptionsManager.SetIniPath(savedIni.c_str());
        g_OptionsManager.ForgetValues();
    }
    // One race frame that leaves the stage where it is, presented.
    void Frame(int stageNo, float stageTime, int mode, bool paused) {
        race.m_iStage = stageNo;
        race.m_fStageTime = stageTime;
        view.mode = mode;
        app->m_bPaused = paused;
        g_FrameTimer.m_fFrameTime = 0.0f;
        app->Render(false);
    }

    bool started = false;
    std::string savedIni;
    testsupport::TempDir dir{"raceoverlaygl"};
    testsupport::CGLStage stage;
    std::unique_ptr<CXqApp> app;
    CApplication* savedApp = nullptr;
    std::unique_ptr<CEffectRenderManager> effects;
    FlatView view;
    SquaresCockpit cockpit;
    CRenderer renderer;
    CMWorld race;
};

TEST_F(RaceOverlayGL, TheFadeCoversTheSceneAndTheCockpitStaysAbove) {
    const int sx = kW / 2, sy = kH / 2;
    const int dx = (kDialsRect.left + kDialsRect.right) / 2, dy = (kDialsRect.top + kDialsRect.bottom) / 2;
    const int mx = (kMessagesRect.left + kMessagesRect.right) / 2, my = (kMessagesRect.top + kMessagesRect.bottom) / 2;
    const struct {
        const char* name;
        int stage;
        float time;
        int mode;
        bool paused;
        std::uint32_t scene, dials, messages;
    } cases[] = {
        // Racing: no fade; the cockpit over the scene.
        {"race", CMWorld::kStageRace, 20.0f, 0, false, kScene, kDials, kScene},
        // Game over at 7.5 s: half the way to black; the dials stay whole.
        {"half", CMWorld::kStageGameOver, 7.5f, 1, false, Scaled(kScene, 0.5f), kDials, Scaled(kScene, 0.5f)},
        // The replay's end, all black: the scene gone, the cockpit above it.
        {"black", CMWorld::kStageReplayOver, 5.0f, 0, false, 0, kDials, 0},
        // An external view has no cockpit: all black; paused, the messages come over the fade.
        {"external", CMWorld::kStageReplayOver, 5.0f, 3, false, 0, 0, 0},
        {"paused", CMWorld::kStageReplayOver, 5.0f, 3, true, 0, 0, kMessages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame(c.stage, c.time, c.mode, c.paused);
        stage.Shot(std::string("race_overlay_") + c.name);
        EXPECT_TRUE(testsupport::NearColour(stage.Pixel(sx, sy), c.scene, 3)) << "scene";
        EXPECT_TRUE(testsupport::NearColour(stage.Pixel(dx, dy), c.dials, 3)) << "dials";
        EXPECT_TRUE(testsupport::NearColour(stage.Pixel(mx, my), c.messages, 3)) << "messages";
        EXPECT_FALSE(GetRaceExitRequest().bRequested);
    }
}

}  // namespace
