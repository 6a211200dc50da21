// The graphics start-up of the application: the mode from the options, the window placed for
// it, the device with its 800 x 600 fallback; and the frames that start-up and shut-down
// draw themselves (black frame, loading screen, wait screen).
//
// The device lives here until the device wrapper (graph) takes it over; the mode record
// has the wrapper's fields so that it moves over unchanged.
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Options.h"
#include "game/Random.h"
#include "game/XqApp.h"
#include "platform/d3d8/D3D8.h"

namespace {

struct SXqGraphicMode {
    int iAdapter;
    int iWidth;
    int iHeight;
    int iBPP;
    D3DFORMAT eFallbackFormat;
    int iRefresh;
    int iVSync;
    int iWindowed;
    D3DMULTISAMPLE_TYPE eMultiSample;
    int iFilter;
    unsigned int uMaxAnisotropy;
    unsigned int uPresentInterval;
    bool bLockable;
};

IDirect3D8* s_pD3D = nullptr;
IDirect3DDevice8* s_pDevice = nullptr;
D3DPRESENT_PARAMETERS s_Present{};

IDirect3DDevice8* GetDevice() { return s_pDevice; }
D3DPRESENT_PARAMETERS* GetPresentParams() { return &s_Present; }

void ReleaseDevice() {
    if (s_pDevice) {
        s_pDevice->Release();
        s_pDevice = nullptr;
    }
    if (s_pD3D) {
        s_pD3D->Release();
        s_pD3D = nullptr;
    }
}

D3DFORMAT FormatOfDepth(const SXqGraphicMode& mode) {
    switch (mode.iBPP) {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    case 24: return D3DFMT_R8G8B8;
    case 32: return D3DFMT_X8R8G8B8;
    default: return mode.eFallbackFormat;
    }
}

bool CheckMultiSample(const SXqGraphicMode& mode) {
    return s_pD3D && SUCCEEDED(s_pD3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, FormatOfDepth(mode),
                                                                  mode.iWindowed, mode.eMultiSample));
}

