// The device layer without GL: creation rules, device loss, resources, state blocks, recording.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"

using namespace platform::d3d8;

namespace {

// Sets the layer's global switches for the lifetime of one object. The destructor writes fixed
// defaults instead of the values it found, so two overlapping guards would not nest: the end of
// the inner one would also undo the outer one. Create it before Direct3DCreate8, so that the
// interface and its device start under the chosen backend and profile.
struct SLayerSwitches {
    SLayerSwitches(EBackend backend, ECapsProfile profile = ECapsProfile::Full) {
        SetBackend(backend);
        SetCapsProfile(profile);
        // A windowed device created with a zero back buffer size takes this size, which is why the
        // tests below expect 640 by 480 without passing it.
        SetHeadlessClientSize(640, 480);
    }
    // Also clears the loss simulation, because a test that stops early at a fatal assertion could
    // otherwise leave pending losses or failing resets to the next test.
    ~SLayerSwitches() {
        SetBackend(EBackend::Auto);
        SetCapsProfile(ECapsProfile::Full);
        SetHeadlessClientSize(1024, 768);
        ClearDeviceLossSimulation();
    }
};

// Leaves BackBufferWidth and BackBufferHeight at zero through the value initialisation, so the
// size comes from the headless client size at the moment of CreateDevice or Reset. A caller that
// goes full screen has to fill both in.
D3DPRESENT_PARAMETERS WindowedParams() {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

// Gives each test a fresh device on the Recording backend under the Full profile, and checks at
// the end that the test gave back what it took. Tests that need another profile or backend use
// plain TEST with their own SLayerSwitches.
class HeadlessDevice : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, so the
    // pointers start as null and are tested there.
    void SetUp() override {
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = WindowedParams();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                    &pp, &device),
                  D3D_OK);
    }
    void TearDown() override {
        // The count reaches 0 only if the program holds no resource any more, since a held
        // resource keeps its device alive. A test that forgets to release a texture or buffer
        // therefore fails here and not in its own body.
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) d3d->Release();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the device is created
    // and released under the same switches.
    SLayerSwitches switches{EBackend::Recording};
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

}  // namespace

// Walks a table of creation parameters. Each refused row breaks one rule: a 24-bit full screen
// format, a missing full screen size, a missing vertex processing kind, or a pure device without
// hardware processing.
TEST(D3D8Object, SdkVersionAndCreationRules) {
    SLayerSwitches switches(EBackend::Headless);
    // A version number other than D3D_SDK_VERSION gives a null interface, not an error code.
    EXPECT_EQ(Direct3DCreate8(120), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    struct SCase {
        const char* name;
        BOOL windowed;
        UINT w, h;
        D3DFORMAT format;
        DWORD behaviour;
        HRESULT expected;
    } cases[] = {
        {"windowed client size", TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DCREATE_HARDWARE_VERTEXPROCESSING, D3D_OK},
        {"full screen 32", FALSE, 800, 600, D3DFMT_X8R8G8B8, D3DCREATE_MIXED_VERTEXPROCESSING, D3D_OK},
        {"full screen 16", FALSE, 800, 600, D3DFMT_R5G6B5, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"full screen 24 has no display mode", FALSE, 800, 600, D3DFMT_R8G8B8, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DERR_INVALIDCALL},
        {"full screen without size", FALSE, 0, 0, D3DFMT_X8R8G8B8, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3DERR_INVALIDCALL},
        {"no vertex processing kind", TRUE, 0, 0, D3DFMT_X8R8G8B8, D3DCREATE_MULTITHREADED, D3DERR_INVALIDCALL},
        {"pure device needs hardware processing", TRUE, 0, 0, D3DFMT_X8R8G8B8,
         D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DERR_INVALIDCALL},
    };
    for (const SCase& c : cases) {
        D3DPRESENT_PARAMETERS pp = WindowedParams();
        pp.Windowed = c.windowed;
        pp.BackBufferWidth = c.w;
        pp.BackBufferHeight = c.h;
        pp.BackBufferFormat = c.format;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        // Starts as null in each round, so that a refused creation cannot leave the pointer of the
        // previous, already released device to be used again.
        IDirect3DDevice8* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, c.behaviour, &pp, &device), c.expected) << c.name;
        if (device) {
            IDirect3DSurface8* back = nullptr;
            ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
            D3DSURFACE_DESC desc;
            back->GetDesc(&desc);
            // Windowed rows pass 0 by 0 and get the client size of 640 by 480; full screen rows
            // get the 800 by 600 they asked for.
            EXPECT_EQ(desc.Width, c.windowed ? 640u : c.w) << c.name;
            EXPECT_EQ(desc.Height, c.windowed ? 480u : c.h) << c.name;
            // GetBackBuffer handed out a reference, which must go before the device's own count is
            // expected to reach 0.
            back->Release();
            EXPECT_EQ(device->Release(), 0u);
        }
    }
    EXPECT_EQ(d3d->Release(), 0u);
}

