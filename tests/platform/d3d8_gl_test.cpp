// The device layer on OpenGL: Direct3D's conventions checked against hand-computed pixels,
// lighting, texture formats, loader threads and device loss. Needs a display (Xvfb).
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/PlatformLog.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "platform/d3d8/D3DFormat.h"
#include "platform/d3d8/D3DShaderTokens.h"
#include "platform/d3dx8/D3DXTex.h"
#include "support/D3D8GLDevice.h"

using namespace platform::d3d8;
using namespace d3d8test;

namespace {

// A camera 5 units behind the origin looking along +z, through a left-handed perspective of 90
// degrees both ways, near 1 and far 100 (the device wrapper's form), over a world scaled by
// `worldScale`.
void LookAtOriginFrom5(IDirect3DDevice8* device, float worldScale) {
    D3DMATRIX world{}, view{}, projection{};
    world._11 = world._22 = world._33 = worldScale;
    world._44 = 1;
    view._11 = view._22 = view._33 = view._44 = 1;
    view._43 = 5;
    projection._11 = projection._22 = 1;
    projection._33 = 100.0f / 99.0f;
    projection._34 = 1;
    projection._43 = -100.0f / 99.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

}  // namespace

TEST_F(GLDevice, PretransformedQuadAtPixelCentresFillsExactlyItsPixels) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Pixels 10..19 in x and 20..29 in y, with the -0.5 offsets of 2D drawing.
    Quad(9.5f, 19.5f, 19.5f, 29.5f, 0xFFFF0000);
    device->EndScene();
    std::vector<std::uint32_t> p = Pixels();
    for (int y = 15; y < 35; ++y)
        for (int x = 5; x < 25; ++x) {
            bool inside = x >= 10 && x <= 19 && y >= 20 && y <= 29;
            ASSERT_EQ(p[y * kSize + x], inside ? 0xFF0000u : 0u) << "pixel " << x << "," << y;
        }
    // The present waits for the queued draws: it counts among the calls that wait.
    ResetDeviceStats(device);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(GetDeviceStats(device).iBusyCalls[kBusyPresent], 1);
}

TEST_F(GLDevice, TransformedGeometryFollowsProjectionDepthAndPixelCentres) {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct SV {
        float x, y, z;
        D3DCOLOR c;
    };
    auto quad = [&](float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
        SV v[4] = {{x0, y0, z, c}, {x1, y0, z, c}, {x0, y1, z, c}, {x1, y1, z, c}};
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SV));
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Screen x = (ndc + 1) * 32 with pixel centres at whole numbers: 16.25 .. 48.25 covers 17..48;
    // ndc y 0.5 .. 0 is the upper half: rows 16..31.
    quad(16.25f / 32 - 1, 0.5f, 48.25f / 32 - 1, 0.0f, 0.5f, 0xFF00FF00);
    // Depth runs 0..1: a quad at z -0.1 lies in front of the near plane and is clipped.
    quad(-1, -1, 1, 1, -0.1f, 0xFFFF0000);
    std::vector<std::uint32_t> p = Pixels();
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 54; ++x) {
            bool inside = x >= 17 && x <= 48 && y >= 16 && y <= 31;
            ASSERT_EQ(p[y * kSize + x], inside ? 0x00FF00u : 0u) << "pixel " << x << "," << y;
        }
    // The nearer of two quads wins whatever the order.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    quad(-1, -1, 1, 1, 0.2f, 0xFF0000FF);
    quad(-1, -1, 1, 1, 0.8f, 0xFFFF0000);
    EXPECT_EQ(Pixels()[32 * kSize + 32], 0x0000FFu);
    // A viewport with a depth range maps z into it: 0.5 in 0.6..1.0 is 0.8, behind 0.7.
    D3DVIEWPORT8 vp{0, 0, kSize, kSize, 0.6f, 1.0f};
    device->SetViewport(&vp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.7f, 0);
    quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000);
    EXPECT_EQ(Pixels()[32 * kSize + 32], 0u);
}

// 2D quads lie on the near plane: under LESSEQUAL, with no depth or stencil written, their test
// cannot fail and is left off. Every other case keeps it and draws what the test decides.
TEST_F(GLDevice, DepthTestIsLeftOffOnlyWhereItCannotFail) {
    struct SCase {
        const char* name;
        float z;
        DWORD func;
        bool zwrite, stencil, fromBuffer;
        float cleared;
        bool drawn, testOff;
    };
    const SCase cases[] = {
        {"near plane", 0.0f, D3DCMP_LESSEQUAL, false, false, false, 0.0f, true, true},
        {"near plane, buffer", 0.0f, D3DCMP_LESSEQUAL, false, false, true, 0.0f, true, true},
        {"behind the depth", 0.5f, D3DCMP_LESSEQUAL, false, false, false, 0.25f, false, false},
        {"behind the depth, buffer", 0.5f, D3DCMP_LESSEQUAL, false, false, true, 0.25f, false, false},
        {"less fails on equal depth", 0.0f, D3DCMP_LESS, false, false, false, 0.0f, false, false},
        {"always", 0.5f, D3DCMP_ALWAYS, false, false, false, 0.0f, true, true},
        {"writes depth", 0.0f, D3DCMP_LESSEQUAL, true, false, false, 1.0f, true, false},
        {"stencil on", 0.0f, D3DCMP_LESSEQUAL, false, true, false, 1.0f, true, false},
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(5 * sizeof(SRhwVertex), D3DUSAGE_WRITEONLY, kRhwFVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* indices = nullptr;
    ib->Lock(0, 0, &indices, 0);
    const WORD pattern[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices, pattern, sizeof(pattern));
    ib->Unlock();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, c.cleared, 0);
        device->SetRenderState(D3DRS_ZFUNC, c.func);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
        device->SetRenderState(D3DRS_STENCILENABLE, c.stencil);
        device->BeginScene();
        if (c.fromBuffer) {
            // Vertex 4 lies past the largest index: its depth must not decide.
            BYTE* bytes = nullptr;
            vb->Lock(0, 0, &bytes, 0);
            const SRhwVertex v[5] = {{9.5f, 9.5f, c.z, 1, 0xFF00FF00, 0, 0},
                                     {19.5f, 9.5f, c.z, 1, 0xFF00FF00, 1, 0},
                                     {9.5f, 19.5f, c.z, 1, 0xFF00FF00, 0, 1},
                                     {19.5f, 19.5f, c.z, 1, 0xFF00FF00, 1, 1},
                                     {0, 0, 0.9f, 1, 0xFF00FF00, 0, 0}};
            std::memcpy(bytes, v, sizeof(v));
            vb->Unlock();
            device->SetVertexShader(kRhwFVF);
            device->SetStreamSource(0, vb, sizeof(SRhwVertex));
            device->SetIndices(ib, 0);
            ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        } else {
            Quad(9.5f, 9.5f, 19.5f, 19.5f, 0xFF00FF00, c.z);
        }
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_FALSE, c.testOff);
        if (c.zwrite) {
            // What the quad wrote stops a later one behind it.
            device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            Quad(9.5f, 9.5f, 19.5f, 19.5f, 0xFFFF0000, 0.5f);
        }
        device->EndScene();
        EXPECT_EQ(Pixels()[14 * kSize + 14], c.drawn ? 0x00FF00u : 0u);
    }
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(GLDevice, CullModesFollowTheScreenWinding) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetVertexShader(kRhwFVF);
    // Clockwise on screen (y grows downwards): top-left, top-right, bottom-left.
    SRhwVertex cw[3] = {{8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {40, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {8, 40, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    SRhwVertex ccw[3] = {cw[0], cw[2], cw[1]};
    struct SCase {
        DWORD mode;
        bool cwVisible, ccwVisible;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    for (const SCase& c : cases) {
        device->SetRenderState(D3DRS_CULLMODE, c.mode);
        for (int which = 0; which < 2; ++which) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, which == 0 ? cw : ccw, sizeof(SRhwVertex));
            bool visible = Pixels()[12 * kSize + 12] != 0;
            EXPECT_EQ(visible, which == 0 ? c.cwVisible : c.ccwVisible) << "cull " << c.mode << " winding " << which;
        }
    }
}

TEST_F(GLDevice, TextureOriginIsTheTopLeftTexel) {
    // 2 x 2: red, green on the first row; blue, white on the second.
    std::vector<std::uint8_t> bytes = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    IDirect3DTexture8* t = Texture(D3DFMT_A8R8G8B8, 2, 2, bytes);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Quad(-0.5f, -0.5f, 39.5f, 39.5f, 0xFFFFFFFF);
    std::vector<std::uint32_t> p = Pixels();
    EXPECT_EQ(p[5 * kSize + 5], 0xFF0000u);
    EXPECT_EQ(p[5 * kSize + 35], 0x00FF00u);
    EXPECT_EQ(p[35 * kSize + 5], 0x0000FFu);
    EXPECT_EQ(p[35 * kSize + 35], 0xFFFFFFu);
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GLDevice, TexturedLitMeshHasTheExpectedColours) {
    // A 2 x 1 texture (grey | orange) on a quad facing the camera, lit by one directional light.
    std::vector<std::uint8_t> bytes = {128, 128, 128, 255, 0, 128, 255, 255};
    IDirect3DTexture8* t = Texture(D3DFMT_X8R8G8B8, 2, 1, bytes);
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(SLitVertex), D3DUSAGE_WRITEONLY, kLitFVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    SLitVertex verts[4] = {{-1, 1, 0, 0, 0, -1, 0, 0}, {1, 1, 0, 0, 0, -1, 1, 0}, {-1, -1, 0, 0, 0, -1, 0, 1}, {1, -1, 0, 0, 0, -1, 1, 1}};
    WORD indices[6] = {0, 1, 2, 2, 1, 3};
    BYTE* data;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, verts, sizeof(verts));
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();

    LookAtOriginFrom5(device, 1.0f);  // the quad 5 units in front of the camera
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    // 60 degrees off the normal: N.L = 0.5.
    light.Direction = {0, -std::sqrt(3.0f) / 2, 0.5f};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    device->SetVertexShader(kLitFVF);
    device->SetStreamSource(0, vb, sizeof(SLitVertex));
    device->SetIndices(ib, 0);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    std::vector<std::uint32_t> p = Pixels();
    // Lit colour: ambient 0x40/255 + 0.5 x 0.5 = 0.501 (128); times the texel.
    double lit = 64.0 / 255.0 + 0.25;
    auto expect = [&](int r, int g, int b) {
        return (static_cast<std::uint32_t>(r * lit + 0.5) << 16) | (static_cast<std::uint32_t>(g * lit + 0.5) << 8) |
               static_cast<std::uint32_t>(b * lit + 0.5);
    };
    // The quad spans x -1..1 at depth 5: screen 32 +- 32/5 pixels.
    EXPECT_TRUE(Near(p[30 * kSize + 28], expect(128, 128, 128), 3)) << std::hex << p[30 * kSize + 28];
    EXPECT_TRUE(Near(p[30 * kSize + 36], expect(255, 128, 0), 3)) << std::hex << p[30 * kSize + 36];
    EXPECT_EQ(p[30 * kSize + 20], 0u);
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
    t->Release();
}

TEST_F(GLDevice, NormalizeNormalsActsWithoutAProgramOfItsOwn) {
    // A quad facing the camera under a world scaled by two, so its normals (transformed by the
    // inverse transpose) come out half long: lit by N.L = 0.25 unless the device normalizes
    // them (0.5). Switching the state must change the light, not link another program.
    SLitVertex verts[4] = {{-0.5f, 0.5f, 0, 0, 0, -1, 0, 0}, {0.5f, 0.5f, 0, 0, 0, -1, 1, 0}, {-0.5f, -0.5f, 0, 0, 0, -1, 0, 1}, {0.5f, -0.5f, 0, 0, 0, -1, 1, 1}};
    LookAtOriginFrom5(device, 2.0f);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, -std::sqrt(3.0f) / 2, 0.5f};  // N.L = 0.5 for a unit normal
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetVertexShader(kLitFVF);
    struct SCase {
        BOOL normalize;
        int grey;
    } cases[] = {{FALSE, 64}, {TRUE, 128}, {FALSE, 64}};
    int programs = -1;
    for (const SCase& c : cases) {
        device->SetRenderState(D3DRS_NORMALIZENORMALS, c.normalize);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, verts, sizeof(SLitVertex)), D3D_OK);
        device->EndScene();
        const std::uint32_t grey = static_cast<std::uint32_t>(c.grey);
        const std::uint32_t pixel = Pixels()[32 * kSize + 32];
        EXPECT_TRUE(Near(pixel, (grey << 16) | (grey << 8) | grey, 2)) << "normalize " << c.normalize << " " << std::hex << pixel;
        const int built = GetDeviceStats(device).iProgramsBuilt;
        if (programs >= 0) {
            EXPECT_EQ(built, programs) << "normalize " << c.normalize;
        }
        programs = built;
    }
    device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->LightEnable(0, FALSE);
}

