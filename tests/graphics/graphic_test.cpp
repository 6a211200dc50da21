// The device wrapper: creation with its fallbacks, capability flags, texture estimates,
// matrices, render-target stack, gamma ramps and the device-loss path of the shell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "GraphicFixture.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "graphics/Mesh.h"
#include "graphics/Texture.h"
#include "platform/WinTime.h"

using namespace platform::d3d8;

// Makes a new device for each case, as Create releases the one before. The table covers both the
// choice of format by colour depth and the fallback format for a depth without its own.
TEST_F(GraphicFixture, CreateDeviceChoosesFormatsAndSizes) {
    struct SCase {
        const char* name;
        int windowed, bpp;
        D3DFORMAT fallback;
        bool created;
        D3DFORMAT back, depth;
        // Zero in the windowed case leaves the size to the device, which takes the client area;
        // the 640 in screenWidth is the width the fixture sets. Full screen uses the 800 of the
        // mode for both.
        UINT presentWidth;
        int screenWidth;
    } cases[] = {
        {"windowed takes the desktop format and the client area", 1, 16, D3DFMT_R5G6B5, true, D3DFMT_X8R8G8B8, D3DFMT_D24S8, 0, 640},
        {"full screen 32", 0, 32, D3DFMT_R5G6B5, true, D3DFMT_X8R8G8B8, D3DFMT_D24S8, 800, 800},
        {"full screen 16 asks for D16 though D24S8 exists", 0, 16, D3DFMT_X8R8G8B8, true, D3DFMT_R5G6B5, D3DFMT_D16, 800, 800},
        {"depth 20 uses the fallback format", 0, 20, D3DFMT_X1R5G5B5, true, D3DFMT_X1R5G5B5, D3DFMT_D16, 800, 800},
        {"24 bits has no display mode", 0, 24, D3DFMT_X8R8G8B8, false, D3DFMT_R8G8B8, D3DFMT_UNKNOWN, 0, 0},
    };
    for (const SCase& c : cases) {
        SGraphicMode mode = WindowedMode();
        mode.iWindowed = c.windowed;
        mode.iBPP = c.bpp;
        mode.eFallbackFormat = c.fallback;
        ASSERT_EQ(Create(mode), c.created) << c.name;
        // A refused mode leaves nothing more to compare, so the other columns of that row are not
        // used.
        if (!c.created) continue;
        EXPECT_EQ(graph.m_PresentParams.BackBufferFormat, c.back) << c.name;
        EXPECT_EQ(graph.m_PresentParams.AutoDepthStencilFormat, c.depth) << c.name;
        EXPECT_EQ(graph.m_PresentParams.BackBufferWidth, c.presentWidth) << c.name;
        EXPECT_EQ(graph.m_iScreenWidth, c.screenWidth) << c.name;
        EXPECT_TRUE(graph.m_bDepthHasStencil) << c.name;
        EXPECT_EQ(graph.m_bWindowed, c.windowed) << c.name;
        EXPECT_NE(graph.m_lpBackBuffer, nullptr);
        // Drawing starts on the back buffer, the entry the render-target stack later returns to.
        EXPECT_EQ(graph.m_lpCurrentColour, graph.m_lpBackBuffer);
    }
}

// Creates three devices in turn, so flags left over from the richer profile would show up under
// the poorer one.
TEST_F(GraphicFixture, CapabilityFlagsFollowTheProfile) {
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Full));
    EXPECT_TRUE(graph.m_bHAL && graph.m_bHardwareTnL && graph.m_bPixelShaders && graph.m_bDXT5 && graph.m_bBumpEnvMap);
    EXPECT_EQ(graph.m_iTextureBlendStages, 8);
    EXPECT_FALSE(graph.m_bFullScreenGamma);  // windowed
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Minimal));
    EXPECT_FALSE(graph.m_bHardwareTnL || graph.m_bPixelShaders || graph.m_bDXT5 || graph.m_bBorderAddressing);
    EXPECT_EQ(graph.m_iTextureBlendStages, 2);
    // The hardware device without any depth format: the reference device is made.
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::NoHardware));
    EXPECT_FALSE(graph.m_bHAL);
}

namespace {
// Counts the attempts to find a window, which shows how many times device creation got that far.
int g_resolverCalls = 0;
SDL_Window* NoWindow(HWND) {
    ++g_resolverCalls;
    return nullptr;
}
}  // namespace

