// The race frame on the recording device: the order of the frame, target pushes per option
// set, glider hiding and its restore, the blur layers, the options' defaults and the field of
// view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "graphics/GraphicFixture.h"
#include "graphics/TexShaderManager.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/equipment/MechEqp.h"
#include "physics/DynamicPhysObject.h"
#include "presentation/RaceView.h"
#include "presentation/Cockpit.h"
#include "presentation/EffectScene.h"
#include "CockpitRecorder.h"
#include "presentation/Renderer.h"
#include "resources/ModelManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "support/TestSupport.h"

namespace {

class RecordingView : public IRaceView {
public:
    explicit RecordingView(int mechs) : flags(static_cast<std::size_t>(mechs), true) {}
    void UpdateCamera() override { log.push_back("camera"); }
    int GetCameraMode() override { return mode; }
    D3DCOLOR GetClearColour() override { return 0xFF203040u; }
    void RenderEnv() override { log.push_back("env"); }
    void RenderTerrain() override { log.push_back("terrain"); }
    void RenderDetails() override { log.push_back("details"); }
    void RenderObjects() override {
        log.push_back("objects");
        flagsDuringObjects = flags;
    }
    void RenderDetailObjects() override { log.push_back("detailobjects"); }
    void RenderWater() override { log.push_back("water"); }
    void RenderWeather() override { log.push_back("weather"); }
    void FogOff() override { log.push_back("fogoff"); }
    int GetMechCount() override { return static_cast<int>(flags.size()); }
    bool HasGlider(int mech) override { return mech >= 0 && mech < GetMechCount() && mech != noGlider; }
    bool GetDrawFlag(int mech) override { return flags[static_cast<std::size_t>(mech)]; }
    void SetDrawFlag(int mech, bool draw) override {
        flags[static_cast<std::size_t>(mech)] = draw;
        if (mech == 0) ++playerSets;
    }
    void DrawGlider(int mech) override {
        if (flags[static_cast<std::size_t>(mech)]) drawn.push_back(mech);
    }
    bool GetPlayerMotion(D3DXVECTOR3& v, D3DXVECTOR3& axis) override {
        v = velocity;
        axis = D3DXVECTOR3(0, 0, 1);
        return true;
    }
    bool IsReplay() override { return replay; }
    bool PlayerItemActive() override { return itemActive; }
    bool CameraViewFlag() override { return viewFlag; }
    void RunCamera(float dt) override { log.push_back("run " + std::to_string(dt)); }
    void PrepareFrame() override { log.push_back("prepare"); }

