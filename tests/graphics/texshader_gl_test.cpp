// Render-state kinds drawn on OpenGL (Xvfb): the specular test, the blur programs, and a grid
// of all kinds written to kinds_grid.bmp in the build folder for a person to look at (kinds in
// rows of ten, kind 0 at the top left), sampled at pixels whose colour is known.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GraphicFixture.h"
#include "graphics/Mesh.h"
#include "graphics/ScreenShot.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "graphics/Graphic.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "scene/Smoke.h"
#include "support/GLStage.h"
#include "support/TestSupport.h"

using namespace platform::d3d8;

namespace {

constexpr int kCell = 64;
constexpr int kColumns = 10;
constexpr int kRows = (SHADER_COUNT + kColumns - 1) / kColumns;
constexpr int kWidth = kCell * kColumns;
constexpr int kHeight = kCell * kRows;
constexpr D3DCOLOR kBackground = 0xFF606060u;
constexpr D3DCOLOR kFactor = 0xC0FF8040u;
constexpr D3DCOLOR kVertexDiffuse = 0xFF40C080u;


struct SColour {
    int r, g, b;
};

SColour Unpack(DWORD c) { return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)}; }

class TexShaderGL : public ::testing::Test {
protected:
    testsupport::CGLStage stage;
    void SetUp() override {
        if (std::string why = stage.MakeBareDevice(kWidth, kHeight); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(graph.m_iScreenWidth, kWidth);
        manager = std::make_unique<TexShaderManager>();
    }
    void TearDown() override {
        manager.reset();
        meshes.clear();
        for (CTexture& t : textures) t.ReleaseTexture();
        if (graph.m_lpDevice)
            for (DWORD s = 0; s < 8; ++s) graph.m_lpDevice->SetTexture(s, nullptr);
        ClearStageTextureCache();
        stage.End();
    }

    // A texture whose texels come from f(x, y) as 0xAARRGGBB.
    template <class F>
    void MakeTexture(CTexture& t, int size, F f) {
        graph.CreateTexture(t, size, size, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
        ASSERT_TRUE(t.m_lpTexture);
        D3DLOCKED_RECT locked;
        t.m_lpTexture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                static_cast<DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x] = f(x, y);
        t.m_lpTexture->UnlockRect(0);
    }

    // A quad of +-0.8 at depth 1 facing the camera, in the layout fvf holds.
    Mesh* MakeQuad(DWORD fvf, DWORD diffuse = kVertexDiffuse) {
        auto* mesh = new Mesh(4, 1, fvf, 1, 6, 0);
        SMeshVertex v[4];
        std::memset(v, 0, sizeof(v));
        for (int i = 0; i < 4; ++i) {
            float u = static_cast<float>(i % 2), w = static_cast<float>(i / 2);
            v[i].position[0] = (u - 0.5f) * 1.6f;
            v[i].position[1] = (0.5f - w) * 1.6f;
            v[i].position[2] = 1.0f;
            v[i].normal[2] = -1.0f;
            v[i].diffuse = diffuse;
            v[i].specular = 0;
            v[i].tex0[0] = u;
            v[i].tex0[1] = w;
            v[i].tex1[0] = u * 2;
            v[i].tex1[1] = w * 2;
        }
        mesh->SetVertices(v);
        WORD idx[6] = {0, 1, 2, 2, 1, 3};
        mesh->Lock(false, true);
        std::memcpy(mesh->m_pIndexData, idx, sizeof(idx));
        mesh->Unlock(false, true);
        meshes.emplace_back(mesh);
        return mesh;
    }

    void SetScene() {
        IDirect3DDevice8* d = graph.m_lpDevice;
        D3DXMATRIX identity, projection;
        D3DXMatrixIdentity(&identity);
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 0.1f, 100.0f);
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTransform(D3DTS_VIEW, &identity);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        manager->SetShaderMatrices(identity, projection);
        const float c9[4] = {0.5f, 0.5f, 20.0f, 0.0f}, zero[4] = {0, 0, 0, 0};
        d->SetVertexShaderConstant(9, c9, 1);
        for (DWORD reg : {10u, 11u, 13u}) d->SetVertexShaderConstant(reg, zero, 1);
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {0.0f, 0.0f, 1.0f};
        light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        d->SetLight(0, &light);
        d->LightEnable(0, TRUE);
        D3DMATERIAL8 material{};
        material.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
        material.Specular = {0.25f, 0.25f, 0.25f, 1.0f};
        material.Power = 8.0f;
        d->SetMaterial(&material);
        // A distant viewer puts the same highlight everywhere: 0.25 on every lit kind that adds it.
        d->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
        d->SetRenderState(D3DRS_AMBIENT, 0);
        manager->SetTextureFactor(kFactor, 3);
    }

