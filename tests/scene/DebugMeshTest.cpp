// The debug meshes through the recording device: their triangle counts (the capsule's detail
// clamped), and the box's blend and cull states restored once it is drawn.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "resources/ModelManager.h"
#include "scene/ViewUtils.h"

namespace {

using namespace platform::d3d8;

// Draws the debug shapes on a recording device and reads the result back from its call log. SetUp
// builds the device, the shader manager and the model manager in that order, and TearDown undoes
// them in reverse. Each test clears the log, calls a draw function, then takes the triangle counts
// through Draws, which empties the log again. The box test also queries the device afterwards for
// the states the draw left behind.
class DebugMeshes : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is chosen before Direct3DCreate8, because the tests need a device that logs
        // its calls.
        SetBackend(EBackend::Recording);
        graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
        const SGraphicMode mode{0, 640, 480, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                                D3DPRESENT_INTERVAL_ONE, false};
        ASSERT_TRUE(graph.CreateDevice(mode, nullptr));
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
    }
    void TearDown() override {
        // The global only borrows the fixture's manager, so it is cleared before the owner frees
        // the object.
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        graph.Release();
        SetBackend(EBackend::Auto);
    }
    // The primitive counts of the indexed draws since the last call.
    std::vector<int> Draws() {
        std::vector<int> out;
        for (const std::string& call : GetRecordedCalls(graph.m_lpDevice)) {
            if (call.rfind("DrawIndexedPrimitive ", 0) != 0) continue;
            // "DrawIndexedPrimitive " is 21 characters long, so the stream starts at the first of
            // five numbers; the last is the primitive count.
            std::istringstream in(call.substr(21));
            int type, minIndex, vertices, start, count;
            in >> type >> minIndex >> vertices >> start >> count;
            out.push_back(count);
        }
        // Emptying the log here lets consecutive Draws calls each report only their own shape.
        ClearRecordedCalls(graph.m_lpDevice);
        return out;
    }
    std::unique_ptr<CModelManager> models;
};

TEST_F(DebugMeshes, TriangleCounts) {
    const D3DXVECTOR3 o(1, 2, 3), dir(0, 0, 5), b(4, 2, 3);
    ClearRecordedCalls(graph.m_lpDevice);
    DrawDebugArrow(&o, &dir, 0xFFFF0000u);
    EXPECT_EQ(Draws(), std::vector<int>{3});
    // (rings - 1) x segments x 2: detail 0 and 1 give 4 segments and 4 rings, 9 counts as 8.
    const struct {
        int detail, triangles;
    } capsules[] = {{0, 3 * 4 * 2}, {1, 3 * 4 * 2}, {2, 5 * 8 * 2}, {7, 15 * 28 * 2}, {9, 17 * 32 * 2}};
    // Segments are 4 x detail and rings 2 x detail + 2, so detail 2 gives 8 segments and 6 rings:
    // 5 x 8 x 2 = 80 triangles.
    for (const auto& c : capsules) {
        DrawDebugCapsule(&o, &b, 0.5f, 0xFF00FF00u, 0xFF0000FFu, c.detail);
        EXPECT_EQ(Draws(), std::vector<int>{c.triangles}) << c.detail;
    }
    // A zero-length arrow draws nothing.
    const D3DXVECTOR3 none(0, 0, 0);
    DrawDebugArrow(&o, &none, 0xFFFFFFFFu);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DebugMeshes, BoxBlendsUnculledAndRestoresTheStates) {
    IDirect3DDevice8* device = graph.m_lpDevice;
    // Culling on and blending off are the opposite of what the box needs, so both the change and
    // the restoring show up.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    ClearRecordedCalls(device);
    const D3DXVECTOR3 size(2, 4, 6);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 10, 20, 30);
    DrawDebugBox(&size, &world, 0x80FF0000u, 0x8000FF00u);
    // This copy must be taken before Draws below, which clears the device's log.
    const std::vector<std::string> calls = GetRecordedCalls(device);
    auto has = [&calls](const std::string& c) {
        for (const std::string& x : calls)
            if (x == c) return true;
        return false;
    };
    EXPECT_TRUE(has("SetRenderState " + std::to_string(D3DRS_CULLMODE) + " " + std::to_string(D3DCULL_NONE)));
    EXPECT_TRUE(has("SetRenderState " + std::to_string(D3DRS_ALPHABLENDENABLE) + " 1"));
    // Six faces of two triangles, all in a single indexed draw.
    EXPECT_EQ(Draws(), std::vector<int>{12});
    // Cull and blend start at values other than the expected ones, so a query that wrote nothing
    // would fail the test.
    DWORD cull = 0, blend = 1, source = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    device->GetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, &source);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
    EXPECT_EQ(source, static_cast<DWORD>(D3DMCS_MATERIAL));
    // Unlike the render states, the world transform is expected to stay as the box set it, with
    // the translation in the fourth row.
    D3DXMATRIX placed;
    device->GetTransform(D3DTS_WORLD, &placed);
    EXPECT_EQ(placed._41, 10.0f);
    EXPECT_EQ(placed._43, 30.0f);
}

}  // namespace