// Goes through three profiles in one test. The interface is released and created again after each
// change of profile, so each group of checks runs on an interface made under the profile it is
// about.
TEST(D3D8Object, ProfilesDecideFormatsAndDeviceTypes) {
    SLayerSwitches switches(EBackend::Headless, ECapsProfile::NoHardware);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    // Without hardware the HAL type refuses D24S8 while the reference type takes it. The reference
    // type still has limits, as D24X4S4 is refused for it too.
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3D_OK);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24X4S4),
              D3D_OK);
    d3d->Release();

    // Changing the profile behind the guard's back does no harm to later tests, since its
    // destructor writes Full whatever the current value is.
    SetCapsProfile(ECapsProfile::Minimal);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The limit of two stages is the one that later makes ValidateDevice refuse three active
    // stages under this profile.
    EXPECT_EQ(caps.MaxTextureBlendStages, 2u);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5), D3D_OK);
    EXPECT_NE(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_2_SAMPLES),
              D3D_OK);
    d3d->Release();

    SetCapsProfile(ECapsProfile::Full);
    d3d = Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8), D3D_OK);
    // Must be fatal: with no modes, index 0 below would be out of range and the check after it
    // would ask for the same index.
    ASSERT_GT(d3d->GetAdapterModeCount(0), 0u);
    D3DDISPLAYMODE mode;
    EXPECT_EQ(d3d->EnumAdapterModes(0, 0, &mode), D3D_OK);
    // Valid indices run from 0 to the count minus one, so the count itself is the first one
    // refused.
    EXPECT_NE(d3d->EnumAdapterModes(0, d3d->GetAdapterModeCount(0), &mode), D3D_OK);
    d3d->Release();
}

// Leads one simulated loss through its states: lost, ready for a reset, several refused resets,
// and working again. The order of the calls matters, because the simulator counts some of them.
TEST_F(HeadlessDevice, SimulatedLossRunsLostThenNotResetThenReset) {
    IDirect3DTexture8* managed = nullptr;
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    // Only the render target counts. The managed texture does not, and neither do the back buffer
    // and depth buffer the device made for itself.
    EXPECT_EQ(GetDeviceStats(device).iDefaultPoolResources, 1);

    // The first number is how many TestCooperativeLevel calls still answer lost, the second how
    // many resets fail afterwards although nothing blocks them.
    SimulateDeviceLoss(2, 1);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Present and Reset also answer lost, but they do not use up the count: the second
    // TestCooperativeLevel below is still lost and only the third reports that a reset is due.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Asking again changes nothing; the device stays in this state until a Reset succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A default-pool resource still alive blocks the reset, as on the real interface.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // With the target gone, nothing the program holds blocks the reset. The next call still fails,
    // which shows that the refusal for the live target did not use up the simulated failure.
    target->Release();
    // The simulator's one failing reset.
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // A failed reset leaves the device waiting for another one and does not send it back to lost.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The back buffer held by the program blocks it too.
    IDirect3DSurface8* back = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    // From here neither a held resource nor a simulated failure is left, so the same parameters
    // now succeed.
    back->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDeviceStats stats = GetDeviceStats(device);
    EXPECT_EQ(stats.iResets, 1);
    // Four Reset calls fail above but three are counted, which matches the three
    // D3DERR_INVALIDCALL answers: the live target, the simulated failure and the held back buffer.
    // The call made while the device was still lost is not among them.
    EXPECT_EQ(stats.iFailedResets, 3);
    // Managed resources survive.
    D3DSURFACE_DESC desc;
    EXPECT_EQ(managed->GetLevelDesc(0, &desc), D3D_OK);
    managed->Release();
}

TEST_F(HeadlessDevice, ResetRestoresDefaultStateAndNewSize) {
    // Both values differ from the defaults checked below (lighting on, counter-clockwise culling),
    // so the test would notice a Reset that left the states alone.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Has to come before the Reset, which reads the client size because the parameters leave width
    // and height at zero. The viewport is then expected to cover the new back buffer without a
    // SetViewport call.
    SetHeadlessClientSize(320, 200);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));
    D3DVIEWPORT8 vp;
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 320u);
    EXPECT_EQ(vp.Height, 200u);
}

