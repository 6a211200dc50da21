// The resource engine's managers around a device reset: nothing of theirs blocks the reset,
// and what callers hold (render-buffer groups) still works afterwards.
#include <gtest/gtest.h>

#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "graphics/GraphicFixture.h"
#include "graphics/TexShaderManager.h"
#include "engine/Log.h"
#include "support/TestSupport.h"

namespace {

class ResourceEngineReset : public GraphicFixture {
protected:
    void TearDown() override {
        CResourceEngine::Release();
        GraphicFixture::TearDown();
    }
};

TEST_F(ResourceEngineReset, ManagersReleaseEveryDefaultPoolObjectAndComeBackAtTheSameGroups) {
    CResourceEngine::CreateManagers();
    ASSERT_NE(g_pModelManager, nullptr);
    const int screen = g_pModelManager->GetScreenGroup();
    ASSERT_GE(screen, 0);
    // Drawn once, so that buffers and a work texture are bound when the device is lost.
    RECT quad{0, 0, 8, 8};
    Mesh* drawn = g_pModelManager->GetRenderSingleBufMesh(screen, g_pModelManager->MakeScreenQuad(quad, nullptr, false));
    ASSERT_NE(drawn, nullptr);
    g_pTexShaderManager->RenderMesh(
        SShaderMesh{SHADER_ALPHA_EFFECT_FACTOR, drawn, {&g_pTextureManager->GetWorkTexture(0), nullptr, nullptr, nullptr, nullptr}});
    CResourceEngine::InvalidateDeviceObjects();
    platform::d3d8::SDeviceStats stats = platform::d3d8::GetDeviceStats(graph.m_lpDevice);
    EXPECT_EQ(stats.iDefaultPoolResources, 0);
    ASSERT_TRUE(SUCCEEDED(graph.m_lpDevice->Reset(&graph.m_PresentParams)));
    CResourceEngine::RestoreDeviceObjects();
    EXPECT_EQ(g_pModelManager->GetScreenGroup(), screen);
    EXPECT_NE(g_pModelManager->GetSlot(screen).mesh.m_lpVB, nullptr);
    EXPECT_NE(g_pTextureManager->GetWorkTexture(0).m_lpTexture, nullptr);
    RECT r{0, 0, 10, 10};
    EXPECT_NE(g_pModelManager->GetRenderSingleBufMesh(screen, g_pModelManager->MakeScreenQuad(r, nullptr, false)), nullptr);
    CResourceEngine::Release();
    CResourceEngine::Release();  // the second time does nothing
    EXPECT_EQ(g_pTextureManager, nullptr);
}

TEST_F(ResourceEngineReset, RequiredKindsThatCannotBeBuiltFailTheGraphicsStart) {
    // One texture stage: a required two-texture kind has no variant that validates.
    ASSERT_TRUE(Create(WindowedMode(), platform::d3d8::ECapsProfile::OneStage));
    testsupport::TempDir dir("kinds");
    const std::string savedLog = g_Log.GetFolder();
    g_Log.SetFolder(dir.Str().c_str());
    g_Log.ForgetLastMessage();
    EXPECT_FALSE(CResourceEngine::CreateManagers());
    g_Log.SetFolder(savedLog.c_str());
    const std::string log = testsupport::ReadFile(dir.Path() / "error.log");
    EXPECT_NE(log.find("TexShaderManager::Init SHADER_"), std::string::npos) << log;
    EXPECT_NE(log.find("render-state kinds can`t be built"), std::string::npos) << log;
    CResourceEngine::Release();
    // The same managers on a device that builds them.
    ASSERT_TRUE(Create(WindowedMode(), platform::d3d8::ECapsProfile::Minimal));
    EXPECT_TRUE(CResourceEngine::CreateManagers());
    EXPECT_NE(g_pModelManager, nullptr);
}

TEST(ResourceEngineQuality, MaxTextureWidthCapsTheQuality) {
    struct {
        int width, configured, expected;
    } const cases[] = {{256, 0, 2}, {256, 4, 2}, {512, 0, 1}, {512, 3, 3}, {1024, 0, 0}, {4096, 2, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(CResourceEngine::QualityForMaxTextureWidth(c.width, c.configured), c.expected) << c.width << " " << c.configured;
}

}  // namespace
