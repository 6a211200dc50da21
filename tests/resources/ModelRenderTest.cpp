// The sample models drawn on OpenGL (Xvfb) with their textures, loaded by a texture manager
// from the builder's own texture files and table rows, written to the build folder for a
// person to look at: model_glider.bmp holds the glider at three animation weights (at rest,
// flaps down with the rudder turned, flaps up), model_particles.bmp the explosion, the engine
// fire and the missile with its trail one second after they started, model_props.bmp the
// other props, model_lamp_levels.bmp the lamp's head at three levels of detail.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ModelInstance.h"
#include "resources/ParticleEmitter.h"
#include "graphics/ScreenShot.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleModelTextures.h"
#include "tools/lib/SampleModels.h"

using namespace platform::d3d8;

namespace {

constexpr int kCell = 256;
constexpr int kWidth = kCell * 3;
constexpr int kHeight = kCell;
constexpr DWORD kBackground = 0x203040u;


double g_Clock = 0;
double TestClock() { return g_Clock; }

class ModelRender : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kWidth, kHeight); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        SetModelClock(TestClock);
        g_Clock = 0;
        LoadTextures();
    }
    // The builder's model textures and their table, read by a texture manager; every one of
    // them loaded before drawing (a part whose texture is still loading is not drawn).
    void LoadTextures() {
        ASSERT_TRUE(sampledata::WriteDataFolders(m_dir.Path()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(m_dir.Path()));
        ASSERT_TRUE(sampledata::WriteSampleModelTextures(m_dir.Path()));
        m_pBase = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(m_dir.Str()) + "\\");
        m_pSavedDB = g_pDataBase;
        ASSERT_TRUE(m_db.OpenDB("Data\\VelkorDB.dat", true, false));
        m_bDBOpen = true;
        g_pDataBase = &m_db;
        textures = std::make_unique<CTextureManager>();
        ASSERT_TRUE(textures->Init("Textures"));
        g_pTextureManager = textures.get();
        int count = 0;
        const sampledata::SModelTexture* list = sampledata::GetModelTextures(&count);
        for (int i = 0; i < count; ++i) {
            SNameID id(list[i].szID);
            textures->GetTexture(id);
        }
        ASSERT_TRUE(textures->WaitLoad());
        for (int i = 0; i < count; ++i) {
            SNameID id(list[i].szID);
            ASSERT_NE(textures->GetTexture(id), nullptr) << list[i].szID;
        }
    }
    void TearDown() override {
        g_pTextureManager = nullptr;
        textures.reset();
        if (m_bDBOpen) {
            g_pDataBase = m_pSavedDB;
            m_db.CloseDB();
            m_bDBOpen = false;
        }
        m_pBase.reset();
        SetModelClock(nullptr);
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        stage.End();
    }

    void Scene(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
        IDirect3DDevice8* d = graph.m_lpDevice;
        D3DXMATRIX identity, view, projection;
        D3DXMatrixIdentity(&identity);
        const D3DXVECTOR3 up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, 1.0f, 0.1f, 100.0f);
        graph.SetWorldMatrix(&identity, true);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT8 light;
        std::memset(&light, 0, sizeof(light));
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 1};
        light.Specular = {1, 1, 1, 1};
        light.Direction = {-0.4f, 0.6f, -0.7f};
        d->SetLight(0, &light);
        d->LightEnable(0, TRUE);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetRenderState(D3DRS_AMBIENT, 0xFF606060u);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // The camera orientation camera-facing parts turn to: rows right, up and view
        // direction, the transpose of a look-at view's rotation.
        D3DXMATRIX look;
        const D3DXVECTOR3 origin(0, 0, 0), dir = at - eye;
        D3DXMatrixLookAtLH(&look, &origin, &dir, &up);
        D3DXMatrixTranspose(&models->m_matCamera, &look);
    }
    void Cell(int i) {
        D3DVIEWPORT8 vp{static_cast<DWORD>(i * kCell), 0, kCell, kCell, 0.0f, 1.0f};
        graph.m_lpDevice->SetViewport(&vp);
    }
    std::vector<DWORD> Pixels() { return stage.BackBuffer(); }
    void Write(const std::vector<DWORD>& px, const char* name) {
        std::vector<DWORD> bottomUp(px.size());
        for (int y = 0; y < kHeight; ++y) std::memcpy(&bottomUp[y * kWidth], &px[(kHeight - 1 - y) * kWidth], kWidth * 4);
        const std::string path = (testsupport::BinaryDir() / name).string();
        WriteBmpFile(path.c_str(), kWidth, kHeight, bottomUp.data(), 4);
    }
    // Pixels of a cell that differ from the background, and from another cell.
    static int Drawn(const std::vector<DWORD>& px, int cell) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kCell; ++x) n += px[y * kWidth + cell * kCell + x] != kBackground;
        return n;
    }
    static int Differs(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kCell; ++x) n += a[y * kWidth + x] != b[y * kWidth + x];
        return n;
    }
    static int Differs(const std::vector<DWORD>& px, int a, int b) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kCell; ++x) n += px[y * kWidth + a * kCell + x] != px[y * kWidth + b * kCell + x];
        return n;
    }

    // Pixels of a cell that pass a test of their colour (r, g, b in 0..255).
    template <class F>
    static int Count(const std::vector<DWORD>& px, int cell, F test) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kCell; ++x) {
                const DWORD c = px[y * kWidth + cell * kCell + x];
                n += test(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)) ? 1 : 0;
            }
        return n;
    }

    testsupport::TempDir m_dir{"modelrender"};
    std::unique_ptr<sampledata::CBaseFolderScope> m_pBase;
    CDataBaseBIN m_db;
    IDataBase* m_pSavedDB = nullptr;
    bool m_bDBOpen = false;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<CModelManager> models;
};

