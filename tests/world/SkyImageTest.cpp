// The sky of the sample location drawn on the OpenGL back end (Xvfb): noon and 17:30 of the
// clear weather and 22:00 of the night one, written to sky_noon.bmp, sky_1730.bmp and
// sky_2200.bmp in the build folder for a person to look at, and checked for a day sky that is
// blue, a sun that brightens the view and a night that is darker.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "resources/ComplexObject.h"
#include "graphics/ScreenShot.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "scene/RenderCamera.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleSky.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "scene/ViewUtils.h"

namespace {

using namespace platform::d3d8;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct SMean {
    double r = 0, g = 0, b = 0;
};

class SkyImage : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kWidth, kHeight); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(CreateTexShaderManager());
        dir = std::make_unique<testsupport::TempDir>("skyimage");
        ASSERT_TRUE(WriteSampleLocation(dir->Path()));
        ASSERT_TRUE(sampledata::WriteSampleSkyTextures(dir->Path()));
        ASSERT_TRUE(sampledata::WriteSampleHorizonModels(dir->Path()));
        base = std::make_unique<sampledata::CBaseFolderScope>(platform::ToWinPath(dir->Str()) + "\\");
        textures = std::make_unique<CTextureManager>();
        textures->Init("Textures");  // no table: the loader thread serves the local records
        g_pTextureManager = textures.get();
        models = std::make_unique<CModelManager>();
        models->Init();
        models->Init("Models");
        CModelManager::SetModelLoader(LoadComplexObject);
        g_pModelManager = models.get();
    }
    void TearDown() override {
        g_pModelManager = nullptr;
        models.reset();
        g_pTextureManager = nullptr;
        textures.reset();
        base.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        stage.End();
    }
    // Local records loaded at once, so the first frame has them.
    void AddTexture(const char* id, const char* file) {
        SNameID name(id);
        ASSERT_TRUE(textures->AddRecord(name, true));
        STextureRecord* r = textures->GetRecord(name.iID);
        ASSERT_NE(r, nullptr) << id;
        std::snprintf(r->szFileName, sizeof(r->szFileName), "Data\\Textures\\sky\\%s", file);
        r->iLOD = 1;
        r->iTextureType = 2;
        ASSERT_NE(textures->GetResourceForce(name.iID), nullptr) << id;
    }
    // The sample location's sky: its textures and horizon model as local records, the
    // environment loaded from the location and its sky built.
    void LoadSampleSky(CLocation& loc, CEnvironment& env) {
        // Every texture the builder wrote (the bands of the weathers' sky colours among them).
        for (const auto& e : std::filesystem::directory_iterator(dir->Path() / "Data" / "Textures" / "sky")) {
            const std::string file = e.path().filename().string();
            std::string id = "TEX_" + e.path().stem().string();
            for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            AddTexture(id.c_str(), file.c_str());
        }
        AddModel("MOD_HOR_TRACK02", "hor_track02.mod");
        ASSERT_TRUE(loc.LoadLocation((platform::ToWinPath(dir->Str()) + "\\" + sampleloc::kWinPath).c_str()));
        env.Load(loc.GetEnvironmentData(), loc.GetHorizonModel());
        env.SetVisibleRadius(256);
        env.BuildSky();
    }
    void AddModel(const char* id, const char* file) {
        SNameID name(id);
        ASSERT_TRUE(models->AddRecord(name, true));
        std::snprintf(models->GetRecord(name.iID)->szFileName, 260, "Data\\Models\\%s", file);
        ASSERT_NE(models->GetModelForce(name), nullptr) << id;
    }
    // Above the sample ground, a little up from level, towards the north-east.
    static void LookOverTheValley() {
        SetViewFOV(g_RenderCamera, 70.0f);
        D3DXVECTOR3 look(0.35f, 0.9f, 0.12f);
        D3DXVec3Normalize(&look, &look);
        g_RenderCamera.SetDirection(look);
        g_RenderCamera.SetPosition(D3DXVECTOR3(1200, 1200, 120));
        g_RenderCamera.Apply(true);
    }
    std::vector<DWORD> Draw(CEnvironment& env, const char* bmp) {
        IDirect3DDevice8* d = graph.m_lpDevice;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, env.m_uClearColor, 1.0f, 0);
        d->BeginScene();
        env.RenderEnv();
        env.RenderFX(false);
        d->EndScene();
        const std::vector<DWORD> px = stage.BackBuffer(0xFFFFFFFFu);
        std::vector<DWORD> bottomUp(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y) std::memcpy(&bottomUp[y * kWidth], &px[(kHeight - 1 - y) * kWidth], kWidth * 4);
        WriteBmpFile((testsupport::BinaryDir() / bmp).string().c_str(), kWidth, kHeight, bottomUp.data(), 4);
        return px;
    }
    static double dayTopR(const std::vector<DWORD>& px) { return Mean(px, 0, kHeight / 3).r; }
    static SMean Mean(const std::vector<DWORD>& px, int y0, int y1) {
        SMean m;
        double n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const DWORD c = px[y * kWidth + x];
                m.r += (c >> 16) & 0xFF, m.g += (c >> 8) & 0xFF, m.b += c & 0xFF, n += 1;
            }
        m.r /= n, m.g /= n, m.b /= n;
        return m;
    }
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<CModelManager> models;
};

