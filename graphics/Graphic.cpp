/*
 * Owns the Direct3D 8 device and wraps its set-up, textures, transforms, render targets and frame
 * calls. CreateDevice needs m_lpD3D to be set; it tries a hardware device, then the reference one,
 * turns the capabilities into flags and publishes the device through g_AppServices. Texture
 * creation, filtering and gamma then go by those flags. Changing render targets through the stack,
 * setting the viewport through its two methods and ending a scene first flush draws held back by
 * other code, so these land in the right place. InvalidateDeviceObjects belongs before a device
 * reset, RestoreDeviceObjects after it.
 */
#include "graphics/Graphic.h"

#include <cmath>
#include <cstring>

#include "engine/Application.h"
#include "engine/Log.h"
#include "graphics/Mesh.h"
#include "graphics/ScreenShot.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"

// The service functions below work on this object, whichever Graphic installed them.
Graphic graph;

namespace {

// Tried from first to last; the two formats with stencil bits lead the list.
const D3DFORMAT kDepthProbe[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};

// Feeds only the m_iMemory estimate, so a rough figure will do; a format not listed counts as 2
// bytes.
int BytesPerTexelEstimate(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A8:
    case D3DFMT_P8: return 1;
    default: return 2;
    }
}

// Reads the member at each call, so users of the service see a new device, or null after Release,
// without a new installation.
IDirect3DDevice8* ServiceDevice() { return graph.m_lpDevice; }
D3DPRESENT_PARAMETERS* ServicePresentParams() { return &graph.m_PresentParams; }
void ServiceRelease() { graph.Release(); }

}  // namespace

// Gives the full-screen back buffer format for a colour depth. A depth outside the four cases
// takes the format that the mode itself brings.
D3DFORMAT GraphicFormatOfDepth(const SGraphicMode& mode) {
    switch (mode.iBPP) {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_X8R8G8B8;
    default: return mode.eFallbackFormat;
    }
}

// The pointers stay installed after Release; the device service then hands out null.
void InstallGraphicServices() {
    g_AppServices.pfnGetDevice = &ServiceDevice;
    g_AppServices.pfnGetPresentParams = &ServicePresentParams;
    g_AppServices.pfnReleaseDevice = &ServiceRelease;
    g_AppServices.pfnWriteScreenshot = &SaveScreenShotBmp;
}

// Starts with neither a Direct3D object nor a device. Most methods test m_lpDevice, so they can be
// called in this state and simply skip the device work.
Graphic::Graphic() {
    std::memset(m_SavedGammaRamp, 0, sizeof(m_SavedGammaRamp));
    // A width and height of zero mean that no viewport has been set, which RestoreDeviceObjects
    // tests before using it.
    m_Viewport = D3DVIEWPORT8{0, 0, 0, 0, 0.0f, 1.0f};
    m_lpD3D = nullptr;
    m_lpDevice = nullptr;
    std::memset(&m_Caps, 0, sizeof(m_Caps));
    m_hWnd = nullptr;
    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_lpBackBuffer = m_lpDepthBuffer = nullptr;
    m_iRenderTargetCount = 0;
    std::memset(m_lpRenderTargets, 0, sizeof(m_lpRenderTargets));
    m_lpCurrentColour = m_lpCurrentDepth = nullptr;
    D3DXMatrixIdentity(&m_matProjection);
    m_bKeepProjection = false;
    std::memset(m_GammaRamp, 0, sizeof(m_GammaRamp));
    m_iScreenWidth = m_iScreenHeight = m_iBPP = 0;
    m_bWindowed = 0;
    m_iWorldMatrixCount = 0;
    std::memset(m_pWorldMatrices, 0, sizeof(m_pWorldMatrices));
    m_pMaterial = nullptr;
    m_iAdapter = 0;
    m_bHAL = m_bHardwareTnL = m_bRenderWindowed = m_bAnisotropy = m_bMinAnisotropic = m_bMagAnisotropic = 0;
    m_bBumpEnvMap = m_bBumpEnvMapLuminance = m_bPixelShaders = m_bVertexShaders = m_bDepthHasStencil = 0;
    m_iTextureBlendStages = m_iSimultaneousTextures = m_iMaxTextureWidth = 0;
    m_bTempArgument = m_bTableFog = m_bRangeFog = m_bFullScreenGamma = m_bFullScreenGamma2 = m_bWBuffer = 0;
    m_bBorderAddressing = 0;
    m_iVertexBlendMatrices = 0;
    m_bProjectedTextures = m_bPointSprites = m_bPointSizePerVertex = m_bDXT5 = m_bDotProduct = 0;
    m_bColourCursor = m_bDynamicTextures = 0;
    m_uMaxAnisotropyCaps = 0;
    m_BackBufferFormat = m_DepthFormat = D3DFMT_UNKNOWN;
    m_iFilterMode = 0;
    m_uMaxAnisotropy = 0;
    m_bWireframe = 0;
    m_eDeviceType = D3DDEVTYPE_HAL;
}

