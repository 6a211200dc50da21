// Start-up step 28 and shut-down step 7: the race objects; the engine loader thread.
#include "engine/Log.h"
#include "engine/InterfaceRegistry.h"
#include "game/MWorld.h"
#include "game/RegisterInterfaces.h"
#include "resources/GraphicInterface.h"
#include "game/XqApp.h"
#include "game/XqAppEvent.h"
#include "game/XqEngine.h"
#include "platform/WinThread.h"
#include "presentation/Messager.h"
#include "ui/toolkit/BaseMenu.h"

DWORD EngineLoaderThread(void*) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    try {
        g_XqEngine.XqInit();
    } catch (...) {
        g_Log.AddTrace("EngineLoaderThread");
        g_Log.FlushTrace();
    }
    return 0;
}

void CXqApp::CreateRaceObjects() {
    XTRY
        delete m_pRaceWorld;
        m_pRaceWorld = new CMWorld();
        SetRaceWorld(m_pRaceWorld);
        // The in-race loop host with the race's message log.
        delete GetMessager();
        SetMessager(new CMessager());
        delete m_pRaceEvents;
        m_pRaceEvents = new CXqAppEvent();
        g_XqEngine.m_pEvents = m_pRaceEvents;
        g_XqEngine.PublishLinks();
        DrawLoadingScreen(14);
        // The cockpit, the radar and the renderer (CRenderer::Init, CRadar::Init).
        CreatePresentation();
        // The 2D interface the race's log and the legacy menus draw with.
        if (!m_pGraphicInterface) {
            m_pGraphicInterface = CreateInterfaceAs<IGraphicInterface>(g_iSlot_IGraphicInterface);
            if (m_pGraphicInterface) m_pGraphicInterface->Init();
        }
        if (CMessager* log = GetMessager()) {
            log->m_pGraphic = m_pGraphicInterface;
            log->m_IsPaused = [this] { return m_bPaused; };
            log->Init();
        }
        InstallBaseMenuServices();
    XCATCH("CXqApp::CreateRaceObjects")
}

void CXqApp::DestroyRaceObjects() {
    XTRY
        if (GetRaceWorld() == m_pRaceWorld) SetRaceWorld(nullptr);
        delete m_pRaceWorld;
        m_pRaceWorld = nullptr;
        if (g_XqEngine.m_pEvents == m_pRaceEvents) {
            g_XqEngine.m_pEvents = nullptr;
            g_XqEngine.PublishLinks();
        }
        delete m_pRaceEvents;
        m_pRaceEvents = nullptr;
        delete GetMessager();  // clears the global too
        BaseMenuServices() = SBaseMenuServices();
        DestroyPresentation();
    XCATCH("CXqApp::DestroyRaceObjects")
}