TEST_F(SkyImage, NoonAndTenAtNight) {
    CLocation loc;
    CEnvironment env;
    ASSERT_NO_FATAL_FAILURE(LoadSampleSky(loc, env));
    ASSERT_NE(env.GetHorizont(), nullptr);
    CRenderCamera saved = g_RenderCamera;
    LookOverTheValley();

    env.SetWeatherByName("CLEAR");
    env.SetTime(12.0f);
    env.Run(0.0f);
    const std::vector<DWORD> noon = Draw(env, "sky_noon.bmp");
    // Late afternoon, looking at the sun: the sprite, the band's glow around it and the glare.
    env.SetTime(17.5f);
    env.Run(0.0f);
    D3DXVECTOR3 towards(env.m_vSun.x, env.m_vSun.y, 0.1f);
    D3DXVec3Normalize(&towards, &towards);
    g_RenderCamera.SetDirection(towards);
    g_RenderCamera.SetPosition(D3DXVECTOR3(1200, 1200, 120));
    g_RenderCamera.Apply(true);
    env.m_fGlare = 0.6f;
    const std::vector<DWORD> evening = Draw(env, "sky_1730.bmp");
    EXPECT_GT(Mean(evening, 0, kHeight / 3).r, dayTopR(noon)) << "the sun and its glare brighten the view";
    LookOverTheValley();
    env.SetTime(22.0f);
    env.m_fMoonHour = 10.0f;
    env.SetWeatherByName("NIGHT");
    env.SetTime(22.0f);
    env.Run(0.0f);
    const std::vector<DWORD> night = Draw(env, "sky_2200.bmp");
    g_RenderCamera = saved;

    const SMean dayTop = Mean(noon, 0, kHeight / 3), nightTop = Mean(night, 0, kHeight / 3);
    EXPECT_GT(dayTop.b, dayTop.r) << "a day sky is blue";
    EXPECT_GT(dayTop.r + dayTop.g + dayTop.b, 2 * (nightTop.r + nightTop.g + nightTop.b)) << "the night is darker";
    // Clouds, band and horizon make the day picture vary; a flat clear colour would not.
    int distinct = 0;
    for (int y = 0; y < kHeight; y += 8) distinct += noon[y * kWidth + kWidth / 2] != noon[(y + 8) % kHeight * kWidth + kWidth / 2];
    EXPECT_GT(distinct, 10);
}

// The band stands in front of the clear colour, which shows above its top edge: in every sample
// weather, at noon, in the evening and at night, the band's top row is the clear colour, so
// nothing marks the edge (the race's shots once had a grey strip along their top). Looking up,
// the centre column of the band alone (the layers after it left out) changes by a few steps
// from row to row down to the horizon.
TEST_F(SkyImage, TheBandMeetsTheClearColourWithoutAnEdge) {
    CLocation loc;
    CEnvironment env;
    ASSERT_NO_FATAL_FAILURE(LoadSampleSky(loc, env));
    const CRenderCamera saved = g_RenderCamera;
    SetViewFOV(g_RenderCamera, 70.0f);
    D3DXVECTOR3 look(0.0f, 1.0f, 0.55f);  // 29 degrees up: the band's top edge near the middle
    D3DXVec3Normalize(&look, &look);
    g_RenderCamera.SetDirection(look);
    g_RenderCamera.SetPosition(D3DXVECTOR3(1200, 1200, 120));
    g_RenderCamera.Apply(true);
    std::vector<DWORD> band;
    env.m_LayerHook = [&](int layer) {
        if (layer == CEnvironment::kLayerBand) band = stage.BackBuffer(0xFFFFFFFFu);
    };
    struct SCase {
        const char* weather;
        float hour;
    } const cases[] = {{"CLEAR", 12.0f}, {"CLEAR", 17.5f}, {"RAIN", 9.0f}, {"SNOW", 15.0f}, {"NIGHT", 22.0f}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weather << " " << c.hour);
        env.SetWeatherByName(c.weather);
        env.SetTime(c.hour);
        env.Run(0.0f);
        band.clear();
        Draw(env, "sky_band.bmp");
        ASSERT_EQ(band.size(), static_cast<std::size_t>(kWidth * kHeight));
        const DWORD clear = env.m_uClearColor & 0xFFFFFFu;
        EXPECT_EQ(band[kWidth / 2] & 0xFFFFFFu, clear) << "the top row is above the band";
        int worst = 0, at = -1;
        for (int y = 1; y < kHeight * 3 / 4; ++y) {
            const DWORD a = band[(y - 1) * kWidth + kWidth / 2], b = band[y * kWidth + kWidth / 2];
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
                if (d > worst) worst = d, at = y;
            }
        }
        EXPECT_LE(worst, 4) << "a step at row " << at;
    }
    env.m_LayerHook = nullptr;
    g_RenderCamera = saved;
}

