// The effect render manager: target scale, the queue and its one append path, the reflection
// pass inside the frame's scene, the builders' geometry, and the location's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/OptionsManager.h"
#include "engine/math/VectorOps.h"
#include "graphics/GraphicFixture.h"
#include "support/TestSupport.h"
#include "graphics/Texture.h"
#include "presentation/EffectScene.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "scene/RenderUtils.h"
#include "graphics/TexShaderManager.h"

namespace {

// A scene that records what the manager asks of it.
class RecordingScene : public IEffectScene {
public:
    explicit RecordingScene(CEffectRenderManager& m) : manager(m) {}
    D3DCOLOR GetClearColour() override { return 0xFF112233u; }
    void RenderEnv() override {
        log.push_back("env");
        queueDuringPass = manager.m_bQueueEffects;
        for (DWORD stage = 0; watched && stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
            IDirect3DBaseTexture8* bound = nullptr;
            graph.m_lpDevice->GetTexture(stage, &bound);
            if (bound == watched) watchedBound = true;
            if (bound) bound->Release();
        }
        if (throwInEnv) throw std::runtime_error("sky");
    }
    void RenderForWater() override { log.push_back("terrain"); }
    void RenderDetailObjects() override { log.push_back("details"); }
    void RenderFX(bool reflection) override { log.push_back(reflection ? "fx1" : "fx0"); }
    void DrawDetailObject(int index) override { log.push_back("detail " + std::to_string(index)); }
    void DrawObjectEffect(IGameObj*, int code) override { log.push_back("object " + std::to_string(code)); }

    CEffectRenderManager& manager;
    std::vector<std::string> log;
    bool queueDuringPass = true;
    bool throwInEnv = false;
    IDirect3DBaseTexture8* watched = nullptr;  // a texture the pass's draws must not find bound
    bool watchedBound = false;
};

}  // namespace

TEST(EffectRenderManager, ScreenScaleOfScreenAA) {
    struct Case {
        int a;
        float s;
    } cases[] = {{-1, 1.0f}, {0, 0.75f}, {2, 0.875f}, {4, 1.0f}, {6, 1.25f}, {8, 1.5f}, {12, 1.5f}, {-7, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CEffectRenderManager::ScreenScale(c.a), c.s) << c.a;
}

TEST(EffectRenderManager, QueueAppendsUntilFullThenTheCallerDraws) {
    auto m = std::make_unique<CEffectRenderManager>();
    for (int i = 0; i < CEffectRenderManager::kQueueCapacity; ++i)
        ASSERT_EQ(m->AppendEffect(static_cast<float>(i), 0, nullptr, 7), EEffectAppend::Queued);
    EXPECT_EQ(m->AppendEffect(1.0f, 0, nullptr, 7), EEffectAppend::DrawNow);
    EXPECT_EQ(m->m_iEffectCount, CEffectRenderManager::kQueueCapacity);
    m->NewFrame();
    m->m_bQueueEffects = false;
    EXPECT_EQ(m->AppendEffect(1.0f, 0, nullptr, 7), EEffectAppend::Off);
    EXPECT_EQ(m->m_iEffectCount, 0);
}

TEST(EffectRenderManager, EffectsDrawFarthestFirstAndStayQueued) {
    auto m = std::make_unique<CEffectRenderManager>();
    RecordingScene scene(*m);
    m->SetScene(&scene);
    IGameObj* object = reinterpret_cast<IGameObj*>(&scene);  // never dereferenced by the recorder
    m->AppendEffect(4.0f, 0, object, 513);
    m->AppendEffect(9.0f, 3, nullptr, kEffectCodeDetail);
    m->AppendEffect(1.0f, 0, object, 514);
    m->AppendEffect(6.0f, 0, nullptr, 600);  // no object: nothing to draw
    m->RenderEffects();
    EXPECT_EQ(scene.log, (std::vector<std::string>{"detail 3", "object 513", "object 514"}));
    EXPECT_EQ(m->m_iEffectCount, 4);
}

TEST(EffectRenderManager, HeatQueuesOnlyWhileHeatIsOn) {
    auto m = std::make_unique<CEffectRenderManager>();
    EXPECT_EQ(m->AddHeatEffect(D3DXVECTOR3(0, 0, 0), 1.0f), nullptr);
    EXPECT_FALSE(m->AddHeatSource(D3DXVECTOR3(0, 0, 0), 1, 1, 1));
    m->m_bHeatOn = true;
    for (int i = 0; i < CEffectRenderManager::kHeatCapacity; ++i) {
        SHeatEffect* e = m->AddHeatEffect(D3DXVECTOR3(1, 2, 3), 5.0f);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->fDuration, 0.5f);
        EXPECT_EQ(e->iColumns, 4);
        ASSERT_TRUE(m->AddHeatSource(D3DXVECTOR3(0, 0, 0), 1, 1, 1));
    }
    EXPECT_EQ(m->AddHeatEffect(D3DXVECTOR3(0, 0, 0), 1.0f), nullptr);
    EXPECT_FALSE(m->AddHeatSource(D3DXVECTOR3(0, 0, 0), 1, 1, 1));
}

