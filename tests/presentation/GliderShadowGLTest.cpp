// A glider's shadow in the race drawing: once the race's effect scene is connected, a glider's
// Draw lays the shadow patch on the ground under it (dark under the glider, the ground around it
// untouched); none with the sun too low, none for a glider that is not drawn, none once the
// scene is disconnected; as dark under the scene's lights with specular on. Drawn on the GL
// device over a flat location seen from straight above.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "objects/Glider.h"
#include "platform/PathResolver.h"
#include "presentation/EffectScene.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleRenderer.h"
#include "world/Environment.h"
#include "world/WorldTestSupport.h"

namespace {

constexpr int kShadowW = 128, kShadowH = 128;
constexpr DWORD kGround = 0xFFFFFFFFu;
// The view spans 32 units: the glider's 3-unit shadow fills the middle of the picture.
constexpr float kSpan = 32.0f;
const D3DXVECTOR3 kGliderAt(320.0f, 320.0f, 10.0f);

int Grey(DWORD c) { return static_cast<int>(c & 0xFF); }

}  // namespace

class GliderShadowGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kShadowW, kShadowH); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        ASSERT_TRUE(sampledata::WriteDataFolders(dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(dir.Path()));
        ASSERT_TRUE(sampledata::WriteSampleRenderer(dir.Path()));
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(dir.Str()) + "\\");
        savedDB = g_pDataBase;
        ASSERT_TRUE(db.OpenDB("Data\\VelkorDB.dat", true, false));
        dbOpen = true;
        g_pDataBase = &db;
        textures = std::make_unique<CTextureManager>();
        ASSERT_TRUE(textures->Init("Textures"));
        g_pTextureManager = textures.get();
        SNameID shadow("TEX_FX_GLIDER_SHADOW");
        textures->GetTexture(shadow);
        ASSERT_TRUE(textures->WaitLoad());
        ASSERT_NE(textures->GetTexture(shadow), nullptr);
        location = worldtest::LoadFromBytes(worldtest::Bytes(*worldtest::MakeWriter(1, 1, [](int, int) { return 0.0f; })));
        ASSERT_TRUE(location);
        savedSun = g_Environment.m_vSun;
        savedIntensity = g_Environment.m_fSunIntensity;
        manager.m_Shadow.Allocate(CEffectRenderManager::kBlockIndices, CEffectRenderManager::kBlockVertices, kEffectFVF);
        // The race's connection, with the race's scene over this location in place of g_Location.
        ConnectEffectScene(manager);
        scene = std::make_unique<CRaceEffectScene>(*location, g_Environment);
        manager.SetScene(scene.get());
        glider.transform.SetPosition(kGliderAt);
    }
    void TearDown() override {
        DisconnectEffectScene(manager);
        g_Environment.m_vSun = savedSun;
        g_Environment.m_fSunIntensity = savedIntensity;
        g_pTextureManager = nullptr;
        textures.reset();
        if (dbOpen) {
            g_pDataBase = savedDB;
            db.CloseDB();
        }
        base.reset();
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        Mesh::ClearLastMesh();
        stage.End();
    }
    // The ground cleared white, seen from straight above the glider, and the glider drawn.
    // Lit: the scene's light and a material with a full specular, as the glider's model leaves
    // them, with specular on.
    std::vector<DWORD> Frame(bool lit = false) {
        IDirect3DDevice8* device = graph.m_lpDevice;
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(kGliderAt.x, kGliderAt.y, 200.0f), at(kGliderAt.x, kGliderAt.y, 0.0f), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixOrthoLH(&projection, kSpan, kSpan, 1.0f, 1000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, lit ? TRUE : FALSE);
        device->SetRenderState(D3DRS_SPECULARENABLE, lit ? TRUE : FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        if (lit) {
            D3DLIGHT8 light{};
            light.Type = D3DLIGHT_DIRECTIONAL;
            light.Diffuse = light.Specular = D3DCOLORVALUE{1, 1, 1, 1};
            light.Direction = D3DVECTOR{0.3f, 0.2f, -1.0f};
            device->SetLight(0, &light);
            device->LightEnable(0, TRUE);
            D3DMATERIAL8 material{};
            material.Diffuse = material.Ambient = material.Specular = D3DCOLORVALUE{1, 1, 1, 1};
            material.Power = 0.0f;
            device->SetMaterial(&material);
        }
        graph.BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGround, 1.0f, 0);
        glider.Draw();
        graph.EndScene();
        if (lit) {
            DWORD lighting = FALSE, specular = FALSE;
            device->GetRenderState(D3DRS_LIGHTING, &lighting);
            device->GetRenderState(D3DRS_SPECULARENABLE, &specular);
            EXPECT_EQ(lighting, static_cast<DWORD>(TRUE)) << "the shadow put back the lighting it found";
            EXPECT_EQ(specular, static_cast<DWORD>(TRUE)) << "the shadow put back the specular it found";
            device->LightEnable(0, FALSE);
            device->SetRenderState(D3DRS_LIGHTING, FALSE);
            device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        }
        g_pTexShaderManager->ResetStates();
        ClearStageTextureCache();
        Mesh::ClearLastMesh();
        return stage.BackBuffer();
    }

    testsupport::TempDir dir{"glidershadowgl"};
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    CDataBaseBIN db;
    IDataBase* savedDB = nullptr;
    bool dbOpen = false;
    std::unique_ptr<CLocation> location;
    std::unique_ptr<CRaceEffectScene> scene;
    CEffectRenderManager manager;
    D3DXVECTOR3 savedSun{0, 0, 1};
    float savedIntensity = 0.0f;
    CGliderObj glider;
};

