// The device: Direct3D state, resources, state blocks, device loss; pixels come from the back end.
#include "platform/d3d8/D3DDevice.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/PlatformLog.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DFormat.h"
#include "platform/d3d8/D3DObject.h"

namespace platform::d3d8 {

namespace {

DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

std::uint64_t ElementCount(D3DPRIMITIVETYPE type, std::uint64_t primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
    }
}

bool IsVertexShaderHandle(DWORD handle) { return (handle & 1) != 0; }

// Render states that belong to the pixel pipeline (for D3DSBT_PIXELSTATE) and the vertex
// pipeline (D3DSBT_VERTEXSTATE).
const DWORD kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_LASTPIXEL,
    D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE,
    D3DRS_ALPHABLENDENABLE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_EDGEANTIALIAS, D3DRS_ZBIAS,
    D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC,
    D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1,
    D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_COLORWRITEENABLE,
    D3DRS_BLENDOP};
const DWORD kVertexRenderStates[] = {
    D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK,
    D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_TWEENFACTOR};
const DWORD kAllRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_CULLMODE, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_FOGENABLE, D3DRS_SPECULARENABLE, D3DRS_ZVISIBLE,
    D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_EDGEANTIALIAS,
    D3DRS_ZBIAS, D3DRS_RANGEFOGENABLE, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6,
    D3DRS_WRAP7, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_AMBIENT, D3DRS_FOGVERTEXMODE, D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER, D3DRS_NORMALIZENORMALS, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING, D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK, D3DRS_PATCHEDGESTYLE, D3DRS_PATCHSEGMENTS, D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_COLORWRITEENABLE, D3DRS_TWEENFACTOR, D3DRS_BLENDOP};

const DWORD kAllStageStates[] = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
    D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10, D3DTSS_BUMPENVMAT11, D3DTSS_TEXCOORDINDEX,
    D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_BORDERCOLOR, D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER,
    D3DTSS_MIPMAPLODBIAS, D3DTSS_MAXMIPLEVEL, D3DTSS_MAXANISOTROPY, D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET,
    D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_ADDRESSW, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG};

// Bindings of the device hold internal references (see CResourceCore).
CResourceCore* CoreOf(IDirect3DBaseTexture8* t) { return AsTexture(t); }
CResourceCore* CoreOf(IDirect3DVertexBuffer8* b) { return b ? static_cast<CD3DVertexBuffer8*>(b) : nullptr; }
CResourceCore* CoreOf(IDirect3DIndexBuffer8* b) { return b ? static_cast<CD3DIndexBuffer8*>(b) : nullptr; }
CResourceCore* CoreOf(CD3DSurface8* s) { return s ? s->BindingCore() : nullptr; }
template <class T>
void Hold(T* p) {
    if (CResourceCore* c = CoreOf(p)) c->AddInternal();
}
template <class T>
void Drop(T* p) {
    if (CResourceCore* c = CoreOf(p)) c->ReleaseInternal();
}

// Never destroyed: objects with static storage (the environment's meshes) may release the
// last device resources at exit, after this file's statics would be gone.
struct SDeviceList {
    std::mutex lock;
    std::vector<CD3DDevice8*> devices;
};
SDeviceList& Devices() {
    static SDeviceList* list = new SDeviceList;
    return *list;
}

}  // namespace

void RegisterDevice(CD3DDevice8* device) {
    SDeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    list.devices.push_back(device);
}

void UnregisterDevice(CD3DDevice8* device) {
    SDeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    list.devices.erase(std::remove(list.devices.begin(), list.devices.end(), device), list.devices.end());
}

void ForEachDevice(void (*fn)(CD3DDevice8*, int, int), int a, int b) {
    SDeviceList& list = Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    for (CD3DDevice8* d : list.devices) fn(d, a, b);
}

SStateBlock::~SStateBlock() {
    for (SStateBlockEntry& e : entries) {
        Drop(e.pTexture);
        Drop(e.pVertices);
        Drop(e.pIndices);
    }
}

// ---------------------------------------------------------------------------------------------
CD3DDevice8::CD3DDevice8(CDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND window, DWORD behaviour,
                         const D3DCAPS8& caps, ECapsProfile profile)
    : m_pD3D(d3d), m_uAdapter(adapter), m_eType(type), m_hWindow(window), m_dwBehaviour(behaviour), m_caps(caps),
      m_eProfile(profile) {
    m_pD3D->AddRef();
    for (int i = 0; i < 256; ++i) {
        WORD v = static_cast<WORD>(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
    }
}

CD3DDevice8::~CD3DDevice8() {
    UnregisterDevice(this);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        ReleaseStateReferences();
        m_stateBlocks.clear();
        m_pRecordingBlock.reset();
        m_pBackBuffer.reset();
        m_pAutoDepth.reset();
        if (m_pBackend) m_pBackend->Shutdown();
        m_pBackend.reset();
    }
    m_pD3D->Release();
}

HRESULT CD3DDevice8::Initialise(const D3DPRESENT_PARAMETERS& params, EBackend backend) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_renderThread = std::this_thread::get_id();
    m_params = params;
    if (m_params.BackBufferCount == 0) m_params.BackBufferCount = 1;
    m_pWindow = ResolveWindow(m_hWindow ? m_hWindow : params.hDeviceWindow);
    if (backend == EBackend::Auto) backend = m_pWindow ? EBackend::GL : EBackend::Headless;
    m_bRecording = backend == EBackend::Recording;
    ResolveBackBufferSize(m_params, &m_uWidth, &m_uHeight);
    if (backend == EBackend::GL) {
        if (!m_pWindow) {
            platform::LogError("IDirect3D8::CreateDevice the window has no display surface");
            return D3DERR_NOTAVAILABLE;
        }
        std::string error;
        m_pBackend = CreateGLBackend(this, m_pWindow, &error);
        if (!m_pBackend) {
            platform::LogError("IDirect3D8::CreateDevice OpenGL: %s", error.c_str());
            return D3DERR_NOTAVAILABLE;
        }
    } else {
        m_pBackend = CreateHeadlessBackend(this);
    }
    if (!m_pBackend->Configure(m_params, m_uWidth, m_uHeight)) return D3DERR_NOTAVAILABLE;
    HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr)) return hr;
    SetDefaultState();
    return D3D_OK;
}

void CD3DDevice8::ResolveBackBufferSize(const D3DPRESENT_PARAMETERS& params, UINT* width, UINT* height) {
    *width = params.BackBufferWidth;
    *height = params.BackBufferHeight;
    if (params.Windowed && (*width == 0 || *height == 0)) {
        // The client area of the device window, as the window layer reports it.
        int w = 0, h = 0;
        RECT client{};
        HWND window = m_hWindow ? m_hWindow : params.hDeviceWindow;
        if (window && GetClientRect(window, &client) && client.right > client.left && client.bottom > client.top) {
            w = client.right - client.left;
            h = client.bottom - client.top;
        } else if (m_pWindow) {
            SDL_GetWindowSize(m_pWindow, &w, &h);
        } else {
            HeadlessClientSize(&w, &h);
        }
        if (*width == 0) *width = static_cast<UINT>(std::max(1, w));
        if (*height == 0) *height = static_cast<UINT>(std::max(1, h));
    }
    // The mouse is read in back-buffer pixels, whatever the window's size.
    if (HWND window = m_hWindow ? m_hWindow : params.hDeviceWindow)
        platform::SetBackBufferSize(window, static_cast<int>(*width), static_cast<int>(*height));
}

HRESULT CD3DDevice8::CreateImplicitSurfaces() {
    D3DFORMAT format = m_params.BackBufferFormat;
    if (format == D3DFMT_UNKNOWN) format = D3DFMT_X8R8G8B8;
    bool lockable = (m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    m_pBackBuffer = std::make_unique<CD3DSurface8>(this, CD3DSurface8::EKind::BackBuffer, format, m_uWidth, m_uHeight,
                                                   D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, m_params.MultiSampleType,
                                                   lockable);
    m_pAutoDepth.reset();
    if (m_params.EnableAutoDepthStencil)
        m_pAutoDepth = std::make_unique<CD3DSurface8>(this, CD3DSurface8::EKind::AutoDepth,
                                                      m_params.AutoDepthStencilFormat, m_uWidth, m_uHeight,
                                                      D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                                                      m_params.MultiSampleType, false);
    m_pTarget = m_pBackBuffer.get();
    m_pDepth = m_pAutoDepth.get();
    return D3D_OK;
}

void CD3DDevice8::SetDefaultState() {
    SDeviceState& s = m_state;
    std::memset(s.renderStates, 0, sizeof(s.renderStates));
    DWORD* rs = s.renderStates;
    rs[D3DRS_ZENABLE] = m_params.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = (m_dwBehaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;

    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        DWORD* ts = s.stageStates[stage];
        std::memset(ts, 0, sizeof(s.stageStates[stage]));
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        s.texture[stage] = Identity();
    }
    s.view = s.projection = Identity();
    for (D3DMATRIX& w : s.world) w = Identity();
    s.viewport = D3DVIEWPORT8{0, 0, m_uWidth, m_uHeight, 0.0f, 1.0f};
    s.scissorOn = false;
    s.material = D3DMATERIAL8{};
    s.lights.clear();
    std::memset(s.clipPlanes, 0, sizeof(s.clipPlanes));
    s.vertexShader = 0;
    s.pixelShader = 0;
    std::memset(s.vsConstants, 0, sizeof(s.vsConstants));
    std::memset(s.psConstants, 0, sizeof(s.psConstants));
    s.fMaxPointSize = std::max(1.0f, m_caps.MaxPointSize);
    s.TouchAll();
}

void CD3DDevice8::ReleaseStateReferences() {
    for (IDirect3DBaseTexture8*& t : m_state.textures) {
        Drop(t);
        t = nullptr;
    }
    for (IDirect3DVertexBuffer8*& vb : m_state.streams) {
        Drop(vb);
        vb = nullptr;
    }
    Drop(m_state.indices);
    m_state.indices = nullptr;
    Drop(m_pTarget);
    Drop(m_pDepth);
    m_pTarget = m_pBackBuffer.get();
    m_pDepth = m_pAutoDepth.get();
}

ULONG CD3DDevice8::AddRef() { return ++m_uRefs; }

ULONG CD3DDevice8::Release() {
    ULONG left = --m_uRefs;
    if (left == 0) delete this;
    return left;
}

void CD3DDevice8::RegisterResource(CResourceCore* resource) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_resources.insert(resource);
}

