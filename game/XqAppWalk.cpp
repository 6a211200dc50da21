// The scripted walk of end-to-end runs as the application runs it: its switches at start-up,
// the fixed frame clock, a step before every message pump (each frame loop pumps once per frame
// after its present) and its exit code.
#include <cstdint>

#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/PumpHook.h"
#include "engine/Random.h"
#include "game/ScriptedWalk.h"
#include "game/WalkClock.h"
#include "game/XqApp.h"
#include "game/XqNetClient2.h"
#include "platform/WinTime.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/UIDialog.h"

namespace {

CWalkClock* s_pWalkClock = nullptr;

void WalkBeforePump() {
    auto* app = dynamic_cast<CXqApp*>(g_pApp);
    if (!app) return;
    // The pump follows the frame's present: the shot step reads it, and the frame is done.
    ScriptedWalkAfterPresent();
    if (s_pWalkClock) {
        s_pWalkClock->SetRealTime(CXqNetClient2::GetInstance() != nullptr);
        s_pWalkClock->Advance();
    }
    SNameID screen("-");
    if (app->m_pActiveDialog && app->m_pActiveDialog->m_pScreen) screen = app->m_pActiveDialog->m_pScreen->GetGUID();
    const int code = ScriptedWalkFrame(app->m_hWnd, screen.GetText());
    if (code < 0 || app->m_iQuit) return;
    // As a window close would: every runner ends on the quit flag.
    app->m_iWalkExit = code;
    app->m_iQuit = 1;
    app->OnQuit();
}

}  // namespace

void CXqApp::BeginWalk(const char* commandLine) {
    XTRY
        m_WalkSwitches = ReadWalkSwitches(commandLine);
        if (m_WalkSwitches.bHasSeed) GetRandom()->SetSeed(m_WalkSwitches.uSeed);
        if (m_WalkSwitches.fFrameTime > 0.0) {
            delete s_pWalkClock;
            s_pWalkClock = new CWalkClock(m_WalkSwitches.bHasSeed ? m_WalkSwitches.uSeed : 0, m_WalkSwitches.fFrameTime);
            platform::SetClock(s_pWalkClock);
            // The frame clock took its frequency and start from the clock before.
            g_FrameTimer = CFrameTimer();
        }
        if (!BeginScriptedWalk(m_WalkSwitches)) {
            m_iWalkExit = 3;
            m_iQuit = 1;
            return;
        }
        if (ScriptedWalkActive() || s_pWalkClock) g_pfnBeforePump = WalkBeforePump;
        // A focus the window lost during start-up (no window manager under Xvfb gives it back)
        // left the quick race paused before it began.
        if (ScriptedWalkActive() && m_bPaused) TogglePause();
    XCATCH("CXqApp::BeginWalk")
}

void CXqApp::EndWalk() {
    if (g_pfnBeforePump == WalkBeforePump) g_pfnBeforePump = nullptr;
    EndScriptedWalk();
    if (s_pWalkClock) {
        platform::SetClock(nullptr);
        delete s_pWalkClock;
        s_pWalkClock = nullptr;
    }
}
