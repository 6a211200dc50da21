// Drawing the landscape on the recording device: which cells are full or coarse, quad
// levels by distance, draws through the shared groups when a pool's buffers are all taken,
// opaque layers with the unblended kind, flat water without vertex blending, the visible
// list's bound, the mirrored camera of the water reflection and the reflection left out for
// water out of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "WorldTestSupport.h"
#include "resources/ModelManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"

using namespace worldtest;
using namespace platform::d3d8;

namespace {

class TerrainDraw : public ::testing::Test {
protected:
    void SetUp() override {
        SetBackend(EBackend::Recording);
        SetCapsProfile(ECapsProfile::Full);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        const SGraphicMode mode{0, 800, 600, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1, D3DPRESENT_INTERVAL_ONE, false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
    }
    void TearDown() override {
        if (loc) loc->FreeMeshPools();
        loc.reset();
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
        SetBackend(EBackend::Auto);
    }
    // 8 x 8 flat cells at height 0 of surface 1 (no record: the default texture); water over the first two columns of cells when asked.
    void MakeLocation(float waterAmplitude = -1.0f, int waterKind = 1) {
        auto w = MakeWriter(8, 8, [](int, int) { return 0.0f; },
                            [=](int gx, int) { return (waterAmplitude >= 0.0f && gx < 128 ? 0x100u : 0u) | 1u << loc::kSurfaceShift; });
        if (waterAmplitude >= 0.0f) {
            MapWater water{};
            water.fLevel = 5.0f;
            water.fWaveAmplitude = waterAmplitude;
            water.fWaveLength = 8.0f;
            water.fDepthFactor = 0.1f;
            water.iKind = waterKind;
            w->water.push_back(water);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 2; ++x) w->cells[static_cast<std::size_t>(y) * 8 + x].iWater = 0;
        }
        loc = LoadFromBytes(Bytes(*w));
        ASSERT_TRUE(loc);
        loc->Init();
    }
    // A camera at eye looking at target, applied and handed to the location.
    void Look(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
        SetViewFOV(camera, 54.0f);
        D3DXVECTOR3 d = target - eye;
        d /= std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        camera.SetDirection(d);
        camera.SetPosition(eye);
        camera.Apply(true);
        loc->SetView(camera);
    }
    int Draws() {
        int n = 0;
        for (const std::string& c : GetRecordedCalls(graph.m_lpDevice)) n += c.rfind("DrawIndexedPrimitive", 0) == 0;
        return n;
    }

    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CLocation> loc;
    CRenderCamera camera;
};

TEST_F(TerrainDraw, FullOrCoarseByDistance) {
    MakeLocation();
    // Cell (0, 3)'s centre lies d cells along +x from the camera, which looks at it.
    struct Case {
        float d;
        int state;
    } const cases[] = {{3.1f, kCellStateFull}, {3.2f, kCellStateCoarse}, {1.0f, kCellStateFull}, {4.4f, kCellStateCoarse}};
    for (const Case& c : cases) {
        const D3DXVECTOR3 centre(0.5f * 640, 3.5f * 640, 0);
        Look(centre + D3DXVECTOR3(c.d * 640, 0, 50), centre);
        loc->PreRender();
        bool listed = false;
        for (int i = 0; i < loc->GetVisibleCount(); ++i) listed |= loc->GetVisible(i).iX == 0 && loc->GetVisible(i).iY == 3;
        EXPECT_TRUE(listed) << c.d;
        EXPECT_EQ(loc->GetCellInfo(0, 3)->iState, c.state) << c.d;
    }
    // Sorted nearest first; beyond 4.5 cells nothing is listed.
    for (int i = 1; i < loc->GetVisibleCount(); ++i) EXPECT_LE(loc->GetVisible(i - 1).fDistance, loc->GetVisible(i).fDistance);
    for (int i = 0; i < loc->GetVisibleCount(); ++i) EXPECT_LE(loc->GetVisible(i).fDistance, 4.5f * 4.5f);
}

TEST_F(TerrainDraw, QuadLevelsBySteps) {
    MakeLocation();
    MapCell& cell = *loc->GetCellInfo(3, 3)->pFull;
    const D3DXVECTOR3 centre = cell.aQuads[0].bounds.vCenter;
    struct Case {
        float steps;
        bool finest;
        int level;
    } const cases[] = {{63, true, 1}, {64, true, 3}, {63, false, 2}, {64, false, 3}};
    for (const Case& c : cases) {
        loc->InitMeshPools(256, c.finest);
        Look(centre + D3DXVECTOR3(c.steps * 10.0f, 0, 0), centre);
        loc->TestQuads(cell);
        EXPECT_TRUE(cell.aQuads[0].bVisible);
        EXPECT_EQ(cell.aQuads[0].iLevel, c.level) << c.steps << " " << c.finest;
    }
}

// With every device buffer of the pools taken the same meshes still reach the device,
// through the shared render buffers.
TEST_F(TerrainDraw, SharedGroupsWhenThePoolBuffersAreTaken) {
    MakeLocation();
    const D3DXVECTOR3 centre(4 * 640, 4 * 640, 0);
    Look(centre + D3DXVECTOR3(-1500, -1500, 600), centre);
    auto frame = [&] {
        ClearRecordedCalls(graph.m_lpDevice);
        loc->PreRender();
        loc->CycleRender();
        return Draws();
    };
    const int own = frame();
    const STerrainStats first = loc->GetStats();
    ASSERT_GT(own, 0);
    EXPECT_GT(first.iCellsFull, 0);
    EXPECT_GT(first.iCellsCoarse, 0);
    loc->ResetMeshes();
    for (int p = 0; p < terrain::kPoolCount; ++p)
        for (int i = 0; i < loc->GetPoolBufferCount(p); ++i) loc->GetPoolBuffer(p, i)->bTaken = true;
    const int shared = frame();
    EXPECT_EQ(shared, own);
    EXPECT_EQ(loc->GetStats().iTriangles, first.iTriangles);
    EXPECT_EQ(loc->GetStats().iDeviceDraws, 0);
    EXPECT_EQ(loc->GetStats().iSharedDraws, own);
}

// One surface everywhere: each full quad's only layer is opaque at every vertex, so it draws
// with the unblended form of its kind and never the blended one.
TEST_F(TerrainDraw, OpaqueLayersDrawWithTheUnblendedKind) {
    MakeLocation();
    const D3DXVECTOR3 centre(4 * 640, 4 * 640, 0);
    Look(centre + D3DXVECTOR3(-300, -300, 200), centre);
    loc->PreRender();
    ClearRecordedCalls(graph.m_lpDevice);
    loc->CycleRender();
    ASSERT_GT(loc->GetStats().iCellsFull, 0);
    auto applied = [&](int kind) {
        const SShaderKind& k = g_pTexShaderManager->m_Kinds[kind];
        int n = 0;
        for (const std::string& c : GetRecordedCalls(graph.m_lpDevice))
            n += c == "ApplyStateBlock " + std::to_string(k.dwPassBlock[0]) ||
                 (k.dwReapplyBlock != kNoStateBlock && c == "ApplyStateBlock " + std::to_string(k.dwReapplyBlock));
        return n;
    };
    EXPECT_GT(applied(SHADER_MAP_NEAR_OPAQUE), 0);
    EXPECT_EQ(applied(SHADER_MAP_NEAR), 0);
}

TEST_F(TerrainDraw, FlatWaterIsDrawnWithoutVertexBlending) {
    for (float amplitude : {0.0f, 0.5f}) {
        MakeLocation(amplitude);
        const D3DXVECTOR3 centre(640, 4 * 640, 0);
        Look(centre + D3DXVECTOR3(900, 0, 300), centre);
        loc->PreRender();
        loc->CycleRender();
        ClearRecordedCalls(graph.m_lpDevice);
        loc->CycleRenderWater();
        EXPECT_GT(loc->GetStats().iWaterDraws, 0);
        const auto calls = GetRecordedCalls(graph.m_lpDevice);
        const std::string blend = "SetRenderState 151 " + std::to_string(amplitude == 0.0f ? 0 : 2);
        EXPECT_NE(std::find(calls.begin(), calls.end(), blend), calls.end()) << amplitude;
        if (amplitude == 0.0f) {
            EXPECT_EQ(std::find(calls.begin(), calls.end(), std::string("SetRenderState 151 2")), calls.end());
        }
        loc->FreeMeshPools();
    }
}

// A camera mirrored in the water plane sees the terrain from below the level: the
// reflection pass draws the cells around it, and it leaves the frame's own view as it was.
TEST_F(TerrainDraw, ReflectionPassWithAMirroredCamera) {
    MakeLocation();
    const D3DXVECTOR3 centre(4 * 640, 4 * 640, 0);
    Look(centre + D3DXVECTOR3(-300, -300, 200), centre);
    const STerrainView view = loc->GetView();
    const STerrainView mirrored = CLocation::MirrorView(view, 5.0f);
    EXPECT_FLOAT_EQ(mirrored.position.z, 10.0f - view.position.z);
    EXPECT_FLOAT_EQ(mirrored.forward.z, -view.forward.z);
    // A point above the plane lands where its mirror image landed before, upside down: the
    // water reads the reflection with v = 0.5 + y / 2, its picture's top row at the bottom.
    const D3DXVECTOR3 p(centre.x, centre.y, 40.0f), q(centre.x, centre.y, -30.0f);
    D3DXVECTOR4 a, b;
    D3DXVec3Transform(&a, &p, &mirrored.viewProjection);
    D3DXVec3Transform(&b, &q, &view.viewProjection);
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-4f);
    EXPECT_NEAR(a.y / a.w, -b.y / b.w, 1e-4f);