void CD3DDevice8::UnregisterResource(CResourceCore* resource) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_resources.erase(resource);
}

// ---------------------------------------------------------------------------------------------
void CD3DDevice8::Record(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_recorded.emplace_back(buffer);
}

std::string CD3DDevice8::Name(IDirect3DBaseTexture8* texture) {
    CD3DTexture8* t = AsTexture(texture);
    return t ? "tex#" + std::to_string(t->Id()) : std::string("null");
}

#define RECORD(...)                          \
    do {                                     \
        if (m_bRecording) Record(__VA_ARGS__); \
    } while (0)

// ---------------------------------------------------------------------------------------------
HRESULT CD3DDevice8::TestCooperativeLevel() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    switch (m_eLoss) {
    case ELoss::None: return D3D_OK;
    case ELoss::Lost:
        if (m_iLostTestsLeft > 0) {
            --m_iLostTestsLeft;
            return D3DERR_DEVICELOST;
        }
        m_eLoss = ELoss::NotReset;
        return D3DERR_DEVICENOTRESET;
    case ELoss::NotReset: return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

UINT CD3DDevice8::GetAvailableTextureMem() { return 256u * 1024u * 1024u; }

// Managed resources keep their CPU copy and the GL driver pages textures itself, so there is
// nothing to evict here; the request is counted and recorded.
HRESULT CD3DDevice8::ResourceManagerDiscardBytes(DWORD bytes) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ++m_stats.iDiscardRequests;
    RECORD("ResourceManagerDiscardBytes %u", static_cast<unsigned>(bytes));
    return D3D_OK;
}

HRESULT CD3DDevice8::GetDirect3D(IDirect3D8** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    m_pD3D->AddRef();
    *d3d = m_pD3D;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = m_caps;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetDisplayMode(D3DDISPLAYMODE* mode) { return m_pD3D->GetAdapterDisplayMode(m_uAdapter, mode); }

HRESULT CD3DDevice8::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    *params = D3DDEVICE_CREATION_PARAMETERS{m_uAdapter, m_eType, m_hWindow, m_dwBehaviour};
    return D3D_OK;
}

HRESULT CD3DDevice8::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("Reset %ux%u windowed=%d", params->BackBufferWidth, params->BackBufferHeight, params->Windowed);
    if (m_eLoss == ELoss::Lost) return D3DERR_DEVICELOST;
    int blocking = 0;
    for (CResourceCore* r : m_resources)
        if (r->BlocksReset()) ++blocking;
    bool implicitHeld = (m_pBackBuffer && m_pBackBuffer->OuterRefs() > 0) ||
                        (m_pAutoDepth && m_pAutoDepth->OuterRefs() > 0);
    if (blocking > 0 || implicitHeld) {
        platform::LogError("IDirect3DDevice8::Reset refused: %d default-pool resources alive%s", blocking,
                    implicitHeld ? ", back buffer or depth surface still referenced" : "");
        ++m_stats.iFailedResets;
        if (m_eLoss == ELoss::None) m_eLoss = ELoss::NotReset;
        return D3DERR_INVALIDCALL;
    }
    if (m_iFailingResets > 0) {
        --m_iFailingResets;
        ++m_stats.iFailedResets;
        m_eLoss = ELoss::NotReset;
        return D3DERR_INVALIDCALL;
    }
    const SFormatInfo* info = GetFormatInfo(params->BackBufferFormat);
    if (params->BackBufferFormat != D3DFMT_UNKNOWN && (!info || !info->bTarget)) return D3DERR_INVALIDCALL;
    if (!params->Windowed && (params->BackBufferWidth == 0 || params->BackBufferHeight == 0))
        return D3DERR_INVALIDCALL;

    ReleaseStateReferences();
    m_params = *params;
    if (m_params.BackBufferCount == 0) m_params.BackBufferCount = 1;
    ResolveBackBufferSize(m_params, &m_uWidth, &m_uHeight);
    // The implicit surfaces are rebuilt: forget their back-end objects first.
    m_pBackBuffer.reset();
    m_pAutoDepth.reset();
    if (!m_pBackend->Configure(m_params, m_uWidth, m_uHeight)) {
        ++m_stats.iFailedResets;
        m_eLoss = ELoss::NotReset;
        CreateImplicitSurfaces();
        return D3DERR_INVALIDCALL;
    }
    CreateImplicitSurfaces();
    SetDefaultState();
    m_iSceneDepth = 0;
    m_eLoss = ELoss::None;
    ++m_stats.iResets;
    return D3D_OK;
}

HRESULT CD3DDevice8::Present(const RECT*, const RECT*, HWND, const void*) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("Present");
    if (Lost()) return D3DERR_DEVICELOST;
    if (m_iSceneDepth > 0) return D3DERR_INVALIDCALL;
    bool identity = true;
    for (int i = 0; i < 256 && identity; ++i) {
        WORD v = static_cast<WORD>(i * 257);
        identity = m_gamma.red[i] == v && m_gamma.green[i] == v && m_gamma.blue[i] == v;
    }
    m_pBackend->Present(identity ? nullptr : &m_gamma);
    ++m_stats.iPresents;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
    if (!surface || index != 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pBackBuffer->AddRef();
    *surface = m_pBackBuffer.get();
    return D3D_OK;
}

void CD3DDevice8::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp) {
    if (!ramp) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_gamma = *ramp;
}

void CD3DDevice8::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (!ramp) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *ramp = m_gamma;
}