// The race widens its view to FOV2 (130 degrees) with speed, and the menus' cameras go past
// 105: the band reaches across the whole width of such a view, so no column of the sky near the
// horizon shows the bare clear colour (a hard vertical edge in the sky at both sides, once).
TEST_F(SkyImage, TheBandSpansTheWidestView) {
    CLocation loc;
    CEnvironment env;
    ASSERT_NO_FATAL_FAILURE(LoadSampleSky(loc, env));
    const CRenderCamera saved = g_RenderCamera;
    std::vector<DWORD> band;
    env.m_LayerHook = [&](int layer) {
        if (layer == CEnvironment::kLayerBand) band = stage.BackBuffer(0xFFFFFFFFu);
    };
    env.SetWeatherByName("CLEAR");
    env.SetTime(12.0f);
    env.Run(0.0f);
    for (float fov : {100.0f, 130.0f}) {
        SCOPED_TRACE(testing::Message() << "FOV " << fov);
        SetViewFOV(g_RenderCamera, fov);
        g_RenderCamera.SetDirection(D3DXVECTOR3(0.6f, 0.8f, 0.0f));
        g_RenderCamera.SetPosition(D3DXVECTOR3(1200, 1200, 120));
        g_RenderCamera.Apply(true);
        band.clear();
        Draw(env, "sky_band_wide.bmp");
        ASSERT_EQ(band.size(), static_cast<std::size_t>(kWidth * kHeight));
        const DWORD clear = env.m_uClearColor & 0xFFFFFFu;
        // Rows a little above the horizon, which lies across the middle of a level view.
        for (int y : {kHeight / 2 - 12, kHeight / 2 - 4}) {
            int bare = 0, first = -1;
            for (int x = 0; x < kWidth; ++x)
                if ((band[y * kWidth + x] & 0xFFFFFFu) == clear && bare++ == 0) first = x;
            EXPECT_EQ(bare, 0) << "row " << y << ", first bare column " << first;
        }
    }
    env.m_LayerHook = nullptr;
    g_RenderCamera = saved;
}