    loc->PreRender();
    loc->SetView(mirrored);
    ClearRecordedCalls(graph.m_lpDevice);
    loc->RenderForWater();
    EXPECT_GT(loc->GetStats().iCellsFull, 0);
    EXPECT_GT(Draws(), 0);
}

// A reflection is made only for water that can come into the view. Out of it nothing is drawn,
// and the cells keep the states and quad levels the reflection's pass would have left them
// (the next frame's stitch starts from them).
TEST_F(TerrainDraw, ReflectionOnlyForWaterInTheView) {
    static int s_reflections = 0;
    static CLocation* s_loc = nullptr;
    // The pass as the effect renderer runs it: the terrain under the mirrored camera.
    auto reflection = [](float) {
        ++s_reflections;
        s_loc->RenderForWater();
        return 0;
    };
    // The lake covers the first two columns of cells. Looking away from it, from next to it,
    // its cells still pass the cells' test (the nearest always do).
    const D3DXVECTOR3 lake(640, 4 * 640, 0), shore(2.5f * 640, 4.5f * 640, 300);
    struct Case {
        D3DXVECTOR3 eye, target;
        int reflections;
    } const cases[] = {{lake + D3DXVECTOR3(900, 0, 300), lake, 1}, {shore, shore + D3DXVECTOR3(900, 0, 0), 0}};
    for (const Case& c : cases) {
        // The reference: the reflection's pass run by hand after the frame's choice.
        MakeLocation(0.5f, 0);
        Look(c.eye, c.target);
        loc->PreRender();
        const STerrainView view = loc->GetView();
        loc->SetView(CLocation::MirrorView(view, 5.0f));
        loc->RenderForWater();
        loc->SetView(view);
        int states[8][8], levels[8][8][4];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const MapCellInfo* info = loc->GetCellInfo(x, y);
                states[y][x] = info->iState;
                for (int q = 0; q < 4; ++q) levels[y][x][q] = info->pFull ? info->pFull->aQuads[q].iLevel : -1;
            }
        loc->FreeMeshPools();

        MakeLocation(0.5f, 0);
        s_loc = loc.get();
        s_reflections = 0;
        loc->SetReflectionRenderer(reflection);
        loc->SetReflectionTerrainCheck([] { return true; });
        Look(c.eye, c.target);
        ClearRecordedCalls(graph.m_lpDevice);
        loc->PreRender();
        EXPECT_EQ(s_reflections, c.reflections);
        if (c.reflections == 0) {
            EXPECT_EQ(Draws(), 0);
        }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const MapCellInfo* info = loc->GetCellInfo(x, y);
                EXPECT_EQ(info->iState, states[y][x]) << x << "," << y;
                for (int q = 0; q < 4; ++q)
                    EXPECT_EQ(info->pFull ? info->pFull->aQuads[q].iLevel : -1, levels[y][x][q]) << x << "," << y << " " << q;
            }
        bool listed = false;
        for (int i = 0; i < loc->GetVisibleCount(); ++i) listed |= loc->GetVisible(i).iX == 1;
        EXPECT_TRUE(listed);
        EXPECT_EQ(loc->GetWater(0)->iReflection, c.reflections == 1 ? 0 : -1);
        loc->SetReflectionRenderer(nullptr);
        loc->SetReflectionTerrainCheck(nullptr);
        loc->FreeMeshPools();
    }
}