    std::vector<std::string> log;
    std::vector<bool> flags, flagsDuringObjects;
    std::vector<int> drawn;
    int mode = 0;
    int noGlider = -1;
    int playerSets = 0;
    bool replay = false;
    bool itemActive = false;
    bool viewFlag = false;
    D3DXVECTOR3 velocity{0, 0, 0};
};

int CountCalls(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

}  // namespace

class RendererFrame : public GraphicFixture {
protected:
    void SetUp() override {
        GraphicFixture::SetUp();
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        effects = std::make_unique<CEffectRenderManager>();
        renderer.SetEffectManager(effects.get());
        renderer.Init();
    }
    void TearDown() override {
        renderer.SetEffectManager(nullptr);
        effects.reset();
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        GraphicFixture::TearDown();
    }
    void Options(int bloom, int blur, int heat) {
        g_OptionsManager.SetInt("Bloom", bloom, "CONFIG");
        g_OptionsManager.SetInt("MotionBlur", blur, "CONFIG");
        g_OptionsManager.SetInt("HeatEffect", heat, "CONFIG");
    }
    std::vector<std::string> Frame(RecordingView& view) {
        renderer.SetRaceView(&view);
        platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
        const int stack = graph.m_iRenderTargetCount;
        IDirect3DSurface8* current = graph.m_lpCurrentColour;
        renderer.Render();
        EXPECT_EQ(graph.m_iRenderTargetCount, stack);
        EXPECT_EQ(graph.m_lpCurrentColour, current);
        return platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    }
    testsupport::TempDir dir{"renderer"};
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CEffectRenderManager> effects;
    CRenderer renderer;
};

TEST_F(RendererFrame, OrderAndTargetsPerOptionSet) {
    const std::vector<std::string> order = {"camera", "env",   "terrain", "details", "objects",
                                            "detailobjects", "water", "weather", "fogoff"};
    struct Case {
        int bloom, blur, heat, aa;
        int pushes;  // SetRenderTarget calls: push and pop each set one
    } cases[] = {
        {0, 0, 0, 4, 0},
        {1, 0, 0, 4, 2 + 2 * 9},          // scene, bloom's nine passes (composed from T1: no copy)
        {0, 1, 0, 4, 2 + 2 + 2},          // scene, copy, one sharp-glider pass
        {1, 1, 0, 4, 2 + 2 + 4 + 2 * 9},  // sharp gliders into T2 and T1
        {0, 0, 1, 4, 2 + 2 + 2},          // scene, copy, heat
        // ScreenAA alone: the scene in a target of its scale, scaled onto the screen.
        {0, 0, 0, 0, 2},
        {0, 0, 0, 8, 2},
        {0, 0, 0, -1, 0},                 // no value: the screen's own size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bloom << c.blur << c.heat << " aa " << c.aa);
        Options(c.bloom, c.blur, c.heat);
        g_OptionsManager.SetInt("ScreenAA", c.aa, "CONFIG");
        effects->ResetResources();
        RecordingView view(3);
        const auto calls = Frame(view);
        EXPECT_EQ(view.log, order);
        EXPECT_EQ(CountCalls(calls, "SetRenderTarget"), c.pushes);
    }
}

// A timing tool's marks fall between the passes they close, in order, once a frame.
TEST_F(RendererFrame, PassMarksCloseEachPassInOrder) {
    Options(1, 1, 1);
    effects->ResetResources();
    RecordingView view(2);
    renderer.m_PassHook = [&](int pass) { view.log.push_back("mark " + std::to_string(pass)); };
    Frame(view);
    renderer.m_PassHook = nullptr;
    const std::vector<std::string> order = {"mark 0",  "camera", "env",    "terrain", "details",       "mark 1",
                                            "objects", "detailobjects", "water", "mark 2", "weather", "fogoff",
                                            "mark 3",  "mark 4", "mark 5"};
    EXPECT_EQ(view.log, order);
}

// Entries queued in one frame are gone by the next: a kept entry would point at an object the
// race may have deleted in between (seen as a call through a freed object in a long race).
TEST_F(RendererFrame, EachFrameStartsWithAnEmptyEffectQueue) {
    Options(0, 0, 0);
    RecordingView view(2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(effects->AppendEffect(1.0f, 0, nullptr, 7), EEffectAppend::Queued);
    Frame(view);
    EXPECT_EQ(effects->m_iEffectCount, 0);
}

TEST_F(RendererFrame, EffectsWithoutTargetsStayOff) {
    Options(1, 1, 1);
    effects->InvalidateResources();  // as after a failed creation
    RecordingView view(4);
    view.velocity = D3DXVECTOR3(0, 900, 0);
    const auto calls = Frame(view);
    EXPECT_EQ(CountCalls(calls, "SetRenderTarget"), 0);
    EXPECT_EQ(view.playerSets, 0);  // no hiding: nothing would draw the gliders again
}

TEST_F(RendererFrame, HidingTwentyGlidersAndSettingThemBack) {
    Options(1, 1, 0);
    effects->ResetResources();
    RecordingView view(20);
    view.noGlider = 7;
    view.flags[3] = false;
    view.flags[0] = false;  // the player's own glider hidden (a cockpit view)
    const std::vector<bool> before = view.flags;
    Frame(view);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(view.flagsDuringObjects[static_cast<std::size_t>(i)], i == 7 ? before[7] : false) << i;
    EXPECT_EQ(view.flags, before);
    EXPECT_EQ(view.playerSets, 1);  // cleared, never set back
    // Sharp gliders into T2 and T1: every glider with its flag set, twice.
    std::vector<int> expect;
    for (int k = 0; k < 2; ++k)
        for (int i = 1; i < 20; ++i)
            if (i != 3 && i != 7) expect.push_back(i);
    std::vector<int> got = view.drawn;
    std::sort(got.begin(), got.end());
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(got, expect);

    // Outside the glider views nothing is hidden.
    RecordingView outside(20);
    outside.mode = 3;
    Frame(outside);
    EXPECT_EQ(outside.flagsDuringObjects, outside.flags);
    EXPECT_TRUE(outside.drawn.empty());
}

TEST_F(RendererFrame, BlurLayersAndDefaults) {
    SRenderOptions o;
    o.fBlurMultiplier = 1.0f, o.fBlurMaxPixels = 8.0f, o.fMinSpeed = 200.0f;
    SBlurLayer l[3];
    // At or below the least speed: no blur, no layer.
    CRenderer::ComputeBlurLayers(200.0f, o, 1024, 768, 1024, l);
    for (const SBlurLayer& x : l) {
        EXPECT_FLOAT_EQ(x.fOffset, 0.0f);
        EXPECT_FALSE(x.bDrawn);
    }
    // blur = 20 x 1.5 = 30; total = 3 x 0.5 x 1024 x 30 x 0.05 / 1024 = 2.25 px.
    CRenderer::ComputeBlurLayers(220.0f, o, 1024, 768, 1024, l);
    EXPECT_FLOAT_EQ(l[0].fOffset, 0.75f);
    EXPECT_FLOAT_EQ(l[2].fOffset, 2.25f);
    EXPECT_FLOAT_EQ(l[1].fLevel, 0.35f);
    EXPECT_EQ(l[2].rect.left, -2);
    EXPECT_EQ(l[2].rect.right, 1024 - 2 + 4);
    EXPECT_EQ(l[2].rect.bottom, 768 - 2 + 4);
    // Fast: held so that the three together stay within the largest blur.
    CRenderer::ComputeBlurLayers(2000.0f, o, 1536, 1152, 1024, l);
    EXPECT_FLOAT_EQ(l[2].fOffset, 8.0f);
    EXPECT_NEAR(l[0].fOffset, 8.0f / 3.0f, 1e-5f);

    struct Case {
        int value;
        float multiplier, pixels, speed;
    } cases[] = {{0, 1.0f, 8.0f, 200.0f}, {-1, -0.01f, -1.0f, -1.0f}, {150, 1.5f, 150.0f, 150.0f}};
    for (const Case& c : cases) {
        g_OptionsManager.SetInt("MotionBlurMultiplier", c.value, "CONFIG");
        g_OptionsManager.SetInt("MotionBlurMaxPixels", c.value, "CONFIG");
        g_OptionsManager.SetInt("MotionMinSpeed", c.value, "CONFIG");
        const SRenderOptions r = SRenderOptions::Read();
        EXPECT_FLOAT_EQ(r.fBlurMultiplier, c.multiplier) << c.value;
        EXPECT_FLOAT_EQ(r.fBlurMaxPixels, c.pixels) << c.value;
        EXPECT_FLOAT_EQ(r.fMinSpeed, c.speed) << c.value;
    }
}

TEST_F(RendererFrame, FieldOfViewFollowsSpeedSmoothly) {
    g_OptionsManager.SetInt("FOV1", 70, "CONFIG");
    g_OptionsManager.SetInt("FOV2", 90, "CONFIG");
    RecordingView view(1);
    view.velocity = D3DXVECTOR3(0, 0, 1000);  // along the axis: full speed factor
    renderer.SetRaceView(&view);
    renderer.SetSpeedFactor(0.0f);
    renderer.UpdateFOV(1.0f);
    EXPECT_NEAR(renderer.GetSpeedFactor(), 0.8f, 1e-5f);  // the gap shrinks five times a second
    const D3DXMATRIX p1 = g_RenderCamera.matProjection;
    renderer.ApplyFOV();  // again, without smoothing
    EXPECT_NEAR(renderer.GetSpeedFactor(), 0.8f, 1e-5f);
    EXPECT_EQ(0, std::memcmp(&p1, &g_RenderCamera.matProjection, sizeof(p1)));
    renderer.UpdateFOV(0.5f);
    EXPECT_NEAR(renderer.GetSpeedFactor(), 1.0f - 0.2f / std::sqrt(5.0f), 1e-5f);
    // Equal angles: speed changes nothing.
    g_OptionsManager.SetInt("FOV2", 70, "CONFIG");
    renderer.UpdateFOV(0.1f);
    const D3DXMATRIX fast = g_RenderCamera.matProjection;
    renderer.SetSpeedFactor(0.0f);
    renderer.ApplyFOV();
    EXPECT_NEAR(fast._11, g_RenderCamera.matProjection._11, 1e-6f);
}

// The motion blur's draw flags are the gliders' drawable marks; the overlay's device test
// looks at the player's switchable devices only.
TEST(RaceView, DrawFlagsAreTheGlidersMarksAndTheDeviceTestTheSwitchables) {
    CWorld world;
    IGliderObj glider;
    glider.drawable = true;
    world.SetPlayerGlider(&glider);
    CWorldRaceView view(&world);
    EXPECT_TRUE(view.GetDrawFlag(0));
    view.SetDrawFlag(0, false);
    EXPECT_FALSE(glider.drawable);
    view.SetDrawFlag(0, true);
    EXPECT_TRUE(glider.drawable);
    EXPECT_FALSE(view.GetDrawFlag(5)) << "no such mech";
    view.SetDrawFlag(5, false);
    EXPECT_FALSE(view.PlayerItemActive()) << "no equipment";
    auto* eqp = new CMechEqp();
    world.GetPlayerMech()->SetMechEqp(eqp);
    eqp->devices[kDevMobilizer].on = true;
    EXPECT_FALSE(view.PlayerItemActive()) << "always-on devices do not count";
    eqp->devices[kDevNightVision].on = true;
    EXPECT_TRUE(view.PlayerItemActive());
    world.SetPlayerGlider(nullptr);
}

TEST(RaceView, PlayerSpeedIsTheVelocityAtTheBodysPosition) {
    CWorld world;
    IGliderObj glider;
    CDynamicPhysObject body;
    body.transform.position = D3DXVECTOR3(5000, 0, 0);
    body.velocity = D3DXVECTOR3(0, 10, 0);
    body.angularVelocity = D3DXVECTOR3(0, 0, 2);
    glider.body = &body;
    world.SetPlayerGlider(&glider);
    CWorldRaceView view(&world);
    D3DXVECTOR3 v, axis;
    ASSERT_TRUE(view.GetPlayerMotion(v, axis));
    // Spinning far from the world origin adds nothing at the body itself.
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 10.0f);
    world.SetPlayerGlider(nullptr);
    glider.body = nullptr;
}

// The view widens with speed along the glider's forward row only: a glider turned a quarter
// about Z (forward -X) through the race's own view, each velocity against its speed factor.
TEST_F(RendererFrame, FieldOfViewWidensWithForwardSpeedNotVerticalSpeed) {
    CWorld world;
    IGliderObj glider;
    CDynamicPhysObject body;
    glider.body = &body;
    D3DXMATRIX& m = glider.transform.matrix;
    D3DXMatrixIdentity(&m);
    m._11 = 0.0f, m._12 = 1.0f;
    m._21 = -1.0f, m._22 = 0.0f;
    world.SetPlayerGlider(&glider);
    CWorldRaceView view(&world);
    renderer.SetRaceView(&view);
    struct Case {
        D3DXVECTOR3 velocity;
        float factor;
    };
    const Case cases[] = {
        {{-400, 0, 0}, 0.8f},    // forward
        {{1000, 0, 0}, 1.0f},    // backwards, capped
        {{0, 0, 400}, 0.0f},     // a jump
        {{0, 0, -900}, 0.0f},    // a fall
        {{0, 400, 0}, 0.0f},     // sliding sideways
        {{-300, 0, -400}, 0.6f}, // forward while falling
    };
    for (const Case& c : cases) {
        body.velocity = c.velocity;
        renderer.SetSpeedFactor(0.0f);
        renderer.UpdateFOV(50.0f);  // long enough for the smoothing to reach its target
        EXPECT_NEAR(renderer.GetSpeedFactor(), c.factor, 1e-4f)
            << c.velocity.x << " " << c.velocity.y << " " << c.velocity.z;
    }
    renderer.SetRaceView(nullptr);
    world.SetPlayerGlider(nullptr);
    glider.body = nullptr;
}

namespace {

class RecordingCockpit : public ICockpit {
public:
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(int) override { return true; }
    void DrawKokpit() override { log.push_back("kokpit"); }
    void DrawMessages() override { log.push_back("messages"); }
    void AddMessage(const SNameID&, float, const SNameID&) override {}
    void AddDamage(float) override {}
    void ClearMessages() override {}
    void EnableMessages(bool) override {}
    std::vector<std::string> log;
};

}  // namespace

TEST_F(RendererFrame, OverlayDrawsTheCockpitOnlyForViewsFromTheGlider) {
    RecordingCockpit cockpit;
    renderer.SetCockpit(&cockpit);
    RecordingView view(1);
    // A switched-on device leaves the messages alone in every view; the camera's view flag
    // takes the cockpit away, not a device's messages.
    const struct {
        int mode;
        bool messagesOnly;
        bool itemActive;
        bool viewFlag;
        const char* drawn;
    } cases[] = {{0, false, false, false, "kokpit"},  {1, false, false, false, "kokpit"},
                 {6, false, false, false, "kokpit"},  {3, false, false, false, nullptr},
                 {3, true, false, false, "messages"}, {0, false, true, false, "messages"},
                 {3, false, true, false, "messages"}, {0, false, false, true, nullptr},
                 {1, false, false, true, nullptr},    {0, false, true, true, "messages"}};
    for (const auto& c : cases) {
        view.mode = c.mode;
        view.itemActive = c.itemActive;
        view.viewFlag = c.viewFlag;
        cockpit.log.clear();
        if (c.messagesOnly) {
            renderer.SetRaceView(&view);
            renderer.DrawOverlay(true);
        } else {
            Frame(view);
        }
        EXPECT_EQ(cockpit.log.size(), c.drawn ? 1u : 0u) << c.mode;
        if (c.drawn && !cockpit.log.empty()) {
            EXPECT_EQ(cockpit.log[0], c.drawn);
        }
    }
    renderer.SetCockpit(nullptr);
}

// Init hands the location the renderer's manager (its queue, its reflections); replacing the
// manager takes the hooks back.
TEST_F(RendererFrame, InitConnectsTheLocationToTheManager) {
    EXPECT_EQ(effectscene::QueueDetail(4.0f, 3), CLocation::EDetailQueue::Queued);
    ASSERT_EQ(effects->m_iEffectCount, 1);
    EXPECT_EQ(effects->m_aEffects[0].iDetail, 3);
    EXPECT_EQ(effects->m_aEffects[0].iCode, kEffectCodeDetail);
    renderer.SetEffectManager(nullptr);
    EXPECT_EQ(effectscene::QueueDetail(4.0f, 3), CLocation::EDetailQueue::Off);
    EXPECT_EQ(effectscene::ReflectionPass(10.0f), -1);
}

TEST_F(RendererFrame, FrameRateLineWithShowFPS) {
    RecordingGraphic graphic;
    renderer.SetGraphic(&graphic);
    RecordingView view(1);
    view.mode = 3;
    const struct {
        int show;
        bool replay;
        int x, y;
    } cases[] = {{0, false, -1, -1}, {1, false, 200, 20}, {1, true, 1, 101}};
    for (const auto& c : cases) {
        g_OptionsManager.SetInt("ShowFPS", c.show, "DEVELOP");
        view.replay = c.replay;
        graphic.calls.clear();
        Frame(view);
        const std::vector<SCall> texts = graphic.Texts();
        if (c.x < 0) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text.rfind("FPS=", 0), 0u);
        EXPECT_EQ(texts[0].rect.left, c.x);
        EXPECT_EQ(texts[0].rect.top, c.y);
        EXPECT_EQ(texts[0].colour, 0x80FFFF00u);
    }
    g_OptionsManager.SetInt("ShowFPS", 0, "DEVELOP");
    renderer.SetGraphic(nullptr);
}