bool CreateDevice(const SXqGraphicMode& mode, HWND window) {
    if (!s_pD3D) return false;
    UINT adapter = mode.iAdapter < 0 ? 0 : static_cast<UINT>(mode.iAdapter);
    s_Present = D3DPRESENT_PARAMETERS{};
    s_Present.hDeviceWindow = window;
    s_Present.Windowed = mode.iWindowed;
    if (mode.iWindowed) {
        D3DDISPLAYMODE desktop{};
        if (FAILED(s_pD3D->GetAdapterDisplayMode(adapter, &desktop))) return false;
        s_Present.BackBufferFormat = desktop.Format == D3DFMT_A8R8G8B8   ? D3DFMT_X8R8G8B8
                                     : desktop.Format == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5
                                                                         : desktop.Format;
    } else {
        s_Present.BackBufferWidth = static_cast<UINT>(mode.iWidth);
        s_Present.BackBufferHeight = static_cast<UINT>(mode.iHeight);
        s_Present.BackBufferFormat = FormatOfDepth(mode);
        s_Present.FullScreen_RefreshRateInHz = static_cast<UINT>(mode.iRefresh);
        s_Present.FullScreen_PresentationInterval = mode.iVSync ? mode.uPresentInterval : D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    s_Present.BackBufferCount = 1;
    s_Present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    s_Present.EnableAutoDepthStencil = TRUE;
    s_Present.AutoDepthStencilFormat =
        s_Present.BackBufferFormat == D3DFMT_X8R8G8B8 || s_Present.BackBufferFormat == D3DFMT_A8R8G8B8
            ? D3DFMT_D24S8
            : D3DFMT_D16;
    s_Present.MultiSampleType = mode.eMultiSample;
    if (mode.bLockable) s_Present.Flags |= D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    DWORD behaviour = D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
    if (FAILED(s_pD3D->CreateDevice(adapter, D3DDEVTYPE_HAL, window, behaviour, &s_Present, &s_pDevice))) {
        s_pDevice = nullptr;
        return false;
    }
    g_AppServices.pfnGetDevice = GetDevice;
    g_AppServices.pfnGetPresentParams = GetPresentParams;
    g_AppServices.pfnReleaseDevice = ReleaseDevice;
    return true;
}

// Windowed: 1024 x 768 at the corner; full screen: over the whole desktop, topmost, no frame.
void PlaceWindow(HWND window, bool windowed) {
    if (windowed) {
        SetWindowPos(window, HWND_TOP, 0, 0, 1024, 768, SWP_NOZORDER);
        return;
    }
    RECT desktop{0, 0, 0, 0};
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(window, HWND_TOPMOST, desktop.left, desktop.top, desktop.right, desktop.bottom, 0);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
}

void ClearAndPresent() {
    if (!s_pDevice) return;
    s_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    if (SUCCEEDED(s_pDevice->BeginScene())) s_pDevice->EndScene();
    s_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

bool CXqApp::InitGraphic() {
    XTRY
        if (m_TestSwitches.bThrowInGraphic) throw std::runtime_error("test switch: exception in InitGraphic");

        // 1.
        if (!s_pD3D) s_pD3D = Direct3DCreate8(D3D_SDK_VERSION);

        // 2. The mode from the options. Intervals beyond 4 ask for the slowest one the
        //    device offers rather than shifting past the flag bits.
        const SEngineOptions& o = g_EngineOptions;
        SXqGraphicMode mode{};
        mode.iAdapter = 0;
        mode.iWidth = o.iScreenWidth;
        mode.iHeight = o.iScreenHeight;
        mode.iBPP = o.iScreenBPS;
        mode.eFallbackFormat = o.iScreenBPS == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        mode.iRefresh = o.iScreenRefresh;
        mode.iVSync = o.iInterval != 0;
        int shift = o.iInterval < 1 ? 0 : o.iInterval > 4 ? 3 : o.iInterval - 1;
        mode.uPresentInterval = mode.iVSync ? 1u << shift : 0u;
        mode.iWindowed = o.bWindowed ? 1 : 0;
        mode.eMultiSample = static_cast<D3DMULTISAMPLE_TYPE>(o.iAntializing);
        mode.iFilter = o.iFiltering;
        mode.uMaxAnisotropy = static_cast<unsigned int>(o.iAnosotropy);
        mode.bLockable = o.bForceScreenShots;

        // 3.
        PlaceWindow(m_hWnd, mode.iWindowed != 0);

        // 4.
        if (!CheckMultiSample(mode)) mode.eMultiSample = D3DMULTISAMPLE_NONE;
        int refused = 0;
        bool created = false;
        if (refused < m_TestSwitches.iRefuseDevices) ++refused;
        else created = CreateDevice(mode, m_hWnd);

        // 5. The fallback: 800 x 600 at 32 bits, nothing special.
        if (!created) {
            mode.iAdapter = 0;
            mode.iWidth = 800;
            mode.iHeight = 600;
            mode.iBPP = 32;
            mode.eFallbackFormat = D3DFMT_X8R8G8B8;
            mode.iRefresh = 0;
            mode.iVSync = 0;
            mode.uPresentInterval = 0;
            mode.eMultiSample = D3DMULTISAMPLE_NONE;
            mode.iFilter = 1;
            mode.bLockable = false;
            PlaceWindow(m_hWnd, mode.iWindowed != 0);
            if (refused < m_TestSwitches.iRefuseDevices) ++refused;
            else created = CreateDevice(mode, m_hWnd);
            if (!created) {
                m_iInitError = XQ_INIT_ERROR_GRAPHIC;
                return false;
            }
        }

        // 6.
        if (!mode.iWindowed) {
            SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
        }

        // 7. The gamma ramp from the option Gamma and the linear-fog flag join with the
        //    device wrapper.

        // 8.
        if (!o.bUseSystemCursor) {
            m_Cursor = MakeNameID("TEX_INT_CURSOR");
            m_CursorAlt = MakeNameID("TEX_INT_CURSOR_BLUE");
        }

        // 9.
        ShowWindow(m_hWnd, SW_SHOW);
        SetForegroundWindow(m_hWnd);
        ProcessMessages(false);
        return true;
    XCATCH("CXqApp::InitGraphic")
}

void CXqApp::PresentBlack() {
    XTRY
        ClearAndPresent();
    XCATCH("CXqApp::PresentBlack")
}

void CXqApp::DrawLoadingScreen(int n) {
    XTRY
        if (n < 0) n = 0;
        if (n > XQ_LOADING_CELLS) n = XQ_LOADING_CELLS;
        // The background "SUF_LOADING" and the bar of "SUF_BARS" cells (n lit) are drawn
        // between clear and present once the image manager exists.
        ClearAndPresent();
    XCATCH("CXqApp::DrawLoadingScreen")
}

void CXqApp::DrawWaitScreen(const char* key, int number, const char* text, bool newBackground) {
    XTRY
        (void)number;
        (void)text;
        if (newBackground) {
            CRandom* random = GetRandom();
            random->Step();
            m_iWaitBackground = static_cast<int>((random->GetSeed() >> 8) % 13);
        }
        // The image of the key is drawn over the whole screen once the image manager
        // exists.
        (void)key;
        ClearAndPresent();
    XCATCH("CXqApp::DrawWaitScreen")
}

void CXqApp::ApplySettings() {
    XTRY
        // The texture manager applies its settings and the key bindings are read again from
        // the configuration in use here.
        LoadConfig();
        // The game engine reads its configuration again here.
        s_Present.BackBufferWidth = static_cast<UINT>(g_EngineOptions.iScreenWidth);
        s_Present.BackBufferHeight = static_cast<UINT>(g_EngineOptions.iScreenHeight);
        // The music and sound volumes, the sound source limit, the hardware-sound setting and
        // the linear-fog flag are applied here.
    XCATCH("CXqApp::ApplySettings")
}