// The scissor is the device's own extension: inside-out or negative rectangles are refused,
// and so is any while a state block records (a block would bring back a stale one).
TEST_F(HeadlessDevice, ScissorRectsRefuseBadRectanglesAndStateBlocks) {
    // Each rectangle has one fault: negative left, negative top, left 5 beyond right 4, top 5
    // beyond bottom 4.
    const RECT bad[] = {{-1, 0, 4, 4}, {0, -2, 4, 4}, {5, 0, 4, 4}, {0, 5, 4, 4}};
    for (const RECT& r : bad) EXPECT_EQ(SetScissorRect(device, &r), D3DERR_INVALIDCALL);
    // The empty rectangle has equal edges, which is not inside-out, so it is accepted like the
    // good one.
    const RECT good{0, 0, 4, 4}, empty{3, 3, 3, 3};
    EXPECT_EQ(SetScissorRect(device, &good), D3D_OK);
    EXPECT_EQ(SetScissorRect(device, &empty), D3D_OK);
    EXPECT_EQ(SetScissorRect(device, nullptr), D3D_OK);
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    // The same rectangle was accepted a few lines earlier, so the open recording is the one thing
    // that can cause the refusal.
    EXPECT_EQ(SetScissorRect(device, &good), D3DERR_INVALIDCALL);
    DWORD block = 0;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    device->DeleteStateBlock(block);
}

// Covers both ways to make a block: recording between Begin and End, which leaves the device
// untouched, and capturing the whole state at once with CreateStateBlock.
TEST_F(HeadlessDevice, StateBlocksRecordWithoutApplyingAndApplyLater) {
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);  // the last value counts
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    DWORD block = 0;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    DWORD value = 0;
    // Still the default FALSE: between Begin and End the call went into the block and not to the
    // device.
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(FALSE));

    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_ADD));

    // A captured block brings back the state of its capture.
    DWORD all = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &all), D3D_OK);
    // Both states are moved away from the captured values first, otherwise the apply below would
    // prove nothing.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->ApplyStateBlock(all);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_ADD));
    EXPECT_EQ(device->DeleteStateBlock(block), D3D_OK);
    // The handle is dead after its deletion and is refused; the other block is not affected and is
    // deleted normally.
    EXPECT_NE(device->ApplyStateBlock(block), D3D_OK);
    EXPECT_EQ(device->DeleteStateBlock(all), D3D_OK);
}

// Checks that a draw is refused when the vertices or indices it needs lie outside the bound
// buffers, including sums that wrap around and buffers rewritten after an earlier check.
TEST_F(HeadlessDevice, DrawsOutsideTheirBuffersAreRefused) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    // Four vertices of three floats are 48 bytes, and six 16-bit indices are 12 bytes. The limits
    // tested below follow from these sizes. The lock at offset 40 for 12 bytes would end at 52.
    ASSERT_EQ(device->CreateVertexBuffer(4 * 12, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* data = nullptr;
    EXPECT_NE(vb->Lock(40, 12, &data, 0), D3D_OK);  // past the end
    // Offset 0 with size 0 locks the whole buffer.
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    const WORD indices[6] = {0, 1, 2, 2, 1, 7};  // 7 is past the four vertices
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetStreamSource(0, vb, 12);
    device->SetIndices(ib, 0);
    // One triangle reads indices 0, 1, 2 and passes. Two triangles also read 2, 1, 7, and vertex 7
    // does not exist, although the caller claims a range of four vertices.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Starting at index 3, two triangles need indices 3 to 8, but the buffer ends at 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // A strip of two triangles uses 2 + 2 = 4 vertices, so it fits from vertex 0. From vertex 1 it
    // would need vertex 4.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
    // Starts and counts whose sums pass 32 bits.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0xFFFFFFFFu, 1), D3DERR_INVALIDCALL);
    // In 32 bits the start plus four vertices wraps to 3, which would look as if it fitted. In the
    // list below, 0x55555556 triangles times 3 is 0x100000002 and wraps to 2.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0xFFFFFFFFu, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0x55555556u), D3DERR_INVALIDCALL);
    // Counts the two accepted draws; the refused ones leave the counter alone.
    EXPECT_EQ(GetDeviceStats(device).iDrawCalls, 2);
    // A range checked once is checked again after the buffer is written: through a held lock
    // (indices read afresh) and after a new lock and its unlock.
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    // Written through the held lock, so the same draw that passed before must now see vertex 9 and
    // be refused.
    reinterpret_cast<WORD*>(data)[2] = 9;
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    ib->Unlock();
    // Unlocking does not bring the old verdict back: index 9 is still in the buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    // 3 is the last valid vertex. The draw passes again, so a refusal is not remembered past a
    // rewrite either.
    reinterpret_cast<WORD*>(data)[2] = 3;
    ib->Unlock();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
    // The second identical draw runs with nothing changed in between, so it must give the same
    // answer as the first.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
    // With a base of 1, the indices 0, 1, 3 mean vertices 1, 2, 4, and vertex 4 is past the end.
    device->SetIndices(ib, 1);  // the base vertex moves the same indices past the end
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // A bound resource lives on after the program's last Release. Unbinding first lets the two
    // releases below really free the buffers.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

// New buffers and texture levels read as zeros even where the memory was just given back
// by an earlier resource of the same size that was filled (the heap hands the block out again).
TEST_F(HeadlessDevice, NewBuffersAndTexturesReadAsZeros) {
    for (UINT bytes : {64u, 4096u, 1u << 20}) {
        // The first round fills the memory before giving it back, and the second round may get
        // that same memory. One round alone could pass on a heap that happens to return fresh zero
        // pages.
        for (int round = 0; round < 2; ++round) {
            IDirect3DVertexBuffer8* vb = nullptr;
            IDirect3DIndexBuffer8* ib = nullptr;
            ASSERT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb), D3D_OK);
            ASSERT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
            // The common base type only lets both buffers share one loop. Lock and Unlock are not
            // part of it, so the calls go through the typed pointers.
            for (IDirect3DResource8* r : {static_cast<IDirect3DResource8*>(vb), static_cast<IDirect3DResource8*>(ib)}) {
                BYTE* data = nullptr;
                const bool isVertex = r == vb;
                ASSERT_EQ(isVertex ? vb->Lock(0, 0, &data, 0) : ib->Lock(0, 0, &data, 0), D3D_OK);
                UINT nonZero = 0;
                // Bytes are counted instead of checked one by one, so that a dirty megabyte gives
                // a single failure message.
                for (UINT i = 0; i < bytes; ++i) nonZero += data[i] != 0;
                EXPECT_EQ(nonZero, 0u) << bytes << " bytes, round " << round << (isVertex ? " vertex" : " index");
                std::memset(data, 0xA5, bytes);  // left behind for the next round's block
                isVertex ? vb->Unlock() : ib->Unlock();
            }
            vb->Release();
            ib->Release();
        }
    }
    for (int round = 0; round < 2; ++round) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        UINT nonZero = 0;
        // Rows are found through the pitch, which may be larger than the 1024 bytes of pixels in a
        // row. Padding is neither checked nor filled.
        for (UINT y = 0; y < 256; ++y)
            for (UINT x = 0; x < 256 * 4; ++x) nonZero += static_cast<const BYTE*>(lr.pBits)[y * static_cast<UINT>(lr.Pitch) + x] != 0;
        EXPECT_EQ(nonZero, 0u) << "texture, round " << round;
        for (UINT y = 0; y < 256; ++y) std::memset(static_cast<BYTE*>(lr.pBits) + y * static_cast<UINT>(lr.Pitch), 0x5A, 256 * 4);
        t->UnlockRect(0);
        t->Release();
    }
}