class EffectTargets : public GraphicFixture {
protected:
    void SetUp() override {
        GraphicFixture::SetUp();
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        g_OptionsManager.SetInt("ScreenAA", 8, "CONFIG");
        g_OptionsManager.SetInt("Reflection", 1, "CONFIG");
        manager = std::make_unique<CEffectRenderManager>();
    }
    void TearDown() override {
        manager.reset();
        GraphicFixture::TearDown();
    }
    testsupport::TempDir dir{"effects"};
    std::unique_ptr<CEffectRenderManager> manager;
};

TEST_F(EffectTargets, TargetsFollowScreenAAAndGoBeforeAReset) {
    const int before = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDefaultPoolResources;
    manager->Init(1);
    EXPECT_TRUE(manager->ScreenTargetsReady());
    EXPECT_TRUE(manager->BloomTargetsReady());
    EXPECT_EQ(manager->m_Screen.iWidth, graph.m_iScreenWidth * 3 / 2);
    EXPECT_EQ(manager->m_Screen.iHeight, graph.m_iScreenHeight * 3 / 2);
    EXPECT_NE(manager->GetReflectionTexture(0), nullptr);
    EXPECT_EQ(manager->GetReflectionTexture(1), nullptr);
    EXPECT_EQ(manager->GetReflectionTexture(-1), nullptr);
    // Bloom quads: rhw 0.00001, five coordinate sets, the cross filter's taps.
    CEffectRenderManager::SBloomVertex v[4];
    CEffectRenderManager::MakeBloomQuad(2, v);
    EXPECT_FLOAT_EQ(v[3].x, 127.5f);
    EXPECT_FLOAT_EQ(v[0].y, -0.5f);
    EXPECT_FLOAT_EQ(v[0].rhw, 0.00001f);
    EXPECT_FLOAT_EQ(v[3].uv[4][0], 1.0f - 1.0f / 128);
    EXPECT_FLOAT_EQ(v[3].uv[1][1], 1.0f + 1.0f / 128);
    manager->InvalidateResources();
    EXPECT_FALSE(manager->ScreenTargetsReady());
    EXPECT_EQ(platform::d3d8::GetDeviceStats(graph.m_lpDevice).iDefaultPoolResources, before);
}

TEST_F(EffectTargets, ReflectionInsideTheFramesSceneRestoresEverything) {
    manager->Init(1);
    RecordingScene scene(*manager);
    manager->SetScene(&scene);
    ASSERT_TRUE(graph.BeginScene());
    const int stack = graph.m_iRenderTargetCount;
    platform::d3d8::ClearRecordedCalls(graph.m_lpDevice);
    EXPECT_EQ(manager->CreateReflection(12.5f), 1);
    EXPECT_EQ(manager->CreateReflection(12.5f), 0);  // one texture per frame
    EXPECT_FALSE(scene.queueDuringPass);
    EXPECT_TRUE(manager->m_bQueueEffects);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"env", "terrain", "details", "fx1"}));
    const auto calls = platform::d3d8::GetRecordedCalls(graph.m_lpDevice);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetClipPlane 0 0 0 1 -12.5"), calls.end());
    EXPECT_EQ(calls.back(), "SetRenderTarget " + std::string(calls.back()).substr(16));
    EXPECT_EQ(graph.m_iRenderTargetCount, stack);
    DWORD clip = 1;
    graph.m_lpDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
    EXPECT_EQ(clip, 0u);

    // A failing pass is logged; the queue, the scene, the clip plane and the target come back.
    manager->NewFrame();
    scene.log.clear();
    scene.throwInEnv = true;
    EXPECT_EQ(manager->CreateReflection(3.0f), 1);
    EXPECT_TRUE(manager->m_bQueueEffects);
    EXPECT_EQ(graph.m_iRenderTargetCount, stack);
    graph.m_lpDevice->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
    EXPECT_EQ(clip, 0u);
    graph.EndScene();
    EXPECT_EQ(graph.m_lpDevice->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // the outer scene ended once

    // Reflection mode 0: sky, details and weather only.
    g_OptionsManager.SetInt("Reflection", 0, "CONFIG");
    manager->ResetResources();
    manager->NewFrame();
    scene.throwInEnv = false;
    scene.log.clear();
    EXPECT_EQ(manager->CreateReflection(3.0f), 1);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"env", "details", "fx1"}));
}