// Loaded through the file form, as the game has it.
std::unique_ptr<CComplexObject> Load(const char* id) {
    std::unique_ptr<CComplexObject> built = sampledata::BuildSampleModel(id);
    std::string bytes;
    EXPECT_TRUE(built->SaveToBytes(bytes));
    auto loaded = std::make_unique<CComplexObject>();
    EXPECT_TRUE(LoadComplexObjectBytes(*loaded, bytes.data(), static_cast<int>(bytes.size())));
    return loaded;
}

TEST_F(ModelRender, GliderAtThreeAnimationWeights) {
    std::unique_ptr<CComplexObject> glider = Load("MOD_GLIDER_SAMPLE");
    Scene(D3DXVECTOR3(5.5f, -6.5f, 4.0f), D3DXVECTOR3(0, -0.3f, 0));
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
    graph.m_lpDevice->BeginScene();
    float weights[3][4] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, -1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Cell(i);
        glider->Render(weights[i], -1, 0, false);
    }
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();
    Write(px, "model_glider.bmp");
    for (int i = 0; i < 3; ++i) EXPECT_GT(Drawn(px, i), kCell * kCell / 20) << "cell " << i;
    EXPECT_GT(Differs(px, 0, 1), 200);  // flaps and rudder moved
    EXPECT_GT(Differs(px, 0, 2), 200);
    EXPECT_GT(Differs(px, 1, 2), 200);
    // The skin shows: blue panels with dark seams and the yellow band at the nose, not one
    // flat material colour and never white.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(Count(px, i, [](int r, int g, int b) { return r > 120 && g > 80 && b < r - 60; }), 10) << "band, cell " << i;
        EXPECT_GT(Count(px, i, [](int r, int g, int b) { return b > 100 && b > r + 60 && g < b; }), 500) << "panels, cell " << i;
        EXPECT_GT(Count(px, i, [](int r, int g, int b) { return b > 40 && b < 90 && r < 40 && g < 60; }), 50) << "seams, cell " << i;
        EXPECT_LT(Count(px, i, [](int r, int g, int b) { return r > 235 && g > 235 && b > 235; }), 20) << "white, cell " << i;
    }
}

// The props with their skins (model_props.bmp): the gun on its corbel, the missile beside the
// bonus crystal, the lamp with its glow.
TEST_F(ModelRender, PropsWithTheirSkins) {
    std::unique_ptr<CComplexObject> gun = Load("MOD_GUN_SAMPLE"), corbel = Load("MOD_GUN_CORBEL");
    std::unique_ptr<CComplexObject> missile = Load("MOD_MISSILE_SAMPLE"), bonus = Load("MOD_BONUS_SAMPLE");
    std::unique_ptr<CComplexObject> lamp = Load("MOD_LAMP_SAMPLE");
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
    graph.m_lpDevice->BeginScene();
    auto draw = [&](CComplexObject& o, float x, float y, float z, int layer) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, x, y, z);
        graph.SetWorldMatrix(&m, true);
        o.Render(nullptr, layer, 0, false);
    };
    Cell(0);
    Scene(D3DXVECTOR3(2.2f, -2.6f, 1.6f), D3DXVECTOR3(0, 0.4f, 0));
    draw(*corbel, 0, 0, 0, -1);
    draw(*gun, 0, 0, 0.08f, -1);
    Cell(1);
    Scene(D3DXVECTOR3(2.4f, -2.4f, 1.2f), D3DXVECTOR3(0, 0, 0));
    draw(*missile, -0.5f, 0, 0, -1);
    draw(*bonus, 0.6f, 0, 0, -1);
    Cell(2);
    Scene(D3DXVECTOR3(5, -5, 3.5f), D3DXVECTOR3(0.4f, 0, 2.2f));
    draw(*lamp, 0, 0, 0, -1);
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();
    Write(px, "model_props.bmp");
    for (int i = 0; i < 3; ++i) EXPECT_GT(Drawn(px, i), kCell * kCell / 50) << "cell " << i;
    EXPECT_GT(Count(px, 0, [](int r, int g, int b) { return r > 150 && g > 100 && b < 60; }), 10);  // hazard stripes
    EXPECT_GT(Count(px, 1, [](int r, int g, int b) { return r > 120 && g < 60 && b < 60; }), 10);   // the missile's red bands
    EXPECT_GT(Count(px, 1, [](int r, int g, int b) { return g > 120 && g > r + 40 && g > b + 40; }), 100);  // the crystal
}