// ---------------------------------------------------------------------------------------------
HRESULT CD3DDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info || !info->bTexture || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    if (width > m_caps.MaxTextureWidth || height > m_caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !info->bTarget)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && !(m_caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (info->bBump && !(m_caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) return D3DERR_INVALIDCALL;
    if (info->iBlockBytes && m_eProfile == ECapsProfile::Minimal) return D3DERR_INVALIDCALL;
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
    if (levels == 0 || levels > full) levels = full;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AddRef();
    auto* t = new CD3DTexture8(this, width, height, levels, usage, format, pool);
    RECORD("CreateTexture %s %ux%u levels=%u usage=0x%x format=%u pool=%u", Name(t).c_str(), width, height, levels,
           usage, static_cast<unsigned>(format), static_cast<unsigned>(pool));
    *texture = t;
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if (fvf && length < FVFVertexSize(fvf)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AddRef();
    auto* vb = new CD3DVertexBuffer8(this, length, usage, fvf, pool);
    if (m_pBackend->WritesBufferStores(D3DRTYPE_VERTEXBUFFER, usage, pool, fvf))
        vb->UseStoreOnly();
    else
        vb->m_bMayDropCopy = m_pBackend->DropsBufferCopies(D3DRTYPE_VERTEXBUFFER, usage, pool, fvf);
    *buffer = vb;
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DIndexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AddRef();
    auto* ib = new CD3DIndexBuffer8(this, length, usage, format, pool);
    // Kept in the back end's store as vertex buffers of the same kind are; the draws' index
    // check then goes by each block's largest index (CBufferCore::m_blockMax).
    if (m_pBackend->WritesBufferStores(D3DRTYPE_INDEXBUFFER, usage, pool, 0))
        ib->UseStoreOnly();
    else
        ib->m_bMayDropCopy = m_pBackend->DropsBufferCopies(D3DRTYPE_INDEXBUFFER, usage, pool, 0);
    *buffer = ib;
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                        BOOL lockable, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info || !info->bTarget || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AddRef();
    *surface = new CD3DSurface8(this, CD3DSurface8::EKind::RenderTarget, format, width, height, D3DPOOL_DEFAULT,
                                D3DUSAGE_RENDERTARGET, multiSample, lockable != FALSE);
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info || !info->bDepth || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AddRef();
    *surface = new CD3DSurface8(this, CD3DSurface8::EKind::DepthStencil, format, width, height, D3DPOOL_DEFAULT,
                                D3DUSAGE_DEPTHSTENCIL, multiSample, false);
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const SFormatInfo* info = GetFormatInfo(format);
    if (!info || info->bDepth || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    AddRef();
    *surface = new CD3DSurface8(this, CD3DSurface8::EKind::Image, format, width, height, D3DPOOL_SYSTEMMEM, 0,
                                D3DMULTISAMPLE_NONE, true);
    return D3D_OK;
}

namespace {

// Surfaces whose pixels live in the back end between frames: render targets, the back buffer
// and the levels of render-target textures. Copies between two of them stay there.
bool LivesInBackend(CD3DSurface8* s) {
    switch (s->Kind()) {
    case CD3DSurface8::EKind::RenderTarget:
    case CD3DSurface8::EKind::BackBuffer: return true;
    case CD3DSurface8::EKind::TextureLevel: return (s->Texture()->Usage() & D3DUSAGE_RENDERTARGET) != 0;
    default: return false;
    }
}

}  // namespace

HRESULT CD3DDevice8::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                               IDirect3DSurface8* dest, const POINT* destPoints) {
    CD3DSurface8* src = AsSurface(source);
    CD3DSurface8* dst = AsSurface(dest);
    if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("CopyRects %u", rectCount);
    SSurfaceStore& s = src->Store();
    SSurfaceStore& d = dst->Store();
    if (s.eFormat != d.eFormat) return D3DERR_INVALIDCALL;
    if (src->MultiSample() != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    const SFormatInfo* info = GetFormatInfo(s.eFormat);
    if (!info || info->bDepth) return D3DERR_INVALIDCALL;
    // Every rectangle is checked before anything is copied: a bad one leaves the destination as it was.
    const RECT whole{0, 0, static_cast<LONG>(s.uWidth), static_cast<LONG>(s.uHeight)};
    const UINT count = sourceRects ? rectCount : 1;
    std::vector<std::pair<RECT, POINT>> copies;
    copies.reserve(count);
    for (UINT i = 0; i < count; ++i) {
        RECT r = sourceRects ? sourceRects[i] : whole;
        POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
        if (!sourceRects && !destPoints) p = POINT{0, 0};
        if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom || r.left >= r.right ||
            r.top >= r.bottom)
            return D3DERR_INVALIDCALL;
        LONG w = r.right - r.left, h = r.bottom - r.top;
        if (p.x < 0 || p.y < 0 || std::int64_t{p.x} + w > d.uWidth || std::int64_t{p.y} + h > d.uHeight)
            return D3DERR_INVALIDCALL;
        if (info->iBlockBytes && ((r.left | r.top | p.x | p.y) & 3)) return D3DERR_INVALIDCALL;
        copies.emplace_back(r, p);
    }
    // Between two surfaces the back end keeps, the copy stays there: reading the source back
    // and uploading the destination again would cost two trips over the bus.
    if (LivesInBackend(src) && LivesInBackend(dst) && dst->MultiSample() == D3DMULTISAMPLE_NONE && !s.iLocks && !d.iLocks) {
        bool done = true;
        for (const auto& [r, p] : copies) {
            if (!m_pBackend->CopyRect(src, r, dst, p)) {
                done = false;
                break;
            }
            CountGpuCopy();
        }
        if (done) return D3D_OK;
    }
    if (s.bGpuNewer) m_pBackend->ReadBack(src);
    if (d.bGpuNewer) m_pBackend->ReadBack(dst);
    if (s.bytes.empty() || d.bytes.empty()) {
        platform::LogError("IDirect3DDevice8::CopyRects refused: a drawn texture's pixels are read back only on the "
                           "device's own thread");
        return D3DERR_INVALIDCALL;
    }
    for (const auto& [r, p] : copies) {
        LONG w = r.right - r.left, h = r.bottom - r.top;
        if (info->iBlockBytes) {
            UINT rowBytes = static_cast<UINT>((w + 3) / 4) * static_cast<UINT>(info->iBlockBytes);
            for (LONG by = 0; by < (h + 3) / 4; ++by)
                std::memcpy(d.bytes.data() + static_cast<std::size_t>(p.y / 4 + by) * d.uPitch +
                                static_cast<std::size_t>(p.x / 4) * info->iBlockBytes,
                            s.bytes.data() + static_cast<std::size_t>(r.top / 4 + by) * s.uPitch +
                                static_cast<std::size_t>(r.left / 4) * info->iBlockBytes,
                            rowBytes);
        } else {
            UINT bpp = static_cast<UINT>(info->iBytesPerTexel);
            for (LONG y = 0; y < h; ++y)
                std::memcpy(d.bytes.data() + static_cast<std::size_t>(p.y + y) * d.uPitch + static_cast<std::size_t>(p.x) * bpp,
                            s.bytes.data() + static_cast<std::size_t>(r.top + y) * s.uPitch + static_cast<std::size_t>(r.left) * bpp,
                            static_cast<std::size_t>(w) * bpp);
        }
    }
    d.bCpuDirty = true;
    return D3D_OK;
}

HRESULT CD3DDevice8::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) {
    CD3DTexture8* src = AsTexture(source);
    CD3DTexture8* dst = AsTexture(dest);
    if (!src || !dst) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("UpdateTexture %s %s", Name(src).c_str(), Name(dst).c_str());
    if (src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (src->Format() != dst->Format() || src->LevelCount() < dst->LevelCount()) return D3DERR_INVALIDCALL;
    // Levels are matched from the top of the destination down to equal sizes in the source.
    UINT first = 0;
    while (first < src->LevelCount() && src->LevelStore(first).uWidth != dst->Width()) ++first;
    if (first + dst->LevelCount() > src->LevelCount()) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < dst->LevelCount(); ++i) {
        SSurfaceStore& s = src->LevelStore(first + i);
        SSurfaceStore& d = dst->LevelStore(i);
        if (s.uWidth != d.uWidth || s.uHeight != d.uHeight) return D3DERR_INVALIDCALL;
        d.bytes = s.bytes;
        d.bCpuDirty = true;
        d.bGpuNewer = false;
    }
    return D3D_OK;
}

HRESULT CD3DDevice8::GetFrontBuffer(IDirect3DSurface8* dest) {
    CD3DSurface8* dst = AsSurface(dest);
    if (!dst || dst->Store().eFormat != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CD3DSurface8* back = m_pBackBuffer.get();
    if (back->Store().bGpuNewer) m_pBackend->ReadBack(back);
    SSurfaceStore& s = back->Store();
    SSurfaceStore& d = dst->Store();
    if (d.bGpuNewer) m_pBackend->ReadBack(dst);
    if (d.bytes.empty()) return D3DERR_INVALIDCALL;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(s.uWidth) * s.uHeight);
    if (!DecodeToARGB(s.eFormat, s.bytes.data(), s.uPitch, s.uWidth, s.uHeight, argb.data())) return D3DERR_INVALIDCALL;
    UINT w = std::min(s.uWidth, d.uWidth), h = std::min(s.uHeight, d.uHeight);
    for (UINT y = 0; y < h; ++y) std::memcpy(d.bytes.data() + y * d.uPitch, argb.data() + y * s.uWidth, w * 4);
    d.bCpuDirty = true;
    return D3D_OK;
}

HRESULT CD3DDevice8::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CD3DSurface8* rt = AsSurface(renderTarget);
    CD3DSurface8* ds = AsSurface(depthStencil);
    RECORD("SetRenderTarget %p %p", static_cast<void*>(rt), static_cast<void*>(ds));
    if (rt) {
        bool isTarget = rt->Kind() == CD3DSurface8::EKind::RenderTarget || rt->Kind() == CD3DSurface8::EKind::BackBuffer ||
                        (rt->Kind() == CD3DSurface8::EKind::TextureLevel && (rt->Texture()->Usage() & D3DUSAGE_RENDERTARGET));
        if (!isTarget) return D3DERR_INVALIDCALL;
    }
    if (ds) {
        bool isDepth = ds->Kind() == CD3DSurface8::EKind::DepthStencil || ds->Kind() == CD3DSurface8::EKind::AutoDepth;
        if (!isDepth) return D3DERR_INVALIDCALL;
        CD3DSurface8* target = rt ? rt : m_pTarget;
        if (ds->Store().uWidth < target->Store().uWidth || ds->Store().uHeight < target->Store().uHeight)
            return D3DERR_INVALIDCALL;
    }
    // A null render target keeps the current one; a null depth surface means none.
    if (rt && rt != m_pTarget) {
        Hold(rt);
        Drop(m_pTarget);
        m_pTarget = rt;
    }
    if (ds != m_pDepth) {
        Hold(ds);
        Drop(m_pDepth);
        m_pDepth = ds;
    }
    // Direct3D resets the viewport to the whole new target.
    m_state.viewport = D3DVIEWPORT8{0, 0, m_pTarget->Store().uWidth, m_pTarget->Store().uHeight, 0.0f, 1.0f};
    m_state.scissorOn = false;
    m_state.Touch(false, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetRenderTarget(IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pTarget->AddRef();
    *surface = m_pTarget;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetDepthStencilSurface(IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = m_pDepth;
    if (!m_pDepth) return D3DERR_NOTFOUND;
    m_pDepth->AddRef();
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
HRESULT CD3DDevice8::BeginScene() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("BeginScene");
    ++m_iSceneDepth;
    return D3D_OK;
}

HRESULT CD3DDevice8::EndScene() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("EndScene");
    if (m_iSceneDepth <= 0) return D3DERR_INVALIDCALL;
    --m_iSceneDepth;
    return D3D_OK;
}

HRESULT CD3DDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("Clear %u 0x%x 0x%08x %g %u", count, flags, color, z, stencil);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_pDepth) return D3DERR_INVALIDCALL;
    if (Lost()) return D3D_OK;
    const D3DVIEWPORT8& vp = m_state.viewport;
    RECT view{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
              static_cast<LONG>(vp.Y + vp.Height)};
    view.right = std::min<LONG>(view.right, static_cast<LONG>(m_pTarget->Store().uWidth));
    view.bottom = std::min<LONG>(view.bottom, static_cast<LONG>(m_pTarget->Store().uHeight));
    ++m_stats.iClears;
    if (count == 0 || !rects) {
        if (view.left < view.right && view.top < view.bottom)
            m_pBackend->Clear(m_pTarget, m_pDepth, view, flags, color, z, stencil);
        return D3D_OK;
    }
    for (DWORD i = 0; i < count; ++i) {
        RECT r{std::max<LONG>(rects[i].x1, view.left), std::max<LONG>(rects[i].y1, view.top),
               std::min<LONG>(rects[i].x2, view.right), std::min<LONG>(rects[i].y2, view.bottom)};
        if (r.left < r.right && r.top < r.bottom) m_pBackend->Clear(m_pTarget, m_pDepth, r, flags, color, z, stencil);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
void CD3DDevice8::RecordEntry(const SStateBlockEntry& entry) {
    // Only the last value of each state counts.
    auto& entries = m_pRecordingBlock->entries;
    for (SStateBlockEntry& e : entries) {
        if (e.eKind == entry.eKind && e.dwIndex == entry.dwIndex && e.dwSub == entry.dwSub) {
            SStateBlockEntry copy = entry;
            Hold(copy.pTexture);
            Hold(copy.pVertices);
            Hold(copy.pIndices);
            Drop(e.pTexture);
            Drop(e.pVertices);
            Drop(e.pIndices);
            e = copy;
            return;
        }
    }
    entries.push_back(entry);
    SStateBlockEntry& e = entries.back();
    Hold(e.pTexture);
    Hold(e.pVertices);
    Hold(e.pIndices);
}

HRESULT CD3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    D3DMATRIX* target = nullptr;
    if (state == D3DTS_VIEW)
        target = &m_state.view;
    else if (state == D3DTS_PROJECTION)
        target = &m_state.projection;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        target = &m_state.texture[state - D3DTS_TEXTURE0];
    else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 4)
        target = &m_state.world[state - D3DTS_WORLD];
    else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256)
        return D3D_OK;  // blend matrices beyond four are not kept
    else
        return D3DERR_INVALIDCALL;
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Transform};
        e.dwIndex = state;
        e.matrix = *matrix;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetTransform %u [%g %g %g %g | %g %g %g %g | %g %g %g %g | %g %g %g %g]", static_cast<unsigned>(state),
           matrix->_11, matrix->_12, matrix->_13, matrix->_14, matrix->_21, matrix->_22, matrix->_23, matrix->_24,
           matrix->_31, matrix->_32, matrix->_33, matrix->_34, matrix->_41, matrix->_42, matrix->_43, matrix->_44);
    *target = *matrix;
    if (state == D3DTS_WORLD)
        m_state.Touch(false, false, true);
    else if (state == D3DTS_VIEW)
        m_state.Touch(false, true, true);  // lights and clip planes move to eye space
    else if (state == D3DTS_PROJECTION)
        m_state.Touch(true, false, true);  // the fog depth source follows the projection
    else
        m_state.Touch(false, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (state == D3DTS_VIEW)
        *matrix = m_state.view;
    else if (state == D3DTS_PROJECTION)
        *matrix = m_state.projection;
    else if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        *matrix = m_state.texture[state - D3DTS_TEXTURE0];
    else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 4)
        *matrix = m_state.world[state - D3DTS_WORLD];
    else if (state >= D3DTS_WORLD && state < D3DTS_WORLD + 256)
        *matrix = Identity();
    else
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT CD3DDevice8::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    D3DMATRIX current;
    HRESULT hr = GetTransform(state, &current);
    if (FAILED(hr)) return hr;
    D3DMATRIX product = Multiply(*matrix, current);
    return SetTransform(state, &product);
}