TEST_F(GLDevice, EveryDrawKeepsItsUniformsAcrossTurnsOfTheUniformRing) {
    // A texture factor of its own for each of 1024 quads of 2 x 2 pixels, all in one frame: every
    // draw writes the shared block again, 2.6 MB in all, so the ring turns over its stores
    // several times within the frame (with the rasteriser's threads, while the draws before are
    // still queued). Each quad must keep its colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    constexpr int kCells = kSize / 2;
    auto colourOf = [](int i) {
        return static_cast<std::uint32_t>(((i * 37) & 0xFF) << 16 | (i & 0xFF) << 8 | (i >> 8) * 64);
    };
    for (int i = 0; i < kCells * kCells; ++i) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | colourOf(i));
        const float x = static_cast<float>(i % kCells * 2), y = static_cast<float>(i / kCells * 2);
        Quad(x - 0.5f, y - 0.5f, x + 1.5f, y + 1.5f, 0xFFFFFFFF);
    }
    device->EndScene();
    const std::vector<std::uint32_t> p = Pixels();
    for (int i = 0; i < kCells * kCells; ++i) {
        const int x = i % kCells * 2 + 1, y = i / kCells * 2 + 1;
        ASSERT_EQ(p[y * kSize + x], colourOf(i)) << "quad " << i;
    }
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
}

TEST_F(GLDevice, TextureFormatsUploadAndSample) {
    struct SCase {
        D3DFORMAT format;
        std::uint32_t argb;  // written through the layer's encoder, except for DXT
        int tolerance;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0xFF336699, 1}, {D3DFMT_X8R8G8B8, 0x00336699, 1}, {D3DFMT_R8G8B8, 0xFF336699, 1},
        {D3DFMT_R5G6B5, 0xFF336699, 9},   {D3DFMT_A4R4G4B4, 0xFF336699, 17}, {D3DFMT_A1R5G5B5, 0xFF336699, 9},
        {D3DFMT_X1R5G5B5, 0xFF336699, 9}, {D3DFMT_L8, 0xFF808080, 2},
    };
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (const SCase& c : cases) {
        const SFormatInfo* info = GetFormatInfo(c.format);
        std::vector<std::uint32_t> src(16, c.argb);
        std::vector<std::uint8_t> bytes(16 * info->iBytesPerTexel);
        ASSERT_TRUE(EncodeFromARGB(c.format, src.data(), 4, 4, bytes.data(), 4 * info->iBytesPerTexel));
        IDirect3DTexture8* t = Texture(c.format, 4, 4, bytes);
        device->SetTexture(0, t);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        std::uint32_t got = Pixels()[8 * kSize + 8];
        EXPECT_TRUE(Near(got, c.argb & 0xFFFFFF, c.tolerance)) << info->szName << " " << std::hex << got;
        device->SetTexture(0, nullptr);
        t->Release();
    }
    // DXT5: colours c0 = pure red, c1 = pure blue, every texel index 2 (2/3 red + 1/3 blue);
    // alpha a0 = 255, a1 = 0, every texel index 1 (alpha 0) except that blending is off.
    std::vector<std::uint8_t> block = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24, 0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA};
    IDirect3DTexture8* dxt = Texture(D3DFMT_DXT5, 4, 4, block);
    device->SetTexture(0, dxt);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    std::uint32_t got = Pixels()[8 * kSize + 8];
    EXPECT_TRUE(Near(got, 0xAA0055, 3)) << std::hex << got;
    // The alpha plane decodes too: alpha-test away everything below 128.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 128);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    std::uint32_t texel[16];
    DecodeDXTBlock(D3DFMT_DXT5, block.data(), texel);
    EXPECT_EQ(texel[0] >> 24, 0u);
    EXPECT_EQ(Pixels()[8 * kSize + 8], 0u);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTexture(0, nullptr);
    dxt->Release();
}