// More cells in range than the visible list holds: the nearest 1000 are kept.
TEST_F(TerrainDraw, VisibleListIsBounded) {
    auto w = MakeWriter(32, 32, [](int, int) { return 0.0f; });
    loc = LoadFromBytes(Bytes(*w), false);
    ASSERT_TRUE(loc);
    loc->InitMeshPools(1600, true);  // 25.5 cells around: all 1024 cells
    STerrainView view;
    view.position = D3DXVECTOR3(16 * 640, 16 * 640, 100);
    D3DXMatrixIdentity(&view.view);
    D3DXMatrixIdentity(&view.projection);
    view.view._43 = 1e6f;  // everything in front
    view.viewProjection = view.view;
    view.viewProjection._33 = 0.0f;
    view.viewProjection._43 = 1e9f;  // and inside the view
    loc->SetView(view);
    loc->CycleSetVisibility();
    ASSERT_EQ(loc->GetVisibleCount(), CLocation::kVisibleCapacity);
    const float farthestKept = loc->GetVisible(CLocation::kVisibleCapacity - 1).fDistance;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool listed = false;
            for (int i = 0; i < loc->GetVisibleCount() && !listed; ++i) listed = loc->GetVisible(i).iX == x && loc->GetVisible(i).iY == y;
            const float d2 = (16.0f - (x + 0.5f)) * (16.0f - (x + 0.5f)) + (16.0f - (y + 0.5f)) * (16.0f - (y + 0.5f));
            if (!listed) {
                EXPECT_GE(d2, farthestKept) << x << " " << y;
            }
        }
}

