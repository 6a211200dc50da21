// Start-up step 28 and shut-down step 7: the race objects; the engine loader thread.
#include "engine/Log.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "platform/WinThread.h"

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
        // The race glue, then the message host, then the race event sink; the renderer, the
        // radar and its map image reader follow with the presentation, then the loading
        // screen with 14 cells and their initialisation.
        DrawLoadingScreen(14);
    XCATCH("CXqApp::CreateRaceObjects")
}

void CXqApp::DestroyRaceObjects() {
    XTRY
    XCATCH("CXqApp::DestroyRaceObjects")
}