TEST_F(GLDevice, BumpFormatsShiftTheNextStage) {
    // Stage 1 texture: left half red, right half green. A bump offset of about +0.5 in u moves
    // the left half of the quad onto green; about -0.5 keeps the right half on red.
    std::vector<std::uint8_t> halves = {0, 0, 255, 255, 0, 255, 0, 255};
    IDirect3DTexture8* colour = Texture(D3DFMT_X8R8G8B8, 2, 1, halves);
    struct SCase {
        D3DFORMAT format;
        std::vector<std::uint8_t> positive, negative;  // one texel of du ~ +0.5 and ~ -0.5
    } cases[] = {
        {D3DFMT_V8U8, {64, 0}, {192, 0}},
        {D3DFMT_L6V5U5, {8, 0xFC}, {24, 0xFC}},
        {D3DFMT_X8L8V8U8, {64, 0, 255, 0}, {192, 0, 255, 0}},
    };
    float one = 1.0f;
    DWORD oneBits;
    std::memcpy(&oneBits, &one, 4);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, oneBits);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, oneBits);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTexture(1, colour);
    for (const SCase& c : cases) {
        const SFormatInfo* info = GetFormatInfo(c.format);
        for (int sign = 0; sign < 2; ++sign) {
            const std::vector<std::uint8_t>& texel = sign == 0 ? c.positive : c.negative;
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), texel.begin(), texel.end());
            IDirect3DTexture8* bump = Texture(c.format, 2, 2, bytes);
            device->SetTexture(0, bump);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            Quad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFF);
            std::vector<std::uint32_t> p = Pixels();

            if (sign == 0)
                EXPECT_EQ(p[16 * kSize + 4], 0x00FF00u) << info->szName << " positive";
            else
                EXPECT_EQ(p[16 * kSize + 28], 0xFF0000u) << info->szName << " negative";
            device->SetTexture(0, nullptr);
            bump->Release();
        }
    }
    device->SetTexture(1, nullptr);
    colour->Release();
}

TEST_F(GLDevice, LoaderThreadCreatesTexturesWhileTheMainThreadDraws) {
    std::atomic<bool> done{false};
    std::vector<IDirect3DTexture8*> made;
    std::thread loader([&] {
        for (int i = 0; i < 24; ++i) {
            IDirect3DTexture8* t = nullptr;
            if (device->CreateTexture(32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK) continue;
            for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
                D3DLOCKED_RECT locked;
                D3DSURFACE_DESC desc;
                t->GetLevelDesc(level, &desc);
                t->LockRect(level, &locked, nullptr, 0);
                for (UINT y = 0; y < desc.Height; ++y)
                    for (UINT x = 0; x < desc.Width; ++x)
                        static_cast<std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFF00FF00u + i;
                t->UnlockRect(level);
            }
            made.push_back(t);
        }
        done = true;
    });
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    int frames = 0;
    while (!done || frames < 3) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFF0000FF);
        device->Present(nullptr, nullptr, nullptr, nullptr);
        ++frames;
    }
    loader.join();
    ASSERT_EQ(made.size(), 24u);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (std::size_t i = 0; i < made.size(); ++i) {
        device->SetTexture(0, made[i]);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        EXPECT_EQ(Pixels()[8 * kSize + 8], 0x00FF00u + i) << i;
    }
    device->SetTexture(0, nullptr);
    for (IDirect3DTexture8* t : made) t->Release();
}

TEST_F(GLDevice, DeviceLossReleasesAndRestoresDefaultPoolTargets) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    SimulateDeviceLoss(1);
    ASSERT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    ASSERT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS pp = Params();
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    target->Release();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    // Render into the texture, then draw it on the back buffer.
    IDirect3DSurface8* level = nullptr;
    IDirect3DSurface8* back = nullptr;
    target->GetSurfaceLevel(0, &level);
    device->GetRenderTarget(&back);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderTarget(level, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0);
    device->SetRenderTarget(back, nullptr);
    device->SetTexture(0, target);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixels()[8 * kSize + 8], 0xFFFF00u);
    device->SetTexture(0, nullptr);
    level->Release();
    back->Release();
    target->Release();
}