    // The back buffer as 0xRRGGBB words, top row first.
    std::vector<DWORD> Pixels() { return stage.BackBuffer(); }

    void DrawCell(int kind, int cell, Mesh* fixedMesh, Mesh* waterMesh, Mesh* hideMesh) {
        IDirect3DDevice8* d = graph.m_lpDevice;
        D3DVIEWPORT8 vp{static_cast<DWORD>((cell % kColumns) * kCell), static_cast<DWORD>((cell / kColumns) * kCell),
                        kCell, kCell, 0.0f, 1.0f};
        d->SetViewport(&vp);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        Mesh* mesh = fixedMesh;
        const SShaderKind& k = manager->m_Kinds[kind];
        if (k.pVertexShader == &manager->m_VertexShaders[kVSWater]) mesh = waterMesh;
        if (k.pVertexShader == &manager->m_VertexShaders[kVSMapHideColor]) mesh = hideMesh;
        // Kind 51 samples whatever stage 0 holds.
        if (kind == SHADER_MAPCOLORHIDE) d->SetTexture(0, textures[0].m_lpTexture), g_StageTextureCache[0] = &textures[0];
        manager->SetTextureFactor(kFactor, 3);  // as every caller of a factor kind does
        manager->RenderMesh(
            SShaderMesh{kind, mesh, {&textures[0], &textures[1], &textures[2], &textures[3], &textures[4]}});
    }

    std::unique_ptr<TexShaderManager> manager;
    std::vector<std::unique_ptr<Mesh>> meshes;
    CTexture textures[5];
};

}  // namespace

// The specular test on this device: per-vertex lighting with a local viewer puts a blue of
// about 79 at the centre, inside the window the test accepts.
TEST_F(TexShaderGL, SpecularTestPassesWithPerVertexLocalViewerLighting) {
    manager->GetCaps();
    EXPECT_TRUE(manager->m_bLightingTestPassed);
    D3DVIEWPORT8 vp{};
    graph.m_lpDevice->GetViewport(&vp);
    EXPECT_EQ(vp.Width, static_cast<DWORD>(kWidth)) << "the test leaves the whole screen as viewport";
}

// What the test expects of a device: lighting evaluated at the quad's corners (camera at the
// origin, quad at z 10, +-5) and interpolated gives 0.5 (N.H)^10 with N.H about 0.953; lighting
// evaluated per pixel gives the full 0.5 at the centre and fails the test.
TEST(TexShaderSpecularProbe, AcceptsPerVertexAndRejectsPerPixelHighlights) {
    auto highlight = [](float x, float y) {
        float vx = -x, vy = -y, vz = -10.0f;
        float lv = std::sqrt(vx * vx + vy * vy + vz * vz);
        float hx = vx / lv, hy = vy / lv, hz = vz / lv - 1.0f;  // V + L, L = (0, 0, -1)
        float nDotH = -hz / std::sqrt(hx * hx + hy * hy + hz * hz);
        return 0.5f * std::pow(nDotH, 10.0f);
    };
    auto blue8 = [](float v) { return static_cast<DWORD>(v * 255.0f + 0.5f); };
    auto blue5 = [](float v) { return static_cast<DWORD>(v * 31.0f + 0.5f); };
    const float perVertex = highlight(5.0f, 5.0f), perPixel = highlight(0.0f, 0.0f);
    struct SCase {
        D3DFORMAT format;
        DWORD pixel;
        bool passes;
        bool known;
    };
    const SCase cases[] = {
        {D3DFMT_X8R8G8B8, blue8(perVertex), true, true},
        {D3DFMT_X8R8G8B8, blue8(perPixel), false, true},
        {D3DFMT_X8R8G8B8, 0xFFFFFF00u | 64, false, true},  // bounds are exclusive; only blue counts
        {D3DFMT_X8R8G8B8, 0x00000000u | 95, true, true},
        {D3DFMT_R5G6B5, blue5(perVertex), true, true},
        {D3DFMT_R5G6B5, blue5(perPixel), true, true},  // 15.5 of 31 still lies below 18
        {D3DFMT_R5G6B5, 5, false, true},
        {D3DFMT_A4R4G4B4, 0, true, false},
    };
    for (const SCase& c : cases) {
        bool known = false;
        EXPECT_EQ(SpecularProbePasses(c.format, c.pixel, &known), c.passes) << c.format << " " << c.pixel;
        EXPECT_EQ(known, c.known);
    }
}