HRESULT CD3DDevice8::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (viewport->Width == 0 || viewport->Height == 0) return D3DERR_INVALIDCALL;
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Viewport};
        e.viewport = *viewport;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetViewport %u %u %u %u %g %g", viewport->X, viewport->Y, viewport->Width, viewport->Height,
           viewport->MinZ, viewport->MaxZ);
    const SSurfaceStore& t = m_pTarget->Store();
    if (std::uint64_t{viewport->X} + viewport->Width > t.uWidth || std::uint64_t{viewport->Y} + viewport->Height > t.uHeight)
        return D3DERR_INVALIDCALL;
    m_state.viewport = *viewport;
    m_state.Touch(false, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetScissorRect(const RECT* rect) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // State blocks do not hold it: a block applied later would bring back a stale rectangle.
    if (m_pRecordingBlock) return D3DERR_INVALIDCALL;
    if (!rect) {
        RECORD("SetScissorRect off");
        m_state.scissorOn = false;
        return D3D_OK;
    }
    if (rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top) return D3DERR_INVALIDCALL;
    RECORD("SetScissorRect %ld %ld %ld %ld", static_cast<long>(rect->left), static_cast<long>(rect->top),
           static_cast<long>(rect->right), static_cast<long>(rect->bottom));
    m_state.scissorOn = true;
    m_state.scissor = *rect;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *viewport = m_state.viewport;
    return D3D_OK;
}

HRESULT CD3DDevice8::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Material};
        e.material = *material;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetMaterial d(%g %g %g %g) a(%g %g %g %g) s(%g %g %g %g) e(%g %g %g %g) p%g", material->Diffuse.r,
           material->Diffuse.g, material->Diffuse.b, material->Diffuse.a, material->Ambient.r, material->Ambient.g,
           material->Ambient.b, material->Ambient.a, material->Specular.r, material->Specular.g, material->Specular.b,
           material->Specular.a, material->Emissive.r, material->Emissive.g, material->Emissive.b,
           material->Emissive.a, material->Power);
    m_state.material = *material;
    m_state.Touch(false, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetMaterial(D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *material = m_state.material;
    return D3D_OK;
}

HRESULT CD3DDevice8::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (!light || index >= 4096) return D3DERR_INVALIDCALL;
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Light};
        e.dwIndex = index;
        e.light = *light;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetLight %u type=%u", index, static_cast<unsigned>(light->Type));
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    m_state.lights[index].light = *light;
    m_state.lights[index].bSet = true;
    m_state.Touch(true, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetLight(DWORD index, D3DLIGHT8* light) {
    if (!light) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index >= m_state.lights.size() || !m_state.lights[index].bSet) return D3DERR_INVALIDCALL;
    *light = m_state.lights[index].light;
    return D3D_OK;
}

HRESULT CD3DDevice8::LightEnable(DWORD index, BOOL enable) {
    if (index >= 4096) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::LightEnable};
        e.dwIndex = index;
        e.dwValue = enable ? TRUE : FALSE;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("LightEnable %u %d", index, enable ? 1 : 0);
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    SLightSlot& slot = m_state.lights[index];
    if (!slot.bSet) {
        // Enabling a light never set gives the default white directional light along +Z.
        slot.light = D3DLIGHT8{};
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
        slot.light.Direction = D3DVECTOR{0, 0, 1};
        slot.bSet = true;
    }
    slot.bEnabled = enable != FALSE;
    m_state.Touch(true, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index >= m_state.lights.size() || !m_state.lights[index].bSet) return D3DERR_INVALIDCALL;
    *enable = m_state.lights[index].bEnabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT CD3DDevice8::SetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= kMaxClipPlanes) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::ClipPlane};
        e.dwIndex = index;
        std::memcpy(e.vec, plane, sizeof(e.vec));
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetClipPlane %u %g %g %g %g", index, plane[0], plane[1], plane[2], plane[3]);
    std::memcpy(m_state.clipPlanes[index], plane, sizeof(float) * 4);
    m_state.Touch(false, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= kMaxClipPlanes) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::memcpy(plane, m_state.clipPlanes[index], sizeof(float) * 4);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3D_MAX_RENDERSTATES) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::RenderState};
        e.dwIndex = state;
        e.dwValue = value;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetRenderState %u %u", static_cast<unsigned>(state), value);
    if (m_state.renderStates[state] != value) {
        m_state.renderStates[state] = value;
        m_state.Touch(true, true);
    }
    return D3D_OK;
}

HRESULT CD3DDevice8::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3D_MAX_RENDERSTATES) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *value = m_state.renderStates[state];
    return D3D_OK;
}

HRESULT CD3DDevice8::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (!texture || stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *texture = m_state.textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT CD3DDevice8::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    if (texture && !AsTexture(texture)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Texture};
        e.dwIndex = stage;
        e.pTexture = texture;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetTexture %u %s", stage, Name(texture).c_str());
    Hold(texture);
    Drop(m_state.textures[stage]);
    m_state.textures[stage] = texture;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_MAX_TEXTURESTAGESTATES) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *value = m_state.stageStates[stage][type];
    return D3D_OK;
}

HRESULT CD3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_MAX_TEXTURESTAGESTATES) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::StageState};
        e.dwIndex = stage;
        e.dwSub = type;
        e.dwValue = value;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetTextureStageState %u %u %u", stage, static_cast<unsigned>(type), value);
    if (m_state.stageStates[stage][type] != value) {
        m_state.stageStates[stage][type] = value;
        m_state.Touch(true, true);
    }
    return D3D_OK;
}

