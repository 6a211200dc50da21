// The post chain on the GL device: the scene drawn into T1, copied into T2 and composed into
// the back buffer gives the scene's colour at every ScreenAA scale, X8 targets compose with
// alpha 1, and bloom only adds light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/OptionsManager.h"
#include "graphics/TexShaderManager.h"
#include "presentation/RaceView.h"
#include "presentation/Renderer.h"
#include "resources/ModelManager.h"
#include "scene/EffectRenderManager.h"
#include "graphics/Graphic.h"
#include "graphics/Mesh.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"

namespace {

constexpr int kRendererW = 320, kRendererH = 240;

// A scene of one colour: only the clear draws.
class FlatView : public IRaceView {
public:
    explicit FlatView(D3DCOLOR c) : colour(c) {}
    void UpdateCamera() override {}
    int GetCameraMode() override { return mode; }
    D3DCOLOR GetClearColour() override { return colour; }
    void RenderEnv() override {}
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
    D3DCOLOR colour;
    int mode = 3;  // a camera away from the glider: no blur
    float speed = 0.0f;
};

int RendererChannel(DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

class RendererGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kRendererW, kRendererH); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(CreateTexShaderManager());
        models = std::make_unique<CModelManager>();
        models->Init();
        g_pModelManager = models.get();
        g_OptionsManager.SetIniPath((dir.Path() / "cfg.ini").string().c_str());
        effects = std::make_unique<CEffectRenderManager>();
        renderer.SetEffectManager(effects.get());
    }
    void TearDown() override {
        renderer.SetEffectManager(nullptr);
        effects.reset();
        g_pModelManager = nullptr;
        models.reset();
        DestroyTexShaderManager();
        ClearStageTextureCache();
        stage.End();
    }
    std::vector<DWORD> Frame(D3DCOLOR colour, int bloom, int heat, int screenAA, int blur = 0) {
        g_OptionsManager.SetInt("Bloom", bloom, "CONFIG");
        g_OptionsManager.SetInt("MotionBlur", blur, "CONFIG");
        g_OptionsManager.SetInt("HeatEffect", heat, "CONFIG");
        g_OptionsManager.SetInt("ScreenAA", screenAA, "CONFIG");
        renderer.Init();
        FlatView view(colour);
        // The blur's layers drawn: seen from the glider, fast.
        if (blur) view.mode = 0, view.speed = 300.0f;
        renderer.SetRaceView(&view);
        graph.BeginScene();
        renderer.Render();
        graph.EndScene();
        return stage.BackBuffer();
    }
    testsupport::TempDir dir{"renderergl"};
    std::unique_ptr<CModelManager> models;
    std::unique_ptr<CEffectRenderManager> effects;
    CRenderer renderer;
};

TEST_F(RendererGL, CopyAndCompositeKeepTheSceneAtEveryScale) {
    const D3DCOLOR colour = 0xFF3A7FC4u;
    for (int aa : {0, 4, 8}) {
        SCOPED_TRACE(aa);
        const std::vector<DWORD> px = Frame(colour, 0, 1, aa);
        ASSERT_TRUE(effects->ScreenTargetsReady());
        for (int y : {1, kRendererH / 2, kRendererH - 2})
            for (int x : {1, kRendererW / 2, kRendererW - 2}) {
                const DWORD p = px[static_cast<std::size_t>(y) * kRendererW + x];
                for (int s : {0, 8, 16}) EXPECT_NEAR(RendererChannel(p, s), RendererChannel(colour, s), 3) << x << "," << y;
            }
    }
}

// The composite leaves the back buffer's colour uncleared: every pixel of what the last frame
// left there must be written over, copied at ScreenAA 4 or drawn at the other scales, composed
// from T1, from T2 (heat) or laid straight over the picture (the blur alone at ScreenAA 4).
TEST_F(RendererGL, TheCompositeCoversTheLastFrame) {
    const D3DCOLOR colour = 0xFF5AC43Fu, stale = 0xFFF010E0u;
    for (int aa : {4, 0, 8})
        for (auto [heat, blur] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            SCOPED_TRACE(testing::Message() << "ScreenAA " << aa << " heat " << heat << " blur " << blur);
            graph.BeginScene();
            graph.m_lpDevice->Clear(0, nullptr, D3DCLEAR_TARGET, stale, 1.0f, 0);
            graph.EndScene();
            const std::vector<DWORD> px = Frame(colour, 0, heat, aa, blur);
            ASSERT_TRUE(effects->ScreenTargetsReady());
            ASSERT_EQ(px.size(), static_cast<std::size_t>(kRendererW) * kRendererH);
            int wrong = 0;
            for (std::size_t i = 0; i < px.size(); ++i) {
                bool same = true;
                for (int s : {0, 8, 16}) same = same && std::abs(RendererChannel(px[i], s) - RendererChannel(colour, s)) <= 3;
                if (!same && wrong++ == 0)
                    ADD_FAILURE() << "pixel " << i % kRendererW << "," << i / kRendererW << " is " << std::hex << px[i];
            }
            EXPECT_EQ(wrong, 0);
        }
}