// The filter programs on five samples of one colour: the blurs' weights sum to one, so they
// keep it; the bloom filter gives 2 (c - 0.5).
TEST_F(TexShaderGL, FilterProgramsFollowTheirFormulas) {
    ASSERT_TRUE(manager->Init(true));
    for (CTexture& t : textures) MakeTexture(t, 8, [](int, int) { return 0xFF80C040u; });
    Mesh* quad = MakeQuad(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
    SetScene();
    auto bloom = [](int c) { return std::max(0, 2 * c - 255); };
    struct SCase {
        int kind;
        SColour expected;
    };
    const SCase cases[] = {
        {SHADER_BLUR, {0x80, 0xC0, 0x40}},
        {SHADER_BLUR3, {0x80, 0xC0, 0x40}},
        {SHADER_BLOOM_FILTER, {bloom(0x80), bloom(0xC0), bloom(0x40)}},
    };
    graph.m_lpDevice->BeginScene();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(manager->m_Kinds[cases[i].kind].iVariant, 0);
        DrawCell(cases[i].kind, i, quad, quad, quad);
    }
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();
    for (int i = 0; i < 3; ++i) {
        SColour c = Unpack(px[32 * kWidth + i * kCell + 32]);
        EXPECT_NEAR(c.r, cases[i].expected.r, 3) << GetShaderKindName(cases[i].kind);
        EXPECT_NEAR(c.g, cases[i].expected.g, 3) << GetShaderKindName(cases[i].kind);
        EXPECT_NEAR(c.b, cases[i].expected.b, 3) << GetShaderKindName(cases[i].kind);
    }
}

// A trail's particles of vertex alpha CSmoke::kDroppedAlpha or less changed no pixel: the
// particle kinds' alpha test drops every pixel of such a quad, even over an opaque white texel,
// and keeps one a level above it.
TEST_F(TexShaderGL, ParticleKindsDropEveryPixelOfTheAlphaTrailsLeaveOut) {
    ASSERT_TRUE(manager->Init(true));
    MakeTexture(textures[0], 8, [](int, int) { return 0xFFFFFFFFu; });
    SetScene();
    const int kinds[] = {SHADER_PARTICLE, SHADER_PARTICLE_ADD};
    const int alphas[] = {CSmoke::kDroppedAlpha, CSmoke::kDroppedAlpha + 1};
    graph.m_lpDevice->BeginScene();
    int cell = 0;
    for (int kind : kinds)
        for (int alpha : alphas) {
            const DWORD diffuse = static_cast<DWORD>(alpha) << 24 | 0xFFFFFFu;
            Mesh* quad = MakeQuad(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2, diffuse);
            DrawCell(kind, cell++, quad, quad, quad);
        }
    graph.m_lpDevice->EndScene();
    const std::vector<DWORD> px = Pixels();
    cell = 0;
    for (int kind : kinds)
        for (int alpha : alphas) {
            SCOPED_TRACE(std::string(GetShaderKindName(kind)) + " alpha " + std::to_string(alpha));
            const DWORD centre = px[32 * kWidth + cell++ * kCell + 32] & 0xFFFFFFu;
            if (alpha <= CSmoke::kDroppedAlpha)
                EXPECT_EQ(centre, kBackground & 0xFFFFFFu);
            else
                EXPECT_NE(centre, kBackground & 0xFFFFFFu);
        }
}