// The water drawn in the frame before leaves the reflection on its stage: the next reflection
// pass draws into that texture, so it must find it unbound (GL leaves a draw that samples its
// own target undefined), and the next water draw binds it again past the stage cache.
TEST_F(EffectTargets, TheReflectionPassNeverSamplesTheTextureItDrawsInto) {
    manager->Init(1);
    RecordingScene scene(*manager);
    manager->SetScene(&scene);
    CTexture* reflection = manager->GetReflectionTexture(0);
    ASSERT_TRUE(reflection && reflection->m_lpTexture);
    CTexture* other = manager->m_Screen.pTexture1;
    ASSERT_TRUE(other && other->m_lpTexture);
    SetTextureCached(0, other);
    SetTextureCached(2, reflection);
    scene.watched = reflection->m_lpTexture;
    ASSERT_TRUE(graph.BeginScene());
    EXPECT_EQ(manager->CreateReflection(12.5f), 1);
    graph.EndScene();
    EXPECT_EQ(scene.log.front(), "env");
    EXPECT_FALSE(scene.watchedBound);
    EXPECT_EQ(g_StageTextureCache[2], nullptr);
    EXPECT_EQ(g_StageTextureCache[0], other);  // a texture that is not the target stays
    IDirect3DBaseTexture8* bound = nullptr;
    graph.m_lpDevice->GetTexture(0, &bound);
    EXPECT_EQ(bound, other->m_lpTexture);
    if (bound) bound->Release();
    ClearStageTextureCache();
    for (DWORD stage = 0; stage < 4; ++stage) graph.m_lpDevice->SetTexture(stage, nullptr);
}

TEST_F(EffectTargets, NoTargetsNoReflectionAndNothingPushed) {
    g_OptionsManager.SetInt("ScreenAA", 4, "CONFIG");
    manager->Init(0);
    RecordingScene scene(*manager);
    manager->SetScene(&scene);
    const int stack = graph.m_iRenderTargetCount;
    EXPECT_EQ(manager->CreateReflection(1.0f), 0);
    EXPECT_EQ(graph.m_iRenderTargetCount, stack);
    EXPECT_TRUE(scene.log.empty());
    manager->InvalidateResources();
    manager->Init(1);
    manager->InvalidateResources();  // targets gone (device loss): still no push
    EXPECT_EQ(manager->CreateReflection(1.0f), 0);
    EXPECT_EQ(graph.m_iRenderTargetCount, stack);
}

TEST_F(EffectTargets, LocationHooksCountFromZeroAndQueueDetails) {
    manager->Init(1);
    ConnectEffectScene(*manager);
    RecordingScene scene(*manager);
    manager->SetScene(&scene);
    EXPECT_EQ(effectscene::ReflectionPass(2.0f), 0);   // the manager's 1
    EXPECT_EQ(effectscene::ReflectionPass(2.0f), -1);  // the manager's 0
    EXPECT_EQ(effectscene::ReflectionTexture(0), manager->GetReflectionTexture(0));
    // Reflection 0: the water takes no reflection, so none is drawn in the next frame either.
    manager->m_iReflectionMode = 0;
    EXPECT_EQ(effectscene::ReflectionTexture(0), nullptr);
    manager->NewFrame();
    scene.log.clear();
    EXPECT_EQ(effectscene::ReflectionPass(2.0f), -1);
    EXPECT_TRUE(scene.log.empty());
    EXPECT_EQ(effectscene::QueueDetail(16.0f, 5), CLocation::EDetailQueue::Queued);
    const SEffectEntry& e = manager->m_aEffects[0];
    EXPECT_FLOAT_EQ(e.fKey, 16.0f);
    EXPECT_EQ(e.iDetail, 5);
    EXPECT_EQ(static_cast<unsigned>(e.iCode), 0xFFFF0000u);
    manager->m_bQueueEffects = false;
    EXPECT_EQ(effectscene::QueueDetail(16.0f, 6), CLocation::EDetailQueue::Off);
    manager->m_bQueueEffects = true;
    manager->m_iEffectCount = CEffectRenderManager::kQueueCapacity;
    EXPECT_EQ(effectscene::QueueDetail(16.0f, 7), CLocation::EDetailQueue::DrawNow);
    DisconnectEffectScene(*manager);
    EXPECT_EQ(effectscene::ReflectionPass(2.0f), -1);
}