// Over the ground the race draws the sky last, where the stencil is still 0, the horizon first
// marking its pixels so the layers skip them: the same picture as the horizon drawn last, in a
// plain day, during a weather change (each cloud layer drawn twice) and with the sun in view.
TEST_F(SkyImage, TheHorizonDrawnFirstOverTheGroundChangesNoPixel) {
    if (!graph.m_bDepthHasStencil) GTEST_SKIP() << "no stencil";
    CLocation loc;
    CEnvironment env;
    ASSERT_NO_FATAL_FAILURE(LoadSampleSky(loc, env));
    const CRenderCamera saved = g_RenderCamera;
    SetViewFOV(g_RenderCamera, 70.0f);
    IDirect3DDevice8* d = graph.m_lpDevice;
    // The sky as the race draws it over the ground, here over an empty one.
    auto picture = [&](bool horizonFirst) {
        env.m_bHorizonFirst = horizonFirst;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, env.m_uClearColor, 1.0f, 0);
        d->BeginScene();
        d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        d->SetRenderState(D3DRS_STENCILREF, 0);
        d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
        d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
        env.RenderEnv(true);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        d->EndScene();
        return stage.BackBuffer(0xFFFFFFFFu);
    };
    struct SCase {
        const char* name;
        float hour;
        bool change;
        D3DXVECTOR3 look;
    };
    const SCase cases[] = {{"noon", 12.0f, false, {0.35f, 0.9f, 0.12f}},
                           {"weather change", 12.0f, true, {0.35f, 0.9f, 0.12f}},
                           {"towards the evening sun", 17.5f, false, {0, 0, 0}}};
    env.SetWeatherByName("CLEAR");
    for (const SCase& c : cases) {
        env.SetTime(c.hour);
        env.Run(0.0f);
        if (c.change) {
            ASSERT_GT(env.GetWeatherCount(), 1);
            env.SetWeather(1, false);
            env.Run(0.0f);
        }
        D3DXVECTOR3 look = c.look;
        if (look.x == 0 && look.y == 0) look = D3DXVECTOR3(env.m_vSun.x, env.m_vSun.y, 0.1f);
        D3DXVec3Normalize(&look, &look);
        g_RenderCamera.SetDirection(look);
        g_RenderCamera.SetPosition(D3DXVECTOR3(1200, 1200, 120));
        g_RenderCamera.Apply(true);
        const std::vector<DWORD> last = picture(false), first = picture(true);
        int differ = 0;
        for (std::size_t i = 0; i < first.size(); ++i) differ += first[i] != last[i];
        EXPECT_EQ(differ, 0) << c.name;
        // Over a clear (the water's reflection) the horizon comes last with the depth test on:
        // no layer before it writes depth, so none cuts a hole into it.
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, env.m_uClearColor, 1.0f, 0);
        d->BeginScene();
        env.RenderEnv();
        d->EndScene();
        const std::vector<DWORD> overClear = stage.BackBuffer(0xFFFFFFFFu);
        differ = 0;
        for (std::size_t i = 0; i < first.size(); ++i) differ += (first[i] & 0xFFFFFFu) != (overClear[i] & 0xFFFFFFu);
        EXPECT_EQ(differ, 0) << c.name;
        // The horizon lights itself with its own material, whatever the pass before it left
        // (here one a glider leaves).
        D3DMATERIAL8 left{};
        left.Diffuse = D3DCOLORVALUE{0.5f, 0.45f, 0.25f, 1};
        left.Emissive = D3DCOLORVALUE{1, 0.9f, 0.5f, 1};
        d->SetMaterial(&left);
        EXPECT_EQ(picture(true), first) << c.name;
        // The horizon stands in the view: the check would pass without it.
        env.m_bHorizonEnabled = false;
        EXPECT_NE(picture(true), first) << c.name;
        env.m_bHorizonEnabled = true;
    }
    g_RenderCamera = saved;
}

// A weather's cloud pass whose factor truncates to 0 (either end of a change) would leave every
// pixel as it was: it is not drawn, and the sky is the one the other weather alone gives.
TEST_F(SkyImage, ACloudPassAtFactorZeroIsLeftOut) {
    CLocation loc;
    CEnvironment env;
    ASSERT_NO_FATAL_FAILURE(LoadSampleSky(loc, env));
    ASSERT_GT(env.GetWeatherCount(), 1);
    const CRenderCamera saved = g_RenderCamera;
    LookOverTheValley();
    env.SetWeatherByName("CLEAR");
    env.SetTime(12.0f);
    env.Run(0.0f);
    IDirect3DDevice8* d = graph.m_lpDevice;
    int draws = 0;
    auto picture = [&] {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, env.m_uClearColor, 1.0f, 0);
        d->BeginScene();
        const int first = GetDeviceStats(d).iDrawCalls;
        env.RenderEnv();
        draws = GetDeviceStats(d).iDrawCalls - first;
        d->EndScene();
        return stage.BackBuffer(0xFFFFFFFFu);
    };
    const std::vector<DWORD> alone = picture();
    const int aloneDraws = draws;
    // The next weather's layers scrolled apart from the current ones, so that its clouds show
    // elsewhere.
    env.m_iNext = env.m_iCurrent == 0 ? 1 : 0;
    for (int m = 2; m < 4; ++m) env.m_CloudMatrix[m]._31 += 0.37f, env.m_CloudMatrix[m]._32 += 0.21f;
    env.m_bChange = true;
    struct SCase {
        float weight;
        int extraDraws;
        bool sameAsAlone;
    };
    // Midway both clouds' passes draw, and both suns (each blended over the sky); each layer's
    // two passes are one where they merge.
    const bool merges = g_pTexShaderManager->m_Kinds[SHADER_SKYLAYER_PAIR].iPassCount > 0;
    for (const SCase& c : {SCase{0.0f, 0, true}, SCase{0.003f, 0, false}, SCase{0.5f, 3, false}, SCase{1.0f, 0, false}}) {
        env.m_fChangeWeight = c.weight;
        for (bool merge : {false, true}) {
            env.m_bMergeCloudPasses = merge;
            const std::vector<DWORD> px = picture();
            EXPECT_EQ(draws, aloneDraws + c.extraDraws - (merge && merges && c.extraDraws > 0 ? 2 : 0)) << c.weight << " " << merge;
            EXPECT_EQ(px == alone, c.sameAsAlone) << c.weight << " " << merge;
        }
    }
    env.m_bChange = false;
    g_RenderCamera = saved;
}