// The lamp's head at each level of detail the object list hands out (0 near to 3 far): the
// warm glass and its halo show at every level, as the post does (model_lamp_levels.bmp: levels
// 0, 1 and 3). They were on level 1 alone: a lamp near the camera had a bare arm.
TEST_F(ModelRender, TheLampsGlassAndHaloAtEveryLevel) {
    std::unique_ptr<CComplexObject> lamp = Load("MOD_LAMP_SAMPLE");
    auto warm = [](int r, int g, int b) { return r > 200 && g > 150 && b < r - 60; };
    std::vector<DWORD> pictures[4];
    for (int level = 0; level < 4; ++level) {
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
        graph.m_lpDevice->BeginScene();
        Cell(0);
        Scene(D3DXVECTOR3(2.6f, -2.6f, 4.4f), D3DXVECTOR3(0.6f, 0, 3.5f));
        lamp->Render(nullptr, level, 0, false);
        graph.m_lpDevice->EndScene();
        pictures[level] = Pixels();
        SCOPED_TRACE(level);
        EXPECT_GT(Drawn(pictures[level], 0), kCell * kCell / 50);
        EXPECT_GT(Count(pictures[level], 0, warm), 100);
    }
    for (int level : {0, 2, 3}) EXPECT_EQ(Differs(pictures[level], pictures[1]), 0) << "level " << level;
    std::vector<DWORD> shown(pictures[0]);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kCell; ++x) {
            shown[y * kWidth + kCell + x] = pictures[1][y * kWidth + x];
            shown[y * kWidth + 2 * kCell + x] = pictures[3][y * kWidth + x];
        }
    Write(shown, "model_lamp_levels.bmp");
}

// The lamp's switch animation: at weight 1 (a lamp switched off, its phase run to 1) the glass
// is drawn in under the arm and the halo with it, so little of the warm light is left.
TEST_F(ModelRender, TheLampDrawsItsGlassInWhenSwitchedOff) {
    std::unique_ptr<CComplexObject> lamp = Load("MOD_LAMP_SAMPLE");
    auto warm = [](int r, int g, int b) { return r > 200 && g > 150 && b < r - 60; };
    int counts[2] = {};
    for (int k = 0; k < 2; ++k) {
        float weights[4] = {static_cast<float>(k), 0.0f, 0.0f, 0.0f};
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
        graph.m_lpDevice->BeginScene();
        Cell(0);
        Scene(D3DXVECTOR3(2.6f, -2.6f, 4.4f), D3DXVECTOR3(0.6f, 0, 3.5f));
        lamp->Render(weights, 0, 0, false);
        graph.m_lpDevice->EndScene();
        counts[k] = Count(Pixels(), 0, warm);
    }
    EXPECT_GT(counts[0], 100) << "lit";
    EXPECT_LT(counts[1], counts[0] / 4) << "switched off";
}

TEST_F(ModelRender, ParticleSystemsAfterOneSecond) {
    SeedEffectRandom(99);
    const char* ids[3] = {"MOD_FX_EXPLOSION", "MOD_GL_FIRE", "MOD_MISSILE_SAMPLE"};
    std::unique_ptr<CComplexObject> objects[3];
    CModelInstance instances[3];
    for (int i = 0; i < 3; ++i) {
        objects[i] = Load(ids[i]);
        ASSERT_TRUE(instances[i].Init(SNameID(ids[i]), objects[i].get()));
    }
    // One second in frames of 1/30 s.
    for (int f = 0; f < 30; ++f) {
        g_Clock += 1.0 / 30;
        for (CModelInstance& inst : instances) inst.Run(1.0f / 30);
    }
    Scene(D3DXVECTOR3(6, -6, 3), D3DXVECTOR3(0, 0, 0.5f));
    D3DXVECTOR3 a(0, 0, 1), b(0.7f, 0.7f, 0);  // quads face the camera
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground);
    graph.m_lpDevice->BeginScene();
    for (int i = 0; i < 3; ++i) {
        Cell(i);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        instances[i].SetTransform(identity, a, b);
        instances[i].Render(nullptr, -1, true);
    }
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();
    Write(px, "model_particles.bmp");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(instances[i].IsFinished()) << ids[i];
        EXPECT_GT(Drawn(px, i), 100) << ids[i];
    }
    // Soft sprites, not piles of white squares (only the engine fire's added core burns white).
    for (int i : {0, 2})
        EXPECT_LT(Count(px, i, [](int r, int g, int b) { return r > 245 && g > 245 && b > 245; }), Drawn(px, i) / 20) << ids[i];
    // The explosion's puffs are fire turning to smoke, the engine fire orange, the trail grey.
    EXPECT_GT(Count(px, 0, [](int r, int, int b) { return r > b + 30; }), 500);
    EXPECT_GT(Count(px, 1, [](int r, int g, int b) { return r > 180 && g > 80 && r > b + 80; }), 30);
    EXPECT_GT(Count(px, 2, [](int r, int g, int b) { return r > 120 && std::abs(r - g) < 25 && std::abs(g - b) < 40; }), 30);
}

}  // namespace