std::string CD3DDevice8::Validate(DWORD* passes) {
    if (passes) *passes = 1;
    // States the layer does not carry out are refused here, so that a caller's fallback is
    // chosen instead of a draw that silently differs.
    const DWORD* rs = m_state.renderStates;
    for (DWORD wrap = D3DRS_WRAP0; wrap <= D3DRS_WRAP7; ++wrap)
        if (rs[wrap]) return "unsupported state: texture wrapping";
    if (rs[D3DRS_INDEXEDVERTEXBLENDENABLE]) return "unsupported state: indexed vertex blending";
    DWORD blend = rs[D3DRS_VERTEXBLEND];
    if (blend != D3DVBF_DISABLE && blend != D3DVBF_0WEIGHTS && blend > D3DVBF_3WEIGHTS)
        return "unsupported state: vertex tweening";
    if (rs[D3DRS_EDGEANTIALIAS]) return "unsupported state: edge antialiasing";
    if ((rs[D3DRS_LINEPATTERN] & 0xFFFF) != 0) return "unsupported state: line pattern";
    if (rs[D3DRS_ZENABLE] == D3DZB_USEW && !(m_caps.RasterCaps & D3DPRASTERCAPS_WBUFFER))
        return "unsupported state: w buffer";
    if (rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE && !(m_caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE))
        return "unsupported state: table fog";
    if (rs[D3DRS_FOGENABLE] && rs[D3DRS_RANGEFOGENABLE] && !(m_caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE))
        return "unsupported state: range fog";
    if (rs[D3DRS_POINTSPRITEENABLE] && m_caps.MaxPointSize <= 1.0f) return "unsupported state: point sprites";
    if ((rs[D3DRS_CLIPPLANEENABLE] >> m_caps.MaxUserClipPlanes) != 0) return "unsupported state: clip planes";
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        const DWORD* ts = m_state.stageStates[stage];
        if (!m_state.textures[stage]) continue;
        for (DWORD address : {ts[D3DTSS_ADDRESSU], ts[D3DTSS_ADDRESSV]}) {
            if (address == D3DTADDRESS_BORDER && !(m_caps.TextureAddressCaps & D3DPTADDRESSCAPS_BORDER))
                return "unsupported state: border addressing";
            if (address < D3DTADDRESS_WRAP || address > D3DTADDRESS_MIRRORONCE) return "unsupported state: addressing";
        }
        for (DWORD filter : {ts[D3DTSS_MAGFILTER], ts[D3DTSS_MINFILTER]})
            if (filter == D3DTEXF_FLATCUBIC || filter == D3DTEXF_GAUSSIANCUBIC) return "unsupported filter";
        DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        if ((flags & D3DTTFF_PROJECTED) && !(m_caps.TextureCaps & D3DPTEXTURECAPS_PROJECTED))
            return "unsupported state: projected coordinates";
        if ((flags & 0xFF) > D3DTTFF_COUNT4) return "unsupported state: texture transform";
        if ((ts[D3DTSS_TEXCOORDINDEX] >> 16) > 3) return "unsupported state: coordinate generation";
    }
    if (m_state.pixelShader) return std::string();
    DWORD active = 0;
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        const DWORD* ts = m_state.stageStates[stage];
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        ++active;
        auto usesArg = [&](DWORD arg) {
            return (arg & D3DTA_SELECTMASK) != D3DTA_TEMP || (m_caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP);
        };
        DWORD colourOp = ts[D3DTSS_COLOROP], alphaOp = ts[D3DTSS_ALPHAOP];
        for (DWORD op : {colourOp, alphaOp}) {
            if (op < D3DTOP_DISABLE || op > D3DTOP_LERP) return "unsupported operation";
            if (op != D3DTOP_DISABLE && !(m_caps.TextureOpCaps & (1u << (op - 1))))
                return "unsupported operation";
        }
        if (!usesArg(ts[D3DTSS_COLORARG1]) || !usesArg(ts[D3DTSS_COLORARG2]) || !usesArg(ts[D3DTSS_ALPHAARG1]) ||
            !usesArg(ts[D3DTSS_ALPHAARG2]))
            return "unsupported argument";
        if ((ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP &&
            !(m_caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP))
            return "unsupported result";
    }
    if (active > m_caps.MaxTextureBlendStages) return "too many stages";
    DWORD bound = 0;
    for (DWORD stage = 0; stage < active; ++stage)
        if (m_state.textures[stage]) ++bound;
    if (bound > m_caps.MaxSimultaneousTextures) return "too many textures";
    return std::string();
}

HRESULT CD3DDevice8::ValidateDevice(DWORD* passes) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string why = Validate(passes);
    RECORD("ValidateDevice %s", why.empty() ? "ok" : why.c_str());
    if (why.empty()) return D3D_OK;
    if (why == "too many stages" || why == "too many textures") return D3DERR_TOOMANYOPERATIONS;
    if (why == "unsupported argument" || why == "unsupported result") return D3DERR_UNSUPPORTEDCOLORARG;
    if (why == "unsupported filter") return D3DERR_UNSUPPORTEDTEXTUREFILTER;
    if (why.rfind("unsupported state", 0) == 0) return D3DERR_CONFLICTINGRENDERSTATE;
    return D3DERR_UNSUPPORTEDCOLOROPERATION;
}

// ---------------------------------------------------------------------------------------------
HRESULT CD3DDevice8::BeginStateBlock() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("BeginStateBlock");
    if (m_pRecordingBlock) return D3DERR_INVALIDCALL;
    m_pRecordingBlock = std::make_unique<SStateBlock>();
    return D3D_OK;
}

HRESULT CD3DDevice8::EndStateBlock(DWORD* token) {
    if (!token) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pRecordingBlock) return D3DERR_INVALIDCALL;
    DWORD handle = m_uNextStateBlock++;
    m_stateBlocks[handle] = std::move(m_pRecordingBlock);
    *token = handle;
    RECORD("EndStateBlock %u", handle);
    return D3D_OK;
}

void CD3DDevice8::ApplyEntry(const SStateBlockEntry& e) {
    switch (e.eKind) {
    case SStateBlockEntry::RenderState: SetRenderState(static_cast<D3DRENDERSTATETYPE>(e.dwIndex), e.dwValue); break;
    case SStateBlockEntry::StageState:
        SetTextureStageState(e.dwIndex, static_cast<D3DTEXTURESTAGESTATETYPE>(e.dwSub), e.dwValue);
        break;
    case SStateBlockEntry::Texture: SetTexture(e.dwIndex, e.pTexture); break;
    case SStateBlockEntry::Transform: SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(e.dwIndex), &e.matrix); break;
    case SStateBlockEntry::Viewport: SetViewport(&e.viewport); break;
    case SStateBlockEntry::Material: SetMaterial(&e.material); break;
    case SStateBlockEntry::Light: SetLight(e.dwIndex, &e.light); break;
    case SStateBlockEntry::LightEnable: LightEnable(e.dwIndex, static_cast<BOOL>(e.dwValue)); break;
    case SStateBlockEntry::ClipPlane: SetClipPlane(e.dwIndex, e.vec); break;
    case SStateBlockEntry::VertexShader: SetVertexShader(e.dwValue); break;
    case SStateBlockEntry::PixelShader: SetPixelShader(e.dwValue); break;
    case SStateBlockEntry::VSConstant: SetVertexShaderConstant(e.dwIndex, e.vec, 1); break;
    case SStateBlockEntry::PSConstant: SetPixelShaderConstant(e.dwIndex, e.vec, 1); break;
    case SStateBlockEntry::Stream: SetStreamSource(e.dwIndex, e.pVertices, e.dwValue); break;
    case SStateBlockEntry::Indices: SetIndices(e.pIndices, e.dwValue); break;
    }
}

HRESULT CD3DDevice8::ApplyStateBlock(DWORD token) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("ApplyStateBlock %u", token);
    if (m_pRecordingBlock) return D3DERR_INVALIDCALL;
    auto it = m_stateBlocks.find(token);
    if (it == m_stateBlocks.end()) return D3DERR_INVALIDCALL;
    for (const SStateBlockEntry& e : it->second->entries) ApplyEntry(e);
    return D3D_OK;
}