TEST_F(GliderShadowGL, TheConnectedSceneLaysTheShadowUnderTheGlider) {
    glider.radius = 3.0f;
    g_Environment.m_fSunIntensity = 1.0f;
    struct Case {
        const char* what;
        D3DXVECTOR3 sun;  // towards the sun
        bool drawable;
        bool shadow;
    } const cases[] = {
        {"sun overhead", {0, 0, 1}, true, true},
        {"sun too low", {0, 0.95f, 0.3f}, true, false},
        {"a glider not drawn (blinking)", {0, 0, 1}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Environment.m_vSun = c.sun;
        glider.drawable = c.drawable;
        const std::vector<DWORD> picture = Frame();
        const int middle = Grey(picture[(kShadowH / 2) * kShadowW + kShadowW / 2]);
        if (c.shadow) {
            EXPECT_LT(middle, 128);
        }
        else EXPECT_GT(middle, 250);
        // Beyond the glider's size (3 units, 12 pixels here) the ground keeps its colour.
        EXPECT_GT(Grey(picture[(kShadowH / 2) * kShadowW + 4]), 250);
        EXPECT_GT(Grey(picture[4 * kShadowW + kShadowW / 2]), 250);
    }
    // Without the race's scene there is no drawer.
    glider.drawable = true;
    g_Environment.m_vSun = D3DXVECTOR3(0, 0, 1);
    DisconnectEffectScene(manager);
    EXPECT_GT(Grey(Frame()[(kShadowH / 2) * kShadowW + kShadowW / 2]), 250);
}

// The shadow's colour is its texture's: under the scene's light, with the specular the glider's
// model leaves on, the highlight was added to it after its stages and the shadow turned light
// grey where the highlight fell. The same pixels lit or not.
TEST_F(GliderShadowGL, TheSceneLightsSpecularLeavesTheShadowAlone) {
    glider.radius = 3.0f;
    glider.drawable = true;
    g_Environment.m_fSunIntensity = 1.0f;
    g_Environment.m_vSun = D3DXVECTOR3(0, 0, 1);
    const std::vector<DWORD> plain = Frame(false);
    const std::vector<DWORD> lit = Frame(true);
    const std::size_t middle = static_cast<std::size_t>(kShadowH / 2) * kShadowW + kShadowW / 2;
    EXPECT_LT(Grey(plain[middle]), 128);
    EXPECT_EQ(lit[middle] & 0xFFFFFFu, plain[middle] & 0xFFFFFFu);
    int differ = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) differ += (plain[i] & 0xFFFFFFu) != (lit[i] & 0xFFFFFFu);
    EXPECT_EQ(differ, 0);
}