// Reads the back buffer by way of an image surface: clear, copy, lock, compare. Later parts use
// the same two surfaces to check that refused copies leave the destination as it was.
TEST_F(HeadlessDevice, ClearAndCopyRectsReachAnImageSurface) {
    // The right and bottom edges are exclusive: the rectangle covers x 2 to 5 and y 3 to 4.
    D3DRECT rect{2, 3, 6, 5};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    // Only the inside of the rectangle gets the second colour; the first Clear, without
    // rectangles, covered the whole target.
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFA0B0C0u, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    // Same size and format as the back buffer, because the copy below names no rectangles and so
    // takes the whole surface.
    ASSERT_EQ(device->CreateImageSurface(640, 480, D3DFMT_X8R8G8B8, &image), D3D_OK);
    ASSERT_EQ(device->CopyRects(back, nullptr, 0, image, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Captures locked by reference, so it follows the second LockRect further down. It may only be
    // called while the image is locked. The pitch is in bytes, hence the division by 4, and the
    // mask drops the unused X byte.
    auto pixel = [&](int x, int y) {
        return static_cast<const std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(0, 0), 0x102030u);
    EXPECT_EQ(pixel(2, 3), 0xA0B0C0u);
    // (5, 4) is the last pixel inside; (6, 4) and (5, 5) each lie one step past an exclusive edge.
    EXPECT_EQ(pixel(5, 4), 0xA0B0C0u);
    EXPECT_EQ(pixel(6, 4), 0x102030u);
    EXPECT_EQ(pixel(5, 5), 0x102030u);
    image->UnlockRect();
    // Formats must match: a 16-bit surface cannot take the 32-bit back buffer.
    IDirect3DSurface8* small = nullptr;
    device->CreateImageSurface(640, 480, D3DFMT_R5G6B5, &small);
    EXPECT_EQ(device->CopyRects(back, nullptr, 0, small, nullptr), D3DERR_INVALIDCALL);
    small->Release();
    // Destinations whose far corner passes the largest coordinate.
    RECT part{0, 0, 16, 16};
    // 0x7FFFFFF8 + 16 passes the largest signed 32-bit value, so a plain sum would turn negative
    // and seem to lie inside the surface.
    POINT far{0x7FFFFFF8, 0x7FFFFFF8};
    EXPECT_EQ(device->CopyRects(back, &part, 1, image, &far), D3DERR_INVALIDCALL);
    // A bad rectangle refuses the whole call: the good one before it copies nothing either.
    const RECT two[2] = {{2, 3, 6, 5}, {0, 0, 700, 4}};
    // The first rectangle is valid and would put the second clear colour at (20, 20). The other is
    // 700 wide on a surface of 640, so the call fails and that pixel must keep the background
    // colour.
    const POINT at[2] = {{20, 20}, {0, 0}};
    EXPECT_EQ(device->CopyRects(back, two, 2, image, at), D3DERR_INVALIDCALL);
    ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(pixel(20, 20), 0x102030u);
    image->UnlockRect();
    // X plus width wraps to 0x10 in 32 bits, which would look like a viewport inside the 640
    // pixels.
    D3DVIEWPORT8 wrapping{0xFFFFFFF0u, 0, 0x20, 16, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&wrapping), D3DERR_INVALIDCALL);
    // The refused viewport must not have replaced the current one, so an ordinary Clear still
    // works.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    image->Release();
    back->Release();
}

// Fixes the text format of the recorded log: the name of the call followed by its arguments as
// decimal numbers. A change to that format breaks the string comparisons here and in the GLSL
// handle test.
TEST_F(HeadlessDevice, RecordingLogsStateChangesAndDraws) {
    // Drops whatever the creation of the device logged, so that the indices below count from this
    // test's first call.
    ClearRecordedCalls(device);
    IDirect3DTexture8* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetVertexShader(D3DFVF_XYZRHW);
    // Four floats per vertex make the stride of 16 bytes; a strip of two triangles reads all four
    // vertices.
    float quad[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 16);
    std::vector<std::string> calls = GetRecordedCalls(device);
    // Six calls were made since the log was cleared. The first is the texture creation, whose text
    // is not compared, so the state changes start at index 1.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1], "SetRenderState 27 1");
    // rfind with position 0 tests for a prefix. The number after tex# is left open.
    EXPECT_EQ(calls[2].rfind("SetTexture 0 tex#", 0), 0u);
    // Stage 0, then D3DTSS_COLOROP as 1 and D3DTOP_SELECTARG1 as 2. In the draw entry below, 5 is
    // the triangle strip, 2 the primitive count and 16 the stride.
    EXPECT_EQ(calls[3], "SetTextureStageState 0 1 2");
    EXPECT_EQ(calls[4], "SetVertexShader 4");
    EXPECT_EQ(calls[5], "DrawPrimitiveUP 5 2 16");
    device->SetTexture(0, nullptr);
    texture->Release();
}

// The last vertex constant is 95 and the last pixel constant is 7. For both kinds the table tries
// the last register alone, a range one past it, and a start whose sum with the count wraps:
// 0xFFFFFFFF + 2 becomes 1.
TEST_F(HeadlessDevice, ShaderConstantRangesAreChecked) {
    float values[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    struct SCase {
        bool vertex;
        DWORD reg, count;
        HRESULT result;
    } cases[] = {
        {true, 95, 1, D3D_OK},   {true, 95, 2, D3DERR_INVALIDCALL},   {true, 0xFFFFFFFFu, 2, D3DERR_INVALIDCALL},
        {false, 7, 1, D3D_OK},   {false, 7, 2, D3DERR_INVALIDCALL},   {false, 0xFFFFFFFFu, 2, D3DERR_INVALIDCALL},
    };
    for (const SCase& c : cases) {
        // Zeroed for each case, so the value compared below can only come from the getter.
        float back[2][4] = {};
        if (c.vertex) {
            EXPECT_EQ(device->SetVertexShaderConstant(c.reg, values, c.count), c.result) << c.reg << " " << c.count;
            EXPECT_EQ(device->GetVertexShaderConstant(c.reg, back, c.count), c.result) << c.reg << " " << c.count;
        } else {
            EXPECT_EQ(device->SetPixelShaderConstant(c.reg, values, c.count), c.result) << c.reg << " " << c.count;
            EXPECT_EQ(device->GetPixelShaderConstant(c.reg, back, c.count), c.result) << c.reg << " " << c.count;
        }
        if (c.result == D3D_OK) {
            // The fourth component of the first register. Only accepted rows are read back, as a
            // refused getter has nothing to deliver.
            EXPECT_EQ(back[0][3], 4.0f);
        }
    }
}

// Takes programs given as GLSL text through the life of an ordinary shader handle: creation,
// recording in a state block, drawing, deletion.
TEST_F(HeadlessDevice, GLSLProgramHandlesBehaveLikeTokenProgramHandles) {
    // One stream that feeds register 0 with three floats, which is the 12-byte vertex drawn
    // further down.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    DWORD vs = 0, ps = 0;
    EXPECT_EQ(CreateGLSLVertexShader(device, declaration, nullptr, &vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(CreateGLSLPixelShader(device, "", &ps), D3DERR_INVALIDCALL);
    ASSERT_EQ(CreateGLSLVertexShader(device, declaration, "oPos = v0;", &vs), D3D_OK);
    ASSERT_EQ(CreateGLSLPixelShader(device, "r0 = v0;", &ps), D3D_OK);
    // SetVertexShader takes FVF codes and program handles in the same argument, so the lowest bit
    // is what tells them apart.
    EXPECT_EQ(vs & 1, 1u) << "vertex program handles are odd, unlike FVF codes";
    // A state block records both handles and puts them back.
    DWORD block = 0;
    device->BeginStateBlock();
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    // Starts at 1 so that the 0 expected below must have been written by GetPixelShader. It is 0
    // because the recording did not set the shader on the device.
    DWORD current = 1;
    device->GetPixelShader(&current);
    EXPECT_EQ(current, 0u);
    // Without this the log would also hold the creations and the recording, and the count of three
    // below would not hold.
    ClearRecordedCalls(device);
    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    device->GetVertexShader(&current);
    EXPECT_EQ(current, vs);
    device->GetPixelShader(&current);
    EXPECT_EQ(current, ps);
    std::vector<std::string> calls = GetRecordedCalls(device);
    // The apply is followed by one entry for each state the block carried, so the log shows the
    // two shader calls at indices 1 and 2.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "SetVertexShader " + std::to_string(vs));
    EXPECT_EQ(calls[2], "SetPixelShader " + std::to_string(ps));
    // Draws through the programs are counted.
    ResetDeviceStats(device);
    float triangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, 12), D3D_OK);
    EXPECT_EQ(GetDeviceStats(device).iDrawCalls, 1);
    device->DeleteStateBlock(block);
    EXPECT_EQ(device->DeletePixelShader(ps), D3D_OK);
    EXPECT_EQ(device->DeleteVertexShader(vs), D3D_OK);
    // The shader was still set when it was deleted. The device falls back to 0 instead of keeping
    // a dead handle, and setting that handle again is refused.
    device->GetPixelShader(&current);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(device->SetPixelShader(ps), D3DERR_INVALIDCALL);
}

// Under the FixedFunction profile both kinds of GLSL program are refused, even the vertex program
// on a device with software vertex processing.
TEST(D3D8Device, GLSLProgramsFollowTheShaderCaps) {
    SLayerSwitches switches(EBackend::Headless, ECapsProfile::FixedFunction);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    // Starts at a non-zero value so that the check below proves that a refused creation writes 0
    // into the handle.
    DWORD handle = 7;
    EXPECT_EQ(CreateGLSLPixelShader(device, "r0 = v0;", &handle), D3DERR_INVALIDCALL);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(CreateGLSLVertexShader(device, declaration, "oPos = v0;", &handle), D3DERR_INVALIDCALL);
    device->Release();
    d3d->Release();
}

// The Full profile accepts a stage that writes to the temporary register as well as eight active
// stages at once. The Minimal profile test further down expects both kinds of setup to be refused.
TEST_F(HeadlessDevice, ValidationFollowsTheProfile) {
    DWORD passes = 0;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(passes, 1u);
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    for (DWORD stage = 0; stage < 8; ++stage) device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
}

// Each row sets one state to a value that ValidateDevice must report, then restores its default.
// The setters' results are not checked: the refusal is expected from the validation.
TEST_F(HeadlessDevice, ValidationRefusesStatesTheLayerDoesNotCarryOut) {
    struct SCase {
        const char* name;
        bool renderState;
        DWORD state, value, defaultValue;
        HRESULT result;
    } cases[] = {
        {"texture wrapping", true, D3DRS_WRAP0, 1, 0, D3DERR_CONFLICTINGRENDERSTATE},
        {"indexed vertex blending", true, D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE, FALSE, D3DERR_CONFLICTINGRENDERSTATE},
        {"tweening", true, D3DRS_VERTEXBLEND, D3DVBF_TWEENING, D3DVBF_DISABLE, D3DERR_CONFLICTINGRENDERSTATE},
        {"edge antialiasing", true, D3DRS_EDGEANTIALIAS, TRUE, FALSE, D3DERR_CONFLICTINGRENDERSTATE},
        {"line pattern", true, D3DRS_LINEPATTERN, 0x00FF0001, 0, D3DERR_CONFLICTINGRENDERSTATE},
        {"w buffer", true, D3DRS_ZENABLE, D3DZB_USEW, D3DZB_TRUE, D3DERR_CONFLICTINGRENDERSTATE},
        {"cubic filter", false, D3DTSS_MAGFILTER, D3DTEXF_GAUSSIANCUBIC, D3DTEXF_POINT, D3DERR_UNSUPPORTEDTEXTUREFILTER},
        {"address mode", false, D3DTSS_ADDRESSU, 9, D3DTADDRESS_WRAP, D3DERR_CONFLICTINGRENDERSTATE},
        {"transform count", false, D3DTSS_TEXTURETRANSFORMFLAGS, 7, D3DTTFF_DISABLE, D3DERR_CONFLICTINGRENDERSTATE},
        {"coordinate generator", false, D3DTSS_TEXCOORDINDEX, 0x00040000, 0, D3DERR_CONFLICTINGRENDERSTATE},
    };
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    device->SetTexture(0, texture);
    DWORD passes = 0;
    // Baseline: with the texture bound and the default states, validation passes, so each later
    // failure belongs to the row that was set.
    ASSERT_EQ(device->ValidateDevice(&passes), D3D_OK);
    for (const SCase& c : cases) {
        // One setter for both kinds of state. The texture stage rows act on stage 0, where the
        // texture is bound.
        auto set = [&](DWORD value) {
            if (c.renderState)
                device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(c.state), value);
            else
                device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(c.state), value);
        };
        set(c.value);
        EXPECT_EQ(device->ValidateDevice(&passes), c.result) << c.name;
        set(c.defaultValue);
        // Proves that the default really undoes the row. Otherwise one bad state would make all
        // later rows fail as well.
        EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK) << c.name;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

// A block remembers which states were recorded, and a capture later replaces their values. Each
// state gets three steps: a recorded value, a different one to capture, and another change before
// the apply, so that only the captured value can satisfy the checks.
TEST_F(HeadlessDevice, StateBlocksCaptureShadersConstantsAndTextures) {
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    DWORD vs = 0, ps = 0;
    ASSERT_EQ(CreateGLSLVertexShader(device, declaration, "oPos = v0;", &vs), D3D_OK);
    ASSERT_EQ(CreateGLSLPixelShader(device, "r0 = c[0];", &ps), D3D_OK);
    IDirect3DTexture8* a = nullptr;
    IDirect3DTexture8* b = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a);
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b);
    // The two colours differ in component 1, which is 0 for red and 1 for green, so back[1] tells
    // which one was restored.
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    DWORD block = 0;
    device->BeginStateBlock();
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetPixelShaderConstant(0, red, 1);
    device->SetVertexShaderConstant(8, red, 1);
    device->SetTexture(2, a);
    device->SetTextureStageState(2, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    // Capture takes the current values of exactly the recorded states.
    device->SetVertexShader(D3DFVF_XYZ);
    device->SetPixelShader(0);
    device->SetPixelShaderConstant(0, green, 1);
    device->SetVertexShaderConstant(8, green, 1);
    device->SetTexture(2, b);
    device->SetTextureStageState(2, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
    ASSERT_EQ(device->CaptureStateBlock(block), D3D_OK);
    // Moves the states away from the captured values; the apply must now bring back the FVF code,
    // no pixel shader, green, texture b and mirroring.
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetPixelShaderConstant(0, red, 1);
    device->SetVertexShaderConstant(8, red, 1);
    device->SetTexture(2, nullptr);
    device->SetTextureStageState(2, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    ASSERT_EQ(device->ApplyStateBlock(block), D3D_OK);
    DWORD value = 0;
    device->GetVertexShader(&value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DFVF_XYZ));
    device->GetPixelShader(&value);
    EXPECT_EQ(value, 0u);
    float back[4] = {};
    device->GetPixelShaderConstant(0, back, 1);
    EXPECT_EQ(back[1], 1.0f);
    device->GetVertexShaderConstant(8, back, 1);
    EXPECT_EQ(back[1], 1.0f);
    // GetTexture adds a reference for the caller, which is why each successful read is followed by
    // a Release.
    IDirect3DBaseTexture8* bound = nullptr;
    device->GetTexture(2, &bound);
    EXPECT_EQ(bound, b);
    if (bound) bound->Release();
    device->GetTextureStageState(2, D3DTSS_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_MIRROR));
    // The block holds its texture: released by the program, it lives until the block goes.
    device->SetTexture(2, nullptr);
    // Release answers 0 although the block still uses the texture: the returned count covers the
    // program's references, not the holds of the device and its blocks.
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(device->ApplyStateBlock(block), D3D_OK);
    // The apply binds the texture again after the program gave up its last reference, which works
    // only because the block kept it alive.
    device->GetTexture(2, &bound);
    EXPECT_NE(bound, nullptr);
    if (bound) bound->Release();
    device->SetTexture(2, nullptr);
    EXPECT_EQ(device->DeleteStateBlock(block), D3D_OK);
    // A second deletion of the same handle is an error, not a silent success.
    EXPECT_EQ(device->DeleteStateBlock(block), D3DERR_INVALIDCALL);
    a->Release();
    device->DeletePixelShader(ps);
    device->DeleteVertexShader(vs);
}