void CD3DDevice8::CaptureEntry(SStateBlockEntry& e) {
    auto swapTexture = [](IDirect3DBaseTexture8*& slot, IDirect3DBaseTexture8* t) {
        Hold(t);
        Drop(slot);
        slot = t;
    };
    switch (e.eKind) {
    case SStateBlockEntry::RenderState: e.dwValue = m_state.renderStates[e.dwIndex]; break;
    case SStateBlockEntry::StageState: e.dwValue = m_state.stageStates[e.dwIndex][e.dwSub]; break;
    case SStateBlockEntry::Texture: swapTexture(e.pTexture, m_state.textures[e.dwIndex]); break;
    case SStateBlockEntry::Transform: GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(e.dwIndex), &e.matrix); break;
    case SStateBlockEntry::Viewport: e.viewport = m_state.viewport; break;
    case SStateBlockEntry::Material: e.material = m_state.material; break;
    case SStateBlockEntry::Light:
        if (e.dwIndex < m_state.lights.size()) e.light = m_state.lights[e.dwIndex].light;
        break;
    case SStateBlockEntry::LightEnable:
        e.dwValue = e.dwIndex < m_state.lights.size() && m_state.lights[e.dwIndex].bEnabled;
        break;
    case SStateBlockEntry::ClipPlane: std::memcpy(e.vec, m_state.clipPlanes[e.dwIndex], sizeof(e.vec)); break;
    case SStateBlockEntry::VertexShader: e.dwValue = m_state.vertexShader; break;
    case SStateBlockEntry::PixelShader: e.dwValue = m_state.pixelShader; break;
    case SStateBlockEntry::VSConstant: std::memcpy(e.vec, m_state.vsConstants[e.dwIndex], sizeof(e.vec)); break;
    case SStateBlockEntry::PSConstant: std::memcpy(e.vec, m_state.psConstants[e.dwIndex], sizeof(e.vec)); break;
    case SStateBlockEntry::Stream: {
        IDirect3DVertexBuffer8* vb = m_state.streams[e.dwIndex];
        Hold(vb);
        Drop(e.pVertices);
        e.pVertices = vb;
        e.dwValue = m_state.streamStrides[e.dwIndex];
        break;
    }
    case SStateBlockEntry::Indices:
        Hold(m_state.indices);
        Drop(e.pIndices);
        e.pIndices = m_state.indices;
        e.dwValue = m_state.baseVertexIndex;
        break;
    }
}

HRESULT CD3DDevice8::CaptureStateBlock(DWORD token) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("CaptureStateBlock %u", token);
    if (m_pRecordingBlock) return D3DERR_INVALIDCALL;
    auto it = m_stateBlocks.find(token);
    if (it == m_stateBlocks.end()) return D3DERR_INVALIDCALL;
    for (SStateBlockEntry& e : it->second->entries) CaptureEntry(e);
    return D3D_OK;
}

HRESULT CD3DDevice8::DeleteStateBlock(DWORD token) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DeleteStateBlock %u", token);
    if (m_pRecordingBlock) return D3DERR_INVALIDCALL;
    auto it = m_stateBlocks.find(token);
    if (it == m_stateBlocks.end()) return D3DERR_INVALIDCALL;
    m_stateBlocks.erase(it);
    return D3D_OK;
}

void CD3DDevice8::CaptureAll(SStateBlock& block, D3DSTATEBLOCKTYPE type) {
    auto add = [&](SStateBlockEntry::EKind kind, DWORD index, DWORD sub) {
        SStateBlockEntry e{kind};
        e.dwIndex = index;
        e.dwSub = sub;
        block.entries.push_back(e);
        CaptureEntry(block.entries.back());
    };
    bool pixel = type == D3DSBT_ALL || type == D3DSBT_PIXELSTATE;
    bool vertex = type == D3DSBT_ALL || type == D3DSBT_VERTEXSTATE;
    if (type == D3DSBT_ALL)
        for (DWORD rs : kAllRenderStates) add(SStateBlockEntry::RenderState, rs, 0);
    else if (pixel)
        for (DWORD rs : kPixelRenderStates) add(SStateBlockEntry::RenderState, rs, 0);
    else
        for (DWORD rs : kVertexRenderStates) add(SStateBlockEntry::RenderState, rs, 0);
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        for (DWORD ts : kAllStageStates) {
            bool vertexState = ts == D3DTSS_TEXCOORDINDEX || ts == D3DTSS_TEXTURETRANSFORMFLAGS;
            if ((vertexState && vertex) || (!vertexState && pixel)) add(SStateBlockEntry::StageState, stage, ts);
        }
    }
    if (pixel)
        for (DWORD i = 0; i < kMaxPSConstants; ++i) add(SStateBlockEntry::PSConstant, i, 0);
    if (vertex) {
        for (DWORD i = 0; i < m_state.lights.size(); ++i) {
            if (!m_state.lights[i].bSet) continue;
            add(SStateBlockEntry::Light, i, 0);
            add(SStateBlockEntry::LightEnable, i, 0);
        }
        for (DWORD i = 0; i < kMaxVSConstants; ++i) add(SStateBlockEntry::VSConstant, i, 0);
        add(SStateBlockEntry::VertexShader, 0, 0);
    }
    if (type == D3DSBT_ALL) {
        for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) add(SStateBlockEntry::Texture, stage, 0);
        add(SStateBlockEntry::Transform, D3DTS_VIEW, 0);
        add(SStateBlockEntry::Transform, D3DTS_PROJECTION, 0);
        for (DWORD i = 0; i < 4; ++i) add(SStateBlockEntry::Transform, D3DTS_WORLD + i, 0);
        for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) add(SStateBlockEntry::Transform, D3DTS_TEXTURE0 + i, 0);
        add(SStateBlockEntry::Viewport, 0, 0);
        add(SStateBlockEntry::Material, 0, 0);
        for (DWORD i = 0; i < kMaxClipPlanes; ++i) add(SStateBlockEntry::ClipPlane, i, 0);
        add(SStateBlockEntry::PixelShader, 0, 0);
        for (DWORD i = 0; i < kMaxStreams; ++i) add(SStateBlockEntry::Stream, i, 0);
        add(SStateBlockEntry::Indices, 0, 0);
    }
}

HRESULT CD3DDevice8::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    if (!token || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) return D3DERR_INVALIDCALL;
    auto block = std::make_unique<SStateBlock>();
    CaptureAll(*block, type);
    DWORD handle = m_uNextStateBlock++;
    m_stateBlocks[handle] = std::move(block);
    *token = handle;
    RECORD("CreateStateBlock %u -> %u", static_cast<unsigned>(type), handle);
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
void CD3DDevice8::CountDraw(UINT primitives) {
    ++m_stats.iDrawCalls;
    m_stats.iPrimitives += static_cast<int>(primitives);
}

