// The post chain on the GL device over a synthetic scene in T1 (a colour gradient, or bands),
// probed against an independent computation of the quads, samplers and blend formulas: the
// composite resamples T2 to the screen at ScreenAA 0, 4 and 8, each motion blur layer lays the
// scene, enlarged about the centre, over T2 with its level times the blur mask's alpha, and the
// heat haze moves the picture within its bump matrix's reach and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "engine/OptionsManager.h"
#include "graphics/Mesh.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleRenderer.h"

namespace {

constexpr int kW = 320, kH = 240;

// Red 40..200 along x and green 40..200 along y of whatever target is current, blue 128: an
// affine colour, so that the rasteriser and linear filtering reproduce it exactly.
float GradientRed(float u) { return 40.0f + 160.0f * u; }

// Bands: red 220 / 30 in columns of 32 texels, green 200 / 50 in rows of 24.
constexpr int kBandW = 32, kBandH = 24;
int BandRed(int x) { return (x / kBandW) % 2 ? 220 : 30; }
int BandGreen(int y) { return (y / kBandH) % 2 ? 200 : 50; }

class GradientView : public IRaceView {
public:
    void UpdateCamera() override {}
    int GetCameraMode() override { return mode; }
    D3DCOLOR GetClearColour() override { return 0xFF000000u; }
    void RenderEnv() override {
        IDirect3DDevice8* d = graph.m_lpDevice;
        IDirect3DSurface8* target = nullptr;
        D3DSURFACE_DESC desc{};
        d->GetRenderTarget(&target);
        target->GetDesc(&desc);
        target->Release();
        const float w = static_cast<float>(desc.Width), h = static_cast<float>(desc.Height);
        struct SVertex {
            float x, y, z, rhw;
            D3DCOLOR colour;
        };
        auto colour = [](float u, float v) {
            auto c = [](float x) { return static_cast<D3DCOLOR>(std::lround(x)); };
            return 0xFF000000u | c(GradientRed(u)) << 16 | c(GradientRed(v)) << 8 | 128u;
        };
        // Corners at the pixel edges: pixel x's centre (x) reads the colour at (x + 0.5) / w.
        const SVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, colour(0, 0)},
                              {w - 0.5f, -0.5f, 0.5f, 1, colour(1, 0)},
                              {-0.5f, h - 0.5f, 0.5f, 1, colour(0, 1)},
                              {w - 0.5f, h - 0.5f, 0.5f, 1, colour(1, 1)}};
        if (bands) {
            // One quad per cell of the bands' grid.
            SVertex cells[4];
            for (int y = 0; y < static_cast<int>(desc.Height); y += kBandH)
                for (int x = 0; x < static_cast<int>(desc.Width); x += kBandW) {
                    const D3DCOLOR c = 0xFF000080u | static_cast<D3DCOLOR>(BandRed(x)) << 16 | static_cast<D3DCOLOR>(BandGreen(y)) << 8;
                    const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + kBandW - 0.5f, y1 = y + kBandH - 0.5f;
                    cells[0] = {x0, y0, 0.5f, 1, c};
                    cells[1] = {x1, y0, 0.5f, 1, c};
                    cells[2] = {x0, y1, 0.5f, 1, c};
                    cells[3] = {x1, y1, 0.5f, 1, c};
                    Draw(cells, sizeof(SVertex));
                }
        } else {
            Draw(v, sizeof(SVertex));
        }
    }
    void Draw(const void* quad, UINT stride) {
        IDirect3DDevice8* d = graph.m_lpDevice;
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetPixelShader(0);
        d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, stride);
        // Drawn past the render-state kinds and the meshes: their caches forget what they set.
        g_pTexShaderManager->ResetStates();
        ClearStageTextureCache();
        Mesh::ClearLastMesh();
    }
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
    bool GetPlayerMotion(D3DXVECTOR3& v, D3DXVECTOR3& axis) override {
        v = D3DXVECTOR3(0, speed, 0);
        axis = D3DXVECTOR3(0, 1, 0);
        return true;
    }
    int mode = 3;
    float speed = 0.0f;
    bool bands = false;
};

