// The Direct3D object, the capability profiles and the control switches of the device layer.
#include "platform/d3d8/D3DObject.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDevice.h"
#include "platform/d3d8/D3DFormat.h"

namespace platform::d3d8 {

namespace {

// Read when CreateDevice initialises a device, so a change here reaches devices created afterwards
// and leaves the choice made for earlier ones alone.
std::atomic<EBackend> g_backend{EBackend::Auto};
std::atomic<ECapsProfile> g_profile{ECapsProfile::Full};
// Null means that ResolveWindow falls back to DefaultResolver, so storing null restores the
// default lookup.
std::atomic<WindowResolver> g_resolver{nullptr};
std::atomic<int> g_headlessWidth{1024};
std::atomic<int> g_headlessHeight{768};

struct SModeSize {
    UINT w, h;
};
// EnumAdapterModes pairs each size with each entry of kModeFormats, so the 10 sizes and 2 formats
// make 20 modes. Adding a row or a format changes the mode count and the numbering with no other
// edit.
const SModeSize kModeSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                {1280, 960},  {1280, 1024}, {1600, 900},  {1600, 1200}, {1920, 1080}};
const D3DFORMAT kModeFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};

// Accepts X1R5G5B5 although kModeFormats does not list it, so it can be checked for but is not
// enumerated.
bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// The depth formats a program may ask for. CheckDeviceFormat, CheckDepthStencilMatch and
// CreateDevice share this test, so a format added here becomes available in all three, subject to
// ProfileHasDepthFormats.
bool IsSupportedDepth(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D24S8 || format == D3DFMT_D24X8 ||
           format == D3DFMT_D32;
}

// The richest capability record, from which GetProfileCaps cuts down the other profiles. Fields
// not assigned here stay zero through the value initialisation, which a program reads as a missing
// capability.
D3DCAPS8 FullCaps() {
    D3DCAPS8 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO |
                              D3DPRESENT_INTERVAL_THREE | D3DPRESENT_INTERVAL_FOUR;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                   D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                   D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
    c.ShadeCaps = 0xFFFFFFFF;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                    D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                           D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 16;
    c.MaxVertexW = 1e10f;
    c.GuardBandLeft = c.GuardBandTop = -8192.0f;
    c.GuardBandRight = c.GuardBandBottom = 8192.0f;
    c.StencilCaps = 0xFF;
    // The low word holds the number of texture coordinate sets and the flag sits above it, so a
    // profile can clear the flag and still report 8 sets.
    c.FVFCaps = 8 | D3DFVFCAPS_PSIZE;
    c.TextureOpCaps = 0x03FFFFFF;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                             D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    // The limits on clip planes, blend matrices, streams and vertex shader constants equal the
    // array sizes in SDeviceState (6, 4, 4 and 96). Raising one here alone would advertise slots
    // the device state has no room for.
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 4;
    c.MaxStreamStride = 256;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 96;
    c.PixelShaderVersion = D3DPS_VERSION(1, 4);
    c.MaxPixelShaderValue = 8.0f;
    return c;
}

WindowResolver DefaultResolver() { return &platform::GetSDLWindow; }

}  // namespace