// Each row after Full has exactly one false column. The loop checks all four abilities for each
// profile, so a profile that takes away more than its own thing fails as well.
TEST(D3D8Device, LowerProfilesTakeAwayOneThingEach) {
    struct SCase {
        ECapsProfile profile;
        bool pixelShaders, threeStages, bump, sprites;
    } cases[] = {
        {ECapsProfile::Full, true, true, true, true},
        {ECapsProfile::NoPixelShaders, false, true, true, true},
        {ECapsProfile::TwoStages, true, false, true, true},
        {ECapsProfile::NoBump, true, true, false, true},
        {ECapsProfile::NoPointSprites, true, true, true, false},
    };
    for (const SCase& c : cases) {
        // Built inside the loop, so the switches return to their defaults between two profiles. It
        // outlives the device and the interface of its round.
        SLayerSwitches switches(EBackend::Headless, c.profile);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = WindowedParams();
        IDirect3DDevice8* device = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
        int profile = static_cast<int>(c.profile);
        D3DCAPS8 caps{};
        device->GetDeviceCaps(&caps);
        // The upper half of a pixel shader version is a fixed marker, so only the low 16 bits, the
        // major and minor number, show whether shaders exist.
        EXPECT_EQ((caps.PixelShaderVersion & 0xFFFF) != 0, c.pixelShaders) << profile;
        DWORD handle = 0;
        EXPECT_EQ(CreateGLSLPixelShader(device, "r0 = v0;", &handle) == D3D_OK, c.pixelShaders) << profile;
        DWORD passes = 0;
        // Stages 0 to 2 all do work, which is one more than the TwoStages profile allows.
        for (DWORD stage = 0; stage < 3; ++stage) device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        EXPECT_EQ(device->ValidateDevice(&passes) == D3D_OK, c.threeStages) << profile;
        // Must come before the next check, or TwoStages would fail the bump test because of its
        // stage count and not because of bump mapping.
        device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
        EXPECT_EQ(device->ValidateDevice(&passes) == D3D_OK, c.bump) << profile;
        IDirect3DTexture8* bump = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &bump) == D3D_OK, c.bump) << profile;
        if (bump) bump->Release();
        // Takes the bump operation away again, so that under NoBump the validation below depends
        // on point sprites alone.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
        EXPECT_EQ(device->ValidateDevice(&passes) == D3D_OK, c.sprites) << profile;
        EXPECT_EQ(caps.MaxPointSize > 1.0f, c.sprites) << profile;
        // The handle stays 0 where the profile refused the pixel shader, and then there is nothing
        // to delete.
        if (handle) device->DeletePixelShader(handle);
        EXPECT_EQ(device->Release(), 0u);
        d3d->Release();
    }
}