// ---- builders ----

namespace {

const SEffectVertex& Vx(CEffectRenderManager& m, int i) { return *reinterpret_cast<SEffectVertex*>(m.m_Block.VertexAt(i)); }

D3DXVECTOR3 Pos(const SEffectVertex& v) { return D3DXVECTOR3(v.x, v.y, v.z); }

}  // namespace

TEST(EffectBuilders, RayMeshCountsAlphasAndCoordinates) {
    auto m = std::make_unique<CEffectRenderManager>();
    m->m_Block.Allocate(CEffectRenderManager::kBlockIndices, CEffectRenderManager::kBlockVertices, kEffectFVF);
    CRenderCamera cam;
    m->GetRayMesh(cam, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0), 0.2f, 2.0f, 0.5f);
    EXPECT_EQ(m->m_Block.iVertexCount, 51);
    EXPECT_EQ(m->m_Block.iIndexCount, 192);
    EXPECT_EQ(Vx(*m, 0).colour >> 24, static_cast<std::uint32_t>((0.5f - 0.2f) * 510.0f));
    EXPECT_EQ(Vx(*m, 1).colour >> 24, static_cast<std::uint32_t>(0.8f * 255.0f));
    EXPECT_EQ(Vx(*m, 2).colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(Vx(*m, 0).u0, 0.5f);
    EXPECT_FLOAT_EQ(Vx(*m, 1).u0, 100 * 2 * 0.1f + 0.5f);
    EXPECT_FLOAT_EQ(Vx(*m, 2).u0, 100 * 2 + 0.5f);
    EXPECT_FLOAT_EQ(Vx(*m, 3 * 16).v0, 1.0f);
    EXPECT_NEAR(Vec3Length(Pos(Vx(*m, 0)) - D3DXVECTOR3(0, 100, 0)), 1.0f, 1e-5f);
    EXPECT_NEAR(Pos(Vx(*m, 1)).y, 90.0f, 1e-4f);
    for (int i = 0; i < 192; ++i) EXPECT_LT(m->m_Block.pIndexData[i], 51);

    // A fade above 0.5 makes the far end transparent, above 1 the middle too (no wrap).
    m->GetRayMesh(cam, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0), 1.5f, 1.0f, 0.0f);
    EXPECT_EQ(Vx(*m, 0).colour >> 24, 0u);
    EXPECT_EQ(Vx(*m, 1).colour >> 24, 0u);
}