// Around a device loss the pools' buffers go and come back; drawing goes on the same.
TEST_F(TerrainDraw, DeviceBuffersAroundADeviceLoss) {
    MakeLocation();
    const D3DXVECTOR3 centre(4 * 640, 4 * 640, 0);
    Look(centre + D3DXVECTOR3(-1500, -1500, 600), centre);
    auto frame = [&] {
        ClearRecordedCalls(graph.m_lpDevice);
        loc->PreRender();
        loc->CycleRender();
        return Draws();
    };
    const int before = frame();
    loc->InvalidateResources();
    for (int p = 0; p < terrain::kPoolCount; ++p) {
        for (int i = 0; i < loc->GetPoolBufferCount(p); ++i) EXPECT_EQ(loc->GetPoolBuffer(p, i)->pMesh, nullptr);
        for (int i = 0; i < loc->GetPoolSlotCount(p); ++i) EXPECT_EQ(loc->GetPoolSlot(p, i)->pDevice, nullptr);
    }
    loc->ResetResources();
    for (int p = 0; p < terrain::kPoolCount; ++p)
        for (int i = 0; i < loc->GetPoolBufferCount(p); ++i) EXPECT_NE(loc->GetPoolBuffer(p, i)->pMesh, nullptr);
    EXPECT_EQ(frame(), before);
    EXPECT_GT(loc->GetStats().iDeviceDraws, 0);
}

}  // namespace