// The pre-start pass: one camera step of a second, eight scenes each turned a further 45
// degrees about the vertical from the same eye (the last back where it began), the wait
// screen after each and after both waits.
TEST_F(RendererFrame, PreLoadTurnsEightTimesAroundTheStart) {
    RecordingView view(1);
    view.mode = 3;
    renderer.SetRaceView(&view);
    g_RenderCamera.SetDirection(D3DXVECTOR3(0, 1, 0));
    g_RenderCamera.SetPosition(D3DXVECTOR3(10, 20, 30));
    std::vector<D3DXVECTOR3> forwards;
    std::vector<D3DXVECTOR3> eyes;
    int waits = 0;
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
    renderer.PreLoad([&] {
        ++waits;
        const D3DXMATRIX& m = g_RenderCamera.matrix;
        if (forwards.size() < 8) {
            forwards.emplace_back(m._13, m._23, m._33);
            eyes.push_back(g_RenderCamera.position);
        }
    });
    const std::vector<std::string> calls = platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    EXPECT_EQ(CountCalls(calls, "BeginScene"), 8);
    EXPECT_EQ(CountCalls(calls, "EndScene"), 8);
    EXPECT_EQ(waits, 10);
    EXPECT_EQ(view.log.front(), "run 1.000000");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "prepare"), 8);
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "env"), 8);
    ASSERT_EQ(forwards.size(), 8u);
    D3DXVECTOR3 previous(0, 1, 0);
    for (std::size_t i = 0; i < forwards.size(); ++i) {
        EXPECT_NEAR(forwards[i].z, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(Vec3Dot(forwards[i], previous), std::cos(0.7853982f), 1e-4f) << i;
        EXPECT_NEAR(Vec3Length(eyes[i] - D3DXVECTOR3(10, 20, 30)), 0.0f, 1e-3f) << i;
        previous = forwards[i];
    }
    EXPECT_NEAR(forwards.back().y, 1.0f, 1e-4f);
}
