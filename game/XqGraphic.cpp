// The graphics start-up of the application: the mode from the options, the window placed for
// it, the device with its 800 x 600 fallback; and the frames that start-up and shut-down
// draw themselves (black frame, loading screen, wait screen).
#include <cstring>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Options.h"
#include "game/InputConfig.h"
#include "game/Random.h"
#include "game/XqApp.h"
#include "graphics/Graphic.h"

namespace {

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

// A reset needs the wrapper's back and depth surfaces let go before it and fetched after it.
// Until the resource engine takes over the device objects (with its managers), the wrapper's
// own part is all a reset has to handle.
void InvalidateGraphic() { graph.InvalidateDeviceObjects(); }
void RestoreGraphic() { graph.RestoreDeviceObjects(); }

void ClearAndPresent() {
    graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
    if (graph.BeginScene()) graph.EndScene();
    graph.Present();
}

}  // namespace

bool CXqApp::InitGraphic() {
    XTRY
        if (m_TestSwitches.bThrowInGraphic) throw std::runtime_error("test switch: exception in InitGraphic");

        // 1.
        if (!graph.m_lpD3D) graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);

        // 2. The mode from the options. Intervals beyond 4 ask for the slowest one the
        //    device offers rather than shifting past the flag bits.
        const SEngineOptions& o = g_EngineOptions;
        SGraphicMode mode{};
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
        if (!graph.CheckMultiSample(mode)) mode.eMultiSample = D3DMULTISAMPLE_NONE;
        int refused = 0;
        bool created = false;
        if (refused < m_TestSwitches.iRefuseDevices) ++refused;
        else created = graph.CreateDevice(mode, m_hWnd);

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
            else created = graph.CreateDevice(mode, m_hWnd);
            if (!created) {
                m_iInitError = XQ_INIT_ERROR_GRAPHIC;
                return false;
            }
        }

        if (!g_AppServices.pfnInvalidateDeviceObjects && !g_AppServices.pfnRestoreDeviceObjects) {
            g_AppServices.pfnInvalidateDeviceObjects = InvalidateGraphic;
            g_AppServices.pfnRestoreDeviceObjects = RestoreGraphic;
        }

        // 6.
        if (!mode.iWindowed) {
            SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));
        }

        // 7.
        D3DGAMMARAMP ramp;
        Graphic::MakeGammaRamp(o.iGamma, &ramp);
        std::memcpy(graph.m_GammaRamp[0], ramp.red, sizeof(ramp.red));
        std::memcpy(graph.m_GammaRamp[1], ramp.green, sizeof(ramp.green));
        std::memcpy(graph.m_GammaRamp[2], ramp.blue, sizeof(ramp.blue));
        if (o.bForceLinearFog) graph.m_bTableFog = 0;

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
        // The texture manager applies its settings here.
        g_InputConfig.Load(GetCurrentConfig(false).c_str());
        LoadConfig();
        // The game engine reads its configuration again here.
        graph.m_PresentParams.BackBufferWidth = static_cast<UINT>(g_EngineOptions.iScreenWidth);
        graph.m_PresentParams.BackBufferHeight = static_cast<UINT>(g_EngineOptions.iScreenHeight);
        graph.m_iScreenWidth = g_EngineOptions.iScreenWidth;
        graph.m_iScreenHeight = g_EngineOptions.iScreenHeight;
        // The music and sound volumes, the sound source limit and the hardware-sound setting
        // are applied here.
        if (g_EngineOptions.bForceLinearFog) graph.m_bTableFog = 0;
    XCATCH("CXqApp::ApplySettings")
}