Graphic::~Graphic() { Release(); }

// Turns m_Caps into flags. It also reads m_bWindowed, the adapter, the device type and the back
// buffer format, so these must be current; CreateDevice therefore calls it again once the device
// exists.
void Graphic::ReadCaps() {
    const D3DCAPS8& c = m_Caps;
    m_bHAL = c.DeviceType == D3DDEVTYPE_HAL;
    // The reference device may report this capability too, but it works in software, so only a HAL
    // device counts.
    m_bHardwareTnL = m_bHAL && (c.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
    m_bRenderWindowed = (c.Caps2 & D3DCAPS2_CANRENDERWINDOWED) != 0;
    m_bAnisotropy = (c.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    m_bMinAnisotropic = (c.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) != 0;
    m_bMagAnisotropic = (c.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0;
    m_bBumpEnvMap = (c.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP) != 0;
    m_bBumpEnvMapLuminance = (c.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAPLUMINANCE) != 0;
    // The low word of a shader version holds its major and minor number, 0x0101 for 1.1; the high
    // word is just a marker, so zero in the low word means no support.
    m_bPixelShaders = (c.PixelShaderVersion & 0xFFFF) != 0;
    m_bVertexShaders = (c.VertexShaderVersion & 0xFFFF) != 0;
    m_iTextureBlendStages = static_cast<int>(c.MaxTextureBlendStages);
    // A card that reads two textures at once is held to two stages, whatever it reports: 8 stages
    // with 2 textures gives 2.
    if (c.MaxSimultaneousTextures == 2) m_iTextureBlendStages = 2;
    m_iSimultaneousTextures = static_cast<int>(c.MaxSimultaneousTextures);
    m_iMaxTextureWidth = static_cast<int>(c.MaxTextureWidth);
    m_bTempArgument = (c.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0;
    m_bTableFog = (c.RasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    m_bRangeFog = (c.RasterCaps & D3DPRASTERCAPS_FOGRANGE) != 0;
    // A gamma ramp acts on the whole screen, so a windowed device counts as having none.
    m_bFullScreenGamma = m_bFullScreenGamma2 = (c.Caps2 & D3DCAPS2_FULLSCREENGAMMA) != 0 && !m_bWindowed;
    m_bWBuffer = (c.RasterCaps & D3DPRASTERCAPS_WBUFFER) != 0;
    m_bBorderAddressing = (c.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER) != 0;
    m_iVertexBlendMatrices = static_cast<int>(c.MaxVertexBlendMatrices);
    m_bProjectedTextures = (c.TextureCaps & D3DPTEXTURECAPS_PROJECTED) != 0;
    m_bPointSprites = c.MaxPointSize > 1.0f;
    m_bPointSizePerVertex = (c.FVFCaps & D3DFVFCAPS_PSIZE) != 0;
    // The capability structure doesn't list texture formats, so this one is asked of the Direct3D
    // object, against the back buffer format in use.
    m_bDXT5 = m_lpD3D && SUCCEEDED(m_lpD3D->CheckDeviceFormat(static_cast<UINT>(m_iAdapter), m_eDeviceType,
                                                               m_PresentParams.BackBufferFormat, 0, D3DRTYPE_TEXTURE,
                                                               D3DFMT_DXT5));
    m_bDotProduct = (c.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3) != 0;
    m_bColourCursor = (c.CursorCaps & D3DCURSORCAPS_COLOR) != 0;
    m_bDynamicTextures = (c.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0;
    m_uMaxAnisotropyCaps = c.MaxAnisotropy;
}

// Returns false without a Direct3D object, when the desktop mode can't be read, or when neither
// device type works. On success the screen size, flags, filters, surfaces and services are all set
// up.
bool Graphic::CreateDevice(SGraphicMode mode, HWND window) {
    XTRY
    if (!m_lpD3D) return false;
    m_iAdapter = mode.iAdapter < 0 ? 0 : mode.iAdapter;
    UINT adapter = static_cast<UINT>(m_iAdapter);
    m_hWnd = window;
    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_PresentParams.hDeviceWindow = window;
    m_PresentParams.Windowed = mode.iWindowed;
    // Zero lets Direct3D take the size of the window's client area.
    m_PresentParams.BackBufferWidth = mode.iWindowed ? 0 : static_cast<UINT>(mode.iWidth);
    m_PresentParams.BackBufferHeight = mode.iWindowed ? 0 : static_cast<UINT>(mode.iHeight);
    if (mode.iWindowed) {
        // A windowed Direct3D 8 device must use the desktop's colour format. Formats with alpha
        // are swapped for their twins without it, which have the same bit layout for the colours.
        D3DDISPLAYMODE desktop{};
        if (FAILED(m_lpD3D->GetAdapterDisplayMode(adapter, &desktop))) return false;
        D3DFORMAT f = desktop.Format;
        if (f == D3DFMT_A8R8G8B8) f = D3DFMT_X8R8G8B8;
        if (f == D3DFMT_A1R5G5B5) f = D3DFMT_X1R5G5B5;
        m_PresentParams.BackBufferFormat = f;
    } else {
        m_PresentParams.BackBufferFormat = GraphicFormatOfDepth(mode);
    }
    D3DFORMAT back = m_PresentParams.BackBufferFormat;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.EnableAutoDepthStencil = TRUE;
    m_PresentParams.MultiSampleType = mode.eMultiSample;
    m_PresentParams.Flags = 0;
    // Direct3D 8 accepts a refresh rate and a presentation interval other than the default only in
    // full screen, hence the zero here and the default below.
    m_PresentParams.FullScreen_RefreshRateInHz = mode.iWindowed ? 0 : static_cast<UINT>(mode.iRefresh);
    if (mode.iWindowed)
        m_PresentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    else if (!mode.iVSync)
        m_PresentParams.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else
        m_PresentParams.FullScreen_PresentationInterval = mode.uPresentInterval;

    bool created = false;
    const D3DDEVTYPE types[2] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    // A failed check moves on to the reference device, while a failed CreateDevice call ends the
    // whole attempt.
    for (D3DDEVTYPE type : types) {
        m_eDeviceType = type;
        D3DFORMAT found = D3DFMT_UNKNOWN;
        for (D3DFORMAT depth : kDepthProbe) {
            if (SUCCEEDED(m_lpD3D->CheckDeviceFormat(adapter, type, back, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth)) &&
                SUCCEEDED(m_lpD3D->CheckDepthStencilMatch(adapter, type, back, back, depth))) {
                found = depth;
                break;
            }
        }
        if (found == D3DFMT_UNKNOWN) continue;
        m_bDepthHasStencil = found == D3DFMT_D24S8 || found == D3DFMT_D24X4S4;
        // The probe only decides whether a depth buffer is possible at all.
        m_PresentParams.AutoDepthStencilFormat =
            (back == D3DFMT_X8R8G8B8 || back == D3DFMT_A8R8G8B8) ? D3DFMT_D24S8 : D3DFMT_D16;
        if (mode.bLockable) m_PresentParams.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (FAILED(m_lpD3D->GetDeviceCaps(adapter, type, &m_Caps))) continue;
        ReadCaps();
        DWORD behaviour;
        // Picks the vertex processing from the most to the least capable. A card with hardware
        // transform and lighting whose largest point size is 1.0 fails the first test and gets
        // mixed processing.
        if ((m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && (m_Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) &&
            m_Caps.MaxPointSize > 1.0f)
            behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        else if (m_bHardwareTnL)
            behaviour = D3DCREATE_MIXED_VERTEXPROCESSING;
        else
            behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        // Makes the device guard its own calls, so that more than one thread may use it.
        behaviour |= D3DCREATE_MULTITHREADED;
        if (FAILED(m_lpD3D->CheckDeviceType(adapter, type, back, back, mode.iWindowed))) continue;
        if (FAILED(m_lpD3D->CreateDevice(adapter, type, window, behaviour, &m_PresentParams, &m_lpDevice))) {
            // Null keeps the device tests in the other methods true to their meaning after a
            // failure.
            m_lpDevice = nullptr;
            // Only a hardware device that failed its checks falls through to the reference one.
            return false;
        }
        created = true;
        break;
    }
    if (!created) return false;

    if (mode.iWindowed) {
        RECT client{0, 0, 0, 0};
        // The requested size was zero, so the real one is read from the window.
        if (GetClientRect(window, &client)) {
            m_iScreenWidth = client.right - client.left;
            m_iScreenHeight = client.bottom - client.top;
        } else {
            // A window the window layer does not know (tests): the back buffer's size.
            IDirect3DSurface8* back = nullptr;
            // Zeroed beforehand, so the screen size becomes 0 by 0 if the back buffer can't be
            // fetched.
            D3DSURFACE_DESC desc{};
            if (SUCCEEDED(m_lpDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
                back->GetDesc(&desc);
                back->Release();
            }
            m_iScreenWidth = static_cast<int>(desc.Width);
            m_iScreenHeight = static_cast<int>(desc.Height);
        }
    } else {
        m_iScreenWidth = mode.iWidth;
        m_iScreenHeight = mode.iHeight;
    }
    m_iBPP = mode.iBPP;
    // Must be set before the ReadCaps call below, which allows full-screen gamma only when this is
    // off.
    m_bWindowed = mode.iWindowed == 1;
    m_BackBufferFormat = back;
    m_DepthFormat = m_PresentParams.AutoDepthStencilFormat;
    m_lpD3D->GetDeviceCaps(adapter, m_eDeviceType, &m_Caps);
    ReadCaps();

    // The filters depend on the anisotropy flags, so they follow ReadCaps.
    m_iFilterMode = mode.iFilter;
    for (int stage = 0; stage < 4; ++stage) SetTextureFilter(stage);
    if (m_iFilterMode == 2) {
        // The smaller of wish and limit is used: 16 wanted on a card that allows 8 gives 8.
        m_uMaxAnisotropy = mode.uMaxAnisotropy < m_uMaxAnisotropyCaps ? mode.uMaxAnisotropy : m_uMaxAnisotropyCaps;
        for (DWORD stage = 0; stage < 4; ++stage)
            m_lpDevice->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, m_uMaxAnisotropy);
    }

    // Both calls add a reference, which InvalidateDeviceObjects gives back.
    m_lpDevice->GetRenderTarget(&m_lpBackBuffer);
    m_lpDevice->GetDepthStencilSurface(&m_lpDepthBuffer);
    // Keeps the ramp that was in force when the device was made, one row per colour.
    if (m_bFullScreenGamma) {
        D3DGAMMARAMP ramp;
        m_lpDevice->GetGammaRamp(&ramp);
        std::memcpy(m_SavedGammaRamp[0], ramp.red, sizeof(ramp.red));
        std::memcpy(m_SavedGammaRamp[1], ramp.green, sizeof(ramp.green));
        std::memcpy(m_SavedGammaRamp[2], ramp.blue, sizeof(ramp.blue));
    }
    // These two are plain copies without a reference of their own, so they are never released,
    // just cleared.
    m_lpCurrentColour = m_lpBackBuffer;
    m_lpCurrentDepth = m_lpDepthBuffer;
    m_lpDevice->SetRenderTarget(nullptr, nullptr);
    m_lpDevice->SetRenderTarget(m_lpCurrentColour, m_lpCurrentDepth);
    D3DGAMMARAMP ramp;
    // Step 0 is the straight ramp. It is only stored here, not sent to the device.
    MakeGammaRamp(0, &ramp);
    std::memcpy(m_GammaRamp[0], ramp.red, sizeof(ramp.red));
    std::memcpy(m_GammaRamp[1], ramp.green, sizeof(ramp.green));
    std::memcpy(m_GammaRamp[2], ramp.blue, sizeof(ramp.blue));
    // Comes last, so a failed attempt publishes nothing.
    InstallGraphicServices();
    return true;
    XCATCH("Graphic::CreateDevice")
}

// Needs just the Direct3D object, so a mode can be tested before a device is made.
bool Graphic::CheckMultiSample(SGraphicMode mode) {
    if (!m_lpD3D) return false;
    return SUCCEEDED(m_lpD3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, GraphicFormatOfDepth(mode), mode.iWindowed,
                                                         mode.eMultiSample));
}

// Reports its result through m_lpTexture, which is null after a failure. An old pointer is
// overwritten without a Release, so the caller must release the texture first.
void Graphic::CreateTexture(CTexture& texture, int width, int height, int levels, D3DFORMAT format, D3DPOOL pool,
                            DWORD usage) {
    XTRY
    if (!m_bDynamicTextures) usage &= ~D3DUSAGE_DYNAMIC;
    // Records what was really asked for: on a card without dynamic textures the flag has just been
    // removed.
    texture.m_bDynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    texture.m_lpTexture = nullptr;
    // Zero levels is allowed and asks Direct3D for the full chain down to 1 by 1; the memory
    // estimate then stays 0.
    if (!m_lpDevice || width <= 0 || height <= 0 || levels < 0 ||
        FAILED(m_lpDevice->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), static_cast<UINT>(levels),
                                         usage, format, pool, &texture.m_lpTexture))) {
        texture.m_lpTexture = nullptr;
        g_Log.Error("Graphic::CreateTexture fails");
        return;
    }
    texture.m_iWidth = width;
    texture.m_iHeight = height;
    int estimate = 0;
    if (levels > 0) {
        // Each level costs a flat 1024 bytes plus its texels. A 256 by 256 texture with 2 levels
        // in a 32-bit format gives 2048 + 262144 + 65536 = 329728.
        estimate = levels * 1024;
        int w = width, h = height;
        for (int i = 0; i < levels; ++i) {
            estimate += w * h * BytesPerTexelEstimate(format);
            w /= 2;
            h /= 2;
        }
    }
    texture.m_iMemory = estimate;
    XCATCH("Graphic::CreateTexture")
}

// Builds a left-handed perspective matrix from full angles in degrees. The factor pi / 360 halves
// and converts at once, so 90 degrees gives tan 45 = 1 and a scale of 1. The two planes must
// differ, and the far one comes first in the list.
void Graphic::SetProjection(float farPlane, float nearPlane, float horizontalFov, float verticalFov, bool keep) {
    D3DXMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = 1.0f / std::tan(horizontalFov * D3DX_PI / 360.0f);
    m._22 = 1.0f / std::tan(verticalFov * D3DX_PI / 360.0f);
    // Maps the near plane to depth 0 and the far plane to 1. With 1 and 101, _33 is 1.01 and _43
    // is -1.01: z = 1 gives 0, z = 101 gives 101, which divided by w = 101 is 1.
    m._33 = farPlane / (farPlane - nearPlane);
    m._34 = 1.0f;
    m._43 = -nearPlane * m._33;
    if (m_lpDevice) m_lpDevice->SetTransform(D3DTS_PROJECTION, &m);
    // A kept projection is set again after a device reset; one that isn't kept lasts until the
    // next change.
    if (keep) {
        m_matProjection = m;
        m_bKeepProjection = true;
    }
}

// The rectangle count of 0 clears the whole viewport; depth is set to 1.0, the farthest value, and
// stencil to 0, as far as the flags ask for them.
void Graphic::Clear(DWORD flags, D3DCOLOR colour) {
    if (m_lpDevice) m_lpDevice->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

// Mode 2 uses anisotropic filtering where the card has it and linear where not. Mode 1 also blends
// between mip levels, while the other modes pick the nearest level.
void Graphic::SetTextureFilter(int stage) {
    if (!m_lpDevice) return;
    DWORD s = static_cast<DWORD>(stage);
    switch (m_iFilterMode) {
    case 2:
        m_lpDevice->SetTextureStageState(s, D3DTSS_MINFILTER, m_bMinAnisotropic ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
        m_lpDevice->SetTextureStageState(s, D3DTSS_MAGFILTER, m_bMagAnisotropic ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
        m_lpDevice->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        break;
    case 1:
        m_lpDevice->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        m_lpDevice->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        m_lpDevice->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        break;
    default:
        m_lpDevice->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        m_lpDevice->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        m_lpDevice->SetTextureStageState(s, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        break;
    }
}

// The result is never null and belongs to the caller, with its array. Without modes the count is 0
// and pModes is null.
SDisplayModes* Graphic::GetDisplayModes(int adapter) {
    auto* result = new SDisplayModes{0, nullptr};
    if (!m_lpD3D) return result;
    UINT count = m_lpD3D->GetAdapterModeCount(static_cast<UINT>(adapter));
    result->iCount = static_cast<int>(count);
    if (count == 0) return result;
    result->pModes = new D3DDISPLAYMODE[count];
    for (UINT i = 0; i < count; ++i) m_lpD3D->EnumAdapterModes(static_cast<UINT>(adapter), i, &result->pModes[i]);
    return result;
}

// Fills the three colours with one power curve. Step 0 has exponent 1, a straight line; step 10
// has 0.5, which lifts entry 64 from about 16448 to about 32831; step -5 has 2 and darkens. Steps
// below 1 change the exponent twice as fast.
void Graphic::MakeGammaRamp(int step, D3DGAMMARAMP* ramp) {
    double e = step < 1 ? std::pow(2.0, -0.2 * step) : std::pow(2.0, -0.1 * step);
    ramp->red[0] = ramp->green[0] = ramp->blue[0] = 0;
    for (int i = 1; i < 256; ++i) {
        WORD v = static_cast<WORD>(std::pow(i / 255.0, e) * 65535.0);
        ramp->red[i] = ramp->green[i] = ramp->blue[i] = v;
    }
}

// With remember, the stack restarts with this one matrix. The pointer is stored, not the values,
// so the matrix must outlive its use there. Without remember, only the device changes and
// GetWorldMatrix still returns the earlier one.
void Graphic::SetWorldMatrix(D3DXMATRIX* matrix, bool remember) {
    if (m_lpDevice) m_lpDevice->SetTransform(D3DTS_WORLD, matrix);
    if (remember) {
        m_pWorldMatrices[0] = matrix;
        m_iWorldMatrixCount = 1;
    }
}

// Places a matrix relative to the top of the stack. With combine, the product is written back into
// the caller's matrix, which becomes the new top; without it, just the device gets the product,
// and both matrix and stack stay as they were.
void Graphic::PushWorldMatrix(bool combine, D3DXMATRIX* matrix) {
    D3DXMATRIX product = *matrix;
    // Vectors are rows in Direct3D, so the new matrix acts first and the current one after it. On
    // an empty stack the product is the matrix itself.
    if (D3DXMATRIX* current = GetWorldMatrix()) D3DXMatrixMultiply(&product, matrix, current);
    if (combine) {
        *matrix = product;
        if (m_iWorldMatrixCount < 4) m_pWorldMatrices[m_iWorldMatrixCount++] = matrix;
        if (m_lpDevice && GetWorldMatrix()) m_lpDevice->SetTransform(D3DTS_WORLD, GetWorldMatrix());
    } else if (m_lpDevice) {
        m_lpDevice->SetTransform(D3DTS_WORLD, &product);
    }
}

// Only extends the stack; the device is not told. Returns false when four matrices are already
// held.
bool Graphic::AddWorldMatrix(D3DXMATRIX* matrix) {
    if (m_iWorldMatrixCount >= 4) return false;
    m_pWorldMatrices[m_iWorldMatrixCount++] = matrix;
    return true;
}

D3DXMATRIX* Graphic::GetWorldMatrix() {
    return m_iWorldMatrixCount > 0 ? m_pWorldMatrices[m_iWorldMatrixCount - 1] : nullptr;
}

// A null material is remembered, but the device keeps the one it had.
void Graphic::SetMaterial(D3DMATERIAL8* material) {
    m_pMaterial = material;
    if (m_lpDevice && material) m_lpDevice->SetMaterial(material);
}

// After false there is no open scene, so the caller must neither draw nor call EndScene.
bool Graphic::BeginScene() { return m_lpDevice && SUCCEEDED(m_lpDevice->BeginScene()); }

namespace {
void (*s_HeldDrawFlush)() = nullptr;
}  // namespace

// There is one callback; a new one replaces the old, and null turns flushing off.
void SetHeldDrawFlush(void (*flush)()) { s_HeldDrawFlush = flush; }

void FlushHeldDraws() {
    if (s_HeldDrawFlush) s_HeldDrawFlush();
}

// The flush comes while the scene is still open, as draws belong between BeginScene and EndScene.
void Graphic::EndScene() {
    FlushHeldDraws();
    if (m_lpDevice) m_lpDevice->EndScene();
}

// Shows the back buffer. With the discard swap effect its contents are undefined afterwards, so
// the next frame must be drawn in full.
void Graphic::Present() {
    if (m_lpDevice) m_lpDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// On false the caller's ramp is left untouched.
bool Graphic::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (!m_bFullScreenGamma || !m_lpDevice) return false;
    m_lpDevice->GetGammaRamp(ramp);
    return true;
}

// Held draws were meant for the viewport in force so far, so they go out before it changes.
void Graphic::RestoreViewport() {
    FlushHeldDraws();
    if (m_lpDevice) m_lpDevice->SetViewport(&m_Viewport);
}

void Graphic::SetWireframe(bool on) {
    // An unchanged setting costs no device call.
    if (static_cast<bool>(m_bWireframe) == on) return;
    m_bWireframe = on;
    if (m_lpDevice) m_lpDevice->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
}

namespace {

// A stage keeps its texture from draw to draw, so the texture of a target just set may still
// be bound from the draw that read it (the water's reflection, a bloom level, the model view's
// picture): a draw into it would sample what it writes, undefined in GL. It is unbound, and the
// stage cache forgets it, so the next draw that wants it binds it again.
void UnbindTarget(IDirect3DDevice8* d, IDirect3DSurface8* colour) {
    if (!d || !colour) return;
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        // GetTexture and GetSurfaceLevel both add a reference, so each surface and texture
        // obtained is released before the next stage.
        IDirect3DBaseTexture8* bound = nullptr;
        if (FAILED(d->GetTexture(stage, &bound)) || !bound) continue;
        IDirect3DSurface8* level = nullptr;
        // Only level 0 of a plain texture is compared; cube and volume textures are passed over.
        if (bound->GetType() == D3DRTYPE_TEXTURE &&
            SUCCEEDED(static_cast<IDirect3DTexture8*>(bound)->GetSurfaceLevel(0, &level)) && level) {
            if (level == colour) {
                d->SetTexture(stage, nullptr);
                constexpr DWORD cached = sizeof(g_StageTextureCache) / sizeof(g_StageTextureCache[0]);
                // The cache may cover fewer stages than the device has, so the index is tested
                // first.
                if (stage < cached) g_StageTextureCache[stage] = nullptr;
            }
            level->Release();
        }
        bound->Release();
    }
}

}  // namespace

// Stores the current pair in two slots, colour then depth, so the 20 slots hold ten nested pushes.
// No references are taken, so the surfaces must live until they are popped. Direct3D 8 resets the
// viewport to the whole new target, so a smaller viewport has to be set after this call.
void Graphic::PushRenderTarget(IDirect3DSurface8* colour, IDirect3DSurface8* depth) {
    FlushHeldDraws();
    if (m_iRenderTargetCount < 20) m_lpRenderTargets[m_iRenderTargetCount++] = m_lpCurrentColour;
    if (m_iRenderTargetCount < 20) m_lpRenderTargets[m_iRenderTargetCount++] = m_lpCurrentDepth;
    m_lpCurrentColour = colour;
    m_lpCurrentDepth = depth;
    if (m_lpDevice) m_lpDevice->SetRenderTarget(m_lpCurrentColour, m_lpCurrentDepth);
    UnbindTarget(m_lpDevice, m_lpCurrentColour);
}

// Takes the pair back in reverse order, depth before colour. On an empty stack the current pair is
// simply set again.
void Graphic::PopRenderTarget() {
    FlushHeldDraws();
    if (m_iRenderTargetCount > 0) m_lpCurrentDepth = m_lpRenderTargets[--m_iRenderTargetCount];
    if (m_iRenderTargetCount > 0) m_lpCurrentColour = m_lpRenderTargets[--m_iRenderTargetCount];
    if (m_lpDevice) m_lpDevice->SetRenderTarget(m_lpCurrentColour, m_lpCurrentDepth);
    UnbindTarget(m_lpDevice, m_lpCurrentColour);
}

// Leaves m_Viewport alone, so RestoreViewport can still return to it.
void Graphic::SetFullViewport() {
    if (!m_lpDevice) return;
    FlushHeldDraws();
    // The back buffer's size (a windowed device's comes from its client area).
    D3DVIEWPORT8 vp{0, 0, static_cast<DWORD>(m_iScreenWidth > 0 ? m_iScreenWidth : 0),
                    static_cast<DWORD>(m_iScreenHeight > 0 ? m_iScreenHeight : 0), 0.0f, 1.0f};
    m_lpDevice->SetViewport(&vp);
}

// Bound textures and the stream are let go first, then the surfaces, the device and at last the
// Direct3D object that made it. Since each pointer is cleared, a second call, such as the
// destructor's, finds nothing left to release.
void Graphic::Release() {
    if (m_lpDevice) {
        for (DWORD stage = 0; stage < 4; ++stage) m_lpDevice->SetTexture(stage, nullptr);
        m_lpDevice->SetStreamSource(0, nullptr, 0);
    }
    InvalidateDeviceObjects();
    if (m_lpDevice) m_lpDevice->Release();
    m_lpDevice = nullptr;
    if (m_lpD3D) m_lpD3D->Release();
    m_lpD3D = nullptr;
}

// A Direct3D 8 reset fails while references to the back buffer or depth buffer are held, so they
// are dropped here. The target stack is emptied with them, as its pointers may name surfaces that
// the reset destroys.
void Graphic::InvalidateDeviceObjects() {
    if (m_lpBackBuffer) m_lpBackBuffer->Release();
    m_lpBackBuffer = nullptr;
    if (m_lpDepthBuffer) m_lpDepthBuffer->Release();
    m_lpDepthBuffer = nullptr;
    m_lpCurrentColour = m_lpCurrentDepth = nullptr;
    m_iRenderTargetCount = 0;
}

// Fetches the new surfaces after a reset and sets the kept projection and the filters again,
// because a reset returns transforms and texture stage states to their defaults.
void Graphic::RestoreDeviceObjects() {
    if (!m_lpDevice) return;
    // The reset unbound every stream: the next mesh drawn must bind its own again.
    Mesh::ClearLastMesh();
    m_lpDevice->GetRenderTarget(&m_lpBackBuffer);
    // A device without a depth buffer leaves a null here, which SetRenderTarget accepts as none.
    if (FAILED(m_lpDevice->GetDepthStencilSurface(&m_lpDepthBuffer))) m_lpDepthBuffer = nullptr;
    m_lpCurrentColour = m_lpBackBuffer;
    m_lpCurrentDepth = m_lpDepthBuffer;
    m_lpDevice->SetRenderTarget(m_lpCurrentColour, m_lpCurrentDepth);
    if (m_bKeepProjection) m_lpDevice->SetTransform(D3DTS_PROJECTION, &m_matProjection);
    if (m_Viewport.Width && m_Viewport.Height) m_lpDevice->SetViewport(&m_Viewport);
    D3DVIEWPORT8 full{0, 0, static_cast<DWORD>(m_iScreenWidth), static_cast<DWORD>(m_iScreenHeight), 0.0f, 1.0f};
    if (full.Width && full.Height) m_lpDevice->SetViewport(&full);
    for (int stage = 0; stage < 4; ++stage) SetTextureFilter(stage);
}