// The counterpart of the NoHardware profile above: there the missing depth format leads to the
// reference device, while here an error from the hardware creation ends the attempt.
TEST_F(GraphicFixture, FailingHardwareCreationDoesNotTryTheReferenceDevice) {
    // The GL back end on a window without a display: the hardware CreateDevice itself fails.
    SetWindowResolver(&NoWindow);
    g_resolverCalls = 0;
    EXPECT_FALSE(Create(WindowedMode(), ECapsProfile::Full, EBackend::GL));
    // A second try with the reference device would ask for the window again and make this 2.
    EXPECT_EQ(g_resolverCalls, 1);
    EXPECT_EQ(graph.m_lpDevice, nullptr);
    // The resolver is shared by the process, so it is cleared before the next test makes a device.
    SetWindowResolver(nullptr);
}

// Reads the values back from the device on several stages, so a setting applied to stage 0 alone
// would fail.
TEST_F(GraphicFixture, AnisotropyIsLimitedToTheDevice) {
    SGraphicMode mode = WindowedMode();
    mode.iFilter = 2;
    mode.uMaxAnisotropy = 16;
    ASSERT_TRUE(Create(mode, ECapsProfile::Minimal));
    DWORD value = 0;
    graph.m_lpDevice->GetTextureStageState(3, D3DTSS_MAXANISOTROPY, &value);
    // 16 was asked for, but the Minimal profile allows 1, and then the minification filter falls
    // back to linear as well.
    EXPECT_EQ(value, 1u);
    graph.m_lpDevice->GetTextureStageState(0, D3DTSS_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
    mode.uMaxAnisotropy = 4;
    ASSERT_TRUE(Create(mode, ECapsProfile::Full));
    graph.m_lpDevice->GetTextureStageState(2, D3DTSS_MAXANISOTROPY, &value);
    // 4 is within what the Full profile allows, so it is kept as asked and the anisotropic filter
    // stays on.
    EXPECT_EQ(value, 4u);
    graph.m_lpDevice->GetTextureStageState(0, D3DTSS_MINFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
    // Bilinear: point mip filter.
    graph.m_iFilterMode = 0;
    graph.SetTextureFilter(1);
    graph.m_lpDevice->GetTextureStageState(1, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_POINT));
}

TEST_F(GraphicFixture, TextureMemoryEstimates) {
    // The estimate is 1024 for each level plus the bytes of all its pixels. For 64 by 32 at 16
    // bits and two levels: 2048 + 2 * (2048 + 512) = 7168. A full 256 chain has 87381 pixels, from
    // 65536 down to 1. DXT3 is counted at two bytes a pixel, and a level count of 0 gives 0.
    struct SCase {
        int w, h, levels;
        D3DFORMAT format;
        int estimate;
    } cases[] = {
        {256, 256, 9, D3DFMT_A8R8G8B8, 9 * 1024 + 4 * 87381},
        {256, 256, 0, D3DFMT_A8R8G8B8, 0},
        {64, 32, 2, D3DFMT_R5G6B5, 2 * 1024 + 2 * (2048 + 512)},
        {256, 256, 1, D3DFMT_DXT3, 1024 + 2 * 65536},
        {16, 16, 1, D3DFMT_A8, 1024 + 256},
    };
    for (const SCase& c : cases) {
        CTexture t;
        graph.CreateTexture(t, c.w, c.h, c.levels, c.format, D3DPOOL_MANAGED, 0);
        ASSERT_NE(t.m_lpTexture, nullptr);
        EXPECT_EQ(t.m_iMemory, c.estimate);
    }
    // The dynamic flag stays only on devices that have dynamic textures.
    CTexture dynamic;
    graph.CreateTexture(dynamic, 256, 256, 1, D3DFMT_DXT3, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    EXPECT_EQ(dynamic.m_bDynamic, 1);
    // A default-pool texture belongs to its device, so it goes before Create releases that device.
    dynamic.ReleaseTexture();
    ASSERT_TRUE(Create(WindowedMode(), ECapsProfile::Minimal));
    CTexture plain;
    graph.CreateTexture(plain, 256, 256, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    ASSERT_NE(plain.m_lpTexture, nullptr);
    // Without dynamic textures the request still succeeds, as an ordinary texture with the flag
    // cleared.
    EXPECT_EQ(plain.m_bDynamic, 0);
    plain.ReleaseTexture();
    EXPECT_EQ(9 * 1024 + 4 * 87381, 358740);
    CTexture bad;
    // A zero width leaves the texture pointer null.
    graph.CreateTexture(bad, 0, 16, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
    EXPECT_EQ(bad.m_lpTexture, nullptr);
}

TEST_F(GraphicFixture, ProjectionAndWorldMatrices) {
    // Far plane 1000, near plane 1, then 90 degrees across and 60 down. This gives _11 = 1 /
    // tan(45) = 1, _22 = 1 / tan(30), _33 = far / (far - near) and _43 = -near * far / (far -
    // near).
    graph.SetProjection(1000.0f, 1.0f, 90.0f, 60.0f, true);
    D3DMATRIX p;
    graph.m_lpDevice->GetTransform(D3DTS_PROJECTION, &p);
    EXPECT_NEAR(p._11, 1.0f, 1e-6);
    EXPECT_NEAR(p._22, 1.0f / std::tan(D3DX_PI / 6), 1e-5);
    EXPECT_NEAR(p._33, 1000.0f / 999.0f, 1e-6);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_NEAR(p._43, -1000.0f / 999.0f, 1e-6);
    EXPECT_EQ(p._44, 0.0f);
    // The wrapper's copy must equal the device's matrix bit for bit, as it is what gets applied
    // again after a reset.
    EXPECT_EQ(std::memcmp(&p, &graph.m_matProjection, sizeof(p)), 0);

    D3DXMATRIX base, moved[5];
    D3DXMatrixTranslation(&base, 1, 0, 0);
    graph.SetWorldMatrix(&base, true);
    for (int i = 0; i < 5; ++i) D3DXMatrixTranslation(&moved[i], 0, static_cast<float>(i + 1), 0);
    graph.PushWorldMatrix(true, &moved[0]);  // the given matrix first, then the current one
    EXPECT_EQ(graph.m_iWorldMatrixCount, 2);
    EXPECT_EQ(graph.GetWorldMatrix(), &moved[0]);
    // The push writes the product back into the caller's matrix: a move of 1 in y, combined with
    // the base's 1 in x, has both.
    EXPECT_EQ(moved[0]._41, 1.0f);
    EXPECT_EQ(moved[0]._42, 1.0f);
    graph.PushWorldMatrix(true, &moved[1]);
    graph.PushWorldMatrix(true, &moved[2]);
    EXPECT_EQ(graph.m_iWorldMatrixCount, 4);
    // The base and three pushes fill the four places, so a further matrix is refused.
    EXPECT_FALSE(graph.AddWorldMatrix(&moved[4]));
    // A full list keeps its last entry on the device; the caller's matrix still gets the product.
    graph.PushWorldMatrix(true, &moved[3]);
    EXPECT_EQ(graph.m_iWorldMatrixCount, 4);
    // The products add up in y: 1, then 2 + 1 = 3, then 3 + 3 = 6, then 4 + 6 = 10. The device
    // below still has the 6 of the third push.
    EXPECT_EQ(moved[3]._42, 4.0f + 1 + 2 + 3);
    D3DMATRIX world;
    graph.m_lpDevice->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._42, moved[2]._42);
    graph.SetWorldMatrix(&base, true);
    // Setting a matrix starts the list again with that one entry.
    EXPECT_EQ(graph.m_iWorldMatrixCount, 1);
}

TEST_F(GraphicFixture, RenderTargetStackSavesTenPairs) {
    // One more target than the stack has room for pairs.
    std::vector<IDirect3DSurface8*> targets(11);
    for (IDirect3DSurface8*& t : targets)
        ASSERT_EQ(graph.m_lpDevice->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &t), D3D_OK);
    // Each push saves the pair in use before it sets the new one. The ten saved colours are
    // therefore the back buffer and targets 0 to 8; the eleventh push finds no room, so target 9
    // is not saved.
    for (IDirect3DSurface8* t : targets) graph.PushRenderTarget(t, nullptr);
    // Colour and depth are counted separately, so ten pairs make 20.
    EXPECT_EQ(graph.m_iRenderTargetCount, 20);
    EXPECT_EQ(graph.m_lpCurrentColour, targets[10]);  // the eleventh push still sets its target
    graph.PopRenderTarget();
    EXPECT_EQ(graph.m_lpCurrentColour, targets[8]);  // back to the one before the tenth push
    // With the pop above this makes ten, which passes targets 7 down to 0 and ends at the back
    // buffer.
    for (int i = 0; i < 9; ++i) graph.PopRenderTarget();
    EXPECT_EQ(graph.m_lpCurrentColour, graph.m_lpBackBuffer);
    EXPECT_EQ(graph.m_lpCurrentDepth, graph.m_lpDepthBuffer);
    graph.PopRenderTarget();  // empty: unchanged
    EXPECT_EQ(graph.m_lpCurrentColour, graph.m_lpBackBuffer);
    // Puts the device on its own buffers before the references to the test's targets are given up.
    graph.m_lpDevice->SetRenderTarget(graph.m_lpBackBuffer, graph.m_lpDepthBuffer);
    for (IDirect3DSurface8* t : targets) t->Release();
}

// Step 0 is the straight line i * 257. In these cases positive steps brighten with the exponent
// 2^(-step / 10), while -5 uses 2.0, so the two signs do not share one formula.
TEST(GraphicGamma, RampsFollowTheStep) {
    D3DGAMMARAMP ramp;
    struct SCase {
        int step;
        double exponent;
    } cases[] = {{0, 1.0}, {5, std::pow(2.0, -0.5)}, {-5, 2.0}, {1, std::pow(2.0, -0.1)}};
    for (const SCase& c : cases) {
        Graphic::MakeGammaRamp(c.step, &ramp);
        EXPECT_EQ(ramp.red[0], 0);
        for (int i : {1, 64, 128, 255}) {
            // The cast cuts off the fraction and the comparison is exact, so a rounding ramp would
            // fail. With step -5, entry 128 is 16512.5 and must be stored as 16512.
            WORD expected = static_cast<WORD>(std::pow(i / 255.0, c.exponent) * 65535.0);
            EXPECT_EQ(ramp.red[i], expected) << "step " << c.step << " entry " << i;
            EXPECT_EQ(ramp.blue[i], ramp.red[i]);
        }
    }
}

namespace {

// Device objects of the default pool, released and rebuilt around a reset the way the
// resource engine does it.
struct SDefaultObjects {
    CTexture target;
    Mesh* pMesh = nullptr;
    int iInvalidated = 0, iRestored = 0;
    // Called once for the first device and again from the restore callback. The texture and the
    // mesh together make the three default-pool resources the test counts.
    void Make() {
        graph.CreateTexture(target, 64, 64, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
        pMesh = new Mesh(64, 2, D3DFVF_XYZ | D3DFVF_DIFFUSE, 1, 96, D3DUSAGE_WRITEONLY);
    }
    // Clears the pointer after the delete, so a second Drop deletes null, which does nothing.
    void Drop() {
        target.ReleaseTexture();
        delete pMesh;
        pMesh = nullptr;
    }
};
// The callbacks below capture nothing, so they reach the test's local objects through this
// pointer.
SDefaultObjects* g_objects = nullptr;

}  // namespace

// Direct3D 8 refuses a reset while default-pool resources exist, so the run through RestoreDevice
// succeeds if the invalidate callback has released them by then. The counters show that each
// callback ran once for one reset.
TEST_F(GraphicFixture, DeviceLossReleasesDefaultPoolObjectsBeforeTheResetAndRestoresThem) {
    platform::FakeClock clock;
    platform::SetClock(&clock);
    SDefaultObjects objects;
    g_objects = &objects;
    objects.Make();
    ASSERT_NE(objects.target.m_lpTexture, nullptr);
    ASSERT_NE(objects.pMesh->m_lpVB, nullptr);
    EXPECT_EQ(GetDeviceStats(graph.m_lpDevice).iDefaultPoolResources, 3);
    // Unusual values, so that the check after the reset can tell this projection from a default
    // one.
    graph.SetProjection(500.0f, 2.0f, 80.0f, 60.0f, true);
    // The test's objects go first and the wrapper's own surfaces after them; the restore callback
    // works in the opposite order, as new objects need a working wrapper.
    g_AppServices.pfnInvalidateDeviceObjects = [] {
        ++g_objects->iInvalidated;
        g_objects->Drop();
        graph.InvalidateDeviceObjects();
    };
    g_AppServices.pfnRestoreDeviceObjects = [] {
        ++g_objects->iRestored;
        graph.RestoreDeviceObjects();
        g_objects->Make();
    };
    CApplication app;
    SimulateDeviceLoss(3);
    app.RestoreDevice(nullptr);
    EXPECT_EQ(objects.iInvalidated, 1);
    EXPECT_EQ(objects.iRestored, 1);
    EXPECT_EQ(GetDeviceStats(graph.m_lpDevice).iResets, 1);
    EXPECT_EQ(graph.m_lpDevice->TestCooperativeLevel(), D3D_OK);
    EXPECT_NE(objects.target.m_lpTexture, nullptr);
    EXPECT_NE(graph.m_lpBackBuffer, nullptr);
    D3DMATRIX p;
    graph.m_lpDevice->GetTransform(D3DTS_PROJECTION, &p);
    EXPECT_EQ(p._33, graph.m_matProjection._33) << "the projection copy is applied again";

    // A reset that keeps failing ends the loop with the shell's message.
    SimulateDeviceLoss(0, 1);
    EXPECT_THROW(app.RestoreDevice(nullptr), std::exception);
    EXPECT_EQ(app.m_iQuit, 1);
    // Whatever the failed restore left behind must go while the device still exists, before the
    // fixture's TearDown.
    objects.Drop();
    // Both callbacks use objects, a local of this test, so they are removed before it goes out of
    // scope.
    g_AppServices.pfnInvalidateDeviceObjects = nullptr;
    g_AppServices.pfnRestoreDeviceObjects = nullptr;
    g_Log.ResetTrace();
    // The fake clock is a local too, and the global pointer must not outlive it.
    platform::SetClock(nullptr);
}