int Channel(DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

class PostChainGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kW, kH); !why.empty()) GTEST_SKIP() << why;
        if (graph.m_iScreenWidth != kW || graph.m_iScreenHeight != kH) GTEST_SKIP() << "screen not 320 x 240";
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
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        effects = std::make_unique<CEffectRenderManager>();
        renderer.SetEffectManager(effects.get());
    }
    void TearDown() override {
        renderer.SetEffectManager(nullptr);
        effects.reset();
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
        stage.End();
    }
    std::vector<DWORD> Frame(GradientView& view, int blur, int screenAA, const std::function<void()>& before = {}) {
        g_OptionsManager.SetInt("Bloom", 0, "CONFIG");
        g_OptionsManager.SetInt("MotionBlur", blur, "CONFIG");
        g_OptionsManager.SetInt("HeatEffect", blur ? 0 : 1, "CONFIG");  // one effect on: the chain runs
        g_OptionsManager.SetInt("ScreenAA", screenAA, "CONFIG");
        for (const char* key : {"MotionBlurMultiplier", "MotionBlurMaxPixels", "MotionMinSpeed"})
            g_OptionsManager.SetInt(key, 0, "CONFIG");
        renderer.Init();
        SNameID mask("TEX_MISC_BLUR_MASK"), marevo("TEX_FX_MAREVO");
        textures->GetTexture(mask);
        textures->GetTexture(marevo);
        EXPECT_TRUE(textures->WaitLoad());
        if (before) before();
        renderer.SetRaceView(&view);
        graph.BeginScene();
        renderer.Render();
        graph.EndScene();
        return stage.BackBuffer();
    }

    testsupport::TempDir dir{"postchaingl"};
    std::unique_ptr<sampledata::CBaseFolderScope> base;
    CDataBaseBIN db;
    IDataBase* savedDB = nullptr;
    bool dbOpen = false;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CEffectRenderManager> effects;
    CRenderer renderer;
};

}  // namespace

// Whatever the target's size, the composite shows the gradient at the screen pixel's own
// place: a target made at the wrong size, drawn partly or flipped moves the probes.
TEST_F(PostChainGL, CompositeResamplesTheSceneAtEveryScale) {
    GradientView view;
    for (int aa : {0, 4, 8}) {
        SCOPED_TRACE(aa);
        const std::vector<DWORD> px = Frame(view, 0, aa);
        ASSERT_TRUE(effects->ScreenTargetsReady());
        EXPECT_EQ(effects->m_Screen.iWidth, static_cast<int>(kW * CEffectRenderManager::ScreenScale(aa)));
        for (int y : {2, kH / 3, kH - 3})
            for (int x : {2, kW / 2, kW - 3}) {
                const DWORD p = px[static_cast<std::size_t>(y) * kW + x];
                EXPECT_NEAR(Channel(p, 16), GradientRed((x + 0.5f) / kW), 3) << x << "," << y;
                EXPECT_NEAR(Channel(p, 8), GradientRed((y + 0.5f) / kH), 3) << x << "," << y;
                EXPECT_NEAR(Channel(p, 0), 128, 3) << x << "," << y;
            }
    }
}