// Starts from FullCaps and removes or lowers what the profile lacks. Device types other than HAL
// and REF return false before anything is written, so the caller's record is then unchanged. The
// pointer is not tested, so callers must pass a valid one.
bool GetProfileCaps(ECapsProfile profile, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF) return false;
    D3DCAPS8 c = FullCaps();
    switch (profile) {
    case ECapsProfile::Full:
    // Both profiles report the full record. NoHardware differs in ProfileHasDepthFormats, which
    // denies depth formats to the HAL device.
    case ECapsProfile::NoHardware: break;
    case ECapsProfile::PixelShader11: c.PixelShaderVersion = D3DPS_VERSION(1, 1); break;
    case ECapsProfile::FixedFunction:
        c.VertexShaderVersion = 0;
        c.MaxVertexShaderConst = 0;
        c.PixelShaderVersion = 0;
        c.MaxPixelShaderValue = 0;
        c.MaxTextureBlendStages = 4;
        c.MaxSimultaneousTextures = 4;
        // Clearing the bump operations also makes CheckDeviceFormat refuse bump-map textures,
        // because it tests the BUMPENVMAP bit of this record.
        c.TextureOpCaps &= ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
        c.PrimitiveMiscCaps &= ~D3DPMISCCAPS_TSSARGTEMP;
        break;
    case ECapsProfile::NoPixelShaders:
        c.PixelShaderVersion = 0;
        c.MaxPixelShaderValue = 0;
        break;
    case ECapsProfile::TwoStages:
        c.MaxTextureBlendStages = 2;
        c.MaxSimultaneousTextures = 2;
        break;
    case ECapsProfile::OneStage:
        c.MaxTextureBlendStages = 1;
        c.MaxSimultaneousTextures = 1;
        break;
    case ECapsProfile::NoBump:
        c.TextureOpCaps &= ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
        break;
    case ECapsProfile::NoPointSprites:
        c.MaxPointSize = 1.0f;
        // Clears just the flag, so the coordinate set count of 8 in the low word survives.
        c.FVFCaps &= ~D3DFVFCAPS_PSIZE;
        break;
    // CheckDeviceFormat reads this bit and then refuses textures asked for with D3DUSAGE_DYNAMIC.
    case ECapsProfile::NoDynamicTextures: c.Caps2 &= ~D3DCAPS2_DYNAMICTEXTURES; break;
    case ECapsProfile::Minimal:
        c.VertexShaderVersion = 0;
        c.MaxVertexShaderConst = 0;
        c.PixelShaderVersion = 0;
        c.MaxPixelShaderValue = 0;
        c.MaxTextureBlendStages = 2;
        c.MaxSimultaneousTextures = 2;
        c.TextureOpCaps &= ~(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE | D3DTEXOPCAPS_DOTPRODUCT3 |
                             D3DTEXOPCAPS_MULTIPLYADD | D3DTEXOPCAPS_LERP);
        c.PrimitiveMiscCaps &= ~D3DPMISCCAPS_TSSARGTEMP;
        // Without the transform and pure device bits, CreateDevice accepts software vertex
        // processing alone under this profile.
        c.DevCaps = 0;
        // Assigned rather than masked, so the gamma and dynamic texture bits both go and windowed
        // rendering remains.
        c.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
        c.CursorCaps = 0;
        c.RasterCaps &= ~(D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_FOGRANGE);
        c.TextureFilterCaps &= ~(D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC);
        c.TextureAddressCaps &= ~D3DPTADDRESSCAPS_BORDER;
        c.TextureCaps &= ~D3DPTEXTURECAPS_PROJECTED;
        c.MaxAnisotropy = 1;
        c.MaxPointSize = 1.0f;
        // Replaces the whole field: two coordinate sets and no point size flag.
        c.FVFCaps = 2;
        // CreateDevice also holds the back buffer to these limits, so a width of 2560 is refused
        // here but passes under the 4096 of the full record.
        c.MaxTextureWidth = c.MaxTextureHeight = 2048;
        c.MaxActiveLights = 8;
        break;
    }
    // Set last because FullCaps fills in HAL; a caller asking about REF must get REF back.
    c.DeviceType = type;
    *caps = c;
    return true;
}

// False for one pairing, NoHardware with HAL. Under that profile an automatic depth surface fails
// on HAL, while the same request on REF can still succeed.
bool ProfileHasDepthFormats(ECapsProfile profile, D3DDEVTYPE type) {
    return !(profile == ECapsProfile::NoHardware && type == D3DDEVTYPE_HAL);
}

SDL_Window* ResolveWindow(HWND window) {
    // Loaded once into a local, so that a concurrent SetWindowResolver cannot change the pointer
    // between the null test and the call.
    WindowResolver resolver = g_resolver.load();
    if (!resolver) resolver = DefaultResolver();
    return resolver ? resolver(window) : nullptr;
}

void HeadlessClientSize(int* width, int* height) {
    *width = g_headlessWidth.load();
    *height = g_headlessHeight.load();
}

// ---------------------------------------------------------------------------------------------
CDirect3D8::CDirect3D8() : m_eProfile(g_profile.load()) {}

ULONG CDirect3D8::AddRef() { return ++m_uRefs; }

ULONG CDirect3D8::Release() {
    // The count is kept in a local because the member no longer exists once the object has deleted
    // itself.
    ULONG left = --m_uRefs;
    if (left == 0) delete this;
    return left;
}

UINT CDirect3D8::GetAdapterCount() { return 1; }