TEST_F(GLDevice, ShaderProgramsTransformAndCombine) {
    // Vertex program: oPos = v0 x c0..c3 (the matrix rows as constants), oD0 = v5, oT0 = v7.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
    const DWORD vertexFunction[] = {
        D3DVS_VERSION(1, 1),
        D3DSIO_M4x4, D3DShaderDest(D3DSPR_RASTOUT, 0), D3DShaderSource(D3DSPR_INPUT, 0), D3DShaderSource(D3DSPR_CONST, 0),
        D3DSIO_MOV, D3DShaderDest(D3DSPR_ATTROUT, 0), D3DShaderSource(D3DSPR_INPUT, 5),
        D3DSIO_MOV, D3DShaderDest(D3DSPR_TEXCRDOUT, 0), D3DShaderSource(D3DSPR_INPUT, 7),
        D3DVS_END()};
    // Pixel program 1.1: t0 sampled, times the colour.
    const DWORD pixel11[] = {D3DPS_VERSION(1, 1),
                             D3DSIO_TEX, D3DShaderDest(D3DSPR_TEXTURE, 0),
                             D3DSIO_MUL, D3DShaderDest(D3DSPR_TEMP, 0), D3DShaderSource(D3DSPR_TEXTURE, 0),
                             D3DShaderSource(D3DSPR_INPUT, 0),
                             D3DVS_END()};
    // Pixel program 1.4: a defined constant halves the sample; the alpha comes from the colour,
    // co-issued.
    float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    DWORD h[4];
    std::memcpy(h, half, 16);
    const DWORD pixel14[] = {D3DPS_VERSION(1, 4),
                             D3DSIO_DEF, D3DShaderDest(D3DSPR_CONST, 1), h[0], h[1], h[2], h[3],
                             D3DSIO_TEX, D3DShaderDest(D3DSPR_TEMP, 0), D3DShaderSource(D3DSPR_TEXTURE, 0),
                             D3DSIO_MUL, D3DShaderDest(D3DSPR_TEMP, 0, D3DSP_WRITEMASK_0 | D3DSP_WRITEMASK_1 | D3DSP_WRITEMASK_2),
                             D3DShaderSource(D3DSPR_TEMP, 0), D3DShaderSource(D3DSPR_CONST, 1),
                             D3DSIO_MOV | D3DSI_COISSUE, D3DShaderDest(D3DSPR_TEMP, 0, D3DSP_WRITEMASK_3),
                             D3DShaderSource(D3DSPR_INPUT, 0),
                             D3DVS_END()};
    DWORD vs = 0, ps11 = 0, ps14 = 0;
    ASSERT_EQ(device->CreateVertexShader(declaration, vertexFunction, &vs, 0), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(pixel11, &ps11), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(pixel14, &ps14), D3D_OK);
    std::vector<std::uint8_t> white = {200, 200, 200, 255};  // one texel, B G R A
    IDirect3DTexture8* t = Texture(D3DFMT_A8R8G8B8, 1, 1, white);
    device->SetTexture(0, t);
    // Row vectors times the transposed rows: c0..c3 hold the columns of a scale by 0.5.
    float constants[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstant(0, constants, 4);
    struct SV {
        float x, y, z;
        D3DCOLOR c;
        float u, v;
    } quad[4] = {{-1, 1, 0.5f, 0xFF808080, 0, 0}, {1, 1, 0.5f, 0xFF808080, 1, 0}, {-1, -1, 0.5f, 0xFF808080, 0, 1},
                 {1, -1, 0.5f, 0xFF808080, 1, 1}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(vs);
    for (DWORD ps : {ps11, ps14}) {
        device->SetPixelShader(ps);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV)), D3D_OK);
        std::vector<std::uint32_t> p = Pixels();
        EXPECT_EQ(p[2 * kSize + 2], 0u) << "the quad covers the middle half only";
        std::uint32_t expected = ps == ps11 ? 0x646464u : 0x646464u;  // 200 x 128/255 and 200 x 0.5
        EXPECT_TRUE(Near(p[32 * kSize + 32], expected, 2)) << std::hex << p[32 * kSize + 32];
    }
    device->SetPixelShader(0);
    device->SetVertexShader(kRhwFVF);
    EXPECT_EQ(device->DeletePixelShader(ps11), D3D_OK);
    EXPECT_EQ(device->DeletePixelShader(ps14), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(vs), D3D_OK);
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GLDevice, GLSLProgramsUseTheRegisterModel) {
    // The same scale by 0.5 as the token program, written as GLSL; the pixel program samples
    // stage 0, multiplies by the colour and by c[2], and takes the alpha from c[3].
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                                 D3DVSD_REG(7, D3DVSDT_FLOAT2), D3DVSD_END()};
    const char* vertexBody =
        "oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
        "oD0 = v5;\n"
        "oT0 = v7;\n";
    const char* pixelBody =
        "vec4 texel = tex2D(s0, t0.xy);\n"
        "r0 = vec4(texel.rgb * v0.rgb * c[2].rgb, c[3].a);\n";
    DWORD vs = 0, ps = 0;
    ASSERT_EQ(CreateGLSLVertexShader(device, declaration, vertexBody, &vs), D3D_OK);
    ASSERT_EQ(CreateGLSLPixelShader(device, pixelBody, &ps), D3D_OK);
    std::vector<std::uint8_t> texel = {200, 100, 40, 255};  // B G R A
    IDirect3DTexture8* t = Texture(D3DFMT_A8R8G8B8, 1, 1, texel);
    device->SetTexture(0, t);
    float constants[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    device->SetVertexShaderConstant(0, constants, 4);
    float pixelConstants[8] = {0.5f, 1.0f, 1.0f, 0, 0, 0, 0, 0.25f};
    device->SetPixelShaderConstant(2, pixelConstants, 2);
    struct SV {
        float x, y, z;
        D3DCOLOR c;
        float u, v;
    } quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFF, 1, 0}, {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1},
                 {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV)), D3D_OK);
    std::vector<std::uint32_t> p = Pixels();
    EXPECT_EQ(p[2 * kSize + 2], 0u) << "the quad covers the middle half only";
    EXPECT_TRUE(Near(p[32 * kSize + 32], 0x1464C8u, 2)) << std::hex << p[32 * kSize + 32];  // red 40 x 0.5, green 100, blue 200
    // The alpha of r0 reaches the alpha test: 0.25 x 255 = 64 fails a reference of 100.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 100);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV)), D3D_OK);
    EXPECT_EQ(Pixels()[32 * kSize + 32], 0u);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // A body that does not compile fails its draws without drawing anything.
    DWORD broken = 0;
    ASSERT_EQ(CreateGLSLPixelShader(device, "r0 = undefinedThing;", &broken), D3D_OK);
    device->SetPixelShader(broken);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV));
    EXPECT_EQ(Pixels()[32 * kSize + 32], 0u);
    device->SetPixelShader(0);
    device->SetVertexShader(kRhwFVF);
    EXPECT_EQ(device->DeletePixelShader(broken), D3D_OK);
    EXPECT_EQ(device->DeletePixelShader(ps), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(vs), D3D_OK);
    device->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GLDevice, MultisampledBackBuffersResolveForReadingAndPresenting) {
    D3DPRESENT_PARAMETERS pp = Params();
    pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFF0000);
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->CreateImageSurface(kSize, kSize, D3DFMT_X8R8G8B8, &image);
    // Multisampled surfaces do not copy as they are; the utility library resolves them.
    EXPECT_EQ(device->CopyRects(back, nullptr, 0, image, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(image, nullptr, nullptr, back, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    D3DLOCKED_RECT locked;
    image->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    const std::uint32_t* p = static_cast<const std::uint32_t*>(locked.pBits);
    EXPECT_EQ(p[8 * kSize + 8] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(p[40 * kSize + 40] & 0xFFFFFF, 0x0000FFu);
    image->UnlockRect();
    image->Release();
    back->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Buffers written while a scene is open: a dynamic ring appended with NOOVERWRITE and started
// again with DISCARD keeps what every earlier draw read; on a buffer that is not dynamic a
// DISCARD lock of one part leaves the rest as it was; a large buffer written far past what its
// driver store covers keeps what was written before.
TEST_F(GLDevice, BufferWritesReachTheDrawsThatFollowThem) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    constexpr int kCell = 8, kRing = 6, kQuads = 16;
    auto colour = [](int i) {
        return 0xFF000000u | static_cast<D3DCOLOR>(0x10 * (i + 1)) << 16 | static_cast<D3DCOLOR>(255 - 9 * i);
    };
    auto write = [&](IDirect3DVertexBuffer8* vb, int slot, int cell, D3DCOLOR c, DWORD flags) {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(slot * 4 * sizeof(SRhwVertex), 4 * sizeof(SRhwVertex), &p, flags), D3D_OK);
        const float x0 = (cell % 8) * kCell - 0.5f, y0 = (cell / 8) * kCell - 0.5f, x1 = x0 + kCell, y1 = y0 + kCell;
        const SRhwVertex v[4] = {{x0, y0, 0.5f, 1, c, 0, 0}, {x1, y0, 0.5f, 1, c, 1, 0},
                                 {x0, y1, 0.5f, 1, c, 0, 1}, {x1, y1, 0.5f, 1, c, 1, 1}};
        std::memcpy(p, v, sizeof(v));
        vb->Unlock();
    };
    IDirect3DVertexBuffer8* ring = nullptr;
    IDirect3DVertexBuffer8* fixed = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(kRing * 4 * sizeof(SRhwVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kRhwFVF,
                                         D3DPOOL_DEFAULT, &ring), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(2 * 4 * sizeof(SRhwVertex), D3DUSAGE_WRITEONLY, kRhwFVF, D3DPOOL_MANAGED, &fixed),
              D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    device->SetVertexShader(kRhwFVF);
    device->SetStreamSource(0, ring, sizeof(SRhwVertex));
    for (int i = 0; i < kQuads; ++i) {
        const int slot = i % kRing;
        write(ring, slot, i, colour(i), slot == 0 && i > 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, slot * 4, 2), D3D_OK);
    }
    // Cells 16 and 17 from the fixed buffer; then its first quad moves to cell 18 under DISCARD.
    device->SetStreamSource(0, fixed, sizeof(SRhwVertex));
    write(fixed, 0, 16, 0xFF00FF00, 0);
    write(fixed, 1, 17, 0xFF0000FF, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    write(fixed, 0, 18, 0xFFFFFF00, D3DLOCK_DISCARD);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    // A buffer written only in its middle before its first draw (the store takes the bytes up
    // to the last written), then once more past that.
    IDirect3DVertexBuffer8* sparse = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(4 * 4 * sizeof(SRhwVertex), D3DUSAGE_WRITEONLY, kRhwFVF, D3DPOOL_MANAGED, &sparse),
              D3D_OK);
    device->SetStreamSource(0, sparse, sizeof(SRhwVertex));
    write(sparse, 2, 20, 0xFFFF00FF, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 8, 2), D3D_OK);
    write(sparse, 3, 21, 0xFF00FFFF, 0);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 12, 2), D3D_OK);
    // Large buffers, static and dynamic: the store starts at what was written (two quads at the
    // front) and grows when a quad far past it is written; the second quad, drawn only after the
    // growth, must still be there.
    IDirect3DVertexBuffer8* large[2] = {};
    constexpr int kFarSlot = 1800;  // some 200 KB in
    for (int k = 0; k < 2; ++k) {
        const DWORD usage = k ? D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY : D3DUSAGE_WRITEONLY;
        const DWORD flags = k ? D3DLOCK_NOOVERWRITE : 0;
        ASSERT_EQ(device->CreateVertexBuffer((kFarSlot + 1) * 4 * sizeof(SRhwVertex), usage, kRhwFVF,
                                             k ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &large[k]), D3D_OK);
        device->SetStreamSource(0, large[k], sizeof(SRhwVertex));
        write(large[k], 0, 24 + 3 * k, 0xFF102030, flags);
        write(large[k], 1, 25 + 3 * k, 0xFF405060, flags);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        write(large[k], kFarSlot, 26 + 3 * k, 0xFF708090, flags);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kFarSlot * 4, 2), D3D_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    }
    device->EndScene();
    const std::vector<std::uint32_t> p = Pixels();
    auto at = [&](int cell) { return p[((cell / 8) * kCell + kCell / 2) * kSize + (cell % 8) * kCell + kCell / 2]; };
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(0x102030u, at(24 + 3 * k)) << "large buffer " << k;
        EXPECT_EQ(0x405060u, at(25 + 3 * k)) << "large buffer " << k;
        EXPECT_EQ(0x708090u, at(26 + 3 * k)) << "large buffer " << k;
        large[k]->Release();
    }
    for (int i = 0; i < kQuads; ++i) EXPECT_EQ(colour(i) & 0xFFFFFF, at(i)) << "ring quad " << i;
    EXPECT_EQ(0x00FF00u, at(16));
    EXPECT_EQ(0x0000FFu, at(17));
    EXPECT_EQ(0xFFFF00u, at(18));
    EXPECT_EQ(0u, at(19));
    EXPECT_EQ(0xFF00FFu, at(20));
    EXPECT_EQ(0x00FFFFu, at(21));
    device->SetStreamSource(0, nullptr, 0);
    sparse->Release();
    ring->Release();
    fixed->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