HRESULT CD3DDevice8::PrepareDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT* elements) {
    std::uint64_t count = ElementCount(type, primitiveCount);
    if (primitiveCount == 0 || count == 0 || count > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    *elements = static_cast<UINT>(count);
    if (m_state.vertexShader == 0) return D3DERR_INVALIDCALL;
    if (IsVertexShaderHandle(m_state.vertexShader) && !VertexProgram(m_state.vertexShader)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT CD3DDevice8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DrawPrimitive %u %u %u", static_cast<unsigned>(type), startVertex, primitiveCount);
    UINT elements;
    HRESULT hr = PrepareDraw(type, primitiveCount, &elements);
    if (FAILED(hr)) return hr;
    auto* vb = static_cast<CD3DVertexBuffer8*>(m_state.streams[0]);
    UINT stride = m_state.streamStrides[0];
    if (!vb || stride == 0) return D3DERR_INVALIDCALL;
    if ((static_cast<std::uint64_t>(startVertex) + elements) * stride > vb->Length()) return D3DERR_INVALIDCALL;
    if (Lost()) return D3D_OK;
    CountDraw(primitiveCount);
    SDrawCall call{type, primitiveCount, elements, false, startVertex, 0, 0, 0, nullptr, 0, 0, nullptr, D3DFMT_UNKNOWN, 0};
    m_pBackend->Draw(call);
    return D3D_OK;
}

// The largest index of elements indices from startIndex, from the blocks' summary of a buffer
// without its CPU copy: a block's figure may lie above its indices (one written in part), so
// only where it would refuse the draw are its indices read back from the store and decided
// exactly. False when the draw must be refused (an index past the vertices, or a store that
// cannot be read).
bool CD3DDevice8::LargestIndexOf(CD3DIndexBuffer8* ib, UINT startIndex, UINT elements, UINT vertexLimit,
                                 UINT* largest) {
    constexpr UINT kBlock = CBufferCore::kIndexBlock;
    const std::uint64_t base = m_state.baseVertexIndex;
    const UINT first = startIndex / kBlock, last = (startIndex + elements - 1) / kBlock;
    UINT top = 0, readFirst = ~0u, readLast = 0;
    for (UINT b = first; b <= last; ++b) {
        const std::uint32_t m = ib->m_blockMax[b];
        if (m + base < vertexLimit)
            top = std::max(top, m);
        else
            readFirst = std::min(readFirst, b), readLast = b;
    }
    if (readFirst > readLast) {
        *largest = top;
        return true;
    }
    // Whole blocks are read, so that each one read gets its exact figure back.
    const UINT n = ib->m_uIndexSize;
    const UINT count = ib->Length() / n;
    const UINT from = readFirst * kBlock, to = std::min(count, (readLast + 1) * kBlock);
    m_indexScratch.resize(static_cast<std::size_t>(to - from) * n);
    if (!m_pBackend->ReadBuffer(ib, from * n, (to - from) * n, m_indexScratch.data())) {
        platform::LogError("IDirect3DDevice8::DrawIndexedPrimitive refused: the index buffer's store cannot be read "
                           "here to check its indices");
        return false;
    }
    const BYTE* bytes = m_indexScratch.data();
    auto indexAt = [&](UINT i) {
        const BYTE* p = bytes + static_cast<std::size_t>(i - from) * n;
        if (n == 2) return static_cast<UINT>(p[0] | (p[1] << 8));
        UINT v;
        std::memcpy(&v, p, 4);
        return v;
    };
    for (UINT b = readFirst; b <= readLast; ++b) {
        const UINT blockEnd = std::min(to, (b + 1) * kBlock);
        if (ib->m_blockMax[b] + base < vertexLimit) continue;  // decided by its figure above
        UINT blockTop = 0, drawTop = 0;
        for (UINT i = b * kBlock; i < blockEnd; ++i) {
            const UINT v = indexAt(i);
            blockTop = std::max(blockTop, v);
            if (i >= startIndex && i - startIndex < elements) drawTop = std::max(drawTop, v);
        }
        if (ib->m_iLocks == 0) ib->m_blockMax[b] = blockTop;
        top = std::max(top, drawTop);
    }
    *largest = top;
    return static_cast<std::uint64_t>(top) + base < vertexLimit;
}

HRESULT CD3DDevice8::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT startIndex,
                                          UINT primitiveCount) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DrawIndexedPrimitive %u %u %u %u %u", static_cast<unsigned>(type), minIndex, vertexCount, startIndex,
           primitiveCount);
    UINT elements;
    HRESULT hr = PrepareDraw(type, primitiveCount, &elements);
    if (FAILED(hr)) return hr;
    auto* vb = static_cast<CD3DVertexBuffer8*>(m_state.streams[0]);
    auto* ib = static_cast<CD3DIndexBuffer8*>(m_state.indices);
    UINT stride = m_state.streamStrides[0];
    if (!vb || !ib || stride == 0) return D3DERR_INVALIDCALL;
    UINT indexSize = ib->m_eFormat == D3DFMT_INDEX32 ? 4 : 2;
    if ((static_cast<std::uint64_t>(startIndex) + elements) * indexSize > ib->Length()) return D3DERR_INVALIDCALL;
    // Every index must name a vertex inside the buffer: the back end reads them as given.
    UINT vertexLimit = vb->Length() / stride;
    CD3DIndexBuffer8::SRangeMax& range = ib->m_lastRange;
    UINT maxIndex = 0;
    if (ib->m_iLocks == 0 && range.uLocks == ib->m_uLocksTotal && range.uStart == startIndex && range.uCount == elements) {
        maxIndex = range.uMax;
    } else if (!ib->HasWholeCopy()) {
        if (!LargestIndexOf(ib, startIndex, elements, vertexLimit, &maxIndex)) return D3DERR_INVALIDCALL;
        if (ib->m_iLocks == 0) range = {ib->m_uLocksTotal, startIndex, elements, maxIndex};
    } else {
        const std::uint8_t* p = ib->m_bytes.data() + static_cast<std::size_t>(startIndex) * indexSize;
        if (indexSize == 2) {
            for (UINT i = 0; i < elements; ++i) {
                UINT v = static_cast<UINT>(p[2 * i] | (p[2 * i + 1] << 8));
                maxIndex = std::max(maxIndex, v);
            }
        } else {
            for (UINT i = 0; i < elements; ++i) {
                UINT v;
                std::memcpy(&v, p + 4 * i, 4);
                maxIndex = std::max(maxIndex, v);
            }
        }
        // A buffer still locked may change under the pointer its lock handed out.
        if (ib->m_iLocks == 0) range = {ib->m_uLocksTotal, startIndex, elements, maxIndex};
    }
    if (static_cast<std::uint64_t>(maxIndex) + m_state.baseVertexIndex >= vertexLimit) return D3DERR_INVALIDCALL;
    if (Lost()) return D3D_OK;
    CountDraw(primitiveCount);
    SDrawCall call{type, primitiveCount, elements, true, m_state.baseVertexIndex, startIndex, minIndex, vertexCount,
                   nullptr, 0, 0, nullptr, D3DFMT_UNKNOWN, maxIndex};
    m_pBackend->Draw(call);
    return D3D_OK;
}

HRESULT CD3DDevice8::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DrawPrimitiveUP %u %u %u", static_cast<unsigned>(type), primitiveCount, stride);
    UINT elements;
    HRESULT hr = PrepareDraw(type, primitiveCount, &elements);
    if (FAILED(hr)) return hr;
    if (static_cast<std::uint64_t>(elements) * stride > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    // Direct3D unbinds stream 0 after a draw from user memory.
    Drop(m_state.streams[0]);
    m_state.streams[0] = nullptr;
    m_state.streamStrides[0] = 0;
    if (Lost()) return D3D_OK;
    CountDraw(primitiveCount);
    SDrawCall call{type, primitiveCount, elements, false, 0, 0, 0, elements, vertices, stride, elements * stride,
                   nullptr, D3DFMT_UNKNOWN, 0};
    m_pBackend->Draw(call);
    return D3D_OK;
}

HRESULT CD3DDevice8::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                            UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                            const void* vertices, UINT stride) {
    if (!vertices || !indices || stride == 0) return D3DERR_INVALIDCALL;
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DrawIndexedPrimitiveUP %u %u %u %u %u", static_cast<unsigned>(type), minIndex, vertexCount,
           primitiveCount, stride);
    UINT elements;
    HRESULT hr = PrepareDraw(type, primitiveCount, &elements);
    if (FAILED(hr)) return hr;
    // The vertex block is minIndex + vertexCount vertices long; indices beyond it are refused.
    if ((static_cast<std::uint64_t>(minIndex) + vertexCount) * stride > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    UINT limit = minIndex + vertexCount;
    for (UINT i = 0; i < elements; ++i) {
        UINT v;
        if (indexFormat == D3DFMT_INDEX16)
            v = static_cast<const WORD*>(indices)[i];
        else
            v = static_cast<const DWORD*>(indices)[i];
        if (v >= limit) return D3DERR_INVALIDCALL;
    }
    Drop(m_state.streams[0]);
    m_state.streams[0] = nullptr;
    m_state.streamStrides[0] = 0;
    Drop(m_state.indices);
    m_state.indices = nullptr;
    if (Lost()) return D3D_OK;
    CountDraw(primitiveCount);
    SDrawCall call{type, primitiveCount, elements, true, 0, 0, minIndex, vertexCount, vertices, stride, limit * stride,
                   indices, indexFormat, 0};
    m_pBackend->Draw(call);
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Parses a vertex declaration: stream selectors, register bindings, skips and constants.
bool ParseDeclaration(const DWORD* tokens, SVertexShaderProgram& program) {
    static const UINT kTypeSize[8] = {4, 8, 12, 16, 4, 4, 4, 8};
    int stream = -1;
    UINT offset = 0;
    for (int guard = 0; guard < 1024; ++guard) {
        DWORD t = tokens[guard];
        program.declaration.push_back(t);
        if (t == D3DVSD_END()) {
            if (stream >= 0) program.uStrides[stream] = offset;
            return true;
        }
        DWORD kind = t >> 29;
        switch (kind) {
        case D3DVSD_TOKEN_NOP: break;
        case D3DVSD_TOKEN_STREAM:
            if (stream >= 0) program.uStrides[stream] = offset;
            stream = static_cast<int>(t & 0xF);
            offset = 0;
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            if (stream < 0) return false;
            if (t & 0x10000000u) {
                offset += ((t >> 16) & 0xF) * 4;
            } else {
                DWORD reg = t & 0x1F;
                DWORD type = (t >> 16) & 0xF;
                if (reg >= 16 || type > D3DVSDT_SHORT4) return false;
                program.inputs[reg].iStream = stream;
                program.inputs[reg].uOffset = offset;
                program.inputs[reg].eType = static_cast<D3DVSDT_TYPE>(type);
                offset += kTypeSize[type];
            }
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            DWORD reg = t & 0x7F;
            DWORD count = (t >> 25) & 0xF;
            std::vector<float> values(count * 4);
            for (DWORD i = 0; i < count * 4; ++i) {
                ++guard;
                program.declaration.push_back(tokens[guard]);
                std::memcpy(&values[i], &tokens[guard], 4);
            }
            program.constants.emplace_back(reg, std::move(values));
            break;
        }
        case D3DVSD_TOKEN_TESSELLATOR: break;
        case D3DVSD_TOKEN_EXT: {
            DWORD count = (t >> 24) & 0x1F;
            for (DWORD i = 0; i < count; ++i) program.declaration.push_back(tokens[++guard]);
            break;
        }
        default: return false;
        }
    }
    return false;
}

// Copies a shader function up to and including its end token.
bool CopyFunction(const DWORD* tokens, std::vector<DWORD>& out) {
    for (int i = 0; i < 65536; ++i) {
        out.push_back(tokens[i]);
        if (tokens[i] == 0x0000FFFFu) return true;
    }
    return false;
}

}  // namespace