HRESULT CDirect3D8::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) {
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    // Zeroed first, so that the fields not filled in below read as zero instead of whatever the
    // caller's memory held.
    std::memset(identifier, 0, sizeof(*identifier));
    std::snprintf(identifier->Driver, sizeof(identifier->Driver), "velkor-gl");
    std::snprintf(identifier->Description, sizeof(identifier->Description), "OpenGL display adapter");
    return D3D_OK;
}

UINT CDirect3D8::GetAdapterModeCount(UINT adapter) {
    if (adapter != 0) return 0;
    return static_cast<UINT>(std::size(kModeSizes) * std::size(kModeFormats));
}

HRESULT CDirect3D8::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    // The bound on mode also keeps both table indices below in range.
    if (adapter != 0 || !displayMode || mode >= GetAdapterModeCount(adapter)) return D3DERR_INVALIDCALL;
    // Grouped by format, as the options screen lists them.
    UINT sizes = static_cast<UINT>(std::size(kModeSizes));
    // The remainder picks the size and the quotient the format. With 10 sizes, mode 12 gives 12 %
    // 10 = 2, which is 1024 x 768, and 12 / 10 = 1, which is R5G6B5.
    const SModeSize& s = kModeSizes[mode % sizes];
    *displayMode = D3DDISPLAYMODE{s.w, s.h, 60, kModeFormats[mode / sizes]};
    return D3D_OK;
}

HRESULT CDirect3D8::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
    *displayMode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    // The fixed mode written above stands when SDL video is not running or the desktop query
    // fails, so the call still succeeds without a display.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
            displayMode->Width = static_cast<UINT>(dm.w);
            displayMode->Height = static_cast<UINT>(dm.h);
            // SDL reports a rate of 0 when it does not know it; 60 is given instead.
            displayMode->RefreshRate = dm.refresh_rate > 0 ? static_cast<UINT>(dm.refresh_rate) : 60;
            // Desktops of 32 bits report the alpha-carrying format, as Windows does.
            displayMode->Format = SDL_BITSPERPIXEL(dm.format) == 16 ? D3DFMT_R5G6B5 : D3DFMT_A8R8G8B8;
        }
    }
    return D3D_OK;
}

HRESULT CDirect3D8::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                   D3DFORMAT backBufferFormat, BOOL windowed) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(displayFormat)) return D3DERR_NOTAVAILABLE;
    // The back buffer may differ from the display format only by using the unused bits as alpha.
    // An X8R8G8B8 display takes X8R8G8B8 or A8R8G8B8, while an R5G6B5 display takes nothing but
    // R5G6B5.
    bool sameKind = backBufferFormat == displayFormat ||
                    (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8) ||
                    (displayFormat == D3DFMT_X1R5G5B5 && backBufferFormat == D3DFMT_A1R5G5B5);
    (void)windowed;
    return sameKind ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D8::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                     D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    (void)adapterFormat;
    D3DCAPS8 caps;
    // The result can be ignored: the type was checked above, and an unaccepted type is the one
    // case in which this fails and leaves caps unfilled.
    GetProfileCaps(m_eProfile, type, &caps);
    // Answered before the format lookup, so buffers pass whatever checkFormat holds.
    if (resourceType == D3DRTYPE_VERTEXBUFFER || resourceType == D3DRTYPE_INDEXBUFFER) return D3D_OK;
    const SFormatInfo* info = GetFormatInfo(checkFormat);
    if (!info) return D3DERR_NOTAVAILABLE;
    // Depth usage is settled entirely in this branch: it needs a surface, a supported depth format
    // and a profile that offers depth to this device type.
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        if (resourceType != D3DRTYPE_SURFACE || !IsSupportedDepth(checkFormat)) return D3DERR_NOTAVAILABLE;
        return ProfileHasDepthFormats(m_eProfile, type) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // A depth format asked for without depth usage is refused, which also rules out depth
    // textures.
    if (info->bDepth) return D3DERR_NOTAVAILABLE;
    if ((usage & D3DUSAGE_RENDERTARGET) && !info->bTarget) return D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_TEXTURE) {
        if (!info->bTexture) return D3DERR_NOTAVAILABLE;
        // A nonzero block size marks the DXT formats, which the Minimal profile does not offer.
        if (info->iBlockBytes && m_eProfile == ECapsProfile::Minimal) return D3DERR_NOTAVAILABLE;
        if (info->bBump && !(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) return D3DERR_NOTAVAILABLE;
        if ((usage & D3DUSAGE_DYNAMIC) && !(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES)) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    // Reached by known colour formats that passed the target test. Resource types other than
    // buffers, textures and surfaces end in the refusal below.
    if (resourceType == D3DRTYPE_SURFACE) return D3D_OK;
    return D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D8::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL,
                                              D3DMULTISAMPLE_TYPE multiSample) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    // No multisampling is accepted before the format and profile are looked at, so it also passes
    // for formats the layer does not know and under Minimal.
    if (multiSample == D3DMULTISAMPLE_NONE) return D3D_OK;
    const SFormatInfo* info = GetFormatInfo(surfaceFormat);
    if (!info || !(info->bTarget || info->bDepth)) return D3DERR_NOTAVAILABLE;
    if (m_eProfile == ECapsProfile::Minimal) return D3DERR_NOTAVAILABLE;
    return (multiSample == D3DMULTISAMPLE_2_SAMPLES || multiSample == D3DMULTISAMPLE_4_SAMPLES) ? D3D_OK
                                                                                             : D3DERR_NOTAVAILABLE;
}