namespace {

// The texels of a surface, read through a system-memory copy (one read-back).
std::vector<std::uint32_t> SurfaceTexels(IDirect3DDevice8* device, IDirect3DSurface8* surface, UINT w, UINT h, D3DFORMAT f,
                                         std::uint32_t mask = 0xFFFFFF) {
    IDirect3DSurface8* image = nullptr;
    std::vector<std::uint32_t> out;
    if (device->CreateImageSurface(w, h, f, &image) != D3D_OK) return out;
    if (device->CopyRects(surface, nullptr, 0, image, nullptr) == D3D_OK) {
        D3DLOCKED_RECT locked;
        image->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        out.resize(static_cast<std::size_t>(w) * h);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                out[y * w + x] = static_cast<const std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & mask;
        image->UnlockRect();
    }
    image->Release();
    return out;
}

int g_iSinkLines = 0;
void CountingSink(const char*) { ++g_iSinkLines; }

}  // namespace

// Targets of the effect chain's sizes and formats, each with its own depth surface: drawn with
// a depth test, copied into a second target and sampled, all with no read-back; a second frame
// moves nothing between the CPU and the back end.
TEST_F(GLDevice, ADiscardedBufferKeepsItsStoreSize) {
    // A managed buffer of 1 MiB refilled with one quad under DISCARD, frame after frame: its
    // GL store holds what was written (one 64 KiB step), however often it is discarded.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(1u << 20, D3DUSAGE_WRITEONLY, kRhwFVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    device->SetVertexShader(kRhwFVF);
    device->SetStreamSource(0, vb, sizeof(SRhwVertex));
    for (int frame = 0; frame < 6; ++frame) {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 4 * sizeof(SRhwVertex), &p, D3DLOCK_DISCARD), D3D_OK);
        const float x0 = 8.0f * frame - 0.5f, x1 = x0 + 8;
        const SRhwVertex v[4] = {{x0, -0.5f, 0.5f, 1, 0xFFFF0000, 0, 0}, {x1, -0.5f, 0.5f, 1, 0xFFFF0000, 1, 0},
                                 {x0, 7.5f, 0.5f, 1, 0xFFFF0000, 0, 1}, {x1, 7.5f, 0.5f, 1, 0xFFFF0000, 1, 1}};
        std::memcpy(p, v, sizeof(v));
        vb->Unlock();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        device->EndScene();
        // The draw leaves its vertex buffer bound.
        GLint size = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(size, 64 << 10) << "frame " << frame;
        const std::vector<std::uint32_t> pixels = Pixels();
        EXPECT_EQ(pixels[4 * kSize + 8 * frame + 4] & 0xFFFFFFu, 0xFF0000u) << "frame " << frame;
    }
    device->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

namespace {

// Untransformed vertices: dynamic write-only buffers of them are written straight into the GL
// store, and static ones give up their CPU copy once drawn.
struct SColourVertex {
    float x, y, z;
    D3DCOLOR colour;
};
constexpr DWORD kColourFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

}  // namespace

TEST_F(GLDevice, BuffersWithoutACpuCopyKeepWhatEachLockPromises) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
    device->SetVertexShader(kColourFVF);
    constexpr int kCell = 8;
    constexpr UINT kQuad = 4 * sizeof(SColourVertex);
    // The quad of `slot` covers `cell` of an 8 x 8 grid of the 64-pixel target.
    auto quad = [&](SColourVertex* v, int cell, D3DCOLOR c) {
        const float x0 = (cell % 8) * kCell / 32.0f - 1, x1 = x0 + kCell / 32.0f;
        const float y0 = 1 - (cell / 8) * kCell / 32.0f, y1 = y0 - kCell / 32.0f;
        const SColourVertex q[4] = {{x0, y0, 0.5f, c}, {x1, y0, 0.5f, c}, {x0, y1, 0.5f, c}, {x1, y1, 0.5f, c}};
        std::memcpy(v, q, sizeof(q));
    };
    auto write = [&](IDirect3DVertexBuffer8* vb, int slot, int cell, D3DCOLOR c, DWORD flags) {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(slot * kQuad, kQuad, &p, flags), D3D_OK);
        quad(reinterpret_cast<SColourVertex*>(p), cell, c);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    auto draw = [&](IDirect3DVertexBuffer8* vb, int slot) {
        device->SetStreamSource(0, vb, sizeof(SColourVertex));
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, slot * 4, 2), D3D_OK);
    };
    auto make = [&](UINT quads, bool dynamic) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(quads * kQuad, D3DUSAGE_WRITEONLY | (dynamic ? D3DUSAGE_DYNAMIC : 0),
                                             kColourFVF, dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &vb),
                  D3D_OK);
        return vb;
    };
    std::vector<std::pair<int, D3DCOLOR>> expected;  // cell, colour
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();

    // A ring: appends under NOOVERWRITE, then a discard starts it again. The far append grows
    // the store, which must keep the blocks before it: slot 1 is drawn only after that.
    constexpr int kFar = 1800;  // some 110 KB in, past the first store
    IDirect3DVertexBuffer8* ring = make(kFar + 1, true);
    for (int slot = 0; slot < 3; ++slot) {
        write(ring, slot, slot, 0xFF200000u + 0x30 * slot, slot ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD);
        if (slot != 1) draw(ring, slot);
        expected.push_back({slot, 0x200000u + 0x30 * slot});
    }
    write(ring, kFar, 3, 0xFF00A000, D3DLOCK_NOOVERWRITE);
    draw(ring, kFar);
    draw(ring, 1);
    expected.push_back({3, 0x00A000});
    write(ring, 0, 4, 0xFF0000C0, D3DLOCK_DISCARD);
    draw(ring, 0);
    expected.push_back({4, 0x0000C0});

    // A plain lock of a range a queued draw still reads: the draw keeps the old bytes, dynamic
    // (mapped at each lock) and static (its copy given up at the first draw) alike.
    IDirect3DVertexBuffer8* plain[2] = {make(2, true), make(2, false)};
    for (int k = 0; k < 2; ++k) {
        write(plain[k], 0, 8 + 2 * k, 0xFFC00000, 0);
        draw(plain[k], 0);
        write(plain[k], 0, 9 + 2 * k, 0xFF00C000, 0);
        draw(plain[k], 0);
        expected.push_back({8 + 2 * k, 0xC00000});
        expected.push_back({9 + 2 * k, 0x00C000});
    }

    // A drawn static buffer under each lock flag: the quad beside the locked one stays, as a
    // static buffer keeps its bytes whatever the flags; a read-only lock reads them back.
    const DWORD staticFlags[] = {0, D3DLOCK_DISCARD, D3DLOCK_NOOVERWRITE};
    IDirect3DVertexBuffer8* statics[3] = {};
    for (int k = 0; k < 3; ++k) {
        statics[k] = make(2, false);
        write(statics[k], 0, 16 + 2 * k, 0xFF404040, 0);
        write(statics[k], 1, 17 + 2 * k, 0xFF0080FF, 0);
        draw(statics[k], 0);
        write(statics[k], 0, 16 + 2 * k, 0xFFFFFF00, staticFlags[k]);
        draw(statics[k], 0);
        draw(statics[k], 1);
        BYTE* p = nullptr;
        ASSERT_EQ(statics[k]->Lock(kQuad, kQuad, &p, D3DLOCK_READONLY), D3D_OK) << "flags " << staticFlags[k];
        EXPECT_EQ(reinterpret_cast<const SColourVertex*>(p)[3].colour, 0xFF0080FFu) << "flags " << staticFlags[k];
        statics[k]->Unlock();
        expected.push_back({16 + 2 * k, 0xFFFF00});
        expected.push_back({17 + 2 * k, 0x0080FF});
    }

    // Another thread cannot map the store: a dynamic buffer's lock there writes a copy that the
    // next draw takes; a drawn static buffer's is refused, with an error, and keeps its bytes.
    // The block appended on the device's thread is drawn only after the other's copy went in.
    IDirect3DVertexBuffer8* loaded = make(3, true);
    write(loaded, 0, 24, 0xFF808000, D3DLOCK_DISCARD);
    draw(loaded, 0);
    write(loaded, 2, 26, 0xFF800080, D3DLOCK_NOOVERWRITE);
    std::thread([&] { write(loaded, 1, 25, 0xFF008080, D3DLOCK_NOOVERWRITE); }).join();
    draw(loaded, 1);
    draw(loaded, 2);
    expected.push_back({24, 0x808000});
    expected.push_back({25, 0x008080});
    expected.push_back({26, 0x800080});
    g_iSinkLines = 0;
    platform::SetErrorSink(&CountingSink);
    HRESULT fromLoader = D3D_OK;
    std::thread([&] {
        BYTE* p = nullptr;
        fromLoader = statics[0]->Lock(0, 0, &p, 0);
    }).join();
    platform::SetErrorSink(nullptr);
    EXPECT_EQ(fromLoader, D3DERR_INVALIDCALL);
    EXPECT_EQ(g_iSinkLines, 1);

    device->EndScene();
    const std::vector<std::uint32_t> p = Pixels();
    for (const auto& [cell, colour] : expected)
        EXPECT_EQ(p[((cell / 8) * kCell + kCell / 2) * kSize + (cell % 8) * kCell + kCell / 2], colour) << "cell " << cell;
    device->SetStreamSource(0, nullptr, 0);
    for (IDirect3DVertexBuffer8* vb : {ring, plain[0], plain[1], statics[0], statics[1], statics[2], loaded}) vb->Release();
}