TEST_F(TexShaderGL, EveryKindDrawsIntoTheGridImage) {
    ASSERT_TRUE(manager->Init(true));
    // Slot 0: one colour, opaque on the left half and a quarter opaque on the right; 1: a
    // checker; 2: a red ramp; 3 and 4: plain.
    MakeTexture(textures[0], 32, [](int x, int) { return (x < 16 ? 0xFF000000u : 0x40000000u) | 0xC04020u; });
    MakeTexture(textures[1], 32, [](int x, int y) { return ((x / 8 + y / 8) % 2) ? 0xC820A0E0u : 0x64105070u; });
    MakeTexture(textures[2], 32, [](int x, int) { return 0x80000000u | (static_cast<DWORD>(x * 8) << 16) | 0x2080u; });
    MakeTexture(textures[3], 8, [](int, int) { return 0xFF646464u; });
    MakeTexture(textures[4], 8, [](int, int) { return 0xFFC8C832u; });
    Mesh* fixedMesh = MakeQuad(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    Mesh* waterMesh = MakeQuad(D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    Mesh* hideMesh = MakeQuad(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    SetScene();

    graph.m_lpDevice->BeginScene();
    for (int kind = 0; kind < SHADER_COUNT; ++kind) DrawCell(kind, kind, fixedMesh, waterMesh, hideMesh);
    graph.m_lpDevice->EndScene();
    std::vector<DWORD> px = Pixels();

    std::vector<DWORD> bottomUp(px.size());
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&bottomUp[y * kWidth], &px[(kHeight - 1 - y) * kWidth], kWidth * 4);
    const std::string path = (testsupport::BinaryDir() / "kinds_grid.bmp").string();
    WriteBmpFile(path.c_str(), kWidth, kHeight, bottomUp.data(), 4);

    // Every built kind changed its cell somewhere; the depth-only kind writes no colour, and
    // kind 43 adds the dot product of texture 0 and the vertex colour, negative here.
    for (int kind = 0; kind < SHADER_COUNT; ++kind) {
        if (kind == SHADER_DEPTHONLY || kind == SHADER_BUMPMAP_SPEC2 || manager->m_Kinds[kind].iPassCount == 0) continue;
        bool drawn = false;
        for (int y = 8; y < kCell - 8 && !drawn; ++y)
            for (int x = 8; x < kCell - 8 && !drawn; ++x)
                drawn = px[((kind / kColumns) * kCell + y) * kWidth + (kind % kColumns) * kCell + x] != 0x606060u;
        EXPECT_TRUE(drawn) << GetShaderKindName(kind) << " left its cell empty";
    }

    // Colours known from the states: lit diffuse (0.8, 0.6, 0.4) and the highlight 64 that
    // lit kinds add; vertex colour; texture 0; the factor blended by its alpha; the background.
    auto blend = [](int src, int dst, int alpha) { return (std::min(src, 255) * alpha + dst * (255 - alpha)) / 255; };
    const int fa = 0xC0, hi = 64;
    struct SSample {
        int kind;
        int x, y;  // inside the cell
        SColour expected;
    };
    const SSample samples[] = {
        {SHADER_DIFFUSE, 32, 32, {255, 153 + hi, 102 + hi}},
        {SHADER_DIFFUSE2X, 32, 32, {255, 255, 255}},
        {SHADER_ONLYCOLOR, 32, 32, {0x40, 0xC0, 0x80}},  // unlit: no highlight
        {SHADER_ONLYTEXTURE, 20, 32, {255, 0x40 + hi, 0x20 + hi}},
        {SHADER_ALPHA_SI, 20, 32, {255, 0x40 + hi, 0x20 + hi}},
        {SHADER_ALPHA_SI, 44, 32, {blend(0xC0 + hi, 0x60, 0x40), blend(0x40 + hi, 0x60, 0x40), blend(0x20 + hi, 0x60, 0x40)}},
        {SHADER_FACTOR, 32, 32, {blend(0xFF + hi, 0x60, fa), blend(0x80 + hi, 0x60, fa), blend(0x40 + hi, 0x60, fa)}},
        {SHADER_DEPTHONLY, 32, 32, {0x60, 0x60, 0x60}},
        {SHADER_ALPHA_EFFECT_FACTOR, 20, 32,
         {blend(0xC0 + hi, 0x60, fa), blend(0x40 * 0x80 / 255 + hi, 0x60, fa), blend(0x20 * 0x40 / 255 + hi, 0x60, fa)}},
        // The two-stage specular map with the final add off: texture 0 x diffuse + texture 1 (a
        // dark square of the checker there) x highlight.
        {SHADER_SPECMAP, 12, 12,
         {0xC0 * 204 / 255 + 0x10 * hi / 255, 0x40 * 153 / 255 + 0x50 * hi / 255, 0x20 * 102 / 255 + 0x70 * hi / 255}},
    };
    for (const SSample& s : samples) {
        SColour c = Unpack(px[((s.kind / kColumns) * kCell + s.y) * kWidth + (s.kind % kColumns) * kCell + s.x]);
        EXPECT_NEAR(c.r, s.expected.r, 4) << GetShaderKindName(s.kind);
        EXPECT_NEAR(c.g, s.expected.g, 4) << GetShaderKindName(s.kind);
        EXPECT_NEAR(c.b, s.expected.b, 4) << GetShaderKindName(s.kind);
    }

    // The terrain's unblended kinds give exactly their blended forms' pixels at vertex alpha 255
    // (the quad's), half of it over texels of alpha 0x40.
    const std::pair<int, int> same[] = {{SHADER_MAP_NEAR, SHADER_MAP_NEAR_OPAQUE}, {SHADER_MAP_NEAR_1, SHADER_MAP_NEAR_1_OPAQUE}};
    for (auto [blended, opaque] : same) {
        ASSERT_GT(manager->m_Kinds[opaque].iPassCount, 0) << GetShaderKindName(opaque);
        int differ = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x)
                differ += px[((blended / kColumns) * kCell + y) * kWidth + (blended % kColumns) * kCell + x] !=
                          px[((opaque / kColumns) * kCell + y) * kWidth + (opaque % kColumns) * kCell + x];
        EXPECT_EQ(differ, 0) << GetShaderKindName(opaque);
    }
}