// The adapter format is ignored and the bit depths of the two formats are not compared: every
// target format pairs with every supported depth format, as long as the profile has depth for this
// device type.
HRESULT CDirect3D8::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                          D3DFORMAT depthStencilFormat) {
    if (adapter != 0 || (type != D3DDEVTYPE_HAL && type != D3DDEVTYPE_REF)) return D3DERR_INVALIDCALL;
    const SFormatInfo* rt = GetFormatInfo(renderTargetFormat);
    if (!rt || !rt->bTarget || !IsSupportedDepth(depthStencilFormat)) return D3DERR_NOTAVAILABLE;
    return ProfileHasDepthFormats(m_eProfile, type) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CDirect3D8::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    if (!GetProfileCaps(m_eProfile, type, caps)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Validates the whole request against the profile before constructing anything, so a refusal has
// nothing to undo. The output pointer is cleared as soon as it is known to be valid, and stays
// null on every later failure.
HRESULT CDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0) return D3DERR_INVALIDCALL;
    D3DCAPS8 caps;
    if (!GetProfileCaps(m_eProfile, type, &caps)) return D3DERR_NOTAVAILABLE;
    DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three processing flags must be set. None at all, or two together such as
    // software and hardware, match no single value and are refused.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Mixed processing needs hardware transform too, so just the software flag gets past a record
    // without that bit.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_INVALIDCALL;
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
        (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING || !(caps.DevCaps & D3DDEVCAPS_PUREDEVICE)))
        return D3DERR_INVALIDCALL;
    D3DFORMAT backFormat = params->BackBufferFormat;
    const SFormatInfo* info = GetFormatInfo(backFormat);
    // An unknown format gets through here for windowed devices; the full-screen check that follows
    // rejects it.
    if (backFormat != D3DFMT_UNKNOWN && (!info || !info->bTarget)) return D3DERR_INVALIDCALL;
    // Full screen has no window to take a size or format from, so both must be given. Passing
    // backFormat twice to CheckDeviceType reduces it to asking whether this is a display format.
    if (!params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0 ||
                              backFormat == D3DFMT_UNKNOWN || FAILED(CheckDeviceType(0, type, backFormat, backFormat, FALSE))))
        return D3DERR_INVALIDCALL;
    if (params->BackBufferWidth > caps.MaxTextureWidth || params->BackBufferHeight > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (params->EnableAutoDepthStencil &&
        (!IsSupportedDepth(params->AutoDepthStencilFormat) || !ProfileHasDepthFormats(m_eProfile, type)))
        return D3DERR_INVALIDCALL;
    // An unspecified windowed format is tested as X8R8G8B8, which gives the sample check a
    // concrete format to look up.
    if (FAILED(CheckDeviceMultiSampleType(0, type, backFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : backFormat,
                                          params->Windowed, params->MultiSampleType)))
        return D3DERR_INVALIDCALL;
    // The lowest valid swap effect is 1, so a parameter structure left zeroed fails here.
    if (params->SwapEffect < D3DSWAPEFFECT_DISCARD || params->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;

    auto* created = new CD3DDevice8(this, adapter, type, focusWindow, behaviorFlags, caps, m_eProfile);
    HRESULT hr = created->Initialise(*params, g_backend.load());
    // A device that failed to initialise is given up through Release and never registered, so the
    // simulation switches are not handed it.
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    // Registered outside the device's lock: the switches take the list first, then a device.
    RegisterDevice(created);
    *device = created;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
void SetBackend(EBackend backend) { g_backend = backend; }
EBackend GetBackend() { return g_backend.load(); }
// Each CDirect3D8 copies the profile in its constructor, so this must be called before
// Direct3DCreate8 to affect that object and the devices it creates.
void SetCapsProfile(ECapsProfile profile) { g_profile = profile; }
ECapsProfile GetCapsProfile() { return g_profile.load(); }
void SetWindowResolver(WindowResolver resolver) { g_resolver = resolver; }
// Sizes are raised to at least 1, so (0, -5) is stored as 1 x 1 and HeadlessClientSize never
// reports an empty area.
void SetHeadlessClientSize(int width, int height) {
    g_headlessWidth = std::max(1, width);
    g_headlessHeight = std::max(1, height);
}

// The callback is a plain function pointer, so the lambdas passed to it cannot capture; a and b
// carry their arguments instead.
void ForEachDevice(void (*fn)(CD3DDevice8*, int, int), int a, int b);

void SimulateDeviceLoss(int lostTests, int failingResets) {
    ForEachDevice([](CD3DDevice8* d, int a, int b) { d->StartSimulatedLoss(a, b); }, lostTests, failingResets);
}

void ClearDeviceLossSimulation() {
    // The zeros are only there to fill the signature; this callback ignores both numbers.
    ForEachDevice([](CD3DDevice8* d, int, int) { d->EndSimulatedLoss(); }, 0, 0);
}

namespace {
// Gives null for a null pointer and for a device of some other class. The functions below rely on
// this to turn such a pointer into a refusal, an empty result or no action.
CD3DDevice8* AsDevice(IDirect3DDevice8* device) { return device ? dynamic_cast<CD3DDevice8*>(device) : nullptr; }
}  // namespace

void FinishDeviceWork(IDirect3DDevice8* device) {
    CD3DDevice8* d = AsDevice(device);
    if (!d) return;
    // The back end is tested and finished under one hold of the mutex, so another thread that
    // takes it cannot come between the two.
    std::lock_guard<std::recursive_mutex> lock(d->Mutex());
    if (d->Backend()) d->Backend()->Finish();
}

HRESULT SetScissorRect(IDirect3DDevice8* device, const RECT* rect) {
    CD3DDevice8* d = AsDevice(device);
    return d ? d->SetScissorRect(rect) : D3DERR_INVALIDCALL;
}

SDeviceStats GetDeviceStats(IDirect3DDevice8* device) {
    CD3DDevice8* d = AsDevice(device);
    // A pointer that is not one of our devices yields a default record rather than an error, so
    // the caller cannot tell the cases apart by a return code.
    return d ? d->Stats() : SDeviceStats{};
}

void ResetDeviceStats(IDirect3DDevice8* device) {
    if (CD3DDevice8* d = AsDevice(device)) d->ResetStats();
}

std::vector<std::string> GetRecordedCalls(IDirect3DDevice8* device) {
    CD3DDevice8* d = AsDevice(device);
    return d ? d->RecordedCalls() : std::vector<std::string>{};
}

void ClearRecordedCalls(IDirect3DDevice8* device) {
    if (CD3DDevice8* d = AsDevice(device)) d->ClearRecorded();
}

bool GetPresentedPixels(IDirect3DDevice8* device, std::vector<std::uint32_t>* pixels, UINT* width, UINT* height) {
    CD3DDevice8* d = AsDevice(device);
    // The tests run left to right, so PresentedPixels is called only with a real device and three
    // usable outputs. It may still return false, as the back-end interface does by default.
    return d && pixels && width && height && d->PresentedPixels(pixels, width, height);
}

HRESULT CreateGLSLVertexShader(IDirect3DDevice8* device, const DWORD* declaration, const char* body, DWORD* handle) {
    CD3DDevice8* d = AsDevice(device);
    return d ? d->CreateGLSLVertexShader(declaration, body, handle) : D3DERR_INVALIDCALL;
}

HRESULT CreateGLSLPixelShader(IDirect3DDevice8* device, const char* body, DWORD* handle) {
    CD3DDevice8* d = AsDevice(device);
    return d ? d->CreateGLSLPixelShader(body, handle) : D3DERR_INVALIDCALL;
}

}  // namespace platform::d3d8

// A version other than the one built against gets null. Otherwise the caller owns the single
// reference the object starts with and must Release it.
IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new platform::d3d8::CDirect3D8();
}