// Index buffers of the default and managed pools keep no CPU copy on GL (a static one that may
// be read back, only until its first draw): each draw is still
// checked exactly against its vertex buffer, from the blocks' largest indices and, where a
// block would refuse it, from the indices read back. An index of 64 lies one past the vertices.
TEST_F(GLDevice, IndexBuffersWithoutACpuCopyCheckEveryDrawExactly) {
    struct SCase {
        const char* name;
        D3DFORMAT format;
        bool dynamic;
        DWORD flags;     // of the locks that change one index
        bool offThread;  // those locks made on another thread (a copy the next draw takes)
        bool nested;     // those locks opened inside another lock of the buffer
        bool readable = false;  // static, not write-only: a CPU copy until the first draw
    };
    const SCase cases[] = {
        {"static 16-bit", D3DFMT_INDEX16, false, 0, false, false},
        {"static 32-bit", D3DFMT_INDEX32, false, 0, false, false},
        {"static, DISCARD taken as a plain lock", D3DFMT_INDEX16, false, D3DLOCK_DISCARD, false, false},
        {"static, off the device's thread", D3DFMT_INDEX16, false, 0, true, false},
        {"static readable 16-bit", D3DFMT_INDEX16, false, 0, false, false, true},
        {"static readable 32-bit", D3DFMT_INDEX32, false, 0, false, false, true},
        {"dynamic 16-bit NOOVERWRITE", D3DFMT_INDEX16, true, D3DLOCK_NOOVERWRITE, false, false},
        {"dynamic 32-bit NOOVERWRITE", D3DFMT_INDEX32, true, D3DLOCK_NOOVERWRITE, false, false},
        {"dynamic 16-bit DISCARD", D3DFMT_INDEX16, true, D3DLOCK_DISCARD, false, false},
        {"dynamic 32-bit DISCARD", D3DFMT_INDEX32, true, D3DLOCK_DISCARD, false, false},
        {"dynamic, off the device's thread", D3DFMT_INDEX16, true, D3DLOCK_NOOVERWRITE, true, false},
        {"dynamic, a second lock", D3DFMT_INDEX32, true, D3DLOCK_NOOVERWRITE, false, true},
    };
    constexpr UINT kVerts = 64, kIndices = 256, kAt = 69;  // kAt: in the second block of 64
    // 16 quads, one a cell of the 8 x 8 grid, each its own colour.
    auto colour = [](UINT q) { return 0xFF000000u | (0x0F * (q + 1)) << 16 | (0xF0 - 0x0F * q); };
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(kVerts * sizeof(SRhwVertex), D3DUSAGE_WRITEONLY, kRhwFVF, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    BYTE* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    for (UINT q = 0; q < kVerts / 4; ++q) {
        const float x0 = (q % 8) * 8 - 0.5f, y0 = (q / 8) * 8 - 0.5f;
        const SRhwVertex v[4] = {{x0, y0, 0.5f, 1, colour(q), 0, 0}, {x0 + 8, y0, 0.5f, 1, colour(q), 1, 0},
                                 {x0, y0 + 8, 0.5f, 1, colour(q), 0, 1}, {x0 + 8, y0 + 8, 0.5f, 1, colour(q), 1, 1}};
        std::memcpy(bytes + 4 * q * sizeof(SRhwVertex), v, sizeof(v));
    }
    vb->Unlock();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(kRhwFVF);
    device->SetStreamSource(0, vb, sizeof(SRhwVertex));
    UINT quad = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UINT n = c.format == D3DFMT_INDEX32 ? 4 : 2;
        // 32-bit: an index whose low half names a vertex, so that only all its bytes refuse it.
        const UINT past = n == 4 ? 0x10005u : kVerts;
        IDirect3DIndexBuffer8* ib = nullptr;
        const DWORD usage = (c.readable ? 0 : D3DUSAGE_WRITEONLY) | (c.dynamic ? D3DUSAGE_DYNAMIC : 0);
        ASSERT_EQ(device->CreateIndexBuffer(kIndices * n, usage, c.format, c.dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &ib),
                  D3D_OK);
        auto put = [&](BYTE* p, UINT value) {
            if (n == 2) {
                const WORD w = static_cast<WORD>(value);
                std::memcpy(p, &w, 2);
            } else {
                std::memcpy(p, &value, 4);
            }
        };
        // The indices `list` from `first`; a DISCARD rewrites the whole buffer (the rest is
        // undefined after it), its other indices 0 to 31.
        auto write = [&](UINT first, std::vector<UINT> list, DWORD flags, bool offThread, bool nested) {
            auto body = [&] {
                UINT from = first, count = static_cast<UINT>(list.size());
                if (flags & D3DLOCK_DISCARD) {
                    std::vector<UINT> whole(kIndices);
                    for (UINT i = 0; i < kIndices; ++i) whole[i] = i % 32;
                    std::copy(list.begin(), list.end(), whole.begin() + first);
                    list.swap(whole);
                    from = 0;
                    count = kIndices;
                }
                BYTE* outer = nullptr;
                if (nested) ASSERT_EQ(ib->Lock(0, n, &outer, D3DLOCK_NOOVERWRITE), D3D_OK);
                BYTE* p = nullptr;
                ASSERT_EQ(ib->Lock(from * n, count * n, &p, flags), D3D_OK);
                for (UINT i = 0; i < count; ++i) put(p + i * n, list[i]);
                ASSERT_EQ(ib->Unlock(), D3D_OK);
                if (nested) ASSERT_EQ(ib->Unlock(), D3D_OK);
            };
            if (offThread)
                std::thread(body).join();
            else
                body();
        };
        auto draw = [&](UINT start, UINT count) {
            return device->DrawIndexedPrimitive(D3DPT_POINTLIST, 0, kVerts, start, count);
        };
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        device->SetIndices(ib, 0);
        std::vector<UINT> first(kIndices);
        for (UINT i = 0; i < kIndices; ++i) first[i] = i % 32;
        write(0, first, c.dynamic ? D3DLOCK_DISCARD : 0, false, false);
        EXPECT_EQ(draw(0, kIndices), D3D_OK);  // a readable static buffer gives up its copy here

        write(kAt, {past}, c.flags, c.offThread, c.nested);
        // A later write of another index of the block leaves the one past in place.
        if (!(c.flags & D3DLOCK_DISCARD)) write(kAt + 2, {5}, c.flags, c.offThread, c.nested);
        const struct {
            UINT start, count;
            HRESULT result;
        } draws[] = {
            {64, 64, D3DERR_INVALIDCALL},  // the block, whole
            {0, kIndices, D3DERR_INVALIDCALL},
            {0, 64, D3D_OK},               // the blocks beside it
            {128, 128, D3D_OK},
            {64, kAt - 64, D3D_OK},        // part of the block, up to the index
            {kAt + 1, 59, D3D_OK},         // part of it after the index, into the next
            {kAt, 1, D3DERR_INVALIDCALL},
            {60, 10, D3DERR_INVALIDCALL},  // from the block before
        };
        for (const auto& d : draws) EXPECT_EQ(draw(d.start, d.count), d.result) << d.start << " + " << d.count;

        // The last vertex is inside, until a base vertex moves it out.
        write(kAt, {kVerts - 1}, c.flags, c.offThread, c.nested);
        EXPECT_EQ(draw(64, 64), D3D_OK);
        EXPECT_EQ(draw(0, kIndices), D3D_OK);
        device->SetIndices(ib, 1);
        EXPECT_EQ(draw(64, 64), D3DERR_INVALIDCALL);
        EXPECT_EQ(draw(kAt + 1, 10), D3D_OK);
        device->SetIndices(ib, 0);

        // The relocked indices are the ones drawn.
        quad = (quad + 1) % (kVerts / 4);
        const UINT q = 4 * quad;
        write(120, {q, q + 1, q + 2, q + 1, q + 3, q + 2}, c.flags, c.offThread, c.nested);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, kVerts, 120, 2), D3D_OK);
        device->EndScene();
        const std::vector<std::uint32_t> pixels = Pixels();
        EXPECT_EQ(pixels[((quad / 8) * 8 + 4) * kSize + (quad % 8) * 8 + 4], colour(quad) & 0xFFFFFFu);
        EXPECT_EQ(pixels[((quad / 8) * 8 + 4) * kSize + ((quad + 1) % 8) * 8 + 4], 0u);
        device->SetIndices(nullptr, 0);
        ib->Release();
    }
    device->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