TEST(EffectBuilders, BeamsFacingTheEyeKeepTheirWidth) {
    auto m = std::make_unique<CEffectRenderManager>();
    m->m_Block.Allocate(CEffectRenderManager::kBlockIndices, CEffectRenderManager::kBlockVertices, kEffectFVF);
    const float a[3] = {0, 0, 0}, b[3] = {0, 50, 0};
    // The eye on the beam's line: the fixed perpendicular, still 2w wide.
    m->GetRayMeshEx(false, a, b, 2.0f, D3DXVECTOR3(0, -10, 0), 0.0f, 1.0f, 0.25f);
    EXPECT_EQ(m->m_Block.iVertexCount, 8);
    EXPECT_EQ(m->m_Block.iIndexCount, 18);
    EXPECT_NEAR(Vec3Length(Pos(Vx(*m, 1)) - Pos(Vx(*m, 0))), 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Vx(*m, 0).u0, 0.25f);
    EXPECT_FLOAT_EQ(Vx(*m, 2).u0, 0.1f * 50 / 4.0f);
    EXPECT_FLOAT_EQ(Vx(*m, 6).u0, 50 / 4.0f);
    EXPECT_EQ(Vx(*m, 4).colour, 0xFFFFFFFFu);
    EXPECT_EQ(Vx(*m, 7).colour, 0x00FFFFFFu);
    EXPECT_NEAR(Pos(Vx(*m, 4)).y, 50 - 16.0f, 1e-4f);
    m->GetRayMeshEx(true, a, b, 2.0f, D3DXVECTOR3(30, 25, 0), 0.0f, 3.0f, 0.25f);
    EXPECT_FLOAT_EQ(Vx(*m, 2).u0, 0.25f + 0.3f);
    EXPECT_FLOAT_EQ(Vx(*m, 6).u0, 3.25f);
    // Facing: the side lies across the view, so the quad's plane holds the eye direction.
    const D3DXVECTOR3 side = Pos(Vx(*m, 1)) - Pos(Vx(*m, 0));
    EXPECT_NEAR(std::fabs(side.z), 4.0f, 1e-4f);

    // Texture length 0 maps the texture once along the beam.
    m->GetRayMesh2(a, b, 1.0f, D3DXVECTOR3(5, 5, 5), 0.0f, 3.0f);
    EXPECT_FLOAT_EQ(Vx(*m, 0).u0, 0.0f);
    EXPECT_FLOAT_EQ(Vx(*m, 3).u0, 1.0f);
    EXPECT_FLOAT_EQ(Vx(*m, 3).v0, 1.0f);
    m->GetRayMesh2(a, b, 1.0f, D3DXVECTOR3(5, 5, 5), 10.0f, 3.0f);
    EXPECT_FLOAT_EQ(Vx(*m, 2).u0, (50.0f - 3.0f) / 10.0f);
}

TEST(EffectBuilders, SphereCountsAndRim) {
    auto m = std::make_unique<CEffectRenderManager>();
    struct Case {
        int bands, expect;
    } cases[] = {{0, 0}, {6, 6}, {300, 250}, {-4, 0}};
    for (const Case& c : cases) {
        SMeshBuffer block;
        ASSERT_TRUE(m->CreateSphereEx(block, 2.0f, c.bands, 0xFF00FF00u, D3DXVECTOR3(0, 0, 1), true));
        const int n = c.expect;
        EXPECT_EQ(block.iVertexCount, (n + 5) * (n + 1) + 2) << c.bands;
        EXPECT_EQ(block.iIndexCount, 3 * (2 * n * (n + 5) + 8)) << c.bands;
        for (int i = 0; i < block.iIndexCount; ++i) ASSERT_LT(block.pIndexData[i], block.iVertexCount);
        const auto* top = reinterpret_cast<const SEffectVertex*>(block.VertexAt(0));
        EXPECT_FLOAT_EQ(top->z, 2.0f);
        EXPECT_EQ(top->colour, 0xFF00FF00u);  // along the direction: full alpha
    }
    SMeshBuffer side;
    m->CreateSphereEx(side, 1.0f, 6, 0xFF00FF00u, D3DXVECTOR3(1, 0, 0), true);
    EXPECT_EQ(reinterpret_cast<const SEffectVertex*>(side.VertexAt(0))->colour >> 24, 0u);  // across it: none
}