// During a weather change each cloud layer's two weathers are one pass: the picture stays that
// of the two passes blended in turn (within a few levels of rounding), over the clear sky and
// over the horizon's stencil alike, at either end of the change and midway.
TEST_F(SkyImage, BothWeathersCloudsInOnePassKeepTheTwoPassesPicture) {
    CLocation loc;
    CEnvironment env;
    ASSERT_NO_FATAL_FAILURE(LoadSampleSky(loc, env));
    ASSERT_GT(env.GetWeatherCount(), 1);
    if (g_pTexShaderManager->m_Kinds[SHADER_SKYLAYER_PAIR].iPassCount == 0) GTEST_SKIP() << "no pixel programs";
    const CRenderCamera saved = g_RenderCamera;
    SetViewFOV(g_RenderCamera, 70.0f);
    D3DXVECTOR3 look(0.35f, 0.9f, 0.35f);  // up into the clouds
    D3DXVec3Normalize(&look, &look);
    g_RenderCamera.SetDirection(look);
    g_RenderCamera.SetPosition(D3DXVECTOR3(1200, 1200, 120));
    g_RenderCamera.Apply(true);
    env.SetWeatherByName("CLEAR");
    env.SetTime(12.0f);
    env.Run(0.0f);
    IDirect3DDevice8* d = graph.m_lpDevice;
    auto picture = [&](bool merge, bool overGround) {
        env.m_bMergeCloudPasses = merge;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (graph.m_bDepthHasStencil ? D3DCLEAR_STENCIL : 0),
                 env.m_uClearColor, 1.0f, 0);
        d->BeginScene();
        if (overGround) {
            d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
            d->SetRenderState(D3DRS_STENCILREF, 0);
            d->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
        }
        env.RenderEnv(overGround);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        d->EndScene();
        return stage.BackBuffer(0xFFFFFFFFu);
    };
    const std::vector<DWORD> clear = picture(true, false);
    // The next weather's layers scrolled apart from the current ones, so that their clouds lie
    // over each other only in part.
    env.m_iNext = env.m_iCurrent == 0 ? 1 : 0;
    for (int m = 2; m < 4; ++m) env.m_CloudMatrix[m]._31 += 0.37f, env.m_CloudMatrix[m]._32 += 0.21f;
    env.m_bChange = true;
    for (float weight : {0.02f, 0.5f, 0.9f}) {
        env.m_fChangeWeight = weight;
        for (bool overGround : {false, true}) {
            if (overGround && !graph.m_bDepthHasStencil) continue;
            SCOPED_TRACE(testing::Message() << "weight " << weight << (overGround ? " over the ground" : ""));
            const std::vector<DWORD> two = picture(false, overGround), one = picture(true, overGround);
            ASSERT_EQ(one.size(), two.size());
            double sum = 0;
            int worst = 0, changed = 0;
            for (std::size_t i = 0; i < one.size(); ++i) {
                int pixelWorst = 0;
                for (int shift : {0, 8, 16}) {
                    const int a = static_cast<int>((one[i] >> shift) & 0xFF), b = static_cast<int>((two[i] >> shift) & 0xFF);
                    sum += std::abs(a - b);
                    pixelWorst = std::max(pixelWorst, std::abs(a - b));
                }
                worst = std::max(worst, pixelWorst);
                changed += (two[i] & 0xFFFFFFu) != (clear[i] & 0xFFFFFFu);
            }
            EXPECT_LE(sum / (3.0 * static_cast<double>(one.size())), 0.5);
            EXPECT_LE(worst, 6);
            // The next weather's clouds are in both: the change is seen.
            EXPECT_GT(changed, static_cast<int>(one.size() / 20));
        }
    }
    env.m_bChange = false;
    env.m_bMergeCloudPasses = true;
    g_RenderCamera = saved;
}

}  // namespace