// A flat scene: the five-tap filter keeps 2 (c - 0.5), the blurs (weights summing to 1) keep a
// flat image, and the composite adds it with the X8 target's alpha of 1.
TEST_F(RendererGL, BloomAddsTheFilteredScene) {
    const D3DCOLOR colour = 0xFF9080A0u;
    const std::vector<DWORD> plain = Frame(colour, 0, 1, 4);
    const std::vector<DWORD> bloom = Frame(colour, 1, 0, 4);
    ASSERT_TRUE(effects->BloomTargetsReady());
    for (int y : {kRendererH / 4, kRendererH / 2, 3 * kRendererH / 4})
        for (int x : {kRendererW / 4, kRendererW / 2, 3 * kRendererW / 4}) {
            const std::size_t i = static_cast<std::size_t>(y) * kRendererW + x;
            for (int s : {0, 8, 16}) {
                const float c = static_cast<float>(RendererChannel(colour, s)) / 255.0f;
                const float glow = std::min(1.0f, std::max(0.0f, 2.0f * (c - 0.5f)));
                const int expect = std::min(255, RendererChannel(colour, s) + static_cast<int>(glow * 255.0f + 0.5f));
                EXPECT_NEAR(RendererChannel(bloom[i], s), expect, 3) << x << "," << y << " shift " << s;
                EXPECT_GE(RendererChannel(bloom[i], s), RendererChannel(plain[i], s));  // never darker
            }
        }
}

namespace {

// The ground an opaque quad on the left half, the sky a half-transparent quad over the whole
// screen, drawn as the environment draws it: no depth test.
class GroundAndSkyView : public FlatView {
public:
    explicit GroundAndSkyView(bool overGround) : FlatView(0xFF202040u), over(overGround) {}
    void RenderEnv() override { Quad(0.0f, static_cast<float>(kRendererW), 0x80E0C060u, true); }
    bool DrawsSkyOverGround() override { return over; }
    void RenderSkyOverGround() override { RenderEnv(); }
    void RenderTerrain() override { Quad(0.0f, kRendererW / 2.0f, 0xFF30A050u, false); }
    static void Quad(float x0, float x1, D3DCOLOR colour, bool sky) {
        IDirect3DDevice8* d = graph.m_lpDevice;
        struct SV {
            float x, y, z, rhw;
            D3DCOLOR c;
        };
        const float z = sky ? 0.9f : 0.5f;
        const SV v[4] = {{x0, 0, z, 1, colour}, {x1, 0, z, 1, colour}, {x0, kRendererH, z, 1, colour}, {x1, kRendererH, z, 1, colour}};
        d->SetTexture(0, nullptr);
        d->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ZENABLE, sky ? FALSE : TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, sky ? FALSE : TRUE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, sky ? TRUE : FALSE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SV));
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
    bool over;
};

}  // namespace

// The sky drawn after the ground on the pixels the ground left gives the picture of the sky
// drawn first: the ground's half keeps its own colour, the other half the sky over the clear.
TEST_F(RendererGL, SkyOverTheGroundGivesTheSkyFirstPicture) {
    if (!graph.m_bDepthHasStencil) GTEST_SKIP() << "no stencil";
    g_OptionsManager.SetInt("Bloom", 0, "CONFIG");
    g_OptionsManager.SetInt("MotionBlur", 0, "CONFIG");
    g_OptionsManager.SetInt("HeatEffect", 0, "CONFIG");
    renderer.Init();
    std::vector<DWORD> pictures[2];
    for (int over = 0; over < 2; ++over) {
        GroundAndSkyView view(over == 1);
        renderer.SetRaceView(&view);
        graph.BeginScene();
        renderer.Render();
        graph.EndScene();
        pictures[over] = stage.BackBuffer();
    }
    g_pTexShaderManager->ResetStates();
    ClearStageTextureCache();
    Mesh::ClearLastMesh();
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    EXPECT_TRUE(pictures[0] == pictures[1]);
    const std::vector<DWORD>& px = pictures[1];
    const DWORD ground = px[static_cast<std::size_t>(kRendererH / 2) * kRendererW + kRendererW / 4];
    const DWORD sky = px[static_cast<std::size_t>(kRendererH / 2) * kRendererW + 3 * kRendererW / 4];
    EXPECT_NEAR(RendererChannel(ground, 8), 0xA0, 2);
    EXPECT_NEAR(RendererChannel(sky, 16), (0xE0 + 0x20) / 2, 3);  // half the sky over the clear
}
