// The graphics start-up of the application: the mode from the options, the window placed for
// it, the device with its 800 x 600 fallback; and the frames that start-up and shut-down
// draw themselves (black frame, loading screen, wait screen).
#include <cstring>
#include <stdexcept>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "resources/FontManager.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/PumpHook.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/ResourceEngine.h"
#include "resources/SurfaceManager.h"
#include "resources/TextureManager.h"
#include "game/InputConfig.h"
#include "game/RegisterInterfaces.h"
#include "engine/Random.h"
#include "game/XqApp.h"
#include "resources/Font.h"
#include "graphics/Graphic.h"
#include "resources/GraphicInterface.h"
#include "graphics/TexShaderManager.h"
#include "world/TerrainSurfaceManager.h"
#include "platform/CodePage1251.h"
#include "platform/WinThread.h"
#include "platform/WinTime.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace {

// Windowed: the chosen screen size at the corner (a fixed 1024 x 768 window would stretch an
// 800 x 600 picture over it, blurred); full screen: over the whole desktop, topmost, no frame.
void PlaceWindow(HWND window, bool windowed, int width, int height) {
    if (windowed) {
        if (width < 1 || height < 1) width = 1024, height = 768;
        SetWindowPos(window, HWND_TOP, 0, 0, width, height, SWP_NOZORDER);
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

// The software cursor: a 32 x 32 sprite from the screen buffer, drawn once its texture is in.
void DrawCursorSprite(const RECT& rect, SNameID& texture) {
    if (!g_pTextureManager || !g_pModelManager || !g_pTexShaderManager) return;
    CTexture* t = g_pTextureManager->GetTexture(texture);
    if (!t) return;
    Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(),
                                                         g_pModelManager->MakeScreenQuad(rect, nullptr, false));
    if (mesh) g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_ALPHA_EFFECT_NOLIGHT, mesh, {t, nullptr, nullptr, nullptr, nullptr}});
}

bool UseSystemCursor() { return g_EngineOptions.bUseSystemCursor; }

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
        PlaceWindow(m_hWnd, mode.iWindowed != 0, mode.iWidth, mode.iHeight);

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
            PlaceWindow(m_hWnd, mode.iWindowed != 0, mode.iWidth, mode.iHeight);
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

        // 8. The sprite's ids only: the menus show it while they run, and a race started from
        // the command line, before any menu, draws no cursor over its picture.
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
        if (!m_bDrawFrames) return;
        ClearAndPresent();
    XCATCH("CXqApp::PresentBlack")
}

// The start-up load of the resource tables, beside the loading screen.
DWORD ResourceLoaderThread(void*) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    try {
        g_ResourceEngine.GlobalInit(false);
    } catch (...) {
        g_Log.AddTrace("ResourceLoaderThread");
        g_Log.FlushTrace();
    }
    return 0;
}

void CXqApp::InstallResourceHooks() {
    g_AppServices.pfnDrawCursor = DrawCursorSprite;
    g_AppServices.pfnUseSystemCursor = UseSystemCursor;
    // Surface texture ids of the terrain resolve against the texture table.
    CTerrainSurfaceManager::SetTextureResolver(ResolveTextureID);
}