TEST_F(GLDevice, TargetsOfAnySizeCopyAndSampleWithoutReadBack) {
    struct SCase {
        UINT w, h;
        D3DFORMAT format;
    };
    const SCase cases[] = {{48, 36, D3DFMT_X8R8G8B8},   {48, 36, D3DFMT_A8R8G8B8},   {96, 96, D3DFMT_X8R8G8B8},
                           {96, 96, D3DFMT_A8R8G8B8},   {128, 128, D3DFMT_A8R8G8B8}, {512, 512, D3DFMT_X8R8G8B8},
                           {512, 512, D3DFMT_A8R8G8B8}};
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* autoDepth = nullptr;
    device->GetRenderTarget(&back);
    device->GetDepthStencilSurface(&autoDepth);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.format);
        IDirect3DTexture8* a = nullptr;
        IDirect3DTexture8* b = nullptr;
        IDirect3DSurface8* depth = nullptr;
        ASSERT_EQ(device->CreateTexture(c.w, c.h, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &a), D3D_OK);
        ASSERT_EQ(device->CreateTexture(c.w, c.h, 1, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &b), D3D_OK);
        ASSERT_EQ(device->CreateDepthStencilSurface(c.w, c.h, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
        IDirect3DSurface8* sa = nullptr;
        IDirect3DSurface8* sb = nullptr;
        a->GetSurfaceLevel(0, &sa);
        b->GetSurfaceLevel(0, &sb);
        const float qx0 = c.w / 4 - 0.5f, qy0 = c.h / 4 - 0.5f, qx1 = c.w / 2 - 0.5f, qy1 = c.h / 2 - 0.5f;
        const RECT part{static_cast<LONG>(c.w / 4), static_cast<LONG>(c.h / 4), static_cast<LONG>(c.w / 2),
                        static_cast<LONG>(c.h / 2)};
        const POINT origin{0, 0};
        for (int frame = 0; frame < 2; ++frame) {
            ResetDeviceStats(device);
            device->BeginScene();
            device->SetTexture(0, nullptr);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            ASSERT_EQ(device->SetRenderTarget(sa, depth), D3D_OK);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
            Quad(qx0, qy0, qx1, qy1, 0xFF00FF00, 0.5f);
            Quad(qx0, qy0, qx1, qy1, 0xFFFF0000, 0.7f);  // behind: the target's own depth hides it
            ASSERT_EQ(device->SetRenderTarget(sb, depth), D3D_OK);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080, 1.0f, 0);
            ASSERT_EQ(device->CopyRects(sa, &part, 1, sb, &origin), D3D_OK);
            ASSERT_EQ(device->SetRenderTarget(back, autoDepth), D3D_OK);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            device->SetTexture(0, b);
            Quad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, 0xFFFFFFFF);
            device->EndScene();
            const SDeviceStats stats = GetDeviceStats(device);
            EXPECT_EQ(stats.iReadBacks, 0) << "frame " << frame;
            EXPECT_EQ(stats.iGpuCopies, 1) << "frame " << frame;
            if (frame == 1) {
                EXPECT_EQ(stats.iUploads, 0);
            }
        }
        const std::vector<std::uint32_t> p = Pixels();
        EXPECT_EQ(p[1 * kSize + 1], 0x00FF00u);
        EXPECT_EQ(p[60 * kSize + 60], 0x000080u);
        const std::vector<std::uint32_t> t = SurfaceTexels(device, sb, c.w, c.h, c.format);
        ASSERT_EQ(t.size(), static_cast<std::size_t>(c.w) * c.h);
        const UINT gw = c.w / 2 - c.w / 4, gh = c.h / 2 - c.h / 4;
        EXPECT_EQ(t[0], 0x00FF00u);
        EXPECT_EQ(t[(gh - 1) * c.w + gw - 1], 0x00FF00u);
        EXPECT_EQ(t[gw], 0x000080u);
        EXPECT_EQ(t[gh * c.w], 0x000080u);
        EXPECT_EQ(t[c.w * c.h - 1], 0x000080u);
        device->SetTexture(0, nullptr);
        sa->Release();
        sb->Release();
        depth->Release();
        a->Release();
        b->Release();
    }
    device->SetRenderTarget(back, autoDepth);
    back->Release();
    autoDepth->Release();
}

// A copy between targets moves the stored bytes, alpha included where the format ignores it,
// from the source rectangle to the destination point and touches nothing else; it is counted
// among the calls that may wait for queued draws.
TEST_F(GLDevice, TargetCopiesMoveTheStoredBytesToTheirPlace) {
    constexpr UINT kW = 64, kH = 48;
    const RECT part{8, 8, 40, 32};  // over both quadrant borders
    const POINT at{20, 16};
    auto quadrant = [](UINT x, UINT y) -> std::uint32_t {
        static constexpr std::uint32_t kColours[4] = {0x40112233, 0xC0445566, 0x01778899, 0xFEAABBCC};
        return kColours[(x >= kW / 2 ? 1 : 0) + (y >= kH / 2 ? 2 : 0)];
    };
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* autoDepth = nullptr;
    device->GetRenderTarget(&back);
    device->GetDepthStencilSurface(&autoDepth);
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        IDirect3DTexture8* a = nullptr;
        IDirect3DTexture8* b = nullptr;
        ASSERT_EQ(device->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &a), D3D_OK);
        ASSERT_EQ(device->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &b), D3D_OK);
        IDirect3DSurface8* sa = nullptr;
        IDirect3DSurface8* sb = nullptr;
        a->GetSurfaceLevel(0, &sa);
        b->GetSurfaceLevel(0, &sb);
        ASSERT_EQ(device->SetRenderTarget(sa, nullptr), D3D_OK);
        for (UINT q = 0; q < 4; ++q) {
            const LONG x0 = (q & 1) ? LONG{kW / 2} : 0, y0 = (q & 2) ? LONG{kH / 2} : 0;
            const D3DRECT r{x0, y0, x0 + LONG{kW / 2}, y0 + LONG{kH / 2}};
            device->Clear(1, &r, D3DCLEAR_TARGET, quadrant(static_cast<UINT>(x0), static_cast<UINT>(y0)), 1.0f, 0);
        }
        ASSERT_EQ(device->SetRenderTarget(sb, nullptr), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80000080, 1.0f, 0);
        ASSERT_EQ(device->SetRenderTarget(back, autoDepth), D3D_OK);
        ResetDeviceStats(device);
        ASSERT_EQ(device->CopyRects(sa, &part, 1, sb, &at), D3D_OK);
        EXPECT_EQ(GetDeviceStats(device).iBusyCalls[kBusyTargetCopy], 1);
        const std::vector<std::uint32_t> t = SurfaceTexels(device, sb, kW, kH, format, 0xFFFFFFFF);
        ASSERT_EQ(t.size(), static_cast<std::size_t>(kW) * kH);
        int wrong = 0;
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x) {
                const bool inside = static_cast<LONG>(x) >= at.x && static_cast<LONG>(x) < at.x + (part.right - part.left) &&
                                    static_cast<LONG>(y) >= at.y && static_cast<LONG>(y) < at.y + (part.bottom - part.top);
                const std::uint32_t want = inside ? quadrant(x - at.x + part.left, y - at.y + part.top) : 0x80000080u;
                if (t[y * kW + x] != want && wrong++ < 4) ADD_FAILURE() << x << "," << y << ": " << std::hex << t[y * kW + x];
            }
        EXPECT_EQ(wrong, 0);
        sa->Release();
        sb->Release();
        a->Release();
        b->Release();
    }
    back->Release();
    autoDepth->Release();
}

