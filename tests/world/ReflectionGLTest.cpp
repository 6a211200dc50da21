// The water's reflection drawn on the OpenGL back end (Xvfb): the terrain's pass for a lake
// shows the landscape mirrored in the water's plane, upside down as the water reads it (v = 0.5
// + y / 2). A tall block on the lake's shore stands above the horizon in the frame; in the pass
// it stands above the horizon too, its near face as wide (seen from the mirrored eye below the
// water), so that on the water it hangs below the shore; the frame drawn after the reflection is
// the frame drawn without one (the camera and the device's view are put back).
// reflection_frame.bmp and reflection_pass.bmp in the build folder show the two pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "graphics/ScreenShot.h"
#include "graphics/TexShaderManager.h"
#include "resources/ModelManager.h"
#include "scene/RenderCamera.h"
#include "scene/ViewUtils.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"

namespace {

constexpr int kReflectionW = 160, kReflectionH = 120;
constexpr DWORD kReflectionClear = 0x00FF00FFu;
// The camera over the lake's cell (4, 2) looks along +y at the block in the middle of cell
// (4, 3), 400 high on ground and water at level 0.
const D3DXVECTOR3 kReflectionEye(4.5f * 640.0f, 2.5f * 640.0f, 100.0f);

testsupport::CGLStage* s_pReflectionStage = nullptr;
CLocation* s_pReflectionLocation = nullptr;
std::vector<DWORD> s_ReflectionPicture;
int s_iReflectionPasses = 0;

// The reflection pass as the effect renderer runs it, into the back buffer, without the
// water's clip plane (the block stands on dry ground).
int DrawReflection(float) {
    ++s_iReflectionPasses;
    graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kReflectionClear, 1.0f, 0);
    s_pReflectionLocation->RenderForWater();
    s_ReflectionPicture = s_pReflectionStage->BackBuffer(0xFFFFFFu);
    // The mirrored sky leaves the mirror's cull mode behind; the frame's cells must not meet it.
    graph.m_lpDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    return 0;
}

void WriteReflectionShot(const std::vector<DWORD>& px, const char* name) {
    std::vector<DWORD> bottomUp(px.size());
    const std::size_t row = kReflectionW;
    for (int y = 0; y < kReflectionH; ++y)
        std::memcpy(&bottomUp[static_cast<std::size_t>(y) * row], &px[static_cast<std::size_t>(kReflectionH - 1 - y) * row], row * 4);
    WriteBmpFile((testsupport::BinaryDir() / name).string().c_str(), kReflectionW, kReflectionH, bottomUp.data(), 4);
}

// Pixels of rows y0..y1 that were drawn on.
int ReflectionDrawn(const std::vector<DWORD>& px, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < kReflectionW; ++x) n += px[static_cast<std::size_t>(y) * kReflectionW + x] != kReflectionClear;
    return n;
}

class ReflectionGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kReflectionW, kReflectionH); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        savedCamera = g_RenderCamera;
        auto w = worldtest::MakeWriter(
            8, 8,
            [](int gx, int gy) {
                const bool block = gx >= 4 * 64 + 16 && gx <= 4 * 64 + 48 && gy >= 3 * 64 + 16 && gy <= 3 * 64 + 48;
                return block ? 400.0f : 0.0f;
            },
            [](int, int gy) { return (gy < 3 * 64 ? 0x100u : 0u) | 1u << loc::kSurfaceShift; });
        MapWater water{};
        water.iKind = 0;
        w->water.push_back(water);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) w->cells[static_cast<std::size_t>(y) * 8 + x].iWater = 0;
        location = worldtest::LoadFromBytes(worldtest::Bytes(*w));
        ASSERT_TRUE(location);
        location->Init();
        s_pReflectionStage = &stage;
        s_pReflectionLocation = location.get();
    }
    void TearDown() override {
        s_pReflectionStage = nullptr;
        s_pReflectionLocation = nullptr;
        s_ReflectionPicture.clear();
        if (location) location->FreeMeshPools();
        location.reset();
        g_RenderCamera = savedCamera;
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        Mesh::ClearLastMesh();
        stage.End();
    }
    // One frame of the terrain: the choice of cells (and the reflection, when a pass is set),
    // then the cells.
    std::vector<DWORD> Frame() {
        SetViewFOV(g_RenderCamera, 54.0f);
        g_RenderCamera.SetDirection(D3DXVECTOR3(0, 1, 0));
        g_RenderCamera.SetPosition(kReflectionEye);
        g_RenderCamera.Apply(true);
        location->SetView(g_RenderCamera);
        IDirect3DDevice8* d = graph.m_lpDevice;
        graph.BeginScene();
        location->PreRender();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kReflectionClear, 1.0f, 0);
        location->CycleRender();
        graph.EndScene();
        g_pTexShaderManager->ResetStates();
        ClearStageTextureCache();
        Mesh::ClearLastMesh();
        return stage.BackBuffer(0xFFFFFFu);
    }

    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CLocation> location;
    CRenderCamera savedCamera;
};

TEST_F(ReflectionGL, TheLakeMirrorsTheLandscape) {
    Frame();
    const std::vector<DWORD> alone = Frame();
    location->SetReflectionRenderer(&DrawReflection);
    location->SetReflectionTerrainCheck([] { return true; });
    s_iReflectionPasses = 0;
    const std::vector<DWORD> frame = Frame();
    location->SetReflectionRenderer(nullptr);
    location->SetReflectionTerrainCheck(nullptr);
    ASSERT_EQ(s_iReflectionPasses, 1);
    ASSERT_EQ(s_ReflectionPicture.size(), frame.size());
    WriteReflectionShot(frame, "reflection_frame.bmp");
    WriteReflectionShot(s_ReflectionPicture, "reflection_pass.bmp");
    EXPECT_TRUE(frame == alone) << "the frame after the reflection differs from the frame alone";
    // The frame: the block stands above the horizon; its face towards the camera spans the
    // same columns from its foot to the top of the picture.
    const int faceWidth = ReflectionDrawn(frame, 2, 3);
    EXPECT_GT(faceWidth, kReflectionW / 2);
    EXPECT_LT(faceWidth, kReflectionW - 8);
    // The reflection's pass: the block above the horizon, its near face as wide as in the frame
    // (a pass drawn as a true mirror, not upside down, showed it hanging below the horizon and
    // the lake the far shore's reflection at its near side); the ground at the water's level,
    // seen from below, leaves nothing, and nothing lies below the horizon.
    EXPECT_EQ(ReflectionDrawn(s_ReflectionPicture, kReflectionH / 2 - 8, kReflectionH), 0);
    const int mirroredWidth = ReflectionDrawn(s_ReflectionPicture, 2, 3);
    EXPECT_GE(mirroredWidth, faceWidth * 9 / 10);
    EXPECT_LE(mirroredWidth, faceWidth * 11 / 10);
}

}  // namespace