// The three layers at 90 units of blur (offsets 2.25, 4.5 and 6.75 pixels, below the 8-pixel cap) over
// the bands, computed here from the layer rectangles, the quads' texture coordinates, the level
// alphas and the sample mask, blended one after another in 8 bits. Probes whose sample falls
// between two bands (where filtering mixes them) are left out.
TEST_F(PostChainGL, MotionBlurLayersMatchTheirFormula) {
    GradientView view;
    view.bands = true;
    view.mode = 0;
    view.speed = 260.0f;
    const std::vector<DWORD> px = Frame(view, 1, 4);
    ASSERT_TRUE(effects->ScreenTargetsReady());
    // The band of a sample at texel position t (texel k's centre at k), or -1 between two.
    auto band = [](float t, int limit, int (*of)(int)) {
        const int k = static_cast<int>(std::floor(t));
        const int a = std::clamp(k, 0, limit - 1), b = std::clamp(k + 1, 0, limit - 1);
        return of(a) == of(b) ? of(a) : -1;
    };
    // A probe next to a band edge of its own is left out too: the copy and the composite
    // sample texel centres, where the rasteriser's last bit of precision mixes in a neighbour.
    auto inside = [](int p, int size) { return p % size != 0 && p % size != size - 1; };
    int probed = 0, changed = 0, wrong = 0;
    std::string first;
    for (int y = 3; y < kH - 3; y += 3)
        for (int x = 3; x < kW - 3; ++x) {
            if (!inside(x, kBandW) || !inside(y, kBandH)) continue;
            float red = static_cast<float>(BandRed(x)), green = static_cast<float>(BandGreen(y));
            bool clear = true;
            for (int a = 0; a < 3 && clear; ++a) {
                const float offset = static_cast<float>(a + 1) * 0.5f * 90.0f * 0.05f;
                const int i = static_cast<int>(offset), j = static_cast<int>(2.0f * offset);
                const float u = (x + i + 0.5f) / static_cast<float>(kW + j), v = (y + i + 0.5f) / static_cast<float>(kH + j);
                const int r = band(u * kW - 0.5f, kW, BandRed), g = band(v * kH - 0.5f, kH, BandGreen);
                if (r < 0 || g < 0) clear = false;
                const float level = std::trunc((0.5f - 0.15f * a) * 255.0f) / 255.0f;
                const float alpha = level * static_cast<float>(sampledata::BlurMaskAlpha(u, v)) / 255.0f;
                red = std::round(static_cast<float>(r) * alpha + red * (1.0f - alpha));
                green = std::round(static_cast<float>(g) * alpha + green * (1.0f - alpha));
            }
            if (!clear) continue;
            ++probed;
            const DWORD p = px[static_cast<std::size_t>(y) * kW + x];
            if (std::abs(Channel(p, 16) - red) > 3 || std::abs(Channel(p, 8) - green) > 3) {
                if (wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(Channel(p, 16)) + " " +
                            std::to_string(Channel(p, 8)) + " expected " + std::to_string(red) + " " + std::to_string(green);
            }
            if (std::fabs(red - static_cast<float>(BandRed(x))) > 10.0f || std::fabs(green - static_cast<float>(BandGreen(y))) > 10.0f)
                ++changed;
        }
    EXPECT_EQ(wrong, 0) << "first: " << first;
    EXPECT_GT(probed, 10000);
    EXPECT_GT(changed, 500) << "the probes see the blur";
}

// The layers drawn through the rectangles around the mask's clear middle give the bytes of the
// whole layers, in more draws.
TEST_F(PostChainGL, MotionBlurLeavesOutTheClearMiddleByteForByte) {
    GradientView view;
    view.bands = true;
    view.mode = 0;
    view.speed = 260.0f;
    std::vector<DWORD> pictures[2];
    int draws[2] = {};
    for (int hole = 0; hole < 2; ++hole) {
        renderer.m_bBlurMaskHole = hole != 0;
        graph.m_iFrameDraws = 0;
        pictures[hole] = Frame(view, 1, 4);
        draws[hole] = graph.m_iFrameDraws;
    }
    ASSERT_TRUE(effects->ScreenTargetsReady());
    EXPECT_GT(draws[1], draws[0]) << "the layers went through the rectangles";
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    std::size_t differ = 0, first = 0;
    for (std::size_t i = pictures[0].size(); i-- > 0;)
        if (pictures[0][i] != pictures[1][i]) ++differ, first = i;
    EXPECT_EQ(differ, 0u) << "first at " << first % kW << "," << first / kW;
}

// A heat source in front of the camera over the gradient: inside its quad each pixel shows the
// sampled copy moved by at most the bump matrix's reach (strength 10: 0.2 of the screen),
// blended at 0.4 over the pixel itself, so every channel stays between the gradient's values
// that far to either side; outside the quad the picture is the gradient; and the haze moves
// many pixels visibly.
TEST_F(PostChainGL, HeatHazeMovesThePictureWithinItsReach) {
    GradientView view;
    const std::vector<DWORD> px = Frame(view, 0, 4, [&] {
        g_RenderCamera.SetDirection(D3DXVECTOR3(0, 1, 0));
        g_RenderCamera.SetPosition(D3DXVECTOR3(0, 0, 0));
        g_RenderCamera.Apply(true);
        ASSERT_TRUE(effects->AddHeatSource(D3DXVECTOR3(0, 200, 0), 40.0f, 10.0f, 1.0f));
    });
    const float reachX = 0.2f * kW, reachY = 0.2f * kH;
    int wrong = 0, moved = 0;
    std::string first;
    for (int y = 2; y < kH - 2; ++y)
        for (int x = 2; x < kW - 2; ++x) {
            const DWORD p = px[static_cast<std::size_t>(y) * kW + x];
            const float red = GradientRed((x + 0.5f) / kW), green = GradientRed((y + 0.5f) / kH);
            // The quad covers the middle of the picture (about x 116..204, y 73..167).
            const bool far = x < 90 || x > 230 || y < 50 || y > 190;
            const float sx = far ? 0.0f : reachX, sy = far ? 0.0f : reachY;
            const float r0 = GradientRed(std::max(0.0f, x + 0.5f - sx) / kW), r1 = GradientRed(std::min<float>(kW, x + 0.5f + sx) / kW);
            const float g0 = GradientRed(std::max(0.0f, y + 0.5f - sy) / kH), g1 = GradientRed(std::min<float>(kH, y + 0.5f + sy) / kH);
            const int r = Channel(p, 16), g = Channel(p, 8);
            if (r < r0 - 3 || r > r1 + 3 || g < g0 - 3 || g > g1 + 3 || std::abs(Channel(p, 0) - 128) > 3) {
                if (wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(r) + " " + std::to_string(g);
            }
            if (std::fabs(r - red) > 4.0f || std::fabs(g - green) > 4.0f) ++moved;
        }
    EXPECT_EQ(wrong, 0) << "first: " << first;
    EXPECT_GT(moved, 200) << "the haze moves the picture";
}

// The haze samples a copy of the picture only for a frame with something queued for it: a
// frame with heat on and no entries (most race frames) copies once less, and looks the same.
TEST_F(PostChainGL, HeatHazeCopiesThePictureOnlyWithEntriesQueued) {
    GradientView view;
    int copies[2] = {};
    std::vector<DWORD> pictures[2];
    for (int queued = 0; queued < 2; ++queued) {
        int before = 0;
        pictures[queued] = Frame(view, 0, 4, [&] {
            g_RenderCamera.SetDirection(D3DXVECTOR3(0, 1, 0));
            g_RenderCamera.SetPosition(D3DXVECTOR3(0, 0, 0));
            g_RenderCamera.Apply(true);
            // Behind the camera: queued, drawn nowhere on the picture.
            if (queued) {
                ASSERT_TRUE(effects->AddHeatSource(D3DXVECTOR3(0, -200, 0), 40.0f, 10.0f, 1.0f));
            }
            before = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iGpuCopies;
        });
        copies[queued] = platform::d3d8::GetDeviceStats(graph.m_lpDevice).iGpuCopies - before;
    }
    EXPECT_EQ(copies[1], copies[0] + 1);
    EXPECT_EQ(pictures[0], pictures[1]);
}