TEST(D3D8Device, MinimalProfileRejectsWhatItLacks) {
    SLayerSwitches switches(EBackend::Headless, ECapsProfile::Minimal);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    IDirect3DDevice8* device = nullptr;
    // Hardware vertex processing fits the missing transform and lighting capability of this
    // profile and is refused; the same parameters work with software processing.
    EXPECT_NE(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    DWORD passes = 0;
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    EXPECT_NE(device->ValidateDevice(&passes), D3D_OK);
    // Restored first, so that the error below can only come from the number of stages: three
    // against a limit of two.
    device->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    for (DWORD stage = 0; stage < 3; ++stage) device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    EXPECT_EQ(device->ValidateDevice(&passes), D3DERR_TOOMANYOPERATIONS);
    IDirect3DTexture8* texture = nullptr;
    EXPECT_NE(device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture), D3D_OK);
    // The format is an ordinary one here; the dynamic usage is what this profile refuses.
    EXPECT_NE(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    // The refused creations must not leave a hidden resource that would keep the device alive.
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
}

// The device and its resources hold each other, so the test checks that this ring is broken once
// the program has released everything. The device is released first, the resources afterwards.
TEST(D3D8Device, ReleasingTheDeviceWithBoundResourcesFreesBoth) {
    SLayerSwitches switches(EBackend::Headless);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &vb);
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vb, 12);
    // The block takes its own hold on the texture and is not deleted in this test, so it has to go
    // together with the device.
    DWORD block = 0;
    device->BeginStateBlock();
    device->SetTexture(1, texture);
    device->EndStateBlock(&block);
    // A resource the program still holds keeps the device; bindings alone do not.
    EXPECT_EQ(device->Release(), 2u);
    // The device release above returned 2, one for each resource the program still held. This
    // Release gives up the program's last reference to the texture, while its binding and the
    // block keep it.
    EXPECT_EQ(texture->Release(), 0u);
    // The device pointer may still be used here, because the vertex buffer the program holds keeps
    // the device alive. After the next Release it may not.
    EXPECT_EQ(GetDeviceStats(device).iLiveResources, 2) << "the bound texture lives on with the device";
    EXPECT_EQ(vb->Release(), 0u);  // the last reference: device, texture and buffer all go (LeakSanitizer)
    d3d->Release();
}

// A pass that renders a texture inside the frame opens its own scene: the inner pair neither
// fails nor ends the outer scene, and only the outermost end allows a present.
TEST_F(HeadlessDevice, NestedScenesCountTheirDepth) {
    // No scene is open yet, so an end without a begin is refused and must not push the depth below
    // zero.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The depth goes from 2 to 1. The outer scene is still open, so the Present below is refused.
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Both scenes are closed and the depth is back at 0, so one more end fails just like the first
    // call of the test.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}