void CXqApp::RunLoaderThread(DWORD (*routine)(void*), int firstCell) {
    XTRY
        HANDLE thread = CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
        if (!thread) return;
        DWORD code = STILL_ACTIVE;
        for (;;) {
            // 50 ms between loading screens, but no longer than the loader runs: a plain sleep
            // kept start-up waiting up to 50 ms after each loader had ended.
            if (WaitForSingleObject(thread, 50) == WAIT_OBJECT_0) break;
            if (!GetExitCodeThread(thread, &code) || code != STILL_ACTIVE) break;
            DrawLoadingScreen(firstCell + g_ResourceEngine.GetProgress());
            // The window stays responsive (and Print Screen works) while the loader runs.
            ProcessMessages(false);
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        DrawLoadingScreen(firstCell + g_ResourceEngine.GetProgress());
    XCATCH("CXqApp::RunLoaderThread")
}

void CXqApp::DrawLoadingScreen(int n) {
    XTRY
        if (!m_bDrawFrames) return;
        if (n < 0) n = 0;
        if (n > XQ_LOADING_CELLS) n = XQ_LOADING_CELLS;
        IDirect3DDevice8* device = graph.m_lpDevice;
        if (!device || !g_pSurfaceManager || !g_pTexShaderManager) {
            ClearAndPresent();
            return;
        }
        // The picture on screen already is this one: a loader's wait redraws only a new cell
        // (each full-screen draw took the CPU the loader wanted), or once a second.
        if (n == m_iLoadingCellsShown && platform::d3d8::GetDeviceStats(device).iPresents == m_iLoadingPresents &&
            GetTickCount() - m_dwLoadingShownAt < 1000)
            return;
        // 1.
        g_pSurfaceManager->ResetTileCache();
        if (graph.m_bPixelShaders) {
            const float c[4] = {1.0f, 0.0f, 0.0f, 1.0f};
            device->SetPixelShaderConstant(0, c, 1);
        }
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
        if (!graph.BeginScene()) {
            graph.Present();
            return;
        }
        g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
        // 2.
        const int w = graph.m_iScreenWidth, h = graph.m_iScreenHeight;
        static SNameID s_Loading("SUF_LOADING"), s_Bars("SUF_BARS");
        g_pSurfaceManager->RenderSurfaceByID(s_Loading, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, w, h, nullptr);
        // 3.
        const RECT unlit{20, 0, 40, 40}, lit{0, 0, 20, 40};
        for (int i = n; i < XQ_LOADING_CELLS; ++i)
            g_pSurfaceManager->RenderSurfaceExByID(s_Bars, SHADER_ALPHA_EFFECT_FACTOR, LoadingCellRect(i, w, h), unlit, false);
        for (int i = 0; i < n; ++i)
            g_pSurfaceManager->RenderSurfaceExByID(s_Bars, SHADER_ALPHA_EFFECT_FACTOR, LoadingCellRect(i, w, h), lit, false);
        // 4.
        graph.EndScene();
        graph.Present();
        m_iLoadingCellsShown = n;
        m_iLoadingPresents = platform::d3d8::GetDeviceStats(device).iPresents;
        m_dwLoadingShownAt = GetTickCount();
    XCATCH("CXqApp::DrawLoadingScreen")
}

void CXqApp::DrawFirstStateScreen() {
    XTRY
        IDirect3DDevice8* device = graph.m_lpDevice;
        if (!device || !g_pTexShaderManager) {
            ClearAndPresent();
            return;
        }
        if (!m_pGraphicInterface) {
            m_pGraphicInterface = CreateInterfaceAs<IGraphicInterface>(g_iSlot_IGraphicInterface);
            if (m_pGraphicInterface) m_pGraphicInterface->Init();
        }
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
        if (!graph.BeginScene()) {
            graph.Present();
            return;
        }
        const int w = graph.m_iScreenWidth, h = graph.m_iScreenHeight;
        g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
        static SNameID s_Logo("SUF_LOGO");
        if (g_pSurfaceManager) g_pSurfaceManager->RenderSurfaceByID(s_Logo, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, w, h, nullptr);
        if (IGraphicInterface* gi = m_pGraphicInterface) {
            gi->FillRect(RECT{40, 40, w - 40, h - 40}, 0xA0000000u);
            static const char* const kFonts[] = {"big", "header", "small", "FT_DEFAULT", "FT_SMALL", "cockpit", "tiny"};
            // The state names and the font samples, Cyrillic in code page 1251.
            const std::string title = platform::Utf8ToCp1251(m_iState == XQ_STATE_NEW_PROFILE ? "Новый профиль" : "Выбор профиля");
            const std::string sample = platform::Utf8ToCp1251("Съешь же ещё этих мягких французских булок. 0123456789");
            int y = 60;
            for (const char* name : kFonts) {
                SNameID id(name);
                if (!gi->SetFont(id)) continue;
                std::string line = std::string(name) + ": " + (y == 60 ? title : sample);
                gi->DrawText(line.c_str(), 60, y, y == 60 ? 0xFFFFD040u : 0xFFFFFFFFu);
                y += gi->TextHeight() + 8;
            }
            gi->SetColor(0xFFFFFFFFu);
        }
        RenderCursor();
        graph.EndScene();
        graph.Present();
    XCATCH("CXqApp::DrawFirstStateScreen")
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
        IDirect3DDevice8* device = graph.m_lpDevice;
        if (!m_bDrawFrames) {
        } else if (!device || !g_pSurfaceManager || !g_pTexShaderManager || !key) {
            ClearAndPresent();
        } else {
            g_pSurfaceManager->ResetTileCache();
            if (graph.BeginScene()) {
                graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
                g_pTexShaderManager->SetTextureFactor(0xFFFFFFFFu, 3);
                static SNameID s_Key;
                s_Key = MakeNameID(key);
                g_pSurfaceManager->RenderSurfaceByID(s_Key, SHADER_ALPHA_EFFECT_FACTOR, 0, 0, graph.m_iScreenWidth,
                                                     graph.m_iScreenHeight, nullptr);
                graph.EndScene();
            }
            graph.Present();
        }
        // The picture stands while a race is built: the window stays answered meanwhile (a close,
        // Print Screen, the focus), as in every frame loop. It is no frame of a scripted walk,
        // whose steps and clock count the loops' frames: a walk's race stays the race it was.
        struct SNoWalkStep {
            void (*walk)() = g_pfnBeforePump;
            SNoWalkStep() { g_pfnBeforePump = nullptr; }
            ~SNoWalkStep() { g_pfnBeforePump = walk; }
        } noStep;
        ProcessMessages(false);
    XCATCH("CXqApp::DrawWaitScreen")
}

void CXqApp::ApplySettings() {
    XTRY
        g_InputConfig.Load(GetCurrentConfig(false).c_str());
        LoadConfig();
        // After the options are read again, so that an option changed in the file acts now.
        if (g_pTextureManager) g_pTextureManager->ApplySettings();
        // The game engine reads its configuration again here.
        graph.m_PresentParams.BackBufferWidth = static_cast<UINT>(g_EngineOptions.iScreenWidth);
        graph.m_PresentParams.BackBufferHeight = static_cast<UINT>(g_EngineOptions.iScreenHeight);
        graph.m_iScreenWidth = g_EngineOptions.iScreenWidth;
        graph.m_iScreenHeight = g_EngineOptions.iScreenHeight;
        if (g_pMusicMng) g_pMusicMng->SetVolume(g_EngineOptions.fMusicVolume);
        if (CSoundManager* sound = g_pSoundManager) {
            sound->SetLimitSoundSource(g_EngineOptions.iMaxSoundSources);
            sound->SetVolumeMng(g_EngineOptions.fSoundVolume);
            if (sound->IsHardwareSounds() != g_EngineOptions.bHardwareSounds) {
                sound->StopAll();
                sound->SetHardwareSounds(g_EngineOptions.bHardwareSounds);
            }
        }
        if (g_EngineOptions.bForceLinearFog) graph.m_bTableFog = 0;
        g_Log.Debug("CXqApp::ApplySettings music volume %.2f, sound volume %.2f, sound sources %d, hardware sounds %d, "
                    "texture bits %d, texture quality %d",
                    g_EngineOptions.fMusicVolume, g_EngineOptions.fSoundVolume, g_EngineOptions.iMaxSoundSources,
                    g_EngineOptions.bHardwareSounds ? 1 : 0, g_EngineOptions.iTextureBPS, g_EngineOptions.iTextureQuality);
    XCATCH("CXqApp::ApplySettings")
}