HRESULT CD3DDevice8::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD) {
    if (!declaration || !handle) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *handle = 0;
    if (function && (m_caps.VertexShaderVersion & 0xFFFF) == 0) return D3DERR_INVALIDCALL;
    auto program = std::make_unique<SVertexShaderProgram>();
    if (!ParseDeclaration(declaration, *program)) return D3DERR_INVALIDCALL;
    if (function) {
        if ((function[0] & 0xFFFF0000u) != 0xFFFE0000u || (function[0] & 0xFFFF) > (m_caps.VertexShaderVersion & 0xFFFF))
            return D3DERR_INVALIDCALL;
        if (!CopyFunction(function, program->function)) return D3DERR_INVALIDCALL;
    }
    DWORD h = (m_uNextShader++ << 1) | 1;
    m_vertexShaders[h] = std::move(program);
    *handle = h;
    RECORD("CreateVertexShader -> %u", h);
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateGLSLVertexShader(const DWORD* declaration, const char* body, DWORD* handle) {
    if (!declaration || !body || !*body || !handle) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *handle = 0;
    if ((m_caps.VertexShaderVersion & 0xFFFF) == 0) return D3DERR_INVALIDCALL;
    auto program = std::make_unique<SVertexShaderProgram>();
    if (!ParseDeclaration(declaration, *program)) return D3DERR_INVALIDCALL;
    program->glsl = body;
    DWORD h = (m_uNextShader++ << 1) | 1;
    m_vertexShaders[h] = std::move(program);
    *handle = h;
    RECORD("CreateGLSLVertexShader -> %u", h);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetVertexShader(DWORD handle) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::VertexShader};
        e.dwValue = handle;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetVertexShader %u", handle);
    if (IsVertexShaderHandle(handle) && !VertexProgram(handle)) return D3DERR_INVALIDCALL;
    if (m_state.vertexShader != handle) m_state.Touch(true, false);
    m_state.vertexShader = handle;
    // Constants of the program's declaration are loaded into the registers when it is set.
    if (const SVertexShaderProgram* program = IsVertexShaderHandle(handle) ? VertexProgram(handle) : nullptr)
        for (const auto& constant : program->constants) {
            DWORD count = static_cast<DWORD>(constant.second.size() / 4);
            if (constant.first + count <= static_cast<DWORD>(kMaxVSConstants)) {
                std::memcpy(m_state.vsConstants[constant.first], constant.second.data(), count * 16);
                m_state.Touch(false, false, false, true);
            }
        }
    return D3D_OK;
}

HRESULT CD3DDevice8::GetVertexShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *handle = m_state.vertexShader;
    return D3D_OK;
}

HRESULT CD3DDevice8::DeleteVertexShader(DWORD handle) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DeleteVertexShader %u", handle);
    auto it = m_vertexShaders.find(handle);
    if (it == m_vertexShaders.end()) return D3DERR_INVALIDCALL;
    m_pBackend->ForgetVertexShader(handle);
    m_vertexShaders.erase(it);
    if (m_state.vertexShader == handle) m_state.vertexShader = 0;
    m_state.Touch(true, false);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetConstants(bool vertex, DWORD reg, const void* data, DWORD count) {
    const DWORD limit = vertex ? kMaxVSConstants : kMaxPSConstants;
    if (!data || static_cast<std::uint64_t>(reg) + count > limit) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        for (DWORD i = 0; i < count; ++i) {
            SStateBlockEntry e{vertex ? SStateBlockEntry::VSConstant : SStateBlockEntry::PSConstant};
            e.dwIndex = reg + i;
            std::memcpy(e.vec, static_cast<const float*>(data) + 4 * i, sizeof(e.vec));
            RecordEntry(e);
        }
        return D3D_OK;
    }
    RECORD("%s %u %u", vertex ? "SetVertexShaderConstant" : "SetPixelShaderConstant", reg, count);
    std::memcpy(vertex ? m_state.vsConstants[reg] : m_state.psConstants[reg], data, count * 16);
    m_state.Touch(false, false, false, true);
    return D3D_OK;
}

HRESULT CD3DDevice8::GetConstants(bool vertex, DWORD reg, void* data, DWORD count) {
    const DWORD limit = vertex ? kMaxVSConstants : kMaxPSConstants;
    if (!data || static_cast<std::uint64_t>(reg) + count > limit) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::memcpy(data, vertex ? m_state.vsConstants[reg] : m_state.psConstants[reg], count * 16);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    return SetConstants(true, reg, data, count);
}

HRESULT CD3DDevice8::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
    return GetConstants(true, reg, data, count);
}

HRESULT CD3DDevice8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
    if (buffer && !dynamic_cast<CD3DVertexBuffer8*>(buffer)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Stream};
        e.dwIndex = stream;
        e.pVertices = buffer;
        e.dwValue = stride;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetStreamSource %u %u", stream, stride);
    Hold(buffer);
    Drop(m_state.streams[stream]);
    m_state.streams[stream] = buffer;
    m_state.streamStrides[stream] = stride;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
    if (!buffer || !stride || stream >= kMaxStreams) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *buffer = m_state.streams[stream];
    if (*buffer) (*buffer)->AddRef();
    *stride = m_state.streamStrides[stream];
    return D3D_OK;
}

HRESULT CD3DDevice8::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    if (buffer && !dynamic_cast<CD3DIndexBuffer8*>(buffer)) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::Indices};
        e.pIndices = buffer;
        e.dwValue = baseVertexIndex;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetIndices %u", baseVertexIndex);
    Hold(buffer);
    Drop(m_state.indices);
    m_state.indices = buffer;
    m_state.baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
    if (!buffer || !baseVertexIndex) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *buffer = m_state.indices;
    if (*buffer) (*buffer)->AddRef();
    *baseVertexIndex = m_state.baseVertexIndex;
    return D3D_OK;
}

HRESULT CD3DDevice8::CreatePixelShader(const DWORD* function, DWORD* handle) {
    if (!function || !handle) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *handle = 0;
    DWORD version = function[0];
    if ((version & 0xFFFF0000u) != 0xFFFF0000u || (m_caps.PixelShaderVersion & 0xFFFF) == 0 ||
        (version & 0xFFFF) > (m_caps.PixelShaderVersion & 0xFFFF))
        return D3DERR_INVALIDCALL;
    auto program = std::make_unique<SPixelShaderProgram>();
    if (!CopyFunction(function, program->function)) return D3DERR_INVALIDCALL;
    DWORD h = m_uNextShader++;
    m_pixelShaders[h] = std::move(program);
    *handle = h;
    RECORD("CreatePixelShader -> %u", h);
    return D3D_OK;
}

HRESULT CD3DDevice8::CreateGLSLPixelShader(const char* body, DWORD* handle) {
    if (!body || !*body || !handle) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *handle = 0;
    if ((m_caps.PixelShaderVersion & 0xFFFF) == 0) return D3DERR_INVALIDCALL;
    auto program = std::make_unique<SPixelShaderProgram>();
    program->glsl = body;
    DWORD h = m_uNextShader++;
    m_pixelShaders[h] = std::move(program);
    *handle = h;
    RECORD("CreateGLSLPixelShader -> %u", h);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetPixelShader(DWORD handle) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pRecordingBlock) {
        SStateBlockEntry e{SStateBlockEntry::PixelShader};
        e.dwValue = handle;
        RecordEntry(e);
        return D3D_OK;
    }
    RECORD("SetPixelShader %u", handle);
    if (handle && !PixelProgram(handle)) return D3DERR_INVALIDCALL;
    if (m_state.pixelShader != handle) m_state.Touch(true, false);
    m_state.pixelShader = handle;
    return D3D_OK;
}

HRESULT CD3DDevice8::GetPixelShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *handle = m_state.pixelShader;
    return D3D_OK;
}

HRESULT CD3DDevice8::DeletePixelShader(DWORD handle) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RECORD("DeletePixelShader %u", handle);
    auto it = m_pixelShaders.find(handle);
    if (it == m_pixelShaders.end()) return D3DERR_INVALIDCALL;
    m_pBackend->ForgetPixelShader(handle);
    m_pixelShaders.erase(it);
    if (m_state.pixelShader == handle) m_state.pixelShader = 0;
    m_state.Touch(true, false);
    return D3D_OK;
}

HRESULT CD3DDevice8::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    return SetConstants(false, reg, data, count);
}

HRESULT CD3DDevice8::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
    return GetConstants(false, reg, data, count);
}

const SVertexShaderProgram* CD3DDevice8::VertexProgram(DWORD handle) const {
    auto it = m_vertexShaders.find(handle);
    return it == m_vertexShaders.end() ? nullptr : it->second.get();
}

const SPixelShaderProgram* CD3DDevice8::PixelProgram(DWORD handle) const {
    auto it = m_pixelShaders.find(handle);
    return it == m_pixelShaders.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
void CD3DDevice8::StartSimulatedLoss(int lostTests, int failingResets) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_eLoss = ELoss::Lost;
    m_iLostTestsLeft = std::max(0, lostTests);
    m_iFailingResets = std::max(0, failingResets);
}

void CD3DDevice8::EndSimulatedLoss() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_eLoss = ELoss::None;
    m_iLostTestsLeft = 0;
    m_iFailingResets = 0;
}

SDeviceStats CD3DDevice8::Stats() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SDeviceStats s = m_stats;
    s.iDefaultPoolResources = 0;
    s.iLiveResources = 0;
    for (CResourceCore* r : m_resources) {
        if (r->m_bImplicit) continue;
        if (r->BlocksReset()) ++s.iDefaultPoolResources;
        ++s.iLiveResources;
    }
    s.iProgramsBuilt = m_pBackend ? m_pBackend->ProgramsBuilt() : 0;
    return s;
}

bool CD3DDevice8::PresentedPixels(std::vector<std::uint32_t>* pixels, UINT* width, UINT* height) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pBackend && m_pBackend->PresentedPixels(pixels, width, height);
}

void CD3DDevice8::ResetStats() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_stats = SDeviceStats{};
}

std::vector<std::string> CD3DDevice8::RecordedCalls() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_recorded;
}

void CD3DDevice8::ClearRecorded() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_recorded.clear();
}

}  // namespace platform::d3d8