// A draw that samples the texture it draws into reads the target as it was before the draw,
// and the layer says so once.
TEST_F(GLDevice, DrawSamplingItsOwnTargetSamplesACopy) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &t), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* autoDepth = nullptr;
    t->GetSurfaceLevel(0, &level);
    device->GetRenderTarget(&back);
    device->GetDepthStencilSurface(&autoDepth);
    g_iSinkLines = 0;
    platform::SetErrorSink(&CountingSink);
    ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
    const D3DRECT left{0, 0, kSize / 2, kSize}, right{kSize / 2, 0, kSize, kSize};
    device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    device->Clear(1, &right, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetVertexShader(kRhwFVF);
    // Left half takes the right half's texels (green), then the right half takes the left's:
    // the second draw sees the first draw's green.
    const float h = kSize / 2.0f;
    SRhwVertex toLeft[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0},
                            {h - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                            {-0.5f, kSize - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 1},
                            {h - 0.5f, kSize - 0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, toLeft, sizeof(SRhwVertex)), D3D_OK);
    SRhwVertex toRight[4] = {{h - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {kSize - 0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 0},
                             {h - 0.5f, kSize - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                             {kSize - 0.5f, kSize - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0.5f, 1}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, toRight, sizeof(SRhwVertex)), D3D_OK);
    device->SetTexture(0, nullptr);
    device->SetRenderTarget(back, autoDepth);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    platform::SetErrorSink(nullptr);
    EXPECT_EQ(GetDeviceStats(device).iSelfSampleCopies, 2);
    EXPECT_EQ(g_iSinkLines, 1);
    const std::vector<std::uint32_t> texels = SurfaceTexels(device, level, kSize, kSize, D3DFMT_X8R8G8B8);
    ASSERT_EQ(texels.size(), static_cast<std::size_t>(kSize * kSize));
    for (int x : {0, kSize / 2 - 1, kSize / 2, kSize - 1}) EXPECT_EQ(texels[10 * kSize + x], 0x00FF00u) << x;
    level->Release();
    back->Release();
    autoDepth->Release();
    t->Release();
}

// Once drawn, a managed texture in a format GL returns byte for byte lives only in GL: a lock
// from another thread is refused and said, one on the device's thread reads it back exactly,
// and writes after the read-back reach the next draw.
TEST_F(GLDevice, DrawnManagedTexturesReadBackExactlyAndTakeWritesAgain) {
    const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                 D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A8,       D3DFMT_L8,       D3DFMT_A8L8,
                                 D3DFMT_DXT1,     D3DFMT_DXT3,     D3DFMT_DXT5};
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    auto draw = [&](IDirect3DTexture8* t) {
        device->SetTexture(0, t);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFFFFFFFF);
        device->SetTexture(0, nullptr);
    };
    // Every level's bytes, read through a lock (empty when the lock is refused).
    auto levels = [](IDirect3DTexture8* t) {
        std::vector<std::vector<std::uint8_t>> out;
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT locked;
            t->GetLevelDesc(level, &desc);
            if (t->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return decltype(out){};
            const auto* p = static_cast<const std::uint8_t*>(locked.pBits);
            out.emplace_back(p, p + desc.Size);
            t->UnlockRect(level);
        }
        return out;
    };
    std::uint32_t seed = 12345;
    for (D3DFORMAT format : formats) {
        const char* name = GetFormatInfo(format)->szName;
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 3, 0, format, D3DPOOL_MANAGED, &t), D3D_OK) << name;
        std::vector<std::vector<std::uint8_t>> written;
        for (UINT level = 0; level < 3; ++level) {
            D3DSURFACE_DESC desc;
            D3DLOCKED_RECT locked;
            t->GetLevelDesc(level, &desc);
            ASSERT_EQ(t->LockRect(level, &locked, nullptr, 0), D3D_OK);
            std::vector<std::uint8_t> bytes(desc.Size);
            for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
            std::memcpy(locked.pBits, bytes.data(), bytes.size());
            t->UnlockRect(level);
            written.push_back(bytes);
        }
        draw(t);
        // Another thread cannot have the copies back.
        g_iSinkLines = 0;
        platform::SetErrorSink(&CountingSink);
        std::vector<std::vector<std::uint8_t>> fromLoader = written;
        std::thread([&] { fromLoader = levels(t); }).join();
        platform::SetErrorSink(nullptr);
        EXPECT_TRUE(fromLoader.empty()) << name;
        EXPECT_EQ(g_iSinkLines, 1) << name;
        // The device's thread reads every level back as it was written, and a texture read
        // back keeps its copies through the next draws.
        const int readBacks = GetDeviceStats(device).iReadBacks;
        EXPECT_EQ(levels(t), written) << name;
        EXPECT_EQ(GetDeviceStats(device).iReadBacks - readBacks, 3) << name << ": the copies were kept";
        draw(t);
        EXPECT_EQ(levels(t), written) << name;
        EXPECT_EQ(GetDeviceStats(device).iReadBacks - readBacks, 3) << name << ": read back again";
        D3DSURFACE_DESC desc;
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Size, SurfaceBytes(format, 8, 8)) << name;
        t->Release();
    }

    // A write after the read-back reaches the draws and the locks after it.
    std::vector<std::uint8_t> red(8 * 8 * 4), green(8 * 8 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i + 2] = 0xFF;
        green[i + 1] = 0xFF;
    }
    IDirect3DTexture8* t = Texture(D3DFMT_X8R8G8B8, 8, 8, red);
    draw(t);
    EXPECT_EQ(Pixels()[8 * kSize + 8], 0xFF0000u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, red.data(), red.size()), 0);
    std::memcpy(locked.pBits, green.data(), green.size());
    t->UnlockRect(0);
    draw(t);
    EXPECT_EQ(Pixels()[8 * kSize + 8], 0x00FF00u);
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, green.data(), green.size()), 0);
    t->UnlockRect(0);
    t->Release();
}

// A DXT3 or DXT5 tile refilled through UpdateTexture (the image manager's work texture, the
// radar's map layer) is kept decoded in GL and sampled as the
// same texture kept compressed (a managed one) gives it, pixel for pixel: point and linear
// filtering, colour and alpha. A refill in the middle of a scene reaches only the draws after it;
// a refill with the same bytes changes nothing.
TEST_F(GLDevice, RefilledDXTTilesSampleAsTheirCompressedTexels) {
    for (D3DFORMAT format : {D3DFMT_DXT3, D3DFMT_DXT5}) {
        SCOPED_TRACE(format == D3DFMT_DXT3 ? "DXT3" : "DXT5");
        constexpr UINT kTexels = 16, kBytes = (kTexels / 4) * (kTexels / 4) * 16;
        std::vector<std::uint8_t> original(kBytes), changed;
        std::uint32_t seed = 12345;
        for (std::uint8_t& b : original) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        changed = original;
        for (int i = 0; i < 16; ++i) changed[6 * 16 + i] ^= 0x5A;  // block (2, 1)
        IDirect3DTexture8* staging = nullptr;
        IDirect3DTexture8* tile = nullptr;
        ASSERT_EQ(device->CreateTexture(kTexels, kTexels, 1, 0, format, D3DPOOL_SYSTEMMEM, &staging), D3D_OK);
        ASSERT_EQ(device->CreateTexture(kTexels, kTexels, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &tile), D3D_OK);
        auto refill = [&](const std::vector<std::uint8_t>& bytes) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(staging->LockRect(0, &locked, nullptr, 0), D3D_OK);
            std::memcpy(locked.pBits, bytes.data(), bytes.size());
            staging->UnlockRect(0);
            ASSERT_EQ(device->UpdateTexture(staging, tile), D3D_OK);
        };
        IDirect3DTexture8* managedOriginal = Texture(format, kTexels, kTexels, original);
        IDirect3DTexture8* managedChanged = Texture(format, kTexels, kTexels, changed);
        auto draw = [&](IDirect3DTexture8* t, int x, int y, int size) {
            device->SetTexture(0, t);
            Quad(x - 0.5f, y - 0.5f, x + size - 0.5f, y + size - 0.5f, 0xFFFFFFFF);
        };
        auto same = [](const std::vector<std::uint32_t>& p, int ax, int ay, int bx, int by, int w, int h) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (p[(ay + y) * kSize + ax + x] != p[(by + y) * kSize + bx + x]) return false;
            return true;
        };
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->BeginScene();
        refill(original);
        draw(tile, 0, 0, kTexels);
        refill(changed);
        draw(tile, 16, 0, kTexels);
        draw(managedOriginal, 32, 0, kTexels);
        draw(managedChanged, 48, 0, kTexels);
        // The alpha nibbles as grey, then linear filtering over twice the size.
        refill(changed);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
        draw(tile, 0, 16, kTexels);
        draw(managedChanged, 16, 16, kTexels);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        draw(tile, 0, 32, 2 * kTexels);
        draw(managedChanged, 32, 32, 2 * kTexels);
        device->EndScene();
        const std::vector<std::uint32_t> p = Pixels();
        EXPECT_TRUE(same(p, 0, 0, 32, 0, kTexels, kTexels)) << "the draw before the refill";
        EXPECT_TRUE(same(p, 16, 0, 48, 0, kTexels, kTexels)) << "the draw after the refill";
        EXPECT_FALSE(same(p, 0, 0, 16, 0, kTexels, kTexels)) << "the refill changed nothing";
        EXPECT_TRUE(same(p, 0, 16, 16, 16, kTexels, kTexels)) << "alpha";
        EXPECT_TRUE(same(p, 0, 32, 32, 32, 2 * kTexels, 2 * kTexels)) << "linear filtering";
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        managedOriginal->Release();
        managedChanged->Release();
        tile->Release();
        staging->Release();
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
}