TEST(EffectRenderManager, HeatFramesAndFinishedEffects) {
    struct Case {
        float speed;
        double clock;
        int frame;
    } cases[] = {{1.0f, 0.5, 8}, {1.0f, 1.25, 4}, {-1.0f, 0.5, -8}, {-1.0f, 1.25, -4}, {1e30f, 1e30, 0}, {0.0f, 5.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(CEffectRenderManager::HeatSourceFrame(c.speed, c.clock), c.frame) << c.speed;

    auto m = std::make_unique<CEffectRenderManager>();
    m->m_bHeatOn = true;
    const float durations[] = {0.1f, 0.1f, 1.0f, 0.05f};
    for (int i = 0; i < 4; ++i) m->AddHeatEffect(D3DXVECTOR3(static_cast<float>(i), 0, 0), 1.0f)->fDuration = durations[i];
    std::vector<float> drawn;
    m->StepHeatEffects(0.1f, [&](SHeatEffect& e) { drawn.push_back(e.vPos.x); });
    // Every effect drawn once, the finished ones (0, 1, 3) removed, none skipped.
    EXPECT_EQ(drawn, (std::vector<float>{0, 1, 2, 3}));
    ASSERT_EQ(m->m_iHeatEffectCount, 1);
    EXPECT_FLOAT_EQ(m->m_aHeatEffects[0].vPos.x, 2.0f);
}

namespace {

// Flat ground at z 0 under the glider: the ray meets it straight below, the patch is a square
// of two triangles with the hit point at its centre.
class ShadowScene : public RecordingScene {
public:
    using RecordingScene::RecordingScene;
    bool GetShadowLight(D3DXVECTOR3* sun, float* strength) override {
        *sun = sunDirection;
        *strength = sunStrength;
        return true;
    }
    bool TerrainRay(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, float, D3DXVECTOR3* hit) override {
        if (!ground || direction.z >= 0.0f) return false;
        *hit = start + direction * (-start.z / direction.z);
        return true;
    }
    bool TerrainMesh(float x, float y, float radius, SMeshBuffer* block) override {
        patchRadius = radius;
        const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            auto* v = reinterpret_cast<SEffectVertex*>(block->VertexAt(i));
            *v = SEffectVertex{x + corners[i][0] * radius, y + corners[i][1] * radius, 0, 0, 0, 0, 0, 0};
        }
        static const WORD k[6] = {0, 1, 2, 2, 1, 3};
        std::copy(k, k + 6, block->pIndexData);
        block->iVertexCount = 4;
        block->iIndexCount = 6;
        return true;
    }
    D3DXVECTOR3 sunDirection{0, 0, 1};
    float sunStrength = 0.5f;
    bool ground = true;
    float patchRadius = 0.0f;
};

}  // namespace

// The shadow patch: coordinates spanning the glider's size around the hit point along its
// axis, none for a low sun, a faint one or no ground; higher up larger and fainter.
TEST(EffectBuilders, GliderShadowPatchStrengthAndSize) {
    struct Case {
        const char* what;
        D3DXVECTOR3 sun;
        float strength;
        float height;
        D3DXVECTOR3 axis;
        bool ground;
        bool drawn;
        float k;
        float size;  // the patch's half size is 4 x size
    } cases[] = {
        {"sun overhead", {0, 0, 1}, 0.5f, 10.0f, {1, 0, 0}, true, true, 0.5f, 3.0f},
        {"sun too low", {0, 0.95f, 0.3f}, 0.5f, 10.0f, {1, 0, 0}, true, false, 0, 0},
        {"four times the height: twice the size, a quarter of the strength", {0, 0, 1}, 0.5f, 84.0f, {1, 0, 0}, true, true,
         0.125f, 6.0f},
        {"strength held to 1", {0, 0, 1}, 3.0f, 10.0f, {1, 0, 0}, true, true, 1.0f, 3.0f},
        {"too faint", {0, 0, 1}, 0.005f, 10.0f, {1, 0, 0}, true, false, 0, 0},
        {"no ground", {0, 0, 1}, 0.5f, 10.0f, {1, 0, 0}, false, false, 0, 0},
        {"axis along the sun: x", {0, 0, 1}, 0.5f, 10.0f, {0, 0, 1}, true, true, 0.5f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = std::make_unique<CEffectRenderManager>();
        m->m_Shadow.Allocate(CEffectRenderManager::kBlockIndices, CEffectRenderManager::kBlockVertices, kEffectFVF);
        ShadowScene scene(*m);
        scene.sunDirection = c.sun;
        scene.sunStrength = c.strength;
        scene.ground = c.ground;
        m->SetScene(&scene);
        float k = -1.0f;
        const D3DXVECTOR3 glider(100, 200, c.height);
        ASSERT_EQ(m->BuildGliderShadow(glider, c.axis, 3.0f, &k), c.drawn);
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(k, c.k);
        EXPECT_FLOAT_EQ(scene.patchRadius, 4.0f * c.size);
        // Corner (+1, -1) of the patch lies 4 sizes off along both axes: 0.5 + 2 along the
        // glider's axis (+x), 0.5 - 2 along a x s (+y for a sun straight above).
        const auto& corner = *reinterpret_cast<const SEffectVertex*>(m->m_Shadow.VertexAt(1));
        EXPECT_NEAR(corner.u0, 2.5f, 1e-4f);
        EXPECT_NEAR(corner.v0, -1.5f, 1e-4f);
        EXPECT_EQ(corner.colour, 0xFFFFFFFFu);
        m->SetScene(nullptr);
    }
}
